// The endpoint table (56 rows) and the request catalogue (38 rows): the
// operations without a hand-written family, served from embedded rows.
//
// The endpoint rows' own members: "coin_margined" (a product symbol must
// map to a BASE-USD symbol), "limits" (the ranges of limit, checked in
// order; by default 1 to 1000), "untimed" (a public row sent without a
// timestamp); a row with "body": "json" sends a typed JSON body, the others
// their parameters in the query. A catalogue row with "host": "data" is the
// analytics query of the data service; "scoped" asks for a symbol or
// all_symbols=true.

#include <algorithm>
#include <arpa/inet.h>

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/bingx/families.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "kit/schema/defect.hpp"
#include "kit/schema/schema.hpp"
#include "kit/table/engine.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bingx {

const exchange::table::Table& catalog_table() {
    static const exchange::table::Table& table = exchange::table::exchange_table(kExchange, "requests_");
    return table;
}

const exchange::table::Table& endpoint_table() {
    static const exchange::table::Table& table =
        exchange::table::exchange_table(kExchange, "endpoints_", {.write_body = exchange::table::Body::Query});
    return table;
}

namespace {

using exchange::table::Step;
using params::invalid;
using params::kU64Max;
using params::validate_enum;
using params::validate_u64_range;

std::vector<std::string_view> field_names(const Row& row) {
    std::vector<std::string_view> names;
    for (const auto& f : row.fields) names.push_back(f.name);
    return names;
}

bool is_integer(const Row& row, std::string_view name) {
    const auto* f = row.field(name);
    return f && f->kind == "uint";
}

Status enum_of(const BingxParams& p, std::string_view name, Names allowed) { return validate_enum(p, name, allowed); }

// The attached take-profit or stop-loss of a coin-margined order.
Status check_attached(const BingxParams& p, std::string_view member, std::string_view type) {
    auto raw = p.get(member);
    if (!raw) return {};
    if (type != "LIMIT" && type != "MARKET") return fail(invalid("attached TP/SL requires LIMIT or MARKET"));
    auto parsed = json::parse(*raw);
    if (!parsed) return fail(invalid("invalid TP/SL JSON"));
    if (!parsed->is_object()) return fail(invalid("TP/SL must be an object"));
    const json::Object& o = parsed->as_object();
    bool unknown = false;
    o.for_each([&](const std::string& key, const json::Value&) {
        if (key != "type" && key != "price" && key != "stopPrice" && key != "workingType") unknown = true;
    });
    if (unknown) return fail(invalid("unsupported TP/SL field"));
    const json::Value* t = o.find("type");
    if (!t || !t->is_string()) return fail(invalid("TP/SL type is required"));
    const std::string& tt = t->as_string();
    const bool ok = member == "takeProfit" ? (tt == "TAKE_PROFIT" || tt == "TAKE_PROFIT_MARKET")
                                           : (tt == "STOP" || tt == "STOP_MARKET");
    if (!ok) return fail(invalid("invalid TP/SL type"));
    auto price_ok = [](const json::Value* v) {
        if (!v) return false;
        return decimal::is_positive_plain_decimal(v->is_string() ? v->as_string() : v->dump());
    };
    const json::Value* stop = o.find("stopPrice");
    const json::Value* price = o.find("price");
    if (!price_ok(stop)) return fail(invalid("TP/SL prices must be positive plain decimals"));
    if ((tt == "STOP" || tt == "TAKE_PROFIT" || price) && !price_ok(price)) {
        return fail(invalid("TP/SL prices must be positive plain decimals"));
    }
    if (const json::Value* w = o.find("workingType")) {
        if (!w->is_string() || (w->as_string() != "MARK_PRICE" && w->as_string() != "CONTRACT_PRICE")) {
            return fail(invalid("invalid TP/SL workingType"));
        }
    }
    return {};
}

Status row_rules(std::string_view name, const BingxParams& p) {
    if (name == "reverse_swap_position" && p.get("type_") == std::optional<std::string_view>("TriggerReverse")) {
        VORN_TRY_VOID(p.required("triggerPrice"));
        VORN_TRY_VOID(p.required("workingType"));
    }
    if (name == "create_sub_account") {
        VORN_TRY(s, p.required("subAccountString"));
        const bool letter_first = !s.empty() && std::isalpha(static_cast<unsigned char>(s[0]));
        const bool digit = std::any_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
        if (s.size() < 7 || !letter_first || !digit) {
            return fail(invalid("subAccountString must start with a letter, contain a digit, and exceed six characters"));
        }
    }
    VORN_TRY_VOID(enum_of(p, "workingType", {"MARK_PRICE", "CONTRACT_PRICE"}));
    VORN_TRY_VOID(enum_of(p, "timeInForce", {"GTC", "IOC", "FOK", "PostOnly"}));
    for (std::string_view n : {"quantity", "price", "stopPrice", "limitPrice", "triggerPrice", "orderPrice", "amount"}) {
        VORN_TRY_VOID(params::validate_positive_number(p, n));
    }
    VORN_TRY_VOID(validate_u64_range(p, "leverage", 1, kU64Max));
    VORN_TRY_VOID(params::validate_client_id(p, "clientOrderId", false));
    if (name == "adjust_coin_swap_position_margin") {
        VORN_TRY_VOID(enum_of(p, "type_", {"1", "2"}));
        VORN_TRY_VOID(enum_of(p, "positionSide", {"LONG", "SHORT"}));
    }
    if (name == "place_coin_swap_order") {
        VORN_TRY(type, p.required("type_"));
        VORN_TRY_VOID(enum_of(p, "type_", {"MARKET", "LIMIT", "STOP_MARKET", "STOP", "TAKE_PROFIT_MARKET", "TAKE_PROFIT"}));
        VORN_TRY_VOID(p.required("quantity"));
        if (type == "LIMIT" || type == "STOP" || type == "TAKE_PROFIT") VORN_TRY_VOID(p.required("price"));
        if (type != "LIMIT" && type != "MARKET") VORN_TRY_VOID(p.required("stopPrice"));
        VORN_TRY_VOID(check_attached(p, "takeProfit", type));
        VORN_TRY_VOID(check_attached(p, "stopLoss", type));
    }
    if (name == "place_spot_oco") {
        if (auto id = p.get("listClientOrderId")) {
            if (id->empty() || !std::all_of(id->begin(), id->end(), [](unsigned char c) { return std::isdigit(c); })) {
                return fail(invalid("listClientOrderId requires decimal digits"));
            }
        }
        VORN_TRY(limit_text, p.required("limitPrice"));
        VORN_TRY(trigger_text, p.required("triggerPrice"));
        auto limit = exchange::parse_f64(limit_text);
        if (!limit) return fail(invalid("invalid limitPrice"));
        auto trigger = exchange::parse_f64(trigger_text);
        if (!trigger) return fail(invalid("invalid triggerPrice"));
        auto side = p.get("side");
        const bool reversed = (side == std::optional<std::string_view>("SELL") && !(*limit > *trigger)) ||
                              (side == std::optional<std::string_view>("BUY") && !(*limit < *trigger));
        if (reversed) return fail(invalid("OCO limit and trigger prices are reversed"));
    }
    return {};
}

// The documented ranges of the paging and time parameters; a row's "limits"
// are the ranges of its limit, checked in order (by default 1 to 1000).
Status ranges(const Row& row, const BingxParams& p) {
    VORN_TRY_VOID(validate_u64_range(p, "recvWindow", 1, 5000));
    VORN_TRY_VOID(params::validate_time_range(p, "startTime", "endTime", std::nullopt));
    VORN_TRY_VOID(validate_u64_range(p, "pageIndex", 1, kU64Max));
    VORN_TRY_VOID(validate_u64_range(p, "pageSize", 1, 1000));
    const json::Value* limits = row.source->get("limits");
    if (!limits) return validate_u64_range(p, "limit", 1, 1000);
    const json::Array* maxima = limits->if_array();
    if (!maxima) schema::detail::build_defect("BingX endpoint row limits", row.name);
    for (const auto& max : *maxima) {
        const auto bound = max.as_u64();
        if (!bound) schema::detail::build_defect("BingX endpoint row limits", row.name);
        VORN_TRY_VOID(validate_u64_range(p, "limit", 1, *bound));
    }
    return {};
}

// The schema of the coin-margined order's attached orders, from the catalogue.
const json::Value& attached_schema(std::string_view member) {
    static const json::Value* schemas[2] = {nullptr, nullptr};
    static std::once_flag once;
    std::call_once(once, [] {
        const Row* row = catalog_table().find("post_cswap_v2_trade_order");
        schemas[0] = row->field("takeProfit")->schema;
        schemas[1] = row->field("stopLoss")->schema;
    });
    return *schemas[member == "takeProfit" ? 0 : 1];
}

Result<json::Value> typed_body(const Row& row, const Params& out) {
    json::Object body;
    for (const auto& [name, value] : out) {
        json::Value typed;
        if (is_integer(row, name)) {
            auto n = exchange::parse_u64(value);
            if (!n) return fail(invalid("invalid JSON integer"));
            typed = json::Value::number(std::to_string(*n));
        } else if (name == "freeze") {
            if (value != "true" && value != "false") return fail(invalid("invalid freeze flag"));
            typed = json::Value(value == "true");
        } else if (name == "permissions") {
            auto parsed = json::parse(value);
            if (!parsed || !parsed->is_array()) return fail(invalid("permissions must be an integer array"));
            for (const auto& e : parsed->as_array()) {
                auto code = e.as_u64();
                if (!e.is_number() || !code) return fail(invalid("permissions must be an integer array"));
                if (*code < 1 || *code > 7 || *code == 6) return fail(invalid("unsupported API permission code"));
            }
            typed = std::move(*parsed);
        } else if (name == "ipAddresses") {
            auto parsed = json::parse(value);
            if (!parsed || !parsed->is_array()) return fail(invalid("ipAddresses must be a string array"));
            for (const auto& e : parsed->as_array()) {
                if (!e.is_string()) return fail(invalid("ipAddresses must be a string array"));
                unsigned char buf[16];
                const std::string& ip = e.as_string();
                if (inet_pton(AF_INET, ip.c_str(), buf) != 1 && inet_pton(AF_INET6, ip.c_str(), buf) != 1) {
                    return fail(invalid("invalid IP address"));
                }
            }
            typed = std::move(*parsed);
        } else {
            typed = json::Value(value);
        }
        body.insert_or_assign(name, std::move(typed));
    }
    return json::Value(std::move(body));
}

// The endpoint table's texts: BingX's unknown name, integer and enumeration,
// and one text for a repeated name.
constexpr exchange::ParamTexts kRowTexts{
    .unknown = kParamTexts.unknown,
    .duplicate = "BingX: duplicate parameter",
    .integer = kParamTexts.integer,
    .one_of = kParamTexts.one_of,
    .invalid = kParamTexts.invalid,
};
constexpr Step kRowOrder[] = {Step::Unknown, Step::Check, Step::Rules};
constexpr exchange::table::SendOptions kRowOptions{.order = kRowOrder};

// The client as the table engine sees an endpoint row: the names, then the
// input contracts of the row's pairs (the attached orders of a coin-margined
// order are checked by the row rules), a repeated name, the required and the
// given values (blank counts as absent), the kinds (unsigned integers) and
// the documented ranges, then the row's choices, groups and rules; the
// request from the pairs in the caller's order.
struct EndpointRows {
    const BingxClient& client;
    const BingxParams& p;

