#pragma once
// What the BingX public and private sockets share: the check of a
// subscription's data type, the decoding of received frames (UTF-8 text, or
// a gzip member of UTF-8 text inflated up to kMaxInflatedEvent bytes), the
// exchange's application-level ping ("Ping", answered with the text "Pong")
// and the receive queue built from them.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "json/value.hpp"
#include "ws/connection/connection.hpp"

namespace vorn::exchanges::bingx::websocket {

// Far above the largest real event (full order books are tens of KiB); a
// frame that inflates past it is refused, not inflated.
inline constexpr std::size_t kMaxInflatedEvent = 8u << 20;

// The trimmed data type: letters, digits and "-", ".", "@", "_".
Result<std::string> normalize_data_type(std::string_view data_type);
// The frame as text, or "failed to decode BingX WebSocket text payload: {}".
Result<std::string> decode_event_text(std::string_view payload);
// decode_event_text; a trimmed "Pong" or "pong" comes back as a JSON string.
Result<std::string> decode_event_bytes(std::string_view payload);
// Trimmed, "ping" in any letter case.
bool is_application_ping_text(std::string_view text);

// The subscription request {"id", "reqType", "dataType"}.
json::Value subscription(std::string_view id, std::string_view req_type, std::string_view data_type);
// "vorn-{n}", the counter advanced (saturating).
std::string take_id(std::uint64_t& counter);

// Decoded events waiting to be taken. Frames are taken from the connection
// only by `wait`, which answers an application ping at once (a ping is never
// queued) and, after the first event, also takes what has already arrived,
// so that a busy stream is read in batches.
class EventQueue {
public:
    // The next event if one is waiting; never touches the connection.
    std::optional<std::string> try_take();
    // Forgets what a session left behind (its events and a failure met
    // while draining it), for a new session in its place.
    void clear() noexcept {
        ready_.clear();
        failure_.reset();
    }
    // Waits until try_take would return an event.
    boost::asio::awaitable<Status> wait(ws::connection::WebSocketConnection& connection);

private:
    // Queues the frame's event, or answers its ping.
    boost::asio::awaitable<Status> take_frame(ws::connection::WebSocketConnection& connection, std::string raw);

    std::deque<std::string> ready_;
    std::optional<VornError> failure_;  // met while draining, reported once the queue is empty
};

}  // namespace vorn::exchanges::bingx::websocket
