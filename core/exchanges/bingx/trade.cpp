// The trading family: 48 signed operations on the spot and swap order
// interfaces. Every pair travels in the query (POST and DELETE included);
// the request builder sorts them by name.

#include <algorithm>

#include "error/text.hpp"
#include "exchanges/bingx/families.hpp"
#include "exchanges/bingx/trade.hpp"

namespace vorn::exchanges::bingx {

namespace {

using params::kU64Max;
using params::validate_client_id;
using params::validate_enum;
using params::validate_time_range;
using params::validate_u64_range;
using trade::push_parameter_alias;

Status recv_window(const BingxParams& p) { return validate_u64_range(p, "recvWindow", 1, 5000); }

// ---- order presets ----

struct Preset {
    std::string_view name;
    bool spot;
    std::string_view side;
    std::string_view type;
    std::string_view time_in_force;
    std::string_view path;
};

constexpr std::string_view kSpotOrder = "/openApi/spot/v1/trade/order";
constexpr std::string_view kSwapOrder = "/openApi/swap/v2/trade/order";

constexpr Preset kPresets[] = {
    {"place_spot_order", true, "", "", "", kSpotOrder},
    {"place_spot_limit_order", true, "", "LIMIT", "", kSpotOrder},
    {"place_spot_post_only_order", true, "", "LIMIT", "PostOnly", kSpotOrder},
    {"place_spot_limit_buy_order", true, "BUY", "LIMIT", "", kSpotOrder},
    {"place_spot_limit_sell_order", true, "SELL", "LIMIT", "", kSpotOrder},
    {"place_spot_market_buy_order", true, "BUY", "MARKET", "", kSpotOrder},
    {"place_spot_market_sell_order", true, "SELL", "MARKET", "", kSpotOrder},
    {"place_spot_post_only_buy_order", true, "BUY", "LIMIT", "PostOnly", kSpotOrder},
    {"place_spot_post_only_sell_order", true, "SELL", "LIMIT", "PostOnly", kSpotOrder},
    {"place_swap_order", false, "", "", "", kSwapOrder},
    {"test_swap_order", false, "", "", "", "/openApi/swap/v2/trade/order/test"},
    {"place_swap_limit_order", false, "", "LIMIT", "GTC", kSwapOrder},
    {"place_swap_market_order", false, "", "MARKET", "", kSwapOrder},
    {"place_swap_post_only_order", false, "", "LIMIT", "PostOnly", kSwapOrder},
    {"place_swap_limit_buy_order", false, "BUY", "LIMIT", "GTC", kSwapOrder},
    {"place_swap_limit_sell_order", false, "SELL", "LIMIT", "GTC", kSwapOrder},
    {"place_swap_market_buy_order", false, "BUY", "MARKET", "", kSwapOrder},
    {"place_swap_market_sell_order", false, "SELL", "MARKET", "", kSwapOrder},
    {"place_swap_post_only_buy_order", false, "BUY", "LIMIT", "PostOnly", kSwapOrder},
    {"place_swap_post_only_sell_order", false, "SELL", "LIMIT", "PostOnly", kSwapOrder},
};

constexpr std::string_view kSpotAllowed[] = {"product_symbol", "symbol",        "side",  "type_",
                                             "timeInForce",    "quantity",      "quoteOrderQty", "price",
                                             "stopPrice",      "newClientOrderId", "clientOrderId", "recvWindow"};
constexpr std::string_view kSpotCopied[] = {"timeInForce", "quantity",         "quoteOrderQty", "price",
                                            "stopPrice",   "newClientOrderId", "recvWindow"};
constexpr std::string_view kSwapCopied[] = {
    "positionSide", "reduceOnly",    "price",      "quantity",       "quoteOrderQty",   "stopPrice",
    "priceRate",    "stopLoss",      "takeProfit", "workingType",    "clientOrderId",   "recvWindow",
    "timeInForce",  "closePosition", "activationPrice", "stopGuaranteed", "positionId"};
constexpr std::string_view kSwapAllowed[] = {
    "product_symbol", "symbol",        "side",        "type_",          "positionSide",  "reduceOnly",
    "price",          "quantity",      "quoteOrderQty", "stopPrice",    "priceRate",     "stopLoss",
    "takeProfit",     "workingType",   "clientOrderId", "recvWindow",   "timeInForce",   "closePosition",
    "activationPrice", "stopGuaranteed", "positionId"};

bool holds(const Params& out, std::string_view name) {
    return std::any_of(out.begin(), out.end(), [&](const auto& pair) { return pair.first == name; });
}

Planned spot_order(const BingxClient& c, const Preset& preset, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed(kSpotAllowed));
    Params out = p.only(kSpotCopied);
    push_parameter_alias(out, p, "newClientOrderId", "clientOrderId");
    VORN_TRY_VOID(c.push_required_symbol(out, p));
    std::string side;
    if (!preset.side.empty()) {
        side = preset.side;
    } else {
        VORN_TRY(given, p.required("side"));
        VORN_TRY(normalized, params::normalize_side(given));
        side = std::move(normalized);
    }
    std::string_view type = preset.type;
    if (type.empty()) {
        VORN_TRY(given, p.required("type_"));
        type = given;
    }
    VORN_TRY_VOID(trade::validate_spot_order(p, type));
    out.emplace_back("side", std::move(side));
    out.emplace_back("type", std::string(type));
    if (!preset.time_in_force.empty() && !holds(out, "timeInForce")) {
        out.emplace_back("timeInForce", std::string(preset.time_in_force));
    }
    return BingxCall::signed_call(HttpMethod::Post, preset.path, std::move(out));
}

Planned swap_order(const BingxClient& c, const Preset& preset, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed(kSwapAllowed));
    if (!preset.side.empty()) VORN_TRY_VOID(p.required("positionSide"));
    Params out = p.only(kSwapCopied);
    VORN_TRY_VOID(c.push_required_symbol(out, p));
    std::string_view type = preset.type;
    if (type.empty()) {
        VORN_TRY(given, p.required("type_"));
        type = given;
    }
    std::string side;
    if (!preset.side.empty()) {
        side = preset.side;
    } else {
        VORN_TRY(given, p.required("side"));
        VORN_TRY(normalized, params::normalize_side(given));
        side = std::move(normalized);
    }
    VORN_TRY_VOID(trade::validate_swap_order(p, type));
    out.emplace_back("type", std::string(type));
    out.emplace_back("side", std::move(side));
    if (!preset.time_in_force.empty() && !holds(out, "timeInForce")) {
        out.emplace_back("timeInForce", std::string(preset.time_in_force));
    }
    trade::normalize_bool_fields(out);
    return BingxCall::signed_call(HttpMethod::Post, preset.path, std::move(out));
}

