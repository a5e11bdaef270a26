#pragma once
// The Bitget private socket, of one of two kinds chosen by the URL: the
// classic V2 socket (arguments name an instrument type and a channel, with
// an instId or coin filter) or the unified account's V3 socket (a URL ending
// "/v3/ws/private"; arguments name the type "UTA" and a topic, unfiltered).
//
// connect opens the session and logs in: {"op":"login","args":[{"apiKey",
// "passphrase","timestamp","sign"}]}, where the timestamp is Unix seconds
// and the sign the base64 HMAC-SHA256, keyed with the secret, of timestamp +
// "GET" + "/user/verify"; the first message back must be the login event
// with code 0. Every later frame reaches the caller unchanged through recv.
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
#include "ws/connection/connection.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::bitget::websocket::private_ws {

using Duration = std::chrono::nanoseconds;

// https://www.bitget.com/api-doc/common/websocket-intro (private channel, main domain)
inline constexpr std::string_view kPrivateUrl = "wss://ws.bitget.com/v2/ws/private";

// "{name} must not be empty." for a blank value.
Status validate_credential(std::string_view name, std::string_view value);
// Whole seconds of the milliseconds, in decimal.
std::string websocket_timestamp(std::uint64_t timestamp_ms);
// Base64 HMAC-SHA256 of timestamp + "GET/user/verify".
Result<std::string> login_signature(std::string_view api_secret, std::string_view timestamp);
// The login event with code 0 or "00000"; else the runtime error
// "Bitget WebSocket login rejected: {reply}".
Status validate_login_ack(const json::Value& reply);

// Each trims Unicode white space first.
// SPOT, MARGIN, USDT-FUTURES, COIN-FUTURES, USDC-FUTURES or UTA after ASCII
// upper-casing; MIX, SWAP and FUTURES are USDT-FUTURES.
Result<std::string> normalize_inst_type(std::string_view text);
// ASCII letters, digits, "_" and "-", case kept.
Result<std::string> normalize_channel(std::string_view text);
// "default" in any case, else ASCII letters and digits upper-cased.
Result<std::string> normalize_inst_id(std::string_view text);
// "default" in any case, else ASCII letters upper-cased.
Result<std::string> normalize_coin(std::string_view text);
// The trimmed text is "uta" in any letter case.
bool is_uta_inst_type(std::string_view text) noexcept;

// One subscription argument, normalised and within the channel's filter rules.
class BitgetPrivateWebSocketArg {
public:
    static Result<BitgetPrivateWebSocketArg> with_filters(std::string_view inst_type, std::string_view channel,
                                                          std::optional<std::string_view> inst_id,
                                                          std::optional<std::string_view> coin);
    static Result<BitgetPrivateWebSocketArg> with_inst_id_and_coin(std::string_view inst_type, std::string_view channel,
                                                                   std::string_view inst_id, std::string_view coin) {
        return with_filters(inst_type, channel, inst_id, coin);
    }

    const std::string& inst_type() const noexcept { return inst_type_; }
    const std::string& channel() const noexcept { return channel_; }
    const std::optional<std::string>& inst_id() const noexcept { return inst_id_; }
    const std::optional<std::string>& coin() const noexcept { return coin_; }

    // UTA: {"instType":"UTA","topic"}; classic: {"instType","channel"[,"instId"][,"coin"]}.
    json::Value to_json() const;

private:
    BitgetPrivateWebSocketArg() = default;
    std::string inst_type_;
    std::string channel_;
    std::optional<std::string> inst_id_;
    std::optional<std::string> coin_;
};

// {"op": op, "args": [...]}; a V3 socket takes only UTA arguments, a classic one none.
Result<json::Value> subscription_payload(std::string_view op, bool uta_v3,
                                         const std::vector<BitgetPrivateWebSocketArg>& args);

// The URL, up to its first "?", ends with "/v3/ws/private".
bool is_uta_url(std::string_view url) noexcept;

class BitgetPrivateWebSocket : public ws::stream::Stream {
public:
    static Result<BitgetPrivateWebSocket> create(std::string api_key, std::string api_secret, std::string passphrase,
                                                 Duration timeout);
    static Result<BitgetPrivateWebSocket> with_url(std::string api_key, std::string api_secret, std::string passphrase,
                                                   std::string url, Duration timeout);

