// The table-driven requests: the generated endpoint table, the request tables
// and the field schemas. The dispatcher has checked the input contracts and
// found the row; each handler checks the parameters in its table's order,
// builds the request by the row and sends it.
//
// The endpoint table and the field schemas run through the table engine:
// the names (each accepted, none blank, a name repeated only where the row
// allows it), for the endpoint table both symbol names, then each field in
// row order (present when required, one of its choices, its kind, placed),
// then the rules. The request tables are read by the schema engine in one
// call.

#include <unordered_map>

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/binance/client.hpp"
#include "exchanges/binance/rules.hpp"
#include "kit/schema/schema.hpp"
#include "kit/table/engine.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::binance {

namespace {

using exchange::table::Field;
using exchange::table::Row;
using exchange::table::Step;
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

// The texts of the table rows' fields; a blank value never reaches them (the
// names step refuses it first).
constexpr exchange::ParamTexts kRowTexts{
    .unknown = kParamTexts.unknown,
    .duplicate = kParamTexts.duplicate,
    .blank = kParamTexts.blank,
    .missing = "Binance: {} is required",
    .one_of = "Binance: invalid {}",
};

// A name the row takes repeatedly ("joined"), its values sent as one pair
// joined by commas; empty where the row has none.
std::string_view joined_name(const Row& row) { return row.text("joined"); }

VornError joined_missing(std::string_view joined) {
    return params::invalid(fill("{} must contain at least one nonempty {}", joined, joined));
}

// An endpoint-table request as its fields place it.
struct Draft {
    const Params* pairs;  // the caller's
    BinanceMarket market;
    BinanceMarket symbol_market;
    std::string_view joined;
    Params query;
};

// The member naming the market of the row's symbols.
std::string_view symbol_member(const Row& row) {
    return row.text("symbol_market").empty() ? "host" : "symbol_market";
}

constexpr Step kEndpointOrder[] = {Step::Names, Step::Check, Step::Alias, Step::Fields, Step::Rules};
constexpr exchange::table::SendOptions kEndpointOptions{.names = {.duplicates = true}, .order = kEndpointOrder};
constexpr exchange::table::SymbolAlias kAlias{.both = "Binance: use product_symbol or symbol, exclusively"};

// The client as the table engine sees the endpoint table.
struct EndpointRows {
    const BinanceClient& client;

    const exchange::ParamTexts& param_texts() const { return kRowTexts; }
    std::optional<exchange::table::SymbolAlias> symbol_alias(const Row&) const { return kAlias; }

    // No name twice (but the joined one), the row's markets, and the joined
    // name given.
    Status check(const Row& row, const exchange::ParamView& view) const {
        const std::string_view joined = joined_name(row);
        const std::span<const std::string_view> repeatable(&joined, joined.empty() ? 0 : 1);
        VORN_TRY_VOID(view.allowed(row.accepts, {.repeats = false, .repeatable = repeatable}));
        VORN_TRY_VOID(row_market(row));
        VORN_TRY_VOID(row_market(row, symbol_member(row)));
        if (!joined.empty() && !view.has(joined)) return fail(joined_missing(joined));
        return {};
    }

    Draft start(const Row& row, const exchange::ParamView& view) const {
        return Draft{&view.pairs(), *row_market(row), *row_market(row, symbol_member(row)), joined_name(row), {}};
    }

    // The value read by its kind, the product symbol mapped, into the query.
    Status place(Draft& draft, const Row&, const Field& field, std::string_view value, bool product) const {
        const std::string_view key = field.name;
        if (!draft.joined.empty() && key == draft.joined) {
            std::string joined;
            for (auto v : exchange::ParamView(*draft.pairs).values(key)) {
                if (text::blank(v)) return fail(joined_missing(key));
                if (!joined.empty()) joined += ",";
                joined += v;
            }
            draft.query.emplace_back(std::string(key), std::move(joined));
            return {};
        }
        if (field.kind == "decimal") {
            VORN_TRY_VOID(schema::decode(key, value, "decimal"));
            if (!decimal::is_positive_plain_decimal(value)) return fail(params::invalid(concat(key, " must be positive")));
        } else if (field.kind == "bool") {
            if (value != "true" && value != "false") return fail(params::invalid(concat(key, " must be true or false")));
        } else if (field.kind == "uint") {
            if (!is_u64_text(value)) return fail(params::invalid(concat(key, " must be a nonnegative integer")));
        } else if (field.kind == "array") {
            auto parsed = json::parse_raw(value);
            bool strings = parsed && parsed->is_array();
            if (strings) {
                for (const auto& e : parsed->as_array()) strings = strings && e.is_string();
            }
            if (!strings) return fail(params::invalid("symbols must be a JSON string array"));
            bool nonempty = !parsed->as_array().empty();
            for (const auto& e : parsed->as_array()) nonempty = nonempty && !text::blank(e.as_string());
            if (!nonempty) return fail(params::invalid("symbols must not be empty"));
        } else if (field.kind == "json") {
            return position_pairs(value, draft.query);
        }
        std::string text(value);
        if (product) {
            VORN_TRY(product_market, client.market_for_product_symbol(value));
            if (product_market != draft.symbol_market) {
                return fail(params::invalid("product_symbol has the wrong market type"));
            }
            VORN_TRY(symbol, client.exchange_symbol(value));
            text = std::move(symbol);
        }
        if (key == "symbol" && draft.symbol_market == BinanceMarket::CoinFutures) {
            for (char c : text) {
                if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
                    return fail(params::invalid("COIN-M requires a native symbol such as BTCUSD_PERP"));
                }
            }
        }
        draft.query.emplace_back(std::string(key), std::move(text));
        return {};
    }