Planned preset_order(const BingxClient& c, std::string_view name, const BingxParams& p) {
    for (const auto& preset : kPresets) {
        if (preset.name == name) return preset.spot ? spot_order(c, preset, p) : swap_order(c, preset, p);
    }
    return fail_message(concat("unsupported BingX private method: ", name));
}

// ---- swap cancel-and-replace ----

constexpr std::string_view kReplaceAllowed[] = {
    "product_symbol", "symbol",      "orderId",        "cancelOrderId", "cancelClientOrderId", "cancelReplaceMode",
    "type_",          "side",        "positionSide",   "reduceOnly",    "price",               "quantity",
    "quoteOrderQty",  "cancelRestrictions", "stopPrice", "priceRate",    "workingType",         "stopLoss",
    "takeProfit",     "clientOrderId", "closePosition", "activationPrice", "stopGuaranteed",    "timeInForce",
    "positionId",     "recvWindow"};
constexpr std::string_view kReplaceCopied[] = {
    "reduceOnly",  "price",      "quantity",      "quoteOrderQty", "cancelRestrictions", "stopPrice",
    "priceRate",   "workingType", "stopLoss",     "takeProfit",    "clientOrderId",      "closePosition",
    "activationPrice", "stopGuaranteed", "timeInForce", "positionId", "recvWindow"};

}  // namespace

