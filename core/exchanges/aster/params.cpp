#include "exchanges/aster/params.hpp"

#include <charconv>
#include <cmath>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::aster::params {
namespace {

using text::blank;
using text::trim;

Status message(std::string text) { return std::unexpected(VornError::message(std::move(text))); }

std::string bound_text(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string out(buf, ec == std::errc() ? end : buf);
    // Shortest fixed form already; drop a trailing ".0" should one appear.
    if (out.size() > 2 && out.ends_with(".0")) out.resize(out.size() - 2);
    return out;
}

Status check_float(std::string_view name, std::string_view value, std::optional<double>& out) {
    auto parsed = exchange::parse_f64(value);
    if (!parsed) return message(fill("invalid Aster decimal {}: {}", name, "invalid float literal"));
    out = *parsed;
    return {};
}

std::size_t count_present(const AsterParams& p, Names names) {
    std::size_t n = 0;
    for (auto name : names) n += p.has(name) ? 1 : 0;
    return n;
}

}  // namespace

std::string join(NameSpan names, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += sep;
        out += names[i];
    }
    return out;
}

Result<std::string_view> AsterParams::required_any(NameSpan names) const {
    for (auto name : names) {
        if (auto v = get(name)) {
            if (blank(*v)) return fail_message(fill("Aster parameter {} must not be empty", join(names, " or ")));
            return *v;
        }
    }
    return fail_message(fill("missing required parameter: {}", join(names, " or ")));
}

Status AsterParams::optional_bool(std::string_view name) const {
    auto v = get(name);
    if (!v) return {};
    if (text::ascii_iequals(*v, "true") || text::ascii_iequals(*v, "false")) return {};
    return message(fill("invalid Aster boolean {}: {}", name, *v));
}

Status AsterParams::optional_decimal(std::string_view name) const {
    auto v = get(name);
    if (!v) return {};
    return validate_decimal(name, *v);
}

Status AsterParams::optional_non_negative_decimal(std::string_view name) const {
    auto v = get(name);
    if (!v) return {};
    VORN_TRY_VOID(validate_decimal(name, *v));
    if (v->starts_with('-')) return message(fill("Aster parameter {} must not be negative", name));
    return {};
}

Status AsterParams::optional_decimal_range(std::string_view name, double min, double max) const {
    auto v = get(name);
    if (!v) return {};
    VORN_TRY_VOID(validate_decimal(name, *v));
    std::optional<double> number;
    VORN_TRY_VOID(check_float(name, *v, number));
    if (!std::isfinite(*number) || *number < min || *number > max) {
        return message(fill("Aster parameter {} must be between {} and {}", name, bound_text(min), bound_text(max)));
    }
    return {};
}

Status AsterParams::required_positive_decimal(std::string_view name) const {
    VORN_TRY(v, required(name));
    VORN_TRY_VOID(validate_decimal(name, v));
    std::optional<double> number;
    VORN_TRY_VOID(check_float(name, v, number));
    if (!std::isfinite(*number) || !(*number > 0.0)) {
        return message(fill("Aster parameter {} must be greater than zero", name));
    }
    return {};
}

Status AsterParams::required_u64_range(std::string_view name, std::uint64_t min, std::uint64_t max) const {
    VORN_TRY_VOID(required(name));
    return optional_u64_range(name, min, max);
}

Status AsterParams::required_one_of(std::string_view name, NameSpan allowed) const {
    VORN_TRY_VOID(required(name));
    return optional_one_of(name, allowed);
}

Status AsterParams::ensure_absent_with(std::string_view name, Names others) const {
    if (!has(name)) return {};
    for (auto o : others) {
        if (has(o)) return message(fill("Aster parameter {} cannot be combined with {}", name, join(span(others), " or ")));
    }
    return {};
}

Status AsterParams::ensure_at_most_one(Names names) const {
    if (count_present(*this, names) >= 2) return message(fill("specify at most one of {}", join(span(names), " or ")));
    return {};
}

Status AsterParams::ensure_exactly_one(Names names) const {
    if (count_present(*this, names) != 1) return message(fill("specify exactly one of {}", join(span(names), " or ")));
    return {};
}

Status AsterParams::ensure_time_order(std::string_view first, std::string_view second) const {
    VORN_TRY(a, u64(first));
    VORN_TRY(b, u64(second));
    if (a && b && *a > *b) return message(fill("Aster {} must not be after {}", first, second));
    return {};
}

Status AsterParams::ensure_max_time_span(std::string_view first, std::string_view second, std::uint64_t max_ms) const {
    VORN_TRY_VOID(ensure_time_order(first, second));
    VORN_TRY(a, u64(first));
    VORN_TRY(b, u64(second));
    if (a && b && *b - *a > max_ms) {
        return message(fill("Aster {}/{} range exceeds {} milliseconds", first, second, std::to_string(max_ms)));
    }
    return {};
}

Result<Params> AsterParams::from_json_object(const json::Object& object) {
    Params out;
    out.reserve(object.size());
    for (std::size_t i = 0; i < object.size(); ++i) {
        const json::Value& v = object.value(i);
        if (v.is_string()) {
            out.emplace_back(object.key(i), v.as_string());
        } else if (v.is_bool()) {
            out.emplace_back(object.key(i), v.as_bool() ? "true" : "false");
        } else if (v.is_number()) {
            out.emplace_back(object.key(i), v.number_text());
        } else {
            return fail_message(fill("Aster order field {} must be a scalar", object.key(i)));
        }
    }
    return out;
}

Status validate_decimal(std::string_view name, std::string_view value) {
    std::string_view t = trim(value);
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
    auto bad = [&] { return message(fill("invalid Aster decimal {}: {}", name, t)); };
    auto dot = t.find('.');
    std::string_view whole = t.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
    auto digits = [](std::string_view s) {
        for (char c : s) {
            if (c < '0' || c > '9') return false;
        }
        return true;
    };
    if (!digits(whole)) return bad();
    if (dot != std::string_view::npos && (fraction.empty() || !digits(fraction))) return bad();
    if (whole.empty() && fraction.empty()) return bad();
    return {};
}

VornError invalid(std::string_view text) { return exchange::invalid(kParamTexts, text); }

std::string json_value_string(const json::Value& value) {
    if (const std::string* s = value.if_string()) return *s;
    return value.dump();
}

}  // namespace vorn::exchanges::aster::params
