// Convert, sub-account and coin-M futures families, and the thin simple earn,
// crypto loan and staking families. Each sends the caller's list unchanged as
// one signed request once its checks pass.

#include "exchanges/binance/checks.hpp"
#include "exchanges/binance/family_support.hpp"

namespace vorn::exchanges::binance {

using family::Reply;
using family::wrap;

namespace {

struct Route {
    std::string_view name;
    HttpMethod method;
    std::string_view path;
    std::initializer_list<std::string_view> names;  // allowed or required, by family
};

template <std::size_t N>
const Route* find_route(const Route (&routes)[N], std::string_view name) {
    for (const auto& r : routes) {
        if (r.name == name) return &r;
    }
    return nullptr;
}

constexpr auto Get = HttpMethod::Get;
constexpr auto Post = HttpMethod::Post;
constexpr auto Delete = HttpMethod::Delete;

constexpr std::string_view kWalletTypes[] = {
    "SPOT", "FUNDING", "EARN", "SPOT_FUNDING", "FUNDING_EARN", "SPOT_FUNDING_EARN", "SPOT_EARN"};

const Route kConvert[] = {
    {"get_convert_quote", Post, "/sapi/v1/convert/getQuote",
     {"fromAsset", "toAsset", "fromAmount", "toAmount", "walletType", "validTime", "recvWindow"}},
    {"accept_convert_quote", Post, "/sapi/v1/convert/acceptQuote", {"quoteId", "recvWindow"}},
    {"get_convert_asset_info", Get, "/sapi/v1/convert/assetInfo", {"recvWindow"}},
    {"get_convert_order_status", Get, "/sapi/v1/convert/orderStatus", {"orderId", "quoteId", "recvWindow"}},
    {"get_convert_trade_history", Get, "/sapi/v1/convert/tradeFlow", {"startTime", "endTime", "limit", "recvWindow"}},
    {"place_convert_limit_order", Post, "/sapi/v1/convert/limit/placeOrder",
     {"baseAsset", "quoteAsset", "limitPrice", "side", "expiredType", "baseAmount", "quoteAmount", "walletType",
      "recvWindow"}},
    {"cancel_convert_limit_order", Post, "/sapi/v1/convert/limit/cancelOrder", {"orderId", "recvWindow"}},
    {"get_open_convert_limit_orders", Get, "/sapi/v1/convert/limit/queryOpenOrders", {"recvWindow"}},
};

Status convert_checks(std::string_view name, const Params& params) {
    const PublicParams view(params);
    if (name == "get_convert_quote") {
        VORN_TRY_VOID(view.required("fromAsset"));
        VORN_TRY_VOID(view.required("toAsset"));
        VORN_TRY_VOID(convert::exactly_one(params, "fromAmount", "toAmount"));
        VORN_TRY_VOID(convert::positive_amount(params, "fromAmount"));
        VORN_TRY_VOID(convert::positive_amount(params, "toAmount"));
        VORN_TRY_VOID(view.optional_one_of("walletType", std::span<const std::string_view>(kWalletTypes)));
        return view.optional_one_of("validTime", {"10s", "30s", "1m"});
    }
    if (name == "accept_convert_quote") {
        VORN_TRY_VOID(view.required("quoteId"));
        return {};
    }
    if (name == "get_convert_order_status") {
        if (!view.get("orderId") && !view.get("quoteId")) return fail_message("orderId or quoteId is required");
        return {};
    }
    if (name == "get_convert_trade_history") {
        VORN_TRY(start, view.u64("startTime"));
        if (!start) return fail_message("startTime is required");
        VORN_TRY(end, view.u64("endTime"));
        if (!end) return fail_message("endTime is required");
        if (*end < *start || *end - *start > 2592000000ULL) {
            return fail_message("Binance Convert history range must be at most 30 days");
        }
        return view.optional_u64_range("limit", 1, 1000);
    }
    if (name == "place_convert_limit_order") {
        for (std::string_view required : {"baseAsset", "quoteAsset", "limitPrice", "side", "expiredType"}) {
            VORN_TRY_VOID(view.required(required));
        }
        VORN_TRY_VOID(convert::positive_amount(params, "limitPrice"));
        VORN_TRY_VOID(convert::exactly_one(params, "baseAmount", "quoteAmount"));
        VORN_TRY_VOID(convert::positive_amount(params, "baseAmount"));
        VORN_TRY_VOID(convert::positive_amount(params, "quoteAmount"));
        VORN_TRY_VOID(view.optional_one_of("side", {"BUY", "SELL"}));
        VORN_TRY_VOID(view.optional_one_of("expiredType", {"1_D", "3_D", "7_D", "30_D"}));
        return view.optional_one_of("walletType", std::span<const std::string_view>(kWalletTypes));
    }
    if (name == "cancel_convert_limit_order") {
        VORN_TRY(id, view.required("orderId"));
        if (!parse_u64(id)) return fail_message("orderId must be an integer");
        return {};
    }
    return {};
}

const Route kCoinFutures[] = {
    {"get_coin_futures_order", Get, "/dapi/v1/order", {"symbol", "orderId", "origClientOrderId", "recvWindow"}},
    {"cancel_coin_futures_order", Delete, "/dapi/v1/order", {"symbol", "orderId", "origClientOrderId", "recvWindow"}},
    {"place_coin_futures_order", Post, "/dapi/v1/order",
     {"symbol", "side", "type", "quantity", "price", "timeInForce", "positionSide", "reduceOnly", "newClientOrderId",
      "newOrderRespType", "recvWindow"}},
    {"get_coin_futures_balance", Get, "/dapi/v1/balance", {"recvWindow"}},
    {"get_coin_futures_account", Get, "/dapi/v1/account", {"recvWindow"}},
    {"get_coin_futures_positions", Get, "/dapi/v1/positionRisk", {"marginAsset", "pair", "recvWindow"}},
    {"get_coin_futures_open_orders", Get, "/dapi/v1/openOrders", {"symbol", "pair", "recvWindow"}},
    {"cancel_all_coin_futures_orders", Delete, "/dapi/v1/allOpenOrders", {"symbol", "recvWindow"}},
};

Status coin_futures_checks(std::string_view name, const Params& params) {
    const PublicParams view(params);
    if (name == "get_coin_futures_order" || name == "cancel_coin_futures_order") {
        VORN_TRY_VOID(coin_futures::ensure_native_symbol(params));
        if (!view.get("orderId") && !view.get("origClientOrderId")) {
            return fail_message("orderId or origClientOrderId is required");
        }
        return {};
    }
    if (name == "place_coin_futures_order") {
        VORN_TRY_VOID(coin_futures::ensure_native_symbol(params));
        VORN_TRY_VOID(view.required("side"));
        VORN_TRY_VOID(view.optional_one_of("side", {"BUY", "SELL"}));
        VORN_TRY(type, view.required("type"));
        VORN_TRY_VOID(view.optional_one_of("type", {"LIMIT", "MARKET"}));
        VORN_TRY_VOID(view.required("quantity"));
        VORN_TRY_VOID(coin_futures::positive(params, "quantity"));
        if (type == "LIMIT") {
            VORN_TRY_VOID(view.required("price"));
            VORN_TRY_VOID(coin_futures::positive(params, "price"));
            VORN_TRY_VOID(view.required("timeInForce"));
        }
        VORN_TRY_VOID(view.optional_one_of("timeInForce", {"GTC", "IOC", "FOK", "GTX"}));
        VORN_TRY_VOID(view.optional_one_of("positionSide", {"BOTH", "LONG", "SHORT"}));
        VORN_TRY_VOID(view.optional_bool("reduceOnly"));
        return view.optional_one_of("newOrderRespType", {"ACK", "RESULT"});
    }
    if (name == "get_coin_futures_open_orders") {
        if (view.get("symbol") && view.get("pair")) return fail_message("symbol and pair cannot be sent together");
        return {};
    }
    if (name == "cancel_all_coin_futures_orders") return coin_futures::ensure_native_symbol(params);
    return {};
}

// Sub-account reads: required names only; the caller's list goes as given.
const Route kSubaccountReads[] = {
    {"get_subaccounts", Get, "/sapi/v1/sub-account/list", {}},
    {"get_subaccount_status", Get, "/sapi/v1/sub-account/status", {}},
    {"get_subaccount_assets", Get, "/sapi/v4/sub-account/assets", {"email"}},
    {"get_subaccount_spot_summary", Get, "/sapi/v1/sub-account/spotSummary", {}},
    {"get_subaccount_margin_account", Get, "/sapi/v1/sub-account/margin/account", {"email"}},
    {"get_subaccount_margin_summary", Get, "/sapi/v1/sub-account/margin/accountSummary", {}},
    {"get_subaccount_futures_account", Get, "/sapi/v2/sub-account/futures/account", {"email", "futuresType"}},
    {"get_subaccount_futures_summary", Get, "/sapi/v2/sub-account/futures/accountSummary", {"futuresType"}},
    {"get_subaccount_futures_position_risk", Get, "/sapi/v2/sub-account/futures/positionRisk",
     {"email", "futuresType"}},
    {"get_subaccount_transfer_history", Get, "/sapi/v1/sub-account/transfer/subUserHistory", {}},
    {"get_subaccount_spot_transfer_history", Get, "/sapi/v1/sub-account/sub/transfer/history", {}},
    {"get_subaccount_futures_transfer_history", Get, "/sapi/v1/sub-account/futures/internalTransfer",
     {"email", "futuresType"}},
    {"get_subaccount_universal_transfer_history", Get, "/sapi/v1/sub-account/universalTransfer", {}},
    {"get_subaccount_transaction_statistics", Get, "/sapi/v1/sub-account/transaction-statistics", {"email"}},
};

// Savings and lending: required names only.
const Route kSimpleEarn[] = {
    {"get_simple_earn_account", Get, "/sapi/v1/simple-earn/account", {}},
    {"get_flexible_earn_products", Get, "/sapi/v1/simple-earn/flexible/list", {}},
    {"get_locked_earn_products", Get, "/sapi/v1/simple-earn/locked/list", {}},
    {"get_flexible_earn_positions", Get, "/sapi/v1/simple-earn/flexible/position", {}},
    {"get_locked_earn_positions", Get, "/sapi/v1/simple-earn/locked/position", {}},
    {"subscribe_flexible_earn", Post, "/sapi/v1/simple-earn/flexible/subscribe", {"productId", "amount"}},
    {"subscribe_locked_earn", Post, "/sapi/v1/simple-earn/locked/subscribe", {"projectId", "amount"}},
    {"redeem_flexible_earn", Post, "/sapi/v1/simple-earn/flexible/redeem", {"productId"}},
    {"redeem_locked_earn", Post, "/sapi/v1/simple-earn/locked/redeem", {"positionId"}},
    {"get_flexible_earn_subscription_history", Get, "/sapi/v1/simple-earn/flexible/history/subscriptionRecord", {}},
    {"get_locked_earn_subscription_history", Get, "/sapi/v1/simple-earn/locked/history/subscriptionRecord", {}},
    {"get_flexible_earn_redemption_history", Get, "/sapi/v1/simple-earn/flexible/history/redemptionRecord", {}},
    {"get_locked_earn_redemption_history", Get, "/sapi/v1/simple-earn/locked/history/redemptionRecord", {}},
    {"get_flexible_earn_rewards_history", Get, "/sapi/v1/simple-earn/flexible/history/rewardsRecord", {}},
    {"get_locked_earn_rewards_history", Get, "/sapi/v1/simple-earn/locked/history/rewardsRecord", {}},
};

const Route kLoans[] = {
    {"borrow_flexible_loan", Post, "/sapi/v2/loan/flexible/borrow", {"loanCoin", "collateralCoin"}},
    {"repay_flexible_loan", Post, "/sapi/v2/loan/flexible/repay", {"loanCoin", "collateralCoin", "repayAmount"}},
    {"adjust_flexible_loan_ltv", Post, "/sapi/v2/loan/flexible/adjust/ltv",
     {"loanCoin", "collateralCoin", "adjustmentAmount", "direction"}},
    {"check_flexible_loan_collateral_repay_rate", Get, "/sapi/v2/loan/flexible/repay/rate",
     {"loanCoin", "collateralCoin"}},
    {"get_flexible_loan_ongoing_orders", Get, "/sapi/v2/loan/flexible/ongoing/orders", {}},
    {"get_flexible_loan_borrow_history", Get, "/sapi/v2/loan/flexible/borrow/history", {}},
    {"get_flexible_loan_repayment_history", Get, "/sapi/v2/loan/flexible/repay/history", {}},
    {"get_flexible_loan_ltv_adjustment_history", Get, "/sapi/v2/loan/flexible/ltv/adjustment/history", {}},
    {"get_flexible_loan_liquidation_history", Get, "/sapi/v2/loan/flexible/liquidation/history", {}},
    {"get_flexible_loan_assets", Get, "/sapi/v2/loan/flexible/loanable/data", {}},
    {"get_flexible_loan_collateral_assets", Get, "/sapi/v2/loan/flexible/collateral/data", {}},
    {"get_flexible_loan_interest_rate_history", Get, "/sapi/v2/loan/interestRateHistory", {"coin"}},
    {"get_stable_loan_borrow_history", Get, "/sapi/v1/loan/borrow/history", {}},
    {"get_stable_loan_repayment_history", Get, "/sapi/v1/loan/repay/history", {}},
    {"get_stable_loan_ltv_adjustment_history", Get, "/sapi/v1/loan/ltv/adjustment/history", {}},
    {"get_crypto_loan_income_history", Get, "/sapi/v1/loan/income", {}},
};

const Route kStaking[] = {
    {"subscribe_eth_staking", Post, "/sapi/v2/eth-staking/eth/stake", {"amount"}},
    {"redeem_eth_staking", Post, "/sapi/v1/eth-staking/eth/redeem", {"amount"}},
    {"wrap_beth", Post, "/sapi/v1/eth-staking/wbeth/wrap", {"amount"}},
    {"get_eth_staking_account", Get, "/sapi/v2/eth-staking/account", {}},
    {"get_eth_staking_quota", Get, "/sapi/v1/eth-staking/eth/quota", {}},
    {"get_eth_staking_history", Get, "/sapi/v1/eth-staking/eth/history/stakingHistory", {}},
    {"get_eth_redemption_history", Get, "/sapi/v1/eth-staking/eth/history/redemptionHistory", {}},
    {"get_wbeth_rate_history", Get, "/sapi/v1/eth-staking/eth/history/rateHistory", {}},
    {"get_wbeth_rewards_history", Get, "/sapi/v1/eth-staking/eth/history/wbethRewardsHistory", {}},
    {"get_wbeth_wrap_history", Get, "/sapi/v1/eth-staking/wbeth/history/wrapHistory", {}},
    {"get_wbeth_unwrap_history", Get, "/sapi/v1/eth-staking/wbeth/history/unwrapHistory", {}},
    {"subscribe_sol_staking", Post, "/sapi/v1/sol-staking/sol/stake", {"amount"}},
    {"redeem_sol_staking", Post, "/sapi/v1/sol-staking/sol/redeem", {"amount"}},
    {"claim_sol_boost_rewards", Post, "/sapi/v1/sol-staking/sol/claim", {}},
    {"get_sol_staking_account", Get, "/sapi/v1/sol-staking/account", {}},
    {"get_sol_staking_quota", Get, "/sapi/v1/sol-staking/sol/quota", {}},
    {"get_sol_staking_history", Get, "/sapi/v1/sol-staking/sol/history/stakingHistory", {}},
    {"get_sol_redemption_history", Get, "/sapi/v1/sol-staking/sol/history/redemptionHistory", {}},
    {"get_bnsol_rate_history", Get, "/sapi/v1/sol-staking/sol/history/rateHistory", {}},
    {"get_bnsol_rewards_history", Get, "/sapi/v1/sol-staking/sol/history/bnsolRewardsHistory", {}},
    {"get_sol_boost_rewards_history", Get, "/sapi/v1/sol-staking/sol/history/boostRewardsHistory", {}},
    {"get_sol_unclaimed_rewards", Get, "/sapi/v1/sol-staking/sol/history/unclaimedRewards", {}},
    {"set_soft_staking", Get, "/sapi/v1/soft-staking/set", {"softStaking"}},
    {"get_soft_staking_products", Get, "/sapi/v1/soft-staking/list", {}},
    {"get_soft_staking_rewards_history", Get, "/sapi/v1/soft-staking/history/rewardsRecord", {}},
    {"get_onchain_yields_account", Get, "/sapi/v1/onchain-yields/account", {}},
    {"get_onchain_yields_products", Get, "/sapi/v1/onchain-yields/locked/list", {}},
    {"get_onchain_yields_positions", Get, "/sapi/v1/onchain-yields/locked/position", {}},
    {"get_onchain_yields_personal_quota", Get, "/sapi/v1/onchain-yields/locked/personalLeftQuota", {"projectId"}},
    {"preview_onchain_yields_subscription", Get, "/sapi/v1/onchain-yields/locked/subscriptionPreview",
     {"projectId", "amount"}},
    {"subscribe_onchain_yields", Post, "/sapi/v1/onchain-yields/locked/subscribe", {"projectId", "amount"}},
    {"redeem_onchain_yields", Post, "/sapi/v1/onchain-yields/locked/redeem", {"positionId"}},
    {"set_onchain_yields_redeem_option", Post, "/sapi/v1/onchain-yields/locked/setRedeemOption",
     {"positionId", "redeemTo"}},
    {"set_onchain_yields_auto_subscribe", Post, "/sapi/v1/onchain-yields/locked/setAutoSubscribe",
     {"positionId", "autoSubscribe"}},
    {"get_onchain_yields_subscription_history", Get, "/sapi/v1/onchain-yields/locked/history/subscriptionRecord", {}},
    {"get_onchain_yields_redemption_history", Get, "/sapi/v1/onchain-yields/locked/history/redemptionRecord", {}},
    {"get_onchain_yields_rewards_history", Get, "/sapi/v1/onchain-yields/locked/history/rewardsRecord", {}},
};

Status required_names(const Route& route, const Params& params) {
    const PublicParams view(params);
    for (auto name : route.names) VORN_TRY_VOID(view.required(name));
    return {};
}

Status savings_extra(std::string_view name, const Params& params) {
    const PublicParams view(params);
    if (name == "redeem_flexible_earn") {
        const auto all = view.get("redeemAll");
        if (!(all && family::ascii_upper(*all) == "TRUE") && !view.get("amount")) {
            return fail_message("Binance flexible earn redemption requires amount unless redeemAll is true.");
        }
    } else if (name == "borrow_flexible_loan") {
        if (!view.get("loanAmount") && !view.get("collateralAmount")) {
            return fail_message("Binance flexible loan borrowing requires loanAmount or collateralAmount.");
        }
    } else if (name == "adjust_flexible_loan_ltv") {
        const std::string direction = family::ascii_upper(*view.get("direction"));
        if (direction != "ADDITIONAL" && direction != "REDUCED") {
            return fail_message("Binance flexible loan direction must be ADDITIONAL or REDUCED.");
        }
    }
    return {};
}

}  // namespace

Reply BinanceClient::convert_private_request(const std::string& name, const Params& params) const {
    const Route* route = find_route(kConvert, name);
    if (!route) co_return family::decline();
    const PublicParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed(route->names));
    VORN_CO_TRY_VOID(view.optional_u64_range("recvWindow", 1, 60000));
    VORN_CO_TRY_VOID(convert_checks(name, params));
    co_return wrap(co_await request(BinanceMarket::Spot, route->method, std::string(route->path), params, true));
}

