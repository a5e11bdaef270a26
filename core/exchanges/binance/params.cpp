#include "exchanges/binance/params.hpp"

#include "exchanges/schema/text.hpp"

#include <limits>

namespace vorn::exchanges::binance {

std::expected<std::uint64_t, std::string_view> parse_u64(std::string_view text) noexcept {
    if (text.empty()) return std::unexpected(std::string_view("cannot parse integer from empty string"));
    std::size_t i = 0;
    if (text[0] == '+') {
        i = 1;
        if (text.size() == 1) return std::unexpected(std::string_view("invalid digit found in string"));
    }
    std::uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::unexpected(std::string_view("invalid digit found in string"));
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
            return std::unexpected(std::string_view("number too large to fit in target type"));
        }
        v = v * 10 + d;
    }
    return v;
}

bool is_blank(std::string_view text) noexcept { return schema::text::blank(text); }

std::optional<std::string_view> PublicParams::get(std::string_view name) const noexcept {
    for (const auto& [k, v] : pairs_) {
        if (k == name) return std::string_view(v);
    }
    return std::nullopt;
}

Result<std::string_view> PublicParams::required(std::string_view name) const {
    if (auto v = get(name)) return *v;
    return fail_message("missing required parameter: " + std::string(name));
}

std::optional<std::vector<std::string_view>> PublicParams::values(std::string_view name) const {
    std::vector<std::string_view> out;
    for (const auto& [k, v] : pairs_) {
        if (k == name) out.emplace_back(v);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

Params PublicParams::without(std::span<const std::string_view> names) const {
    Params out;
    out.reserve(pairs_.size());
    for (const auto& p : pairs_) {
        bool excluded = false;
        for (auto n : names) excluded = excluded || p.first == n;
        if (!excluded) out.push_back(p);
    }
    return out;
}

Result<std::optional<std::uint64_t>> PublicParams::u64(std::string_view name) const {
    auto v = get(name);
    if (!v) return std::optional<std::uint64_t>();
    auto parsed = parse_u64(*v);
    if (!parsed) {
        return fail_message("invalid integer parameter " + std::string(name) + ": " + std::string(parsed.error()));
    }
    return std::optional<std::uint64_t>(*parsed);
}

Status PublicParams::optional_bool(std::string_view name) const {
    auto v = get(name);
    if (!v) return {};
    for (std::string_view ok : {"true", "True", "false", "False", "0", "1"}) {
        if (*v == ok) return {};
    }
    return fail_message("invalid Binance boolean " + std::string(name) + ": " + std::string(*v));
}

Status PublicParams::optional_one_of(std::string_view name, std::span<const std::string_view> allowed) const {
    auto v = get(name);
    if (!v) return {};
    std::string joined;
    for (auto a : allowed) {
        if (*v == a) return {};
        if (!joined.empty()) joined += ", ";
        joined += a;
    }
    return fail_message("invalid Binance " + std::string(name) + ": " + std::string(*v) + "; expected one of " + joined);
}

Status PublicParams::optional_u64_range(std::string_view name, std::uint64_t min, std::uint64_t max) const {
    VORN_TRY(v, u64(name));
    if (!v) return {};
    if (*v < min || *v > max) {
        return fail_message("Binance parameter " + std::string(name) + " must be between " + std::to_string(min) +
                            " and " + std::to_string(max));
    }
    return {};
}

Status PublicParams::ensure_time_order(std::string_view start, std::string_view end) const {
    VORN_TRY(s, u64(start));
    VORN_TRY(e, u64(end));
    if (s && e && *s > *e) {
        return fail_message("Binance " + std::string(start) + " must not be after " + std::string(end));
    }
    return {};
}

Status PublicParams::ensure_allowed(std::span<const std::string_view> allowed) const {
    for (const auto& [k, v] : pairs_) {
        bool known = false;
        for (auto a : allowed) known = known || k == a;
        if (!known) return fail_message("unsupported Binance parameter: " + k);
        if (is_blank(v)) return fail_message("Binance parameter " + k + " must not be empty");
    }
    return {};
}

namespace params {

void push_optional(Params& pairs, std::string_view name, const std::optional<std::string>& value) {
    if (value) pairs.emplace_back(std::string(name), *value);
}

void push_optional(Params& pairs, std::string_view name, std::optional<std::string_view> value) {
    if (value) pairs.emplace_back(std::string(name), std::string(*value));
}

void push_optional_display(Params& pairs, std::string_view name, std::optional<std::uint64_t> value) {
    if (value) pairs.emplace_back(std::string(name), std::to_string(*value));
}

namespace {
std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}
}  // namespace

Result<std::string> normalize_order_side(std::string_view side) {
    const std::string up = ascii_upper(side);
    if (up == "BUY" || up == "SELL") return up;
    return fail_message("unsupported Binance order side: " + std::string(side));
}

VornError invalid(std::string_view reason) { return VornError::message("Binance: " + std::string(reason)); }
VornError invalid_ws(std::string_view reason) {
    return VornError::message("Binance WebSocket API: " + std::string(reason));
}

}  // namespace params

namespace trade {

Params futures_algo_params(Params pairs) {
    for (auto& [k, v] : pairs) {
        if (k == "stopPrice") k = "triggerPrice";
        else if (k == "newClientOrderId") k = "clientAlgoId";
        else if (k == "activationPrice") k = "activatePrice";
    }
    return pairs;
}

bool is_futures_conditional_order(std::string_view order_type) noexcept {
    std::string up(order_type);
    for (char& c : up) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return up == "STOP" || up == "STOP_MARKET" || up == "TAKE_PROFIT" || up == "TAKE_PROFIT_MARKET" ||
           up == "TRAILING_STOP_MARKET";
}

}  // namespace trade
}  // namespace vorn::exchanges::binance
