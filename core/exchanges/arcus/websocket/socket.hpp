#pragma once
// The Arcus socket: subscription frames with each channel's id rule,
// read-only "get" requests, and signed "post" trading frames made elsewhere
// (ArcusClient::sign_websocket_request) that are checked here before they
// are sent. Answers are handed back as raw frames.
//
// Close and the receives are ws::stream::Stream's; connect on a live socket
// closes the session and opens a new one. Not synchronised: the owner runs
// one operation at a time.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "json/value.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::arcus::websocket {

// https://docs.arcus.xyz/api-reference/websocket
inline constexpr std::string_view kMainnetUrl = "wss://api.arcus.xyz/v1/ws";
// https://docs.arcus.xyz/api-reference/websocket
inline constexpr std::string_view kTestnetUrl = "wss://api.testnet.arcus.xyz/v1/ws";

// The structural check of a signed trading frame.
Status validate_signed_frame(const json::Value& frame);

class ArcusWebSocket : public ws::stream::Stream {
public:
    static Result<ArcusWebSocket> create(bool testnet, std::chrono::nanoseconds timeout);
    static Result<ArcusWebSocket> with_url(std::string url, std::chrono::nanoseconds timeout);

    // A new session, in place of a live one.
    boost::asio::awaitable<Status> connect() { return reconnect(); }

    boost::asio::awaitable<Status> send_subscription(std::string_view kind, std::string channel,
                                                     std::optional<std::string> id);
    boost::asio::awaitable<Status> subscribe(std::string channel, std::optional<std::string> id) {
        return send_subscription("subscribe", std::move(channel), std::move(id));
    }
    boost::asio::awaitable<Status> unsubscribe(std::string channel, std::optional<std::string> id) {
        return send_subscription("unsubscribe", std::move(channel), std::move(id));
    }
    boost::asio::awaitable<Status> get_request(std::uint64_t id, std::string method, json::Value payload);
    boost::asio::awaitable<Status> post_request(json::Value frame);
    boost::asio::awaitable<Status> ping();

private:
    explicit ArcusWebSocket(ws::connection::WebSocketConnection connection) : Stream(std::move(connection)) {}
};

}  // namespace vorn::exchanges::arcus::websocket
