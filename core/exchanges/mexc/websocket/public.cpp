#include "exchanges/mexc/websocket/public.hpp"

#include <algorithm>
#include <array>

#include "error/text.hpp"
#include "json/value.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::mexc::websocket::public_ws {

namespace asio = boost::asio;

namespace {

bool alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kShortIntervals{{{"1m", "Min1"},
                                                                                         {"5m", "Min5"},
                                                                                         {"15m", "Min15"},
                                                                                         {"30m", "Min30"},
                                                                                         {"1h", "Min60"},
                                                                                         {"4h", "Hour4"},
                                                                                         {"8h", "Hour8"},
                                                                                         {"1d", "Day1"},
                                                                                         {"1w", "Week1"},
                                                                                         {"1M", "Month1"}}};

}  // namespace

Result<std::string> normalize_channel(std::string_view channel, const ChannelTexts& texts) {
    const std::string_view text = text::trim(channel);
    if (text.empty()) return fail_message(std::string(texts.blank));
    if (!std::all_of(text.begin(), text.end(), [](char c) { return alnum(c) || c == '@' || c == '.'; })) {
        return fail_message(fill(texts.unsupported, text));
    }
    return std::string(text);
}

Result<std::string> normalize_symbol(std::string_view symbol) {
    const std::string_view text = text::trim(symbol);
    if (text.empty()) return fail_message("MEXC WebSocket symbol must not be empty.");
    if (std::count(text.begin(), text.end(), '-') == 2) {
        const std::size_t first = text.find('-');
        const std::size_t second = text.find('-', first + 1);
        if (!text::ascii_iequals(text.substr(second + 1), "SPOT")) {
            return fail_message(fill("MEXC Spot WebSocket requires a SPOT product symbol: {}", text));
        }
        return text::ascii_upper(text.substr(0, first)) + text::ascii_upper(text.substr(first + 1, second - first - 1));
    }
    if (!std::all_of(text.begin(), text.end(), alnum)) {
        return fail_message(fill("unsupported MEXC WebSocket symbol: {}", text));
    }
    return text::ascii_upper(text);
}

Result<std::string> normalize_interval(std::string_view interval) {
    const std::string_view text = text::trim(interval);
    if (text.empty()) return fail_message("MEXC kline interval must not be empty.");
    const auto refused = [&] { return fail_message(fill("unsupported MEXC kline interval: {}", text)); };
    if (!std::all_of(text.begin(), text.end(), alnum)) return refused();
    for (const auto& [short_form, wire] : kShortIntervals) {
        if (text == short_form) return std::string(wire);
    }
    for (const auto& [short_form, wire] : kShortIntervals) {
        if (text == wire) return std::string(wire);
    }
    return refused();
}

Result<std::string> normalize_speed(std::string_view speed) {
    const std::string_view text = text::trim(speed);
    if (text != "10ms" && text != "100ms") return fail_message(fill("unsupported MEXC WebSocket speed: {}", text));
    return std::string(text);
}

Result<std::uint32_t> normalize_levels(std::uint32_t levels) {
    if (levels != 5 && levels != 10 && levels != 20) {
        return fail_message(fill("unsupported MEXC partial orderbook levels: {}", std::to_string(levels)));
    }
    return levels;
}

std::string trades_channel(std::string_view speed, std::string_view symbol) {
    return concat("spot@public.aggre.deals.v3.api.pb@", speed, "@", symbol);
}

std::string orderbook_channel(std::string_view speed, std::string_view symbol) {
    return concat("spot@public.aggre.depth.v3.api.pb@", speed, "@", symbol);
}

std::string book_ticker_channel(std::string_view speed, std::string_view symbol) {
    return concat("spot@public.aggre.bookTicker.v3.api.pb@", speed, "@", symbol);
}

std::string partial_orderbook_channel(std::string_view symbol, std::uint32_t levels) {
    return concat("spot@public.limit.depth.v3.api.pb@", symbol, "@", std::to_string(levels));
}

std::string klines_channel(std::string_view symbol, std::string_view interval) {
    return concat("spot@public.kline.v3.api.pb@", symbol, "@", interval);
}

Result<MexcPublicWebSocket> MexcPublicWebSocket::create(Duration timeout) {
    return with_url(std::string(kDefaultPublicWsUrl), timeout);
}

