#include "exchanges/kucoin/websocket/public.hpp"

#include <algorithm>

#include "error/text.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kucoin::websocket::public_ws {

namespace {

constexpr std::string_view kSpotIntervals[] = {"1min",  "3min",  "15min",  "30min", "1hour", "2hour",
                                               "4hour", "6hour", "8hour", "12hour", "1day",  "1week"};
constexpr std::string_view kFuturesIntervals[] = {"1min",  "3min",  "5min",   "15min", "30min", "1hour", "2hour",
                                                  "4hour", "8hour", "12hour", "1day",  "1week", "1month"};

}  // namespace

Result<std::string> normalize_interval(std::string_view interval, bool futures) {
    const std::string_view trimmed = text::trim(interval);
    const bool known = futures ? std::ranges::find(kFuturesIntervals, trimmed) != std::end(kFuturesIntervals)
                               : std::ranges::find(kSpotIntervals, trimmed) != std::end(kSpotIntervals);
    if (!known) return fail_message(concat("unsupported KuCoin kline interval: ", trimmed));
    return std::string(trimmed);
}

Result<KucoinPublicWebSocket> KucoinPublicWebSocket::with_market_base_urls(Duration timeout,
                                                                           std::string spot_http_base_url,
                                                                           std::string futures_http_base_url,
                                                                           KucoinMarket market) {
    if (market == KucoinMarket::Broker) return fail_message("Broker management has no Classic WebSocket market");
    VORN_TRY(client, KucoinClient::with_base_urls(std::nullopt, std::nullopt, std::nullopt, timeout,
                                                  std::move(spot_http_base_url), std::move(futures_http_base_url)));
    return KucoinPublicWebSocket(std::move(client), timeout, market, false);
}

boost::asio::awaitable<Result<std::string>> KucoinPublicWebSocket::subscribe(std::string topic) {
    return send_topic("subscribe", std::move(topic));
}

boost::asio::awaitable<Result<std::string>> KucoinPublicWebSocket::unsubscribe(std::string topic) {
    return send_topic("unsubscribe", std::move(topic));
}

boost::asio::awaitable<Result<std::string>> KucoinPublicWebSocket::subscribe_symbol(std::string_view spot_topic,
                                                                                    std::string_view futures_topic,
                                                                                    std::string symbol) {
    const bool futures = market() == KucoinMarket::Futures;
    VORN_CO_TRY(normalized, normalize_symbol(symbol, futures));
    co_return co_await subscribe(concat(futures ? futures_topic : spot_topic, normalized));
}

boost::asio::awaitable<Result<std::string>> KucoinPublicWebSocket::subscribe_ticker(std::string product_symbol) {
    return subscribe_symbol("/market/ticker:", "/contractMarket/tickerV2:", std::move(product_symbol));
}

boost::asio::awaitable<Result<std::string>> KucoinPublicWebSocket::subscribe_trades(std::string product_symbol) {
    return subscribe_symbol("/market/match:", "/contractMarket/execution:", std::move(product_symbol));
}

boost::asio::awaitable<Result<std::string>> KucoinPublicWebSocket::subscribe_orderbook(std::string product_symbol) {
    return subscribe_symbol("/market/level2:", "/contractMarket/level2:", std::move(product_symbol));
}

boost::asio::awaitable<Result<std::string>> KucoinPublicWebSocket::subscribe_klines(std::string product_symbol,
                                                                                   std::string interval) {
    const bool futures = market() == KucoinMarket::Futures;
    VORN_CO_TRY(symbol, normalize_symbol(product_symbol, futures));
    VORN_CO_TRY(checked, normalize_interval(interval, futures));
    co_return co_await subscribe(
        concat(futures ? "/contractMarket/limitCandle:" : "/market/candles:", symbol, "_", checked));
}

}  // namespace vorn::exchanges::kucoin::websocket::public_ws
