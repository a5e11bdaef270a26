#pragma once
// The Aster market-data socket of one market (futures or spot): SUBSCRIBE,
// UNSUBSCRIBE and LIST_SUBSCRIPTIONS messages, each with its own id, and
// every frame handed back as it arrived. A futures connection carries at
// most 200 streams.
//
// Not synchronised: the owner runs one operation at a time and keeps the
// socket alive until each coroutine has finished.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "exchanges/aster/client.hpp"
#include "json/value.hpp"
#include "ws/connection/connection.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::aster::websocket {

using Duration = std::chrono::nanoseconds;

// Names trimmed; a blank one is refused.
Result<std::vector<std::string>> normalize_streams(const std::vector<std::string>& streams);
Status validate_interval(std::string_view interval);
Result<json::Value> subscription_payload(std::string_view method, const std::vector<std::string>& streams,
                                         std::uint64_t id);

class AsterPublicWebSocket : public ws::stream::Stream {
public:
    static constexpr std::size_t kMaxFuturesStreams = 200;

    static Result<AsterPublicWebSocket> create(AsterMarket market, Duration timeout);
    static Result<AsterPublicWebSocket> with_url(AsterMarket market, std::string url, Duration timeout);

    void set_product_table(product_table::ProductTable table) { client_.set_product_table(std::move(table)); }
    AsterMarket market() const noexcept { return market_; }

    // Opens the connection (a live one is kept) and forgets the streams counted so far.
    boost::asio::awaitable<Status> connect();

    boost::asio::awaitable<Result<std::uint64_t>> subscribe(std::vector<std::string> streams);
    boost::asio::awaitable<Result<std::uint64_t>> unsubscribe(std::vector<std::string> streams);
    boost::asio::awaitable<Result<std::uint64_t>> list_subscriptions();
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_trades(std::string product_symbol);
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_agg_trades(std::string product_symbol);
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_orderbook(std::string product_symbol);
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_book_ticker(std::string product_symbol);
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_ticker(std::string product_symbol);
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_klines(std::string product_symbol, std::string interval);
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_mark_price(std::string product_symbol, bool fast);
    boost::asio::awaitable<Result<std::uint64_t>> send_subscription(std::string_view method,
                                                                    std::vector<std::string> streams);

    std::uint64_t next_id() noexcept;
    Result<std::string> stream_symbol(std::string_view product_symbol) const;
    Status ensure_futures(std::string_view what) const;

private:
    AsterPublicWebSocket(ws::connection::WebSocketConfig config, AsterClient client, AsterMarket market)
        : Stream(ws::connection::WebSocketConnection(std::move(config))), client_(std::move(client)), market_(market) {}
    boost::asio::awaitable<Result<std::uint64_t>> symbol_stream(std::string_view product_symbol,
                                                                std::string_view suffix);

    AsterClient client_;
    std::unordered_set<std::string> subscriptions_;
    std::uint64_t next_request_id_ = 1;
    AsterMarket market_;
};

}  // namespace vorn::exchanges::aster::websocket
