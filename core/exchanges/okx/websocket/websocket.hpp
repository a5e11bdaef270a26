#pragma once
// Rules shared by the OKX public and private sockets: the stream endpoints,
// the text normalisers of subscription arguments, the split between public
// (or private) channels and business channels, the check of raw argument
// lists given as JSON, and the routed connection both sockets run on.

#include <boost/asio/awaitable.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "json/value.hpp"
#include "ws/connection/connection.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::okx::websocket {

// https://www.okx.com/docs-v5/en/#overview-production-trading-services; github.com/okx/ai-builder-openapi-md sites.json
inline constexpr std::string_view kPublicUrl = "wss://ws.okx.com:8443/ws/v5/public";
// Same host and page as kPublicUrl.
inline constexpr std::string_view kPrivateUrl = "wss://ws.okx.com:8443/ws/v5/private";
// Same host and page as kPublicUrl.
inline constexpr std::string_view kBusinessUrl = "wss://ws.okx.com:8443/ws/v5/business";

// The two URLs a self-routing socket moves between: the public (or private)
// endpoint, where it starts, and the business endpoint.
struct Endpoints {
    std::string primary;
    std::string business;
};

// Whether OKX serves the channel on its business endpoint (exact names and
// the prefixes "candle", "mark-price-candle", "index-candle", "sprd-").
bool is_business_channel(std::string_view channel) noexcept;

// Checks a caller-given argument list without changing it: op "subscribe" or
// "unsubscribe" with at least one value, each an object with a string
// "channel" and only known keys holding strings.
Status validate_raw_subscriptions(std::string_view op, const json::Array& values);

// The allowed character sets of the normalisers.
enum class Charset { Token, InstId };

// Trims Unicode white space, then checks that the rest is non-empty and made
// of ASCII letters, digits, "-" and (for Token) "_". Returns the trimmed text;
// the error is `empty_text`, or `bad_prefix` followed by the trimmed text.
Result<std::string> checked_text(std::string_view text, Charset charset, std::string_view empty_text,
                                 std::string_view bad_prefix);

// The same check with ASCII upper-casing, for tokens and instrument ids;
// field names only serve the error texts ("OKX {} must not be empty.",
// "unsupported OKX {}: {}").
Result<std::string> normalize_token(std::string_view text, std::string_view field);
Result<std::string> normalize_inst_id(std::string_view text);

// Adds `key` with a JSON string value when `value` is given.
void put_optional(json::Object& object, std::string_view key, const std::optional<std::string>& value);

// Text of an optional string member of a raw argument (already checked to be
// a string when present).
std::optional<std::string> raw_member(const json::Object& object, std::string_view key);

// {"op": op, "args": [each argument's JSON]}: the subscribe and unsubscribe
// message of every OKX socket.
template <class Arg>
json::Value subscription_message(std::string op, const std::vector<Arg>& args) {
    json::Array list;
    list.reserve(args.size());
    for (const auto& a : args) list.push_back(a.to_json());
    json::Object message;
    message.push_back("op", json::Value(std::move(op)));
    message.push_back("args", json::Value(std::move(list)));
    return json::Value(std::move(message));
}

// Normalises the instType, instFamily and instId filters both argument
// kinds carry into `arg`, each when given.
template <class Arg>
Status put_filters(Arg& arg, std::optional<std::string_view> inst_type, std::optional<std::string_view> inst_family,
                   std::optional<std::string_view> inst_id) {
    if (inst_type) {
        VORN_TRY(v, normalize_token(*inst_type, "instType"));
        arg.inst_type = std::move(v);
    }
    if (inst_family) {
        VORN_TRY(v, normalize_token(*inst_family, "instFamily"));
        arg.inst_family = std::move(v);
    }
    if (inst_id) {
        VORN_TRY(v, normalize_inst_id(*inst_id));
        arg.inst_id = std::move(v);
    }
    return {};
}

// {"channel", "instType", "instFamily", "instId"} of either argument kind,
// present filters only; the kind adds its own members after them.
template <class Arg>
json::Object filters_object(const Arg& arg) {
    json::Object o;
    o.push_back("channel", json::Value(arg.channel));
    put_optional(o, "instType", arg.inst_type);
    put_optional(o, "instFamily", arg.inst_family);
    put_optional(o, "instId", arg.inst_id);
    return o;
}

