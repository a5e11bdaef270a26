/*
 * Gives ExtendedParams its look-ups and checks over the raw (name, value) pairs, and gives the
 * params helpers their readers for fields of parsed JSON bodies. Most single-value checks go to
 * exchange::ParamView, which is built over the pairs with kParamTexts so its messages carry the
 * Extended wording. The checks written here walk pairs_ themselves: repeated ranges, path
 * segments, name groups and body parsing. Each required_ variant first calls required(), which
 * refuses a missing or blank value, and then uses its optional_ counterpart. A decimal's syntax is
 * checked on the trimmed text, and its value is read from the untrimmed text.
 */
#include "exchanges/extended/params.hpp"

#include <algorithm>
#include <cmath>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::extended {

namespace {

using text::blank;

bool listed(std::span<const std::string_view> names, std::string_view name) noexcept {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::span<const std::string_view> span_of(Names names) noexcept { return {names.begin(), names.size()}; }

VornError message(std::string_view pattern, std::initializer_list<std::string_view> args) {
    return VornError::message(vorn::fill(pattern, args));
}

// Counts names, not pairs. A name given twice counts once: pairs a=1 and a=2 checked against {a,
// b} give 1, so ensure_exactly_one passes.
std::size_t count_present(const Params& pairs, Names names) {
    std::size_t n = 0;
    for (std::string_view name : names) {
        if (std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == name; })) ++n;
    }
    return n;
}

}  // namespace

// The order of the names decides, not the order of the pairs. With names {x, y} and pairs y=2 then
// x=1, the result is "1".
std::optional<std::string_view> ExtendedParams::get_any(Names names) const noexcept {
    for (std::string_view name : names) {
        if (auto v = get(name)) return v;
    }
    return std::nullopt;
}

// An existing pair of the same name stays ahead of the new one, so get(name) still returns the old
// value.
ExtendedParams ExtendedParams::with(std::string_view name, std::string_view value) const {
    Params out = pairs_;
    out.emplace_back(std::string(name), std::string(value));
    return ExtendedParams(std::move(out));
}

Status ExtendedParams::optional_u64_range(std::string_view name, std::uint64_t min, std::uint64_t max) const {
    return view().u64_range(name, min, max);
}

Status ExtendedParams::required_u64_range(std::string_view name, std::uint64_t min, std::uint64_t max) const {
    VORN_TRY_VOID(required(name));
    return optional_u64_range(name, min, max);
}

// Unlike optional_u64_range, every pair of the name is read, and the first bad one reports. With
// min 1, max 10 and pairs "5", "11", the second pair fails the range. A name with no pair passes.
Status ExtendedParams::repeated_u64_range(std::string_view name, std::uint64_t min, std::uint64_t max) const {
    for (const auto& [k, v] : pairs_) {
        if (k != name) continue;
        auto n = exchange::parse_u64(v);
        if (!n) return fail(message(kParamTexts.integer, {name, n.error()}));
        if (*n < min || *n > max) {
            return fail(message(kParamTexts.range, {name, std::to_string(min), std::to_string(max)}));
        }
    }
    return {};
}

Status ExtendedParams::required_one_of(std::string_view name, Names allowed) const {
    VORN_TRY_VOID(required(name));
    return optional_one_of(name, allowed);
}

Status ExtendedParams::optional_bool(std::string_view name) const {
    // The parsed boolean is thrown away; only whether it can be read matters here.
    VORN_TRY_VOID(view().boolean(name));
    return {};
}

Status ExtendedParams::required_positive_decimal(std::string_view name) const {
    VORN_TRY(value, required(name));
    return params::validate_positive_decimal(name, value);
}

Result<std::string_view> ExtendedParams::path_segment(std::string_view name) const {
    VORN_TRY(value, required(name));
    // The character set alone leaves out "/", "%", "?" and white space, so a value cannot add path
    // segments, escapes or a query.
    const bool chars_ok = std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
    if (!chars_ok || value == "." || value == "..") {
        return fail(message("invalid Extended path parameter {}: {}", {name, value}));
    }
    return value;
}

