#include "exchanges/okx/websocket/websocket.hpp"

#include <algorithm>
#include <array>

#include "error/text.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::okx::websocket {

namespace {

constexpr std::array<std::string_view, 19> kBusinessNames = {
    "rfqs",
    "quotes",
    "trades-all",
    "orders-algo",
    "algo-advance",
    "deposit-info",
    "block-tickers",
    "grid-positions",
    "grid-sub-orders",
    "withdrawal-info",
    "grid-orders-spot",
    "grid-orders-moon",
    "economic-calendar",
    "struc-block-trades",
    "algo-recurring-buy",
    "public-block-trades",
    "grid-orders-contract",
    "public-struc-block-trades",
    "copytrading-lead-notification",
};

constexpr std::array<std::string_view, 4> kBusinessPrefixes = {"candle", "mark-price-candle", "index-candle", "sprd-"};

constexpr std::array<std::string_view, 8> kRawKeys = {"channel", "instType", "instFamily", "instId",
                                                      "sprdId",  "ccy",      "algoId",     "extraParams"};

bool ascii_alnum(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool is_business_channel(std::string_view channel) noexcept {
    if (std::find(kBusinessNames.begin(), kBusinessNames.end(), channel) != kBusinessNames.end()) return true;
    return std::any_of(kBusinessPrefixes.begin(), kBusinessPrefixes.end(),
                       [&](std::string_view p) { return channel.starts_with(p); });
}

Status validate_raw_subscriptions(std::string_view op, const json::Array& values) {
    if ((op != "subscribe" && op != "unsubscribe") || values.empty())
        return fail_message("subscribe/unsubscribe requires at least one argument");
    for (const json::Value& value : values) {
        const json::Object* object = value.if_object();
        if (!object) return fail_message("subscription argument must be an object");
        const json::Value* channel = object->find("channel");
        bool ok = channel && channel->is_string();
        for (std::size_t i = 0; ok && i < object->size(); ++i) {
            ok = std::find(kRawKeys.begin(), kRawKeys.end(), object->key(i)) != kRawKeys.end() &&
                 object->value(i).is_string();
        }
        if (!ok) return fail_message("unsupported subscription field or value type");
    }
    return {};
}

Result<std::string> checked_text(std::string_view text, Charset charset, std::string_view empty_text,
                                 std::string_view bad_prefix) {
    std::string_view trimmed = text::trim(text);
    if (trimmed.empty()) return fail_message(std::string(empty_text));
    for (char c : trimmed) {
        if (ascii_alnum(c) || c == '-' || (c == '_' && charset == Charset::Token)) continue;
        return fail_message(concat(bad_prefix, trimmed));
    }
    return std::string(trimmed);
}

Result<std::string> normalize_token(std::string_view text, std::string_view field) {
    VORN_TRY(out, checked_text(text, Charset::Token, concat("OKX ", field, " must not be empty."),
                               concat("unsupported OKX ", field, ": ")));
    text::ascii_upper_in_place(out);
    return out;
}

Result<std::string> normalize_inst_id(std::string_view text) {
    VORN_TRY(out, checked_text(text, Charset::InstId, "OKX instrument ID must not be empty.",
                               "unsupported OKX instrument ID: "));
    text::ascii_upper_in_place(out);
    return out;
}

void put_optional(json::Object& object, std::string_view key, const std::optional<std::string>& value) {
    if (value) object.push_back(std::string(key), json::Value(*value));
}

std::optional<std::string> raw_member(const json::Object& object, std::string_view key) {
    const json::Value* v = object.find(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->as_string();
}

}  // namespace vorn::exchanges::okx::websocket
