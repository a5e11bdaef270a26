// Spot margin trading: VIP margin data, collateral and coin state, tiers,
// borrowing limits, liabilities, auto-repay mode and fixed-rate borrowing.
// Served by the trade family after its order operations.

#include "exchanges/bybit/client.hpp"

namespace vorn::exchanges::bybit {

using params::insert_optional_string;

// Operations that pass the listed caller pairs through, in the caller's order.
const std::vector<PassOp>& margin_passes() {
    static const std::vector<PassOp> table = {
    {{"get_vip_margin_data"}, "/v5/spot-margin-trade/data", {"vipLevel", "currency"}},
    {{"get_collateral"}, "/v5/spot-margin-trade/collateral", {"currency"}},
    {{"get_margin_coin_state"}, "/v5/spot-margin-trade/coinstate", {"currency"}},
    {{"get_margin_position_tiers"}, "/v5/spot-margin-trade/position-tiers", {"currency"}},
    {{"get_margin_auto_repay_mode"}, "/v5/spot-margin-trade/get-auto-repay-mode", {"currency"}},
    {{"get_status_and_leverage"}, "/v5/spot-margin-trade/state", {}},
    {{"get_fixed_borrow_orders"}, "/v5/spot-margin-trade/fixedborrow-order-info",
     {"orderId", "orderCurrency", "state", "term", "limit", "cursor"}},
    {{"get_fixed_borrow_contracts"}, "/v5/spot-margin-trade/fixedborrow-contract-info",
     {"orderId", "orderCurrency", "term", "limit", "cursor"}},
    };
    return table;
}

// Queries built in the operation's order: required pairs, then the optional
// ones that are given; nothing else is forwarded.
const std::vector<QueryOp>& margin_queries() {
    static const std::vector<QueryOp> table = {
    {{"get_historical_interest_rate"}, "/v5/spot-margin-trade/interest-rate-history", {"currency"},
     {"vipLevel", "startTime", "endTime"}},
    {{"get_margin_max_borrowable"}, "/v5/spot-margin-trade/max-borrowable", {"currency"}, {}},
    {{"get_margin_repayment_available_amount"}, "/v5/spot-margin-trade/repayment-available-amount", {"currency"}, {}},
    {{"get_margin_liability"}, "/v5/spot-margin-trade/liability", {"currency"}, {}},
    {{"get_flexible_borrow_inventory"}, "/v5/spot-margin-trade/flexible-available-inventory", {"currency"}, {}},
    {{"get_fixed_borrow_inventory"}, "/v5/spot-margin-trade/fixed-available-inventory",
     {"currency", "term", "annualRate"}, {}},
    {{"get_fixed_borrow_quote"}, "/v5/spot-margin-trade/fixedborrow-order-quote", {"orderCurrency"},
     {"term", "orderBy", "sort", "limit"}},
    };
    return table;
}

Planned BybitClient::pass_plan(const PassOp& op, const BybitParams& params) const {
    return BybitCall::get(op.path, params.only(op.only));
}

Planned BybitClient::spot_margin_plan(std::string_view name, const BybitParams& params) const {
    if (name == "set_margin_auto_repay_mode") {
        VORN_TRY(mode, params.required("autoRepayMode"));
        if (mode != "0" && mode != "1") return fail_message("autoRepayMode must be 0 or 1.");
        json::Object body;
        insert_optional_string(body, "currency", params.get("currency"));
        body.insert_or_assign("autoRepayMode", json::Value(mode));
        return BybitCall::post("/v5/spot-margin-trade/set-auto-repay-mode", json::Value(std::move(body)));
    }
    if (name == "borrow_fixed_rate") {
        json::Object body;
        for (std::string_view r : {"orderCurrency", "orderAmount", "annualRate", "term"}) {
            VORN_TRY(value, params.required(r));
            body.insert_or_assign(std::string(r), json::Value(value));
        }
        for (std::string_view n : {"repayType", "strategyType"}) insert_optional_string(body, n, params.get(n));
        return BybitCall::post("/v5/spot-margin-trade/fixedborrow", json::Value(std::move(body)));
    }
    if (name == "renew_fixed_rate_borrow") {
        VORN_TRY(loan, params.required("loanId"));
        json::Object body;
        body.insert_or_assign("loanId", json::Value(loan));
        insert_optional_string(body, "qty", params.get("qty"));
        return BybitCall::post("/v5/spot-margin-trade/fixedborrow-renew", json::Value(std::move(body)));
    }
    return fail_message(concat("unsupported Bybit private method: ", name));
}

}  // namespace vorn::exchanges::bybit
