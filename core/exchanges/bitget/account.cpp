// Balances, bills, deposits, fee rates, futures accounts and positions with
// their settings, the unified account's settings, and the reality account's
// fills and order book. The transfers are in transfers.cpp; this family
// serves both lists.

#include "kit/numbers.hpp"
#include "exchanges/bitget/families.hpp"

namespace vorn::exchanges::bitget {

namespace {

constexpr HttpMethod kGet = HttpMethod::Get;
constexpr HttpMethod kPost = HttpMethod::Post;
using enum SymbolStep;

// A given limit is decimal digits (one optional "+") from 1 to 100.
Status reality_fills_limit(const BitgetParams& params) {
    const auto limit = params.get("limit");
    if (!limit) return {};
    const auto n = exchange::parse_u64(*limit);
    if (!n || *n < 1 || *n > 100) return fail_message("Bitget Reality fills limit must be between 1 and 100.");
    return {};
}

const FamilyOp kOps[] = {
    {"get_spot_account_info", kGet, "/api/v2/spot/account/info", "", "", None},
    {"get_spot_account_assets", kGet, "/api/v2/spot/account/assets", "", "coin assetType", None},
    {"get_spot_account_bills", kGet, "/api/v2/spot/account/bills", "",
     "coin groupType businessType startTime endTime limit idLessThan", None},
    {"get_deposit_records", kGet, "/api/v2/spot/wallet/deposit-records", "startTime endTime",
     "coin orderId startTime endTime idLessThan limit", None},
    {"get_funding_assets", kGet, "/api/v2/account/funding-assets", "", "coin", None},
    {"get_all_account_balance", kGet, "/api/v2/account/all-account-balance", "", "", None},
    {"get_spot_fee_rates", kGet, "/api/v2/common/trade-rate", "", "", Required, nullptr, "businessType=spot"},
    {"get_futures_fee_rates", kGet, "/api/v2/common/trade-rate", "", "", Required, nullptr, "businessType=mix"},

    {"get_futures_account", kGet, "/api/v2/mix/account/account", "productType marginCoin", "productType marginCoin",
     Required},
    {"get_futures_accounts", kGet, "/api/v2/mix/account/accounts", "productType", "productType", None},
    {"get_futures_account_bills", kGet, "/api/v2/mix/account/bill", "productType",
     "productType coin businessType onlyFunding idLessThan startTime endTime limit", None},
    {"get_futures_position", kGet, "/api/v2/mix/position/single-position", "productType marginCoin",
     "productType marginCoin", Required},
    {"get_futures_positions", kGet, "/api/v2/mix/position/all-position", "productType", "productType marginCoin",
     None},
    {"set_futures_leverage", kPost, "/api/v2/mix/account/set-leverage",
     "productType marginCoin leverage|longLeverage|shortLeverage",
     "productType marginCoin leverage longLeverage shortLeverage holdSide", Required},
    {"set_futures_margin_mode", kPost, "/api/v2/mix/account/set-margin-mode", "productType marginCoin marginMode",
     "productType marginCoin marginMode", Required},
    {"set_futures_position_mode", kPost, "/api/v2/mix/account/set-position-mode", "productType posMode",
     "productType posMode", None},

    {"get_uta_account_info", kGet, "/api/v3/account/info", "", "", None},
    {"get_uta_account_assets", kGet, "/api/v3/account/assets", "", "", None},
    {"get_uta_collateral_type", kGet, "/api/v3/account/collateral-type", "", "", None},
    {"get_uta_custom_collateral_coins", kGet, "/api/v3/account/custom-collateral-coins", "", "", None},
    {"get_uta_loan_data", kGet, "/api/v3/trade/loan-data", "", "", None},
    {"get_uta_all_fee_rates", kGet, "/api/v3/account/all-fee-rate", "category", "category", Uta},
    {"get_uta_pre_set_leverage", kGet, "/api/v3/account/pre-set-leverage", "category marginMode",
     "category coin marginMode leverage longLeverage shortLeverage", Uta},
    {"set_uta_leverage", kPost, "/api/v3/account/set-leverage", "category leverage",
     "category leverage coin posSide marginMode longLeverage shortLeverage", Uta},
    {"set_uta_hold_mode", kPost, "/api/v3/account/set-hold-mode", "holdMode", "holdMode", None},
    {"get_reality_fills", kGet, "/api/v3/account/reality-fills", "", "limit", Required, reality_fills_limit},
    {"get_reality_orderbook", kGet, "/api/v3/account/reality-orderbook", "", "", Required},
};

}  // namespace

std::span<const FamilyOp> account_ops() { return kOps; }

}  // namespace vorn::exchanges::bitget
