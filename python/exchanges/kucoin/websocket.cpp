// The Python classes over the KuCoin sockets: KucoinPublicWebSocketClient
// and KucoinPrivateWebSocketClient (classic sockets behind bullet tokens)
// and KucoinProWebSocketClient (the Pro socket and its five profiles). Each
// object holds one socket behind one async lock; every method that touches
// the socket returns an awaitable that waits for the lock, so the
// operations of one object run one at a time (ws_class.hpp).

#include <optional>
#include <string>
#include <utility>

#include "exchanges/kucoin/market_names.hpp"
#include "exchanges/kucoin/websocket/private.hpp"
#include "exchanges/kucoin/websocket/pro.hpp"
#include "exchanges/kucoin/websocket/public.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native::kucoin_ws {
namespace {

// A JSON text argument of the Pro socket, read at the call:
// ValueError "Invalid JSON: {reader's text}".
using KucoinProJson = args::JsonRawText<"Invalid JSON: ">;

using vorn::Result;
using vorn::Status;
using vorn::VornError;
using vorn::exchanges::kucoin::KucoinMarket;
using vorn::exchanges::kucoin::websocket::private_ws::KucoinPrivateWebSocket;
using vorn::exchanges::kucoin::websocket::pro::Credentials;
using vorn::exchanges::kucoin::websocket::pro::KucoinProWebSocket;
using vorn::exchanges::kucoin::websocket::public_ws::KucoinPublicWebSocket;
namespace kucoin = vorn::exchanges::kucoin;

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Public = ws_class::Class<KucoinPublicWebSocket, "KucoinPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<KucoinPrivateWebSocket, "KucoinPrivateWebSocketClient", cancelled>;
using Pro = ws_class::Class<KucoinProWebSocket, "KucoinProWebSocketClient", cancelled>;

// --- KucoinPublicWebSocketClient ---------------------------------------------

vorn::Result<KucoinPublicWebSocket> make_public(args::WsTimeout timeout, std::optional<std::string> spot_http_base_url,
                                                std::optional<std::string> futures_http_base_url,
                                                KucoinMarketOrSpot market) {
    return KucoinPublicWebSocket::with_market_base_urls(
        timeout.value, spot_http_base_url.value_or(std::string(kucoin::kSpotBaseUrl)),
        futures_http_base_url.value_or(std::string(kucoin::kFuturesBaseUrl)), market.value);
}

PyMethodDef public_methods[] = {
    VORN_WS_CONNECT(Public),
    VORN_WS_CALL(Public, "ping", "", &KucoinPublicWebSocket::ping),
    VORN_WS_CALL(Public, "subscribe", ", topic", &KucoinPublicWebSocket::subscribe),
    VORN_WS_CALL(Public, "unsubscribe", ", topic", &KucoinPublicWebSocket::unsubscribe),
    VORN_WS_CALL(Public, "subscribe_ticker", ", product_symbol", &KucoinPublicWebSocket::subscribe_ticker),
    VORN_WS_CALL(Public, "subscribe_trades", ", product_symbol", &KucoinPublicWebSocket::subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", product_symbol", &KucoinPublicWebSocket::subscribe_orderbook),
    VORN_WS_CALL(Public, "subscribe_klines", ", product_symbol, interval", &KucoinPublicWebSocket::subscribe_klines),
    VORN_WS_RECV(Public),
    VORN_WS_CLOSE(Public),
    VORN_END_METHODS,
};

// --- KucoinPrivateWebSocketClient --------------------------------------------

vorn::Result<KucoinPrivateWebSocket> make_private(std::string api_key, std::string api_secret, std::string passphrase,
                                                  args::WsTimeout timeout,
                                                  std::optional<std::string> spot_http_base_url,
                                                  std::optional<std::string> futures_http_base_url,
                                                  KucoinMarketOrSpot market) {
    return KucoinPrivateWebSocket::with_market_base_urls(
        std::move(api_key), std::move(api_secret), std::move(passphrase), timeout.value,
        spot_http_base_url.value_or(std::string(kucoin::kSpotBaseUrl)),
        futures_http_base_url.value_or(std::string(kucoin::kFuturesBaseUrl)), market.value);
}

PyMethodDef private_methods[] = {
    VORN_WS_CONNECT(Private),
    VORN_WS_CALL(Private, "ping", "", &KucoinPrivateWebSocket::ping),
    VORN_WS_CALL(Private, "subscribe", ", topic", &KucoinPrivateWebSocket::subscribe),
    VORN_WS_CALL(Private, "unsubscribe", ", topic", &KucoinPrivateWebSocket::unsubscribe),
    VORN_WS_CALL(Private, "subscribe_orders", "", &KucoinPrivateWebSocket::subscribe_orders),
    VORN_WS_CALL(Private, "subscribe_balances", "", &KucoinPrivateWebSocket::subscribe_balances),
    VORN_WS_RECV(Private),
    VORN_WS_CLOSE(Private),
    VORN_END_METHODS,
};

// --- KucoinProWebSocketClient ------------------------------------------------

// The credentials are checked together before the timeout's value.
vorn::Result<KucoinProWebSocket> make_pro(std::string profile, std::optional<std::string> api_key,
                                          std::optional<std::string> api_secret,
                                          std::optional<std::string> passphrase, args::Seconds timeout,
                                          std::optional<std::string> base_url) {
    const int given = int(api_key.has_value()) + int(api_secret.has_value()) + int(passphrase.has_value());
    if (given != 0 && given != 3) return vorn::fail_message("Supply all three KuCoin credentials together.");
    auto duration = positive_duration("WebSocket", timeout.value);
    if (!duration) return vorn::fail(std::move(duration.error()));
    std::optional<Credentials> credentials;
    if (given == 3) credentials = Credentials{std::move(*api_key), std::move(*api_secret), std::move(*passphrase)};
    return KucoinProWebSocket::create(std::move(profile), std::move(credentials), std::move(base_url), *duration);
}

// connect(): the handshake's value as compact JSON text.
boost::asio::awaitable<Result<std::string>> pro_connect(KucoinProWebSocket& socket) {
    auto value = co_await socket.connect();
    if (!value) co_return vorn::fail(std::move(value.error()));
    co_return value->dump();
}

boost::asio::awaitable<Status> pro_subscription(KucoinProWebSocket& socket, KucoinProJson message, bool subscribe) {
    return socket.subscription(std::move(message.value), subscribe);
}

boost::asio::awaitable<Status> pro_send_operation(KucoinProWebSocket& socket, std::string id, std::string operation,
                                                  KucoinProJson args) {
    return socket.send_operation(std::move(id), std::move(operation), std::move(args.value));
}

bool pro_is_connected(KucoinProWebSocket& socket) { return socket.is_connected(); }
std::string pro_url(KucoinProWebSocket& socket) { return socket.url(); }

PyMethodDef pro_methods[] = {
    VORN_WS_IDLE(Pro, "is_connected", "", pro_is_connected, "KuCoin Pro WS is busy."),
    VORN_WS_IDLE(Pro, "url", "", pro_url, "KuCoin Pro WS is busy."),
    VORN_WS_CALL(Pro, "connect", "", pro_connect),
    VORN_WS_CLOSE(Pro),
    VORN_WS_RECV(Pro),
    VORN_WS_CALL(Pro, "subscription", ", message, subscribe", pro_subscription),
    VORN_WS_CALL(Pro, "send_operation", ", id, operation, args", pro_send_operation),
    VORN_WS_CALL(Pro, "ping", ", id", &KucoinProWebSocket::ping),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return ws_class::add_class<Public,
                               "(timeout=10.0, spot_http_base_url=None, futures_http_base_url=None, market=None)",
                               make_public>(module, public_methods) &&
           ws_class::add_class<Pro,
                               "(profile=\"public_spot\", api_key=None, api_secret=None, passphrase=None, "
                               "timeout=10.0, base_url=None)",
                               make_pro>(module, pro_methods) &&
           ws_class::add_class<Private,
                               "(api_key, api_secret, passphrase, timeout=10.0, spot_http_base_url=None, "
                               "futures_http_base_url=None, market=None)",
                               make_private>(module, private_methods);
}

}  // namespace vorn_native::kucoin_ws
