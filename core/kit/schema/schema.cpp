#include "kit/schema/schema.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::schema {
namespace {

using json::Value;

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Digits only (at least one), accumulated with overflow detection.
std::optional<std::uint64_t> parse_digits(std::string_view s) noexcept {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (!is_digit(c)) return std::nullopt;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// Optional "+" or "-", one or more digits, within the signed 64-bit range.
std::optional<std::int64_t> parse_i64(std::string_view s) noexcept {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    auto magnitude = parse_digits(s);
    if (!magnitude) return std::nullopt;
    constexpr std::uint64_t max_pos = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (*magnitude > max_pos + 1) return std::nullopt;
        if (*magnitude == max_pos + 1) return std::numeric_limits<std::int64_t>::min();
        return -static_cast<std::int64_t>(*magnitude);
    }
    if (*magnitude > max_pos) return std::nullopt;
    return static_cast<std::int64_t>(*magnitude);
}

// Optional "+", one or more digits, within the unsigned 64-bit range.
std::optional<std::uint64_t> parse_u64(std::string_view s) noexcept {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    return parse_digits(s);
}

bool is_array_kind(std::string_view kind) noexcept {
    return kind.ends_with("[]") || (kind.size() >= 5 && kind.starts_with("array"));
}

// A text member of a schema node, or empty.
std::string_view text_member(const Value& node, std::string_view key) noexcept {
    const Value* v = node.get(key);
    const std::string* s = v ? v->if_string() : nullptr;
    return s ? std::string_view(*s) : std::string_view();
}

bool true_member(const Value& node, std::string_view key) noexcept {
    const Value* v = node.get(key);
    return v && v->is_bool() && v->as_bool();
}

bool false_member(const Value& node, std::string_view key) noexcept {
    const Value* v = node.get(key);
    return v && v->is_bool() && !v->as_bool();
}

const Value& member_or_null(const Value& node, std::string_view key) noexcept {
    static const Value null;
    const Value* v = node.get(key);
    return v ? *v : null;
}

// A JSON number as a 64-bit float, independent of the process locale. A text
// beyond the float range becomes +-infinity (too large) or +-0 (too small).
double number_as_f64(const Value& v) {
    const std::string& t = v.number_text();
    double out = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    if (r.ec != std::errc::result_out_of_range) return out;
    const bool negative = t.starts_with('-');
    const std::string_view body = std::string_view(t).substr(negative ? 1 : 0);
    const std::size_t e = body.find_first_of("eE");
    const std::string_view mantissa = body.substr(0, e);
    // Decimal order of the first significant digit.
    const std::size_t dot = mantissa.find('.');
    const std::size_t int_len = dot == std::string_view::npos ? mantissa.size() : dot;
    long long order = 0;
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] >= '1' && mantissa[i] <= '9') {
            order = i < int_len ? static_cast<long long>(int_len - i) : -static_cast<long long>(i - int_len - 1);
            break;
        }
    }
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = body.substr(e + 1);
        const bool exp_negative = digits.starts_with('-');
        if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
        for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1000000000LL);
        if (exp_negative) exponent = -exponent;
    }
    const double magnitude = order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

Result<Value> parse_json_kind(std::string_view name, std::string_view raw) {
    auto parsed = json::parse_raw(raw);
    if (!parsed) return fail(invalid(name, "requires JSON"));
    return std::move(*parsed);
}

// The look-ahead some catalogue patterns carry ("a non-zero hexadecimal
// digit follows"). RE2 has no look-ahead, so every occurrence is dropped
// before the pattern is compiled and only the form is checked here; the
// operations that must refuse an all-zero value (Arcus's signature r and s)
// do so themselves, with their own message.
constexpr std::string_view kNonZeroLookahead = "(?=.*[1-9a-fA-F])";

Status check_pattern(std::string_view name, std::string_view text, std::string_view pattern) {
    std::string compiled;
    compiled.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.substr(i).starts_with(kNonZeroLookahead)) {
            i += kNonZeroLookahead.size();
        } else {
            compiled.push_back(pattern[i++]);
        }
    }
    RE2::Options options;
    options.set_log_errors(false);
    RE2 re(compiled, options);
    if (!re.ok()) return fail(invalid(name, "invalid embedded pattern"));
    if (!RE2::PartialMatch(text, re)) return fail(invalid(name, "has an invalid format"));
    return {};
}