    Status rules(const Row& row, const exchange::ParamView& view) const {
        return schema_requests::validate(row, view.pairs());
    }
};

// A field-schema request is checked only: the caller's pairs go as given.
struct Checked {};

constexpr Step kFieldSchemaOrder[] = {Step::Names, Step::Duplicates, Step::Fields, Step::Rules};
constexpr exchange::table::SendOptions kFieldSchemaOptions{.names = {.duplicates = true}, .order = kFieldSchemaOrder};

// The client as the table engine sees the field schemas.
struct FieldSchemaRows {
    const exchange::ParamTexts& param_texts() const { return kRowTexts; }

    Checked start(const Row&, const exchange::ParamView&) const { return {}; }

    // The value against its schema, then its kind.
    Status place(Checked&, const Row&, const Field& field, std::string_view value, bool) const {
        const std::string_view name = field.name;
        VORN_TRY_VOID(field.spec.encode(value));
        if (field.kind == "bool") {
            if (value != "true" && value != "false") return fail(params::invalid("invalid boolean"));
        } else if (field.kind == "json") {
            auto parsed = json::parse_raw(value);
            if (!parsed) return fail(params::invalid(concat("invalid JSON for ", name)));
            if (name == "legs") return schema_requests::field_schemas::validate_legs(*parsed);
            if (name == "originatorPii" || name == "beneficiaryPii") {
                return schema_requests::field_schemas::validate_pii(*parsed);
            }
            if (!parsed->is_object()) return fail(params::invalid("questionnaire must be a JSON object"));
        } else if (field.kind == "int") {
            if (!is_u64_text(value)) return fail(params::invalid(concat(name, " must be an unsigned integer")));
        } else if (field.kind == "decimal") {
            if (!decimal::is_positive_plain_decimal(value)) {
                return fail(params::invalid("amount must be a positive plain decimal string"));
            }
        }
        return {};
    }

    Status rules(const Row&, const exchange::ParamView& view) const {
        if (auto wallet = view.get("walletType"); wallet && *wallet != "0" && *wallet != "1") {
            return fail(params::invalid("walletType must be 0 or 1"));
        }
        if (auto liquidity = view.get("liquidity"); liquidity && *liquidity != "MAKER" && *liquidity != "TAKER") {
            return fail(params::invalid("liquidity must be MAKER or TAKER"));
        }
        const PublicParams p(view.pairs());
        VORN_TRY(recv, p.u64("recvWindow"));
        if (recv && (*recv < 1 || *recv > 60000)) return fail(params::invalid("recvWindow must be 1..60000"));
        VORN_TRY(start, p.u64("startTime"));
        VORN_TRY(end, p.u64("endTime"));
        if (start && end && *end < *start) return fail(params::invalid("startTime exceeds endTime"));
        return {};
    }
};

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
    // A list the row requires to hold at least one element ("nonempty_list").
    if (const std::string_view name = row.text("nonempty_list"); !name.empty()) {
        const auto* list = object.find(name);
        if (!list || !list->is_array() || list->as_array().empty()) {
            co_return fail(params::invalid(concat(name, " must be a nonempty array")));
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
    VORN_CO_TRY(draft, exchange::table::prepare(EndpointRows{*this}, row, pairs, kEndpointOptions));
    if (row.auth == exchange::table::Auth::Key) {
        co_return co_await api_key_request(draft.market, row.method, std::string(row.path), std::move(draft.query));
    }
    co_return co_await request(draft.market, row.method, std::string(row.path), std::move(draft.query),
                               row.is_signed());
}

// ---- the field schemas ----

BinanceClient::Reply BinanceClient::field_schema_request(const Entry& entry, Params pairs) const {
    const Row& row = *entry.row;
    VORN_CO_TRY_VOID(exchange::table::prepare(FieldSchemaRows{}, row, pairs, kFieldSchemaOptions));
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
