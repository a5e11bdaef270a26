#pragma once
// The Binance equity (tokenised stock) streams: one stream per socket, chosen
// at construction and carried in the socket URL; nothing is ever subscribed,
// so connect, close and the receives are all ws::stream::Stream's.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::binance::websocket::equity {

using Duration = std::chrono::nanoseconds;

// https://docs.rs/crate/binance-sdk/77.0.2/source/src/stocks/websocket_streams/handle.rs ("Base URL")
inline constexpr std::string_view kDefaultBaseUrl = "wss://nbstream.binance.com/equity";

// Trimmed value of ASCII letters, digits, '-', '.', '_', else
// "invalid Binance Equity WebSocket {name}: {value}".
Result<std::string> validate_component(std::string_view value, std::string_view name);
// BASE-QUOTE-EQUITY -> BASE; refuses other hyphenated symbols.
Result<std::string> equity_symbol(std::string_view product_symbol);

class BinanceEquityWebSocket : public ws::stream::Stream {
public:
    static Result<BinanceEquityWebSocket> create(std::string_view stream, std::optional<std::string> product_symbol,
                                                 std::optional<std::string> interval,
                                                 std::optional<std::string> listen_key, Duration timeout);
    static Result<BinanceEquityWebSocket> with_base_url(std::string_view stream,
                                                        std::optional<std::string> product_symbol,
                                                        std::optional<std::string> interval,
                                                        std::optional<std::string> listen_key, Duration timeout,
                                                        std::string_view base_url);

private:
    explicit BinanceEquityWebSocket(ws::connection::WebSocketConnection c) : Stream(std::move(c)) {}
};

}  // namespace vorn::exchanges::binance::websocket::equity
