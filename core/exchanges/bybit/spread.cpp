// Spread (combination) trading: the public instruments, order book, tickers
// and trades, and the signed orders, lists and maximum quantity.

#include "exchanges/bybit/client.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bybit {

namespace spread {

Result<std::string_view> nonempty(const BybitParams& params, std::string_view name) {
    auto value = params.get(name);
    if (!value || text::blank(*value)) return fail(exchange::missing_parameter(name));
    return *value;
}

Status choice(const BybitParams& params, std::string_view name, Names allowed) {
    VORN_TRY(value, nonempty(params, name));
    if (!params::listed(allowed, value)) return fail_message(fill("unsupported Bybit spread {}: {}", name, value));
    return {};
}

Status choice_optional(const BybitParams& params, std::string_view name, Names allowed) {
    if (!params.has(name)) return {};
    return choice(params, name, allowed);
}

Status positive(const BybitParams& params, std::string_view name) {
    VORN_TRY(value, nonempty(params, name));
    if (!params::positive_finite(value)) return fail_message(fill("Bybit spread {} must be positive", name));
    return {};
}

Status one_identifier(const BybitParams& params) {
    auto given = [&](std::string_view n) {
        auto v = params.get(n);
        return v && !text::blank(*v);
    };
    if (given("orderId") == given("orderLinkId")) {
        return fail_message("Bybit spread requires exactly one of orderId or orderLinkId");
    }
    return {};
}

Status limit(const BybitParams& params, std::uint64_t max) {
    auto text = params.get("limit");
    if (!text) return {};
    auto n = exchange::parse_u64(*text);
    if (!n) return fail_message("Bybit spread limit must be an integer");
    if (*n < 1 || *n > max) return fail_message(fill("Bybit spread limit must be from 1 to {}", std::to_string(max)));
    return {};
}

}  // namespace spread

Planned BybitClient::spread_plan(std::string_view name, const BybitParams& params) const {
    using namespace spread;
    using params::insert_optional_string;
    if (name == "get_spread_instruments") {
        VORN_TRY_VOID(limit(params, 500));
        return BybitCall::public_get("/v5/spread/instrument", params.only({"symbol", "baseCoin", "limit", "cursor"}));
    }
    if (name == "get_spread_orderbook") {
        VORN_TRY_VOID(nonempty(params, "symbol"));
        VORN_TRY_VOID(limit(params, 25));
        return BybitCall::public_get("/v5/spread/orderbook", params.only({"symbol", "limit"}));
    }
    if (name == "get_spread_tickers") {
        VORN_TRY_VOID(nonempty(params, "symbol"));
        return BybitCall::public_get("/v5/spread/tickers", params.only({"symbol"}));
    }
    if (name == "get_spread_recent_trades") {
        VORN_TRY_VOID(nonempty(params, "symbol"));
        VORN_TRY_VOID(limit(params, 1000));
        return BybitCall::public_get("/v5/spread/recent-trade", params.only({"symbol", "limit"}));
    }
    if (name == "place_spread_order") {
        VORN_TRY_VOID(nonempty(params, "symbol"));
        VORN_TRY_VOID(choice(params, "side", {"Buy", "Sell"}));
        VORN_TRY_VOID(choice(params, "orderType", {"Limit", "Market"}));
        VORN_TRY_VOID(positive(params, "qty"));
        if (params.get("orderType") == "Limit") VORN_TRY_VOID(nonempty(params, "price"));
        VORN_TRY_VOID(choice_optional(params, "timeInForce", {"IOC", "FOK", "GTC", "PostOnly"}));
        json::Object body;
        for (std::string_view n : {"symbol", "side", "orderType", "qty", "price", "orderLinkId", "timeInForce"}) {
            insert_optional_string(body, n, params.get(n));
        }
        return BybitCall::post("/v5/spread/order/create", json::Value(std::move(body)));
    }
    if (name == "amend_spread_order") {
        VORN_TRY_VOID(nonempty(params, "symbol"));
        VORN_TRY_VOID(one_identifier(params));
        if (!params.has("qty") && !params.has("price")) return fail_message("Bybit spread amendment requires qty or price");
        if (params.has("qty")) VORN_TRY_VOID(positive(params, "qty"));
        json::Object body;
        for (std::string_view n : {"symbol", "orderId", "orderLinkId", "qty", "price"}) {
            insert_optional_string(body, n, params.get(n));
        }
        return BybitCall::post("/v5/spread/order/amend", json::Value(std::move(body)));
    }
    if (name == "cancel_spread_order") {
        VORN_TRY_VOID(one_identifier(params));
        json::Object body;
        for (std::string_view n : {"orderId", "orderLinkId"}) insert_optional_string(body, n, params.get(n));
        return BybitCall::post("/v5/spread/order/cancel", json::Value(std::move(body)));
    }
    if (name == "cancel_all_spread_orders") {
        std::optional<bool> all;
        if (auto text = params.get("cancelAll")) {
            if (*text != "true" && *text != "false") return fail_message("Bybit spread cancelAll must be true or false");
            all = *text == "true";
        }
        if (!params.has("symbol") && all != true) {
            return fail_message("Bybit spread cancel-all requires symbol or cancelAll=true");
        }
        json::Object body;
        insert_optional_string(body, "symbol", params.get("symbol"));
        if (all) body.insert_or_assign("cancelAll", json::Value(*all));
        return BybitCall::post("/v5/spread/order/cancel-all", json::Value(std::move(body)));
    }
    if (name == "get_spread_open_orders" || name == "get_spread_order_history" || name == "get_spread_trade_history") {
        VORN_TRY_VOID(limit(params, 50));
        if (name == "get_spread_open_orders") {
            return BybitCall::get("/v5/spread/order/realtime", params.only({"symbol", "baseCoin", "orderId",
                                                                             "orderLinkId", "limit", "cursor"}));
        }
        if (name == "get_spread_order_history") {
            return BybitCall::get("/v5/spread/order/history", params.only({"symbol", "baseCoin", "orderId", "orderLinkId",
                                                                            "startTime", "endTime", "limit", "cursor"}));
        }
        return BybitCall::get("/v5/spread/execution/list", params.only({"symbol", "orderId", "orderLinkId", "startTime",
                                                                         "endTime", "limit", "cursor"}));
    }
    if (name == "get_spread_max_qty") {
        VORN_TRY_VOID(nonempty(params, "symbol"));
        VORN_TRY_VOID(choice(params, "side", {"1", "2"}));
        VORN_TRY_VOID(nonempty(params, "orderPrice"));
        return BybitCall::get("/v5/spread/max-qty", params.only({"symbol", "side", "orderPrice"}));
    }
    return fail_message(concat("unsupported Bybit private method: ", name));
}

}  // namespace vorn::exchanges::bybit
