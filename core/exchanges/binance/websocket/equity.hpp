#pragma once
// The Binance equity (tokenised stock) streams: one stream per socket, chosen
// at construction and carried in the socket URL; nothing is ever subscribed.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "ws/connection/connection.hpp"

namespace vorn::exchanges::binance::websocket::equity {

using Duration = std::chrono::nanoseconds;

inline constexpr std::string_view kDefaultBaseUrl = "wss://stream.binance.com:9443/equity";

// Trimmed value of ASCII letters, digits, '-', '.', '_', else
// "invalid Binance Equity WebSocket {name}: {value}".
Result<std::string> validate_component(std::string_view value, std::string_view name);
// BASE-QUOTE-EQUITY -> BASE; refuses other hyphenated symbols.
Result<std::string> equity_symbol(std::string_view product_symbol);

class BinanceEquityWebSocket {
public:
    static Result<BinanceEquityWebSocket> create(std::string_view stream, std::optional<std::string> product_symbol,
                                                 std::optional<std::string> interval,
                                                 std::optional<std::string> listen_key, Duration timeout);
    static Result<BinanceEquityWebSocket> with_base_url(std::string_view stream,
                                                        std::optional<std::string> product_symbol,
                                                        std::optional<std::string> interval,
                                                        std::optional<std::string> listen_key, Duration timeout,
                                                        std::string_view base_url);

    const std::string& url() const noexcept { return connection_.config().url(); }
    ws::connection::WebSocketConnection& connection() noexcept { return connection_; }
    boost::asio::awaitable<Result<std::string>> recv() { return connection_.recv_bytes(); }
    // A message that has already arrived, without waiting.
    std::optional<std::string> try_recv() { return connection_.try_recv_bytes(); }
    // Waits until recv would return at once; takes nothing.
    boost::asio::awaitable<Status> wait_message() { return connection_.wait_message(); }

private:
    explicit BinanceEquityWebSocket(ws::connection::WebSocketConnection c) : connection_(std::move(c)) {}
    ws::connection::WebSocketConnection connection_;
};

}  // namespace vorn::exchanges::binance::websocket::equity
