#pragma once
// The OKX private socket: login with a keyed-hash signature, account and
// order channels, the authenticated business channels, and order entry over
// the logged-in socket. Private and business channels live on two endpoints;
// a socket built by create() moves itself (closing, reconnecting and logging
// in again) to the endpoint a request needs while it has no active
// subscriptions; a socket built on a caller-given URL stays there.
//
// The receives are RoutedStream's. Not synchronised: the owner runs one
// operation at a time and keeps the socket alive until each coroutine has
// finished.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "exchanges/okx/websocket/websocket.hpp"
#include "json/value.hpp"
#include "ws/connection/connection.hpp"

namespace vorn::exchanges::okx::websocket::private_ws {

using Duration = std::chrono::nanoseconds;
using OptText = std::optional<std::string>;

Result<std::string> normalize_channel(std::string_view text);
using websocket::normalize_inst_id;
using websocket::normalize_token;

// "{label} must not be empty." for a text that is blank after trimming.
Status validate_credential(std::string_view label, std::string_view value);

struct OkxPrivateWebSocketArg {
    std::string channel;
    OptText inst_type;
    OptText inst_family;
    OptText inst_id;
    OptText ccy;
    OptText sprd_id;

    static Result<OkxPrivateWebSocketArg> with_filters(std::string_view channel,
                                                       std::optional<std::string_view> inst_type,
                                                       std::optional<std::string_view> inst_family,
                                                       std::optional<std::string_view> inst_id,
                                                       std::optional<std::string_view> ccy);
    static Result<OkxPrivateWebSocketArg> create(std::string_view channel);
    static Result<OkxPrivateWebSocketArg> with_inst_type_and_id(std::string_view channel, std::string_view inst_type,
                                                                std::string_view inst_id);
    static Result<OkxPrivateWebSocketArg> and_sprd_id(OkxPrivateWebSocketArg arg, std::string_view sprd_id);
    // {"channel", "instType", "instFamily", "instId", "ccy", "sprdId"}, present fields only.
    json::Value to_json() const;
};

enum class OkxPrivateSubscriptionRoute { Private, Business };

// Whole Unix seconds of a millisecond count, as decimal text.
std::string websocket_timestamp(std::uint64_t unix_ms);
// base64 HMAC-SHA256 of timestamp + "GET" + "/users/self/verify".
Result<std::string> login_signature(std::string_view secret, std::string_view timestamp);
// An acknowledgement with "event" "login" and "code" "0" (string or number).
Status validate_login_ack(const json::Value& ack);
// "orders", "positions", "orders-algo", "algo-advance" and
// "liquidation-warning" need an instType.
Status validate_subscription_args(const std::vector<OkxPrivateWebSocketArg>& args);
Result<OkxPrivateSubscriptionRoute> authenticated_subscription_route(const std::vector<OkxPrivateWebSocketArg>& args);

class OkxPrivateWebSocket : public RoutedStream<OkxPrivateSubscriptionRoute> {
public:
    static Result<OkxPrivateWebSocket> create(std::string api_key, std::string api_secret, std::string passphrase,
                                              Duration timeout);
    // A fixed URL: no endpoint switching.
    static Result<OkxPrivateWebSocket> with_url(std::string api_key, std::string api_secret, std::string passphrase,
                                                std::string url, Duration timeout);
    // Self-routing between the given private and business URLs (local servers).
    static Result<OkxPrivateWebSocket> with_endpoints(std::string api_key, std::string api_secret,
                                                      std::string passphrase, Endpoints endpoints, Duration timeout);

    // Connects, then logs in.
    boost::asio::awaitable<Status> connect();
    boost::asio::awaitable<Status> login();
    // Ends the login, then closes (RoutedStream::close).
    boost::asio::awaitable<Status> close();

    boost::asio::awaitable<Status> subscribe(std::vector<OkxPrivateWebSocketArg> args);
    boost::asio::awaitable<Status> unsubscribe(std::vector<OkxPrivateWebSocketArg> args);
    boost::asio::awaitable<Status> subscribe_orders(OptText inst_type, OptText inst_id, OptText inst_family);
    boost::asio::awaitable<Status> subscribe_account(OptText ccy);
    boost::asio::awaitable<Status> subscribe_positions(OptText inst_type);
    boost::asio::awaitable<Status> subscription_args(std::string op, json::Array values);

    // One trading operation ("order", "batch-orders", ..., "sprd-mass-cancel"),
    // checked, routed and sent; OKX's answer arrives later through recv().
    boost::asio::awaitable<Status> send_operation(std::string id, std::string op, json::Array args,
                                                  std::optional<std::uint64_t> expiry, bool all_symbols);

    bool is_logged_in() const noexcept { return logged_in_; }

    Status validate_subscription_route(const std::vector<OkxPrivateWebSocketArg>& args) const;
    boost::asio::awaitable<Status> prepare_subscription_route(const std::vector<OkxPrivateWebSocketArg>& args);
    boost::asio::awaitable<Status> send_subscription(std::string op, const std::vector<OkxPrivateWebSocketArg>& args);

private:
    OkxPrivateWebSocket(ws::connection::WebSocketConfig config, std::string api_key, std::string api_secret,
                        std::string passphrase, Duration timeout, std::optional<OkxPrivateSubscriptionRoute> route,
                        Endpoints endpoints);

    std::string api_key_;
    std::string api_secret_;
    std::string passphrase_;
    bool logged_in_ = false;
};

// The checks of a trading operation that need no socket (steps before
// routing): op, id, argument count and each argument's shape.
Status validate_operation(std::string_view id, std::string_view op, const json::Array& args, bool all_symbols);

}  // namespace vorn::exchanges::okx::websocket::private_ws
