#include "exchanges/kucoin/params.hpp"

#include <algorithm>
#include <cmath>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "kit/exchange_http_client.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kucoin {

using text::blank;

namespace {

std::string join(Names names, std::string_view separator) {
    std::string out;
    bool first = true;
    for (auto n : names) {
        if (!first) out += separator;
        first = false;
        out += n;
    }
    return out;
}

const std::string* first(const Params& params, std::string_view name) noexcept {
    for (const auto& [k, v] : params) {
        if (k == name) return &v;
    }
    return nullptr;
}

VornError message(std::string text) { return VornError::message(std::move(text)); }

}  // namespace

std::optional<std::string_view> KucoinParams::get_any(Names names) const noexcept {
    for (auto n : names) {
        if (auto v = get(n)) return v;
    }
    return std::nullopt;
}

Result<std::string_view> KucoinParams::required_any(Names names) const {
    for (auto n : names) {
        auto v = get(n);
        if (v && !blank(*v)) return *v;
    }
    return fail(exchange::missing_parameter(join(names, " or ")));
}

Result<json::Value> KucoinParams::body(std::span<const std::string_view> strings,
                                       std::span<const std::string_view> integers,
                                       std::span<const std::string_view> booleans) const {
    json::Object out;
    for (auto name : strings) {
        if (auto v = get(name)) out.insert_or_assign(std::string(name), json::Value(*v));
    }
    for (auto name : integers) {
        auto v = get(name);
        if (!v) continue;
        auto n = exchange::parse_i64(*v);
        if (!n) return fail(message(vorn::fill("KuCoin parameter {} must be an integer", name)));
        out.insert_or_assign(std::string(name), json::Value::from_i64(*n));
    }
    for (auto name : booleans) {
        auto v = get(name);
        if (!v) continue;
        auto b = params::bool_value(*v);
        if (!b) return fail(message(vorn::fill("KuCoin parameter {} must be true or false", name)));
        out.insert_or_assign(std::string(name), json::Value(*b));
    }
    return json::Value(std::move(out));
}

