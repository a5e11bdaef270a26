#include "ws/stream/stream.hpp"

namespace vorn::ws::stream {
namespace {

using boost::asio::awaitable;

// The outcome of an operation that has nothing to wait for.
awaitable<Status> at_once(Status status) { co_return status; }

awaitable<Result<std::string>> nothing_to_receive() { co_return fail_message(connection::kNotConnected); }

}  // namespace

// Each forwards the connection's own awaitable: no frame of its own on the
// way to a message.

awaitable<Status> Stream::connect() {
    if (!connection_) return at_once(fail_message(connection::kNotConnected));
    return connection_->connect_with_headers({});
}

awaitable<Status> Stream::reconnect(HeaderList headers) {
    if (!connection_) co_return fail_message(connection::kNotConnected);
    if (connection_->is_connected()) (void)co_await connection_->close();
    co_return co_await connection_->connect_with_headers(std::move(headers));
}

awaitable<Status> Stream::reconnect(connection::WebSocketConnection connection, HeaderList headers) {
    if (connection_ && connection_->is_connected()) (void)co_await connection_->close();
    use(std::move(connection));
    co_return co_await connection_->connect_with_headers(std::move(headers));
}

awaitable<Status> Stream::close() {
    if (!connection_) return at_once(Status{});
    return connection_->close();
}

awaitable<Result<std::string>> Stream::recv() {
    if (!connection_) return nothing_to_receive();
    return connection_->recv_bytes();
}

std::optional<std::string> Stream::try_recv() {
    if (!connection_) return std::nullopt;
    return connection_->try_recv_bytes();
}

awaitable<Status> Stream::wait_message() {
    if (!connection_) return at_once(fail_message(connection::kNotConnected));
    return connection_->wait_message();
}

const std::string& Stream::url() const noexcept {
    static const std::string none;
    return connection_ ? connection_->config().url() : none;
}

}  // namespace vorn::ws::stream
