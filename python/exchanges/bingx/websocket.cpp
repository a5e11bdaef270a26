// The Python classes over the BingX sockets: BingxPublicWebSocketClient and
// BingxPrivateWebSocketClient. Each object holds one socket behind one async
// lock; every method that touches the socket returns an awaitable that waits
// for the lock, so operations on one object run one at a time in the order
// they asked for it (ws_class.hpp).

#include <algorithm>
#include <cstdint>
#include <string>

#include "exchanges/bingx/client.hpp"
#include "exchanges/bingx/websocket/private.hpp"
#include "exchanges/bingx/websocket/public.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native::bingx_ws {
namespace {

using vorn::Result;
using vorn::VornError;
using vorn::exchanges::bingx::websocket::BingxPrivateWebSocket;
using vorn::exchanges::bingx::websocket::BingxPublicMarket;
using vorn::exchanges::bingx::websocket::BingxPublicWebSocket;
using Id = boost::asio::awaitable<Result<std::string>>;

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Public = ws_class::Class<BingxPublicWebSocket, "BingxPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<BingxPrivateWebSocket, "BingxPrivateWebSocketClient", cancelled>;

// "spot", "swap" or "coin_swap" in any ASCII case.
std::optional<BingxPublicMarket> read_market(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "spot") return BingxPublicMarket::Spot;
    if (lower == "swap") return BingxPublicMarket::Swap;
    if (lower == "coin_swap") return BingxPublicMarket::CoinSwap;
    return std::nullopt;
}

// --- BingxPublicWebSocketClient --------------------------------------------------

// The market's type is checked first, the timeout's value and the market's
// name last.
vorn::Result<BingxPublicWebSocket> make_public(args::Late<args::Seconds> timeout,
                                               args::Late<std::optional<std::string>> base_url, std::string market) {
    auto duration = positive_duration("WebSocket", timeout.value);
    if (!duration) return vorn::fail(std::move(duration.error()));
    auto chosen = read_market(market);
    if (!chosen) return vorn::fail_message("BingX public WebSocket market must be 'spot', 'swap', or 'coin_swap'");
    return base_url ? BingxPublicWebSocket::with_url_and_market(std::move(*base_url), *duration, *chosen)
                    : BingxPublicWebSocket::create(*chosen, *duration);
}

Id subscribe_orderbook(BingxPublicWebSocket& s, std::string product_symbol, std::uint32_t depth,
                       std::optional<std::string> speed) {
    return s.subscribe_orderbook(std::move(product_symbol), depth, speed.value_or("500ms"));
}

PyMethodDef public_methods[] = {
    VORN_WS_CONNECT(Public),
    VORN_WS_CLOSE(Public),
    VORN_WS_CALL(Public, "ping", "", &BingxPublicWebSocket::ping),
    VORN_WS_RECV(Public),
    VORN_WS_CALL(Public, "subscribe", ", data_type", &BingxPublicWebSocket::subscribe),
    VORN_WS_CALL(Public, "unsubscribe", ", data_type", &BingxPublicWebSocket::unsubscribe),
    VORN_WS_CALL(Public, "subscribe_klines", ", product_symbol, interval", &BingxPublicWebSocket::subscribe_klines),
    VORN_WS_CALL(Public, "subscribe_ticker", ", product_symbol", &BingxPublicWebSocket::subscribe_ticker),
    VORN_WS_CALL(Public, "subscribe_trades", ", product_symbol", &BingxPublicWebSocket::subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_last_price", ", product_symbol", &BingxPublicWebSocket::subscribe_last_price),
    VORN_WS_CALL(Public, "subscribe_mark_price", ", product_symbol", &BingxPublicWebSocket::subscribe_mark_price),
    VORN_WS_CALL(Public, "subscribe_book_ticker", ", product_symbol", &BingxPublicWebSocket::subscribe_book_ticker),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", product_symbol, depth=5, speed=None", subscribe_orderbook),
    VORN_END_METHODS,
};

// --- BingxPrivateWebSocketClient -------------------------------------------------

vorn::Result<BingxPrivateWebSocket> make_private(std::string api_key, std::string api_secret, args::WsTimeout timeout,
                                                 std::optional<std::string> http_base_url,
                                                 std::optional<std::string> ws_base_url, std::string market) {
    auto chosen = read_market(market);
    if (!chosen) return vorn::fail_message("BingX private WebSocket market must be 'spot', 'swap', or 'coin_swap'");
    namespace ws = vorn::exchanges::bingx::websocket;
    return BingxPrivateWebSocket::with_urls_and_market(
        std::move(api_key), std::move(api_secret), timeout.value,
        http_base_url.value_or(std::string(vorn::exchanges::bingx::kDefaultBaseUrl)),
        ws_base_url.value_or(std::string(ws::default_stream_url(*chosen))),
        *chosen == BingxPublicMarket::Spot ? BingxPrivateWebSocket::Market::Spot : BingxPrivateWebSocket::Market::Swap);
}

std::optional<std::string> stored_listen_key(BingxPrivateWebSocket& s) { return s.listen_key(); }

PyMethodDef private_methods[] = {
    VORN_WS_CALL(Private, "connect", "", &BingxPrivateWebSocket::connect),
    VORN_WS_CALL(Private, "connect_with_listen_key", ", listen_key", &BingxPrivateWebSocket::connect_with_listen_key),
    VORN_WS_CALL(Private, "keep_alive", "", &BingxPrivateWebSocket::keep_alive),
    VORN_WS_CLOSE(Private),
    VORN_WS_CALL(Private, "ping", "", &BingxPrivateWebSocket::ping),
    VORN_WS_CALL(Private, "subscribe", ", data_type", &BingxPrivateWebSocket::subscribe),
    VORN_WS_CALL(Private, "unsubscribe", ", data_type", &BingxPrivateWebSocket::unsubscribe),
    VORN_WS_CALL(Private, "subscribe_orders", "", &BingxPrivateWebSocket::subscribe_orders),
    VORN_WS_IDLE(Private, "listen_key", "", stored_listen_key, "BingX WebSocket client is busy; try again later."),
    VORN_WS_RECV(Private),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return ws_class::add_class<Public, "(timeout=10.0, base_url=None, market=\"spot\")",
                               make_public>(module, public_methods) &&
           ws_class::add_class<Private,
                               "(api_key, api_secret, timeout=10.0, http_base_url=None, ws_base_url=None, "
                               "market=\"spot\")",
                               make_private>(module, private_methods);
}

}  // namespace vorn_native::bingx_ws
