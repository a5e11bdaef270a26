#pragma once
// The authenticated Kraken spot socket (WebSocket v2): the executions,
// balances and level3 channels, the protocol's ping and order entry
// (trading.hpp). Kraken authenticates it with a short-lived token, fetched
// by a signed REST request (POST /0/private/GetWebSocketsToken) anew on every
// connect and put into every private message.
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
#include "exchanges/kraken/client.hpp"
#include "json/value.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::kraken::websocket::private_ws {

using Duration = std::chrono::nanoseconds;

// https://docs.kraken.com/exchange/guides/websockets/introduction
inline constexpr std::string_view kPrivateUrl = "wss://ws-auth.kraken.com/v2";

// "{label} must not be empty." for a blank value.
Status validate_credential(std::string_view label, std::string_view value);
// The token at result.token of a token answer, untrimmed; a missing or blank
// one is VornError::Decode "Kraken WebSocket token missing.".
Result<std::string> extract_token(const json::Value& data);
// Trimmed; "level3", "executions" or "balances".
Result<std::string> normalize_channel(std::string_view channel);
// Absent: nothing; exactly "all": "users": "all"; else a refusal.
Status insert_users(json::Object& extra, const std::optional<std::string>& users);

class KrakenPrivateWebSocket : public ws::stream::Stream {
public:
    // The spot REST host and the socket URL default to Kraken's.
    static Result<KrakenPrivateWebSocket> create(std::string api_key, std::string api_secret, Duration timeout,
                                                 std::optional<std::string> spot_http_base_url = std::nullopt,
                                                 std::optional<std::string> ws_url = std::nullopt);

    // Fetches a token, then opens the session; the token.
    boost::asio::awaitable<Result<std::string>> connect();
    // A fresh token, kept for the messages that follow.
    boost::asio::awaitable<Result<std::string>> fetch_token();
    const std::optional<std::string>& token() const noexcept { return token_; }

    std::uint64_t next_request_id() noexcept;

    boost::asio::awaitable<Result<std::uint64_t>> subscribe_executions(bool snap_orders, bool snap_trades,
                                                                       bool order_status, bool rebased,
                                                                       bool ratecounter,
                                                                       std::optional<std::string> users);
    boost::asio::awaitable<Result<std::uint64_t>> unsubscribe_executions();
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_balances(bool snapshot, bool rebased,
                                                                     std::optional<std::string> users);
    boost::asio::awaitable<Result<std::uint64_t>> unsubscribe_balances();
    boost::asio::awaitable<Result<std::uint64_t>> subscribe_level3(std::vector<std::string> symbols,
                                                                   std::uint32_t depth, bool snapshot);
    boost::asio::awaitable<Result<std::uint64_t>> unsubscribe_level3(std::vector<std::string> symbols,
                                                                     std::uint32_t depth);
    // {"method":"ping","req_id":n}; needs no token.
    boost::asio::awaitable<Result<std::uint64_t>> ping();
    // A checked trading request with the token added last.
    boost::asio::awaitable<Result<std::uint64_t>> trade_request(std::string method, json::Value params);

    boost::asio::awaitable<Result<std::uint64_t>> send_private_subscription(std::string method, std::string channel,
                                                                            std::optional<json::Object> extra);
    boost::asio::awaitable<Result<std::uint64_t>> level3_subscription(std::string method,
                                                                      std::vector<std::string> symbols,
                                                                      std::uint32_t depth,
                                                                      std::optional<bool> snapshot);

private:
    KrakenPrivateWebSocket(ws::connection::WebSocketConfig config, KrakenClient client)
        : Stream(ws::connection::WebSocketConnection(std::move(config))), client_(std::move(client)) {}

    KrakenClient client_;
    std::optional<std::string> token_;
    std::uint64_t next_id_ = 1;
};

}  // namespace vorn::exchanges::kraken::websocket::private_ws
