// The funding (asset) and sub-account families, with the transfer body they
// share and the deposit-status query.

#include <algorithm>

#include "exchanges/okx/families.hpp"

namespace vorn::exchanges::okx {

namespace {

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

namespace {

Result<OkxCall> ccy_list_query(const OkxClient& client, std::string_view name, const OkxParams& params) {
    VORN_TRY(query, ccy_list(params));
    std::string path = name == "get_balances"     ? "/api/v5/asset/balances"
                       : name == "get_currencies" ? "/api/v5/asset/currencies"
                                                  : "/api/v5/asset/asset-valuation";
    return OkxCall::get(std::move(path), std::move(query));
}

}  // namespace

std::span<const FamilyOp> asset_ops() {
    static constexpr FamilyOp ops[] = {
        {"get_bills",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::get("/api/v5/asset/bills", params.only({"ccy", "type", "thirdPartyType", "clientId",
                                                                     "after", "before", "limit"}));
         }},
        {"get_balances", ccy_list_query},
        {"get_currencies", ccy_list_query},
        {"get_asset_valuation", ccy_list_query},
        {"funds_transfer",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(body, transfer_body(params, {"ccy", "amt"}, true));
             return OkxCall::post("/api/v5/asset/transfer", std::move(body));
         }},
        {"get_exchange_list",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::get("/api/v5/asset/exchange-list", {});
         }},
        {"get_transfer_state",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::get("/api/v5/asset/transfer-state", params.only({"transId", "clientId", "type"}));
         }},
        {"get_deposit_address",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(query, params.required_only({"ccy"}));
             return OkxCall::get("/api/v5/asset/deposit-address", std::move(query));
         }},
        {"get_deposit_history",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::get("/api/v5/asset/deposit-history",
                                 params.only({"ccy", "depId", "fromWdId", "txId", "type", "state", "after", "before",
                                              "limit"}));
         }},
        {"get_convert_history",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::get("/api/v5/asset/convert/history",
                                 params.only({"clTReqId", "after", "before", "limit", "tag"}));
         }},
        {"get_monthly_statement",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(query, params.required_only({"month"}));
             return OkxCall::get("/api/v5/asset/monthly-statement", std::move(query));
         }},
        {"post_monthly_statement",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::post("/api/v5/asset/monthly-statement", params.body({"month"}));
         }},
        {"get_convert_currencies",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::get("/api/v5/asset/convert/currencies", {});
         }},
        {"get_deposit_withdraw_status",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY_VOID(params::validate_deposit_withdraw_status(params.pairs()));
             return OkxCall::get("/api/v5/asset/deposit-withdraw-status",
                                 params.only({"wdId", "txId", "ccy", "to", "chain"}));
         }},
    };
    return ops;
}

std::span<const FamilyOp> subaccount_ops() {
    static constexpr FamilyOp ops[] = {
        {"get_subaccount_list",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::get("/api/v5/users/subaccount/list",
                                 params.only({"enable", "subAcct", "after", "before", "limit"}));
         }},
        {"get_subaccount_bills",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY_VOID(params.required("subAcct"));
             return OkxCall::get("/api/v5/asset/subaccount/bills",
                                 params.only({"ccy", "type", "subAcct", "after", "before", "limit"}));
         }},
        {"transfer_between_subaccounts",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(body, transfer_body(params, {"ccy", "amt", "fromSubAccount", "toSubAccount"}, false));
             return OkxCall::post("/api/v5/asset/subaccount/transfer", std::move(body));
         }},
        {"get_entrusted_subaccount_list",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::get("/api/v5/users/entrust-subaccount-list", params.only({"subAcct"}));
         }},
        {"get_subaccount_trading_balance",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(query, params.required_only({"subAcct"}));
             return OkxCall::get("/api/v5/account/subaccount/balances", std::move(query));
         }},
        {"get_subaccount_funding_balance",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(first, params.required_only({"subAcct"}));
             VORN_TRY(query, ccy_list(params, std::move(first)));
             return OkxCall::get("/api/v5/asset/subaccount/balances", std::move(query));
         }},
        {"get_subaccount_interest_limits",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY_VOID(params.required("subAcct"));
             return OkxCall::get("/api/v5/account/subaccount/interest-limits", params.only({"subAcct", "ccy"}));
         }},
    };
    return ops;
}

}  // namespace vorn::exchanges::okx
