// The table-driven requests: the generated endpoint table, the request tables
// and the field schemas. The dispatcher has checked the input contracts and
// found the row; each handler checks the parameters in its table's order,
// builds the request by the row and sends it.

#include <unordered_map>

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/binance/client.hpp"
#include "exchanges/binance/rules.hpp"
#include "kit/schema/schema.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::binance {

namespace {

using exchange::table::Row;
using exchange::table::Table;
using signing::json_value_string;

// Rows without "body" send a form when they write.
constexpr exchange::table::Options kTableOptions{.write_body = exchange::table::Body::Form};

// The schema engine reads a request-table row's fields as one list; built
// once for every row.
const std::vector<schema::Field>& field_specs(const Row& row) {
    static const auto* specs = [] {
        auto* built = new std::unordered_map<const Row*, std::vector<schema::Field>>();
        for (const auto& r : schema_requests::request_tables::schemas().rows()) {
            auto& list = (*built)[&r];
            for (const auto& f : r.fields) list.push_back(f.spec);
        }
        return built;
    }();
    return specs->at(&row);
}

// The checked object becomes query or form pairs in object order.
Result<Params> flatten(const json::Object& object) {
    Params out;
    for (std::size_t i = 0; i < object.size(); ++i) {
        const auto& key = object.key(i);
        const auto& value = object.value(i);
        if (key == "cancelInfoList") {
            const auto* items = value.if_array();
            if (!items) return fail(params::invalid("cancelInfoList must be an array"));
            for (std::size_t j = 0; j < items->size(); ++j) {
                const auto* item = (*items)[j].if_object();
                if (!item) return fail(params::invalid("cancelInfoList entries must be objects"));
                for (std::size_t m = 0; m < item->size(); ++m) {
                    out.emplace_back(key + "[" + std::to_string(j) + "]." + item->key(m),
                                     json_value_string(item->value(m)));
                }
            }
        } else if (const auto* items = value.if_array()) {
            for (const auto& element : *items) out.emplace_back(key, json_value_string(element));
        } else {
            out.emplace_back(key, json_value_string(value));
        }
    }
    return out;
}

bool is_u64_text(std::string_view v) { return exchange::parse_u64(v).has_value(); }

// Position list of "orderArgs": 1..10 objects of symbol, quantity, positionSide.
Status position_pairs(std::string_view text, Params& out) {
    auto parsed = json::parse_raw(text);
    if (!parsed || !parsed->is_array()) return fail(params::invalid("orderArgs must be a JSON array"));
    const auto& items = parsed->as_array();
    if (items.empty() || items.size() > 10) return fail(params::invalid("orderArgs must contain 1..10 positions"));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto* pos = items[i].if_object();
        if (!pos) return fail(params::invalid("position must be an object"));
        const auto* symbol = pos->find("symbol");
        const auto* quantity = pos->find("quantity");
        const auto* side = pos->find("positionSide");
        if (pos->size() != 3 || !symbol || !quantity || !side) {
            return fail(params::invalid("position requires symbol, quantity and positionSide"));
        }
        bool symbol_ok = symbol->is_string() && !symbol->as_string().empty();
        if (symbol_ok) {
            for (char c : symbol->as_string()) {
                symbol_ok = symbol_ok &&
                            ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
            }
        }
        if (!symbol_ok) return fail(params::invalid("invalid position symbol"));
        if (!quantity->is_string() || !decimal::is_positive_plain_decimal(quantity->as_string())) {
            return fail(params::invalid("quantity must be a positive decimal string"));
        }
        if (!side->is_string() ||
            (side->as_string() != "LONG" && side->as_string() != "SHORT" && side->as_string() != "BOTH")) {
            return fail(params::invalid("invalid positionSide"));
        }
        const std::string index = std::to_string(i);
        out.emplace_back("orderArgs[" + index + "].symbol", symbol->as_string());
        out.emplace_back("orderArgs[" + index + "].quantity", quantity->as_string());
        out.emplace_back("orderArgs[" + index + "].positionSide", side->as_string());
    }
    return {};
}

}  // namespace

namespace schema_requests {
namespace endpoints {
const Table& ENDPOINTS() {
    static const Table& table = exchange::table::exchange_table("binance", "endpoints_", kTableOptions);
    return table;
}
}  // namespace endpoints
namespace request_tables {
const Table& schemas() {
    static const Table& table = exchange::table::exchange_table("binance", "request_tables_", kTableOptions);
    return table;
}
}  // namespace request_tables
namespace field_schemas {
const Table& schemas() {
    static const Table& table = exchange::table::exchange_table("binance", "field_schemas_", kTableOptions);
    return table;
}
}  // namespace field_schemas
}  // namespace schema_requests

