// The unified trading account (/api/ua/v2/...): balance and overview,
// placing, amending and cancelling orders (one, by symbol, or a batch),
// order details and lists, positions and their history, funding history,
// leverage and margin mode, position margin and the maximum order quantity.
// Every request is signed and goes to the spot base URL.

#include <unordered_map>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/kucoin/families.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kucoin {

namespace uta {

// Two "-" pieces (a KuCoin spot symbol), or three or more whose third is
// exactly "SPOT".
bool is_spot_symbol(std::string_view symbol) {
    // The symbol is split on every dash. "BTC-USDT" gives two pieces and is spot. "XBTUSDTM" gives
    // one and is not. "A-B-SPOT" gives three with the third "SPOT". An empty symbol gives one
    // empty piece, so it is not spot.
    std::vector<std::string_view> pieces;
    while (true) {
        const auto dash = symbol.find('-');
        // substr with npos takes the rest of the text, so the last piece is kept before the loop
        // breaks.
        pieces.push_back(symbol.substr(0, dash));
        if (dash == std::string_view::npos) break;
        symbol.remove_prefix(dash + 1);
    }
    return pieces.size() == 2 || (pieces.size() >= 3 && pieces[2] == "SPOT");
}

// Only the exact text "FUTURES" counts. A missing or differently cased tradeType is treated as not
// futures.
bool uta_is_futures(const Params& params) { return KucoinParams(params).get("tradeType") == "FUTURES"; }

// tradeType is required and must be SPOT, MARGIN or FUTURES. A symbol is optional, but when given
// its shape must agree with the type. For example, BTC-USDT with MARGIN is spot and not futures,
// so it passes. XBTUSDTM with SPOT is neither, so it fails.
Status validate_trade_type(const Params& params) {
    const KucoinParams p(params);
    VORN_TRY(trade_type, p.required("tradeType"));
    VORN_TRY_VOID(params::validate_enum(params, "tradeType", {"SPOT", "MARGIN", "FUTURES"}));
    const auto symbol = p.get_any({"product_symbol", "symbol"});
    if (!symbol) return {};
    const bool spot = is_spot_symbol(*symbol);
    const bool futures = trade_type == "FUTURES";
    if (spot != futures) return {};
    return fail_message("symbol does not match tradeType");
}

}  // namespace uta

