// Requests to the rows of the embedded endpoint table.

#include <algorithm>

#include "exchanges/input_contracts/input_contracts.hpp"
#include "exchanges/okx/client.hpp"
#include "exchanges/okx/detail.hpp"
#include "exchanges/okx/schema_requests/schema_requests.hpp"
#include "exchanges/schema/text.hpp"

namespace vorn::exchanges::okx {

namespace {

using schema_requests::invalid;

bool contains(const std::vector<std::string_view>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

using schema::text::blank;

const json::Value* property(const json::Value* schema, std::string_view name) {
    if (schema == nullptr) return nullptr;
    const json::Value* props = schema->get("properties");
    return props ? props->get(name) : nullptr;
}

}  // namespace

Planned OkxClient::table_plan(std::string_view name, const Params& params, bool is_public) const {
    const auto* row = schema_requests::endpoints::endpoint(name);
    if (row == nullptr || row->is_public != is_public) return std::optional<OkxCall>{};
    std::shared_ptr<const json::Value> compiled;
    if (row->schema) {
        VORN_TRY(s, schema_requests::schema_cache::cached_schema(*row->schema));
        compiled = std::move(s);
    }
    const json::Value* schema = compiled.get();
    VORN_TRY_VOID(input_contracts::pairs("okx", name, params));
    std::vector<std::string_view> seen;
    for (const auto& [key, value] : params) {
        bool ok = contains(row->keys, key) && !contains(seen, key);
        if (ok && blank(value)) {
            const json::Value* allow = property(schema, key);
            allow = allow ? allow->get("x-allow-empty") : nullptr;
            ok = allow != nullptr && allow->is_bool() && allow->as_bool();
        }
        if (!ok) return fail(invalid("unknown, duplicate or empty parameter"));
        seen.push_back(key);
    }
    const OkxParams view(params);
    for (auto required : row->required) {
        if (required == "instId") {
            if (!view.has("instId") && !view.has("product_symbol")) return fail(invalid("instId is required"));
        } else if (!view.has(required)) {
            return fail(params::missing(required));
        }
    }
    if (view.has("product_symbol") && view.has("instId")) {
        return fail(invalid("provide only one instrument parameter"));
    }
    Params request;
    for (const auto& pair : params) {
        if (pair.first != "product_symbol" && contains(row->keys, pair.first)) request.push_back(pair);
    }
    if (auto symbol = view.get("product_symbol")) {
        VORN_TRY(id, exchange_symbol(*symbol));
        request.emplace_back("instId", std::move(id));
    }
    std::vector<std::pair<std::string_view, bool>> bools;
    for (auto name_of_bool : row->bools) {
        for (const auto& [key, value] : request) {
            if (key != name_of_bool) continue;
            if (value == "true" || value == "True") {
                bools.emplace_back(name_of_bool, true);
            } else if (value == "false" || value == "False") {
                bools.emplace_back(name_of_bool, false);
            } else {
                return fail(invalid("boolean must be true or false"));
            }
            break;
        }
    }
    VORN_TRY_VOID(schema_requests::validation::validate(name, params));
    if (schema) VORN_TRY_VOID(schema_requests::validation::validate_additional(name, params, *schema));
    OkxCall call;
    call.path = std::string(row->path);
    call.is_public = row->is_public;
    if (!row->post) {
        call.method = HttpMethod::Get;
        call.query = std::move(request);
        return std::optional<OkxCall>(std::move(call));
    }
    json::Object body;
    for (const auto& [key, value] : request) {
        json::Value member;
        auto flag = std::find_if(bools.begin(), bools.end(), [&](const auto& b) { return b.first == key; });
        const json::Value* type = property(schema, key);
        type = type ? type->get("type") : nullptr;
        const bool typed = type && type->is_string() &&
                           (type->as_string() == "array" || type->as_string() == "integer" ||
                            type->as_string() == "object");
        if (flag != bools.end()) {
            member = json::Value(flag->second);
        } else if (key == "repayCcyList" || key == "ccyList" || typed) {
            auto parsed = json::parse_raw(value);
            if (!parsed) return fail(invalid("invalid currency list JSON"));
            member = std::move(*parsed);
        } else {
            member = json::Value(value);
        }
        body.insert_or_assign(key, std::move(member));
    }
    call.method = HttpMethod::Post;
    const json::Value* body_array = schema ? schema->get("x-body-array") : nullptr;
    if (body_array && body_array->is_bool() && body_array->as_bool()) {
        auto orders = body.erase("orders");
        if (!orders) return fail(invalid("orders are required"));
        call.body = std::move(*orders);
    } else {
        call.body = json::Value(std::move(body));
    }
    return std::optional<OkxCall>(std::move(call));
}

}  // namespace vorn::exchanges::okx
