#include "exchanges/hyperliquid/websocket/subscriptions.hpp"

#include <algorithm>

#include "error/text.hpp"
#include "exchanges/hyperliquid/params.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::hyperliquid::websocket {
namespace {

using text::trim;

bool alnum(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool token_char(char c) noexcept { return alnum(c) || c == '_' || c == '-'; }
bool coin_char(char c) noexcept {
    return alnum(c) || c == '#' || c == '-' || c == '/' || c == ':' || c == '@' || c == '_';
}

bool upper_ends_with_spot(std::string_view s) {
    return s.size() >= 5 && text::ascii_iequals(s.substr(s.size() - 5), "-SPOT");
}

constexpr std::string_view kIntervals[] = {"1m", "3m", "5m", "15m", "30m", "1h", "2h", "4h", "8h", "12h", "1d", "3d", "1w", "1M"};

}  // namespace

Result<std::string> validate_token(std::string_view value, std::string_view label) {
    const std::string_view trimmed = trim(value);
    if (trimmed.empty()) return fail_message(fill("Hyperliquid {} must not be empty.", label));
    if (!std::all_of(value.begin(), value.end(), token_char)) {
        return fail_message(fill("unsupported Hyperliquid {}: {}", label, value));
    }
    return std::string(trimmed);
}

Result<std::string> normalize_dex(std::string_view dex) {
    const std::string_view trimmed = trim(dex);
    if (trimmed.empty()) return fail_message("Hyperliquid dex must not be empty.");
    return validate_token(trimmed, "dex");
}

Result<std::string> normalize_user(std::string_view user) {
    const std::string_view u = trim(user);
    if (u.size() != 42 || u[0] != '0' || u[1] != 'x') {
        return fail_message("Hyperliquid user address must be a 0x-prefixed 20-byte address.");
    }
    std::string out = "0x";
    for (char c : u.substr(2)) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return fail_message("Hyperliquid user address must contain only hex digits.");
        out.push_back(text::ascii_lower(c));
    }
    return out;
}

Result<std::string> resolve_coin(const product_table::ProductTable* table, std::string_view coin) {
    if (!table || !params::is_canonical_product_symbol(coin)) return std::string(coin);
    std::string exchange_symbol;
    auto hit = product_table::lookup_unique_index(table->product_symbol_index(), "hyperliquid", coin);
    if (hit.unique()) {
        exchange_symbol = table->rows()[hit.row].exchange_symbol;
    } else {
        product_table::ProductFilter filter;
        filter.product_symbol = coin;
        filter.exchange = "hyperliquid";
        VORN_TRY(found, table->get("exchange_symbol", filter));
        exchange_symbol = std::move(found);
    }
    auto value = json::parse_raw(exchange_symbol);
    if (!value) return fail_message(fill("invalid Hyperliquid exchange symbol: {}", value.error()));
    const json::Array* items = value->if_array();
    if (!items || items->empty() || !(*items)[0].is_string()) {
        return fail_message("Hyperliquid exchange symbol must contain a coin");
    }
    return (*items)[0].as_string();
}

Result<json::Value> coin_subscription(std::string_view type, std::string_view coin) {
    VORN_TRY_VOID(validate_token(type, "subscription type"));
    const bool canonical = params::is_canonical_product_symbol(coin);
    const std::string fallback = params::fallback_coin(coin);
    const std::string trimmed(trim(fallback));
    if (trimmed.empty()) return fail_message("Hyperliquid coin must not be empty.");
    if (!std::all_of(trimmed.begin(), trimmed.end(), coin_char)) {
        return fail_message(fill("unsupported Hyperliquid coin: {}", trimmed));
    }
    std::string result = trimmed;
    if (canonical) {
        if (upper_ends_with_spot(coin)) {
            return fail_message(fill("cannot safely resolve Hyperliquid spot coin for {}; load a product table or pass "
                                     "the official raw coin",
                                     coin));
        }
        text::ascii_upper_in_place(result);
    }
    json::Object o;
    o.push_back("type", json::Value(type));
    o.push_back("coin", json::Value(std::move(result)));
    return json::Value(std::move(o));
}

Result<json::Value> user_subscription(std::string_view type, std::string_view user, std::optional<std::string_view> dex) {
    VORN_TRY_VOID(validate_token(type, "subscription type"));
    VORN_TRY(u, normalize_user(user));
    json::Object o;
    o.push_back("type", json::Value(type));
    o.push_back("user", json::Value(std::move(u)));
    if (dex) {
        VORN_TRY(d, normalize_dex(*dex));
        o.push_back("dex", json::Value(std::move(d)));
    }
    return json::Value(std::move(o));
}

Result<json::Value> candle_subscription(std::string_view coin, std::string_view interval) {
    const std::string_view i = trim(interval);
    if (std::find(std::begin(kIntervals), std::end(kIntervals), i) == std::end(kIntervals)) {
        return fail_message(fill("unsupported Hyperliquid candle interval: {}", i));
    }
    VORN_TRY(sub, coin_subscription("candle", coin));
    sub.as_object().push_back("interval", json::Value(i));
    return sub;
}

Result<json::Value> l2_book_subscription(std::string_view coin, std::optional<std::uint64_t> n_sig_figs,
                                         std::optional<std::uint64_t> mantissa) {
    if (n_sig_figs && (*n_sig_figs < 2 || *n_sig_figs > 5)) {
        return fail_message(fill("Hyperliquid l2Book nSigFigs must be one of 2, 3, 4, or 5; got {}.", std::to_string(*n_sig_figs)));
    }
    if (mantissa) {
        if (!n_sig_figs || *n_sig_figs != 5) return fail_message("Hyperliquid l2Book mantissa requires nSigFigs to be 5.");
        if (*mantissa != 1 && *mantissa != 2 && *mantissa != 5) {
            return fail_message(fill("Hyperliquid l2Book mantissa must be one of 1, 2, or 5; got {}.", std::to_string(*mantissa)));
        }
    }
    VORN_TRY(sub, coin_subscription("l2Book", coin));
    if (n_sig_figs) sub.as_object().push_back("nSigFigs", json::Value::from_u64(*n_sig_figs));
    if (mantissa) sub.as_object().push_back("mantissa", json::Value::from_u64(*mantissa));
    return sub;
}

Result<json::Value> all_mids_subscription(std::optional<std::string_view> dex) {
    json::Object o;
    o.push_back("type", json::Value("allMids"));
    if (dex) {
        VORN_TRY(d, normalize_dex(*dex));
        o.push_back("dex", json::Value(std::move(d)));
    }
    return json::Value(std::move(o));
}

Result<json::Value> subscription_payload(std::string_view method, json::Value subscription) {
    if (method != "subscribe" && method != "unsubscribe") {
        return fail_message(fill("unsupported Hyperliquid WebSocket method: {}", method));
    }
    if (!subscription.is_object()) return fail_message("Hyperliquid WebSocket subscription must be a JSON object.");
    const json::Value* type = subscription.get("type");
    if (!type || !type->is_string() || trim(type->as_string()).empty()) {
        return fail_message("Hyperliquid WebSocket subscription requires a non-empty type.");
    }
    VORN_TRY_VOID(validate_token(trim(type->as_string()), "subscription type"));
    json::Object o;
    o.push_back("method", json::Value(method));
    o.push_back("subscription", std::move(subscription));
    return json::Value(std::move(o));
}

}  // namespace vorn::exchanges::hyperliquid::websocket
