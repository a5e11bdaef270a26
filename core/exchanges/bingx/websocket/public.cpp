#include "exchanges/bingx/websocket/public.hpp"

#include <algorithm>
#include <array>

#include "error/text.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bingx::websocket {

namespace {

bool alnum(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c); });
}

}  // namespace

std::string_view market_name(BingxPublicMarket market) noexcept {
    switch (market) {
        case BingxPublicMarket::Spot: return "Spot";
        case BingxPublicMarket::Swap: return "Swap";
        case BingxPublicMarket::CoinSwap: return "CoinSwap";
    }
    return "Spot";
}

std::string_view default_stream_url(BingxPublicMarket market) noexcept {
    switch (market) {
        case BingxPublicMarket::Spot: return kSpotStreamUrl;
        case BingxPublicMarket::Swap: return kSwapStreamUrl;
        case BingxPublicMarket::CoinSwap: return kCoinSwapStreamUrl;
    }
    return kSpotStreamUrl;
}

Result<std::string> normalize_interval(std::string_view interval, BingxPublicMarket market) {
    const std::string_view t = text::trim(interval);
    if (t.empty()) return fail_message("BingX kline interval must not be empty.");
    constexpr std::array<std::string_view, 5> kMinutes = {"1m", "3m", "5m", "15m", "30m"};
    constexpr std::array<std::string_view, 5> kSpotMinutes = {"1min", "3min", "5min", "15min", "30min"};
    constexpr std::array<std::string_view, 10> kLonger = {"1h", "2h", "4h", "6h", "8h", "12h", "1d", "3d", "1w", "1M"};
    const bool spot = market == BingxPublicMarket::Spot;
    for (std::size_t i = 0; i < kMinutes.size(); ++i) {
        if (t == kMinutes[i]) return std::string(spot ? kSpotMinutes[i] : kMinutes[i]);
        if (t == kSpotMinutes[i] && spot) return std::string(t);
    }
    if (std::find(kLonger.begin(), kLonger.end(), t) != kLonger.end()) return std::string(t);
    return fail_message(concat("unsupported BingX kline interval: ", t));
}

Result<std::uint32_t> normalize_orderbook_depth(std::uint32_t depth) {
    if (depth == 5 || depth == 10 || depth == 20 || depth == 50 || depth == 100) return depth;
    return fail_message(concat("unsupported BingX orderbook depth: ", std::to_string(depth)));
}

Result<std::string> normalize_orderbook_speed(std::string_view speed) {
    const std::string_view t = text::trim(speed);
    if (t == "200ms" || t == "500ms") return std::string(t);
    return fail_message(concat("unsupported BingX orderbook speed: ", t));
}

Result<BingxPublicWebSocket> BingxPublicWebSocket::create(BingxPublicMarket market, std::chrono::nanoseconds timeout) {
    return with_url_and_market(std::string(default_stream_url(market)), timeout, market);
}

Result<BingxPublicWebSocket> BingxPublicWebSocket::with_url_and_market(std::string url,
                                                                       std::chrono::nanoseconds timeout,
                                                                       BingxPublicMarket market) {
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    return BingxPublicWebSocket(ws::connection::WebSocketConnection(std::move(config)), market);
}

boost::asio::awaitable<Status> BingxPublicWebSocket::connect() {
    // What the replaced session left unread is not the new session's.
    events_.clear();
    return reconnect({{"Accept-Encoding", "gzip"}});
}

boost::asio::awaitable<Status> BingxPublicWebSocket::ping() { return connection().send_text("Ping"); }

std::optional<std::string> BingxPublicWebSocket::try_recv() { return events_.try_take(); }

boost::asio::awaitable<Status> BingxPublicWebSocket::wait_message() { return events_.wait(connection()); }

boost::asio::awaitable<Result<std::string>> BingxPublicWebSocket::recv() {
    VORN_CO_TRY_VOID(co_await events_.wait(connection()));
    co_return *events_.try_take();
}

Result<std::string> BingxPublicWebSocket::symbol_for_connection(std::string_view product_symbol) const {
    const std::string_view t = text::trim(product_symbol);
    if (t.empty()) return fail_message("BingX WebSocket symbol must not be empty.");
    std::vector<std::string_view> parts;
    std::string_view rest = t;
    for (;;) {
        const std::size_t dash = rest.find('-');
        parts.push_back(rest.substr(0, dash));
        if (dash == std::string_view::npos) break;
        rest.remove_prefix(dash + 1);
    }
    const std::string unsupported = concat("unsupported BingX WebSocket symbol: ", t);
    std::optional<BingxPublicMarket> implied;
    if (parts.size() == 2 && !parts[0].empty() && !parts[1].empty()) {
    } else if (parts.size() == 3 && !parts[0].empty() && !parts[1].empty() && parts[2].size() == 4) {
        if (text::ascii_iequals(parts[2], "spot")) {
            implied = BingxPublicMarket::Spot;
        } else if (text::ascii_iequals(parts[2], "swap")) {
            implied = text::ascii_iequals(parts[1], "usd") ? BingxPublicMarket::CoinSwap : BingxPublicMarket::Swap;
        } else {
            return fail_message(unsupported);
        }
    } else {
        return fail_message(unsupported);
    }
    if (!alnum(parts[0]) || !alnum(parts[1])) return fail_message(unsupported);
    std::string symbol = concat(text::ascii_upper(parts[0]), "-", text::ascii_upper(parts[1]));
    if (market_ == BingxPublicMarket::CoinSwap && !symbol.ends_with("-USD")) {
        return fail_message("BingX Coin-M requires a BASE-USD symbol");
    }
    if (implied && *implied != market_) {
        return fail_message(fill("BingX {} WebSocket symbol requires the matching public WebSocket URL",
                                 market_name(*implied)));
    }
    return symbol;
}

