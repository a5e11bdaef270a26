// Flexible and on-chain earn: products, APR history, positions, coupons,
// orders, yields and the on-chain auto-reinvest switch.

#include "exchanges/bybit/client.hpp"

namespace vorn::exchanges::bybit {

namespace earn {

// A missing value fails with params.required's own error; a present value must be one of
// `allowed`, else the error names the field and the allowed values. An empty Status means the
// check passed.
Status validate_enum(const BybitParams& params, std::string_view name, Names allowed) {
    VORN_TRY(value, params.required(name));
    if (!params::listed(allowed, value)) return fail(params::not_one_of(name, allowed));
    return {};
}

// Most earn operations accept these two categories; coupons, hourly yields, auto-reinvest and
// others pass their own lists to validate_enum instead.
Status validate_category(const BybitParams& params) {
    return validate_enum(params, "category", {"FlexibleSaving", "OnChain"});
}

// The value must parse as a signed 64-bit integer and be at least 1: "0" or "-3" for productId
// give "productId must be positive".
Result<std::int64_t> positive_id(const BybitParams& params, std::string_view name) {
    VORN_TRY(id, params.i64_required(name));
    if (id < 1) return fail_message(fill("{} must be positive", name));
    return id;
}

// limit is optional, but when given it must parse as an unsigned 16-bit integer and lie in 1..100.
// For example, "150" parses but fails the range, while "70000" already fails the parse. The time
// range is checked only when both ends are given.
Status validate_history(const BybitParams& params) {
    if (auto limit = params.get("limit")) {
        auto n = params::parse_u16(*limit);
        if (!n) return fail_message(fill("invalid integer parameter limit: {}", n.error()));
        if (*n < 1 || *n > 100) return fail_message("limit must be between 1 and 100");
    }
    auto start = params.get("startTime");
    auto end = params.get("endTime");
    if (!start || !end) return {};
    auto from = exchange::parse_u64(*start);
    if (!from) return fail_message(fill("invalid integer parameter startTime: {}", from.error()));
    auto to = exchange::parse_u64(*end);
    if (!to) return fail_message(fill("invalid integer parameter endTime: {}", to.error()));
    // The order test comes first so the unsigned subtraction cannot wrap. 604,800,000 ms is 7 ×
    // 86,400,000, so equal times and a span of exactly seven days both pass.
    if (*to < *from || *to - *from > 604'800'000) {
        return fail_message("startTime and endTime must define a range no longer than 7 days");
    }
    return {};
}

// Unlike validate_history, each time is parsed on its own, so a lone startTime or endTime must
// still be a valid unsigned integer even though no range is then checked.
Status validate_apr_times(const BybitParams& params) {
    std::optional<std::uint64_t> times[2];
    const std::string_view names[2] = {"startTime", "endTime"};
    for (int i = 0; i < 2; ++i) {
        if (auto text = params.get(names[i])) {
            auto n = exchange::parse_u64(*text);
            if (!n) return fail_message(fill("invalid integer parameter {}: {}", names[i], n.error()));
            times[i] = *n;
        }
    }
    // 15,724,800,000 ms is 182 × 86,400,000. The ordering test again guards the unsigned
    // subtraction.
    if (times[0] && times[1] && (*times[1] < *times[0] || *times[1] - *times[0] > 15'724'800'000ULL)) {
        return fail_message("APR history range must be ordered and no longer than 182 days");
    }
    return {};
}

}  // namespace earn

Planned BybitClient::earn_plan(std::string_view name, const BybitParams& params) const {
    if (name == "get_earn_products") {
        VORN_TRY_VOID(earn::validate_category(params));
        return BybitCall::public_get("/v5/earn/product", params.only({"category", "coin"}));
    }
    if (name == "get_earn_apr_history") {
        // productId is only required to be present, not checked further. Checks run productId,
        // then times, then category, so a request missing both productId and category reports
        // productId.
        VORN_TRY_VOID(params.required("productId"));
        VORN_TRY_VOID(earn::validate_apr_times(params));
        VORN_TRY_VOID(earn::validate_category(params));
        return BybitCall::public_get("/v5/earn/apr-history",
                                     params.only({"category", "productId", "startTime", "endTime"}));
    }
    if (name == "get_earn_positions") {
        VORN_TRY_VOID(earn::validate_category(params));
        return BybitCall::get("/v5/earn/position", params.only({"category", "productId", "coin"}));
    }
    if (name == "get_earn_coupons") {
        VORN_TRY_VOID(earn::validate_enum(params, "category", {"FlexibleSaving", "DualAssets"}));
        return BybitCall::get("/v5/earn/coupons", params.only({"category"}));
    }
    if (name == "get_earn_order_history") {
        VORN_TRY_VOID(earn::validate_category(params));
        // validate_category has already required category, so get() holds a value here. OnChain
        // history needs at least one of orderId or orderLinkId.
        if (params.get("category") == "OnChain" && !params.has("orderId") && !params.has("orderLinkId")) {
            return fail_message("orderId or orderLinkId is required for OnChain order history");
        }
        VORN_TRY_VOID(earn::validate_history(params));
        return BybitCall::get("/v5/earn/order", params.only({"category", "orderId", "orderLinkId", "productId",
                                                              "startTime", "endTime", "limit", "cursor"}));
    }
    // One branch serves both yield names. The category rule differs, the same history checks
    // follow, and the path is chosen by name.
    if (name == "get_earn_yield_history" || name == "get_earn_hourly_yield_history") {
        if (name == "get_earn_yield_history") {
            VORN_TRY_VOID(earn::validate_category(params));
            if (params.get("category") == "OnChain" && params.has("productId")) {
                return fail_message("productId is not supported for OnChain yield history");
            }
        } else {
            VORN_TRY_VOID(earn::validate_enum(params, "category", {"FlexibleSaving"}));
        }
        VORN_TRY_VOID(earn::validate_history(params));
        return BybitCall::get(name == "get_earn_yield_history" ? "/v5/earn/yield" : "/v5/earn/hourly-yield",
                              params.only({"category", "productId", "startTime", "endTime", "limit", "cursor"}));
    }
    // The three ids are parsed as integers and sent as JSON numbers, and category is written as
    // the literal "OnChain", which is the only value the check lets through.
    if (name == "set_earn_auto_reinvest") {
        VORN_TRY_VOID(earn::validate_enum(params, "category", {"OnChain"}));
        VORN_TRY(product, earn::positive_id(params, "productId"));
        VORN_TRY(position, earn::positive_id(params, "positionId"));
        VORN_TRY(reinvest, params.i64_required("autoReinvest"));
        if (reinvest != 0 && reinvest != 1) return fail_message("autoReinvest must be 0 or 1");
        json::Object body;
        body.push_back("category", json::Value("OnChain"));
        body.push_back("productId", json::Value::from_i64(product));
        body.push_back("positionId", json::Value::from_i64(position));
        body.push_back("autoReinvest", json::Value::from_i64(reinvest));
        return BybitCall::post("/v5/earn/position/modify", json::Value(std::move(body)));
    }
    // The enum checks required category, orderType and accountType, so dereferencing their get()
    // below is sound. amount must be a positive number, so "0" fails. orderLinkId may be at most
    // 36 characters. All seven values are sent as JSON strings, including amount and productId.
    if (name == "place_earn_order") {
        VORN_TRY_VOID(earn::validate_category(params));
        VORN_TRY_VOID(earn::validate_enum(params, "orderType", {"Stake", "Redeem"}));
        VORN_TRY_VOID(earn::validate_enum(params, "accountType", {"FUND", "UNIFIED"}));
        VORN_TRY(amount, params.required("amount"));
        VORN_TRY(coin, params.required("coin"));
        VORN_TRY(product, params.required("productId"));
        VORN_TRY(link, params.required("orderLinkId"));
        if (!params::positive_number(amount)) return fail_message("amount must be a positive number");
        if (link.size() > 36) return fail_message("orderLinkId must not exceed 36 characters");
        json::Object body;
        for (auto [key, value] : {std::pair<std::string_view, std::string_view>{"category", *params.get("category")},
                                  {"orderType", *params.get("orderType")},
                                  {"accountType", *params.get("accountType")},
                                  {"amount", amount},
                                  {"coin", coin},
                                  {"productId", product},
                                  {"orderLinkId", link}}) {
            body.insert_or_assign(std::string(key), json::Value(value));
        }
        // redeemPositionId and toAccountType are passed on as optional strings with no checks
        // here.
        params::insert_optional_string(body, "redeemPositionId", params.get("redeemPositionId"));
        params::insert_optional_string(body, "toAccountType", params.get("toAccountType"));
        // interestCard is parsed as JSON text and embedded as a JSON value rather than a string;
        // text that does not parse fails the whole plan.
        if (params.has("interestCard")) {
            VORN_TRY(card, params.json_required("interestCard"));
            body.insert_or_assign("interestCard", std::move(card));
        }
        return BybitCall::post("/v5/earn/place-order", json::Value(std::move(body)));
    }
    // Reached for a name that dispatch.cpp routes here but no branch handles. The message says
    // private even when the name came through the public index.
    return fail_message(concat("unsupported Bybit private method: ", name));
}

}  // namespace vorn::exchanges::bybit