    const exchange::ParamTexts& param_texts() const { return kRowTexts; }

    Status check(const Row& row, const exchange::ParamView& view) const {
        {
            Params checked = p.only(row.accepts);
            std::erase_if(checked,
                          [](const auto& pair) { return pair.first == "takeProfit" || pair.first == "stopLoss"; });
            VORN_TRY_VOID(input_contracts::pairs(kExchange, row.name, checked));
        }
        VORN_TRY_VOID(view.no_duplicates());
        for (const auto& f : row.fields) {
            if (f.required) VORN_TRY_VOID(p.required(f.name));
        }
        for (const auto& f : row.fields) {
            if (p.has(f.name)) VORN_TRY_VOID(p.required(f.name));
        }
        for (const auto& f : row.fields) VORN_TRY_VOID(exchange::table::check_kind(f, view));
        return ranges(row, p);
    }

    Status rules(const Row& row, const exchange::ParamView&) const { return row_rules(row.name, p); }

    Planned build(const Row& row, Params out) const {
        for (auto& [key, value] : out) {
            if (key != "takeProfit" && key != "stopLoss") continue;
            auto parsed = json::parse(value);
            if (!parsed) return fail(invalid("invalid TP/SL JSON"));
            VORN_TRY(shaped, schema::encode_shape(std::move(*parsed), attached_schema(key), key));
            value = shaped.dump();
        }
        if (auto product = p.get("product_symbol")) {
            std::erase_if(out, [](const auto& pair) { return pair.first == "product_symbol"; });
            VORN_TRY(symbol, client.exchange_symbol(*product));
            if (row.flag("coin_margined") &&
                (symbol.size() < 4 || symbol.compare(symbol.size() - 4, 4, "-USD") != 0)) {
                return fail(invalid("Coin-M requires a BASE-USD symbol"));
            }
            out.emplace_back("symbol", std::move(symbol));
        }
        if (row.body == exchange::table::Body::Json) {
            VORN_TRY(body, typed_body(row, out));
            BingxCall call = BingxCall::signed_call(HttpMethod::Post, row.path, {});
            call.body = std::move(body);
            return call;
        }
        if (row.is_public()) {
            if (!row.flag("untimed")) VORN_TRY_VOID(push_timestamp(out));
            return BingxCall::public_get(row.path, std::move(out));
        }
        return BingxCall::signed_call(row.method, row.path, std::move(out));
    }
};

// The request catalogue's texts.
constexpr exchange::ParamTexts kCatalogTexts{
    .unknown = kParamTexts.unknown,
    .blank = "BingX: {} cannot be empty",
    .missing = "BingX: {} is required",
    .invalid = kParamTexts.invalid,
};
constexpr Step kCatalogOrder[] = {Step::Check, Step::Unknown, Step::Fields};
constexpr exchange::table::SendOptions kCatalogOptions{.order = kCatalogOrder};

// A catalogue row as the table engine sees it: a scoped row's symbol or
// all_symbols=true, the names, then each field in row order (present and not
// blank, or absent and not required) encoded by its schema. The request is
// made from the checked pairs afterwards.
struct Checked {};

struct CatalogRows {
    const BingxParams& p;

