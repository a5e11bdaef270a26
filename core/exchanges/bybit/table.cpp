// The two catalogue steps: a row of the endpoint table and an entry of the
// field-schema catalogue, each checked and turned into one request.
//
// An endpoint row goes through the table engine in Bybit's order of checks:
// its names (one text for an unknown, repeated or blank name), its required
// fields (a required symbol is met by a product symbol), one symbol
// parameter, the product symbol mapped, the unsigned integers, the row's
// choices and groups, the hand-written rules (the collateral list, then
// rules.cpp), then the query or the JSON body.

#include <unordered_map>
#include <vector>

#include "decimal/decimal.hpp"
#include "kit/table/engine.hpp"
#include "exchanges/bybit/client.hpp"
#include "exchanges/bybit/rules.hpp"
#include "kit/schema/schema.hpp"

namespace vorn::exchanges::bybit {

namespace {

using exchange::table::Field;
using exchange::table::Row;
using exchange::table::Step;

VornError rule(std::string_view text) { return exchange::invalid(kParamTexts, text); }

constexpr std::string_view kBadName = "Bybit: unknown, duplicate or empty parameter";
constexpr exchange::ParamTexts kRowTexts{
    .unknown = kBadName, .duplicate = kBadName, .blank = kBadName, .one_of = "Bybit: unsupported {}"};
constexpr exchange::table::SymbolAlias kAlias{
    .both = "Bybit: provide only one symbol parameter", .missing = "Bybit: symbol is required"};

constexpr Step kOrder[] = {Step::Names, Step::Required, Step::Alias, Step::Pairs, Step::Kinds, Step::Rules};
constexpr exchange::table::SendOptions kOptions{.order = kOrder};

// The collateral list's objects name their currency by the row's
// "collateral_key" ("currency" unless the row says otherwise).
Status collateral_list(const Row& row, const BybitParams& params) {
    auto text = params.get("collateralList");
    if (!text) return {};
    auto parsed = json::parse_raw(*text);
    if (!parsed || !parsed->is_array()) return fail(rule("collateralList must be an array"));
    const json::Array& list = parsed->as_array();
    if (list.empty() || list.size() > 100) return fail(rule("collateralList must contain 1..100 currencies"));
    const std::string_view named = row.text("collateral_key");
    const std::string_view key = named.empty() ? "currency" : named;
    std::vector<std::string> seen;
    for (const auto& element : list) {
        const json::Object* object = element.if_object();
        if (!object) return fail(rule("collateral must be an object"));
        if (object->size() != 2 || !object->contains(key) || !object->contains("amount")) {
            return fail(rule("collateral requires currency and amount"));
        }
        const json::Value* currency = object->find(key);
        if (!currency->is_string() || currency->as_string().empty()) return fail(rule("collateral currency is required"));
        if (std::find(seen.begin(), seen.end(), currency->as_string()) != seen.end()) {
            return fail(rule("duplicate collateral currency"));
        }
        seen.push_back(currency->as_string());
        const json::Value* amount = object->find("amount");
        if (!amount->is_string() || !decimal::is_positive_plain_decimal(amount->as_string())) {
            return fail(rule("collateral amount must be a positive decimal string"));
        }
    }
    return {};
}

// The client as the table engine sees it, over the caller's pairs (the body
// reads its JSON members from them).
struct EndpointRows {
    const BybitClient& client;
    const Params& params;

    const exchange::ParamTexts& param_texts() const { return kRowTexts; }
    std::optional<exchange::table::SymbolAlias> symbol_alias(const Row&) const { return kAlias; }
    Result<std::string> exchange_symbol(std::string_view symbol) const { return client.exchange_symbol(symbol); }

    // Unsigned integers only; the other kinds are read by the body.
    Status check_kind(const Field& field, std::string_view value, const exchange::ParamView&) const {
        if (field.kind != "uint" || exchange::parse_u64(value)) return {};
        return fail(rule("integer parameters must be nonnegative"));
    }

    Status rules(const Row& row, const exchange::ParamView&) const {
        VORN_TRY_VOID(collateral_list(row, BybitParams(params)));
        return schema_requests::validate(row, params);
    }

    // A GET sends the pairs as its query; a POST sends them as a JSON object,
    // each member by its field's kind.
    Planned build(const Row& row, Params pairs) const {
        if (row.method == HttpMethod::Get) {
            return BybitCall{HttpMethod::Get, row.path, std::move(pairs), {}, row.is_public()};
        }
        const BybitParams p(params);
        json::Object body;
        for (auto& [name, value] : pairs) {
            const auto* field = row.field(name);
            const std::string_view kind = field ? field->kind : std::string_view("str");
            if (kind == "uint") {
                auto n = exchange::parse_u64(value);
                if (!n) return fail(rule("invalid integer"));
                body.insert_or_assign(name, json::Value::from_u64(*n));
            } else if (kind == "json") {
                VORN_TRY(parsed, p.json_required(name));
                body.insert_or_assign(name, std::move(parsed));
            } else if (kind == "bool") {
                if (value != "true" && value != "false") return fail(rule("boolean parameter must be true or false"));
                body.insert_or_assign(name, json::Value(value == "true"));
            } else {
                body.insert_or_assign(name, json::Value(std::move(value)));
            }
        }
        return BybitCall{HttpMethod::Post, row.path, {}, json::Value(std::move(body)), row.is_public()};
    }
};

// The fields of every catalogue entry for the schema engine, built once.
const std::vector<schema::Field>& schema_fields(const Row& row) {
    static const auto* by_row = [] {
        auto* map = new std::unordered_map<const Row*, std::vector<schema::Field>>();
        for (const auto& r : field_schema_table().rows()) {
            auto& fields = (*map)[&r];
            for (const auto& f : r.fields) fields.push_back(f.spec);
        }
        return map;
    }();
    return by_row->at(&row);
}

}  // namespace

const exchange::table::Table& endpoint_table() {
    static const auto& table = exchange::table::exchange_table(kExchange, "endpoints_");
    return table;
}

const exchange::table::Table& field_schema_table() {
    static const auto& table = exchange::table::exchange_table(kExchange, "field_schemas_");
    return table;
}

Planned BybitClient::table_plan(const Row& row, const Params& params) const {
    return exchange::table::prepare(EndpointRows{*this, params}, row, params, kOptions);
}

// One call into the schema engine, then the catalogue's conditions on the
// decoded body.
Planned BybitClient::field_schema_plan(const Row& row, const Params& params) const {
    VORN_TRY(body, schema::request(schema_fields(row), params));
    VORN_TRY_VOID(schema_requests::field_schemas::validate_conditions(row.path, body));
    if (row.method == HttpMethod::Get) return BybitCall{HttpMethod::Get, row.path, params, {}, row.is_public()};
    return BybitCall{row.method, row.path, {}, std::move(body), row.is_public()};
}

BybitClient::Served BybitClient::table_request(const Entry& entry, Params params) const {
    auto call = table_plan(*entry.row, params);
    if (!call) co_return fail(std::move(call.error()));
    co_return co_await send(std::move(*call));
}

BybitClient::Served BybitClient::field_schema_request(const Entry& entry, Params params) const {
    auto call = field_schema_plan(*entry.row, params);
    if (!call) co_return fail(std::move(call.error()));
    co_return co_await send(std::move(*call));
}

}  // namespace vorn::exchanges::bybit