bool is_uuid(std::string_view s) noexcept {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!is_digit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F')) {
            return false;
        }
    }
    return true;
}

bool type_matches(const Value& value, std::string_view type) noexcept {
    if (type == "array") return value.is_array();
    if (type == "integer") return value.is_number() && (value.as_i64() || value.as_u64());
    if (type == "boolean") return value.is_bool();
    if (type == "string") return value.is_string();
    if (type == "number") return value.is_number() || (value.is_string() && plain(value.as_string()));
    if (type == "object") return value.is_object();
    return true;
}

}  // namespace

VornError invalid(std::string_view name, std::string_view reason) {
    return VornError::message(concat(name, ": ", reason));
}

bool plain(std::string_view s) noexcept { return decimal::is_positive_plain_decimal(s) || decimal::is_plain_zero(s); }

Result<Value> decode(std::string_view name, std::string_view raw, std::string_view kind) {
    if (kind == "b" || kind == "bool" || kind == "boolean") {
        if (raw == "true") return Value(true);
        if (raw == "false") return Value(false);
        return fail(invalid(name, "requires true or false"));
    }
    if (kind == "i" || kind == "int" || kind == "long" || kind == "int64" || kind == "integer") {
        auto v = parse_i64(raw);
        if (!v) return fail(invalid(name, "requires an integer"));
        return Value::from_i64(*v);
    }
    if (kind == "uint") {
        auto v = parse_u64(raw);
        if (!v) return fail(invalid(name, "requires an unsigned integer"));
        return Value::from_u64(*v);
    }
    if (kind == "d" || kind == "decimal" || kind == "positive") {
        if (!decimal::is_positive_plain_decimal(raw)) return fail(invalid(name, "requires a positive plain decimal string"));
        return Value(raw);
    }
    if (kind == "number") {
        if (!plain(raw)) return fail(invalid(name, "requires a nonnegative plain decimal"));
        if (!json::is_json_number(raw)) return fail(invalid(name, "requires a JSON decimal"));
        return Value::number(std::string(raw));
    }
    if (kind == "json") return parse_json_kind(name, raw);
    if (is_array_kind(kind)) {
        VORN_TRY(v, parse_json_kind(name, raw));
        if (!v.is_array()) return fail(invalid(name, "has the wrong JSON type"));
        return v;
    }
    if (kind == "object") {
        VORN_TRY(v, parse_json_kind(name, raw));
        if (!v.is_object()) return fail(invalid(name, "has the wrong JSON type"));
        return v;
    }
    return Value(raw);
}

Result<Value> encode(std::string_view name, std::string_view raw, std::string_view kind) {
    return decode(name, raw, kind);
}

Result<Value> encode_shape(Value value, const Value& schema, std::string_view name) {
    if (text_member(schema, "type") == "number") {
        std::string number = value.is_string() ? std::move(value.as_string()) : value.dump();
        std::string_view digits = number;
        if (true_member(schema, "x-signed") && digits.starts_with('-')) digits.remove_prefix(1);
        if (!plain(digits)) return fail(invalid(name, "requires a plain decimal number"));
        if (!json::is_json_number(number)) return fail(invalid(name, "invalid JSON number"));
        return Value::number(std::move(number));
    }
    if (auto* object = value.if_object()) {
        const Value& properties = member_or_null(schema, "properties");
        for (std::size_t i = 0; i < object->size(); ++i) {
            const std::string& key = object->key(i);
            VORN_TRY(shaped, encode_shape(std::move(object->value(i)), member_or_null(properties, key), key));
            object->value(i) = std::move(shaped);
        }
        return value;
    }
    if (auto* array = value.if_array()) {
        const Value& items = member_or_null(schema, "items");
        for (auto& element : *array) {
            VORN_TRY(shaped, encode_shape(std::move(element), items, name));
            element = std::move(shaped);
        }
        return value;
    }
    return value;
}

