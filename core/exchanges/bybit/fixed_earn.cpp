// Fixed-term earn: products, orders, positions, early redemption of fund
// pools and automatic reinvestment.

#include "exchanges/bybit/client.hpp"

namespace vorn::exchanges::bybit {

namespace fixed_earn {


// Passes only when value is in allowed. Otherwise the failure text comes from params::not_one_of,
// built from the field name and the allowed list, so every enum check in this family reports in
// the same form.
Status validate_enum(std::string_view name, std::string_view value, Names allowed) {
    if (!params::listed(allowed, value)) return fail(params::not_one_of(name, allowed));
    return {};
}

Status validate_account_type(std::string_view value) { return validate_enum("accountType", value, {"FUND", "UNIFIED"}); }

// An absent category passes. A present one must be one of the three fixed-term categories, the
// same list that place_fixed_earn_order and set_fixed_earn_auto_invest require outright.
Status validate_optional_category(const BybitParams& params) {
    auto category = params.get("category");
    if (!category) return {};
    return validate_enum("category", *category, {"FixedTermSaving", "FundPool", "FundPoolPremium"});
}

Status validate_order_link_id(std::string_view value) {
    if (!params::link_id(value, 36)) return fail_message("orderLinkId must contain 1 to 36 ASCII letters, numbers, '-' or '_'");
    return {};
}

Status positive_amount(std::string_view value) {
    if (!params::positive_number(value)) return fail_message("amount must be a positive number");
    return {};
}

// Both parts are optional. A present limit must parse as a 16-bit unsigned value in 1..50, so "0",
// "51" and "abc" all fail with the same range message. The times are compared only when both are
// given; a lone startTime or endTime passes without even being parsed. Equal times pass, since
// only an endTime below startTime is refused. Liquidity mining reuses this check unchanged.
Status validate_history(const BybitParams& params) {
    if (auto limit = params.get("limit")) {
        auto n = params::parse_u16(*limit);
        if (!n || *n < 1 || *n > 50) return fail_message("limit must be between 1 and 50");
    }
    auto start = params.get("startTime");
    auto end = params.get("endTime");
    if (!start || !end) return {};
    auto from = exchange::parse_u64(*start);
    if (!from) return fail_message(fill("invalid startTime: {}", from.error()));
    auto to = exchange::parse_u64(*end);
    if (!to) return fail_message(fill("invalid endTime: {}", to.error()));
    if (*to < *from) return fail_message("endTime must not be earlier than startTime");
    return {};
}

}  // namespace fixed_earn

// Maps one method name to a planned call. A name that matches no branch falls through to the
// unsupported-method error at the end.
Planned BybitClient::fixed_earn_plan(std::string_view name, const BybitParams& params) const {
    using namespace fixed_earn;
    if (name == "get_fixed_earn_products") {
        return BybitCall::public_get("/v5/earn/fixed-term/product", params.only({"coin"}));
    }
    if (name == "get_fixed_earn_orders") {
        VORN_TRY_VOID(validate_optional_category(params));
        // productId is refused without category, even though category is otherwise optional for
        // this query.
        if (params.has("productId") && !params.has("category")) {
            return fail_message("category is required when productId is provided");
        }
        if (auto type = params.get("orderType")) VORN_TRY_VOID(validate_enum("orderType", *type, {"Stake", "Redeem", "Reinvest"}));
        VORN_TRY_VOID(validate_history(params));
        return BybitCall::get("/v5/earn/fixed-term/order", params.only({"orderType", "productId", "category", "orderId",
                                                                          "startTime", "endTime", "limit", "cursor"}));
    }
    if (name == "place_fixed_earn_order") {
        VORN_TRY(category, params.required("category"));
        VORN_TRY_VOID(validate_enum("category", category, {"FixedTermSaving", "FundPool", "FundPoolPremium"}));
        VORN_TRY(amount, params.required("amount"));
        VORN_TRY_VOID(positive_amount(amount));
        VORN_TRY(account, params.required("accountType"));
        VORN_TRY_VOID(validate_account_type(account));
        VORN_TRY(link, params.required("orderLinkId"));
        VORN_TRY_VOID(validate_order_link_id(link));
        VORN_TRY(product, params.required("productId"));
        VORN_TRY(coin, params.required("coin"));
        // autoInvest is refused for every category but FundPool before any body is built, so
        // FixedTermSaving with autoInvest fails here.
        if (params.has("autoInvest") && category != "FundPool") {
            return fail_message("autoInvest is only available for FundPool");
        }
        // All six fields are sent as JSON strings. autoInvest is added afterwards as a boolean,
        // and only when the caller supplied it.
        json::Value body = params::string_body({{"productId", product}, {"category", category}, {"coin", coin},
                                                {"amount", amount}, {"accountType", account}, {"orderLinkId", link}});
        VORN_TRY_VOID(params::insert_optional_bool(body.as_object(), "autoInvest", params.get("autoInvest")));
        return BybitCall::post("/v5/earn/fixed-term/place-order", std::move(body));
    }
    if (name == "get_fixed_earn_positions") {
        VORN_TRY_VOID(validate_optional_category(params));
        return BybitCall::get("/v5/earn/fixed-term/position", params.only({"productId", "category", "coin"}));
    }
    if (name == "redeem_fixed_earn") {
        VORN_TRY(category, params.required("category"));
        // This check comes before productId and positionId are required, so a wrong category is
        // reported even when those are also missing.
        if (category != "FundPool") return fail_message("early redemption is only available for FundPool");
        VORN_TRY(product, params.required("productId"));
        VORN_TRY(position, params.required("positionId"));
        // The body carries the literal FundPool, which the check above makes equal to the caller's
        // category.
        return BybitCall::post("/v5/earn/fixed-term/redeem",
                               params::string_body({{"productId", product}, {"category", "FundPool"}, {"positionId", position}}));
    }
    if (name == "set_fixed_earn_auto_invest") {
        VORN_TRY(category, params.required("category"));
        VORN_TRY_VOID(validate_enum("category", category, {"FixedTermSaving", "FundPool", "FundPoolPremium"}));
        VORN_TRY(status, params.required("status"));
        VORN_TRY_VOID(validate_enum("status", status, {"Enable", "Disable"}));
        VORN_TRY(product, params.required("productId"));
        VORN_TRY(position, params.required("positionId"));
        return BybitCall::post("/v5/earn/fixed-term/position/auto-invest",
                               params::string_body({{"productId", product}, {"category", category},
                                                    {"positionId", position}, {"status", status}}));
    }
    return fail_message(concat("unsupported Bybit private method: ", name));
}

}  // namespace vorn::exchanges::bybit
