#include "exchanges/ondo/params.hpp"

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "kit/schema/schema.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::ondo {

namespace params {

bool listed(Names names, std::string_view name) noexcept {
    for (std::string_view n : names) {
        if (n == name) return true;
    }
    return false;
}

std::string joined(Names names) {
    std::string out;
    for (std::string_view n : names) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

std::string path_with_id(std::string_view base, std::string_view id) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return concat(base, "/", id);
}

}  // namespace params

namespace {

bool path_char(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == ':';
}

// A whole number from 0 to 2^64-1 written without fraction or exponent.
bool json_u64(const json::Value& v) {
    if (!v.is_number()) return false;
    const std::string& text = v.number_text();
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    return exchange::parse_u64(text).has_value();
}

}  // namespace

Status OndoParams::ensure_required(Names names) const {
    for (std::string_view name : names) VORN_TRY_VOID(required(name));
    return {};
}

Status OndoParams::ensure_allowed(Names allowed, Names more) const {
    return allowed_if(
        [&](std::string_view name) { return params::listed(allowed, name) || params::listed(more, name); },
        {.blanks = false, .repeats = false});
}

Status OndoParams::optional_u64(std::string_view name) const {
    if (auto value = get(name)) {
        if (auto n = exchange::parse_u64(*value); !n) {
            return fail_message(fill("invalid Ondo integer {}: {}", name, n.error()));
        }
    }
    return {};
}

Status OndoParams::optional_bool(std::string_view name) const {
    if (auto value = get(name); value && *value != "true" && *value != "false") {
        return fail_message(fill("invalid Ondo boolean {}: {}", name, *value));
    }
    return {};
}

Status OndoParams::optional_one_of(std::string_view name, Names values) const {
    if (auto value = get(name); value && !params::listed(values, *value)) {
        return fail_message(fill("invalid Ondo {}: {}; expected one of {}", name, *value, params::joined(values)));
    }
    return {};
}

Status OndoParams::ensure_time_order(std::string_view start, std::string_view end) const {
    std::optional<std::uint64_t> from, to;
    for (auto [name, out] : {std::pair{start, &from}, std::pair{end, &to}}) {
        if (auto value = get(name)) {
            auto n = exchange::parse_u64(*value);
            if (!n) return fail_message(fill("invalid Ondo integer {}: {}", name, n.error()));
            *out = *n;
        }
    }
    if (from && to && *to < *from) return fail_message(fill("Ondo {} must not be after {}", start, end));
    return {};
}

Result<std::string_view> OndoParams::path_segment(std::string_view name) const {
    VORN_TRY(value, required(name));
    bool only_dots = true;
    for (char c : value) {
        if (!path_char(c)) return fail_message(fill("invalid Ondo path parameter {}: {}", name, value));
        if (c != '.') only_dots = false;
    }
    // "." and ".." would be folded away by URL resolution, so the path sent
    // would not be the one checked and signed.
    if (only_dots) return fail_message(fill("invalid Ondo path parameter {}: {}", name, value));
    return value;
}

Result<json::Value> OndoParams::body(Names allowed, Names required_names, Names booleans, Names unsigned_integers,
                                     Names json_names) const {
    if (has("body")) {
        VORN_TRY_VOID(ensure_allowed({"body"}));
        auto parsed = json::parse_raw(*get("body"));
        if (!parsed) return fail_message(fill("invalid Ondo JSON body: {}", parsed.error()));
        if (!parsed->is_object()) return fail_message("Ondo JSON body must be an object");
        const json::Object& members = parsed->as_object();
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (!params::listed(allowed, members.key(i))) {
                return fail_message(fill("unsupported Ondo body field: {}", members.key(i)));
            }
        }
        for (std::string_view name : required_names) {
            const json::Value* v = members.find(name);
            if (!v || v->is_null() || (v->is_string() && text::blank(v->as_string()))) {
                return fail_message(fill("missing required Ondo body field: {}", name));
            }
        }
        for (std::string_view name : booleans) {
            if (const json::Value* v = members.find(name); v && !v->is_bool()) {
                return fail_message(fill("Ondo body field {} must be boolean", name));
            }
        }
        for (std::string_view name : unsigned_integers) {
            if (const json::Value* v = members.find(name); v && !json_u64(*v)) {
                return fail_message(fill("Ondo body field {} must be an unsigned integer", name));
            }
        }
        return std::move(*parsed);
    }
    VORN_TRY_VOID(ensure_allowed(allowed));
    VORN_TRY_VOID(ensure_required(required_names));
    json::Object object;
    for (const auto& [name, value] : pairs()) {
        std::string_view kind = "string";
        if (params::listed(booleans, name)) {
            kind = "boolean";
        } else if (params::listed(unsigned_integers, name)) {
            kind = "uint";
        } else if (params::listed(json_names, name)) {
            kind = "json";
        }
        VORN_TRY(decoded, kind == "string" ? Result<json::Value>(json::Value(value)) : schema::decode(name, value, kind));
        object.push_back(name, std::move(decoded));
    }
    return json::Value(std::move(object));
}

namespace market {

Status validate_pagination_and_time(const OndoParams& params) {
    VORN_TRY_VOID(params.optional_u64("limit"));
    VORN_TRY_VOID(params.optional_u64("startTime"));
    VORN_TRY_VOID(params.optional_u64("endTime"));
    return params.ensure_time_order("startTime", "endTime");
}

}  // namespace market

}  // namespace vorn::exchanges::ondo
