// The account family: balances, positions, trades, funding payments, fees,
// leverage, accounts, spot balances, account health, asset operations,
// rebates, builder statistics, the withdrawal bridge, referrals and
// affiliates; the caller-signed withdrawal and transfer are in
// withdrawals.cpp and transfers.cpp.

#include "error/text.hpp"
#include "exchanges/extended/families.hpp"

namespace vorn::exchanges::extended {

Answer simple_read(const ExtendedClient& c, const ExtendedOp& op, ExtendedParams p) {
    VORN_CO_TRY_VOID(op.check(p));
    co_return co_await c.private_get(std::string(op.path), p.only_names(op.query));
}

namespace account {

Status validate_history_params(const ExtendedParams& p, Names accepted) {
    VORN_TRY_VOID(p.ensure_allowed(accepted, {"market"}));
    VORN_TRY_VOID(p.u64("cursor"));
    return p.optional_u64_range("limit", 1, 10000);
}

}  // namespace account

namespace {

using account::validate_history_params;

constexpr std::string_view kMarketSide[] = {"market", "side"};
constexpr std::string_view kPositionsHistory[] = {"market", "side", "cursor", "limit"};
constexpr std::string_view kFills[] = {"market", "type", "side", "cursor", "limit"};
constexpr std::string_view kFundingPayments[] = {"market", "side", "startTime", "cursor", "limit"};
constexpr std::string_view kFees[] = {"market", "builderId"};
constexpr std::string_view kMarket[] = {"market"};
constexpr std::string_view kAccountId[] = {"accountId"};
constexpr std::string_view kAssetOperations[] = {"accountId", "id",      "type",   "status",
                                                 "startTime", "endTime", "cursor", "limit"};
constexpr std::string_view kCursorLimit[] = {"cursor", "limit"};
constexpr std::string_view kPeriod[] = {"period"};

Status no_parameters(const ExtendedParams& p) { return p.ensure_allowed({}); }

Status positions(const ExtendedParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"market", "side"}, {"market"}));
    return p.optional_one_of("side", {"LONG", "SHORT"});
}

Status positions_history(const ExtendedParams& p) {
    VORN_TRY_VOID(validate_history_params(p, {"market", "side", "cursor", "limit"}));
    return p.optional_one_of("side", {"LONG", "SHORT"});
}

Status fills(const ExtendedParams& p) {
    VORN_TRY_VOID(validate_history_params(p, {"market", "type", "side", "cursor", "limit"}));
    VORN_TRY_VOID(p.optional_one_of("type", {"TRADE", "LIQUIDATION", "DELEVERAGE"}));
    return p.optional_one_of("side", {"BUY", "SELL"});
}

Status funding_payments(const ExtendedParams& p) {
    VORN_TRY_VOID(validate_history_params(p, {"market", "side", "startTime", "cursor", "limit"}));
    VORN_TRY_VOID(p.optional_one_of("side", {"LONG", "SHORT"}));
    VORN_TRY_VOID(p.required_u64_range("startTime", 0, kU64Max));
    return p.optional_u64_range("limit", 1, 1000);
}

Status fees(const ExtendedParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"market", "builderId"}, {"market"}));
    return p.optional_u64_range("builderId", 1, kU64Max);
}

Status leverage(const ExtendedParams& p) { return p.ensure_allowed({"market"}, {"market"}); }

Status spot_balances(const ExtendedParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"accountId"}, {"accountId"}));
    return p.repeated_u64_range("accountId", 1, kU64Max);
}

Status asset_operations(const ExtendedParams& p) {
    static constexpr std::string_view kRepeated[] = {"accountId", "type", "status"};
    VORN_TRY_VOID(p.ensure_allowed_names(kAssetOperations, kRepeated));
    VORN_TRY_VOID(p.repeated_one_of("type", {"DEPOSIT", "CLAIM", "TRANSFER", "WITHDRAWAL"}));
    VORN_TRY_VOID(p.repeated_one_of("status", {"CREATED", "IN_PROGRESS", "COMPLETED", "REJECTED"}));
    VORN_TRY_VOID(p.repeated_u64_range("accountId", 1, kU64Max));
    VORN_TRY_VOID(p.u64("startTime"));
    VORN_TRY_VOID(p.u64("endTime"));
    VORN_TRY_VOID(p.ensure_time_order("startTime", "endTime"));
    VORN_TRY_VOID(p.u64("cursor"));
    return p.optional_u64_range("limit", 1, kU64Max);
}

Status builder_trades(const ExtendedParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"cursor", "limit"}));
    VORN_TRY_VOID(p.u64("cursor"));
    return p.optional_u64_range("limit", 1, 1000);
}

Status referral_dashboard(const ExtendedParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"period"}));
    VORN_TRY_VOID(p.required("period"));
    return {};
}

Answer account_health(const ExtendedClient& c, const ExtendedOp& op, ExtendedParams p) {
    VORN_CO_TRY_VOID(p.ensure_allowed({"accountId"}, {"accountId"}));
    VORN_CO_TRY_VOID(p.repeated_u64_range("accountId", 1, kU64Max));
    Params query = p.only({"accountId"});
    if (query.empty()) co_return fail_message("Extended accountId is required for account health");
    co_return co_await c.private_get(std::string(op.path), std::move(query));
}

