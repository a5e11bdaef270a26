// The BYUSDT token: product, APR history, minting and redeeming, orders,
// position and yields. The coin is always "BYUSDT", whatever the caller gives.

#include "exchanges/bybit/client.hpp"

namespace vorn::exchanges::bybit {

namespace byusdt {

// The query starts with coin=BYUSDT, then copies only the listed parameters. No call here lists
// "coin", so a caller's coin never reaches the query.
Params query_with_coin(const BybitParams& params, Names names) {
    Params query{{"coin", "BYUSDT"}};
    for (auto& p : params.only(names)) query.push_back(std::move(p));
    return query;
}

// An absent limit passes and zero always fails. max applies only when bounded is set. For example,
// 500 passes unbounded but fails bounded with max 100.
Status validate_limit(const BybitParams& params, bool bounded, std::uint16_t max) {
    auto limit = params.get("limit");
    if (!limit) return {};
    auto n = params::parse_u16(*limit);
    if (!n) return fail_message(fill("invalid limit: {}", n.error()));
    if (*n == 0 || (bounded && *n > max)) return fail_message("limit must be positive and within the endpoint maximum");
    return {};
}

Status validate_optional_order_type(const BybitParams& params) {
    auto type = params.get("orderType");
    if (type && *type != "Mint" && *type != "Redeem") return fail_message("orderType must be Mint or Redeem");
    return {};
}

// Each time that is present must parse on its own. Their order is compared only when both are
// present, and equal times pass.
Status validate_times(const BybitParams& params) {
    std::optional<std::uint64_t> times[2];
    const std::string_view names[2] = {"startTime", "endTime"};
    for (int i = 0; i < 2; ++i) {
        if (auto text = params.get(names[i])) {
            auto n = exchange::parse_u64(*text);
            if (!n) return fail_message(fill("invalid {}: {}", names[i], n.error()));
            times[i] = *n;
        }
    }
    if (times[0] && times[1] && *times[1] < *times[0]) return fail_message("endTime must not be earlier than startTime");
    return {};
}

}  // namespace byusdt

Planned BybitClient::byusdt_plan(std::string_view name, const BybitParams& params) const {
    using namespace byusdt;
    // The product query is public and ignores every caller parameter.
    if (name == "get_byusdt_product") return BybitCall::public_get("/v5/earn/token/product", {{"coin", "BYUSDT"}});
    if (name == "get_byusdt_apr_history") {
        VORN_TRY(range, params.required("range"));
        // range must be exactly "1", "2" or "3".
        if (range != "1" && range != "2" && range != "3") return fail_message("range must be 1, 2, or 3");
        return BybitCall::public_get("/v5/earn/token/history-apr", query_with_coin(params, {"range"}));
    }
    if (name == "get_byusdt_orders") {
        VORN_TRY_VOID(validate_optional_order_type(params));
        VORN_TRY_VOID(validate_times(params));
        VORN_TRY_VOID(validate_limit(params, true, 100));
        // Giving both identifiers is rejected before any request is planned.
        if (params.has("orderId") && params.has("orderLinkId")) {
            return fail_message("orderId and orderLinkId are mutually exclusive");
        }
        return BybitCall::get("/v5/earn/token/order", query_with_coin(params, {"orderId", "orderLinkId", "orderType",
                                                                                 "startTime", "endTime", "limit",
                                                                                 "cursor"}));
    }
    if (name == "place_byusdt_order") {
        VORN_TRY(type, params.required("orderType"));
        VORN_TRY(account, params.required("accountType"));
        // Only two pairs are accepted: Mint from FlexibleSaving and Redeem to UNIFIED. Mint with
        // UNIFIED, for example, fails.
        if (!((type == "Mint" && account == "FlexibleSaving") || (type == "Redeem" && account == "UNIFIED"))) {
            return fail_message("Mint requires FlexibleSaving; Redeem requires UNIFIED");
        }
        VORN_TRY(amount, params.required("amount"));
        if (!params::positive_number(amount)) return fail_message("amount must be a positive number");
        VORN_TRY(link, params.required("orderLinkId"));
        if (!params::link_id(link, 36)) {
            return fail_message("orderLinkId must contain 1 to 36 ASCII letters, numbers, '-' or '_'");
        }
        return BybitCall::post("/v5/earn/token/place-order",
                               params::string_body({{"coin", "BYUSDT"}, {"orderType", type}, {"accountType", account},
                                                    {"amount", amount}, {"orderLinkId", link}}));
    }
    if (name == "get_byusdt_position") return BybitCall::get("/v5/earn/token/position", {{"coin", "BYUSDT"}});
    if (name == "get_byusdt_daily_yield" || name == "get_byusdt_hourly_yield") {
        VORN_TRY_VOID(validate_times(params));
        // The yield endpoints only reject a zero limit, so the max argument is never used.
        VORN_TRY_VOID(validate_limit(params, false, 0));
        // The path is chosen by name: daily goes to yield and hourly goes to hourly-yield, with
        // the same query.
        return BybitCall::get(name == "get_byusdt_daily_yield" ? "/v5/earn/token/yield" : "/v5/earn/token/hourly-yield",
                              query_with_coin(params, {"startTime", "endTime", "limit", "cursor"}));
    }
    return fail_message(concat("unsupported Bybit private method: ", name));
}

}  // namespace vorn::exchanges::bybit