    // Opens the session, then logs in on it.
    boost::asio::awaitable<Status> connect();
    boost::asio::awaitable<Status> login();
    // Clears the logged-in flag, then closes.
    boost::asio::awaitable<Status> close();
    // The text frame "ping" (Bitget's keep-alive), not a protocol ping.
    boost::asio::awaitable<Status> ping();

    boost::asio::awaitable<Status> send_subscription(std::string op, std::vector<BitgetPrivateWebSocketArg> args);
    boost::asio::awaitable<Status> unsubscribe(std::vector<BitgetPrivateWebSocketArg> args);
    boost::asio::awaitable<Status> subscribe_channel(std::string inst_type, std::string channel);
    boost::asio::awaitable<Status> subscribe_channel_with_inst_id(std::string inst_type, std::string channel,
                                                                  std::string inst_id);
    boost::asio::awaitable<Status> subscribe_channel_with_coin(std::string inst_type, std::string channel,
                                                               std::string coin);
    boost::asio::awaitable<Status> subscribe_channel_with_inst_id_and_coin(std::string inst_type, std::string channel,
                                                                           std::string inst_id, std::string coin);

    // The convenience subscriptions: without an instrument type, "UTA" on a
    // V3 socket and "USDT-FUTURES" otherwise; without a filter, the UTA
    // topic or the classic channel with "default".
    boost::asio::awaitable<Status> subscribe_orders(std::optional<std::string> inst_type,
                                                    std::optional<std::string> inst_id);
    boost::asio::awaitable<Status> subscribe_fills(std::optional<std::string> inst_type,
                                                   std::optional<std::string> inst_id);
    boost::asio::awaitable<Status> subscribe_positions(std::optional<std::string> inst_type,
                                                       std::optional<std::string> inst_id);
    boost::asio::awaitable<Status> subscribe_account(std::optional<std::string> inst_type,
                                                     std::optional<std::string> coin);
    boost::asio::awaitable<Status> subscribe_equity(std::optional<std::string> inst_type);
    // One argument by the filters given (no defaults), subscribed or unsubscribed.
    boost::asio::awaitable<Status> subscribe_filtered(std::string inst_type, std::string channel,
                                                      std::optional<std::string> inst_id,
                                                      std::optional<std::string> coin);
    boost::asio::awaitable<Status> unsubscribe_channel(std::string inst_type, std::string channel,
                                                       std::optional<std::string> inst_id,
                                                       std::optional<std::string> coin);

    // The reality order book of a symbol, on a logged-in V3 socket.
    boost::asio::awaitable<Status> send_reality_orderbook(std::string op, std::string symbol);
    // Order entry (trading.hpp): the message is checked first, then the kind
    // of socket and the login.
    boost::asio::awaitable<Status> trade_request(std::string id, std::string topic, std::optional<std::string> category,
                                                 json::Value args, std::optional<std::uint64_t> request_time);
    boost::asio::awaitable<Status> classic_trade_request(std::string id, std::string inst_type, std::string inst_id,
                                                         std::string channel, json::Value params);

    bool logged_in() const noexcept { return logged_in_; }
    bool uta_v3() const noexcept { return uta_v3_; }

private:
    BitgetPrivateWebSocket(ws::connection::WebSocketConfig config, std::string api_key, std::string api_secret,
                           std::string passphrase, bool uta_v3)
        : Stream(ws::connection::WebSocketConnection(std::move(config))),
          api_key_(std::move(api_key)),
          api_secret_(std::move(api_secret)),
          passphrase_(std::move(passphrase)),
          uta_v3_(uta_v3) {}

    std::string default_inst_type(const std::optional<std::string>& given) const;
    boost::asio::awaitable<Status> topic(std::optional<std::string> inst_type, std::optional<std::string> filter,
                                         std::string_view channel, std::string_view uta_topic, bool coin);

    std::string api_key_;
    std::string api_secret_;
    std::string passphrase_;
    bool logged_in_ = false;
    bool uta_v3_ = false;
};

}  // namespace vorn::exchanges::bitget::websocket::private_ws
