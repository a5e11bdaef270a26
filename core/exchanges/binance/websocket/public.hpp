#pragma once
// One connection to a Binance public market-data endpoint: profile choice,
// stream symbols, SUBSCRIBE/UNSUBSCRIBE control messages with increasing ids,
// the set of streams subscribed on the current connection and the endpoint's
// stream limit. Frames are handed back unparsed (close and the receives are
// ws::stream::Stream's).
//
// The object has no lock of its own: its owner runs one operation at a time.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "json/value.hpp"
#include "kit/symbols.hpp"
#include "product_table/product_table.hpp"
#include "ws/connection/connection.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::binance::websocket::public_stream {

using Duration = std::chrono::nanoseconds;

// Trims each name; "WebSocket stream name must not be empty." for a blank one.
Result<std::vector<std::string>> normalize_streams(const std::vector<std::string>& streams);
// One of the sixteen kline intervals, else "unsupported Binance kline interval: {}".
Status validate_interval(std::string_view interval);
// {"method": ..., "params": [...], "id": id}; the method is SUBSCRIBE or UNSUBSCRIBE.
Result<json::Value> subscription_payload(std::string_view method, const std::vector<std::string>& streams,
                                         std::uint64_t id);
// The default URL of a profile, or nullptr for an unknown one.
const char* default_url(std::string_view profile) noexcept;

class BinancePublicWebSocket : public ws::stream::Stream {
public:
    static Result<BinancePublicWebSocket> with_profile_url(std::string_view profile,
                                                           std::optional<std::string> base_url, Duration timeout);

    Result<std::string> stream_symbol(std::string_view product_symbol) const;
    void set_product_table(product_table::ProductTable table);
    std::uint64_t next_id() noexcept;

    boost::asio::awaitable<Result<std::uint64_t>> send_subscription(std::string method,
                                                                    std::vector<std::string> streams);
    boost::asio::awaitable<Status> connect();
    boost::asio::awaitable<Result<std::uint64_t>> subscribe(std::vector<std::string> streams);
    boost::asio::awaitable<Result<std::uint64_t>> unsubscribe(std::vector<std::string> streams);
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_trades(std::string product_symbol);
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_agg_trades(std::string product_symbol);
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_orderbook(std::string product_symbol);
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_ticker(std::string product_symbol);
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_klines(std::string product_symbol, std::string interval);

    const std::string& profile() const noexcept { return profile_; }
    const std::set<std::string>& subscriptions() const noexcept { return subscriptions_; }
    // 200 on the options profiles, 1024 elsewhere.
    std::size_t limit() const noexcept;

private:
    BinancePublicWebSocket(ws::connection::WebSocketConnection connection, std::string profile)
        : Stream(std::move(connection)), profile_(std::move(profile)) {}

    boost::asio::awaitable<Result<std::uint64_t>> subscribe_one(Result<std::string> symbol, std::string suffix);

    std::string profile_;
    std::set<std::string> subscriptions_;
    std::uint64_t id_counter_ = 1;
    exchange::ProductTableSlot product_table_;
};

}  // namespace vorn::exchanges::binance::websocket::public_stream
