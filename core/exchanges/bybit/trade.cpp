// Orders: placement and its fixed-side/type variants, amend, cancel, the
// order and execution lists, batches and the borrow-quota check.

#include "exchanges/bybit/client.hpp"
#include "order_side/order_side.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bybit {

namespace {

using params::insert_optional_bool;
using params::insert_optional_i64;
using params::insert_optional_string;
using params::push_optional;

constexpr std::string_view kCreate = "/v5/order/create";

constexpr OrderVariant kVariants[] = {
    {{"place_market_order"}, "", "Market", ""},
    {{"place_limit_order"}, "", "Limit", ""},
    {{"place_market_buy_order"}, "Buy", "Market", ""},
    {{"place_market_sell_order"}, "Sell", "Market", ""},
    {{"place_limit_buy_order"}, "Buy", "Limit", ""},
    {{"place_limit_sell_order"}, "Sell", "Limit", ""},
    {{"place_post_only_limit_order"}, "", "Limit", "PostOnly"},
    {{"place_post_only_limit_buy_order"}, "Buy", "Limit", "PostOnly"},
    {{"place_post_only_limit_sell_order"}, "Sell", "Limit", "PostOnly"},
};

Params apply_variant(const BybitParams& params, const OrderVariant& v) {
    Params out;
    out.reserve(params.pairs().size() + 3);
    for (const auto& p : params.pairs()) {
        const bool fixed = (!v.side.empty() && p.first == "side") || p.first == "orderType" ||
                           (!v.time_in_force.empty() && p.first == "timeInForce");
        if (!fixed) out.push_back(p);
    }
    if (!v.side.empty()) out.emplace_back("side", std::string(v.side));
    out.emplace_back("orderType", std::string(v.order_type));
    if (!v.time_in_force.empty()) out.emplace_back("timeInForce", std::string(v.time_in_force));
    return out;
}

// The category and symbol of an order. A native symbol (BTCUSDT) does not
// tell its category, so the caller's is where it starts and a spot order
// stays spot; a product symbol (BTC-USDT-SWAP) names its own, and a caller's
// category does not override it.
Status insert_order_category(const BybitClient& client, json::Object& body, std::string_view product,
                             const BybitParams& params) {
    if (!params::is_product_symbol(product)) insert_optional_string(body, "category", params.get("category"));
    return client.insert_symbol_category(body, product);
}

// orderId/orderLinkId, then product_symbol, then category and symbol, as
// for placement.
Result<json::Object> order_target(const BybitClient& client, const BybitParams& params) {
    VORN_TRY_VOID(params::require_one_identifier(params, {"orderId", "orderLinkId"}));
    VORN_TRY(product, params.required("product_symbol"));
    json::Object body;
    VORN_TRY_VOID(insert_order_category(client, body, product, params));
    return body;
}

std::string category_or_linear(const BybitParams& params) {
    return std::string(params.get("category").value_or("linear"));
}

}  // namespace

Result<json::Value> BybitClient::order_body_from_params(const BybitParams& params) const {
    VORN_TRY(product, params.required("product_symbol"));
    json::Object body;
    VORN_TRY_VOID(insert_order_category(*this, body, product, params));
    VORN_TRY(side_text, params.required("side"));
    VORN_TRY(side, OrderSide::parse(side_text));
    VORN_TRY(side_name, side.to_exchange(kExchange));
    body.insert_or_assign("side", json::Value(side_name));
    VORN_TRY(order_type, params.required("orderType"));
    body.insert_or_assign("orderType", json::Value(order_type));
    VORN_TRY(qty, params.required("qty"));
    body.insert_or_assign("qty", json::Value(qty));
    for (std::string_view name :
         {"price", "marketUnit", "slippageToleranceType", "slippageTolerance", "orderFilter", "triggerPrice",
          "triggerBy", "orderIv", "timeInForce", "takeProfit", "stopLoss", "tpTriggerBy", "slTriggerBy", "tpslMode",
          "tpLimitPrice", "slLimitPrice", "tpOrderType", "slOrderType", "orderLinkId", "smpType", "bboSideType"}) {
        insert_optional_string(body, name, params.get(name));
    }
    for (std::string_view name : {"isLeverage", "triggerDirection", "positionIdx", "bboLevel"}) {
        VORN_TRY_VOID(insert_optional_i64(body, name, params.get(name)));
    }
    for (std::string_view name : {"rpiTakerAccess", "reduceOnly", "closeOnTrigger", "mmp"}) {
        VORN_TRY_VOID(insert_optional_bool(body, name, params.get(name)));
    }
    return json::Value(std::move(body));
}

Result<json::Value> BybitClient::cancel_all_orders_body_from_params(const BybitParams& params) const {
    json::Object body;
    body.insert_or_assign("category", json::Value(category_or_linear(params)));
    if (auto product = params.get("product_symbol")) VORN_TRY_VOID(insert_symbol_category(body, *product));
    for (std::string_view name : {"baseCoin", "settleCoin", "orderFilter", "stopOrderType"}) {
        insert_optional_string(body, name, params.get(name));
    }
    const json::Value* category = body.find("category");
    const std::string_view kind = category && category->is_string() ? std::string_view(category->as_string()) : "linear";
    const bool contract = text::ascii_iequals(kind, "linear") || text::ascii_iequals(kind, "inverse");
    if (contract && !body.contains("symbol") && !body.contains("baseCoin") && !body.contains("settleCoin")) {
        return fail_message("one of product_symbol, baseCoin, settleCoin is required for Bybit linear or inverse cancel-all");
    }
    return json::Value(std::move(body));
}

