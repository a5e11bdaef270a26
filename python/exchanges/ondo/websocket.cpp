// The Python classes over the Ondo streams: OndoPublicWebSocketClient and
// OndoPrivateWebSocketClient. Each object holds one socket behind one async
// lock; every method that touches the socket returns an awaitable that waits
// for the lock, so operations on one object run one at a time in the order
// they asked for it (ws_class.hpp). The private connect holds the lock
// through the whole login, its one retry included.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchanges/ondo/websocket/private.hpp"
#include "exchanges/ondo/websocket/public.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native::ondo_ws {
namespace {

using vorn::VornError;
using vorn::exchanges::ondo::websocket::OndoPrivateWebSocket;
using vorn::exchanges::ondo::websocket::OndoPublicWebSocket;
using Markets = std::optional<std::vector<std::string>>;

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Public = ws_class::Class<OndoPublicWebSocket, "OndoPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<OndoPrivateWebSocket, "OndoPrivateWebSocketClient", cancelled>;

#define VORN_ONDO_BUSY "Ondo WebSocket is busy."

// --- OndoPublicWebSocketClient ------------------------------------------------

vorn::Result<OndoPublicWebSocket> make_public(args::WsTimeout timeout, std::optional<std::string> base_url) {
    return base_url ? OndoPublicWebSocket::with_url(std::move(*base_url), timeout.value)
                    : OndoPublicWebSocket::create(timeout.value);
}

bool public_is_connected(OndoPublicWebSocket& s) { return s.is_connected(); }

auto public_subscribe(OndoPublicWebSocket& s, std::string channel, Markets markets) {
    return s.subscribe(std::move(channel), std::move(markets).value_or(std::vector<std::string>{}));
}

auto public_unsubscribe(OndoPublicWebSocket& s, std::string channel, Markets markets) {
    return s.unsubscribe(std::move(channel), std::move(markets).value_or(std::vector<std::string>{}));
}

PyMethodDef public_methods[] = {
    VORN_WS_IDLE(Public, "is_connected", "", public_is_connected, VORN_ONDO_BUSY),
    VORN_WS_CONNECT(Public),
    VORN_WS_CLOSE(Public),
    VORN_WS_CALL(Public, "ping", "", &OndoPublicWebSocket::ping),
    VORN_WS_CALL(Public, "subscribe", ", channel, markets=None", public_subscribe),
    VORN_WS_CALL(Public, "unsubscribe", ", channel, markets=None", public_unsubscribe),
    VORN_WS_CALL(Public, "subscribe_klines", ", market, resolution", &OndoPublicWebSocket::subscribe_klines),
    VORN_WS_RECV(Public),
    VORN_END_METHODS,
};

// --- OndoPrivateWebSocketClient -----------------------------------------------

vorn::Result<OndoPrivateWebSocket> make_private(std::optional<std::string> api_key_id,
                                                std::optional<std::string> api_secret, args::WsTimeout timeout,
                                                std::optional<std::string> base_url) {
    return base_url ? OndoPrivateWebSocket::with_url(std::move(api_key_id), std::move(api_secret),
                                                     std::move(*base_url), timeout.value)
                    : OndoPrivateWebSocket::create(std::move(api_key_id), std::move(api_secret), timeout.value);
}

bool private_is_connected(OndoPrivateWebSocket& s) { return s.is_connected(); }

auto private_subscribe(OndoPrivateWebSocket& s, std::string channel, Markets markets) {
    return s.subscribe(std::move(channel), std::move(markets).value_or(std::vector<std::string>{}));
}

PyMethodDef private_methods[] = {
    VORN_WS_IDLE(Private, "is_connected", "", private_is_connected, VORN_ONDO_BUSY),
    VORN_WS_CONNECT(Private),
    VORN_WS_CLOSE(Private),
    VORN_WS_CALL(Private, "ping", "", &OndoPrivateWebSocket::ping),
    VORN_WS_CALL(Private, "subscribe", ", channel, markets=None", private_subscribe),
    VORN_WS_CALL(Private, "subscribe_cancel_all_orders_after", ", timeout_seconds",
                 &OndoPrivateWebSocket::subscribe_cancel_all_orders_after),
    VORN_WS_RECV(Private),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return ws_class::add_class<Public, "(timeout=10.0, base_url=None)", make_public>(module, public_methods) &&
           ws_class::add_class<Private, "(api_key_id=None, api_secret=None, timeout=10.0, base_url=None)",
                               make_private>(module, private_methods);
}

}  // namespace vorn_native::ondo_ws