namespace {

using uta::is_spot_symbol;
using uta::uta_is_futures;
using uta::validate_trade_type;

// Every UTA request, including futures ones, is sent as a spot-market call.
KucoinCall get(std::string path, Params query) { return KucoinCall::get(KucoinMarket::Spot, std::move(path), std::move(query)); }
KucoinCall post(std::string path, const json::Value& body) { return KucoinCall::post(KucoinMarket::Spot, std::move(path), body); }

// These fields are copied as text into the order body. The symbol aliases are not among them,
// because the client inserts the mapped symbol separately.
constexpr std::string_view kPlaceStrings[] = {
    "tradeType", "side",         "orderType",          "size",           "sizeUnit",         "price",
    "clientOid", "timeInForce",  "marginMode",         "positionSide",   "leverage",         "tags",
    "triggerDirection", "triggerPriceType", "triggerPrice", "tpTriggerPrice", "tpTriggerPriceType",
    "slTriggerPrice", "slTriggerPriceType", "stp"};
constexpr std::string_view kPlaceIntegers[] = {"cancelAfter"};
constexpr std::string_view kPlaceBooleans[] = {"postOnly", "reduceOnly", "closeOrder"};

Result<KucoinCall> place_order(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    // The allowed names are the three body lists plus the two symbol aliases.
    std::vector<std::string_view> allowed(std::begin(kPlaceStrings), std::end(kPlaceStrings));
    for (auto n : {"cancelAfter", "postOnly", "reduceOnly", "closeOrder", "product_symbol", "symbol"}) allowed.push_back(n);
    VORN_TRY_VOID(p.ensure_allowed(allowed));
    VORN_TRY_VOID(validate_trade_type(params));
    VORN_TRY_VOID(params::validate_enum(params, "side", {"BUY", "SELL"}));
    VORN_TRY_VOID(params::validate_enum(params, "orderType", {"LIMIT", "MARKET"}));
    // Presence of side, orderType, size and sizeUnit is required separately from their enum
    // checks, so each one being missing is reported on its own.
    VORN_TRY_VOID(params::status(p.required("side")));
    VORN_TRY(order_type, p.required("orderType"));
    VORN_TRY_VOID(params::status(p.required("size")));
    VORN_TRY_VOID(params::status(p.required("sizeUnit")));
    VORN_TRY_VOID(params::validate_enum(params, "sizeUnit", {"BASECCY", "QUOTECCY", "UNIT"}));
    VORN_TRY_VOID(params::validate_enum(params, "stp", {"DC", "CO", "CN", "CB"}));
    VORN_TRY_VOID(params::validate_positive_number(params, "size"));
    VORN_TRY_VOID(params::validate_positive_number(params, "price"));
    if (order_type == "LIMIT") VORN_TRY_VOID(params::status(p.required("price")));
    VORN_TRY(body, p.body(kPlaceStrings, kPlaceIntegers, kPlaceBooleans));
    // The body is built from the caller's fields first, and then the client adds the symbol. The
    // clientOid fallback comes last, so a caller-supplied id is never replaced.
    VORN_TRY_VOID(client.uta_insert_symbol(body, params));
    if (!body.as_object().contains("clientOid")) {
        body.as_object().push_back("clientOid", json::Value(params::generate_client_oid()));
    }
    return post("/api/ua/v2/unified/order/place", body);
}

// Amend takes exactly one of orderId or clientOid, and at least one of newPrice, newSize,
// tpTriggerPrice or slTriggerPrice. Its sizeUnit choices are narrower than for placing, with no
// QUOTECCY. cxlOnFail is the only boolean field.
Result<KucoinCall> amend_order(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"orderId", "clientOid", "newPrice", "newSize", "sizeUnit", "tpTriggerPrice",
                                    "tpTriggerPriceType", "slTriggerPrice", "slTriggerPriceType", "product_symbol",
                                    "symbol", "cxlOnFail"}));
    VORN_TRY_VOID(params::require_exactly_one(params, {"orderId", "clientOid"}));
    if (!p.has("newPrice") && !p.has("newSize") && !p.has("tpTriggerPrice") && !p.has("slTriggerPrice")) {
        return fail_message("KuCoin UTA amend requires a new price, size, or TP/SL trigger price");
    }
    for (std::string_view name : {"newPrice", "newSize", "tpTriggerPrice", "slTriggerPrice"}) {
        VORN_TRY_VOID(params::validate_positive_number(params, name));
    }
    VORN_TRY_VOID(params::validate_enum(params, "sizeUnit", {"BASECCY", "UNIT"}));
    VORN_TRY_VOID(params::validate_enum(params, "tpTriggerPriceType", {"TP", "IP", "MP"}));
    VORN_TRY_VOID(params::validate_enum(params, "slTriggerPriceType", {"TP", "IP", "MP"}));
    // Unlike the other order calls, amend requires a symbol and refuses any spot-shaped one
    // outright. It takes no tradeType to check against.
    VORN_TRY(symbol, p.required_any({"product_symbol", "symbol"}));
    if (is_spot_symbol(symbol)) return fail_message(concat("KuCoin UTA amend supports futures only, got spot symbol ", symbol));
    VORN_TRY(body, p.body({"orderId", "clientOid", "newPrice", "newSize", "sizeUnit", "tpTriggerPrice",
                           "tpTriggerPriceType", "slTriggerPrice", "slTriggerPriceType"},
                          {}, {"cxlOnFail"}));
    VORN_TRY_VOID(client.uta_insert_symbol_with_mode(body, params, true));
    return post("/api/ua/v2/unified/order/amend", body);
}

Result<KucoinCall> cancel_order(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"tradeType", "product_symbol", "symbol", "orderId", "clientOid"}));
    VORN_TRY_VOID(validate_trade_type(params));
    VORN_TRY_VOID(params::require_exactly_one(params, {"orderId", "clientOid"}));
    VORN_TRY(body, p.body({"tradeType", "orderId", "clientOid"}));
    VORN_TRY_VOID(client.uta_insert_symbol(body, params));
    return post("/api/ua/v2/unified/order/cancel", body);
}