std::span<const OrderVariant> order_variants() { return kVariants; }

Planned BybitClient::variant_plan(const OrderVariant& op, const BybitParams& params) const {
    const Params fixed = apply_variant(params, op);
    VORN_TRY(body, order_body_from_params(BybitParams(fixed)));
    return BybitCall::post(kCreate, std::move(body));
}

Planned BybitClient::trade_plan(std::string_view name, const BybitParams& params) const {
    if (name == "place_order" || name == "pre_check_order") {
        VORN_TRY(body, order_body_from_params(params));
        return BybitCall::post(name == "place_order" ? kCreate : "/v5/order/pre-check", std::move(body));
    }
    if (name == "amend_order") {
        VORN_TRY(body, order_target(*this, params));
        for (std::string_view n : {"orderId", "orderLinkId", "orderIv", "triggerPrice", "qty", "price", "tpslMode",
                                   "takeProfit", "stopLoss", "tpTriggerBy", "slTriggerBy", "triggerBy", "tpLimitPrice",
                                   "slLimitPrice"}) {
            insert_optional_string(body, n, params.get(n));
        }
        return BybitCall::post("/v5/order/amend", json::Value(std::move(body)));
    }
    if (name == "cancel_order") {
        VORN_TRY(body, order_target(*this, params));
        for (std::string_view n : {"orderId", "orderLinkId", "orderFilter"}) insert_optional_string(body, n, params.get(n));
        return BybitCall::post("/v5/order/cancel", json::Value(std::move(body)));
    }
    if (name == "cancel_all_orders") {
        VORN_TRY(body, cancel_all_orders_body_from_params(params));
        return BybitCall::post("/v5/order/cancel-all", std::move(body));
    }
    if (name == "set_disconnected_cancel_all") {
        json::Object body;
        insert_optional_string(body, "product", params.get("product"));
        VORN_TRY(window, params.i64_required("timeWindow"));
        body.insert_or_assign("timeWindow", json::Value::from_i64(window));
        return BybitCall::post("/v5/order/disconnected-cancel-all", json::Value(std::move(body)));
    }
    if (name == "get_open_orders") {
        Params query{{"category", category_or_linear(params)},
                     {"limit", std::string(params.get("limit").value_or("20"))}};
        if (auto product = params.get("product_symbol")) {
            VORN_TRY_VOID(push_symbol_category(query, *product, true));
        } else {
            push_optional(query, "baseCoin", params.get("baseCoin"));
            if (auto settle = params.get("settleCoin")) {
                push_optional(query, "settleCoin", settle);
            } else if (category_or_linear(params) == "linear") {
                query.emplace_back("settleCoin", "USDT");
            }
        }
        for (std::string_view n : {"orderId", "orderLinkId", "openOnly", "orderFilter", "cursor"}) {
            push_optional(query, n, params.get(n));
        }
        return BybitCall::get("/v5/order/realtime", std::move(query));
    }
    if (name == "get_order_history") {
        Params query{{"category", category_or_linear(params)}};
        if (auto product = params.get("product_symbol")) VORN_TRY_VOID(push_symbol_category(query, *product, true));
        for (std::string_view n : {"baseCoin", "settleCoin", "orderId", "orderLinkId", "orderFilter", "orderStatus",
                                   "startTime", "endTime", "cursor", "limit"}) {
            push_optional(query, n, params.get(n));
        }
        return BybitCall::get("/v5/order/history", std::move(query));
    }
    if (name == "get_execution_list") {
        Params query{{"category", category_or_linear(params)},
                     {"limit", std::string(params.get("limit").value_or("50"))}};
        if (auto product = params.get("product_symbol")) VORN_TRY_VOID(push_symbol_category(query, *product, true));
        for (std::string_view n : {"orderId", "orderLinkId", "baseCoin", "settleCoin", "startTime", "endTime",
                                   "execType", "cursor"}) {
            push_optional(query, n, params.get(n));
        }
        return BybitCall::get("/v5/execution/list", std::move(query));
    }
    if (name == "get_borrow_quota") {
        VORN_TRY(product, params.required("product_symbol"));
        VORN_TRY(symbol, exchange_symbol(product));
        VORN_TRY(side_text, params.required("side"));
        VORN_TRY(side, OrderSide::parse(side_text));
        VORN_TRY(side_name, side.to_exchange(kExchange));
        return BybitCall::get("/v5/order/spot-borrow-check",
                              {{"category", "spot"}, {"symbol", std::move(symbol)}, {"side", std::string(side_name)}});
    }
    if (name == "place_batch_order" || name == "amend_batch_order" || name == "cancel_batch_orders") {
        json::Object body;
        body.insert_or_assign("category", json::Value(category_or_linear(params)));
        VORN_TRY(request, params.json_required("request"));
        body.insert_or_assign("request", std::move(request));
        const std::string_view path = name == "place_batch_order"   ? "/v5/order/create-batch"
                                      : name == "amend_batch_order" ? "/v5/order/amend-batch"
                                                                    : "/v5/order/cancel-batch";
        return BybitCall::post(path, json::Value(std::move(body)));
    }
    return spot_margin_plan(name, params);
}

}  // namespace vorn::exchanges::bybit
