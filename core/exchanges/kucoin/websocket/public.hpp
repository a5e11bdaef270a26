#pragma once
// The KuCoin classic market-data socket of one market (spot or futures):
// tickers, trades, order-book changes, candles and free-form topics, behind
// a public bullet token.

#include "exchanges/kucoin/websocket/token.hpp"

namespace vorn::exchanges::kucoin::websocket::public_ws {

// The trimmed interval when the market's candle list has it, else
// "unsupported KuCoin kline interval: {}".
Result<std::string> normalize_interval(std::string_view interval, bool futures);

class KucoinPublicWebSocket : public KucoinTokenSocket {
public:
    // "Broker management has no Classic WebSocket market" for the broker market.
    static Result<KucoinPublicWebSocket> with_market_base_urls(Duration timeout, std::string spot_http_base_url,
                                                               std::string futures_http_base_url, KucoinMarket market);

    boost::asio::awaitable<Result<std::string>> subscribe(std::string topic);
    boost::asio::awaitable<Result<std::string>> unsubscribe(std::string topic);
    boost::asio::awaitable<Result<std::string>> subscribe_ticker(std::string product_symbol);
    boost::asio::awaitable<Result<std::string>> subscribe_trades(std::string product_symbol);
    boost::asio::awaitable<Result<std::string>> subscribe_orderbook(std::string product_symbol);
    boost::asio::awaitable<Result<std::string>> subscribe_klines(std::string product_symbol, std::string interval);

private:
    using KucoinTokenSocket::KucoinTokenSocket;
    boost::asio::awaitable<Result<std::string>> subscribe_symbol(std::string_view spot_topic,
                                                                 std::string_view futures_topic, std::string symbol);
};

}  // namespace vorn::exchanges::kucoin::websocket::public_ws
