// Advanced (structured) earn: dual assets, smart leverage, double win and
// discount buy products, quotes, orders, positions and redeem estimates.

#include "exchanges/bybit/client.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bybit {

namespace advanced_earn {

namespace {

// Rejects a parameter that is valid JSON but not an object, such as an array or a string.
Result<json::Value> required_json_object(const BybitParams& params, std::string_view name) {
    VORN_TRY(value, params.json_required(name));
    if (!value.is_object()) return fail_message(fill("{} must be a JSON object", name));
    return value;
}

// Gives the longest orderLinkId each category accepts. Any category other than DoubleWin and
// DiscountBuy gets 36, but callers validate the category first.
std::size_t link_id_limit(std::string_view category) {
    if (category == "DoubleWin") return 64;
    if (category == "DiscountBuy") return 40;
    return 36;  // DualAssets, SmartLeverage
}

}  // namespace

// Returns an empty Status on success; a failure names the parameter and lists the allowed values.
Status validate_enum(std::string_view name, std::string_view value, Names allowed) {
    if (!params::listed(allowed, value)) return fail(params::not_one_of(name, allowed));
    return {};
}

Status validate_category(std::string_view value) {
    return validate_enum("category", value, {"DualAssets", "SmartLeverage", "DoubleWin", "DiscountBuy"});
}

// An absent limit passes. A text that does not fit parse_u16 fails, and so does any value outside
// 1 to max; with max 20, both "0" and "21" fail.
Status validate_limit(const BybitParams& params, std::uint16_t max) {
    auto limit = params.get("limit");
    if (!limit) return {};
    auto n = params::parse_u16(*limit);
    if (!n) return fail_message(fill("invalid integer parameter limit: {}", n.error()));
    if (*n < 1 || *n > max) return fail_message(fill("limit must be between 1 and {}", std::to_string(max)));
    return {};
}

// Checks the order only when both times are present, and equal times pass. Each time must parse as
// an unsigned 64-bit integer.
Status validate_ordered_time_range(const BybitParams& params) {
    auto start = params.get("startTime");
    auto end = params.get("endTime");
    if (!start || !end) return {};
    auto from = exchange::parse_u64(*start);
    if (!from) return fail_message(fill("invalid integer parameter startTime: {}", from.error()));
    auto to = exchange::parse_u64(*end);
    if (!to) return fail_message(fill("invalid integer parameter endTime: {}", to.error()));
    if (*to < *from) return fail_message("endTime must not be earlier than startTime");
    return {};
}

// Validates in a fixed order: category, orderType, accountType, orderLinkId, the extra object,
// amount and coin for Stake, then productId. The first failure is the one returned.
Result<json::Value> advanced_order_body(const BybitParams& params) {
    VORN_TRY(category, params.required("category"));
    VORN_TRY_VOID(validate_category(category));
    VORN_TRY(order_type, params.required("orderType"));
    VORN_TRY_VOID(validate_enum("orderType", order_type, {"Stake", "Redeem"}));
    VORN_TRY(account, params.required("accountType"));
    VORN_TRY_VOID(validate_enum("accountType", account, {"FUND", "UNIFIED"}));
    VORN_TRY(link, params.required("orderLinkId"));
    const std::size_t limit = link_id_limit(category);
    if (!params::link_id(link, limit)) {
        return fail_message(fill("orderLinkId for {} must contain 1 to {} ASCII letters, numbers, '-' or '_'",
                                 category, std::to_string(limit)));
    }
    // Picks the extra object that each category and order type needs. For example, DoubleWin with
    // Redeem needs doubleWinRedeemExtra, while DualAssets and DiscountBuy have none for Redeem.
    const bool stake = order_type == "Stake";
    std::string_view extra;
    if (category == "DualAssets") {
        extra = stake ? "dualAssetsExtra" : "";
    } else if (category == "DiscountBuy") {
        extra = stake ? "discountBuyExtra" : "";
    } else if (category == "DoubleWin") {
        extra = stake ? "doubleWinStakeExtra" : "doubleWinRedeemExtra";
    } else {
        extra = stake ? "smartLeverageStakeExtra" : "smartLeverageRedeemExtra";
    }
    // An empty name marks a Redeem that the category does not allow.
    if (extra.empty()) return fail_message(fill("{} does not support Redeem orders", category));
    VORN_TRY(extra_value, required_json_object(params, extra));
    if (stake) {
        VORN_TRY(amount, params.required("amount"));
        // coin is required for Stake, but only its presence is checked.
        VORN_TRY_VOID(params.required("coin"));
        if (!params::positive_number(amount)) return fail_message("amount must be a positive number");
    }
    VORN_TRY(product, params.required("productId"));

    json::Object body;
    body.push_back("category", json::Value(category));
    body.push_back("productId", json::Value(product));
    body.push_back("orderType", json::Value(order_type));
    body.push_back("accountType", json::Value(account));
    body.push_back("orderLinkId", json::Value(link));
    // amount and coin are copied whenever they are given, Redeem orders included.
    params::insert_optional_string(body, "amount", params.get("amount"));
    params::insert_optional_string(body, "coin", params.get("coin"));
    body.insert_or_assign(std::string(extra), std::move(extra_value));
    // Any extra object other than the chosen one makes the order fail, even if it is valid JSON.
    // For example, SmartLeverage Stake given doubleWinStakeExtra fails with "doubleWinStakeExtra
    // is not valid for SmartLeverage Stake". interestCard is the only exception: it is allowed for
    // DualAssets Stake and must be an object.
    for (std::string_view other : {"dualAssetsExtra", "smartLeverageStakeExtra", "smartLeverageRedeemExtra",
                                   "doubleWinStakeExtra", "doubleWinRedeemExtra", "discountBuyExtra",
                                   "interestCard"}) {
        if (other == extra || !params.has(other)) continue;
        if (other == "interestCard" && category == "DualAssets" && stake) {
            VORN_TRY(card, required_json_object(params, other));
            body.insert_or_assign("interestCard", std::move(card));
            continue;
        }
        return fail_message(fill("{} is not valid for {} {}", other, category, order_type));
    }
    return json::Value(std::move(body));
}

}  // namespace advanced_earn

