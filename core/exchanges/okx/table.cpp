// Requests to the rows of the OKX endpoint table (tables/endpoint_*.json),
// in OKX's own order of checks: the row's names, its required fields (a
// required instId is met by a product symbol), one instrument parameter, the
// booleans, the hand-written rules (rules.cpp), then the query or the JSON
// body. The dispatcher has checked the input contracts already.

#include <algorithm>

#include "exchanges/okx/client.hpp"
#include "exchanges/okx/families.hpp"
#include "exchanges/okx/rules.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::okx {

namespace {

using schema_requests::invalid;
using text::blank;

const json::Value* property(const json::Value* schema, std::string_view name) {
    if (schema == nullptr) return nullptr;
    const json::Value* props = schema->get("properties");
    return props ? props->get(name) : nullptr;
}

bool schema_flag(const json::Value* value, std::string_view key) {
    const json::Value* flag = value ? value->get(key) : nullptr;
    return flag != nullptr && flag->is_bool() && flag->as_bool();
}

}  // namespace

const exchange::table::Table& endpoint_table() {
    static const exchange::table::Table& table = exchange::table::exchange_table("okx", "endpoint_");
    return table;
}

const json::Value* row_schema(const Row& row) {
    const json::Value* schema = row.source ? row.source->get("schema") : nullptr;
    return schema && schema->is_object() ? schema : nullptr;
}

Planned OkxClient::table_plan(std::string_view name, const Params& params, bool is_public) const {
    const Row* row = endpoint_table().find(name, is_public);
    if (row == nullptr) return std::optional<OkxCall>{};
    VORN_TRY(call, table_plan(*row, params));
    return std::optional<OkxCall>(std::move(call));
}

Result<OkxCall> OkxClient::table_plan(const Row& row, const Params& params) const {
    const json::Value* schema = row_schema(row);
    std::vector<std::string_view> seen;
    seen.reserve(params.size());
    for (const auto& [key, value] : params) {
        bool ok = row.accepts_name(key) && std::find(seen.begin(), seen.end(), key) == seen.end();
        if (ok && blank(value)) ok = schema_flag(property(schema, key), "x-allow-empty");
        if (!ok) return fail(invalid("unknown, duplicate or empty parameter"));
        seen.push_back(key);
    }
    const OkxParams view(params);
    for (const auto& field : row.fields) {
        if (!field.required) continue;
        if (field.name == "instId") {
            if (!view.has("instId") && !view.has("product_symbol")) return fail(invalid("instId is required"));
        } else if (!view.has(field.name)) {
            return fail(exchange::missing_parameter(field.name));
        }
    }
    if (view.has("product_symbol") && view.has("instId")) {
        return fail(invalid("provide only one instrument parameter"));
    }
    Params request;
    request.reserve(params.size());
    for (const auto& pair : params) {
        if (pair.first != "product_symbol") request.push_back(pair);
    }
    if (auto symbol = view.get("product_symbol")) {
        VORN_TRY(id, exchange_symbol(*symbol));
        request.emplace_back("instId", std::move(id));
    }
    std::vector<std::pair<std::string_view, bool>> bools;
    for (const auto& field : row.fields) {
        if (field.kind != "bool") continue;
        for (const auto& [key, value] : request) {
            if (key != field.name) continue;
            if (value == "true" || value == "True") {
                bools.emplace_back(field.name, true);
            } else if (value == "false" || value == "False") {
                bools.emplace_back(field.name, false);
            } else {
                return fail(invalid("boolean must be true or false"));
            }
            break;
        }
    }
    VORN_TRY_VOID(schema_requests::validation::validate(row.name, params));
    if (schema) VORN_TRY_VOID(schema_requests::validation::validate_additional(row.name, params, *schema));
    OkxCall call;
    call.path = std::string(row.path);
    call.is_public = row.is_public();
    if (row.method != HttpMethod::Post) {
        call.query = std::move(request);
        return call;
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
    if (schema_flag(schema, "x-body-array")) {
        auto orders = body.erase("orders");
        if (!orders) return fail(invalid("orders are required"));
        call.body = std::move(*orders);
    } else {
        call.body = json::Value(std::move(body));
    }
    return call;
}

}  // namespace vorn::exchanges::okx