Result<std::string_view> ExtendedParams::first_required(Names names) const {
    for (std::string_view name : names) {
        auto value = get(name);
        if (!value) continue;
        // A blank value under the first name that is present fails at once and does not fall
        // through to later names. With a="" and b="x" for {a, b}, this fails.
        if (blank(*value)) return fail(message(kParamTexts.blank, {params::or_list(names)}));
        return *value;
    }
    return fail(exchange::missing_parameter(params::or_list(names)));
}

Status ExtendedParams::ensure_at_most_one(Names names) const {
    if (count_present(pairs_, names) > 1) return fail(message("specify at most one of {}", {params::or_list(names)}));
    return {};
}

Status ExtendedParams::ensure_exactly_one(Names names) const {
    if (count_present(pairs_, names) != 1) return fail(message("specify exactly one of {}", {params::or_list(names)}));
    return {};
}

Result<std::optional<json::Value>> ExtendedParams::body_optional() const {
    // Giving both "body" and "order" fails before any parsing happens. Otherwise get_any prefers
    // "body".
    VORN_TRY_VOID(ensure_at_most_one({"body", "order"}));
    auto text = get_any({"body", "order"});
    // No body is a success that holds nothing; body_required turns this case into an error.
    if (!text) return std::optional<json::Value>{};
    auto parsed = json::parse_raw(*text);
    if (!parsed) return fail(message("invalid JSON body: {}", {parsed.error()}));
    return std::optional<json::Value>(std::move(*parsed));
}

Result<json::Value> ExtendedParams::body_required() const {
    VORN_TRY(body, body_optional());
    if (!body) return fail_message("missing required parameter: body or order JSON");
    return std::move(*body);
}

