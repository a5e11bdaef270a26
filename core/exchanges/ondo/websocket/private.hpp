#pragma once
// The Ondo account socket: after the session opens, a login message signed
// with the API secret (HMAC of the timestamp and "ondo_perps_ws_login"); a
// login refused for its timestamp teaches the socket the server's clock
// offset and is tried once more over a new session. Then the account
// channels and the dead-man switch ("cancelAllOrdersAfterPerps": the
// exchange cancels every order when the time-out passes without renewal).
//
// The login holds only for the session it was made on: closing, losing or
// replacing the session ends it, so a subscription never goes out on a
// session that has not logged in.
//
// Not synchronised: the owner runs one operation at a time and keeps the
// socket alive until each coroutine has finished.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::ondo::websocket {

class OndoPrivateWebSocket : public ws::stream::Stream {
public:
    using Duration = std::chrono::nanoseconds;

    // Credentials first ("Ondo private WebSocket requires API key ID and
    // secret together", "... requires API key credentials", "... credentials
    // must not be empty"), then the URL and time-out.
    static Result<OndoPrivateWebSocket> create(std::optional<std::string> api_key_id,
                                               std::optional<std::string> api_secret, Duration timeout);
    static Result<OndoPrivateWebSocket> with_url(std::optional<std::string> api_key_id,
                                                 std::optional<std::string> api_secret, std::string url,
                                                 Duration timeout);

    // Opens a session and logs in; nothing to do on a logged-in open session.
    boost::asio::awaitable<Status> connect();
    // Ends the login, then the session.
    boost::asio::awaitable<Status> close();
    boost::asio::awaitable<Status> subscribe(std::string channel, std::vector<std::string> markets);
    boost::asio::awaitable<Status> subscribe_cancel_all_orders_after(std::uint64_t timeout_seconds);
    boost::asio::awaitable<Status> ping();

    // Logged in on the session that is open now.
    bool authenticated() const noexcept { return authenticated_ && is_connected(); }
    std::int64_t clock_offset_ms() const noexcept { return offset_; }

private:
    OndoPrivateWebSocket(ws::connection::WebSocketConnection connection, std::string api_key_id,
                         std::string api_secret)
        : Stream(std::move(connection)), api_key_id_(std::move(api_key_id)), api_secret_(std::move(api_secret)) {}

    Status ensure_authenticated() const;

    std::string api_key_id_;
    std::string api_secret_;
    std::int64_t offset_ = 0;
    bool authenticated_ = false;
};

}  // namespace vorn::exchanges::ondo::websocket