namespace {

Result<Params> swap_replacement_query(const BingxClient& c, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed(kReplaceAllowed));
    VORN_TRY_VOID(params::require_one_identifier(p, {"cancelOrderId", "cancelClientOrderId", "orderId"}));
    VORN_TRY_VOID(validate_enum(p, "cancelReplaceMode", {"STOP_ON_FAILURE", "ALLOW_FAILURE"}));
    VORN_TRY_VOID(validate_enum(p, "cancelRestrictions", {"ONLY_NEW", "ONLY_PENDING", "ONLY_PARTIALLY_FILLED"}));
    VORN_TRY_VOID(validate_client_id(p, "cancelClientOrderId", false));
    VORN_TRY(type, p.required("type_"));
    VORN_TRY_VOID(trade::validate_swap_order(p, type));
    Params out = p.only(kReplaceCopied);
    VORN_TRY_VOID(c.push_required_symbol(out, p));
    VORN_TRY(mode, p.required("cancelReplaceMode"));
    out.emplace_back("cancelReplaceMode", std::string(mode));
    out.emplace_back("type", std::string(type));
    VORN_TRY(side_text, p.required("side"));
    VORN_TRY(side, params::normalize_side(side_text));
    out.emplace_back("side", std::move(side));
    VORN_TRY(position_side, p.required("positionSide"));
    out.emplace_back("positionSide", std::string(position_side));
    if (auto id = p.get("cancelClientOrderId")) out.emplace_back("cancelClientOrderId", std::string(*id));
    if (auto id = p.get("cancelOrderId")) {
        out.emplace_back("cancelOrderId", std::string(*id));
    } else if (!p.has("cancelClientOrderId")) {
        VORN_TRY(order_id, p.required("orderId"));
        out.emplace_back("cancelOrderId", std::string(order_id));
    }
    trade::normalize_bool_fields(out);
    return out;
}

Planned replace_swap_order(const BingxClient& c, std::string_view, const BingxParams& p) {
    VORN_TRY(out, swap_replacement_query(c, p));
    return BingxCall::signed_call(HttpMethod::Post, "/openApi/swap/v1/trade/cancelReplace", std::move(out));
}

Planned replace_swap_batch_orders(const BingxClient& c, std::string_view, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"batchOrders", "recvWindow"}));
    VORN_TRY_VOID(recv_window(p));
    VORN_TRY(text, p.required("batchOrders"));
    auto parsed = json::parse(text);
    if (!parsed) return fail_message("invalid batchOrders JSON");
    if (!parsed->is_array() || parsed->as_array().empty()) return fail_message("batchOrders requires a nonempty array");
    json::Array orders;
    for (const auto& element : parsed->as_array()) {
        if (!element.is_object()) return fail_message("batch order must be an object");
        const json::Object& order = element.as_object();
        if (order.contains("recvWindow") || order.contains("timestamp")) {
            return fail_message("batch timing belongs on the outer request");
        }
        Params pairs;
        order.for_each([&](const std::string& key, const json::Value& value) {
            pairs.emplace_back(key == "type" ? std::string("type_") : key,
                               value.is_string() ? value.as_string() : value.dump());
        });
        VORN_TRY(query, swap_replacement_query(c, BingxParams::from_pairs(std::move(pairs))));
        json::Object object;
        for (auto& [name, value] : query) {
            static constexpr std::string_view kNumbers[] = {"price", "quantity", "stopPrice", "priceRate",
                                                            "quoteOrderQty", "activationPrice"};
            if (std::find(std::begin(kNumbers), std::end(kNumbers), name) != std::end(kNumbers)) {
                if (!json::is_json_number(value)) {
                    return fail_message("batch prices and quantities must be JSON numbers");
                }
                object.insert_or_assign(name, json::Value::number(value));
            } else {
                object.insert_or_assign(name, json::Value(std::move(value)));
            }
        }
        orders.emplace_back(std::move(object));
    }
    Params out;
    out.emplace_back("batchOrders", json::Value(std::move(orders)).dump());
    params::push_optional(out, "recvWindow", p.get("recvWindow"));
    return BingxCall::signed_call(HttpMethod::Post, "/openApi/swap/v1/trade/batchCancelReplace", std::move(out));
}