Reply BinanceClient::coin_futures_private_request(const std::string& name, const Params& params) const {
    const Route* route = find_route(kCoinFutures, name);
    if (!route) co_return family::decline();
    const PublicParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed(route->names));
    VORN_CO_TRY_VOID(view.optional_u64_range("recvWindow", 1, 60000));
    VORN_CO_TRY_VOID(coin_futures_checks(name, params));
    co_return wrap(
        co_await request(BinanceMarket::CoinFutures, route->method, std::string(route->path), params, true));
}

Reply BinanceClient::subaccount_private_request(const std::string& name, const Params& params) const {
    if (const Route* route = find_route(kSubaccountReads, name)) {
        VORN_CO_TRY_VOID(required_names(*route, params));
        co_return wrap(co_await request(BinanceMarket::Spot, route->method, std::string(route->path), params, true));
    }
    if (transfers::subaccount_transfer_route(name)) co_return wrap(co_await subaccount_transfer_request(name, params));
    co_return family::decline();
}

namespace {

boost::asio::awaitable<MaybeResponse> savings_request(const BinanceClient& client, const Route* route,
                                                      const std::string& name, const Params& params) {
    VORN_CO_TRY_VOID(required_names(*route, params));
    VORN_CO_TRY_VOID(savings_extra(name, params));
    co_return wrap(
        co_await client.request(BinanceMarket::Spot, route->method, std::string(route->path), params, true));
}

}  // namespace

Reply BinanceClient::simple_earn_private_request(const std::string& name, const Params& params) const {
    const Route* route = find_route(kSimpleEarn, name);
    if (!route) co_return family::decline();
    co_return co_await savings_request(*this, route, name, params);
}

Reply BinanceClient::loan_private_request(const std::string& name, const Params& params) const {
    const Route* route = find_route(kLoans, name);
    if (!route) co_return family::decline();
    co_return co_await savings_request(*this, route, name, params);
}

Reply BinanceClient::staking_private_request(const std::string& name, const Params& params) const {
    const Route* route = find_route(kStaking, name);
    if (!route) co_return family::decline();
    co_return co_await savings_request(*this, route, name, params);
}

}  // namespace vorn::exchanges::binance
