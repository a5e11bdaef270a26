// The account, builder and withdrawal families.

#include "decimal/decimal.hpp"
#include "encoding/encoding.hpp"
#include "error/text.hpp"
#include "exchanges/aster/client.hpp"
#include "exchanges/aster/trade.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::aster {
namespace {

using params::kMax;

struct AccountOp {
    std::string_view name;
    AsterMarket market;
    HttpMethod method;
    std::string_view path;
    std::initializer_list<std::string_view> copied;
    int symbol;  // 0 none, 1 optional, 2 required
};

constexpr AsterMarket S = AsterMarket::Spot;
constexpr AsterMarket F = AsterMarket::Futures;

const AccountOp kAccountOps[] = {
    {"get_spot_account", S, HttpMethod::Get, "/api/v3/account", {}, 0},
    {"get_spot_commission_rate", S, HttpMethod::Get, "/api/v3/commissionRate", {}, 2},
    {"get_spot_transaction_history", S, HttpMethod::Get, "/api/v3/transactionHistory",
     {"asset", "type", "startTime", "endTime", "limit"}, 0},
    {"create_spot_listen_key", S, HttpMethod::Post, "/api/v3/listenKey", {}, 0},
    {"keep_alive_spot_listen_key", S, HttpMethod::Put, "/api/v3/listenKey", {"listenKey"}, 0},
    {"close_spot_listen_key", S, HttpMethod::Delete, "/api/v3/listenKey", {"listenKey"}, 0},
    {"get_futures_balance", F, HttpMethod::Get, "/fapi/v3/balance", {}, 0},
    {"get_futures_account", F, HttpMethod::Get, "/fapi/v3/accountWithJoinMargin", {}, 0},
    {"get_futures_position_risk", F, HttpMethod::Get, "/fapi/v3/positionRisk", {}, 1},
    {"get_futures_income", F, HttpMethod::Get, "/fapi/v3/income", {"incomeType", "startTime", "endTime", "limit"}, 1},
    {"get_futures_user_trades", F, HttpMethod::Get, "/fapi/v3/userTrades", {"startTime", "endTime", "fromId", "limit"},
     2},
    {"get_futures_commission_rate", F, HttpMethod::Get, "/fapi/v3/commissionRate", {}, 2},
    {"get_futures_leverage_bracket", F, HttpMethod::Get, "/fapi/v3/leverageBrackets", {}, 1},
    {"get_futures_adl_quantile", F, HttpMethod::Get, "/fapi/v3/adlQuantile", {}, 1},
    {"get_futures_force_orders", F, HttpMethod::Get, "/fapi/v3/forceOrders",
     {"autoCloseType", "startTime", "endTime", "limit"}, 1},
    {"get_futures_position_margin_history", F, HttpMethod::Get, "/fapi/v3/positionMargin/history",
     {"type", "startTime", "endTime", "limit"}, 2},
    {"modify_futures_position_margin", F, HttpMethod::Post, "/fapi/v3/positionMargin", {"positionSide", "amount", "type"},
     2},
    {"get_futures_position_mode", F, HttpMethod::Get, "/fapi/v3/positionSide/dual", {}, 0},
    {"set_futures_position_mode", F, HttpMethod::Post, "/fapi/v3/positionSide/dual", {"dualSidePosition"}, 0},
    {"get_futures_multi_assets_mode", F, HttpMethod::Get, "/fapi/v3/multiAssetsMargin", {}, 0},
    {"set_futures_multi_assets_mode", F, HttpMethod::Post, "/fapi/v3/multiAssetsMargin", {"multiAssetsMargin"}, 0},
    {"get_futures_stp_mode", F, HttpMethod::Get, "/fapi/v3/stpMode", {}, 0},
    {"set_futures_stp_mode", F, HttpMethod::Post, "/fapi/v3/stpMode", {"stpMode"}, 0},
    {"get_futures_mmp", F, HttpMethod::Get, "/fapi/v3/mmp", {}, 1},
    {"update_futures_mmp", F, HttpMethod::Post, "/fapi/v3/mmp",
     {"windowTimeInMilliseconds", "frozenTimeInMilliseconds", "qtyLimit", "valueLimit", "deltaLimit"}, 2},
    {"delete_futures_mmp", F, HttpMethod::Delete, "/fapi/v3/mmp", {}, 2},
    {"reset_futures_mmp", F, HttpMethod::Post, "/fapi/v3/mmpReset", {}, 2},
    {"create_futures_listen_key", F, HttpMethod::Post, "/fapi/v3/listenKey", {}, 0},
    {"keep_alive_futures_listen_key", F, HttpMethod::Put, "/fapi/v3/listenKey", {}, 0},
    {"close_futures_listen_key", F, HttpMethod::Delete, "/fapi/v3/listenKey", {}, 0},
};

struct BuilderOp {
    std::string_view name;
    std::string_view data;
    int symbol;  // 0 no, 1 yes, 2 required
    bool times;
    bool addresses;
};

constexpr BuilderOp kBuilderOps[] = {
    {"get_builder_user_trades", "userTrades", 0, true, true},
    {"get_builder_user_accounts", "userAccounts", 1, false, true},
    {"get_builder_user_balances", "userBalances", 0, false, true},
    {"get_builder_approved_users", "approvedUserList", 0, true, false},
    {"get_builder_user_all_orders", "userAllOrders", 1, true, true},
    {"get_builder_user_open_orders", "userOpenOrders", 1, false, true},
    {"get_builder_user_position_risk", "userPositionRisk", 1, false, true},
    {"get_builder_user_commission_rates", "userCommissionRates", 2, false, true},
};

}  // namespace

