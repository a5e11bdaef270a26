// The Python classes over the Bybit sockets: BybitPublicWebSocketClient and
// BybitPrivateWebSocketClient. Each object holds one socket behind one async
// lock; every method that touches the socket returns an awaitable that waits
// for the lock, so operations on one object run one at a time in the order
// they asked for it (ws_class.hpp).

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "exchanges/bybit/websocket/private.hpp"
#include "exchanges/bybit/websocket/public.hpp"
#include "json/value.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native::bybit_ws {

// The order-book depth: an int that fits an unsigned 32-bit number.
struct Depth {
    std::uint32_t value = 1;
};

// The arguments of an order command, read as one JSON value at call time.
struct TradeArgs {
    vorn::json::Value value;
};

}  // namespace vorn_native::bybit_ws

namespace vorn_native {

template <>
struct Param<bybit_ws::Depth> : Taken<bybit_ws::Depth> {
    static std::optional<bybit_ws::Depth> take(PyObject* o, const char* name, std::string_view) {
        if (!o) return bybit_ws::Depth{};
        auto v = arg_u64(o, name);
        if (!v) return std::nullopt;
        if (*v > std::numeric_limits<std::uint32_t>::max()) {
            PyErr_Format(PyExc_OverflowError, "argument '%s' does not fit an unsigned 32-bit integer", name);
            return std::nullopt;
        }
        return bybit_ws::Depth{static_cast<std::uint32_t>(*v)};
    }
};

template <>
struct Param<bybit_ws::TradeArgs> : TextTaken {
    static std::optional<bybit_ws::TradeArgs> finish(std::string&& text) {
        auto parsed = vorn::json::parse_raw(text);
        if (!parsed) {
            PyErr_Format(PyExc_ValueError, "invalid Bybit trade args JSON: %s", parsed.error().c_str());
            return std::nullopt;
        }
        return bybit_ws::TradeArgs{std::move(*parsed)};
    }
};

}  // namespace vorn_native

namespace vorn_native::bybit_ws {
namespace {

using vorn::Result;
using vorn::VornError;
using vorn::exchanges::bybit::websocket::private_ws::BybitPrivateWebSocket;
using vorn::exchanges::bybit::websocket::public_ws::BybitPublicWebSocket;
using IdAwaitable = boost::asio::awaitable<Result<std::string>>;

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Public = ws_class::Class<BybitPublicWebSocket, "BybitPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<BybitPrivateWebSocket, "BybitPrivateWebSocketClient", cancelled>;

// --- BybitPublicWebSocketClient ------------------------------------------------

vorn::Result<BybitPublicWebSocket> make_public(std::string category, args::WsTimeout timeout,
                                               std::optional<std::string> base_url) {
    if (base_url) return BybitPublicWebSocket::with_url(category, std::move(*base_url), timeout.value);
    // Without a URL the category picks its default endpoint.
    namespace pub = vorn::exchanges::bybit::websocket::public_ws;
    auto normalized = pub::normalize_category(category);
    if (!normalized) return vorn::fail(std::move(normalized.error()));
    return BybitPublicWebSocket::with_url(*normalized, pub::default_url(*normalized), timeout.value);
}

IdAwaitable subscribe_orderbook(BybitPublicWebSocket& s, std::string product_symbol, Depth depth) {
    return s.subscribe_orderbook(std::move(product_symbol), depth.value);
}

PyMethodDef public_methods[] = {
    VORN_WS_SET_PRODUCT_TABLE(Public, "Bybit WebSocket client is busy; try again later."),
    VORN_WS_CONNECT(Public),
    VORN_WS_CLOSE(Public),
    VORN_WS_CALL(Public, "subscribe", ", topics", &BybitPublicWebSocket::subscribe),
    VORN_WS_CALL(Public, "unsubscribe", ", topics", &BybitPublicWebSocket::unsubscribe),
    VORN_WS_CALL(Public, "ping", "", &BybitPublicWebSocket::ping),
    VORN_WS_CALL(Public, "subscribe_trades", ", product_symbol", &BybitPublicWebSocket::subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_ticker", ", product_symbol", &BybitPublicWebSocket::subscribe_ticker),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", product_symbol, depth=1", subscribe_orderbook),
    VORN_WS_CALL(Public, "subscribe_klines", ", product_symbol, interval", &BybitPublicWebSocket::subscribe_klines),
    VORN_WS_RECV(Public),
    VORN_END_METHODS,
};

// --- BybitPrivateWebSocketClient -----------------------------------------------

vorn::Result<BybitPrivateWebSocket> make_private(std::string api_key, std::string api_secret, args::WsTimeout timeout,
                                                 std::optional<std::string> base_url) {
    return base_url ? BybitPrivateWebSocket::with_url(std::move(api_key), std::move(api_secret), std::move(*base_url),
                                                      timeout.value)
                    : BybitPrivateWebSocket::create(std::move(api_key), std::move(api_secret), timeout.value);
}

IdAwaitable send_trade_order(BybitPrivateWebSocket& s, std::string op, TradeArgs args) {
    return s.send_trade_order(std::move(op), std::move(args.value));
}

PyMethodDef private_methods[] = {
    VORN_WS_CONNECT(Private),
    VORN_WS_CALL(Private, "auth", "", &BybitPrivateWebSocket::auth),
    VORN_WS_CLOSE(Private),
    VORN_WS_CALL(Private, "ping", "", &BybitPrivateWebSocket::ping),
    VORN_WS_CALL(Private, "subscribe", ", topics", &BybitPrivateWebSocket::subscribe),
    VORN_WS_CALL(Private, "unsubscribe", ", topics", &BybitPrivateWebSocket::unsubscribe),
    VORN_WS_CALL(Private, "subscribe_orders", "", &BybitPrivateWebSocket::subscribe_orders),
    VORN_WS_CALL(Private, "subscribe_executions", "", &BybitPrivateWebSocket::subscribe_executions),
    VORN_WS_CALL(Private, "subscribe_positions", "", &BybitPrivateWebSocket::subscribe_positions),
    VORN_WS_CALL(Private, "subscribe_wallet", "", &BybitPrivateWebSocket::subscribe_wallet),
    VORN_WS_CALL(Private, "send_trade_order", ", op, args_json", send_trade_order),
    VORN_WS_IDLE(Private, "is_authenticated", "", &BybitPrivateWebSocket::authenticated, "Bybit WebSocket client is busy."),
    VORN_WS_RECV(Private),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return ws_class::add_class<Public, "(category, timeout=10.0, base_url=None)",
                               make_public>(module, public_methods) &&
           ws_class::add_class<Private, "(api_key, api_secret, timeout=10.0, base_url=None)",
                               make_private>(module, private_methods);
}

}  // namespace vorn_native::bybit_ws