// ---- the other operations ----

Planned get_spot_order(const BingxClient& c, std::string_view name, const BingxParams& p) {
    const bool cancel = name == "cancel_spot_order";
    if (cancel) {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "orderId", "clientOrderID", "clientOrderId",
                                        "cancelRestrictions", "recvWindow"}));
    } else {
        VORN_TRY_VOID(
            p.ensure_allowed({"product_symbol", "symbol", "orderId", "clientOrderID", "clientOrderId", "recvWindow"}));
    }
    VORN_TRY_VOID(params::require_one_identifier(p, {"orderId", "clientOrderID", "clientOrderId"}));
    VORN_TRY_VOID(validate_client_id(p, "clientOrderID", false));
    VORN_TRY_VOID(validate_client_id(p, "clientOrderId", false));
    if (cancel) VORN_TRY_VOID(validate_enum(p, "cancelRestrictions", {"NEW", "PENDING", "PARTIALLY_FILLED"}));
    VORN_TRY_VOID(recv_window(p));
    Params out = cancel ? p.only({"orderId", "clientOrderID", "cancelRestrictions", "recvWindow"})
                        : p.only({"orderId", "clientOrderID", "recvWindow"});
    push_parameter_alias(out, p, "clientOrderID", "clientOrderId");
    VORN_TRY_VOID(c.push_required_symbol(out, p));
    return BingxCall::signed_call(cancel ? HttpMethod::Post : HttpMethod::Get,
                                  cancel ? "/openApi/spot/v1/trade/cancel" : "/openApi/spot/v1/trade/query",
                                  std::move(out));
}

// Symbol-and-recvWindow operations.
struct Simple {
    std::string_view name;
    HttpMethod method;
    std::string_view path;
    bool symbol_required;
};
constexpr Simple kSimple[] = {
    {"get_spot_open_orders", HttpMethod::Get, "/openApi/spot/v1/trade/openOrders", false},
    {"get_spot_commission_rate", HttpMethod::Get, "/openApi/spot/v1/user/commissionRate", true},
    {"cancel_spot_open_orders", HttpMethod::Post, "/openApi/spot/v1/trade/cancelOpenOrders", false},
    {"close_swap_all_positions", HttpMethod::Post, "/openApi/swap/v2/trade/closeAllPositions", false},
    {"get_leverage", HttpMethod::Get, "/openApi/swap/v2/trade/leverage", true},
    {"get_margin_type", HttpMethod::Get, "/openApi/swap/v2/trade/marginType", true},
};

Planned simple(const BingxClient& c, std::string_view name, const BingxParams& p) {
    const Simple* op = nullptr;
    for (const auto& s : kSimple) {
        if (s.name == name) op = &s;
    }
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "recvWindow"}));
    VORN_TRY_VOID(recv_window(p));
    Params out = p.only({"recvWindow"});
    if (op->symbol_required) {
        VORN_TRY_VOID(c.push_required_symbol(out, p));
    } else {
        VORN_TRY_VOID(c.push_optional_symbol(out, p));
    }
    return BingxCall::signed_call(op->method, op->path, std::move(out));
}