Status validate_with(const Value& value, const Value& schema, std::string_view name, bool reject_unknown_fields,
                     bool reject_empty_strings) {
    VORN_TRY_VOID(input_contracts::validate(value, schema, name));
    if (!schema.is_object()) return {};

    if (const auto* all_of = member_or_null(schema, "allOf").if_array()) {
        for (const auto& sub : *all_of) {
            VORN_TRY_VOID(validate_with(value, sub, name, reject_unknown_fields, reject_empty_strings));
        }
    }

    if (const auto* one_of = member_or_null(schema, "oneOf").if_array()) {
        const Value* chosen = nullptr;
        std::size_t candidates = 0;
        const json::Object* members = value.if_object();
        for (const auto& variant : *one_of) {
            const json::Object* properties = member_or_null(variant, "properties").if_object();
            bool candidate = properties == nullptr;
            if (!candidate && members) {
                for (std::size_t i = 0; i < properties->size() && !candidate; ++i) {
                    candidate = members->contains(properties->key(i));
                }
            }
            if (candidate) {
                ++candidates;
                chosen = &variant;
            }
        }
        if (candidates != 1) return fail(invalid(name, "requires exactly one documented variant"));
        VORN_TRY_VOID(validate_with(value, *chosen, name, reject_unknown_fields, reject_empty_strings));
    }

    if (const auto* type = member_or_null(schema, "type").if_string()) {
        if (!type_matches(value, *type)) return fail(invalid(name, "has the wrong JSON type"));
    }

    if (const auto* allowed = member_or_null(schema, "enum").if_array()) {
        bool found = false;
        for (const auto& candidate : *allowed) {
            if (candidate == value) {
                found = true;
                break;
            }
        }
        if (!found) return fail(invalid(name, "is outside the allowed values"));
    }

    if (value.is_number()) {
        const double v = number_as_f64(value);
        const Value& minimum = member_or_null(schema, "minimum");
        if (minimum.is_number()) {
            const double lo = number_as_f64(minimum);
            if (v < lo || (v == lo && true_member(schema, "exclusiveMinimum"))) {
                return fail(invalid(name, "is outside the documented range"));
            }
        }
        const Value& maximum = member_or_null(schema, "maximum");
        if (maximum.is_number() && v > number_as_f64(maximum)) {
            return fail(invalid(name, "is outside the documented range"));
        }
    }

    if (const auto* array = value.if_array()) {
        const auto min_items = member_or_null(schema, "minItems").as_u64();
        const auto max_items = member_or_null(schema, "maxItems").as_u64();
        if ((min_items && array->size() < *min_items) || (max_items && array->size() > *max_items)) {
            return fail(invalid(name, "array length is outside the documented range"));
        }
        const Value& items = member_or_null(schema, "items");
        for (const auto& element : *array) {
            VORN_TRY_VOID(validate_with(element, items, name, reject_unknown_fields, reject_empty_strings));
        }
    }

    if (const auto* object = value.if_object()) {
        if (const auto* required = member_or_null(schema, "required").if_array()) {
            for (const auto& key : *required) {
                if (const auto* k = key.if_string(); k && !object->contains(*k)) {
                    return fail(invalid(*k, "required nested field is missing"));
                }
            }
        }
        const Value& properties = member_or_null(schema, "properties");
        const bool closed = reject_unknown_fields || false_member(schema, "additionalProperties");
        for (std::size_t i = 0; i < object->size(); ++i) {
            const std::string& key = object->key(i);
            const Value* declared = properties.get(key);
            if (closed && declared == nullptr) return fail(invalid(key, "unknown nested field"));
            static const Value undeclared;
            VORN_TRY_VOID(validate_with(object->value(i), declared ? *declared : undeclared, key, reject_unknown_fields,
                                        reject_empty_strings));
        }
    }

    if (const auto* s = value.if_string()) {
        if (reject_empty_strings && text::blank(*s) && !true_member(schema, "x-allow-empty")) {
            return fail(invalid(name, "has an invalid string length"));
        }
        const auto min_length = member_or_null(schema, "minLength").as_u64();
        const auto max_length = member_or_null(schema, "maxLength").as_u64();
        if (min_length || max_length) {
            const std::size_t length = text::char_count(*s);
            if ((min_length && length < *min_length) || (max_length && length > *max_length)) {
                return fail(invalid(name, "has an invalid string length"));
            }
        }
        if (const auto* pattern = member_or_null(schema, "pattern").if_string()) {
            VORN_TRY_VOID(check_pattern(name, *s, *pattern));
        }
        if (text_member(schema, "format") == "uuid" && !is_uuid(*s)) return fail(invalid(name, "requires a UUID"));
    }
    return {};
}