namespace {

// Works like a comma count, but skips pieces that text::blank reports as blank. For example, " ,
// 12" counts as 1.
std::size_t count_ids(std::string_view ids) {
    std::size_t n = 0;
    while (true) {
        const auto comma = ids.find(',');
        if (!text::blank(ids.substr(0, comma))) ++n;
        if (comma == std::string_view::npos) return n;
        ids.remove_prefix(comma + 1);
    }
}

}  // namespace

Planned BybitClient::advanced_earn_plan(std::string_view name, const BybitParams& params) const {
    // Both product lookups go out unsigned, and only the named parameters are forwarded. The quote
    // also needs productId.
    if (name == "get_advanced_earn_products" || name == "get_advanced_earn_product_quote") {
        VORN_TRY(category, params.required("category"));
        VORN_TRY_VOID(advanced_earn::validate_category(category));
        if (name == "get_advanced_earn_products") {
            return BybitCall::public_get("/v5/earn/advance/product", params.only({"category", "coin", "duration"}));
        }
        VORN_TRY_VOID(params.required("productId"));
        return BybitCall::public_get("/v5/earn/advance/product-extra-info", params.only({"category", "productId"}));
    }
    if (name == "get_advanced_earn_orders" || name == "get_advanced_earn_positions") {
        VORN_TRY(category, params.required("category"));
        VORN_TRY_VOID(advanced_earn::validate_category(category));
        // Orders and positions both allow a limit of at most 20.
        VORN_TRY_VOID(advanced_earn::validate_limit(params, 20));
        if (name == "get_advanced_earn_positions") {
            return BybitCall::get("/v5/earn/advance/position",
                                  params.only({"category", "productId", "coin", "limit", "cursor"}));
        }
        // The time-range check applies only to orders, because positions forward no times.
        VORN_TRY_VOID(advanced_earn::validate_ordered_time_range(params));
        return BybitCall::get("/v5/earn/advance/order", params.only({"category", "productId", "orderId", "orderLinkId",
                                                                       "startTime", "endTime", "limit", "cursor"}));
    }
    if (name == "place_advanced_earn_order") {
        VORN_TRY(body, advanced_earn::advanced_order_body(params));
        return BybitCall::post("/v5/earn/advance/place-order", std::move(body));
    }
    if (name == "get_advanced_earn_redeem_estimates") {
        VORN_TRY(category, params.required("category"));
        // Redeem estimates accept only SmartLeverage and DoubleWin, not all four categories.
        VORN_TRY_VOID(advanced_earn::validate_enum("category", category, {"SmartLeverage", "DoubleWin"}));
        VORN_TRY(ids, params.required("positionIds"));
        const std::size_t n = count_ids(ids);
        // The ids text is forwarded as given; the count only enforces 1 to 5 non-blank IDs.
        if (n < 1 || n > 5) return fail_message("positionIds must contain between 1 and 5 comma-separated IDs");
        return BybitCall::get("/v5/earn/advance/get-redeem-est-amount-list", params.only({"category", "positionIds"}));
    }
    if (name == "get_double_win_leverage") {
        // All four values are required, but only their presence is checked.
        for (std::string_view r : {"productId", "initialPrice", "lowerPrice", "upperPrice"}) {
            VORN_TRY_VOID(params.required(r));
        }
        return BybitCall::get("/v5/earn/advance/double-win-leverage",
                              params.only({"productId", "initialPrice", "lowerPrice", "upperPrice"}));
    }
    return fail_message(concat("unsupported Bybit private method: ", name));
}

}  // namespace vorn::exchanges::bybit
