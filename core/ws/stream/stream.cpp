#include "ws/stream/stream.hpp"

namespace vorn::ws::stream {
namespace {

using boost::asio::awaitable;

awaitable<Status> not_connected() { co_return fail_message(connection::kNotConnected); }

awaitable<Result<std::string>> nothing_to_receive() { co_return fail_message(connection::kNotConnected); }

awaitable<Status> nothing_to_close() { co_return Status{}; }

}  // namespace

// Each forwards the connection's own awaitable: no frame of its own on the
// way to a message.

awaitable<Status> Stream::connect() {
    if (!connection_) return not_connected();
    return connection_->connect_with_headers({});
}

awaitable<Status> Stream::close() {
    if (!connection_) return nothing_to_close();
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
    if (!connection_) return not_connected();
    return connection_->wait_message();
}

const std::string& Stream::url() const noexcept {
    static const std::string none;
    return connection_ ? connection_->config().url() : none;
}

}  // namespace vorn::ws::stream