// Cancelling by symbol requires orderFilter (NORMAL or ADVANCED). marginMode is optional, and the
// symbol is inserted by the client.
Result<KucoinCall> cancel_by_symbol(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"tradeType", "symbol", "product_symbol", "marginMode", "orderFilter"}));
    VORN_TRY_VOID(validate_trade_type(params));
    VORN_TRY_VOID(params::status(p.required("orderFilter")));
    VORN_TRY_VOID(params::validate_enum(params, "orderFilter", {"NORMAL", "ADVANCED"}));
    VORN_TRY_VOID(params::validate_enum(params, "marginMode", {"CROSS", "ISOLATED"}));
    VORN_TRY(body, p.body({"tradeType", "marginMode", "orderFilter"}));
    VORN_TRY_VOID(client.uta_insert_symbol(body, params));
    return post("/api/ua/v2/unified/order/cancel-all", body);
}

// cancelOrderList must be a JSON array of 1 to 20 objects. Each item's symbol is mapped in place
// to the exchange symbol before the list is moved into the body.
Result<KucoinCall> batch_cancel(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"tradeType", "cancelOrderList"}));
    VORN_TRY_VOID(validate_trade_type(params));
    VORN_TRY(list, p.json_required("cancelOrderList"));
    json::Array* items = list.if_array();
    if (!items || items->empty() || items->size() > 20) {
        return fail_message("KuCoin UTA batch cancel requires 1 to 20 orders");
    }
    const bool futures = uta_is_futures(params);
    // A value counts only when it is a string with non-space text. A missing key, a number, or ""
    // all fail.
    auto nonblank_text = [](const json::Value* v) {
        return v && v->is_string() && !text::blank(v->as_string());
    };
    for (auto& item : *items) {
        json::Object* object = item.if_object();
        if (!object) return fail_message("KuCoin cancel order must be an object");
        // Each key is checked, so any field other than orderId, clientOid or symbol rejects the
        // whole batch.
        for (std::size_t i = 0; i < object->size(); ++i) {
            const auto& key = object->key(i);
            if (key != "orderId" && key != "clientOid" && key != "symbol") {
                return fail_message("unsupported KuCoin batch cancel order field");
            }
        }
        const json::Value* order_id = object->find("orderId");
        const json::Value* client_oid = object->find("clientOid");
        // At least one id must be usable text. Both may be given, but a present id that is not a
        // string is refused by the next two lines even when the other id is valid.
        if (!nonblank_text(order_id) && !nonblank_text(client_oid)) {
            return fail_message("KuCoin batch cancel requires orderId or clientOid");
        }
        if (order_id && !order_id->is_string()) return fail_message("KuCoin orderId must be a string");
        if (client_oid && !client_oid->is_string()) return fail_message("KuCoin clientOid must be a string");
        json::Value* symbol = object->find("symbol");
        if (!nonblank_text(symbol)) return fail_message("KuCoin batch cancel requires symbol");
        // Each item must agree with the top-level tradeType. For example, a BTC-USDT item in a
        // FUTURES batch is refused.
        if (is_spot_symbol(symbol->as_string()) == futures) return fail_message("symbol does not match tradeType");
        VORN_TRY(mapped, client.exchange_symbol(symbol->as_string(), futures));
        *symbol = json::Value(std::move(mapped));
    }
    // The body is built after the loop, because the list has been rewritten in place and is moved
    // in last.
    VORN_TRY(body, p.body({"tradeType"}));
    body.as_object().insert_or_assign("cancelOrderList", std::move(list));
    return post("/api/ua/v2/unified/order/cancel-batch", body);
}

Result<KucoinCall> order_detail(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"tradeType", "product_symbol", "symbol", "orderId", "clientOid"}));
    VORN_TRY_VOID(validate_trade_type(params));
    VORN_TRY_VOID(params::require_exactly_one(params, {"orderId", "clientOid"}));
    // Unlike the list calls, the detail lookup requires a symbol. The client pushes it in the
    // futures or spot form chosen by tradeType.
    Params query = p.only({"tradeType", "orderId", "clientOid"});
    VORN_TRY_VOID(client.push_required_symbol(query, params, uta_is_futures(params)));
    return get("/api/ua/v2/unified/order/detail", std::move(query));
}

// The first ten names are query fields and the last two are symbol aliases. The first(10) slice in
// order_list depends on this order.
constexpr std::string_view kListNames[] = {"tradeType", "side",     "orderFilter", "startAt",  "endAt",   "lastId",
                                           "pageNumber", "pageSize", "fillType",    "orderId",  "product_symbol",
                                           "symbol"};

