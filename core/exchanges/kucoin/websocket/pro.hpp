#pragma once
// One session with KuCoin's Pro socket in one of five profiles: the public
// spot and futures feeds, the private account feed, and the two order-entry
// sockets. Connecting runs the profile's handshake (a welcome event; a
// welcome and a login; a login; or, for "trade_v1", a signed URL and a
// session challenge); afterwards frames are the caller's, as bytes.
//
// Every connect opens a new connection: a handshake is never read from, or
// a login sent on, a stream that already carries data.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "error/error.hpp"
#include "json/value.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::kucoin::websocket::pro {

using Duration = std::chrono::nanoseconds;

// Spot public push: https://docs.kucoin.com/ (Introduction, "domain", Unified Account).
inline constexpr std::string_view kPublicSpotUrl = "wss://x-push-spot.kucoin.com";
// Futures public push: https://docs.kucoin.com/ (Introduction, "domain", Unified Account).
inline constexpr std::string_view kPublicFuturesUrl = "wss://x-push-futures.kucoin.com";
// Private push: https://docs.kucoin.com/ (Introduction, "domain", Unified Account).
inline constexpr std::string_view kPrivateUrl = "wss://wsapi-push.kucoin.com";
// Order entry host: https://www.kucoin.com/docs-new (Introduction, "Websocket Add/Cancel Order");
// no page found that shows the "/v2/private" path itself.
inline constexpr std::string_view kTradeUrl = "wss://wsapi.kucoin.com/v2/private";
// Order entry, signed URL and session challenge: https://www.kucoin.com/docs-new/3470133w0 (Add Order).
inline constexpr std::string_view kTradeV1Url = "wss://wsapi.kucoin.com/v1/private";

struct Credentials {
    std::string api_key;
    std::string api_secret;
    std::string passphrase;
};

class KucoinProWebSocket : public ws::stream::Stream {
public:
    // "Unknown KuCoin Pro WS profile."; the private profiles need all three
    // credentials, none blank; the URL is the base URL as given, else the
    // profile's own.
    static Result<KucoinProWebSocket> create(std::string profile, std::optional<Credentials> credentials,
                                             std::optional<std::string> base_url, Duration timeout);

    // The handshake's JSON value: the welcome event, or the login reply of
    // "trade" and "trade_v1".
    boost::asio::awaitable<Result<json::Value>> connect();
    boost::asio::awaitable<Status> close();
    boost::asio::awaitable<Status> subscription(json::Value message, bool subscribe);
    boost::asio::awaitable<Status> send_operation(std::string id, std::string operation, json::Value args);
    boost::asio::awaitable<Status> ping(std::string id);

    // Connected and authenticated, with a live stream.
    bool is_connected() const noexcept { return ready_ && Stream::is_connected(); }
    // The base URL or the profile's default; never the signed URL.
    const std::string& url() const noexcept { return url_; }
    const std::string& profile() const noexcept { return profile_; }
    // "Connect and authenticate before sending KuCoin messages." unless ready.
    Status ensure_ready() const;

private:
    KucoinProWebSocket(std::string profile, std::optional<Credentials> credentials, std::string url, Duration timeout)
        : profile_(std::move(profile)), url_(std::move(url)), credentials_(std::move(credentials)), timeout_(timeout) {}

    // The URL this connect opens: the signed one for "trade_v1".
    Result<std::string> connect_url() const;
    boost::asio::awaitable<Result<json::Value>> handshake();
    Result<json::Value> login_message() const;

    std::string profile_;
    std::string url_;
    std::optional<Credentials> credentials_;
    Duration timeout_;
    bool ready_ = false;
};

}  // namespace vorn::exchanges::kucoin::websocket::pro
