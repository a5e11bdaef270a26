// The ArcusWebSocketClient class: one Arcus socket behind one async lock;
// every network method returns an awaitable that waits for the lock, so
// operations on one object run one at a time (ws_class.hpp). JSON texts
// (a read-only payload, a signed frame) are parsed when the method is called.

#include <cstdint>
#include <optional>
#include <string>

#include "exchanges/arcus/websocket/socket.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native::arcus_ws {
namespace {

using vorn::VornError;
using vorn::exchanges::arcus::websocket::ArcusWebSocket;

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Socket = ws_class::Class<ArcusWebSocket, "ArcusWebSocketClient", cancelled>;

vorn::Result<ArcusWebSocket> make_socket(bool testnet, args::WsTimeout timeout, std::optional<std::string> base_url) {
    return base_url ? ArcusWebSocket::with_url(std::move(*base_url), timeout.value)
                    : ArcusWebSocket::create(testnet, timeout.value);
}

boost::asio::awaitable<vorn::Status> get_request(ArcusWebSocket& s, std::uint64_t id, std::string method,
                                                 args::JsonText payload) {
    return s.get_request(id, std::move(method), std::move(payload.value));
}

boost::asio::awaitable<vorn::Status> post_request(ArcusWebSocket& s, args::JsonText frame) {
    return s.post_request(std::move(frame.value));
}

bool is_connected(ArcusWebSocket& s) { return s.is_connected(); }

PyMethodDef methods[] = {
    VORN_WS_CONNECT(Socket),
    VORN_WS_CALL(Socket, "subscribe", ", channel, id=None", &ArcusWebSocket::subscribe),
    VORN_WS_CALL(Socket, "unsubscribe", ", channel, id=None", &ArcusWebSocket::unsubscribe),
    VORN_WS_CALL(Socket, "get_request", ", id, method, payload", get_request),
    VORN_WS_CALL(Socket, "post_request", ", frame", post_request),
    VORN_WS_CALL(Socket, "ping", "", &ArcusWebSocket::ping),
    VORN_WS_RECV(Socket),
    VORN_WS_CLOSE(Socket),
    VORN_WS_IDLE(Socket, "is_connected", "", is_connected, "Arcus WebSocket is busy."),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return ws_class::add_class<Socket, "(testnet=False, timeout=10.0, base_url=None)", make_socket>(module, methods);
}

}  // namespace vorn_native::arcus_ws