Status validate(const Value& value, const Value& schema, std::string_view name) {
    return validate_with(value, schema, name, false, false);
}

Result<Field> Field::read(const Value& object) {
    Field field;
    const Value* name = nullptr;
    for (std::string_view key : {"wire", "name", "key"}) {
        if ((name = object.get(key))) break;
    }
    if (!name || !name->is_string()) return fail_message("field name is required");
    field.name = name->as_string();
    for (std::string_view key : {"kind", "type"}) {
        if (const Value* kind = object.get(key)) {
            if (kind->is_string()) field.kind = kind->as_string();
            break;
        }
    }
    if (const Value* required = object.get("required"); required && required->is_bool()) {
        field.required = required->as_bool();
    }
    if (const Value* schema = object.get("schema")) field.schema = *schema;
    if (const Value* location = object.get("location"); location && location->is_string()) {
        field.location = location->as_string();
    }
    return field;
}

Result<std::vector<Field>> Field::read_list(const Value& array) {
    std::vector<Field> fields;
    if (const auto* elements = array.if_array()) {
        fields.reserve(elements->size());
        for (const auto& element : *elements) {
            VORN_TRY(field, Field::read(element));
            fields.push_back(std::move(field));
        }
    }
    return fields;
}

Result<Value> Field::encode(std::string_view raw) const {
    std::string_view kind_used = kind;
    if (text_member(schema, "format") == "decimal") {
        kind_used = "decimal";
    } else if (const Value* type = schema.get("type"); type && type->is_string()) {
        kind_used = type->as_string();
    }
    VORN_TRY(value, decode(name, raw, kind_used));
    if (schema.is_null()) return value;
    VORN_TRY(shaped, encode_shape(std::move(value), schema, name));
    VORN_TRY_VOID(validate_with(shaped, schema, name, false, false));
    return shaped;
}

Result<Value> request(const std::vector<Field>& fields, const Params& params) {
    json::Object object;
    object.reserve(params.size());
    for (const auto& [name, raw] : params) {
        const Field* field = nullptr;
        for (const auto& candidate : fields) {
            if (candidate.name == name) {
                field = &candidate;
                break;
            }
        }
        if (!field) return fail(invalid(name, "unknown parameter"));
        if (field->required && text::blank(raw)) return fail(invalid(name, "required parameter is empty"));
        VORN_TRY(value, field->encode(raw));
        if (object.contains(name)) return fail(invalid(name, "duplicate parameter"));
        object.push_back(name, std::move(value));
    }
    for (const auto& field : fields) {
        if (field.required && !object.contains(field.name)) {
            return fail(invalid(field.name, "required parameter is missing"));
        }
    }
    return Value(std::move(object));
}

Result<Value> request_in_schema_order(const std::vector<Field>& fields, const Params& params) {
    VORN_TRY(built, request(fields, params));
    auto& members = built.as_object();
    json::Object ordered;
    ordered.reserve(members.size());
    for (const auto& field : fields) {
        const std::size_t i = members.index_of(field.name);
        if (i != json::Object::npos && !ordered.contains(field.name)) {
            ordered.push_back(field.name, std::move(members.value(i)));
        }
    }
    return Value(std::move(ordered));
}

std::string form(const Params& pairs, bool keep_brackets) {
    std::string out;
    std::string name;
    bool first = true;
    for (const auto& [key, value] : pairs) {
        if (!first) out.push_back('&');
        first = false;
        name.clear();
        url::form_encode_to(name, key);
        if (keep_brackets) {
            std::string restored;
            restored.reserve(name.size());
            for (std::size_t i = 0; i < name.size();) {
                if (name.compare(i, 3, "%5B") == 0) {
                    restored.push_back('[');
                    i += 3;
                } else {
                    restored.push_back(name[i++]);
                }
            }
            name.clear();
            for (std::size_t i = 0; i < restored.size();) {
                if (restored.compare(i, 3, "%5D") == 0) {
                    name.push_back(']');
                    i += 3;
                } else {
                    name.push_back(restored[i++]);
                }
            }
        }
        out.append(name);
        out.push_back('=');
        url::form_encode_to(out, value);
    }
    return out;
}

}  // namespace vorn::exchanges::schema