BingxPublicWebSocket::Id BingxPublicWebSocket::send_subscription(std::string req_type, std::string data_type) {
    if (req_type != "sub" && req_type != "unsub") {
        co_return fail_message(concat("unsupported BingX WebSocket reqType: ", req_type));
    }
    std::string id = next_id();
    VORN_CO_TRY(normalized, normalize_data_type(data_type));
    VORN_CO_TRY_VOID(co_await connection().send_json(subscription(id, req_type, normalized)));
    co_return id;
}

BingxPublicWebSocket::Id BingxPublicWebSocket::subscribe(std::string data_type) {
    return send_subscription("sub", std::move(data_type));
}

BingxPublicWebSocket::Id BingxPublicWebSocket::unsubscribe(std::string data_type) {
    return send_subscription("unsub", std::move(data_type));
}

BingxPublicWebSocket::Id BingxPublicWebSocket::typed(Result<std::string> data_type) {
    if (!data_type) co_return fail(std::move(data_type.error()));
    co_return co_await send_subscription("sub", std::move(*data_type));
}

namespace {

Result<std::string> with_suffix(Result<std::string> symbol, std::string_view suffix) {
    if (!symbol) return symbol;
    return concat(*symbol, suffix);
}

}  // namespace

BingxPublicWebSocket::Id BingxPublicWebSocket::subscribe_klines(std::string product_symbol, std::string interval) {
    auto symbol = symbol_for_connection(product_symbol);
    if (!symbol) return typed(std::move(symbol));
    auto normalized = normalize_interval(interval, market_);
    if (!normalized) return typed(fail(std::move(normalized.error())));
    return typed(concat(*symbol, "@kline_", *normalized));
}

BingxPublicWebSocket::Id BingxPublicWebSocket::subscribe_ticker(std::string product_symbol) {
    return typed(with_suffix(symbol_for_connection(product_symbol), "@ticker"));
}
BingxPublicWebSocket::Id BingxPublicWebSocket::subscribe_trades(std::string product_symbol) {
    return typed(with_suffix(symbol_for_connection(product_symbol), "@trade"));
}
BingxPublicWebSocket::Id BingxPublicWebSocket::subscribe_last_price(std::string product_symbol) {
    return typed(with_suffix(symbol_for_connection(product_symbol), "@lastPrice"));
}
BingxPublicWebSocket::Id BingxPublicWebSocket::subscribe_mark_price(std::string product_symbol) {
    return typed(with_suffix(symbol_for_connection(product_symbol), "@markPrice"));
}
BingxPublicWebSocket::Id BingxPublicWebSocket::subscribe_book_ticker(std::string product_symbol) {
    return typed(with_suffix(symbol_for_connection(product_symbol), "@bookTicker"));
}

BingxPublicWebSocket::Id BingxPublicWebSocket::subscribe_orderbook(std::string product_symbol, std::uint32_t depth,
                                                                   std::string speed) {
    auto symbol = symbol_for_connection(product_symbol);
    if (!symbol) return typed(std::move(symbol));
    auto d = normalize_orderbook_depth(depth);
    if (!d) return typed(fail(std::move(d.error())));
    const std::string base = concat(*symbol, "@depth", std::to_string(*d));
    switch (market_) {
        case BingxPublicMarket::Spot: return typed(base);
        case BingxPublicMarket::CoinSwap:
            if (speed != "500ms") return typed(fail_message("Coin-M depth has no configurable speed; use the default"));
            return typed(base);
        case BingxPublicMarket::Swap: break;
    }
    auto s = normalize_orderbook_speed(speed);
    if (!s) return typed(fail(std::move(s.error())));
    if (*s == "200ms" && *symbol != "BTC-USDT" && *symbol != "ETH-USDT") {
        return typed(fail_message("BingX 200ms swap depth is only available for BTC-USDT and ETH-USDT"));
    }
    return typed(concat(base, "@", *s));
}

}  // namespace vorn::exchanges::bingx::websocket
