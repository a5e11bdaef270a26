#pragma once
// The Extended account stream: one URL, authenticated by the API key in the
// "X-Api-Key" handshake header; no message is ever sent.
//
// Not synchronised: the owner runs one operation at a time and keeps the
// socket alive until each coroutine has finished.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>

#include "error/error.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::extended::websocket {

class ExtendedPrivateWebSocket : public ws::stream::Stream {
public:
    using Duration = std::chrono::nanoseconds;

    // The key trimmed ("Extended API key must not be empty."), then the
    // account stream URL and its configuration; nothing connects.
    static Result<ExtendedPrivateWebSocket> create(std::string api_key, Duration timeout);
    static Result<ExtendedPrivateWebSocket> with_url(std::string api_key, std::string base_url, Duration timeout);

    // Opens the account stream with "User-Agent" and "X-Api-Key".
    boost::asio::awaitable<Status> connect();
    // The same: the account stream needs no message.
    boost::asio::awaitable<Status> subscribe_account() { return connect(); }
    // One ping frame with an empty payload.
    boost::asio::awaitable<Status> ping();

private:
    ExtendedPrivateWebSocket(ws::connection::WebSocketConnection connection, std::string api_key)
        : Stream(std::move(connection)), api_key_(std::move(api_key)) {}

    std::string api_key_;
};

}  // namespace vorn::exchanges::extended::websocket
