#include "kit/schema/tables.hpp"

#include <algorithm>

#include "kit/schema/defect.hpp"

namespace vorn::exchanges::schema {
namespace {

std::string_view text_or_empty(const json::Value& row, std::string_view key) noexcept {
    const json::Value* v = row.get(key);
    const std::string* s = v ? v->if_string() : nullptr;
    return s ? std::string_view(*s) : std::string_view();
}

bool bool_or_false(const json::Value& row, std::string_view key) noexcept {
    const json::Value* v = row.get(key);
    return v && v->is_bool() && v->as_bool();
}

std::vector<std::string_view> names_or_empty(const json::Value& row, std::string_view key) {
    const json::Value* v = row.get(key);
    if (!v || !v->is_array()) return {};
    return static_strings(*v);
}

http::HttpMethod read_method(std::string_view m) noexcept {
    constexpr std::string_view prefix = "HttpMethod::";
    while (m.starts_with(prefix)) m.remove_prefix(prefix.size());
    if (m == "Delete" || m == "DELETE") return http::HttpMethod::Delete;
    if (m == "Patch" || m == "PATCH") return http::HttpMethod::Patch;
    if (m == "Post" || m == "POST") return http::HttpMethod::Post;
    if (m == "Put" || m == "PUT") return http::HttpMethod::Put;
    return http::HttpMethod::Get;
}

bool listed(const std::vector<std::string_view>& names, std::string_view name) noexcept {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::vector<json::Value> load_tables(const std::vector<std::string_view>& texts) {
    std::vector<json::Value> rows;
    for (std::string_view text : texts) {
        auto parsed = json::parse_raw(text);
        if (!parsed || !parsed->is_array()) {
            detail::build_defect("checked endpoint table JSON", parsed ? "not a JSON array" : parsed.error());
        }
        for (auto& row : parsed->as_array()) rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string_view> static_strings(const json::Value& array) {
    std::vector<std::string_view> out;
    if (const auto* elements = array.if_array()) {
        out.reserve(elements->size());
        for (const auto& element : *elements) {
            const std::string* s = element.if_string();
            if (!s) detail::build_defect("schema string", element.dump());
            out.emplace_back(*s);
        }
    }
    return out;
}

Route Route::read(const json::Value& row) {
    Route r;
    r.name = text_or_empty(row, "name");
    r.path = text_or_empty(row, "path");
    r.method = read_method(text_or_empty(row, "method"));
    r.verb = text_or_empty(row, "verb");
    r.instruction = text_or_empty(row, "instruction");
    r.is_public = bool_or_false(row, "is_public");
    r.presigned = bool_or_false(row, "presigned");
    r.fields = names_or_empty(row, "fields");
    r.required = names_or_empty(row, "required");
    r.integers = names_or_empty(row, "integers");
    r.decimals = names_or_empty(row, "decimals");
    r.strings = names_or_empty(row, "strings");
    return r;
}

Status Route::check_value(std::string_view name, std::string_view value) const {
    std::string_view kind = "string";
    if (listed(decimals, name)) {
        kind = "decimal";
    } else if (listed(integers, name)) {
        kind = "uint";
    } else if (value.starts_with('{') || value.starts_with('[')) {
        kind = "json";
    }
    auto decoded = decode(name, value, kind);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    return {};
}

Status Route::validate(const Params& params) const {
    return validate([&params](std::string_view name) -> std::optional<std::string_view> {
        for (const auto& [n, v] : params) {
            if (n == name) return std::string_view(v);
        }
        return std::nullopt;
    });
}

const Route* route(RouteCache& cache, std::string_view text, std::string_view name) {
    std::call_once(cache.once, [&] {
        cache.rows = load_tables({text});
        cache.routes.reserve(cache.rows.size());
        for (const auto& row : cache.rows) cache.routes.push_back(Route::read(row));
    });
    for (const auto& r : cache.routes) {
        if (r.name == name) return &r;
    }
    return nullptr;
}

}  // namespace vorn::exchanges::schema
