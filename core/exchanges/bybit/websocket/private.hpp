#pragma once
// The authenticated Bybit socket, on one of two kinds of endpoint: the
// private stream (account topics: order, execution, position, wallet) and
// the trade endpoint (order commands, a URL ending in "/v5/trade"). Which
// kind a socket is follows from its URL.
//
// Authentication sends {"req_id"|"reqId", "op": "auth", "args": [key,
// expires, signature]}, where the signature is the hex HMAC-SHA256 of
// "GET/realtime" + expires keyed with the secret, and reads the exchange's
// answer. Every later frame reaches the caller unchanged through recv.
//
// Not synchronised: the owner runs one operation at a time.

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

namespace vorn::exchanges::bybit::websocket::private_ws {

using Duration = std::chrono::nanoseconds;

// Mainnet private stream: https://bybit-exchange.github.io/docs/v5/ws/connect
inline constexpr std::string_view kPrivateUrl = "wss://stream.bybit.com/v5/private";

// "{name} must not be empty." for a value that is blank.
Status validate_credential(std::string_view name, std::string_view value);
// Lower-case hex HMAC-SHA256 of "GET/realtime" + expires.
Result<std::string> auth_signature(std::string_view api_secret, std::uint64_t expires_ms);
// Accepted when "op" is "auth" and "success" is true, or "success" is not a
// boolean and the first of retCode, ret_code, code is zero; else the
// runtime error "Bybit WebSocket auth rejected: {answer}".
Status validate_auth_ack(const json::Value& answer);
// Trimmed; letters, digits and ".".
Result<std::string> normalize_topic(std::string_view topic);
// The URL, up to its first "?", ends with "/v5/trade".
bool is_trade_url(std::string_view url) noexcept;

class BybitPrivateWebSocket : public ws::stream::Stream {
public:
    static Result<BybitPrivateWebSocket> create(std::string api_key, std::string api_secret, Duration timeout);
    static Result<BybitPrivateWebSocket> with_url(std::string api_key, std::string api_secret, std::string url,
                                                  Duration timeout);

    // Opens the connection, then authenticates on it.
    boost::asio::awaitable<Status> connect();
    boost::asio::awaitable<Status> auth();
    // Clears the authenticated flag, then closes.
    boost::asio::awaitable<Status> close();

    std::string next_request_id();
    boost::asio::awaitable<Result<std::string>> ping();
    boost::asio::awaitable<Result<std::string>> send_topics(std::string op, std::vector<std::string> topics);
    boost::asio::awaitable<Result<std::string>> subscribe(std::vector<std::string> topics);
    boost::asio::awaitable<Result<std::string>> unsubscribe(std::vector<std::string> topics);
    boost::asio::awaitable<Result<std::string>> subscribe_orders() { return subscribe({"order"}); }
    boost::asio::awaitable<Result<std::string>> subscribe_executions() { return subscribe({"execution"}); }
    boost::asio::awaitable<Result<std::string>> subscribe_positions() { return subscribe({"position"}); }
    boost::asio::awaitable<Result<std::string>> subscribe_wallet() { return subscribe({"wallet"}); }
    // One order command (order.create, order.amend, order.cancel and their
    // -batch forms) on an authenticated trade socket.
    boost::asio::awaitable<Result<std::string>> send_trade_order(std::string op, json::Value args);

    bool authenticated() const noexcept { return authenticated_; }
    bool trade_mode() const noexcept { return trade_mode_; }

private:
    BybitPrivateWebSocket(ws::connection::WebSocketConfig config, std::string api_key, std::string api_secret,
                          bool trade_mode)
        : Stream(ws::connection::WebSocketConnection(std::move(config))),
          api_key_(std::move(api_key)),
          api_secret_(std::move(api_secret)),
          trade_mode_(trade_mode) {}

    std::string api_key_;
    std::string api_secret_;
    std::uint64_t request_counter_ = 1;
    bool authenticated_ = false;
    bool trade_mode_ = false;
};

}  // namespace vorn::exchanges::bybit::websocket::private_ws