    const exchange::ParamTexts& param_texts() const { return kCatalogTexts; }

    Status check(const Row& row, const exchange::ParamView&) const {
        if (!row.flag("scoped")) return {};
        auto symbol = p.get("symbol");
        const bool has_symbol = symbol && !text::blank(*symbol);
        const bool all = p.get("all_symbols") == std::optional<std::string_view>("true");
        if (has_symbol == all) return fail(invalid("provide a symbol or all_symbols=true exclusively"));
        return {};
    }

    Checked start(const Row&, const exchange::ParamView&) const { return {}; }
    Status place(Checked&, const Row&, const exchange::table::Field& f, std::string_view value, bool) const {
        VORN_TRY_VOID(f.spec.encode(value));
        return {};
    }
};

}  // namespace

Planned BingxClient::table_plan(const Row& row, const BingxParams& p) const {
    return exchange::table::prepare(EndpointRows{*this, p}, row, p.pairs(), kRowOptions);
}

Planned BingxClient::catalog_plan(const Row& row, const BingxParams& p) const {
    VORN_TRY_VOID(exchange::table::prepare(CatalogRows{p}, row, p.pairs(), kCatalogOptions));
    const auto fields = field_names(row);
    if (row.host != "data") {
        BingxCall call = BingxCall::signed_call(row.method, row.path, p.only(fields));
        call.is_signed = row.is_signed();
        return call;
    }
    // The analytics query: a JSON body of the given fields and two headers.
    json::Object body;
    for (const auto& f : row.fields) {
        if (f.name == "access_token" || f.name == "proxy_user") continue;
        auto value = p.get(f.name);
        if (!value) continue;
        if (f.kind == "int") {
            auto n = exchange::parse_i64(*value);
            if (!n) return fail(invalid("invalid integer"));
            body.push_back(std::string(f.name), json::Value::from_i64(*n));
        } else {
            body.push_back(std::string(f.name), json::Value(*value));
        }
    }
    VORN_TRY(token, p.required("access_token"));
    VORN_TRY(user, p.required("proxy_user"));
    std::string_view base = base_url();
    while (base.ends_with('/')) base.remove_suffix(1);
    BingxCall call{HttpMethod::Post,
                   std::string(row.path),
                   {},
                   false,
                   {{"access_token", std::string(token)}, {"proxy_user", std::string(user)}},
                   json::Value(std::move(body)),
                   std::nullopt};
    if (base == kDefaultBaseUrl) call.base_url = std::string(kDataServiceUrl);
    return call;
}

}  // namespace vorn::exchanges::bingx