Result<KucoinCall> order_list(const KucoinClient& client, std::string_view name, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed(kListNames));
    VORN_TRY_VOID(validate_trade_type(params));
    Params query = p.only(std::span(kListNames).first(10));
    VORN_TRY_VOID(client.push_optional_symbol(query, params, uta_is_futures(params)));
    // The operation name picks the path. Any name other than the first two, which is
    // get_uta_trade_history in the table, goes to the execution list.
    const std::string_view path = name == "get_uta_open_orders"     ? "/api/ua/v2/unified/order/open-list"
                                  : name == "get_uta_order_history" ? "/api/ua/v2/unified/order/history"
                                                                    : "/api/ua/v2/unified/order/execution";
    return get(std::string(path), std::move(query));
}

Result<KucoinCall> positions(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "pageNumber", "pageSize"}));
    Params query = p.only({"pageNumber", "pageSize"});
    // Positions always use the futures form of the symbol, and the symbol is optional.
    VORN_TRY_VOID(client.push_optional_symbol(query, params, true));
    return get("/api/ua/v2/unified/position/open-list", std::move(query));
}

Result<KucoinCall> position_history(const KucoinClient& client, std::string_view name, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"symbol", "product_symbol", "startAt", "endAt", "lastId", "pageSize"}));
    // The built body is thrown away, and only its status is kept. The call serves to check the
    // four fields as integers before they go out as query text.
    VORN_TRY_VOID(params::status(p.body({}, {"startAt", "endAt", "lastId", "pageSize"}, {})));
    Params query = p.only({"startAt", "endAt", "lastId", "pageSize"});
    VORN_TRY_VOID(client.push_optional_symbol(query, params, true));
    return get(name == "get_uta_position_history" ? "/api/ua/v2/position/history"
                                                  : "/api/ua/v2/position/funding-history",
               std::move(query));
}

// The margin mode belongs to futures symbols; a spot symbol is refused
// before anything else.
Status futures_only(const KucoinParams& p) {
    // product_symbol takes precedence over symbol. With neither present, the check passes.
    auto symbol = p.get("product_symbol");
    if (!symbol) symbol = p.get("symbol");
    if (symbol && is_spot_symbol(*symbol)) return fail_message("UTA margin mode supports futures only");
    return {};
}

Result<KucoinCall> get_margin_mode(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    // The spot check runs before ensure_allowed, so a spot symbol is reported even when unknown
    // parameters are also present.
    VORN_TRY_VOID(futures_only(p));
    VORN_TRY_VOID(p.ensure_allowed({"symbol", "product_symbol"}));
    Params query;
    VORN_TRY_VOID(client.push_optional_symbol(query, params, true));
    return get("/api/ua/v2/unified/position/margin-mode", std::move(query));
}

Result<KucoinCall> set_margin_mode(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(futures_only(p));
    VORN_TRY_VOID(p.ensure_allowed({"symbol", "product_symbol", "marginMode"}));
    VORN_TRY_VOID(params::status(p.required("marginMode")));
    VORN_TRY_VOID(params::validate_enum(params, "marginMode", {"CROSS", "ISOLATED"}));
    VORN_TRY(body, p.body({"marginMode"}));
    VORN_TRY_VOID(client.uta_insert_symbol_with_mode(body, params, true));
    return post("/api/ua/v2/unified/position/margin-mode", body);
}

// tradeType is limited here to FUTURES or MARGIN, and validate_trade_type then also checks that
// any symbol matches it.
Result<KucoinCall> get_leverage(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"tradeType", "symbol", "product_symbol", "currency", "marginMode"}));
    VORN_TRY_VOID(params::status(p.required("tradeType")));
    VORN_TRY_VOID(params::validate_enum(params, "tradeType", {"FUTURES", "MARGIN"}));
    VORN_TRY_VOID(validate_trade_type(params));
    VORN_TRY_VOID(params::validate_enum(params, "marginMode", {"CROSS", "ISOLATED"}));
    Params query = p.only({"tradeType", "currency", "marginMode"});
    VORN_TRY_VOID(client.push_optional_symbol(query, params, uta_is_futures(params)));
    return get("/api/ua/v2/unified/account/leverage", std::move(query));
}

Result<KucoinCall> modify_futures_leverage(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"symbol", "product_symbol", "leverage"}));
    VORN_TRY_VOID(params::status(p.required("leverage")));
    VORN_TRY_VOID(params::validate_positive_number(params, "leverage"));
    VORN_TRY(body, p.body({"leverage"}));
    VORN_TRY_VOID(client.uta_insert_symbol_with_mode(body, params, true));
    return post("/api/ua/v2/unified/account/modify-leverage", body);
}

