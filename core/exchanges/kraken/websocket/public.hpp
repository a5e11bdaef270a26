#pragma once
// The Kraken spot market-data socket (WebSocket v2): subscriptions to the
// book, ohlc, trade and ticker channels, each message with a request id, and
// the protocol's ping. Every frame the exchange sends (acknowledgements,
// pongs, data) reaches the caller unchanged through recv.
//
// Request ids start at 1, grow by one for each message built (a refused
// request takes none), stay at the largest 64-bit value once there, and are
// kept across reconnects.
//
// Not synchronised: the owner runs one operation at a time and keeps the
// socket alive until each coroutine has finished.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "json/value.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::kraken::websocket::public_ws {

using Duration = std::chrono::nanoseconds;

// https://docs.kraken.com/exchange/guides/websockets/introduction
inline constexpr std::string_view kPublicUrl = "wss://ws.kraken.com/v2";

// Trimmed; "subscribe" or "unsubscribe".
Result<std::string> normalize_method(std::string_view method);
// Trimmed; "book", "ohlc", "trade" or "ticker".
Result<std::string> normalize_channel(std::string_view channel);
// A pair (xbt/usd gives XBT/USD), a spot product symbol (btc-usd-spot gives
// BTC/USD) or a Kraken symbol (xbtusd gives XBTUSD): letters, digits, "."
// and "/" only, upper-cased.
Result<std::string> normalize_symbol(std::string_view symbol);
// Trimmed; "trades" or "bbo".
Result<std::string> normalize_ticker_trigger(std::string_view trigger);
// 10, 25, 100, 500 or 1000.
Result<std::uint32_t> normalize_depth(std::uint32_t depth);
// Minutes: 1, 5, 15, 30, 60, 240, 1440, 10080 or 21600.
Result<std::uint32_t> normalize_interval(std::uint32_t interval);

// {"method", "params": {"channel", "symbol", options...}, "req_id"}; an
// option named "channel" or "symbol" replaces that member in place.
json::Value subscription_payload(std::string_view method, std::string_view channel,
                                 const std::vector<std::string>& symbols, const std::optional<json::Object>& options,
                                 std::uint64_t req_id);

class KrakenPublicWebSocket : public ws::stream::Stream {
public:
    static Result<KrakenPublicWebSocket> create(Duration timeout);
    static Result<KrakenPublicWebSocket> with_url(std::string url, Duration timeout);

    // The current id; the counter moves on (saturating).
    std::uint64_t next_request_id() noexcept;

    // Checks the symbols (at least one), method, channel and each symbol,
    // then takes an id and sends; the id of the message sent.
    boost::asio::awaitable<Result<std::uint64_t>> send_subscription(std::string method, std::string channel,
                                                                    std::vector<std::string> symbols,
                                                                    std::optional<json::Object> options);
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_klines(std::string product_symbol, std::uint32_t interval,
                                                                   bool snapshot);
    // No trigger: "trades".
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_ticker(std::string product_symbol,
                                                                   std::optional<std::string> event_trigger,
                                                                   bool snapshot);
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_trades(std::string product_symbol, bool snapshot);
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_orderbook(std::string product_symbol, std::uint32_t depth,
                                                                      bool snapshot);
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_channel(std::string channel,
                                                                    std::vector<std::string> product_symbols);
    boost::asio::awaitable<Result<std::uint64_t>> unsubscribe_channel(std::string channel,
                                                                      std::vector<std::string> product_symbols);
    // {"method":"ping","req_id":n}; the id is taken even when the send fails.
    boost::asio::awaitable<Result<std::uint64_t>> ping();

private:
    explicit KrakenPublicWebSocket(ws::connection::WebSocketConfig config)
        : Stream(ws::connection::WebSocketConnection(std::move(config))) {}

    std::uint64_t next_id_ = 1;
};

}  // namespace vorn::exchanges::kraken::websocket::public_ws
