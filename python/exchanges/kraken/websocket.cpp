// The Python classes over the Kraken sockets: KrakenV1WebSocketClient,
// KrakenFuturesWebSocketClient, KrakenPublicWebSocketClient and
// KrakenPrivateWebSocketClient. Each object holds one socket behind one async
// lock; every method that touches the socket returns an awaitable that waits
// for the lock, so operations on one object run one at a time in the order
// they asked for it (ws_class.hpp).

#include <cstdint>
#include <string>
#include <utility>

#include "exchanges/kraken/websocket/futures.hpp"
#include "exchanges/kraken/websocket/private.hpp"
#include "exchanges/kraken/websocket/public.hpp"
#include "exchanges/kraken/websocket/v1.hpp"
#include "json/value.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native::kraken_ws {
namespace {

// A v1 message, read as one JSON value when the method is called.
using V1Message = args::JsonRawText<"Invalid JSON: ">;

using vorn::Result;
using vorn::VornError;
using vorn::exchanges::kraken::websocket::futures::KrakenFuturesWebSocket;
using vorn::exchanges::kraken::websocket::private_ws::KrakenPrivateWebSocket;
using vorn::exchanges::kraken::websocket::public_ws::KrakenPublicWebSocket;
using vorn::exchanges::kraken::websocket::v1::KrakenV1WebSocket;
using Id = boost::asio::awaitable<Result<std::uint64_t>>;

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using V1 = ws_class::Class<KrakenV1WebSocket, "KrakenV1WebSocketClient", cancelled>;
using Futures = ws_class::Class<KrakenFuturesWebSocket, "KrakenFuturesWebSocketClient", cancelled>;
using Public = ws_class::Class<KrakenPublicWebSocket, "KrakenPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<KrakenPrivateWebSocket, "KrakenPrivateWebSocketClient", cancelled>;

// --- KrakenV1WebSocketClient ---------------------------------------------------

vorn::Result<KrakenV1WebSocket> make_v1(std::optional<std::string> token, args::Now<args::WsTimeout> timeout,
                                        std::optional<std::string> base_url) {
    return KrakenV1WebSocket::create(std::move(token), std::move(base_url), timeout.value);
}

boost::asio::awaitable<vorn::Status> send_message(KrakenV1WebSocket& s, V1Message message, bool all_symbols) {
    return s.send_message(std::move(message.value), all_symbols);
}

const std::string& v1_url(KrakenV1WebSocket& s) { return s.url(); }
bool v1_is_connected(KrakenV1WebSocket& s) { return s.is_connected(); }

PyMethodDef v1_methods[] = {
    VORN_WS_IDLE(V1, "url", "", v1_url, "Kraken V1 WS is busy."),
    VORN_WS_IDLE(V1, "is_connected", "", v1_is_connected, "Kraken V1 WS is busy."),
    VORN_WS_CONNECT(V1),
    VORN_WS_CALL(V1, "send_message", ", message, all_symbols=False", send_message),
    VORN_WS_RECV(V1),
    VORN_WS_CLOSE(V1),
    VORN_END_METHODS,
};

// --- KrakenFuturesWebSocketClient ----------------------------------------------

vorn::Result<KrakenFuturesWebSocket> make_futures(args::Now<args::WsTimeout> timeout,
                                                  std::optional<std::string> base_url,
                                                  std::optional<std::string> api_key,
                                                  std::optional<std::string> api_secret) {
    auto socket = base_url ? KrakenFuturesWebSocket::with_url(std::move(*base_url), timeout.value)
                           : KrakenFuturesWebSocket::create(timeout.value);
    if (!socket) return socket;
    if (api_key.has_value() != api_secret.has_value()) return vorn::fail_message("provide both api_key and api_secret");
    if (api_key) return std::move(*socket).with_credentials(std::move(*api_key), *api_secret);
    return socket;
}

PyMethodDef futures_methods[] = {
    VORN_WS_CONNECT(Futures),
    VORN_WS_CALL(Futures, "subscribe", ", feed, product_ids=None", &KrakenFuturesWebSocket::subscribe),
    VORN_WS_CALL(Futures, "unsubscribe", ", feed, product_ids=None", &KrakenFuturesWebSocket::unsubscribe),
    VORN_WS_CALL(Futures, "ping", "", &KrakenFuturesWebSocket::ping),
    VORN_WS_RECV(Futures),
    VORN_WS_CLOSE(Futures),
    VORN_END_METHODS,
};

// --- KrakenPublicWebSocketClient -----------------------------------------------

vorn::Result<KrakenPublicWebSocket> make_public(args::Now<args::WsTimeout> timeout,
                                                std::optional<std::string> base_url) {
    return base_url ? KrakenPublicWebSocket::with_url(std::move(*base_url), timeout.value)
                    : KrakenPublicWebSocket::create(timeout.value);
}

PyMethodDef public_methods[] = {
    VORN_WS_CONNECT(Public),
    VORN_WS_CALL(Public, "subscribe_klines", ", product_symbol, interval=1, snapshot=True",
                 &KrakenPublicWebSocket::subscribe_klines),
    VORN_WS_CALL(Public, "subscribe_ticker", ", product_symbol, event_trigger=None, snapshot=True",
                 &KrakenPublicWebSocket::subscribe_ticker),
    VORN_WS_CALL(Public, "subscribe_trades", ", product_symbol, snapshot=False", &KrakenPublicWebSocket::subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", product_symbol, depth=10, snapshot=True",
                 &KrakenPublicWebSocket::subscribe_orderbook),
    VORN_WS_CALL(Public, "subscribe_channel", ", channel, product_symbols", &KrakenPublicWebSocket::subscribe_channel),
    VORN_WS_CALL(Public, "unsubscribe_channel", ", channel, product_symbols",
                 &KrakenPublicWebSocket::unsubscribe_channel),
    VORN_WS_CALL(Public, "ping", "", &KrakenPublicWebSocket::ping),
    VORN_WS_RECV(Public),
    VORN_WS_CLOSE(Public),
    VORN_END_METHODS,
};

// --- KrakenPrivateWebSocketClient ----------------------------------------------

// The timeout is read after the URLs.
vorn::Result<KrakenPrivateWebSocket> make_private(std::string api_key, std::string api_secret,
                                                  args::Late<args::WsTimeout> timeout,
                                                  std::optional<std::string> spot_http_base_url,
                                                  std::optional<std::string> ws_base_url) {
    return KrakenPrivateWebSocket::create(std::move(api_key), std::move(api_secret), timeout.value,
                                          std::move(spot_http_base_url), std::move(ws_base_url));
}

const std::optional<std::string>& private_token(KrakenPrivateWebSocket& s) { return s.token(); }

Id trade_request(KrakenPrivateWebSocket& s, std::string method, args::JsonText params) {
    return s.trade_request(std::move(method), std::move(params.value));
}

PyMethodDef private_methods[] = {
    VORN_WS_CONNECT(Private),
    VORN_WS_CALL(Private, "fetch_token", "", &KrakenPrivateWebSocket::fetch_token),
    VORN_WS_IDLE(Private, "token", "", private_token, "Kraken WebSocket client is busy; try again later."),
    VORN_WS_CALL(Private, "subscribe_executions",
                 ", snap_orders=True, snap_trades=False, order_status=True, rebased=True, ratecounter=False, users=None",
                 &KrakenPrivateWebSocket::subscribe_executions),
    VORN_WS_CALL(Private, "unsubscribe_executions", "", &KrakenPrivateWebSocket::unsubscribe_executions),
    VORN_WS_CALL(Private, "subscribe_balances", ", snapshot=True, rebased=True, users=None",
                 &KrakenPrivateWebSocket::subscribe_balances),
    VORN_WS_CALL(Private, "unsubscribe_balances", "", &KrakenPrivateWebSocket::unsubscribe_balances),
    VORN_WS_CALL(Private, "subscribe_level3", ", product_symbols, depth=10, snapshot=True",
                 &KrakenPrivateWebSocket::subscribe_level3),
    VORN_WS_CALL(Private, "unsubscribe_level3", ", product_symbols, depth=10", &KrakenPrivateWebSocket::unsubscribe_level3),
    VORN_WS_CALL(Private, "ping", "", &KrakenPrivateWebSocket::ping),
    VORN_WS_CALL(Private, "trade_request", ", method, params", trade_request),
    VORN_WS_RECV(Private),
    VORN_WS_CLOSE(Private),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return ws_class::add_class<V1, "(token=None, timeout=10.0, base_url=None)", make_v1>(module, v1_methods) &&
           ws_class::add_class<Futures, "(timeout=10.0, base_url=None, api_key=None, api_secret=None)",
                               make_futures>(module, futures_methods) &&
           ws_class::add_class<Public, "(timeout=10.0, base_url=None)", make_public>(module, public_methods) &&
           ws_class::add_class<Private,
                               "(api_key, api_secret, timeout=10.0, spot_http_base_url=None, ws_base_url=None)",
                               make_private>(module, private_methods);
}

}  // namespace vorn_native::kraken_ws