// Cross-margin leverage takes no symbol. Only leverage is required, and currency is passed through
// when given.
Result<KucoinCall> modify_cross_margin_leverage(const KucoinClient&, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"currency", "leverage"}));
    VORN_TRY_VOID(params::status(p.required("leverage")));
    VORN_TRY_VOID(params::validate_positive_number(params, "leverage"));
    VORN_TRY(body, p.body({"currency", "leverage"}));
    return post("/api/ua/v2/unified/account/modify-leverage-margin-cross", body);
}

// amount must be positive and must parse to a JSON number. It is inserted as that parsed value,
// not as text. tradeType may only be FUTURES and is always written as FUTURES, even when the
// caller omits it.
Result<KucoinCall> modify_position_margin(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"symbol", "product_symbol", "type", "amount", "tradeType"}));
    VORN_TRY_VOID(params::status(p.required("type")));
    VORN_TRY_VOID(params::validate_enum(params, "type", {"DEPOSIT", "WITHDRAW"}));
    VORN_TRY_VOID(params::validate_enum(params, "tradeType", {"FUTURES"}));
    VORN_TRY_VOID(params::status(p.required("amount")));
    VORN_TRY_VOID(params::validate_positive_number(params, "amount"));
    VORN_TRY(amount, p.json_required("amount"));
    if (!amount.is_number()) return fail_message("KuCoin margin amount must be a JSON number");
    VORN_TRY(body, p.body({"type"}));
    VORN_TRY_VOID(client.uta_insert_symbol_with_mode(body, params, true));
    // insert_or_assign places these fields after the body is built, so they replace any same-named
    // fields already there.
    body.as_object().insert_or_assign("tradeType", json::Value("FUTURES"));
    body.as_object().insert_or_assign("amount", std::move(amount));
    return post("/api/ua/v2/unified/position/modify-margin", body);
}

Result<KucoinCall> max_order_quantity(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"tradeType", "symbol", "product_symbol", "price"}));
    VORN_TRY_VOID(validate_trade_type(params));
    VORN_TRY_VOID(params::validate_positive_number(params, "price"));
    Params query = p.only({"tradeType", "price"});
    VORN_TRY_VOID(client.push_required_symbol(query, params, uta_is_futures(params)));
    return get("/api/ua/v2/order/max-order-quantity", std::move(query));
}

// ensure_allowed with an empty list rejects every parameter, so these endpoints accept only an
// empty call.
template <class Path>
Result<KucoinCall> no_params(Params params, Path path) {
    VORN_TRY_VOID(KucoinParams(params).ensure_allowed({}));
    return get(std::string(path), {});
}

// Several names share a handler: three use order_list and two use position_history, which read the
// operation name to pick their path. Renaming an entry changes which endpoint is hit.
constexpr KucoinOp kOps[] = {
    {"place_uta_order", place_order},
    {"amend_uta_order", amend_order},
    {"cancel_uta_order", cancel_order},
    {"cancel_uta_orders_by_symbol", cancel_by_symbol},
    {"batch_cancel_uta_orders", batch_cancel},
    {"get_uta_order_detail", order_detail},
    {"get_uta_open_orders", order_list},
    {"get_uta_order_history", order_list},
    {"get_uta_trade_history", order_list},
    {"get_uta_positions", positions},
    {"get_uta_position_history", position_history},
    {"get_uta_funding_history", position_history},
    {"get_uta_margin_mode", get_margin_mode},
    {"set_uta_margin_mode", set_margin_mode},
    {"get_uta_leverage", get_leverage},
    {"modify_uta_futures_leverage", modify_futures_leverage},
    {"modify_uta_cross_margin_leverage", modify_cross_margin_leverage},
    {"modify_uta_position_margin", modify_position_margin},
    {"get_uta_max_order_quantity", max_order_quantity},
    {"get_uta_account_balance",
     [](const KucoinClient&, std::string_view, Params p) {
         return no_params(std::move(p), "/api/ua/v2/unified/account/balance");
     }},
    {"get_uta_account_overview",
     [](const KucoinClient&, std::string_view, Params p) {
         return no_params(std::move(p), "/api/ua/v2/unified/account/overview");
     }},
};

}  // namespace

// The table has static storage, so the returned span stays valid for the program's lifetime.
std::span<const KucoinOp> uta_ops() { return kOps; }

}  // namespace vorn::exchanges::kucoin
