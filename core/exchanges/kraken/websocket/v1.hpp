#pragma once
// The Kraken spot socket of the version-1 interface, whose messages are
// JSON objects named by "event". The caller writes each message; the socket
// checks it against the interface's rules (events, account-wide
// cancellations, the socket-operation input contracts, identifiers,
// subscription names) and adds the session token where the interface wants
// one. The token is the caller's, given at construction.
//
// Not synchronised: the owner runs one operation at a time and keeps the
// socket alive until each coroutine has finished.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "json/value.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::kraken::websocket::v1 {

using Duration = std::chrono::nanoseconds;

// https://docs.kraken.com/exchange/guides/websockets/introduction (listed there without the final "/")
inline constexpr std::string_view kPublicUrl = "wss://ws.kraken.com/";
// The same page as kPublicUrl.
inline constexpr std::string_view kPrivateUrl = "wss://ws-auth.kraken.com/";

// The message error with the text as it is.
VornError invalid(std::string_view text);

class KrakenV1WebSocket : public ws::stream::Stream {
public:
    // Without a base URL: the public endpoint, or the authenticated one when
    // a token is given. A blank token is refused.
    static Result<KrakenV1WebSocket> create(std::optional<std::string> token, std::optional<std::string> base_url,
                                            Duration timeout);

    // Checks the message and sends it with the token added where needed.
    boost::asio::awaitable<Status> send_message(json::Value message, bool all_symbols);

    // The message as it would be sent (the same checks), without sending.
    Result<json::Value> prepare(json::Value message, bool all_symbols) const;

private:
    KrakenV1WebSocket(ws::connection::WebSocketConfig config, std::optional<std::string> token)
        : Stream(ws::connection::WebSocketConnection(std::move(config))), token_(std::move(token)) {}

    std::optional<std::string> token_;
};

}  // namespace vorn::exchanges::kraken::websocket::v1
