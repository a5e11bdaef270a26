#pragma once
// The MEXC public spot socket: market-data channels by symbol, at most 30
// distinct channels per connection, the exchange's "PING" text message.
// MEXC's spot channels ("spot@public.aggre.deals.v3.api.pb@100ms@BTCUSDT",
// ...) deliver protobuf frames; they reach the caller unparsed, as bytes.
//
// Not synchronised: the owner runs one operation at a time.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "json/value.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::mexc::websocket::public_ws {

using Duration = std::chrono::nanoseconds;

// https://mexcdevelop.github.io/apidocs/spot_v3_en/#websocket-market-streams ("base endpoint").
inline constexpr std::string_view kDefaultPublicWsUrl = "wss://wbs-api.mexc.com/ws";
inline constexpr std::size_t kMaxSubscriptions = 30;

// The refusals of a socket's channel list: an empty list, a blank channel,
// a channel with other characters ("{}" is the trimmed channel).
struct ChannelTexts {
    std::string_view none;
    std::string_view blank;
    std::string_view unsupported;
};
inline constexpr ChannelTexts kPublicChannelTexts{"at least one MEXC WebSocket channel is required.",
                                                  "MEXC WebSocket channel must not be empty.",
                                                  "unsupported MEXC WebSocket channel: {}"};

// Trimmed; letters, digits, "@" and "." only.
Result<std::string> normalize_channel(std::string_view channel, const ChannelTexts& texts = kPublicChannelTexts);
// BTCUSDT (any case) or BASE-QUOTE-SPOT, as upper-case BASEQUOTE.
Result<std::string> normalize_symbol(std::string_view symbol);
// 1m, 5m, 15m, 30m, 1h, 4h, 8h, 1d, 1w, 1M or their wire forms Min1 ... Month1.
Result<std::string> normalize_interval(std::string_view interval);
// "10ms" or "100ms".
Result<std::string> normalize_speed(std::string_view speed);
// 5, 10 or 20.
Result<std::uint32_t> normalize_levels(std::uint32_t levels);

// The channel names, from normalised values.
std::string trades_channel(std::string_view speed, std::string_view symbol);
std::string orderbook_channel(std::string_view speed, std::string_view symbol);
std::string book_ticker_channel(std::string_view speed, std::string_view symbol);
std::string partial_orderbook_channel(std::string_view symbol, std::uint32_t levels);
std::string klines_channel(std::string_view symbol, std::string_view interval);

// A subscription message checked against the channels already subscribed:
// the normalised channels and the message, or the refusal. Shared by the
// public and the private spot sockets, each with its own channel texts.
struct SubscriptionPlan {
    bool subscribing = true;
    std::vector<std::string> channels;
    json::Value message;
};
Result<SubscriptionPlan> plan_subscription(std::string method, const std::vector<std::string>& channels,
                                           const std::set<std::string>& current,
                                           const ChannelTexts& texts = kPublicChannelTexts);
// The subscribed set after the plan's message was sent.
void apply_subscription(SubscriptionPlan& plan, std::set<std::string>& current);

class MexcPublicWebSocket : public ws::stream::Stream {
public:
    static Result<MexcPublicWebSocket> create(Duration timeout);
    static Result<MexcPublicWebSocket> with_url(std::string url, Duration timeout);

    // Opens the session; a new session starts with no subscriptions.
    boost::asio::awaitable<Status> connect();
    boost::asio::awaitable<Status> ping();
    boost::asio::awaitable<Status> send_subscription(std::string method, std::vector<std::string> channels);
    boost::asio::awaitable<Status> subscribe(std::vector<std::string> channels) {
        return send_subscription("SUBSCRIPTION", std::move(channels));
    }
    boost::asio::awaitable<Status> unsubscribe(std::vector<std::string> channels) {
        return send_subscription("UNSUBSCRIPTION", std::move(channels));
    }
    boost::asio::awaitable<Status> subscribe_trades(std::string symbol, std::string speed);
    boost::asio::awaitable<Status> subscribe_orderbook(std::string symbol, std::string speed);
    boost::asio::awaitable<Status> subscribe_book_ticker(std::string symbol, std::string speed);
    boost::asio::awaitable<Status> subscribe_partial_orderbook(std::string symbol, std::uint32_t levels);
    boost::asio::awaitable<Status> subscribe_klines(std::string symbol, std::string interval);

    std::size_t subscription_count() const noexcept { return subscriptions_.size(); }

private:
    explicit MexcPublicWebSocket(ws::connection::WebSocketConfig config)
        : Stream(ws::connection::WebSocketConnection(std::move(config))) {}

    std::set<std::string> subscriptions_;
};

}  // namespace vorn::exchanges::mexc::websocket::public_ws