const Table& family_routes() {
    static const Table& table = exchange::table::exchange_table("binance", "routes_", kTableOptions);
    return table;
}

// ---- the request tables ----

BinanceClient::Reply BinanceClient::catalog_request(const Entry& entry, Params pairs) const {
    const Row& row = *entry.row;
    VORN_CO_TRY_VOID(PublicParams(pairs).ensure_allowed(row.accepts));
    VORN_CO_TRY(checked, schema::request_in_schema_order(field_specs(row), pairs));
    json::Object& object = checked.as_object();
    if (row.name == "prediction_batch_cancel_orders") {
        const auto* list = object.find("cancelInfoList");
        if (!list || !list->is_array() || list->as_array().empty()) {
            co_return fail(params::invalid("cancelInfoList must be a nonempty array"));
        }
    }

    const bool json_body = row.body == exchange::table::Body::Json;
    Params wire;
    if (json_body) {
        if (auto recv = object.erase("recvWindow")) wire.emplace_back("recvWindow", recv->dump());
    } else {
        VORN_CO_TRY(flat, flatten(object));
        wire = std::move(flat);
    }

    const bool signed_request = row.is_signed();
    if (signed_request) VORN_CO_TRY_VOID(co_await sync_server_time(BinanceMarket::Spot));
    VORN_CO_TRY(url, base_url(row));
    HttpRequest req = build_request(row.method, BinanceMarket::Spot, std::string(row.path), json_body ? Params{} : std::move(wire));
    req.base_url = std::move(url);
    if (json_body) {
        req.set_json(std::move(checked));
        req.query_pairs = std::move(wire);
    }
    VORN_CO_TRY(response, co_await http_.execute_raw(std::move(req), signed_request));
    co_return signing::check_catalog_answer(std::move(response));
}

// ---- the generated endpoint table ----

BinanceClient::Reply BinanceClient::table_request(const Entry& entry, Params pairs) const {
    const Row& row = *entry.row;
    const PublicParams view(pairs);
    VORN_CO_TRY_VOID(view.ensure_allowed(row.accepts));

    // The one operation that takes a name repeatedly: its assets go as one pair.
    const bool dust = row.name == "wallet_dust_transfer";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (dust && pairs[i].first == "asset") continue;
        for (std::size_t j = 0; j < i; ++j) {
            if (pairs[j].first == pairs[i].first) co_return fail(view.error(kParamTexts.duplicate, {pairs[i].first}));
        }
    }
    const auto product = view.get("product_symbol");
    if (product && view.get("symbol")) co_return fail(params::invalid("use product_symbol or symbol, exclusively"));

    VORN_CO_TRY(market, row_market(row));
    const std::string_view symbol_member = row.text("symbol_market").empty() ? "host" : "symbol_market";
    VORN_CO_TRY(symbol_market, row_market(row, symbol_member));

    Params query;
    for (const auto& field : row.fields) {
        const std::string key(field.name);
        if (dust && key == "asset") {
            auto values = view.values("asset");
            bool ok = values.has_value();
            std::string joined;
            if (values) {
                for (auto v : *values) {
                    if (text::blank(v)) ok = false;
                    if (!joined.empty()) joined += ",";
                    joined += v;
                }
            }
            if (!ok) co_return fail(params::invalid("asset must contain at least one nonempty asset"));
            query.emplace_back("asset", std::move(joined));
            continue;
        }
        const bool symbol_field = key == "symbol";
        const bool product_mode = symbol_field && product.has_value();
        const auto value = product_mode ? product : view.get(key);
        if (!value) {
            if (field.required) co_return fail(params::invalid(key + " is required"));
            continue;
        }
        if (text::blank(*value)) co_return fail(params::invalid(key + " cannot be empty"));
        if (!field.choices.empty()) {
            bool found = false;
            for (auto c : field.choices) found = found || c == *value;
            if (!found) co_return fail(params::invalid("invalid " + key));
        }
        if (field.kind == "decimal") {
            VORN_CO_TRY_VOID(schema::decode(key, *value, "decimal"));
            if (!decimal::is_positive_plain_decimal(*value)) co_return fail(params::invalid(key + " must be positive"));
        } else if (field.kind == "bool") {
            if (*value != "true" && *value != "false") co_return fail(params::invalid(key + " must be true or false"));
        } else if (field.kind == "uint") {
            if (!is_u64_text(*value)) co_return fail(params::invalid(key + " must be a nonnegative integer"));
        } else if (field.kind == "array") {
            auto parsed = json::parse_raw(*value);
            bool strings = parsed && parsed->is_array();
            if (strings) {
                for (const auto& e : parsed->as_array()) strings = strings && e.is_string();
            }
            if (!strings) co_return fail(params::invalid("symbols must be a JSON string array"));
            bool nonempty = !parsed->as_array().empty();
            for (const auto& e : parsed->as_array()) nonempty = nonempty && !text::blank(e.as_string());
            if (!nonempty) co_return fail(params::invalid("symbols must not be empty"));
        } else if (field.kind == "json") {
            VORN_CO_TRY_VOID(position_pairs(*value, query));
            continue;
        }
        std::string text(*value);
        if (product_mode) {
            VORN_CO_TRY(product_market, market_for_product_symbol(*product));
            if (product_market != symbol_market) {
                co_return fail(params::invalid("product_symbol has the wrong market type"));
            }
            VORN_CO_TRY(symbol, exchange_symbol(*product));
            text = std::move(symbol);
        }
        if (symbol_field && symbol_market == BinanceMarket::CoinFutures) {
            for (char c : text) {
                if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
                    co_return fail(params::invalid("COIN-M requires a native symbol such as BTCUSD_PERP"));
                }
            }
        }
        query.emplace_back(key, std::move(text));
    }
    VORN_CO_TRY_VOID(schema_requests::validate(row, pairs));

    if (row.auth == exchange::table::Auth::Key) {
        co_return co_await api_key_request(market, row.method, std::string(row.path), std::move(query));
    }
    co_return co_await request(market, row.method, std::string(row.path), std::move(query), row.is_signed());
}

