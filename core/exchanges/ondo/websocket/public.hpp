#pragma once
// The Ondo market-data socket: subscribe and unsubscribe messages for the
// public channels and the K-line channel, each one JSON object with an "op"
// member. Markets are Ondo market texts, never mapped through a product
// table; on the spot channels a trailing "-SPOT" is dropped.
//
// Close and the receives are ws::stream::Stream's; connect on a live socket
// closes the session and opens a new one. Not synchronised: the owner runs
// one operation at a time and keeps the socket alive until each coroutine
// has finished.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "json/value.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::ondo::websocket {

using Duration = std::chrono::nanoseconds;

// One URL serves the public and the private channels.
// https://docs.ondoperps.xyz/api-reference/connection/login
inline constexpr std::string_view kDefaultUrl = "wss://api.ondoperps.xyz/ws";

// {"op": op, "channel": channel, "markets": [...]} ("markets" left out when empty).
json::Value subscription_message(std::string_view op, std::string_view channel,
                                 const std::vector<std::string>& markets);

class OndoPublicWebSocket : public ws::stream::Stream {
public:
    static Result<OndoPublicWebSocket> create(Duration timeout);
    static Result<OndoPublicWebSocket> with_url(std::string url, Duration timeout);

    // A new session, in place of a live one.
    boost::asio::awaitable<Status> connect() { return reconnect(); }

    // "unsupported Ondo public channel: {}" for a channel not served.
    boost::asio::awaitable<Status> subscribe(std::string channel, std::vector<std::string> markets);
    boost::asio::awaitable<Status> unsubscribe(std::string channel, std::vector<std::string> markets);
    // "unsupported Ondo kline resolution: {}" unless 1, 5, 15, 1H, 4H, 1D or 1W.
    boost::asio::awaitable<Status> subscribe_klines(std::string market, std::string resolution);
    // The text message {"op":"ping"} (not a ping frame).
    boost::asio::awaitable<Status> ping();

    boost::asio::awaitable<Status> subscription(std::string_view op, std::string channel,
                                                std::vector<std::string> markets);

private:
    explicit OndoPublicWebSocket(ws::connection::WebSocketConnection connection) : Stream(std::move(connection)) {}
};

}  // namespace vorn::exchanges::ondo::websocket