// `arg` with a normalised sprdId.
template <class Arg>
Result<Arg> with_sprd_id(Arg arg, std::string_view sprd_id) {
    VORN_TRY(v, normalize_token(sprd_id, "sprdId"));
    arg.sprd_id = std::move(v);
    return arg;
}

// The text of an optional argument, as a view.
inline std::optional<std::string_view> optional_view(const std::optional<std::string>& text) noexcept {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

template <class Arg>
std::vector<Arg> single(Arg arg) {
    std::vector<Arg> list;
    list.push_back(std::move(arg));
    return list;
}

// Subscribes `socket` to one argument (or unsubscribes it), or fails with
// the error that refused the argument.
template <class Socket, class Arg>
boost::asio::awaitable<Status> change_one(Socket& socket, bool subscribe, Result<Arg> arg) {
    if (!arg) co_return fail(std::move(arg.error()));
    if (subscribe) co_return co_await socket.subscribe(single(std::move(*arg)));
    co_return co_await socket.unsubscribe(single(std::move(*arg)));
}

// The endpoint a whole list needs: Route::Business for business channels,
// `primary` for the others. An empty list needs `primary`; a list mixing both
// fails with `mixed_text`.
template <class Route, class Arg>
Result<Route> list_route(const std::vector<Arg>& args, Route primary, std::string_view mixed_text) {
    if (args.empty()) return primary;
    auto route_of = [&](const Arg& a) { return is_business_channel(a.channel) ? Route::Business : primary; };
    const Route first = route_of(args.front());
    for (std::size_t i = 1; i < args.size(); ++i)
        if (route_of(args[i]) != first) return fail_message(std::string(mixed_text));
    return first;
}

// The arguments of a raw list already passed by validate_raw_subscriptions:
// `build` makes each one from its object, then a "sprdId" member is added
// through Arg::and_sprd_id.
template <class Arg, class Build>
Result<std::vector<Arg>> raw_args(const json::Array& values, Build build) {
    std::vector<Arg> args;
    args.reserve(values.size());
    for (const json::Value& value : values) {
        const json::Object& o = value.as_object();
        VORN_TRY(arg, build(o));
        if (auto sprd = raw_member(o, "sprdId")) {
            VORN_TRY(with_sprd, Arg::and_sprd_id(std::move(arg), *sprd));
            arg = std::move(with_sprd);
        }
        args.push_back(std::move(arg));
    }
    return args;
}

// The connection of an OKX socket and the subscriptions it holds; the OKX
// socket classes derive from it. A stream with a route moves itself between
// the primary endpoint and the business endpoint while no subscription is
// active; one without a route stays on its URL. Route is an enum with a
// Business value and one primary value.
template <class Route>
class RoutedStream : public ws::stream::Stream {
public:
    std::uint64_t active_subscriptions() const noexcept { return active_subscriptions_; }
    std::optional<Route> route() const noexcept { return route_; }

    // The stream's operations, each noticing a lost session on the way.
    boost::asio::awaitable<Status> connect() {
        forget_lost_subscriptions();
        co_return co_await Stream::connect();
    }

    boost::asio::awaitable<Status> close() {
        active_subscriptions_ = 0;
        co_return co_await Stream::close();
    }

    boost::asio::awaitable<Result<std::string>> recv() {
        auto r = co_await Stream::recv();
        forget_lost_subscriptions();
        co_return r;
    }

    std::optional<std::string> try_recv() {
        auto r = Stream::try_recv();
        forget_lost_subscriptions();
        return r;
    }

    boost::asio::awaitable<Status> wait_message() {
        auto r = co_await Stream::wait_message();
        forget_lost_subscriptions();
        co_return r;
    }

protected:
    RoutedStream(ws::connection::WebSocketConfig config, std::chrono::nanoseconds timeout, std::optional<Route> route,
                 Endpoints endpoints, Route primary, std::string_view mixed_text)
        : Stream(ws::connection::WebSocketConnection(std::move(config))),
          timeout_(timeout),
          route_(route),
          endpoints_(std::move(endpoints)),
          primary_(primary),
          mixed_text_(mixed_text) {}

    // Subscriptions belong to one session: once the stream is gone (closed,
    // dropped by the peer or failed) none of them is active any more.
    void forget_lost_subscriptions() noexcept {
        if (!is_connected()) active_subscriptions_ = 0;
    }

    // Counts `n` arguments sent with `op`, saturating at both ends.
    void count_sent(std::string_view op, std::size_t n) noexcept {
        const auto add = static_cast<std::uint64_t>(n);
        if (op == "subscribe") {
            const auto room = std::numeric_limits<std::uint64_t>::max() - active_subscriptions_;
            active_subscriptions_ += std::min(add, room);
        } else {
            active_subscriptions_ -= std::min(add, active_subscriptions_);
        }
    }

    // A routed stream only takes lists for the endpoint it is on.
    template <class Arg>
    Status validate_route(const std::vector<Arg>& args) const {
        if (!route_) return {};
        VORN_TRY(target, list_route(args, primary_, mixed_text_));
        if (target != *route_) return fail_message(std::string(mixed_text_));
        return {};
    }

    // Moves a routed stream to the endpoint `args` need. Refused while
    // subscriptions are active there; an open stream is closed first and
    // `on_closed` runs once it is. The value is true when the stream was open
    // and the caller has to open it again on the new endpoint.
    template <class Arg, class OnClosed>
    boost::asio::awaitable<Result<bool>> move_for(const std::vector<Arg>& args, OnClosed on_closed) {
        auto target = list_route(args, primary_, mixed_text_);
        if (!target) co_return fail(std::move(target.error()));
        if (!route_ || *target == *route_) co_return false;
        forget_lost_subscriptions();
        if (active_subscriptions_ != 0) co_return fail_message(std::string(mixed_text_));
        const bool was_connected = is_connected();
        if (was_connected) {
            auto closed = co_await Stream::close();
            if (!closed) co_return fail(std::move(closed.error()));
            on_closed();
        }
        const std::string& url = *target == Route::Business ? endpoints_.business : endpoints_.primary;
        auto config = ws::connection::WebSocketConfig::create(url, timeout_);
        if (!config) co_return fail(std::move(config.error()));
        use(ws::connection::WebSocketConnection(std::move(*config)));
        route_ = *target;
        co_return was_connected;
    }

    // The subscribe or unsubscribe of `socket` with its checked arguments: a
    // subscribe may move the socket to the endpoint the list needs, an
    // unsubscribe has to fit the current one. Counted once sent.
    template <class Socket, class Arg>
    boost::asio::awaitable<Status> change(Socket& socket, std::string op, const std::vector<Arg>& args) {
        forget_lost_subscriptions();
        auto routed = co_await route_for(socket, op, args);
        if (!routed) co_return routed;
        auto sent = co_await socket.send_subscription(op, args);
        if (sent) count_sent(op, args.size());
        co_return sent;
    }

    // A raw list, routed by its parsed `args`, sent exactly as given.
    template <class Socket, class Arg>
    boost::asio::awaitable<Status> send_raw(Socket& socket, std::string op, const std::vector<Arg>& args,
                                            json::Array values) {
        auto routed = co_await route_for(socket, op, args);
        if (!routed) co_return routed;
        const std::size_t n = values.size();
        json::Object message;
        message.push_back("op", json::Value(op));
        message.push_back("args", json::Value(std::move(values)));
        auto sent = co_await connection().send_json(json::Value(std::move(message)));
        if (sent) count_sent(op, n);
        co_return sent;
    }

private:
    template <class Socket, class Arg>
    static boost::asio::awaitable<Status> route_for(Socket& socket, const std::string& op,
                                                    const std::vector<Arg>& args) {
        if (op == "subscribe") co_return co_await socket.prepare_subscription_route(args);
        co_return socket.validate_subscription_route(args);
    }

    std::chrono::nanoseconds timeout_;
    std::uint64_t active_subscriptions_ = 0;
    std::optional<Route> route_;
    Endpoints endpoints_;
    Route primary_;
    std::string_view mixed_text_;
};

}  // namespace vorn::exchanges::okx::websocket
