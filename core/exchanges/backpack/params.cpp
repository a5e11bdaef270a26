#include "exchanges/backpack/params.hpp"

#include <algorithm>

#include "error/text.hpp"
#include "kit/numbers.hpp"

namespace vorn::exchanges::backpack {

namespace {

bool listed(NameList names, std::string_view name) noexcept {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string joined(NameList names, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += separator;
        out += names[i];
    }
    return out;
}

}  // namespace

std::optional<std::string_view> BackpackParams::get_any(NameList names) const noexcept {
    for (std::string_view name : names) {
        if (auto v = get(name)) return v;
    }
    return std::nullopt;
}

std::optional<bool> BackpackParams::flag(std::string_view name) const noexcept {
    auto v = get(name);
    if (!v) return std::nullopt;
    if (*v == "1" || *v == "true" || *v == "True") return true;
    if (*v == "0" || *v == "false" || *v == "False") return false;
    return std::nullopt;
}

Result<std::string_view> BackpackParams::required_any(Names names) const {
    const NameList list(names.begin(), names.size());
    if (auto v = get_any(list)) return *v;
    return fail(exchange::missing_parameter(joined(list, " or ")));
}

Status BackpackParams::ensure_exactly_one(NameList names) const {
    std::size_t count = 0;
    for (std::string_view name : names) count += has(name) ? 1 : 0;
    if (count != 1) return fail_message(fill("specify exactly one of {}", joined(names, " or ")));
    return {};
}

Status BackpackParams::optional_bool(std::string_view name) const {
    auto v = get(name);
    if (v && !flag(name)) return fail(error(kParamTexts.boolean, {name, *v}));
    return {};
}

Status BackpackParams::optional_i64(std::string_view name) const {
    VORN_TRY_VOID(i64(name));
    return {};
}

Status BackpackParams::optional_i64_range(std::string_view name, std::int64_t min, std::int64_t max) const {
    VORN_TRY(n, i64(name));
    if (n && (*n < min || *n > max)) {
        return fail(error(kParamTexts.range, {name, std::to_string(min), std::to_string(max)}));
    }
    return {};
}

Status BackpackParams::ensure_time_order(std::string_view start, std::string_view end) const {
    VORN_TRY(from, i64(start));
    VORN_TRY(to, i64(end));
    if (from && to && *to < *from) return fail(error(kParamTexts.order, {start, end}));
    return {};
}

json::Value BackpackParams::body(NameList strings, NameList integers, NameList booleans) const {
    json::Value out{json::Object()};
    for (std::string_view name : strings) params::insert_optional_string(out, name, get(name));
    for (std::string_view name : integers) params::insert_optional_integer(out, name, get(name));
    for (std::string_view name : booleans) {
        if (auto b = flag(name)) out.as_object().insert_or_assign(std::string(name), json::Value(*b));
    }
    return out;
}

Result<Params> BackpackParams::from_json_object(const json::Object& object) {
    Params out;
    out.reserve(object.size());
    for (std::size_t i = 0; i < object.size(); ++i) {
        const json::Value& v = object.value(i);
        if (const std::string* s = v.if_string()) {
            out.emplace_back(object.key(i), *s);
        } else if (const bool* b = v.if_bool()) {
            out.emplace_back(object.key(i), *b ? "true" : "false");
        } else if (v.is_number()) {
            out.emplace_back(object.key(i), v.number_text());
        } else {
            return fail_message(fill("Backpack batch order field {} must be a scalar", object.key(i)));
        }
    }
    return out;
}

namespace params {

VornError invalid(std::string_view message) { return exchange::invalid(kParamTexts, message); }

void insert_optional_string(json::Value& object, std::string_view key, std::optional<std::string_view> value) {
    if (value) object.as_object().insert_or_assign(std::string(key), json::Value(*value));
}

void insert_required_string(json::Value& object, std::string_view key, std::string_view value) {
    object.as_object().insert_or_assign(std::string(key), json::Value(value));
}

void insert_optional_integer(json::Value& object, std::string_view key, std::optional<std::string_view> value) {
    if (!value) return;
    if (auto n = exchange::parse_i64(*value)) {
        object.as_object().insert_or_assign(std::string(key), json::Value::from_i64(*n));
    } else {
        object.as_object().insert_or_assign(std::string(key), json::Value(*value));
    }
}

Params signature_pairs_from_value(const json::Object& object) {
    Params out;
    out.reserve(object.size());
    for (std::size_t i = 0; i < object.size(); ++i) {
        const json::Value& v = object.value(i);
        switch (v.type()) {
            case json::Type::Null: break;
            case json::Type::String: out.emplace_back(object.key(i), v.as_string()); break;
            case json::Type::Bool: out.emplace_back(object.key(i), v.as_bool() ? "true" : "false"); break;
            case json::Type::Number: out.emplace_back(object.key(i), v.number_text()); break;
            case json::Type::Array:
            case json::Type::Object: out.emplace_back(object.key(i), v.dump()); break;
        }
    }
    return out;
}

Groups signature_payload_from_value(const json::Value& value) {
    Groups out;
    if (const json::Array* items = value.if_array()) {
        out.reserve(items->size());
        for (const auto& item : *items) {
            const json::Object* object = item.if_object();
            out.push_back(object ? signature_pairs_from_value(*object) : Params{});
        }
    } else if (const json::Object* object = value.if_object()) {
        out.push_back(signature_pairs_from_value(*object));
    }
    return out;
}

}  // namespace params
}  // namespace vorn::exchanges::backpack