// ---- the field schemas ----

BinanceClient::Reply BinanceClient::field_schema_request(const Entry& entry, Params pairs) const {
    const Row& row = *entry.row;
    const PublicParams view(pairs);
    VORN_CO_TRY_VOID(view.ensure_allowed(row.accepts));
    VORN_CO_TRY_VOID(view.no_duplicates());
    for (const auto& field : row.fields) {
        const std::string name(field.name);
        const auto value = view.get(name);
        if (!value) {
            if (field.required) co_return fail(params::invalid(name + " is required"));
            continue;
        }
        if (text::blank(*value)) co_return fail(params::invalid(name + " cannot be empty"));
        VORN_CO_TRY_VOID(field.spec.encode(*value));
        if (field.kind == "bool") {
            if (*value != "true" && *value != "false") co_return fail(params::invalid("invalid boolean"));
        } else if (field.kind == "json") {
            auto parsed = json::parse_raw(*value);
            if (!parsed) co_return fail(params::invalid("invalid JSON for " + name));
            if (name == "legs") {
                VORN_CO_TRY_VOID(schema_requests::field_schemas::validate_legs(*parsed));
            } else if (name == "originatorPii" || name == "beneficiaryPii") {
                VORN_CO_TRY_VOID(schema_requests::field_schemas::validate_pii(*parsed));
            } else if (!parsed->is_object()) {
                co_return fail(params::invalid("questionnaire must be a JSON object"));
            }
        } else if (field.kind == "int") {
            if (!is_u64_text(*value)) co_return fail(params::invalid(name + " must be an unsigned integer"));
        } else if (field.kind == "decimal") {
            if (!decimal::is_positive_plain_decimal(*value)) {
                co_return fail(params::invalid("amount must be a positive plain decimal string"));
            }
        }
    }
    if (auto wallet = view.get("walletType"); wallet && *wallet != "0" && *wallet != "1") {
        co_return fail(params::invalid("walletType must be 0 or 1"));
    }
    if (auto liquidity = view.get("liquidity"); liquidity && *liquidity != "MAKER" && *liquidity != "TAKER") {
        co_return fail(params::invalid("liquidity must be MAKER or TAKER"));
    }
    VORN_CO_TRY(recv, view.u64("recvWindow"));
    if (recv && (*recv < 1 || *recv > 60000)) co_return fail(params::invalid("recvWindow must be 1..60000"));
    VORN_CO_TRY(start, view.u64("startTime"));
    VORN_CO_TRY(end, view.u64("endTime"));
    if (start && end && *end < *start) co_return fail(params::invalid("startTime exceeds endTime"));

    VORN_CO_TRY(market, row_market(row));
    co_return co_await request(market, row.method, std::string(row.path), std::move(pairs), true);
}

BinanceClient::Reply BinanceClient::checked_row_request(const Entry& entry, Params params,
                                                        Status (*checks)(std::string_view, const Params&)) const {
    const auto& row = *entry.row;
    const PublicParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed(row.accepts));
    VORN_CO_TRY_VOID(view.optional_u64_range("recvWindow", 1, 60000));
    VORN_CO_TRY_VOID(checks(row.name, params));
    VORN_CO_TRY(market, row_market(row));
    co_return co_await request(market, row.method, std::string(row.path), std::move(params), true);
}

}  // namespace vorn::exchanges::binance
