// The funding (asset) and sub-account families, with the transfer body they
// share and the deposit-status query.

#include <algorithm>

#include "exchanges/okx/families.hpp"

namespace vorn::exchanges::okx {

namespace {

Planned some(OkxCall c) { return std::optional<OkxCall>(std::move(c)); }

Result<Params> ccy_list(const OkxParams& params, Params query = {}) {
    VORN_TRY(ccy, params.csv("ccy"));
    params::push_optional(query, "ccy", std::move(ccy));
    return query;
}

// "TRADING" is account 18 and "FUND" account 6; OKX's own codes pass as given.
std::string account_code(std::string_view account) {
    if (account == "TRADING") return "18";
    if (account == "FUND") return "6";
    return std::string(account);
}

Result<json::Value> transfer_body(const OkxParams& params, Names required, bool funds) {
    VORN_TRY(body, params.required_body(required));
    VORN_TRY(from, params.required("from_account"));
    VORN_TRY(to, params.required("to_account"));
    body.as_object().insert_or_assign("from", json::Value(account_code(from)));
    body.as_object().insert_or_assign("to", json::Value(account_code(to)));
    if (funds) {
        for (auto key : {"type", "subAcct", "clientId"}) params::insert_optional_string(body, key, params.get(key));
    }
    VORN_TRY_VOID(params::insert_optional_bool(body, "loanTrans", params.get("loanTrans")));
    VORN_TRY_VOID(params::insert_optional_bool(body, "omitPosRisk", params.get("omitPosRisk")));
    return body;
}

}  // namespace

std::span<const std::string_view> asset_names() {
    static constexpr std::string_view names[] = {
        "get_bills", "get_balances", "get_currencies", "get_asset_valuation", "funds_transfer", "get_exchange_list",
        "get_transfer_state", "get_deposit_address", "get_deposit_history", "get_convert_history",
        "get_monthly_statement", "post_monthly_statement", "get_convert_currencies", "get_deposit_withdraw_status"};
    return names;
}

Planned OkxClient::asset_plan(std::string_view name, const OkxParams& params) const {
    if (name == "get_bills") {
        return some(OkxCall::get("/api/v5/asset/bills", params.only({"ccy", "type", "thirdPartyType", "clientId",
                                                                     "after", "before", "limit"})));
    }
    if (name == "get_balances" || name == "get_currencies" || name == "get_asset_valuation") {
        VORN_TRY(query, ccy_list(params));
        std::string path = name == "get_balances"     ? "/api/v5/asset/balances"
                           : name == "get_currencies" ? "/api/v5/asset/currencies"
                                                      : "/api/v5/asset/asset-valuation";
        return some(OkxCall::get(std::move(path), std::move(query)));
    }
    if (name == "funds_transfer") {
        VORN_TRY(body, transfer_body(params, {"ccy", "amt"}, true));
        return some(OkxCall::post("/api/v5/asset/transfer", std::move(body)));
    }
    if (name == "get_exchange_list") return some(OkxCall::get("/api/v5/asset/exchange-list", {}));
    if (name == "get_transfer_state") {
        return some(OkxCall::get("/api/v5/asset/transfer-state", params.only({"transId", "clientId", "type"})));
    }
    if (name == "get_deposit_address") {
        VORN_TRY(query, params.required_only({"ccy"}));
        return some(OkxCall::get("/api/v5/asset/deposit-address", std::move(query)));
    }
    if (name == "get_deposit_history") {
        return some(OkxCall::get("/api/v5/asset/deposit-history",
                                params.only({"ccy", "depId", "fromWdId", "txId", "type", "state", "after", "before",
                                             "limit"})));
    }
    if (name == "get_convert_history") {
        return some(OkxCall::get("/api/v5/asset/convert/history",
                                params.only({"clTReqId", "after", "before", "limit", "tag"})));
    }
    if (name == "get_monthly_statement") {
        VORN_TRY(query, params.required_only({"month"}));
        return some(OkxCall::get("/api/v5/asset/monthly-statement", std::move(query)));
    }
    if (name == "post_monthly_statement") {
        return some(OkxCall::post("/api/v5/asset/monthly-statement", params.body({"month"})));
    }
    if (name == "get_convert_currencies") return some(OkxCall::get("/api/v5/asset/convert/currencies", {}));
    if (name == "get_deposit_withdraw_status") {
        VORN_TRY_VOID(params::validate_deposit_withdraw_status(params.pairs()));
        return some(OkxCall::get("/api/v5/asset/deposit-withdraw-status",
                                params.only({"wdId", "txId", "ccy", "to", "chain"})));
    }
    return std::optional<OkxCall>{};
}

std::span<const std::string_view> subaccount_names() {
    static constexpr std::string_view names[] = {
        "get_subaccount_list", "get_subaccount_bills", "transfer_between_subaccounts",
        "get_entrusted_subaccount_list", "get_subaccount_trading_balance", "get_subaccount_funding_balance",
        "get_subaccount_interest_limits"};
    return names;
}

Planned OkxClient::subaccount_plan(std::string_view name, const OkxParams& params) const {
    if (name == "get_subaccount_list") {
        return some(OkxCall::get("/api/v5/users/subaccount/list",
                                params.only({"enable", "subAcct", "after", "before", "limit"})));
    }
    if (name == "get_subaccount_bills") {
        VORN_TRY_VOID(params.required("subAcct"));
        return some(OkxCall::get("/api/v5/asset/subaccount/bills",
                                params.only({"ccy", "type", "subAcct", "after", "before", "limit"})));
    }
    if (name == "transfer_between_subaccounts") {
        VORN_TRY(body, transfer_body(params, {"ccy", "amt", "fromSubAccount", "toSubAccount"}, false));
        return some(OkxCall::post("/api/v5/asset/subaccount/transfer", std::move(body)));
    }
    if (name == "get_entrusted_subaccount_list") {
        return some(OkxCall::get("/api/v5/users/entrust-subaccount-list", params.only({"subAcct"})));
    }
    if (name == "get_subaccount_trading_balance") {
        VORN_TRY(query, params.required_only({"subAcct"}));
        return some(OkxCall::get("/api/v5/account/subaccount/balances", std::move(query)));
    }
    if (name == "get_subaccount_funding_balance") {
        VORN_TRY(first, params.required_only({"subAcct"}));
        VORN_TRY(query, ccy_list(params, std::move(first)));
        return some(OkxCall::get("/api/v5/asset/subaccount/balances", std::move(query)));
    }
    if (name == "get_subaccount_interest_limits") {
        VORN_TRY_VOID(params.required("subAcct"));
        return some(OkxCall::get("/api/v5/account/subaccount/interest-limits", params.only({"subAcct", "ccy"})));
    }
    return std::optional<OkxCall>{};
}

}  // namespace vorn::exchanges::okx