namespace params {

std::atomic<std::uint64_t> CLIENT_OID_SEQUENCE{1};

VornError invalid(std::string_view text) { return exchange::invalid(kParamTexts, text); }

Status validate_enum(const Params& params, std::string_view name, std::span<const std::string_view> allowed) {
    const std::string* v = first(params, name);
    if (!v || std::find(allowed.begin(), allowed.end(), *v) != allowed.end()) return {};
    return fail(message(vorn::fill("unsupported KuCoin {}: {}", name, *v)));
}

Status validate_enum(const Params& params, std::string_view name, Names allowed) {
    return validate_enum(params, name, std::span(allowed.begin(), allowed.size()));
}

Status validate_u64_range(const Params& params, std::string_view name, std::uint64_t minimum, std::uint64_t maximum) {
    const std::string* v = first(params, name);
    if (!v) return {};
    auto n = exchange::parse_u64(*v);
    if (!n) return fail(message(vorn::fill("KuCoin parameter {} must be an integer", name)));
    if (*n < minimum || *n > maximum) {
        return fail(message(vorn::fill("KuCoin parameter {} must be between {} and {}", name, std::to_string(minimum),
                                 std::to_string(maximum))));
    }
    return {};
}

Status validate_positive_u64(const Params& params, std::string_view name) {
    const std::string* v = first(params, name);
    if (!v) return {};
    auto n = exchange::parse_u64(*v);
    if (!n || *n == 0) return fail(message(vorn::fill("KuCoin parameter {} must be a positive integer", name)));
    return {};
}

Status validate_positive_number(const Params& params, std::string_view name) {
    const std::string* v = first(params, name);
    if (!v) return {};
    auto n = exchange::parse_f64(*v);
    if (!n || !std::isfinite(*n) || !(*n > 0)) {
        return fail(message(vorn::fill("KuCoin parameter {} must be a positive finite number", name)));
    }
    return {};
}

Status validate_client_oid(const Params& params, std::string_view name) {
    const std::string* v = first(params, name);
    if (!v) return {};
    const bool ok = !v->empty() && v->size() <= 40 && std::all_of(v->begin(), v->end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    if (!ok) {
        return fail(message(vorn::fill("KuCoin parameter {} must be 1-40 ASCII letters, numbers, underscores, or hyphens",
                                 name)));
    }
    return {};
}

Status validate_text_length(const Params& params, std::string_view name, std::size_t maximum, bool ascii_only) {
    const std::string* v = first(params, name);
    if (!v) return {};
    const std::size_t count = text::char_count(*v);
    const bool ascii = std::all_of(v->begin(), v->end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (v->empty() || count > maximum || (ascii_only && !ascii)) {
        return fail(message(vorn::fill("KuCoin parameter {} must contain 1-{} {}characters", name, std::to_string(maximum),
                                 ascii_only ? "ASCII " : "")));
    }
    return {};
}

Status validate_time_range(const Params& params, std::string_view start, std::string_view end,
                           std::optional<std::uint64_t> max_span) {
    std::optional<std::uint64_t> from;
    if (const std::string* s = first(params, start)) {
        auto n = exchange::parse_u64(*s);
        if (!n) return fail(message(vorn::fill("KuCoin parameter {} must be an integer", start)));
        from = *n;
    }
    const std::string* e = first(params, end);
    if (!e) return {};
    auto to = exchange::parse_u64(*e);
    if (!to) return fail(message(vorn::fill("KuCoin parameter {} must be an integer", end)));
    if (!from) return {};
    if (*to < *from) return fail(message(vorn::fill("KuCoin parameter {} must be greater than or equal to {}", end, start)));
    if (max_span && *to - *from > *max_span) {
        return fail(message(vorn::fill("KuCoin time range between {} and {} is too large", start, end)));
    }
    return {};
}

Status require_exactly_one(const Params& params, Names names) {
    std::size_t count = 0;
    for (auto n : names) {
        const std::string* v = first(params, n);
        if (v && !blank(*v)) ++count;
    }
    if (count == 1) return {};
    return fail(message(vorn::fill("KuCoin requires exactly one of {}", join(names, ", "))));
}

void insert_required_string(json::Value& body, std::string_view name, std::string_view value) {
    body.as_object().insert_or_assign(std::string(name), json::Value(value));
}

void insert_truthy_bool(json::Value& body, std::string_view name, bool flag) {
    if (flag) body.as_object().insert_or_assign(std::string(name), json::Value(true));
}

std::string json_value_string(const json::Value& value) {
    if (value.is_null()) return {};
    if (const auto* s = value.if_string()) return *s;
    return value.dump();
}

std::optional<bool> bool_value(std::string_view text) noexcept {
    if (text == "1" || text == "true" || text == "True") return true;
    if (text == "0" || text == "false" || text == "False") return false;
    return std::nullopt;
}

std::string generate_client_oid() {
    auto now = exchange::unix_timestamp_ms();
    const std::uint64_t ms = now ? *now : 0;
    const std::uint64_t seq = CLIENT_OID_SEQUENCE.fetch_add(1, std::memory_order_relaxed);
    return concat("vorn-", std::to_string(ms), "-", std::to_string(seq));
}

std::string exchange_symbol_fallback(std::string_view symbol, bool futures) {
    const auto dash1 = symbol.find('-');
    const auto dash2 = dash1 == std::string_view::npos ? dash1 : symbol.find('-', dash1 + 1);
    if (dash2 == std::string_view::npos) return std::string(symbol);
    std::string_view base = symbol.substr(0, dash1);
    const std::string_view quote = symbol.substr(dash1 + 1, dash2 - dash1 - 1);
    if (futures) {
        if (base == "BTC") base = "XBT";
        return concat(base, quote, "M");
    }
    return concat(base, "-", quote);
}

namespace {

struct Timeframe {
    std::string_view word;
    std::string_view spot;
    std::string_view futures;  // empty: refused
};

constexpr Timeframe kTimeframes[] = {
    {"1m", "1min", "1"},     {"3m", "3min", ""},      {"5m", "5min", "5"},       {"15m", "15min", "15"},
    {"30m", "30min", "30"},  {"1h", "1hour", "60"},   {"2h", "2hour", "120"},    {"4h", "4hour", "240"},
    {"6h", "6hour", ""},     {"8h", "8hour", "480"},  {"12h", "12hour", "720"},  {"1d", "1day", "1440"},
    {"1w", "1week", "10080"}, {"1M", "1month", ""},
};

constexpr std::string_view kSpotTypes[] = {"1min",  "3min",  "5min",  "15min",  "30min", "1hour", "2hour",
                                           "4hour", "6hour", "8hour", "12hour", "1day",  "1week", "1month"};
constexpr std::uint64_t kGranularities[] = {1, 5, 15, 30, 60, 120, 240, 480, 720, 1440, 10080};

const Timeframe* timeframe(std::string_view word) {
    for (const auto& t : kTimeframes) {
        if (t.word == word) return &t;
    }
    return nullptr;
}

}  // namespace

Status normalize_spot_timeframe(Params& params) {
    for (auto& [name, value] : params) {
        if (name == "type") {
            if (std::find(std::begin(kSpotTypes), std::end(kSpotTypes), value) == std::end(kSpotTypes)) {
                return fail(message("KuCoin spot kline type is not supported"));
            }
        } else if (name == "timeframe") {
            name = "type";
            const Timeframe* t = timeframe(value);
            if (!t) return fail(message("timeframe not supported"));
            value = std::string(t->spot);
        }
    }
    return {};
}

Status normalize_futures_timeframe(Params& params) {
    for (auto& [name, value] : params) {
        if (name == "granularity") {
            auto n = exchange::parse_u64(value);
            if (!n) return fail(message("KuCoin futures granularity must be an integer number of minutes"));
            if (std::find(std::begin(kGranularities), std::end(kGranularities), *n) == std::end(kGranularities)) {
                return fail(message("KuCoin futures granularity is not supported"));
            }
        } else if (name == "timeframe") {
            name = "granularity";
            const Timeframe* t = timeframe(value);
            if (!t || t->futures.empty()) return fail(message("timeframe not supported"));
            value = std::string(t->futures);
        }
    }
    return {};
}

Result<std::string_view> fixed_or_required(const KucoinParams& p, std::optional<std::string_view> fixed,
                                           std::string_view name) {
    if (fixed) return *fixed;
    return p.required(name);
}

Result<std::string_view> order_side(const KucoinParams& p, std::optional<std::string_view> fixed) {
    VORN_TRY(side, fixed_or_required(p, fixed, "side"));
    if (side != "buy" && side != "sell") return fail_message(concat("unsupported KuCoin side: ", side));
    return side;
}

}  // namespace params
}  // namespace vorn::exchanges::kucoin