Planned spot_order_history(const BingxClient& c, std::string_view, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "orderId", "startTime", "endTime", "pageIndex",
                                    "pageSize", "status", "type_", "recvWindow"}));
    VORN_TRY_VOID(validate_u64_range(p, "pageIndex", 1, 10000));
    VORN_TRY_VOID(validate_u64_range(p, "pageSize", 1, 100));
    VORN_TRY_VOID(validate_u64_range(p, "orderId", 1, kU64Max));
    VORN_TRY_VOID(validate_time_range(p, "startTime", "endTime", std::nullopt));
    VORN_TRY_VOID(params::validate_page_window(p, "pageIndex", "pageSize", 1, 100, 10000));
    VORN_TRY_VOID(validate_enum(p, "status", {"FILLED", "CANCELED", "FAILED"}));
    VORN_TRY_VOID(validate_enum(p, "type_", {"MARKET", "LIMIT", "TAKE_STOP_LIMIT", "TAKE_STOP_MARKET",
                                             "TRIGGER_LIMIT", "TRIGGER_MARKET"}));
    VORN_TRY_VOID(recv_window(p));
    Params out = p.only({"orderId", "startTime", "endTime", "pageIndex", "pageSize", "status", "recvWindow"});
    push_parameter_alias(out, p, "type", "type_");
    VORN_TRY_VOID(c.push_optional_symbol(out, p));
    if (!holds(out, "pageIndex")) out.emplace_back("pageIndex", "1");
    if (!holds(out, "pageSize")) out.emplace_back("pageSize", "100");
    return BingxCall::signed_call(HttpMethod::Get, "/openApi/spot/v1/trade/historyOrders", std::move(out));
}

Planned spot_my_trades(const BingxClient& c, std::string_view, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed(
        {"product_symbol", "symbol", "orderId", "startTime", "endTime", "fromId", "limit", "recvWindow"}));
    VORN_TRY_VOID(validate_u64_range(p, "limit", 1, 1000));
    VORN_TRY_VOID(validate_u64_range(p, "orderId", 1, kU64Max));
    VORN_TRY_VOID(validate_u64_range(p, "fromId", 0, kU64Max));
    VORN_TRY_VOID(validate_time_range(p, "startTime", "endTime", std::nullopt));
    VORN_TRY_VOID(recv_window(p));
    Params out = p.only({"orderId", "startTime", "endTime", "fromId", "limit", "recvWindow"});
    VORN_TRY_VOID(c.push_required_symbol(out, p));
    return BingxCall::signed_call(HttpMethod::Get, "/openApi/spot/v1/trade/myTrades", std::move(out));
}

Planned cancel_spot_batch_orders(const BingxClient& c, std::string_view, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "orderIds", "clientOrderIDs", "process", "recvWindow"}));
    VORN_TRY(order_ids, p.required("orderIds"));
    VORN_TRY_VOID(validate_enum(p, "process", {"0", "1"}));
    VORN_TRY_VOID(recv_window(p));
    Params out;
    VORN_TRY_VOID(c.push_required_symbol(out, p));
    out.emplace_back("orderIds", params::comma_list(order_ids));
    params::push_optional(out, "process", p.get("process"));
    if (auto ids = p.get("clientOrderIDs")) out.emplace_back("clientOrderIDs", params::comma_list(*ids));
    params::push_optional(out, "recvWindow", p.get("recvWindow"));
    return BingxCall::signed_call(HttpMethod::Post, "/openApi/spot/v1/trade/cancelOrders", std::move(out));
}

Planned replace_spot_order(const BingxClient& c, std::string_view, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "cancelOrderId", "cancelClientOrderID",
                                    "cancelRestrictions", "cancelReplaceMode", "side", "type_", "timeInForce",
                                    "quantity", "quoteOrderQty", "price", "stopPrice", "newClientOrderId",
                                    "recvWindow"}));
    VORN_TRY_VOID(params::require_one_identifier(p, {"cancelOrderId", "cancelClientOrderID"}));
    VORN_TRY_VOID(validate_u64_range(p, "cancelOrderId", 1, kU64Max));
    VORN_TRY_VOID(validate_client_id(p, "cancelClientOrderID", false));
    VORN_TRY_VOID(validate_enum(p, "cancelRestrictions", {"NEW", "PENDING", "PARTIALLY_FILLED"}));
    VORN_TRY_VOID(validate_enum(p, "cancelReplaceMode", {"STOP_ON_FAILURE", "ALLOW_FAILURE"}));
    VORN_TRY(type, p.required("type_"));
    VORN_TRY_VOID(trade::validate_spot_order(p, type));
    Params out = p.only({"cancelOrderId", "cancelClientOrderID", "cancelRestrictions", "cancelReplaceMode",
                         "timeInForce", "quantity", "quoteOrderQty", "price", "stopPrice", "newClientOrderId",
                         "recvWindow"});
    VORN_TRY_VOID(c.push_required_symbol(out, p));
    VORN_TRY(side_text, p.required("side"));
    VORN_TRY(side, params::normalize_side(side_text));
    out.emplace_back("side", std::move(side));
    out.emplace_back("type", std::string(type));
    return BingxCall::signed_call(HttpMethod::Post, "/openApi/spot/v1/trade/order/cancelReplace", std::move(out));
}

