// The Python classes over the Backpack streams: BackpackPublicWebSocketClient
// and BackpackPrivateWebSocketClient. Each object holds one socket behind one
// async lock; every method that touches the socket returns an awaitable that
// waits for the lock, so operations on one object run one at a time in the
// order they asked for it (ws_class.hpp).

#include <cstdint>
#include <optional>
#include <string>

#include "exchanges/backpack/client.hpp"
#include "exchanges/backpack/websocket/private.hpp"
#include "exchanges/backpack/websocket/public.hpp"
#include "exchanges/backpack/websocket/streams.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native::backpack_ws {
namespace {

using vorn::VornError;
using vorn::exchanges::backpack::websocket::BackpackPrivateWebSocket;
using vorn::exchanges::backpack::websocket::BackpackPublicWebSocket;

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Public = ws_class::Class<BackpackPublicWebSocket, "BackpackPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<BackpackPrivateWebSocket, "BackpackPrivateWebSocketClient", cancelled>;

#define VORN_BACKPACK_BUSY "Backpack WebSocket client is busy; try again later."

// --- BackpackPublicWebSocketClient --------------------------------------------

vorn::Result<BackpackPublicWebSocket> make_public(args::WsTimeout timeout, std::optional<std::string> base_url) {
    return base_url ? BackpackPublicWebSocket::with_url(std::move(*base_url), timeout.value)
                    : BackpackPublicWebSocket::create(timeout.value);
}

PyMethodDef public_methods[] = {
    VORN_WS_CONNECT(Public),
    VORN_WS_CALL(Public, "subscribe", ", streams", &BackpackPublicWebSocket::subscribe),
    VORN_WS_CALL(Public, "unsubscribe", ", streams", &BackpackPublicWebSocket::unsubscribe),
    VORN_WS_CALL(Public, "ping", "", &BackpackPublicWebSocket::ping),
    VORN_WS_RECV(Public),
    VORN_WS_CLOSE(Public),
    VORN_WS_SET_PRODUCT_TABLE(Public, VORN_BACKPACK_BUSY),
    VORN_WS_CALL(Public, "subscribe_depth", ", product_symbol, speed=None", &BackpackPublicWebSocket::subscribe_depth),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", product_symbol, speed=None",
                 &BackpackPublicWebSocket::subscribe_depth),
    VORN_WS_CALL(Public, "subscribe_klines", ", product_symbol, interval", &BackpackPublicWebSocket::subscribe_klines),
    VORN_WS_CALL(Public, "subscribe_ticker", ", product_symbol", &BackpackPublicWebSocket::subscribe_ticker),
    VORN_WS_CALL(Public, "subscribe_trades", ", product_symbol", &BackpackPublicWebSocket::subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_mark_price", ", product_symbol", &BackpackPublicWebSocket::subscribe_mark_price),
    VORN_WS_CALL(Public, "subscribe_book_ticker", ", product_symbol", &BackpackPublicWebSocket::subscribe_book_ticker),
    VORN_WS_CALL(Public, "subscribe_liquidation", ", product_symbol", &BackpackPublicWebSocket::subscribe_liquidation),
    VORN_WS_CALL(Public, "subscribe_open_interest", ", product_symbol",
                 &BackpackPublicWebSocket::subscribe_open_interest),
    VORN_END_METHODS,
};

// --- BackpackPrivateWebSocketClient -------------------------------------------

vorn::Result<BackpackPrivateWebSocket> make_private(std::string api_key, std::string api_secret, std::uint64_t window,
                                                    args::WsTimeout timeout, std::optional<std::string> base_url) {
    return BackpackPrivateWebSocket::with_url(
        std::move(api_key), std::move(api_secret), window,
        base_url.value_or(std::string(vorn::exchanges::backpack::websocket::kDefaultUrl)), timeout.value);
}

PyMethodDef private_methods[] = {
    VORN_WS_CONNECT(Private),
    VORN_WS_CALL(Private, "subscribe", ", streams", &BackpackPrivateWebSocket::subscribe),
    VORN_WS_CALL(Private, "unsubscribe", ", streams", &BackpackPrivateWebSocket::unsubscribe),
    VORN_WS_CALL(Private, "ping", "", &BackpackPrivateWebSocket::ping),
    VORN_WS_RECV(Private),
    VORN_WS_CLOSE(Private),
    VORN_WS_SET_PRODUCT_TABLE(Private, VORN_BACKPACK_BUSY),
    VORN_WS_CALL(Private, "subscribe_orders", ", product_symbol=None", &BackpackPrivateWebSocket::subscribe_orders),
    VORN_WS_CALL(Private, "subscribe_positions", ", product_symbol=None",
                 &BackpackPrivateWebSocket::subscribe_positions),
    VORN_WS_CALL(Private, "subscribe_rfq", ", product_symbol=None", &BackpackPrivateWebSocket::subscribe_rfq),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return ws_class::add_class<Public, "(timeout=10.0, base_url=None)", make_public>(module, public_methods) &&
           ws_class::add_class<Private, "(api_key, api_secret, window=5000, timeout=10.0, base_url=None)",
                               make_private>(module, private_methods);
}

}  // namespace vorn_native::backpack_ws
