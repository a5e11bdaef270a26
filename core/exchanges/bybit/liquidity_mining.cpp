// Liquidity mining: adding and removing liquidity, margin, reinvesting and
// claiming interest, and the order, position, yield and liquidation records.

#include "exchanges/bybit/client.hpp"

namespace vorn::exchanges::bybit {

namespace liquidity_mining {

// orderLinkId is checked before productId is required, with a 40-character limit instead of the 36
// used in fixed and RWA earn. The object starts with productId then orderLinkId, and callers
// append their own fields after these.
Result<json::Object> order_body(const BybitParams& params) {
    VORN_TRY(link, params.required("orderLinkId"));
    if (!params::link_id(link, 40)) {
        return fail_message("orderLinkId must contain 1 to 40 ASCII letters, numbers, '-' or '_'");
    }
    VORN_TRY(product, params.required("productId"));
    json::Object body;
    body.push_back("productId", json::Value(product));
    body.push_back("orderLinkId", json::Value(link));
    return body;
}

// name is used only in the failure message.
Status positive_amount(std::string_view name, std::string_view value) {
    if (!params::positive_number(value)) return fail_message(fill("{} must be a positive number", name));
    return {};
}

// The failure text here says "account type", not "accountType" as the fixed-earn check does.
Status validate_account_type(std::string_view value) {
    if (value != "FUND" && value != "UNIFIED") return fail_message("account type must be FUND or UNIFIED");
    return {};
}

Status validate_history(const BybitParams& params) { return fixed_earn::validate_history(params); }

// An absent value passes; only a present one outside allowed fails.
Status validate_optional_enum(const BybitParams& params, std::string_view name, Names allowed) {
    auto value = params.get(name);
    if (value && !params::listed(allowed, *value)) return fail(params::not_one_of(name, allowed));
    return {};
}

// Zero, non-numeric text and anything outside 16 bits all fail with the same positive-integer
// message.
Status validate_optional_leverage(const BybitParams& params) {
    auto leverage = params.get("leverage");
    if (!leverage) return {};
    auto n = params::parse_u16(*leverage);
    if (!n || *n == 0) return fail_message("leverage must be a positive integer");
    return {};
}

}  // namespace liquidity_mining

Planned BybitClient::liquidity_mining_plan(std::string_view name, const BybitParams& params) const {
    using namespace liquidity_mining;
    using params::insert_optional_string;
    if (name == "get_liquidity_mining_products") {
        return BybitCall::public_get("/v5/earn/liquidity-mining/product", params.only({"baseCoin", "quoteCoin"}));
    }
    if (name == "add_liquidity_mining") {
        // order_body runs first, so a bad orderLinkId is reported before any amount problem.
        VORN_TRY(body, order_body(params));
        // Each amount that is given needs its own account type. The at-least-one check sits
        // between the two sides, so a bad quote amount is reported before a missing pair of
        // amounts.
        if (auto quote = params.get("quoteAmount")) {
            VORN_TRY_VOID(positive_amount("quoteAmount", *quote));
            VORN_TRY(account, params.required("quoteAccountType"));
            VORN_TRY_VOID(validate_account_type(account));
        }
        if (!params.has("quoteAmount") && !params.has("baseAmount")) {
            return fail_message("quoteAmount or baseAmount is required");
        }
        if (auto base = params.get("baseAmount")) {
            VORN_TRY_VOID(positive_amount("baseAmount", *base));
            VORN_TRY(account, params.required("baseAccountType"));
            VORN_TRY_VOID(validate_account_type(account));
        }
        VORN_TRY_VOID(validate_optional_leverage(params));
        // These fields are appended as strings after productId and orderLinkId. leverage, too, is
        // sent as text.
        for (std::string_view n : {"quoteAmount", "baseAmount", "quoteAccountType", "baseAccountType", "leverage"}) {
            insert_optional_string(body, n, params.get(n));
        }
        return BybitCall::post("/v5/earn/liquidity-mining/add-liquidity", json::Value(std::move(body)));
    }
    if (name == "remove_liquidity_mining") {
        VORN_TRY(body, order_body(params));
        VORN_TRY(position, params.required("positionId"));
        body.insert_or_assign("positionId", json::Value(position));
        // removeRate may be 0..100, so unlike leverage, zero is allowed. Values above 255 fail
        // with the 8-bit parse error, and the value is sent as an integer.
        if (auto rate = params.get("removeRate")) {
            auto n = params::parse_u8(*rate);
            if (!n) return fail_message(fill("invalid removeRate: {}", n.error()));
            if (*n > 100) return fail_message("removeRate must be between 0 and 100");
            VORN_TRY_VOID(params::insert_optional_i64(body, "removeRate", rate));
        }
        // removeType is validated before it is copied into the body.
        VORN_TRY_VOID(validate_optional_enum(params, "removeType", {"Normal", "SingleQuoteCoin", "SingleBaseCoin"}));
        insert_optional_string(body, "removeType", params.get("removeType"));
        return BybitCall::post("/v5/earn/liquidity-mining/remove-liquidity", json::Value(std::move(body)));
    }
    if (name == "reinvest_liquidity_mining") {
        VORN_TRY(body, order_body(params));
        VORN_TRY(position, params.required("positionId"));
        // An invalid leverage fails before positionId is added, so no partial body is sent.
        VORN_TRY_VOID(validate_optional_leverage(params));
        body.insert_or_assign("positionId", json::Value(position));
        insert_optional_string(body, "leverage", params.get("leverage"));
        return BybitCall::post("/v5/earn/liquidity-mining/reinvest", json::Value(std::move(body)));
    }
    if (name == "add_liquidity_mining_margin") {
        VORN_TRY(body, order_body(params));
        VORN_TRY(amount, params.required("amount"));
        VORN_TRY_VOID(positive_amount("amount", amount));
        // Margin always needs quoteAccountType; there is no base-side account option here.
        VORN_TRY(account, params.required("quoteAccountType"));
        VORN_TRY_VOID(validate_account_type(account));
        VORN_TRY(position, params.required("positionId"));
        body.insert_or_assign("positionId", json::Value(position));
        body.insert_or_assign("amount", json::Value(amount));
        body.insert_or_assign("quoteAccountType", json::Value(account));
        return BybitCall::post("/v5/earn/liquidity-mining/add-margin", json::Value(std::move(body)));
    }
    if (name == "claim_liquidity_mining_interest") {
        // Unlike the other write calls, claiming does not go through order_body, so no orderLinkId
        // is required.
        VORN_TRY(product, params.required("productId"));
        return BybitCall::post("/v5/earn/liquidity-mining/claim-interest", params::string_body({{"productId", product}}));
    }
    if (name == "get_liquidity_mining_orders") {
        VORN_TRY_VOID(validate_history(params));
        // Either ID alone is accepted; only giving both is refused.
        if (params.has("orderId") && params.has("orderLinkId")) {
            return fail_message("orderId and orderLinkId are mutually exclusive");
        }
        VORN_TRY_VOID(validate_optional_enum(params, "orderType", {"AddLiquidity", "RemoveLiquidity", "Reinvest", "AddMargin"}));
        VORN_TRY_VOID(validate_optional_enum(params, "status", {"Success", "Processing"}));
        return BybitCall::get("/v5/earn/liquidity-mining/order",
                              params.only({"orderId", "orderLinkId", "productId", "orderType", "startTime", "endTime",
                                           "status", "limit", "cursor"}));
    }
    if (name == "get_liquidity_mining_positions") {
        return BybitCall::get("/v5/earn/liquidity-mining/position", params.only({"productId", "baseCoin"}));
    }
    // Both methods share the same checks and parameter list; only the path differs.
    if (name == "get_liquidity_mining_yield_records" || name == "get_liquidity_mining_liquidation_records") {
        VORN_TRY_VOID(validate_history(params));
        return BybitCall::get(name == "get_liquidity_mining_yield_records"
                                  ? "/v5/earn/liquidity-mining/yield-records"
                                  : "/v5/earn/liquidity-mining/liquidation-records",
                              params.only({"baseCoin", "quoteCoin", "startTime", "endTime", "limit", "cursor"}));
    }
    return fail_message(concat("unsupported Bybit private method: ", name));
}

}  // namespace vorn::exchanges::bybit