Result<MexcPublicWebSocket> MexcPublicWebSocket::with_url(std::string url, Duration timeout) {
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    return MexcPublicWebSocket(std::move(config));
}

asio::awaitable<Status> MexcPublicWebSocket::connect() {
    VORN_CO_TRY_VOID(co_await Stream::connect());
    subscriptions_.clear();
    co_return Status{};
}

asio::awaitable<Status> MexcPublicWebSocket::ping() {
    json::Object message;
    message.push_back("method", json::Value("PING"));
    co_return co_await connection().send_json(json::Value(std::move(message)));
}

Result<SubscriptionPlan> plan_subscription(std::string method, const std::vector<std::string>& channels,
                                           const std::set<std::string>& current, const ChannelTexts& texts) {
    if (channels.empty()) return fail_message(std::string(texts.none));
    SubscriptionPlan plan;
    plan.subscribing = method == "SUBSCRIPTION";
    if (!plan.subscribing && method != "UNSUBSCRIPTION") {
        return fail_message(fill("unsupported MEXC WebSocket method: {}", method));
    }
    json::Array params;
    for (const auto& channel : channels) {
        VORN_TRY(text, normalize_channel(channel, texts));
        params.emplace_back(text);
        plan.channels.push_back(std::move(text));
    }
    if (plan.subscribing) {
        std::set<std::string> all = current;
        all.insert(plan.channels.begin(), plan.channels.end());
        if (all.size() > kMaxSubscriptions) {
            return fail_message("MEXC WebSocket connections support at most 30 subscriptions.");
        }
    }
    json::Object message;
    message.push_back("method", json::Value(std::move(method)));
    message.push_back("params", json::Value(std::move(params)));
    plan.message = json::Value(std::move(message));
    return plan;
}

void apply_subscription(SubscriptionPlan& plan, std::set<std::string>& current) {
    for (auto& channel : plan.channels) {
        if (plan.subscribing) {
            current.insert(std::move(channel));
        } else {
            current.erase(channel);
        }
    }
}

asio::awaitable<Status> MexcPublicWebSocket::send_subscription(std::string method, std::vector<std::string> channels) {
    VORN_CO_TRY(plan, plan_subscription(std::move(method), channels, subscriptions_));
    VORN_CO_TRY_VOID(co_await connection().send_json(plan.message));
    apply_subscription(plan, subscriptions_);
    co_return Status{};
}

asio::awaitable<Status> MexcPublicWebSocket::subscribe_trades(std::string symbol, std::string speed) {
    VORN_CO_TRY(s, normalize_symbol(symbol));
    VORN_CO_TRY(v, normalize_speed(speed));
    std::vector<std::string> channels;
    channels.push_back(trades_channel(v, s));
    co_return co_await subscribe(std::move(channels));
}

asio::awaitable<Status> MexcPublicWebSocket::subscribe_orderbook(std::string symbol, std::string speed) {
    VORN_CO_TRY(s, normalize_symbol(symbol));
    VORN_CO_TRY(v, normalize_speed(speed));
    std::vector<std::string> channels;
    channels.push_back(orderbook_channel(v, s));
    co_return co_await subscribe(std::move(channels));
}

asio::awaitable<Status> MexcPublicWebSocket::subscribe_book_ticker(std::string symbol, std::string speed) {
    VORN_CO_TRY(s, normalize_symbol(symbol));
    VORN_CO_TRY(v, normalize_speed(speed));
    std::vector<std::string> channels;
    channels.push_back(book_ticker_channel(v, s));
    co_return co_await subscribe(std::move(channels));
}

asio::awaitable<Status> MexcPublicWebSocket::subscribe_partial_orderbook(std::string symbol, std::uint32_t levels) {
    VORN_CO_TRY(s, normalize_symbol(symbol));
    VORN_CO_TRY(n, normalize_levels(levels));
    std::vector<std::string> channels;
    channels.push_back(partial_orderbook_channel(s, n));
    co_return co_await subscribe(std::move(channels));
}

asio::awaitable<Status> MexcPublicWebSocket::subscribe_klines(std::string symbol, std::string interval) {
    VORN_CO_TRY(s, normalize_symbol(symbol));
    VORN_CO_TRY(i, normalize_interval(interval));
    std::vector<std::string> channels;
    channels.push_back(klines_channel(s, i));
    co_return co_await subscribe(std::move(channels));
}

}  // namespace vorn::exchanges::mexc::websocket::public_ws
