#include "exchanges/bybit/websocket/public.hpp"

#include <limits>

#include "error/text.hpp"
#include "kit/symbols.hpp"
#include "exchanges/bybit/client.hpp"
#include "json/value.hpp"
#include "text/text.hpp"
#include "timeframe/timeframe.hpp"

namespace vorn::exchanges::bybit::websocket::public_ws {

namespace {

constexpr std::string_view kCategories[] = {"spot", "linear", "inverse", "option", "spread", "rfq"};
constexpr std::size_t kMaxArgsText = 21000;
constexpr std::size_t kMaxOptionTopics = 2000;
constexpr std::size_t kMaxSpotTopicsPerRequest = 10;

bool alnum(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string default_url(std::string_view category) { return concat(kStreamHost, "/v5/public/", category); }

Result<std::string> normalize_category(std::string_view text) {
    std::string c = text::ascii_lower(text::trim(text));
    for (auto known : kCategories) {
        if (c == known) return c;
    }
    return fail_message(fill("unsupported Bybit WebSocket category: {}", c));
}

Result<std::string> normalize_topic(std::string_view category, std::string_view topic) {
    const std::string_view t = text::trim(topic);
    if (t.empty()) return fail_message("Bybit WebSocket topic must not be empty.");
    const bool spread = category == "spread";
    for (char c : t) {
        const bool ok = alnum(c) || c == '.' || c == '-' || (spread && (c == '/' || c == '_'));
        if (!ok) return fail_message(fill("unsupported Bybit WebSocket topic: {}", t));
    }
    return std::string(t);
}

Result<std::string> normalize_symbol(std::string_view symbol) {
    const std::string_view s = text::trim(symbol);
    if (s.empty()) return fail_message("Bybit symbol must not be empty.");
    for (char c : s) {
        if (!alnum(c)) return fail_message(fill("unsupported Bybit symbol: {}", s));
    }
    return text::ascii_upper(s);
}

Status validate_orderbook_depth(std::string_view category, std::uint32_t depth) {
    bool ok = false;
    if (category == "spot" || category == "linear" || category == "inverse") {
        ok = depth == 1 || depth == 50 || depth == 200 || depth == 1000;
    } else if (category == "option") {
        ok = depth == 25 || depth == 100;
    } else if (category == "spread") {
        ok = depth == 25;
    }
    if (!ok) {
        return fail_message(fill("unsupported Bybit orderbook depth {} for {} WebSocket category.",
                                 std::to_string(depth), category));
    }
    return {};
}

Result<BybitPublicWebSocket> BybitPublicWebSocket::with_url(std::string_view category, std::string url,
                                                            Duration timeout) {
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    VORN_TRY(normalized, normalize_category(category));
    return BybitPublicWebSocket(std::move(config), std::move(normalized));
}

boost::asio::awaitable<Status> BybitPublicWebSocket::connect() {
    VORN_CO_TRY_VOID(co_await Stream::connect());
    subscribed_topics_.clear();
    co_return Status{};
}

std::string BybitPublicWebSocket::next_request_id() {
    std::string id = std::to_string(request_counter_);
    if (request_counter_ != std::numeric_limits<std::uint64_t>::max()) ++request_counter_;
    return id;
}

boost::asio::awaitable<Result<std::string>> BybitPublicWebSocket::send_topics(std::string op,
                                                                              std::vector<std::string> topics) {
    if (topics.empty()) co_return fail_message("at least one Bybit WebSocket topic is required.");
    if (op != "subscribe" && op != "unsubscribe") co_return fail_message(fill("unsupported Bybit WebSocket operation: {}", op));
    json::Array args;
    args.reserve(topics.size());
    for (const auto& t : topics) {
        VORN_CO_TRY(normalized, normalize_topic(category_, t));
        args.emplace_back(std::move(normalized));
    }
    const json::Value arg_list(std::move(args));
    if (arg_list.dump().size() > kMaxArgsText) {
        co_return fail_message("Bybit WebSocket subscription args must not exceed 21,000 characters.");
    }
    const json::Array& normalized = arg_list.as_array();
    if (op == "subscribe") {
        if (category_ == "option") {
            std::set<std::string> all = subscribed_topics_;
            for (const auto& t : normalized) all.insert(t.as_string());
            if (all.size() > kMaxOptionTopics) {
                co_return fail_message("Bybit Options WebSocket connections support at most 2000 topics.");
            }
        } else if (category_ == "spot" && normalized.size() > kMaxSpotTopicsPerRequest) {
            co_return fail_message("Bybit Spot WebSocket subscription requests support at most 10 topics.");
        }
    }
    const std::string id = next_request_id();
    json::Object message;
    message.push_back("req_id", json::Value(id));
    message.push_back("op", json::Value(op));
    message.push_back("args", arg_list);
    VORN_CO_TRY_VOID(co_await connection().send_json(json::Value(std::move(message))));
    for (const auto& t : normalized) {
        if (op == "subscribe") {
            subscribed_topics_.insert(t.as_string());
        } else {
            subscribed_topics_.erase(t.as_string());
        }
    }
    co_return id;
}

boost::asio::awaitable<Result<std::string>> BybitPublicWebSocket::subscribe(std::vector<std::string> topics) {
    return send_topics("subscribe", std::move(topics));
}

boost::asio::awaitable<Result<std::string>> BybitPublicWebSocket::unsubscribe(std::vector<std::string> topics) {
    return send_topics("unsubscribe", std::move(topics));
}

boost::asio::awaitable<Result<std::string>> BybitPublicWebSocket::ping() {
    const std::string id = next_request_id();
    json::Object message;
    message.push_back("req_id", json::Value(id));
    message.push_back("op", json::Value("ping"));
    VORN_CO_TRY_VOID(co_await connection().send_json(json::Value(std::move(message))));
    co_return id;
}

Result<std::string> BybitPublicWebSocket::exchange_symbol(std::string_view product_symbol) const {
    if (category_ == "spread") {
        const std::string_view s = text::trim(product_symbol);
        bool ok = !s.empty();
        for (char c : s) ok = ok && (alnum(c) || c == '-' || c == '/' || c == '_');
        if (!ok) return fail_message(fill("unsupported Bybit spread symbol: {}", s));
        return text::ascii_upper(s);
    }
    if (product_table_ && product_symbol.find('-') != std::string_view::npos) {
        return exchange::table_exchange_symbol(*product_table_, kExchange, product_symbol);
    }
    const std::string fallback = params::exchange_symbol_fallback(product_symbol);
    if (category_ == "option") {
        const std::string_view s = text::trim(fallback);
        bool ok = !s.empty();
        for (char c : s) ok = ok && (alnum(c) || c == '-');
        if (!ok) return fail_message(fill("unsupported Bybit option symbol: {}", s));
        return text::ascii_upper(s);
    }
    return normalize_symbol(fallback);
}

Result<std::string> BybitPublicWebSocket::trade_topic_symbol(std::string_view product_symbol) const {
    VORN_TRY(symbol, exchange_symbol(product_symbol));
    if (category_ != "option") return symbol;
    return normalize_symbol(std::string_view(symbol).substr(0, symbol.find('-')));
}

boost::asio::awaitable<Result<std::string>> BybitPublicWebSocket::subscribe_ticker(std::string product_symbol) {
    VORN_CO_TRY(symbol, exchange_symbol(product_symbol));
    std::vector<std::string> topics{concat("tickers.", symbol)};
    co_return co_await subscribe(std::move(topics));
}

boost::asio::awaitable<Result<std::string>> BybitPublicWebSocket::subscribe_trades(std::string product_symbol) {
    VORN_CO_TRY(symbol, trade_topic_symbol(product_symbol));
    std::vector<std::string> topics{concat("publicTrade.", symbol)};
    co_return co_await subscribe(std::move(topics));
}

boost::asio::awaitable<Result<std::string>> BybitPublicWebSocket::subscribe_orderbook(std::string product_symbol,
                                                                                     std::uint32_t depth) {
    VORN_CO_TRY_VOID(validate_orderbook_depth(category_, depth));
    VORN_CO_TRY(symbol, exchange_symbol(product_symbol));
    std::vector<std::string> topics{fill("orderbook.{}.{}", std::to_string(depth), symbol)};
    co_return co_await subscribe(std::move(topics));
}

boost::asio::awaitable<Result<std::string>> BybitPublicWebSocket::subscribe_klines(std::string product_symbol,
                                                                                  std::string interval) {
    if (category_ == "spread") co_return fail_message("Bybit spread WebSocket does not provide kline streams.");
    VORN_CO_TRY(bybit_interval, timeframe::bybit_convert_timeframe(interval));
    VORN_CO_TRY(symbol, exchange_symbol(product_symbol));
    std::vector<std::string> topics{fill("kline.{}.{}", bybit_interval, symbol)};
    co_return co_await subscribe(std::move(topics));
}

}  // namespace vorn::exchanges::bybit::websocket::public_ws
