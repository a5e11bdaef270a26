#pragma once
// One WebSocket session (ws:// over TCP, wss:// over TLS checked against the
// library's built-in roots). Every exchange stream owns one of these and builds
// its own messages on top of it.
//
// Each step (connect, one send, one wait for a message, close) is bounded by
// the configured time-out. Operations are coroutines on any Asio executor; one
// operation at a time per connection, which the owner guarantees.
//
// While connected, the session keeps reading in the background (up to a
// bounded number of buffered messages): pings are answered with pongs carrying
// their payload, and a peer that goes away is noticed even between receives.
//
// A stream that has failed (peer gone without a close frame, a read or write
// error, a send that timed out half-way) no longer counts as connected: the
// failing call reports the error and drops the stream, and the next connect
// opens a fresh session.
//
// Cancelling a pending receive (through the awaiting coroutine's cancellation
// slot) loses nothing: a message that arrives later, or one that was already
// taken when the cancellation landed, is handed to the next receive. Callers
// racing a receive against other work should prefer
// asio::experimental::make_parallel_group, which reports every branch's
// result, over operator||, which drops the losing branch's result.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.hpp"

namespace vorn::json { class Value; }

namespace vorn::ws::connection {

// What every operation that needs a live stream reports without one.
inline constexpr const char* kNotConnected = "WebSocket is not connected; call connect first.";

// The URL and time-out of one socket.
class WebSocketConfig {
public:
    using Duration = std::chrono::nanoseconds;

    // Fails with "WebSocket URL must not be empty." for a blank URL, then
    // "WebSocket timeout must be greater than zero.". The URL is kept as given.
    static Result<WebSocketConfig> create(std::string url, Duration timeout);

    const std::string& url() const noexcept { return url_; }
    Duration timeout() const noexcept { return timeout_; }

private:
    WebSocketConfig(std::string url, Duration timeout) : url_(std::move(url)), timeout_(timeout) {}

    std::string url_;
    Duration timeout_;
};

// The live session behind a connection (socket, TLS and protocol state).
class WebSocketStream;

class WebSocketConnection {
public:
    explicit WebSocketConnection(WebSocketConfig config);
    ~WebSocketConnection();
    WebSocketConnection(WebSocketConnection&&) noexcept;
    WebSocketConnection& operator=(WebSocketConnection&&) noexcept;
    WebSocketConnection(const WebSocketConnection&) = delete;
    WebSocketConnection& operator=(const WebSocketConnection&) = delete;

    const WebSocketConfig& config() const noexcept { return config_; }

    // True while a stream is held that has not failed.
    bool is_connected() const noexcept;

    // The live stream, or "WebSocket is not connected; call connect first.".
    Result<WebSocketStream*> stream_mut() noexcept;

    // Opens the session with extra handshake headers (later names replace
    // earlier ones, standard fields included). Succeeds at once, without a
    // handshake, when already connected.
    boost::asio::awaitable<Status> connect_with_headers(HeaderList headers);

    // One text message.
    boost::asio::awaitable<Status> send_text(std::string text);
    // The value as compact JSON in one text message.
    boost::asio::awaitable<Status> send_json(const json::Value& value);
    // One ping frame (at most 125 payload bytes).
    boost::asio::awaitable<Status> send_ping(std::string payload);

    // The payload of the next text or binary message; pings are answered and
    // pongs skipped on the way. Each wait is bounded by the time-out.
    boost::asio::awaitable<Result<std::string>> recv_bytes();
    // The payload of the next text or binary message if one has already
    // arrived, without waiting; nothing otherwise (also when the stream's end
    // or failure is next, which recv_bytes then reports). Callable from any
    // thread, under the same one-operation-at-a-time rule as the rest.
    std::optional<std::string> try_recv_bytes();
    // Waits until recv_bytes would return at once, within the time-out, and
    // takes nothing: succeeds when a message waits; otherwise fails as
    // recv_bytes would (not connected, time-out, and the end of the stream,
    // which it takes and reports as recv_bytes does).
    boost::asio::awaitable<Status> wait_message();
    // As recv_bytes; a binary payload must be UTF-8.
    boost::asio::awaitable<Result<std::string>> recv_text();
    // recv_text read as one JSON value.
    boost::asio::awaitable<Result<json::Value>> recv_json();

    // Sends a close frame without waiting for the peer's reply. The
    // connection is disconnected afterwards whatever the outcome.
    boost::asio::awaitable<Status> close();

private:
    struct Received;
    boost::asio::awaitable<Result<Received>> receive();
    boost::asio::awaitable<void> drop_if_spent(std::shared_ptr<WebSocketStream> s);
    void drop() noexcept;
    bool forget_inherited() noexcept;

    WebSocketConfig config_;
    std::shared_ptr<WebSocketStream> stream_;
};

}  // namespace vorn::ws::connection