Planned spot_cancel_all_after(const BingxClient&, std::string_view, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"type_", "timeOut", "recvWindow"}));
    VORN_TRY_VOID(validate_enum(p, "type_", {"ACTIVATE", "CLOSE"}));
    VORN_TRY_VOID(recv_window(p));
    VORN_TRY(type, p.required("type_"));
    Params out;
    out.emplace_back("type", std::string(type));
    if (type == "ACTIVATE") {
        VORN_TRY(timeout, p.required("timeOut"));
        VORN_TRY_VOID(validate_u64_range(p, "timeOut", 10, 120));
        out.emplace_back("timeOut", std::string(timeout));
    } else if (p.has("timeOut")) {
        return fail_message("timeOut is only valid for ACTIVATE");
    }
    params::push_optional(out, "recvWindow", p.get("recvWindow"));
    return BingxCall::signed_call(HttpMethod::Post, "/openApi/spot/v1/trade/cancelAllAfter", std::move(out));
}

Planned batch_placement(const BingxClient&, std::string_view name, const BingxParams& p) {
    const bool spot = name == "place_spot_batch_order";
    const std::string_view key = spot ? "data" : "batchOrders";
    if (spot) {
        VORN_TRY_VOID(p.ensure_allowed({"data", "sync", "recvWindow"}));
        VORN_TRY_VOID(params::validate_bool(p, "sync"));
    } else {
        VORN_TRY_VOID(p.ensure_allowed({"batchOrders", "recvWindow"}));
    }
    VORN_TRY_VOID(recv_window(p));
    VORN_TRY(text, p.required(key));
    VORN_TRY(batch, params::batch_orders_query(text));
    Params out;
    out.emplace_back(std::string(key), std::move(batch));
    if (spot) params::push_optional(out, "sync", p.get("sync"));
    params::push_optional(out, "recvWindow", p.get("recvWindow"));
    return BingxCall::signed_call(HttpMethod::Post,
                                  spot ? "/openApi/spot/v1/trade/batchOrders" : "/openApi/swap/v2/trade/batchOrders",
                                  std::move(out));
}

Planned swap_order_by_id(const BingxClient& c, std::string_view name, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "orderId", "clientOrderId", "recvWindow"}));
    VORN_TRY_VOID(params::require_one_identifier(p, {"orderId", "clientOrderId"}));
    VORN_TRY_VOID(validate_client_id(p, "clientOrderId", false));
    VORN_TRY_VOID(recv_window(p));
    Params out = p.only({"orderId", "clientOrderId", "recvWindow"});
    VORN_TRY_VOID(c.push_required_symbol(out, p));
    return BingxCall::signed_call(name == "cancel_swap_order" ? HttpMethod::Delete : HttpMethod::Get,
                                  "/openApi/swap/v2/trade/order", std::move(out));
}

Planned swap_open_orders(const BingxClient& c, std::string_view name, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "type_", "recvWindow"}));
    VORN_TRY_VOID(validate_enum(p, "type_", {"MARKET", "LIMIT", "STOP_MARKET", "STOP", "TAKE_PROFIT_MARKET",
                                             "TAKE_PROFIT", "TRAILING_STOP_MARKET", "TRAILING_TP_SL",
                                             "TRIGGER_LIMIT", "TRIGGER_MARKET"}));
    VORN_TRY_VOID(recv_window(p));
    Params out = p.only({"type_", "recvWindow"});
    VORN_TRY_VOID(c.push_optional_symbol(out, p));
    const bool cancel = name == "cancel_swap_all_orders";
    return BingxCall::signed_call(cancel ? HttpMethod::Delete : HttpMethod::Get,
                                  cancel ? "/openApi/swap/v2/trade/allOpenOrders" : "/openApi/swap/v2/trade/openOrders",
                                  std::move(out));
}

