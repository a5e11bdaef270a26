#include "exchanges/binance/websocket/public.hpp"

#include <array>
#include <limits>

#include "error/text.hpp"
#include "exchanges/binance/params.hpp"
#include "text/text.hpp"
#include "ws/stream/method_message.hpp"

namespace vorn::exchanges::binance::websocket::public_stream {
namespace {

using boost::asio::awaitable;

struct Profile {
    std::string_view name;
    const char* url;
};

constexpr std::array<Profile, 7> kProfiles = {{
    // https://developers.binance.com/docs/binance-spot-api-docs/web-socket-streams
    {"spot", "wss://stream.binance.com:9443/ws"},
    // https://developers.binance.com/en/docs/products/alpha/websocket-market-data (host nbstream.binance.com)
    {"alpha", "wss://nbstream.binance.com/w3w/wsa/stream/stream"},
    // https://developers.binance.me/docs/derivatives/coin-margined-futures/websocket-market-streams
    {"coin_futures", "wss://dstream.binance.com/ws"},
    // https://developers.binance.info/docs/derivatives/usds-margined-futures/websocket-market-streams
    {"futures_public", "wss://fstream.binance.com/public/ws"},
    // https://developers.binance.info/docs/derivatives/usds-margined-futures/websocket-market-streams
    {"futures_market", "wss://fstream.binance.com/market/ws"},
    // https://github.com/binance/binance-connector-dotnet (BinanceUrls.DerivativesTradingOptionsWebSocketStreamsProdUrl)
    {"options_public", "wss://fstream.binance.com/public/ws"},
    // https://github.com/binance/binance-connector-dotnet (BinanceUrls.DerivativesTradingOptionsWebSocketStreamsProdUrl)
    {"options_market", "wss://fstream.binance.com/market/ws"},
}};

constexpr std::array<std::string_view, 16> kIntervals = {"1s", "1m", "3m",  "5m", "15m", "30m", "1h", "2h",
                                                         "4h", "6h", "8h", "12h", "1d", "3d",  "1w", "1M"};

using text::trim;

bool is_alnum(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool starts_with(std::string_view s, std::string_view p) noexcept { return s.substr(0, p.size()) == p; }
bool contains(std::string_view s, std::string_view p) noexcept { return s.find(p) != std::string_view::npos; }

bool is_book_stream(std::string_view name) noexcept {
    return contains(name, "@depth") || contains(name, "@rpiDepth") || contains(name, "bookTicker");
}

}  // namespace

const char* default_url(std::string_view profile) noexcept {
    for (const auto& p : kProfiles)
        if (p.name == profile) return p.url;
    return nullptr;
}

Result<std::vector<std::string>> normalize_streams(const std::vector<std::string>& streams) {
    std::vector<std::string> out;
    out.reserve(streams.size());
    for (const auto& s : streams) {
        auto t = trim(s);
        if (t.empty()) return fail_message("WebSocket stream name must not be empty.");
        out.emplace_back(t);
    }
    return out;
}

Status validate_interval(std::string_view interval) {
    for (auto i : kIntervals)
        if (i == interval) return {};
    return fail_message(concat("unsupported Binance kline interval: ", interval));
}

Result<json::Value> subscription_payload(std::string_view method, const std::vector<std::string>& streams,
                                         std::uint64_t id) {
    return vorn::ws::stream::method_message("Binance", method, streams, id);
}

Result<BinancePublicWebSocket> BinancePublicWebSocket::with_profile_url(std::string_view profile,
                                                                       std::optional<std::string> base_url,
                                                                       Duration timeout) {
    const char* def = default_url(profile);
    if (!def) return fail_message(concat("unsupported Binance public stream profile: ", profile));
    std::string url = base_url ? std::move(*base_url) : std::string(def);
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    return BinancePublicWebSocket(ws::connection::WebSocketConnection(std::move(config)), std::string(profile));
}

std::size_t BinancePublicWebSocket::limit() const noexcept { return starts_with(profile_, "options_") ? 200 : 1024; }

void BinancePublicWebSocket::set_product_table(product_table::ProductTable table) {
    product_table_.set(std::move(table));
}

std::uint64_t BinancePublicWebSocket::next_id() noexcept {
    std::uint64_t id = id_counter_;
    if (id_counter_ != std::numeric_limits<std::uint64_t>::max()) ++id_counter_;
    return id;
}

Result<std::string> BinancePublicWebSocket::stream_symbol(std::string_view product_symbol) const {
    const bool hyphenated = contains(product_symbol, "-");
    if (profile_ == "spot" && hyphenated && !product_symbol.ends_with("-SPOT"))
        return fail_message(concat("Binance Spot WebSocket does not support non-Spot product: ", product_symbol));

    VORN_TRY(mapped, params::exchange_symbol(product_table_.get(), product_symbol));

    if (starts_with(profile_, "options_")) {
        auto t = trim(product_symbol);
        if (t.empty()) return fail_message("invalid Binance option stream symbol");
        for (char c : t)
            if (!is_alnum(c) && c != '-' && c != '_') return fail_message("invalid Binance option stream symbol");
        return text::ascii_lower(t);
    }
    if (profile_ != "spot" && product_symbol.size() >= 5 && product_symbol.ends_with("-SPOT"))
        return fail_message("Spot product requires the spot WebSocket profile");

    auto t = trim(mapped);
    if (t.empty()) return fail_message("product symbol must not be empty.");
    for (char c : t)
        if (!is_alnum(c) && c != '_') return fail_message(concat("unsupported Binance stream symbol: ", t));
    return text::ascii_lower(t);
}

awaitable<Result<std::uint64_t>> BinancePublicWebSocket::send_subscription(std::string method,
                                                                          std::vector<std::string> streams) {
    if (streams.empty()) co_return fail_message("at least one stream is required.");
    auto names = normalize_streams(streams);
    if (!names) co_return fail(names.error());

    if (starts_with(profile_, "futures_")) {
        const bool is_public = profile_ == "futures_public";
        for (const auto& name : *names) {
            const bool book = is_book_stream(name);
            if (is_public && !book)
                co_return fail_message(concat("stream ", name, " requires the futures_market profile"));
            if (!is_public && book)
                co_return fail_message(concat("stream ", name, " requires the futures_public profile"));
        }
    }
    if (method == "SUBSCRIBE") {
        std::size_t total = subscriptions_.size();
        std::set<std::string_view> fresh;
        for (const auto& name : *names)
            if (!subscriptions_.contains(name) && fresh.insert(name).second) ++total;
        if (total > limit())
            co_return fail_message(concat("Binance ", profile_, " WebSocket supports at most ",
                                                std::to_string(limit()), " streams."));
    }
    const std::uint64_t id = next_id();
    auto payload = subscription_payload(method, *names, id);
    if (!payload) co_return fail(payload.error());
    auto sent = co_await connection().send_json(*payload);
    if (!sent) co_return fail(sent.error());
    if (method == "SUBSCRIBE") {
        for (auto& name : *names) subscriptions_.insert(std::move(name));
    } else {
        for (const auto& name : *names) subscriptions_.erase(name);
    }
    co_return id;
}

awaitable<Status> BinancePublicWebSocket::connect() {
    // On a live stream the connection keeps its session, and with it the
    // streams subscribed on it: only a fresh stream starts with none.
    const bool fresh = !is_connected();
    auto st = co_await Stream::connect();
    if (!st) co_return st;
    if (fresh) subscriptions_.clear();
    co_return Status{};
}

awaitable<Result<std::uint64_t>> BinancePublicWebSocket::subscribe(std::vector<std::string> streams) {
    return send_subscription("SUBSCRIBE", std::move(streams));
}

awaitable<Result<std::uint64_t>> BinancePublicWebSocket::unsubscribe(std::vector<std::string> streams) {
    return send_subscription("UNSUBSCRIBE", std::move(streams));
}

awaitable<Result<std::uint64_t>> BinancePublicWebSocket::subscribe_one(Result<std::string> symbol,
                                                                      std::string suffix) {
    if (!symbol) co_return fail(symbol.error());
    std::vector<std::string> streams{*symbol + suffix};
    co_return co_await send_subscription("SUBSCRIBE", std::move(streams));
}

awaitable<Result<std::uint64_t>> BinancePublicWebSocket::subscribe_trades(std::string product_symbol) {
    return subscribe_one(stream_symbol(product_symbol), "@trade");
}
awaitable<Result<std::uint64_t>> BinancePublicWebSocket::subscribe_agg_trades(std::string product_symbol) {
    return subscribe_one(stream_symbol(product_symbol), "@aggTrade");
}
awaitable<Result<std::uint64_t>> BinancePublicWebSocket::subscribe_orderbook(std::string product_symbol) {
    return subscribe_one(stream_symbol(product_symbol), "@depth");
}
awaitable<Result<std::uint64_t>> BinancePublicWebSocket::subscribe_ticker(std::string product_symbol) {
    return subscribe_one(stream_symbol(product_symbol), "@ticker");
}
awaitable<Result<std::uint64_t>> BinancePublicWebSocket::subscribe_klines(std::string product_symbol,
                                                                         std::string interval) {
    auto ok = validate_interval(interval);
    if (!ok) return subscribe_one(fail(ok.error()), "");
    return subscribe_one(stream_symbol(product_symbol), "@kline_" + interval);
}

}  // namespace vorn::exchanges::binance::websocket::public_stream
