#pragma once
// The socket every exchange stream class is built on: one WebSocketConnection
// (or none yet, for a stream whose URL is known only once it connects), with
// connect, close and the receives forwarded to it. An exchange stream class
// derives from Stream and writes only its own messages; a step of its own
// around one of these operations (a login, the count of live subscriptions)
// goes in a function of the same name that calls the one here.
//
// Not synchronised: the owner runs one operation at a time.

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

#include "error/error.hpp"
#include "ws/connection/connection.hpp"

namespace vorn::ws::stream {

class Stream {
public:
    // Opens the session, without extra handshake headers; succeeds at once
    // when already connected. Without a connection: kNotConnected.
    boost::asio::awaitable<Status> connect();
    // Sends a close frame (see WebSocketConnection::close); nothing to do
    // without a connection.
    boost::asio::awaitable<Status> close();
    // The next message (WebSocketConnection::recv_bytes).
    boost::asio::awaitable<Result<std::string>> recv();
    // A message that has already arrived, without waiting; nothing without a
    // connection.
    std::optional<std::string> try_recv();
    // Waits until recv would return at once; takes nothing.
    boost::asio::awaitable<Status> wait_message();

    bool is_connected() const noexcept { return connection_ && connection_->is_connected(); }
    // The URL of the connection; empty without one.
    const std::string& url() const noexcept;

protected:
    // No connection until use() gives one.
    Stream() = default;
    explicit Stream(connection::WebSocketConnection connection) : connection_(std::move(connection)) {}

    bool has_connection() const noexcept { return connection_.has_value(); }
    // The connection; only while one is held.
    connection::WebSocketConnection& connection() noexcept { return *connection_; }
    const connection::WebSocketConnection& connection() const noexcept { return *connection_; }
    // Takes `connection` in place of the one held (which is dropped unclosed).
    void use(connection::WebSocketConnection connection) { connection_.emplace(std::move(connection)); }
    // A new session in place of the live one, for a stream whose connect
    // always makes a fresh handshake: a live session is closed first (how
    // that close ends is not reported: a stalled session must not keep the
    // caller from a new one), then the session is opened with `headers`.
    // Without a connection: kNotConnected.
    boost::asio::awaitable<Status> reconnect(HeaderList headers = {});
    // The same on `connection` (a URL made anew for each session), which
    // takes the place of the one held once that one is closed.
    boost::asio::awaitable<Status> reconnect(connection::WebSocketConnection connection, HeaderList headers = {});
    void drop_connection() noexcept { connection_.reset(); }

private:
    std::optional<connection::WebSocketConnection> connection_;
};

}  // namespace vorn::ws::stream
