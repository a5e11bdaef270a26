#pragma once
// The Bybit public market-data socket of one category (spot, linear,
// inverse, option, spread or rfq): topics checked and normalised, product
// symbols mapped, subscribe/unsubscribe/ping messages with request ids, and
// Bybit's limits on a request's size and on the number of topics. Every
// frame the exchange sends (acknowledgements, pongs, data) reaches the
// caller unchanged through recv.
//
// Not synchronised: the owner runs one operation at a time and keeps the
// socket alive until each coroutine has finished.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "product_table/product_table.hpp"
#include "ws/connection/connection.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::bybit::websocket::public_ws {

using Duration = std::chrono::nanoseconds;

// Mainnet public streams: https://bybit-exchange.github.io/docs/v5/ws/connect (its rfq row names the testnet host)
inline constexpr std::string_view kStreamHost = "wss://stream.bybit.com";

// "wss://stream.bybit.com/v5/public/" and the category.
std::string default_url(std::string_view category);

// Trimmed and lower-cased; one of the six categories, else
// "unsupported Bybit WebSocket category: {}".
Result<std::string> normalize_category(std::string_view text);
// Trimmed; letters, digits, "." and "-" ("/" and "_" too on spread).
Result<std::string> normalize_topic(std::string_view category, std::string_view topic);
// Trimmed, letters and digits only, upper-cased.
Result<std::string> normalize_symbol(std::string_view symbol);
Status validate_orderbook_depth(std::string_view category, std::uint32_t depth);

class BybitPublicWebSocket : public ws::stream::Stream {
public:
    // The URL is used as given (no path is added); an empty URL is refused
    // before a bad category.
    static Result<BybitPublicWebSocket> with_url(std::string_view category, std::string url, Duration timeout);

    // A successful connect starts the topic count from zero; close keeps it.
    boost::asio::awaitable<Status> connect();

    void set_product_table(product_table::ProductTable table) {
        product_table_ = std::make_shared<const product_table::ProductTable>(std::move(table));
    }

    std::string next_request_id();
    boost::asio::awaitable<Result<std::string>> send_topics(std::string op, std::vector<std::string> topics);
    boost::asio::awaitable<Result<std::string>> subscribe(std::vector<std::string> topics);
    boost::asio::awaitable<Result<std::string>> unsubscribe(std::vector<std::string> topics);
    boost::asio::awaitable<Result<std::string>> ping();
    boost::asio::awaitable<Result<std::string>> subscribe_ticker(std::string product_symbol);
    boost::asio::awaitable<Result<std::string>> subscribe_trades(std::string product_symbol);
    boost::asio::awaitable<Result<std::string>> subscribe_orderbook(std::string product_symbol, std::uint32_t depth);
    boost::asio::awaitable<Result<std::string>> subscribe_klines(std::string product_symbol, std::string interval);

    Result<std::string> exchange_symbol(std::string_view product_symbol) const;
    Result<std::string> trade_topic_symbol(std::string_view product_symbol) const;

    const std::string& category() const noexcept { return category_; }
    const std::set<std::string>& subscribed_topics() const noexcept { return subscribed_topics_; }

private:
    BybitPublicWebSocket(ws::connection::WebSocketConfig config, std::string category)
        : Stream(ws::connection::WebSocketConnection(std::move(config))), category_(std::move(category)) {}

    std::string category_;
    std::set<std::string> subscribed_topics_;
    std::uint64_t request_counter_ = 1;
    std::shared_ptr<const product_table::ProductTable> product_table_;
};

}  // namespace vorn::exchanges::bybit::websocket::public_ws
