#include "exchanges/bitget/params.hpp"

#include <algorithm>

#include "error/text.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bitget {

bool NameList::contains(std::string_view name) const noexcept {
    for (std::string_view n : *this) {
        if (n == name) return true;
    }
    return false;
}

Status BitgetParams::ensure_allowed(std::span<const std::string_view> allowed, bool product_symbol) const {
    return allowed_if([&](std::string_view name) {
        return (product_symbol && name == "product_symbol") ||
               std::find(allowed.begin(), allowed.end(), name) != allowed.end();
    });
}

Status BitgetParams::ensure_allowed(NameList allowed, bool product_symbol) const {
    return allowed_if(
        [&](std::string_view name) { return (product_symbol && name == "product_symbol") || allowed.contains(name); });
}

json::Value BitgetParams::body(std::span<const std::string_view> names) const {
    json::Object out;
    for (std::string_view n : names) {
        if (auto v = get(n)) out.insert_or_assign(std::string(n), json::Value(*v));
    }
    return json::Value(std::move(out));
}

json::Value BitgetParams::body(NameList names) const {
    json::Object out;
    for (std::string_view n : names) {
        if (auto v = get(n)) out.insert_or_assign(std::string(n), json::Value(*v));
    }
    return json::Value(std::move(out));
}

Params BitgetParams::only(NameList names) const {
    Params out;
    for (const auto& pair : pairs()) {
        if (names.contains(pair.first)) out.push_back(pair);
    }
    return out;
}

namespace params {

VornError schema_invalid(std::string_view message) { return exchange::invalid(kParamTexts, message); }

Result<std::string_view> schema_required(const Params& params, std::string_view name) {
    const auto v = first(params, name);
    if (!v || text::blank(*v)) return fail(schema_invalid(concat(name, " is required")));
    return std::string_view(*v);
}

Result<std::string_view> nonempty(const Params& params, std::string_view name) {
    const auto v = first(params, name);
    if (!v || v->empty()) return fail_message(concat(name, " is required"));
    return std::string_view(*v);
}

Status require_one_identifier(const Params& params, NameList names) {
    std::string joined;
    for (std::string_view n : names) {
        if (first(params, n)) return {};
        if (!joined.empty()) joined += " or ";
        joined += n;
    }
    return fail_message(fill("Specify {}.", joined));
}

VornError invalid(std::string_view message) { return VornError::message(std::string(message)); }

void insert_optional_value(json::Object& object, std::string_view name, std::optional<json::Value> value) {
    if (value) object.insert_or_assign(std::string(name), std::move(*value));
}

void insert_optional_string(json::Object& object, std::string_view name, std::optional<std::string_view> value) {
    if (value) object.insert_or_assign(std::string(name), json::Value(*value));
}

std::string exchange_symbol_fallback(std::string_view symbol) {
    const std::size_t first_dash = symbol.find('-');
    if (first_dash == std::string_view::npos) return std::string(symbol);
    const std::size_t second_dash = symbol.find('-', first_dash + 1);
    if (second_dash == std::string_view::npos) return std::string(symbol);
    return concat(symbol.substr(0, first_dash), symbol.substr(first_dash + 1, second_dash - first_dash - 1));
}

}  // namespace params
}  // namespace vorn::exchanges::bitget
