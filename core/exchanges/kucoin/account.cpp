// Accounts: balances, the futures account and positions, the position mode,
// the futures cross-margin leverage, spot, futures and unified-account fee
// rates, and sub-account lists and balances. The transfer quotas and the
// universal transfer are in transfers.cpp; account_ops() lists both.

#include "error/text.hpp"
#include "exchanges/kucoin/account.hpp"
#include "exchanges/kucoin/families.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kucoin {

namespace account {

Status validate_comma_list(std::string_view value, std::string_view name, std::size_t maximum) {
    std::size_t pieces = 0;
    bool blank_piece = false;
    while (true) {
        const auto comma = value.find(',');
        ++pieces;
        blank_piece = blank_piece || text::blank(value.substr(0, comma));
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    if (pieces > maximum || blank_piece) {
        return fail_message(vorn::fill("KuCoin {} list must contain between 1 and {} entries", name, std::to_string(maximum)));
    }
    return {};
}

}  // namespace account

namespace {

// The allowed pairs as the query.
Result<KucoinCall> listed(Params params, KucoinMarket market, std::string_view path, Names allowed) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed(allowed));
    return KucoinCall::get(market, std::string(path), p.only(allowed));
}

Result<KucoinCall> account_balance(const KucoinClient&, std::string_view, Params params) {
    VORN_TRY_VOID(KucoinParams(params).ensure_allowed({"currency", "type"}));
    VORN_TRY_VOID(params::validate_enum(params, "type", {"main", "trade"}));
    return KucoinCall::get(KucoinMarket::Spot, "/api/v1/accounts", std::move(params));
}

// The one pair ("symbol", futures symbol).
Result<KucoinCall> futures_symbol_query(const KucoinClient& client, Params params, std::string_view path) {
    VORN_TRY_VOID(KucoinParams(params).ensure_allowed({"product_symbol", "symbol"}));
    Params query;
    VORN_TRY_VOID(client.push_required_symbol(query, params, true));
    return KucoinCall::get(KucoinMarket::Futures, std::string(path), std::move(query));
}

Result<KucoinCall> modify_cross_leverage(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "leverage"}));
    VORN_TRY_VOID(params::validate_positive_number(params, "leverage"));
    VORN_TRY(given, p.required_any({"product_symbol", "symbol"}));
    VORN_TRY(symbol, client.exchange_symbol(given, true));
    VORN_TRY(leverage, p.required("leverage"));
    json::Object body;
    body.push_back("symbol", json::Value(std::move(symbol)));
    body.push_back("leverage", json::Value(leverage));
    return KucoinCall::post(KucoinMarket::Futures, "/api/v2/changeCrossUserLeverage", json::Value(std::move(body)));
}

Result<KucoinCall> fee_rates(const KucoinClient& client, std::string_view name, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol"}));
    VORN_TRY(given, p.required("product_symbol"));
    const bool futures = name == "get_futures_fee_rates";
    VORN_TRY(symbol, client.exchange_symbol(given, futures));
    return KucoinCall::get(futures ? KucoinMarket::Futures : KucoinMarket::Spot, "/api/v1/trade-fees",
                           {{futures ? "symbol" : "symbols", std::move(symbol)}});
}

Result<KucoinCall> uta_fee_rates(const KucoinClient&, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"tradeType", "symbol"}));
    VORN_TRY_VOID(params::status(p.required("tradeType")));
    VORN_TRY(symbol, p.required("symbol"));
    VORN_TRY_VOID(params::validate_enum(params, "tradeType", {"SPOT", "FUTURES"}));
    VORN_TRY_VOID(account::validate_comma_list(symbol, "symbol", 10));
    return KucoinCall::get(KucoinMarket::Spot, "/api/ua/v2/user/fee-rate", std::move(params));
}

Result<KucoinCall> subaccount_balance(const KucoinClient&, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"subUserId", "includeBaseAmount", "baseCurrency", "baseAmount"}));
    VORN_TRY(id, p.required("subUserId"));
    VORN_TRY(segment, path_segment(id));
    return KucoinCall::get(KucoinMarket::Spot, concat("/api/v1/sub-accounts/", segment),
                           p.only({"includeBaseAmount", "baseCurrency", "baseAmount"}));
}

constexpr KucoinOp kOps[] = {
    {"get_account_balance", account_balance},
    {"get_futures_account",
     [](const KucoinClient&, std::string_view, Params p) {
         return listed(std::move(p), KucoinMarket::Futures, "/api/v1/account-overview", {"currency"});
     }},
    {"get_futures_subaccount_balances",
     [](const KucoinClient&, std::string_view, Params p) {
         return listed(std::move(p), KucoinMarket::Futures, "/api/v1/account-overview-all", {"currency"});
     }},
    {"get_futures_positions",
     [](const KucoinClient&, std::string_view, Params p) {
         return listed(std::move(p), KucoinMarket::Futures, "/api/v1/positions", {"currency"});
     }},
    {"get_futures_position",
     [](const KucoinClient& c, std::string_view, Params p) { return futures_symbol_query(c, std::move(p), "/api/v2/position"); }},
    {"get_futures_cross_margin_leverage",
     [](const KucoinClient& c, std::string_view, Params p) {
         return futures_symbol_query(c, std::move(p), "/api/v2/getCrossUserLeverage");
     }},
    {"get_futures_position_mode",
     [](const KucoinClient&, std::string_view, Params p) {
         return listed(std::move(p), KucoinMarket::Futures, "/api/v2/position/getPositionMode", {});
     }},
    {"modify_futures_cross_margin_leverage", modify_cross_leverage},
    {"get_spot_fee_rates", fee_rates},
    {"get_futures_fee_rates", fee_rates},
    {"get_uta_fee_rates", uta_fee_rates},
    {"get_subaccounts",
     [](const KucoinClient&, std::string_view, Params p) {
         return listed(std::move(p), KucoinMarket::Spot, "/api/v2/sub/user", {"currentPage", "pageSize"});
     }},
    {"get_spot_subaccount_balances",
     [](const KucoinClient&, std::string_view, Params p) {
         return listed(std::move(p), KucoinMarket::Spot, "/api/v2/sub-accounts", {"currentPage", "pageSize"});
     }},
    {"get_uta_subaccounts",
     [](const KucoinClient&, std::string_view, Params p) {
         return listed(std::move(p), KucoinMarket::Spot, "/api/ua/v2/user/sub-account-list", {"currentPage", "pageSize"});
     }},
    {"get_subaccount_balance", subaccount_balance},
    {"get_uta_subaccount_currency_assets",
     [](const KucoinClient&, std::string_view, Params p) {
         return listed(std::move(p), KucoinMarket::Spot, "/api/ua/v2/sub-account/balance", {"uid", "pageSize", "lastId"});
     }},
};

}  // namespace

std::span<const KucoinOp> account_ops() {
    static const std::vector<KucoinOp> ops = [] {
        std::vector<KucoinOp> out(std::begin(kOps), std::end(kOps));
        for (const auto& op : account::transfer_ops()) out.push_back(op);
        return out;
    }();
    return ops;
}

}  // namespace vorn::exchanges::kucoin
