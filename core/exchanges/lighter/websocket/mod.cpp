/*
 * Lighter stream channel texts are checked against a closed vocabulary, and the JSON for subscribe
 * and unsubscribe messages is built from them. accepted splits a channel on '/' and decides by
 * segment count and first segment, using separate checks for market indexes, account indexes and
 * candle resolutions. normalize_channel trims the text before testing it. market_channel and
 * subscription_payload both pass through normalize_channel, so a channel outside the vocabulary
 * never reaches a message.
 */
#include "exchanges/lighter/websocket/mod.hpp"

#include <array>
#include <vector>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::lighter::websocket {
namespace {

// Resolutions must match exactly after trimming. No case folding is done.
constexpr std::array<std::string_view, 8> kResolutions = {"1m", "5m", "15m", "30m", "1h", "4h", "12h", "1d"};
constexpr std::array<std::string_view, 3> kMarketChannels = {"order_book", "trade", "ticker"};
constexpr std::array<std::string_view, 2> kStatsChannels = {"market_stats", "spot_market_stats"};
constexpr std::array<std::string_view, 11> kAccountChannels = {
    "account_all",        "user_stats",        "account_tx", "account_all_orders", "account_all_trades",
    "account_all_positions", "account_all_assets", "account_spot_avg_entry_prices", "pool_data", "pool_info",
    "notification"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
    for (auto n : names) {
        if (n == name) return true;
    }
    return false;
}

// A market segment must parse as an index no greater than 32767 and must not be 255. For example,
// "254" passes and "255" fails.
bool market_segment(std::string_view s) {
    auto v = parse_ws_index(s);
    return v && *v <= 32767 && *v != 255;
}

// Splitting keeps empty segments, so "trade/" yields {"trade", ""} and the empty second segment
// must still validate. "candle/3/1h" yields three parts.
bool accepted(std::string_view channel) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = channel.find('/', start);
        parts.push_back(channel.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    const std::string_view name = parts[0];
    switch (parts.size()) {
        case 1:
            return name == "rfq" || name == "height";
        case 2:
            if (one_of(kMarketChannels, name)) return market_segment(parts[1]);
            // Stats channels also accept the literal "all" in place of a market index.
            if (one_of(kStatsChannels, name)) return parts[1] == "all" || market_segment(parts[1]);
            if (one_of(kAccountChannels, name)) return validate_ws_account(parts[1]).has_value();
            return false;
        case 3:
            if (name == "candle" || name == "mark_price_candle") {
                return market_segment(parts[1]) && normalize_resolution(parts[2]).has_value();
            }
            if (name == "account_market" || name == "account_orders") {
                return market_segment(parts[1]) && validate_ws_account(parts[2]).has_value();
            }
            return false;
        default:
            return false;
    }
}

}  // namespace

std::optional<std::uint64_t> parse_ws_index(std::string_view segment) noexcept {
    auto v = exchange::parse_u64(segment);
    if (!v) return std::nullopt;
    return *v;
}

std::optional<std::uint64_t> validate_ws_account(std::string_view segment) noexcept {
    auto v = parse_ws_index(segment);
    // The bound is exclusive, so 281474976710655 itself is refused, as is any text that does not
    // parse.
    if (!v || *v >= 281474976710655ULL) return std::nullopt;
    return v;
}

Result<std::string> normalize_channel(std::string_view channel) {
    const std::string_view trimmed = text::trim(channel);
    // Empty or whitespace-only input gets its own message before the vocabulary check runs.
    if (trimmed.empty()) return fail_message("Lighter WebSocket channel must not be empty.");
    if (!accepted(trimmed)) return fail_message(fill("unsupported Lighter WebSocket channel: {}", trimmed));
    // The trimmed copy, not the original text, is what callers send.
    return std::string(trimmed);
}

Result<std::string> market_channel(std::string_view name, std::uint64_t index) {
    return normalize_channel(fill("{}/{}", name, std::to_string(index)));
}

Result<std::string> normalize_resolution(std::string_view resolution) {
    const std::string_view trimmed = text::trim(resolution);
    for (auto r : kResolutions) {
        if (r == trimmed) return std::string(trimmed);
    }
    return fail_message(fill("unsupported Lighter candle resolution: {}", trimmed));
}

Result<json::Value> subscription_payload(std::string_view operation, std::string_view channel,
                                         std::optional<std::string_view> auth) {
    // The operation is checked before the channel, so a bad operation is reported even when the
    // channel is also bad.
    if (operation != "subscribe" && operation != "unsubscribe") {
        return fail_message(fill("unsupported Lighter WebSocket operation: {}", operation));
    }
    VORN_TRY(normalized, normalize_channel(channel));
    json::Object message;
    message.push_back("type", json::Value(operation));
    message.push_back("channel", json::Value(std::move(normalized)));
    // A token given with an unsubscribe is ignored. On a subscribe, a token that trims to empty is
    // refused rather than left out.
    if (operation == "subscribe" && auth) {
        const std::string_view token = text::trim(*auth);
        if (token.empty()) return fail_message("Lighter WebSocket auth token must not be empty.");
        message.push_back("auth", json::Value(token));
    }
    return json::Value(std::move(message));
}

}  // namespace vorn::exchanges::lighter::websocket
