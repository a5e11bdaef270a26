// The Python classes over the Extended streams: ExtendedPublicWebSocketClient
// (one market-data stream at a time; each subscribe_* connects to its
// stream's URL) and ExtendedPrivateWebSocketClient (the account stream, with
// the API key in the handshake). Each object holds its stream behind one
// async lock; every method that touches the stream returns an awaitable that
// waits for the lock (ws_class.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "exchanges/extended/websocket/private.hpp"
#include "exchanges/extended/websocket/public.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native {

namespace extended_ws {
// An order-book depth: None, or an int from 0 to 255 (checked further by the stream).
struct Depth {
    std::optional<std::uint8_t> value;
};
}  // namespace extended_ws

template <>
struct Param<extended_ws::Depth> : Taken<extended_ws::Depth> {
    static std::optional<extended_ws::Depth> take(PyObject* o, const char* name, std::string_view) {
        if (!o || o == Py_None) return extended_ws::Depth{};
        auto v = arg_u64(o, name);
        if (!v) return std::nullopt;
        if (*v > 255) {
            PyErr_Format(PyExc_OverflowError, "argument '%s': out of range integral type conversion attempted", name);
            return std::nullopt;
        }
        return extended_ws::Depth{static_cast<std::uint8_t>(*v)};
    }
};

namespace extended_ws {
namespace {

using vorn::Status;
using vorn::VornError;
using vorn::exchanges::extended::websocket::ExtendedPrivateWebSocket;
using vorn::exchanges::extended::websocket::ExtendedPublicWebSocket;
using OptText = std::optional<std::string>;
using Awaitable = boost::asio::awaitable<Status>;


VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Public = ws_class::Class<ExtendedPublicWebSocket, "ExtendedPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<ExtendedPrivateWebSocket, "ExtendedPrivateWebSocketClient", cancelled>;

// --- ExtendedPublicWebSocketClient -------------------------------------------

vorn::Result<ExtendedPublicWebSocket> make_public(args::WsTimeout timeout, std::optional<std::string> base_url) {
    return base_url ? ExtendedPublicWebSocket::with_url(std::move(*base_url), timeout.value)
                    : ExtendedPublicWebSocket::create(timeout.value);
}

bool is_connected(ExtendedPublicWebSocket& s) { return s.is_connected(); }
bool private_is_connected(ExtendedPrivateWebSocket& s) { return s.is_connected(); }

Awaitable close_public(ExtendedPublicWebSocket& s) { return s.close(); }
Awaitable ping_public(ExtendedPublicWebSocket& s) { return s.ping(); }
Awaitable subscribe_orderbook(ExtendedPublicWebSocket& s, OptText market, Depth depth) {
    return s.subscribe_orderbook(std::move(market), depth.value);
}
Awaitable subscribe_trades(ExtendedPublicWebSocket& s, OptText market) { return s.subscribe_trades(std::move(market)); }
Awaitable subscribe_rfq_orderbook(ExtendedPublicWebSocket& s, OptText market, Depth depth) {
    return s.subscribe_rfq_orderbook(std::move(market), depth.value);
}
Awaitable subscribe_funding(ExtendedPublicWebSocket& s, OptText market) { return s.subscribe_funding(std::move(market)); }
Awaitable subscribe_candles(ExtendedPublicWebSocket& s, std::string market, std::string candle_type,
                            std::string interval) {
    return s.subscribe_candles(std::move(market), std::move(candle_type), std::move(interval));
}
Awaitable subscribe_mark_price(ExtendedPublicWebSocket& s, OptText market) {
    return s.subscribe_mark_price(std::move(market));
}
Awaitable subscribe_index_price(ExtendedPublicWebSocket& s, OptText market) {
    return s.subscribe_index_price(std::move(market));
}

PyMethodDef public_methods[] = {
    VORN_WS_IDLE(Public, "is_connected", "", is_connected, "Extended WebSocket client is busy; try again later."),
    VORN_WS_CALL(Public, "close", "", close_public),
    VORN_WS_CALL(Public, "ping", "", ping_public),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", market=None, depth=None", subscribe_orderbook),
    VORN_WS_CALL(Public, "subscribe_trades", ", market=None", subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_rfq_orderbook", ", market=None, depth=None", subscribe_rfq_orderbook),
    VORN_WS_CALL(Public, "subscribe_funding", ", market=None", subscribe_funding),
    VORN_WS_CALL(Public, "subscribe_candles", ", market, candle_type, interval", subscribe_candles),
    VORN_WS_CALL(Public, "subscribe_mark_price", ", market=None", subscribe_mark_price),
    VORN_WS_CALL(Public, "subscribe_index_price", ", market=None", subscribe_index_price),
    VORN_WS_RECV(Public),
    VORN_END_METHODS,
};

// --- ExtendedPrivateWebSocketClient ------------------------------------------

vorn::Result<ExtendedPrivateWebSocket> make_private(std::string api_key, args::WsTimeout timeout,
                                                    std::optional<std::string> base_url) {
    return base_url ? ExtendedPrivateWebSocket::with_url(std::move(api_key), std::move(*base_url), timeout.value)
                    : ExtendedPrivateWebSocket::create(std::move(api_key), timeout.value);
}

Awaitable subscribe_account(ExtendedPrivateWebSocket& s) { return s.subscribe_account(); }
Awaitable ping_private(ExtendedPrivateWebSocket& s) { return s.ping(); }

PyMethodDef private_methods[] = {
    VORN_WS_IDLE(Private, "is_connected", "", private_is_connected, "Extended WebSocket client is busy; try again later."),
    VORN_WS_CONNECT(Private),
    VORN_WS_CALL(Private, "subscribe_account", "", subscribe_account),
    VORN_WS_CLOSE(Private),
    VORN_WS_CALL(Private, "ping", "", ping_private),
    VORN_WS_RECV(Private),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return ws_class::add_class<Public, "(timeout=10.0, base_url=None)", make_public>(module, public_methods) &&
           ws_class::add_class<Private, "(api_key, timeout=10.0, base_url=None)",
                               make_private>(module, private_methods);
}

}  // namespace extended_ws
}  // namespace vorn_native
