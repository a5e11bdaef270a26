#include "exchanges/bingx/websocket/events.hpp"

#include <algorithm>

#include "encoding/gzip.hpp"
#include "error/text.hpp"
#include "http/message.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bingx::websocket {

namespace {

std::string_view trim_ascii(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const auto b = s.find_first_not_of(kSpace);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

}  // namespace

Result<std::string> normalize_data_type(std::string_view data_type) {
    const std::string_view t = text::trim(data_type);
    if (t.empty()) return fail_message("BingX WebSocket dataType must not be empty.");
    const bool ok = std::all_of(t.begin(), t.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '@' || c == '_';
    });
    if (!ok) return fail_message(concat("unsupported BingX WebSocket dataType: ", t));
    return std::string(t);
}

Result<std::string> decode_event_text(std::string_view payload) {
    const std::string utf8 = http::utf8_error(payload);
    if (utf8.empty()) return std::string(payload);
    auto refused = [&] { return fail(VornError::decode(concat("failed to decode BingX WebSocket text payload: ", utf8))); };
    auto inflated = encoding::gunzip(payload, kMaxInflatedEvent);
    if (!inflated || !http::utf8_error(*inflated).empty()) return refused();
    return std::move(*inflated);
}

Result<std::string> decode_event_bytes(std::string_view payload) {
    VORN_TRY(text, decode_event_text(payload));
    const std::string_view trimmed = trim_ascii(text);
    if (trimmed == "Pong" || trimmed == "pong") return concat("\"", trimmed, "\"");
    return text;
}

bool is_application_ping_text(std::string_view text) {
    const std::string_view t = trim_ascii(text);
    return text::ascii_iequals(t, "ping");
}

json::Value subscription(std::string_view id, std::string_view req_type, std::string_view data_type) {
    json::Object o;
    o.push_back("id", json::Value(id));
    o.push_back("reqType", json::Value(req_type));
    o.push_back("dataType", json::Value(data_type));
    return json::Value(std::move(o));
}

std::string take_id(std::uint64_t& counter) {
    std::string id = concat("vorn-", std::to_string(counter));
    if (counter != UINT64_MAX) ++counter;
    return id;
}

std::optional<std::string> EventQueue::try_take() {
    if (ready_.empty()) return std::nullopt;
    std::string event = std::move(ready_.front());
    ready_.pop_front();
    return event;
}

boost::asio::awaitable<Status> EventQueue::take_frame(ws::connection::WebSocketConnection& connection,
                                                      std::string raw) {
    VORN_CO_TRY(decoded, decode_event_bytes(raw));
    if (is_application_ping_text(decoded)) co_return co_await connection.send_text("Pong");
    ready_.push_back(std::move(decoded));
    co_return Status{};
}

boost::asio::awaitable<Status> EventQueue::wait(ws::connection::WebSocketConnection& connection) {
    if (!ready_.empty()) co_return Status{};
    if (failure_) {
        VornError e = std::move(*failure_);
        failure_.reset();
        co_return fail(std::move(e));
    }
    while (ready_.empty()) {
        VORN_CO_TRY(raw, co_await connection.recv_bytes());
        VORN_CO_TRY_VOID(co_await take_frame(connection, std::move(raw)));
    }
    // What has already arrived, up to a bound; a failure here waits its turn
    // behind the events taken before it.
    for (int i = 0; i < 256; ++i) {
        auto raw = connection.try_recv_bytes();
        if (!raw) break;
        auto taken = co_await take_frame(connection, std::move(*raw));
        if (!taken) {
            failure_ = std::move(taken.error());
            break;
        }
    }
    co_return Status{};
}

}  // namespace vorn::exchanges::bingx::websocket
