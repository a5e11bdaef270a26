#include "exchanges/mexc/params.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::mexc {

namespace {

bool listed(std::span<const std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

json::Object MexcParams::body(std::span<const std::string_view> keys, std::span<const std::string_view> numeric,
                              std::span<const std::string_view> boolean) const {
    json::Object out;
    for (auto key : keys) {
        const auto value = get(key);
        if (!value) continue;
        out.insert_or_assign(std::string(key), params::body_value(*value, listed(numeric, key), listed(boolean, key)));
    }
    return out;
}

namespace params {

json::Value body_value(std::string_view text, bool numeric, bool boolean) {
    if (boolean) {
        if (text == "1" || text == "true" || text == "True" || text == "TRUE") return json::Value(true);
        if (text == "0" || text == "false" || text == "False" || text == "FALSE") return json::Value(false);
        return json::Value(std::string(text));
    }
    if (numeric && !text.empty()) {
        if (auto i = exchange::parse_i64(text)) return json::Value::from_i64(*i);
        double d = 0;
        const char* begin = text.data();
        const char* end = text.data() + text.size();
        if (*begin == '+') ++begin;
        auto [ptr, ec] = std::from_chars(begin, end, d);
        if (begin != end && ec == std::errc() && ptr == end && std::isfinite(d)) return json::Value::from_f64(d);
    }
    return json::Value(std::string(text));
}

void insert_number(json::Object& body, std::string_view key, std::int64_t value) {
    body.insert_or_assign(std::string(key), json::Value::from_i64(value));
}

void insert_optional_string(json::Object& body, std::string_view key, std::optional<std::string_view> value) {
    if (value) body.insert_or_assign(std::string(key), json::Value(std::string(*value)));
}

Status validate_enum(const Params& pairs, std::string_view name, std::span<const std::string_view> allowed) {
    const auto value = MexcParams(pairs).get(name);
    if (!value || listed(allowed, *value)) return {};
    return fail_message(fill("unsupported MEXC {}: {}", name, *value));
}

Status validate_enum(const Params& pairs, std::string_view name, Names allowed) {
    return validate_enum(pairs, name, std::span(allowed.begin(), allowed.size()));
}

Status require_paired(const Params& pairs, std::string_view first, std::string_view second) {
    const MexcParams p(pairs);
    if (p.has(first) == p.has(second)) return {};
    return fail_message(fill("MEXC parameters {} and {} must be provided together", first, second));
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) noexcept {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

Status validate_u64_range(const Params& pairs, std::string_view name, std::uint64_t min, std::uint64_t max) {
    const auto text = MexcParams(pairs).get(name);
    if (!text) return {};
    const auto value = parse_unsigned(*text);
    if (!value) return fail_message(fill("MEXC parameter {} must be an integer", name));
    if (*value < min || *value > max) {
        return fail_message(
            fill("MEXC parameter {} must be between {} and {}", name, std::to_string(min), std::to_string(max)));
    }
    return {};
}

Status require_one_identifier(const Params& pairs, Names names) {
    const MexcParams p(pairs);
    for (auto name : names) {
        if (auto value = p.get(name); value && !text::blank(*value)) return {};
    }
    std::string joined;
    for (auto name : names) {
        if (!joined.empty()) joined += ", ";
        joined += name;
    }
    return fail_message(fill("one of {} is required", joined));
}

void add_pagination_defaults(Params& pairs) {
    const MexcParams p(pairs);
    const bool has_num = p.has("page_num");
    const bool has_size = p.has("page_size");
    if (!has_num) pairs.emplace_back("page_num", "1");
    if (!has_size) pairs.emplace_back("page_size", "20");
}

std::string exchange_symbol_fallback(std::string_view symbol, std::string_view separator) {
    const std::size_t first = symbol.find('-');
    if (first == std::string_view::npos) return std::string(symbol);
    const std::size_t second = symbol.find('-', first + 1);
    if (second == std::string_view::npos) return std::string(symbol);
    return concat(symbol.substr(0, first), separator, symbol.substr(first + 1, second - first - 1));
}

VornError invalid(std::string_view detail) { return exchange::invalid(kParamTexts, detail); }

Result<std::string> path_segment(std::string_view name, std::string_view value) {
    auto segment = url::path_segment(value);
    if (!segment) return fail(invalid(fill("invalid path value for {}", name)));
    return std::move(*segment);
}

}  // namespace params
}  // namespace vorn::exchanges::mexc