namespace params {

// {"a", "b", "c"} gives "a or b or c". An empty list gives an empty string.
std::string or_list(std::span<const std::string_view> names) {
    std::string out;
    for (std::string_view n : names) {
        if (!out.empty()) out += " or ";
        out += n;
    }
    return out;
}

std::string or_list(Names names) { return or_list(span_of(names)); }

Result<const json::Object*> body_object(const json::Value& value, std::string_view label) {
    const json::Object* object = value.if_object();
    if (!object) return fail(message("Extended {} must be a JSON object", {label}));
    return object;
}

// Keys are checked in the object's own order, and the first key not listed is named in the
// message. An empty object passes.
Status object_allowed(const json::Object& object, Names allowed) {
    for (std::size_t i = 0; i < object.size(); ++i) {
        if (!listed(span_of(allowed), object.key(i))) {
            return fail(message("unsupported Extended JSON field: {}", {object.key(i)}));
        }
    }
    return {};
}

Result<const json::Value*> object_required(const json::Object& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (!value) return fail(message("missing required JSON field: {}", {key}));
    // Only null and a blank string count as empty. 0, false, an empty array and an empty object
    // all pass.
    if (value->is_null() || (value->is_string() && blank(value->as_string()))) {
        return fail(message("Extended JSON field {} must not be empty", {key}));
    }
    return value;
}

Result<const json::Object*> required_object(const json::Object& object, std::string_view key,
                                            std::string_view not_object) {
    VORN_TRY(value, object_required(object, key));
    // The not_object text is used word for word; no field name is filled into it.
    if (!value->is_object()) return fail_message(std::string(not_object));
    return &value->as_object();
}

Result<std::optional<std::string_view>> json_string(const json::Object& object, std::string_view key, bool required) {
    const json::Value* value = object.find(key);
    if (!value) {
        if (required) return fail(message("missing required JSON field: {}", {key}));
        return std::optional<std::string_view>{};
    }
    const std::string* text = value->if_string();
    if (!text) return fail(message("Extended JSON field {} must be a string", {key}));
    // A string of only white space is refused, but a valid value is returned untrimmed,
    // surrounding spaces included.
    if (blank(*text)) return fail(message("Extended JSON field {} must not be empty", {key}));
    return std::optional<std::string_view>(*text);
}

Result<std::string_view> json_string(const json::Object& object, std::string_view key) {
    VORN_TRY(text, json_string(object, key, true));
    return *text;
}

Result<std::optional<std::uint64_t>> json_u64(const json::Object& object, std::string_view key, bool required) {
    const json::Value* value = object.find(key);
    if (!value) {
        if (required) return fail(message("missing required JSON field: {}", {key}));
        return std::optional<std::uint64_t>{};
    }
    std::optional<std::uint64_t> n;
    if (value->is_number()) {
        n = value->as_u64();
    } else if (const std::string* text = value->if_string()) {
        if (auto parsed = exchange::parse_u64(*text)) n = *parsed;
    }
    // One message covers every failure here: a string that parse_u64 rejects, and a boolean,
    // array, object or null, which leave n empty.
    if (!n) return fail(message("Extended JSON field {} must be a non-negative integer", {key}));
    return n;
}

Result<std::uint64_t> json_u64(const json::Object& object, std::string_view key) {
    VORN_TRY(n, json_u64(object, key, true));
    return *n;
}

Result<std::optional<bool>> json_bool(const json::Object& object, std::string_view key) {
    const json::Value* value = object.find(key);
    // Only absence gives none. A present null is not a boolean, so it fails.
    if (!value) return std::optional<bool>{};
    const bool* b = value->if_bool();
    if (!b) return fail(message("Extended JSON field {} must be a boolean", {key}));
    return std::optional<bool>(*b);
}

namespace {

bool all_digits(std::string_view s) noexcept {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Traced: "-1.5" and ".5" pass. "5." fails, because it has a point with no digits after it. "" and
// "+" fail, because they have no digits at all. "1.2.3" fails, because its fraction "2.3" is not
// all digits.
bool decimal_syntax(std::string_view t) noexcept {
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    const auto point = t.find('.');
    const std::string_view whole = t.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
    if (!all_digits(whole) || !all_digits(fraction)) return false;  // also a second point
    if (whole.empty() && fraction.empty()) return false;
    return point == std::string_view::npos || !fraction.empty();
}

// The decimal syntax, then the untrimmed text as a double.
Result<double> read_decimal(std::string_view label, std::string_view text) {
    // Surrounding white space passes the syntax check. Whether parse_f64 then accepts it decides
    // the outcome.
    VORN_TRY_VOID(validate_decimal(label, text));
    auto value = exchange::parse_f64(text);
    if (!value) return fail(message("invalid Extended decimal {}: {}", {label, value.error()}));
    return *value;
}

}  // namespace

Status validate_decimal(std::string_view label, std::string_view text) {
    const std::string_view trimmed = text::trim(text);
    if (!decimal_syntax(trimmed)) return fail(message("invalid Extended decimal {}: {}", {label, trimmed}));
    return {};
}

Status validate_positive_decimal(std::string_view label, std::string_view text) {
    VORN_TRY(value, read_decimal(label, text));
    // Zero and "-0" pass the syntax check but fail here, because 0.0 > 0 and -0.0 > 0 are both
    // false.
    if (!std::isfinite(value) || !(value > 0)) {
        return fail(message("Extended parameter {} must be greater than zero", {label}));
    }
    return {};
}

Status validate_non_negative_decimal(std::string_view label, std::string_view text) {
    VORN_TRY(value, read_decimal(label, text));
    // "-0" passes: it reads as -0.0, and -0.0 < 0 is false.
    if (!std::isfinite(value) || value < 0) return fail(message("Extended parameter {} must not be negative", {label}));
    return {};
}

std::string path_with_id(std::string_view base, std::string_view id) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    // Trailing slashes are stripped first: base "a/b//" with id "7" gives "a/b/7", and base "/"
    // gives "/7". The id itself is neither checked nor encoded.
    return concat(base, "/", id);
}

}  // namespace params
}  // namespace vorn::exchanges::extended
