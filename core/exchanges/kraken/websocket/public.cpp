#include "exchanges/kraken/websocket/public.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "error/text.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kraken::websocket::public_ws {

namespace {

bool symbol_chars(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '/';
    });
}

Result<std::string> checked(std::string_view s) {
    if (!symbol_chars(s)) return fail_message(fill("unsupported Kraken WebSocket symbol: {}", s));
    return text::ascii_upper(s);
}

}  // namespace

Result<std::string> normalize_method(std::string_view method) {
    const std::string_view m = text::trim(method);
    if (m != "subscribe" && m != "unsubscribe") return fail_message(fill("unsupported Kraken WebSocket method: {}", m));
    return std::string(m);
}

Result<std::string> normalize_channel(std::string_view channel) {
    const std::string_view c = text::trim(channel);
    if (c != "book" && c != "ohlc" && c != "trade" && c != "ticker") {
        return fail_message(fill("unsupported Kraken WebSocket channel: {}", c));
    }
    return std::string(c);
}

Result<std::string> normalize_symbol(std::string_view symbol) {
    const std::string_view s = text::trim(symbol);
    if (s.empty()) return fail_message("Kraken WebSocket symbol must not be empty.");
    if (s.find('/') != std::string_view::npos) return checked(s);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dash = s.find('-', start);
        parts.push_back(s.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (parts.size() == 3) {
        if (!text::ascii_iequals(parts[2], "spot")) {
            return fail_message(fill("Kraken Spot WebSocket does not support non-Spot product: {}", s));
        }
        return checked(concat(text::ascii_upper(parts[0]), "/", text::ascii_upper(parts[1])));
    }
    return checked(s);
}

Result<std::string> normalize_ticker_trigger(std::string_view trigger) {
    const std::string_view t = text::trim(trigger);
    if (t != "trades" && t != "bbo") return fail_message(fill("unsupported Kraken ticker event trigger: {}", t));
    return std::string(t);
}

Result<std::uint32_t> normalize_depth(std::uint32_t depth) {
    constexpr std::array<std::uint32_t, 5> kDepths = {10, 25, 100, 500, 1000};
    if (std::find(kDepths.begin(), kDepths.end(), depth) == kDepths.end()) {
        return fail_message(fill("unsupported Kraken orderbook depth: {}", std::to_string(depth)));
    }
    return depth;
}

Result<std::uint32_t> normalize_interval(std::uint32_t interval) {
    constexpr std::array<std::uint32_t, 9> kIntervals = {1, 5, 15, 30, 60, 240, 1440, 10080, 21600};
    if (std::find(kIntervals.begin(), kIntervals.end(), interval) == kIntervals.end()) {
        return fail_message(fill("unsupported Kraken OHLC interval: {}", std::to_string(interval)));
    }
    return interval;
}

json::Value subscription_payload(std::string_view method, std::string_view channel,
                                 const std::vector<std::string>& symbols, const std::optional<json::Object>& options,
                                 std::uint64_t req_id) {
    json::Object params;
    params.push_back("channel", json::Value(channel));
    params.push_back("symbol", json::Value(json::string_array(symbols)));
    if (options) {
        for (std::size_t i = 0; i < options->size(); ++i) params.insert_or_assign(options->key(i), options->value(i));
    }
    json::Object message;
    message.push_back("method", json::Value(method));
    message.push_back("params", json::Value(std::move(params)));
    message.push_back("req_id", json::Value::from_u64(req_id));
    return json::Value(std::move(message));
}

Result<KrakenPublicWebSocket> KrakenPublicWebSocket::create(Duration timeout) {
    return with_url(std::string(kPublicUrl), timeout);
}

Result<KrakenPublicWebSocket> KrakenPublicWebSocket::with_url(std::string url, Duration timeout) {
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    return KrakenPublicWebSocket(std::move(config));
}

std::uint64_t KrakenPublicWebSocket::next_request_id() noexcept {
    const std::uint64_t id = next_id_;
    if (next_id_ != std::numeric_limits<std::uint64_t>::max()) ++next_id_;
    return id;
}

boost::asio::awaitable<Result<std::uint64_t>> KrakenPublicWebSocket::send_subscription(
    std::string method, std::string channel, std::vector<std::string> symbols, std::optional<json::Object> options) {
    if (symbols.empty()) co_return fail_message("at least one Kraken WebSocket symbol is required.");
    VORN_CO_TRY(m, normalize_method(method));
    VORN_CO_TRY(c, normalize_channel(channel));
    std::vector<std::string> normalized;
    normalized.reserve(symbols.size());
    for (const auto& s : symbols) {
        VORN_CO_TRY(n, normalize_symbol(s));
        normalized.push_back(std::move(n));
    }
    const std::uint64_t id = next_request_id();
    VORN_CO_TRY_VOID(co_await connection().send_json(subscription_payload(m, c, normalized, options, id)));
    co_return id;
}

boost::asio::awaitable<Result<std::uint64_t>> KrakenPublicWebSocket::subscribe_klines(std::string product_symbol,
                                                                                     std::uint32_t interval,
                                                                                     bool snapshot) {
    VORN_CO_TRY(minutes, normalize_interval(interval));
    json::Object options;
    options.push_back("interval", json::Value::from_u64(minutes));
    options.push_back("snapshot", json::Value(snapshot));
    std::vector<std::string> symbols{std::move(product_symbol)};
    std::string method("subscribe"), channel("ohlc");
    co_return co_await send_subscription(std::move(method), std::move(channel), std::move(symbols), std::move(options));
}

boost::asio::awaitable<Result<std::uint64_t>> KrakenPublicWebSocket::subscribe_ticker(
    std::string product_symbol, std::optional<std::string> event_trigger, bool snapshot) {
    VORN_CO_TRY(trigger, normalize_ticker_trigger(event_trigger.value_or("trades")));
    json::Object options;
    options.push_back("event_trigger", json::Value(std::move(trigger)));
    options.push_back("snapshot", json::Value(snapshot));
    std::vector<std::string> symbols{std::move(product_symbol)};
    std::string method("subscribe"), channel("ticker");
    co_return co_await send_subscription(std::move(method), std::move(channel), std::move(symbols), std::move(options));
}

boost::asio::awaitable<Result<std::uint64_t>> KrakenPublicWebSocket::subscribe_trades(std::string product_symbol,
                                                                                     bool snapshot) {
    json::Object options;
    options.push_back("snapshot", json::Value(snapshot));
    std::vector<std::string> symbols{std::move(product_symbol)};
    std::string method("subscribe"), channel("trade");
    co_return co_await send_subscription(std::move(method), std::move(channel), std::move(symbols), std::move(options));
}

boost::asio::awaitable<Result<std::uint64_t>> KrakenPublicWebSocket::subscribe_orderbook(std::string product_symbol,
                                                                                        std::uint32_t depth,
                                                                                        bool snapshot) {
    VORN_CO_TRY(levels, normalize_depth(depth));
    json::Object options;
    options.push_back("depth", json::Value::from_u64(levels));
    options.push_back("snapshot", json::Value(snapshot));
    std::vector<std::string> symbols{std::move(product_symbol)};
    std::string method("subscribe"), channel("book");
    co_return co_await send_subscription(std::move(method), std::move(channel), std::move(symbols), std::move(options));
}

boost::asio::awaitable<Result<std::uint64_t>> KrakenPublicWebSocket::subscribe_channel(
    std::string channel, std::vector<std::string> product_symbols) {
    std::string method("subscribe");
    co_return co_await send_subscription(std::move(method), std::move(channel), std::move(product_symbols), std::nullopt);
}

boost::asio::awaitable<Result<std::uint64_t>> KrakenPublicWebSocket::unsubscribe_channel(
    std::string channel, std::vector<std::string> product_symbols) {
    std::string method("unsubscribe");
    co_return co_await send_subscription(std::move(method), std::move(channel), std::move(product_symbols), std::nullopt);
}

boost::asio::awaitable<Result<std::uint64_t>> KrakenPublicWebSocket::ping() {
    const std::uint64_t id = next_request_id();
    json::Object message;
    message.push_back("method", json::Value("ping"));
    message.push_back("req_id", json::Value::from_u64(id));
    VORN_CO_TRY_VOID(co_await connection().send_json(json::Value(std::move(message))));
    co_return id;
}

}  // namespace vorn::exchanges::kraken::websocket::public_ws
