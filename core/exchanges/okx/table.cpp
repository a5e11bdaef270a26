// Requests to the rows of the OKX endpoint table (tables/endpoint_*.json),
// through the table engine in OKX's own order of checks: the row's names
// (one text for an unknown, repeated or blank name; a blank value passes
// where the row's schema allows it), its required fields (a required instId
// is met by a product symbol), one instrument parameter, the product symbol
// mapped, the booleans, the row's choices and groups, the hand-written rules
// (rules.cpp), then the query or the JSON body. The dispatcher has checked
// the input contracts already.

#include <algorithm>

#include "exchanges/okx/client.hpp"
#include "exchanges/okx/families.hpp"
#include "exchanges/okx/rules.hpp"
#include "kit/table/engine.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::okx {

namespace {

using exchange::table::Field;
using exchange::table::Step;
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

constexpr std::string_view kBadName = "OKX: unknown, duplicate or empty parameter";
constexpr exchange::ParamTexts kRowTexts{
    .unknown = kBadName, .duplicate = kBadName, .blank = kBadName, .one_of = "OKX: invalid {}"};
constexpr exchange::table::SymbolAlias kAlias{.product = "product_symbol",
                                              .field = "instId",
                                              .both = "OKX: provide only one instrument parameter",
                                              .missing = "OKX: instId is required"};

bool blank_allowed(const Row& row, std::string_view name) {
    return schema_flag(property(row_schema(row), name), "x-allow-empty");
}

constexpr Step kOrder[] = {Step::Names, Step::Required, Step::Alias, Step::Pairs, Step::Kinds, Step::Rules};
constexpr exchange::table::SendOptions kOptions{.names = {.blank_allowed = blank_allowed}, .order = kOrder};

// The client as the table engine sees it.
struct EndpointRows {
    const OkxClient& client;

    const exchange::ParamTexts& param_texts() const { return kRowTexts; }
    std::optional<exchange::table::SymbolAlias> symbol_alias(const Row&) const { return kAlias; }
    Result<std::string> exchange_symbol(std::string_view symbol) const { return client.exchange_symbol(symbol); }

    // Booleans read "true"/"True" or "false"/"False"; other kinds are the rules'.
    Status check_kind(const Field& field, std::string_view value, const exchange::ParamView&) const {
        if (field.kind != "bool" || value == "true" || value == "True" || value == "false" || value == "False") {
            return {};
        }
        return fail(invalid("boolean must be true or false"));
    }

    Status rules(const Row& row, const exchange::ParamView& params) const {
        VORN_TRY_VOID(schema_requests::validation::validate(row.name, params.pairs()));
        if (const json::Value* schema = row_schema(row)) {
            return schema_requests::validation::validate_additional(row.name, params.pairs(), *schema);
        }
        return {};
    }

    // A GET sends the pairs as its query; a POST sends them as a JSON object
    // (booleans, lists and the members the schema types as JSON parsed), or
    // its "orders" alone where the schema says "x-body-array".
    Result<OkxCall> build(const Row& row, Params pairs) const {
        OkxCall call;
        call.path = std::string(row.path);
        call.is_public = row.is_public();
        if (row.method != HttpMethod::Post) {
            call.query = std::move(pairs);
            return call;
        }
        const json::Value* schema = row_schema(row);
        const bool bools =
            std::any_of(row.fields.begin(), row.fields.end(), [](const Field& f) { return f.kind == "bool"; });
        json::Object body;
        for (auto& [key, value] : pairs) {
            json::Value member;
            const Field* field = bools ? row.field(key) : nullptr;
            const json::Value* type = property(schema, key);
            type = type ? type->get("type") : nullptr;
            const bool typed = type && type->is_string() &&
                               (type->as_string() == "array" || type->as_string() == "integer" ||
                                type->as_string() == "object");
            if (field && field->kind == "bool") {
                member = json::Value(value == "true" || value == "True");
            } else if (key == "repayCcyList" || key == "ccyList" || typed) {
                auto parsed = json::parse_raw(value);
                if (!parsed) return fail(invalid("invalid currency list JSON"));
                member = std::move(*parsed);
            } else {
                member = json::Value(std::move(value));
            }
            body.insert_or_assign(std::move(key), std::move(member));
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
};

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
    return exchange::table::prepare(EndpointRows{*this}, row, params, kOptions);
}

}  // namespace vorn::exchanges::okx