Planned swap_order_history(const BingxClient& c, std::string_view, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed(
        {"product_symbol", "symbol", "currency", "orderId", "startTime", "endTime", "limit", "recvWindow"}));
    VORN_TRY_VOID(validate_enum(p, "currency", {"USDT", "USDC"}));
    VORN_TRY_VOID(validate_u64_range(p, "limit", 1, 1000));
    VORN_TRY_VOID(validate_u64_range(p, "orderId", 1, kU64Max));
    VORN_TRY_VOID(validate_time_range(p, "startTime", "endTime", 604800000ULL));
    VORN_TRY_VOID(recv_window(p));
    Params out = p.only({"currency", "orderId", "startTime", "endTime", "limit", "recvWindow"});
    VORN_TRY_VOID(c.push_optional_symbol(out, p));
    return BingxCall::signed_call(HttpMethod::Get, "/openApi/swap/v2/trade/allOrders", std::move(out));
}

Planned cancel_swap_batch(const BingxClient& c, std::string_view, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "orderIdList", "clientOrderIdList", "recvWindow"}));
    VORN_TRY_VOID(params::require_one_identifier(p, {"orderIdList", "clientOrderIdList"}));
    VORN_TRY_VOID(trade::validate_list_size(p, "orderIdList", 10));
    VORN_TRY_VOID(trade::validate_list_size(p, "clientOrderIdList", 10));
    VORN_TRY_VOID(recv_window(p));
    Params out;
    VORN_TRY_VOID(c.push_required_symbol(out, p));
    if (auto ids = p.get("orderIdList")) out.emplace_back("orderIdList", params::python_list_string(*ids));
    if (auto ids = p.get("clientOrderIdList")) {
        auto parsed = json::parse(*ids);
        const bool strings = parsed && parsed->is_array() &&
                             std::all_of(parsed->as_array().begin(), parsed->as_array().end(),
                                         [](const json::Value& v) { return v.is_string(); });
        if (!strings) return fail(params::invalid("clientOrderIdList must be a JSON array of strings"));
        out.emplace_back("clientOrderIdList", parsed->dump());
    }
    params::push_optional(out, "recvWindow", p.get("recvWindow"));
    return BingxCall::signed_call(HttpMethod::Delete, "/openApi/swap/v2/trade/batchOrders", std::move(out));
}

Planned close_swap_position(const BingxClient&, std::string_view, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"positionId", "recvWindow"}));
    VORN_TRY_VOID(recv_window(p));
    VORN_TRY_VOID(p.required("positionId"));
    return BingxCall::signed_call(HttpMethod::Post, "/openApi/swap/v1/trade/closePosition",
                                  p.only({"positionId", "recvWindow"}));
}

Planned set_leverage(const BingxClient& c, std::string_view, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "side", "leverage", "recvWindow"}));
    VORN_TRY_VOID(p.required("side"));
    VORN_TRY_VOID(p.required("leverage"));
    VORN_TRY_VOID(validate_enum(p, "side", {"LONG", "SHORT", "BOTH"}));
    VORN_TRY_VOID(validate_u64_range(p, "leverage", 1, kU64Max));
    VORN_TRY_VOID(recv_window(p));
    Params out = p.only({"side", "leverage", "recvWindow"});
    VORN_TRY_VOID(c.push_required_symbol(out, p));
    return BingxCall::signed_call(HttpMethod::Post, "/openApi/swap/v2/trade/leverage", std::move(out));
}