void add_builder_ops(AsterClient::Index& index) { index.add_ops(kBuilderOps, &AsterClient::builder_private_request); }
void add_account_ops(AsterClient::Index& index) { index.add_ops(kAccountOps, &AsterClient::account_private_request); }

AsterClient::Served AsterClient::builder_private_request(const Entry& entry, Params params) const {
    const auto* op = static_cast<const BuilderOp*>(entry.op);
    std::vector<std::string_view> allowed{"page", "limit"};
    if (op->addresses) allowed.push_back("userAddresses");
    if (op->symbol) allowed.push_back("symbol");
    if (op->times) {
        allowed.push_back("startTime");
        allowed.push_back("endTime");
    }
    AsterParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(allowed));
    if (op->symbol == 2) VORN_CO_TRY_VOID(p.required("symbol"));
    VORN_CO_TRY_VOID(p.optional_u64_range("page", 1, kMax));
    VORN_CO_TRY_VOID(p.optional_u64_range("limit", 1, 1000));
    VORN_CO_TRY_VOID(p.ensure_time_order("startTime", "endTime"));
    if (auto addresses = p.get("userAddresses")) {
        std::size_t pieces = 0;
        bool blank_piece = false;
        std::size_t start = 0;
        for (;;) {
            auto comma = addresses->find(',', start);
            ++pieces;
            blank_piece = blank_piece || text::blank(addresses->substr(start, comma - start));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        if (pieces > 50 || blank_piece) co_return fail(params::invalid("userAddresses requires 1..50 nonempty addresses"));
    }
    co_return co_await request(HttpMethod::Get, AsterMarket::Futures, concat("/fapi/v3/builder/", op->data),
                               p.only(allowed), true);
}

AsterClient::Served AsterClient::withdrawals_private_request(const Entry& entry, Params params) const {
    const std::string_view name = entry.name;
    AsterMarket market;
    bool solana;
    if (name == "withdraw_spot_signed") {
        market = AsterMarket::Spot, solana = false;
    } else if (name == "withdraw_futures_signed") {
        market = AsterMarket::Futures, solana = false;
    } else if (name == "withdraw_spot_solana_signed") {
        market = AsterMarket::Spot, solana = true;
    } else {
        market = AsterMarket::Futures, solana = true;
    }
    std::vector<std::string_view> allowed{"chainId", "asset", "amount", "fee", "receiver", "userNonce", "userSignature"};
    if (!solana) {
        allowed.push_back("signatureType");
        allowed.push_back("signatureChainId");
    }
    AsterParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(allowed));
    for (auto n : {"chainId", "asset", "amount", "fee", "receiver"}) VORN_CO_TRY_VOID(p.required(n));
    if (!decimal::is_positive_plain_decimal(*p.get("amount"))) {
        co_return fail(params::invalid("amount requires a positive plain decimal string"));
    }
    VORN_CO_TRY_VOID(p.optional_non_negative_decimal("fee"));
    VORN_CO_TRY_VOID(p.required_u64_range("chainId", 1, kMax));
    if (solana) {
        VORN_CO_TRY_VOID(p.required_one_of("chainId", {"101"}));
        if (auto sig = p.get("userSignature")) {
            auto decoded = encoding::base58_decode(*sig);
            if (!decoded || decoded->size() != 64) {
                co_return fail(params::invalid("userSignature requires a Base58 Ed25519 signature"));
            }
        }
    } else {
        VORN_CO_TRY_VOID(p.required("userNonce"));
        VORN_CO_TRY_VOID(p.required("userSignature"));
        VORN_CO_TRY_VOID(p.optional_one_of("signatureType", {"EOA", "SafeWallet"}));
        VORN_CO_TRY_VOID(p.optional_u64_range("signatureChainId", 1, kMax));
    }
    std::string path = concat(market == AsterMarket::Spot ? "/api/v3" : "/fapi/v3", "/aster/",
                              solana ? "user-solana-withdraw" : "user-withdraw");
    co_return co_await request(HttpMethod::Post, market, std::move(path), p.only(allowed), true);
}

AsterClient::Served AsterClient::dispatch_transfer_spot_futures(const Params& params) const {
    AsterParams p(params);
    auto market = p.get("market");
    const bool futures = market && *market == "futures";
    Params sent = p.only({"amount", "asset", "clientTranId", "kindType"});
    std::string path(futures ? "/fapi/v3/asset/wallet/transfer" : "/api/v3/asset/wallet/transfer");
    co_return co_await signed_request(HttpMethod::Post, futures ? AsterMarket::Futures : AsterMarket::Spot,
                                      std::move(path), std::move(sent));
}

AsterClient::Served AsterClient::transfer_spot_futures_request(const Entry& entry, Params params) const {
    VORN_CO_TRY_VOID(trade::validate_private_params(entry.name, AsterParams(params)));
    co_return co_await dispatch_transfer_spot_futures(params);
}

AsterClient::Served AsterClient::account_private_request(const Entry& entry, Params params) const {
    VORN_CO_TRY_VOID(trade::validate_private_params(entry.name, AsterParams(params)));
    const auto* op = static_cast<const AccountOp*>(entry.op);
    AsterParams p(params);
    Params sent = p.only(AsterParams::span(op->copied));
    if (op->symbol == 1) VORN_CO_TRY_VOID(push_optional_symbol(sent, params));
    if (op->symbol == 2) VORN_CO_TRY_VOID(push_required_symbol(sent, p));
    co_return co_await signed_request(op->method, op->market, std::string(op->path), std::move(sent));
}

}  // namespace vorn::exchanges::aster