Answer update_leverage(const ExtendedClient& c, const ExtendedOp&, ExtendedParams p) {
    VORN_CO_TRY_VOID(p.ensure_allowed({"market", "leverage"}));
    VORN_CO_TRY_VOID(p.required_positive_decimal("leverage"));
    VORN_CO_TRY(market, p.required("market"));
    VORN_CO_TRY(leverage, p.required("leverage"));
    json::Object body;
    body.push_back("market", market);
    body.push_back("leverage", leverage);
    co_return co_await c.private_body_request(HttpMethod::Patch, "/api/v1/user/leverage", {}, std::move(body));
}

Answer bridge_quote(const ExtendedClient& c, const ExtendedOp&, ExtendedParams p) {
    VORN_CO_TRY_VOID(p.ensure_allowed({"chainIn", "chainOut", "amount", "asset"}));
    VORN_CO_TRY_VOID(p.required_positive_decimal("amount"));
    VORN_CO_TRY(chain_in, p.required("chainIn"));
    VORN_CO_TRY(chain_out, p.required("chainOut"));
    VORN_CO_TRY(amount, p.required("amount"));
    Params query;
    query.emplace_back("chainIn", std::string(chain_in));
    query.emplace_back("chainOut", std::string(chain_out));
    query.emplace_back("amount", std::string(amount));
    if (auto asset = p.get("asset")) query.emplace_back("asset", std::string(*asset));
    co_return co_await c.private_get("/api/v1/user/bridge/quote", std::move(query));
}

// use_referral_code ("code"), create_referral_code and update_referral_code ("id").
Answer referral_code(const ExtendedClient& c, const ExtendedOp& op, ExtendedParams p) {
    const bool use = op.name == "use_referral_code";
    if (use) {
        VORN_CO_TRY_VOID(p.ensure_allowed({"code"}));
    } else {
        VORN_CO_TRY_VOID(p.ensure_allowed({"id", "isDefault", "hiddenAtUi"}));
    }
    const std::string_view key = use ? "code" : "id";
    VORN_CO_TRY(value, p.required(key));
    json::Object body;
    body.push_back(std::string(key), value);
    for (std::string_view flag : {"isDefault", "hiddenAtUi"}) {
        auto text = p.get(flag);
        if (!text) continue;
        if (*text != "true" && *text != "false") co_return fail_message(vorn::fill("{} must be a boolean", flag));
        body.push_back(std::string(flag), *text == "true");
    }
    if (op.name == "update_referral_code") {
        co_return co_await c.private_body_request(HttpMethod::Put, "/api/v1/user/referrals", {}, std::move(body));
    }
    co_return co_await c.private_post_value(std::string(op.path), {}, std::move(body));
}

constexpr ExtendedOp kAccountOps[] = {
    {"get_balance", simple_read, "/api/v1/user/balance", no_parameters},
    {"get_positions", simple_read, "/api/v1/user/positions", positions, kMarketSide},
    {"get_positions_history", simple_read, "/api/v1/user/positions/history", positions_history, kPositionsHistory},
    {"get_fills", simple_read, "/api/v1/user/trades", fills, kFills},
    {"get_trades_history", simple_read, "/api/v1/user/trades", fills, kFills},
    {"get_funding_payments", simple_read, "/api/v1/user/funding/history", funding_payments, kFundingPayments},
    {"get_fees", simple_read, "/api/v1/user/fees", fees, kFees},
    {"get_leverage", simple_read, "/api/v1/user/leverage", leverage, kMarket},
    {"update_leverage", update_leverage},
    {"get_accounts", simple_read, "/api/v1/user/accounts", no_parameters},
    {"get_sub_accounts", simple_read, "/api/v1/user/accounts", no_parameters},
    {"get_account_info", simple_read, "/api/v1/user/account/info", no_parameters},
    {"get_account_details", simple_read, "/api/v1/user/account/info", no_parameters},
    {"get_spot_balances", simple_read, "/api/v1/user/spot/balances", spot_balances, kAccountId},
    {"get_account_health", account_health, "/api/v1/portfolio/accounts/health"},
    {"get_asset_operations", simple_read, "/api/v1/user/assetOperations", asset_operations, kAssetOperations},
    {"get_rebates", simple_read, "/api/v1/user/rebates/stats", no_parameters},
    {"get_builder_dashboard", simple_read, "/api/v1/info/builder/dashboard", no_parameters},
    {"get_builder_trades", simple_read, "/api/v1/builder/trades", builder_trades, kCursorLimit},
    {"get_bridge_config", simple_read, "/api/v1/user/bridge/config", no_parameters},
    {"get_bridge_quote", bridge_quote},
    {"commit_bridge_quote", commit_bridge_quote},
    {"get_referral_status", simple_read, "/api/v1/user/referrals/status", no_parameters},
    {"get_referral_links", simple_read, "/api/v1/user/referrals/links", no_parameters},
    {"get_referral_dashboard", simple_read, "/api/v1/user/referrals/dashboard", referral_dashboard, kPeriod},
    {"get_affiliate_data", simple_read, "/api/v1/user/affiliate", no_parameters},
    {"use_referral_code", referral_code, "/api/v1/user/referrals/use"},
    {"create_referral_code", referral_code, "/api/v1/user/referrals"},
    {"update_referral_code", referral_code, "/api/v1/user/referrals"},
    {"create_withdrawal_signed", create_withdrawal_signed},
    {"submit_internal_transfer", submit_internal_transfer},
};

}  // namespace

std::span<const ExtendedOp> account_operations() { return kAccountOps; }

}  // namespace vorn::exchanges::extended