Planned change_margin_type(const BingxClient& c, std::string_view, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "marginType", "recvWindow"}));
    VORN_TRY_VOID(p.required("marginType"));
    VORN_TRY_VOID(validate_enum(p, "marginType", {"ISOLATED", "CROSSED", "SEPARATE_ISOLATED"}));
    VORN_TRY_VOID(recv_window(p));
    Params out = p.only({"marginType", "recvWindow"});
    VORN_TRY_VOID(c.push_required_symbol(out, p));
    return BingxCall::signed_call(HttpMethod::Post, "/openApi/swap/v2/trade/marginType", std::move(out));
}

Planned position_mode(const BingxClient&, std::string_view name, const BingxParams& p) {
    const bool set = name == "set_position_mode";
    if (set) {
        VORN_TRY_VOID(p.ensure_allowed({"dualSidePosition", "recvWindow"}));
        VORN_TRY_VOID(params::validate_bool(p, "dualSidePosition"));
        VORN_TRY_VOID(recv_window(p));
        VORN_TRY_VOID(p.required("dualSidePosition"));
    } else {
        VORN_TRY_VOID(p.ensure_allowed({"recvWindow"}));
        VORN_TRY_VOID(recv_window(p));
    }
    return BingxCall::signed_call(set ? HttpMethod::Post : HttpMethod::Get, "/openApi/swap/v1/positionSide/dual",
                                  p.only({"dualSidePosition", "recvWindow"}));
}

constexpr BingxOp kOps[] = {
    {"place_spot_order", preset_order},
    {"place_spot_limit_order", preset_order},
    {"place_spot_post_only_order", preset_order},
    {"place_spot_limit_buy_order", preset_order},
    {"place_spot_limit_sell_order", preset_order},
    {"place_spot_market_buy_order", preset_order},
    {"place_spot_market_sell_order", preset_order},
    {"place_spot_post_only_buy_order", preset_order},
    {"place_spot_post_only_sell_order", preset_order},
    {"place_swap_order", preset_order},
    {"test_swap_order", preset_order},
    {"place_swap_limit_order", preset_order},
    {"place_swap_market_order", preset_order},
    {"place_swap_post_only_order", preset_order},
    {"place_swap_limit_buy_order", preset_order},
    {"place_swap_limit_sell_order", preset_order},
    {"place_swap_market_buy_order", preset_order},
    {"place_swap_market_sell_order", preset_order},
    {"place_swap_post_only_buy_order", preset_order},
    {"place_swap_post_only_sell_order", preset_order},
    {"get_spot_order", get_spot_order},
    {"get_spot_open_orders", simple},
    {"get_spot_order_history", spot_order_history},
    {"get_spot_my_trades", spot_my_trades},
    {"get_spot_commission_rate", simple},
    {"cancel_spot_order", get_spot_order},
    {"cancel_spot_open_orders", simple},
    {"cancel_spot_batch_orders", cancel_spot_batch_orders},
    {"replace_spot_order", replace_spot_order},
    {"set_spot_cancel_all_after", spot_cancel_all_after},
    {"place_spot_batch_order", batch_placement},
    {"get_order_detail", swap_order_by_id},
    {"cancel_swap_order", swap_order_by_id},
    {"get_open_orders", swap_open_orders},
    {"cancel_swap_all_orders", swap_open_orders},
    {"get_order_history", swap_order_history},
    {"cancel_swap_batch_order", cancel_swap_batch},
    {"place_swap_batch_order", batch_placement},
    {"replace_swap_order", replace_swap_order},
    {"replace_swap_batch_orders", replace_swap_batch_orders},
    {"close_swap_position", close_swap_position},
    {"close_swap_all_positions", simple},
    {"set_leverage", set_leverage},
    {"get_leverage", simple},
    {"get_margin_type", simple},
    {"change_margin_type", change_margin_type},
    {"set_position_mode", position_mode},
    {"get_position_mode", position_mode},
};
static_assert(std::size(kOps) == 48);

}  // namespace

std::span<const BingxOp> trade_ops() { return kOps; }

}  // namespace vorn::exchanges::bingx
