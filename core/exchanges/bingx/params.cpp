#include "exchanges/bingx/params.hpp"

#include <algorithm>
#include <cmath>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "kit/params.hpp"
#include "exchanges/bingx/signing.hpp"
#include "json/value.hpp"
#include "order_side/order_side.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bingx {

BingxParams BingxParams::from_pairs(Params pairs) {
    std::erase_if(pairs, [](const auto& p) {
        return (p.first == "stopLoss" || p.first == "takeProfit") && text::blank(p.second);
    });
    return BingxParams(std::move(pairs));
}

Result<std::string_view> BingxParams::required_any(Names names) const {
    std::string joined;
    for (auto name : names) {
        if (auto value = get(name); value && !text::blank(*value)) return *value;
        if (!joined.empty()) joined += " or ";
        joined += name;
    }
    return fail(exchange::missing_parameter(joined));
}

Params BingxParams::only(std::span<const std::string_view> names) const {
    Params out;
    for (const auto& [name, value] : pairs_) {
        if (std::find(names.begin(), names.end(), name) == names.end()) continue;
        out.emplace_back(name == "type_" ? std::string("type") : name, value);
    }
    return out;
}

namespace params {

Status validate_bool(const BingxParams& p, std::string_view name) {
    auto v = p.get(name);
    if (!v || *v == "true" || *v == "True" || *v == "false" || *v == "False") return {};
    return fail_message(fill("BingX parameter {} must be true or false", name));
}

Status validate_enum(const BingxParams& p, std::string_view name, std::span<const std::string_view> allowed) {
    return p.view().one_of(name, allowed);
}

Status validate_client_id(const BingxParams& p, std::string_view name, bool strict) {
    auto v = p.get(name);
    if (!v) return {};
    const std::size_t chars = text::char_count(*v);
    bool ok = chars >= 1 && chars <= 40;
    if (ok && strict) {
        ok = std::all_of(v->begin(), v->end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        });
    }
    if (ok) return {};
    return fail_message(fill("BingX parameter {} must be 1-40 characters{}", name,
                             strict ? " using only letters, numbers, and underscores" : ""));
}

Status validate_u64_range(const BingxParams& p, std::string_view name, std::uint64_t min, std::uint64_t max) {
    return p.view().u64_range(name, min, max);
}

Status validate_time_range(const BingxParams& p, std::string_view start, std::string_view end,
                           std::optional<std::uint64_t> max_span) {
    VORN_TRY(s, p.view().u64(start));
    VORN_TRY(e, p.view().u64(end));
    if (!s || !e) return {};
    if (*e < *s) return fail_message(fill("BingX parameter {} must be greater than or equal to {}", end, start));
    if (max_span && *e - *s > *max_span) {
        return fail_message(fill("BingX time range between {} and {} is too large", start, end));
    }
    return {};
}

Status validate_json_object(const BingxParams& p, std::string_view name) {
    auto v = p.get(name);
    if (!v) return {};
    auto parsed = json::parse(*v);
    if (parsed && parsed->is_object()) return {};
    return fail_message(fill("BingX parameter {} must be a JSON object", name));
}

Status validate_page_window(const BingxParams& p, std::string_view page, std::string_view size,
                            std::uint64_t default_page, std::uint64_t default_size, std::uint64_t max) {
    VORN_TRY(pg, p.view().u64(page));
    VORN_TRY(sz, p.view().u64(size));
    const std::uint64_t a = pg.value_or(default_page);
    const std::uint64_t b = sz.value_or(default_size);
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) product = UINT64_MAX;
    if (product <= max) return {};
    return fail_message(fill("BingX requires {} * {} <= {}", page, size, std::to_string(max)));
}

Status validate_positive_number(const BingxParams& p, std::string_view name) {
    auto v = p.get(name);
    if (!v) return {};
    auto n = exchange::parse_f64(*v);
    if (n && std::isfinite(*n) && *n > 0.0) return {};
    return fail_message(fill("BingX parameter {} must be a positive finite number", name));
}

Status require_one_identifier(const BingxParams& p, Names names) {
    std::string joined;
    for (auto name : names) {
        if (auto v = p.get(name); v && !text::blank(*v)) return {};
        if (!joined.empty()) joined += ", ";
        joined += name;
    }
    return fail_message(fill("one of {} is required", joined));
}

Status require_pair_or_identifier(const BingxParams& p, std::string_view first, std::string_view second,
                                  std::string_view identifier) {
    auto given = [&](std::string_view n) {
        auto v = p.get(n);
        return v && !text::blank(*v);
    };
    if (given(identifier) || (given(first) && given(second))) return {};
    return fail_message(fill("BingX requires either {} or both {} and {}", identifier, first, second));
}

std::string bool_or_string(std::string_view t) {
    if (t == "True") return "true";
    if (t == "False") return "false";
    return std::string(t);
}

Result<std::string> normalize_side(std::string_view t) {
    VORN_TRY(side, OrderSide::parse(t));
    VORN_TRY(text, side.to_exchange("bingx"));
    return std::string(text);
}

std::string comma_list(std::string_view t) {
    auto parsed = json::parse(t);
    if (!parsed || !parsed->is_array()) return std::string(t);
    std::string out;
    bool first = true;
    for (const auto& e : parsed->as_array()) {
        if (!first) out.push_back(',');
        first = false;
        out += json_value_string(e);
    }
    return out;
}

std::string python_list_string(std::string_view t) {
    auto parsed = json::parse(t);
    if (parsed && parsed->is_array()) return concat("[", comma_list(t), "]");
    std::string out;
    for (char c : t) {
        if (c != ' ' && c != '\'') out.push_back(c);
    }
    return out;
}

std::string exchange_symbol_fallback(std::string_view product_symbol) {
    const std::size_t first = product_symbol.find('-');
    if (first == std::string_view::npos) return std::string(product_symbol);
    const std::size_t second = product_symbol.find('-', first + 1);
    if (second == std::string_view::npos) return std::string(product_symbol);
    return std::string(product_symbol.substr(0, second));
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        out.push_back(text.substr(0, space));
        if (space == std::string_view::npos) break;
        text.remove_prefix(space + 1);
    }
    return out;
}

VornError invalid(std::string_view t) { return exchange::invalid(kParamTexts, t); }

}  // namespace params
}  // namespace vorn::exchanges::bingx
