// The account family: balances, positions, income, API-key facts, asset and
// sub-account transfers, sub-account lists and the listen key; and the swap
// income export, which hands back the export file itself.

#include <algorithm>
#include <vector>

#include "error/text.hpp"
#include "exchanges/bingx/families.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bingx {

namespace account {

Status validate_recv_window(const BingxParams& p) { return params::validate_u64_range(p, "recvWindow", 1, 5000); }

}  // namespace account

namespace {

using params::kU64Max;
using params::validate_enum;
using params::validate_u64_range;
using params::words;

constexpr std::string_view kListenKeyPath = "/openApi/user/auth/userDataStream";

struct AccountOp {
    std::string_view name;
    HttpMethod method;
    std::string_view path;
    std::string_view accepted;
    std::string_view required;
};

constexpr AccountOp kAccount[] = {
    {"get_fund_flow", HttpMethod::Get, "/openApi/swap/v2/user/income",
     "product_symbol symbol income_type start_time end_time limit recvWindow", ""},
    {"get_open_positions", HttpMethod::Get, "/openApi/swap/v2/user/positions", "product_symbol symbol recvWindow", ""},
    {"get_account_balance", HttpMethod::Get, "/openApi/swap/v3/user/balance", "recvWindow", ""},
    {"get_swap_account_balance", HttpMethod::Get, "/openApi/swap/v3/user/balance", "recvWindow", ""},
    {"get_spot_account_balance", HttpMethod::Get, "/openApi/spot/v1/account/balance", "recvWindow", ""},
    {"get_fund_account_balance", HttpMethod::Get, "/openApi/fund/v1/account/balance", "asset recvWindow", ""},
    {"get_all_account_balance", HttpMethod::Get, "/openApi/account/v1/allAccountBalance", "accountType recvWindow",
     ""},
    {"get_swap_commission_rate", HttpMethod::Get, "/openApi/swap/v2/user/commissionRate", "recvWindow", ""},
    {"get_account_uid", HttpMethod::Get, "/openApi/account/v1/uid", "recvWindow", ""},
    {"get_api_key_info", HttpMethod::Get, "/openApi/account/v1/apiKey/query", "uid apiKey recvWindow", "uid"},
    {"get_subaccounts", HttpMethod::Get, "/openApi/subAccount/v1/list",
     "subUid subAccountString isFeeze page limit recvWindow", "page limit"},
    {"get_subaccount_assets", HttpMethod::Get, "/openApi/subAccount/v1/assets", "subUid recvWindow", "subUid"},
    {"get_subaccount_all_account_balance", HttpMethod::Get, "/openApi/subAccount/v1/allAccountBalance",
     "pageIndex pageSize subUid accountType recvWindow", "pageIndex pageSize"},
    {"asset_transfer", HttpMethod::Post, "/openApi/api/asset/v1/transfer",
     "fromAccount toAccount asset amount recvWindow", "fromAccount toAccount asset amount"},
    {"get_transferable_coins", HttpMethod::Get, "/openApi/api/asset/v1/transfer/supportCoins",
     "fromAccount toAccount recvWindow", "fromAccount toAccount"},
    {"get_asset_transfer_records", HttpMethod::Get, "/openApi/api/v3/asset/transferRecord",
     "fromAccount toAccount transferId tranId startTime endTime pageIndex pageSize recvWindow", ""},
    {"transfer_subaccount_assets", HttpMethod::Post, "/openApi/account/transfer/v1/subAccount/transferAsset",
     "assetName transferAmount fromUid fromType fromAccountType toUid toType toAccountType remark recvWindow",
     "assetName transferAmount fromUid fromType fromAccountType toUid toType toAccountType remark"},
    {"get_subaccount_transferable_amounts", HttpMethod::Post,
     "/openApi/account/transfer/v1/subAccount/transferAsset/supportCoins",
     "fromUid fromAccountType toUid toAccountType recvWindow", "fromUid fromAccountType toUid toAccountType"},
    {"get_subaccount_transfer_history", HttpMethod::Get,
     "/openApi/account/transfer/v1/subAccount/asset/transferHistory",
     "uid type tranId startTime endTime pageId pagingSize recvWindow", "uid"},
    {"get_listen_key", HttpMethod::Post, kListenKeyPath, "", ""},
    {"keep_alive_listen_key", HttpMethod::Put, kListenKeyPath, "listen_key", "listen_key"},
    {"close_listen_key", HttpMethod::Delete, kListenKeyPath, "listen_key", "listen_key"},
};

Status value_checks(std::string_view name, const BingxParams& p) {
    if (name == "get_fund_flow") {
        VORN_TRY_VOID(validate_enum(p, "income_type",
                                    {"TRANSFER", "REALIZED_PNL", "FUNDING_FEE", "TRADING_FEE", "INSURANCE_CLEAR",
                                     "TRIAL_FUND", "ADL", "SYSTEM_DEDUCTION", "GTD_PRICE"}));
        VORN_TRY_VOID(validate_u64_range(p, "limit", 1, 1000));
        return params::validate_time_range(p, "start_time", "end_time", std::nullopt);
    }
    if (name == "get_all_account_balance") {
        return validate_enum(p, "accountType",
                             {"sopt", "stdFutures", "coinMPerp", "USDTMPerp", "copyTrading", "grid", "eran", "c2c"});
    }
    if (name == "get_api_key_info") return validate_u64_range(p, "uid", 1, kU64Max);
    if (name == "get_subaccounts") {
        VORN_TRY_VOID(validate_enum(p, "isFeeze", {"true", "false"}));
        VORN_TRY_VOID(validate_u64_range(p, "subUid", 1, kU64Max));
        VORN_TRY_VOID(validate_u64_range(p, "page", 1, kU64Max));
        return validate_u64_range(p, "limit", 1, 1000);
    }
    if (name == "get_subaccount_assets") return validate_u64_range(p, "subUid", 1, kU64Max);
    if (name == "get_subaccount_all_account_balance") {
        VORN_TRY_VOID(validate_u64_range(p, "pageIndex", 1, kU64Max));
        VORN_TRY_VOID(validate_u64_range(p, "pageSize", 1, 10));
        return validate_u64_range(p, "subUid", 1, kU64Max);
    }
    if (name == "asset_transfer") return params::validate_positive_number(p, "amount");
    if (name == "transfer_subaccount_assets") {
        VORN_TRY_VOID(params::validate_positive_number(p, "transferAmount"));
        VORN_TRY_VOID(validate_u64_range(p, "fromUid", 1, kU64Max));
        VORN_TRY_VOID(validate_u64_range(p, "toUid", 1, kU64Max));
        VORN_TRY_VOID(validate_u64_range(p, "fromType", 1, 2));
        VORN_TRY_VOID(validate_u64_range(p, "toType", 1, 2));
        VORN_TRY_VOID(validate_u64_range(p, "fromAccountType", 1, 3));
        return validate_u64_range(p, "toAccountType", 1, 3);
    }
    if (name == "get_subaccount_transferable_amounts") {
        VORN_TRY_VOID(validate_u64_range(p, "fromUid", 1, kU64Max));
        VORN_TRY_VOID(validate_u64_range(p, "toUid", 1, kU64Max));
        VORN_TRY_VOID(validate_u64_range(p, "fromAccountType", 1, 3));
        return validate_u64_range(p, "toAccountType", 1, 3);
    }
    if (name == "get_subaccount_transfer_history") {
        VORN_TRY_VOID(validate_u64_range(p, "uid", 1, kU64Max));
        VORN_TRY_VOID(validate_u64_range(p, "pageId", 1, kU64Max));
        VORN_TRY_VOID(validate_u64_range(p, "pagingSize", 1, 100));
        return params::validate_time_range(p, "startTime", "endTime", std::nullopt);
    }
    return {};
}

Planned transfer_records(const BingxParams& p, std::span<const std::string_view> accepted) {
    VORN_TRY_VOID(p.ensure_allowed(accepted));
    if (!p.has("transferId") && !p.has("tranId")) {
        VORN_TRY_VOID(params::require_pair_or_identifier(p, "fromAccount", "toAccount", "transferId"));
    }
    VORN_TRY_VOID(validate_u64_range(p, "pageIndex", 1, kU64Max));
    VORN_TRY_VOID(validate_u64_range(p, "pageSize", 1, 100));
    VORN_TRY_VOID(validate_u64_range(p, "transferId", 1, kU64Max));
    VORN_TRY_VOID(validate_u64_range(p, "tranId", 1, kU64Max));
    VORN_TRY_VOID(params::validate_time_range(p, "startTime", "endTime", std::nullopt));
    VORN_TRY_VOID(account::validate_recv_window(p));
    Params out = p.only({"fromAccount", "toAccount", "transferId", "startTime", "endTime", "pageIndex", "pageSize",
                         "recvWindow"});
    const bool has_transfer_id =
        std::any_of(out.begin(), out.end(), [](const auto& pair) { return pair.first == "transferId"; });
    if (!has_transfer_id) params::push_optional(out, "transferId", p.get("tranId"));
    return BingxCall::signed_call(HttpMethod::Get, "/openApi/api/v3/asset/transferRecord", std::move(out));
}

Planned account_op(const BingxClient& c, std::string_view name, const BingxParams& p) {
    const AccountOp* op = nullptr;
    for (const auto& k : kAccount) {
        if (k.name == name) op = &k;
    }
    const auto accepted = words(op->accepted);
    if (name == "get_asset_transfer_records") return transfer_records(p, accepted);
    VORN_TRY_VOID(p.ensure_allowed(accepted));
    for (auto r : words(op->required)) VORN_TRY_VOID(p.required(r));
    VORN_TRY_VOID(value_checks(name, p));
    VORN_TRY_VOID(account::validate_recv_window(p));

    if (name == "get_listen_key") {
        if (!c.api_key()) return fail_message("BingX API key is required for this request.");
        BingxCall call{HttpMethod::Post, std::string(kListenKeyPath), {}, false, {{"X-BX-APIKEY", *c.api_key()}},
                       std::nullopt, std::nullopt};
        return call;
    }
    Params out;
    if (name == "keep_alive_listen_key" || name == "close_listen_key") {
        out.emplace_back("listenKey", std::string(*p.get("listen_key")));
    } else if (name == "get_fund_flow") {
        VORN_TRY_VOID(c.push_optional_symbol(out, p));
        params::push_optional(out, "incomeType", p.get("income_type"));
        params::push_optional(out, "startTime", p.get("start_time"));
        params::push_optional(out, "endTime", p.get("end_time"));
        params::push_optional(out, "limit", p.get("limit"));
        params::push_optional(out, "recvWindow", p.get("recvWindow"));
    } else if (name == "get_open_positions") {
        VORN_TRY_VOID(c.push_optional_symbol(out, p));
        params::push_optional(out, "recvWindow", p.get("recvWindow"));
    } else {
        out = p.only(accepted);
    }
    return BingxCall::signed_call(op->method, op->path, std::move(out));
}

constexpr BingxOp kOps[] = {
    {"get_fund_flow", account_op},
    {"get_open_positions", account_op},
    {"get_account_balance", account_op},
    {"get_swap_account_balance", account_op},
    {"get_spot_account_balance", account_op},
    {"get_fund_account_balance", account_op},
    {"get_all_account_balance", account_op},
    {"get_swap_commission_rate", account_op},
    {"get_account_uid", account_op},
    {"get_api_key_info", account_op},
    {"get_subaccounts", account_op},
    {"get_subaccount_assets", account_op},
    {"get_subaccount_all_account_balance", account_op},
    {"asset_transfer", account_op},
    {"get_transferable_coins", account_op},
    {"get_asset_transfer_records", account_op},
    {"transfer_subaccount_assets", account_op},
    {"get_subaccount_transferable_amounts", account_op},
    {"get_subaccount_transfer_history", account_op},
    {"get_listen_key", account_op},
    {"keep_alive_listen_key", account_op},
    {"close_listen_key", account_op},
};

// The reply is JSON (an error, or no file) rather than the export file.
bool json_reply(const http::HttpResponse& response) {
    for (const auto& [name, value] : response.headers) {
        if (text::ascii_iequals(name, "content-type") && value.find("json") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

std::span<const BingxOp> account_ops() { return kOps; }

boost::asio::awaitable<Result<std::string>> BingxClient::export_swap_income(Params pairs) const {
    const BingxParams p = BingxParams::from_pairs(std::move(pairs));
    constexpr std::string_view kNames[] = {"product_symbol", "incomeType", "startTime", "endTime", "limit",
                                           "recvWindow"};
    VORN_CO_TRY_VOID(p.ensure_allowed(kNames));
    // Every check reads the first pair of a name; a repeat would still be signed and sent.
    VORN_CO_TRY_VOID(p.ensure_unique());
    VORN_CO_TRY_VOID(validate_u64_range(p, "limit", 1, 1000));
    VORN_CO_TRY_VOID(validate_u64_range(p, "recvWindow", 1, 5000));
    VORN_CO_TRY_VOID(params::validate_time_range(p, "startTime", "endTime", std::nullopt));
    VORN_CO_TRY_VOID(validate_enum(p, "incomeType",
                                   {"REALIZED_PNL", "FUNDING_FEE", "TRADING_FEE", "INSURANCE_CLEAR", "TRIAL_FUND",
                                    "ADL", "SYSTEM_DEDUCTION"}));
    Params query = p.only(kNames);
    std::erase_if(query, [](const auto& pair) { return pair.first == "product_symbol"; });
    if (auto product = p.get("product_symbol")) {
        VORN_CO_TRY(symbol, exchange_symbol(*product));
        query.emplace_back("symbol", std::move(symbol));
    }
    VORN_CO_TRY(response, co_await request_raw(HttpMethod::Get, "/openApi/swap/v2/user/income/export",
                                               std::move(query), true, {}, std::nullopt));
    VORN_CO_TRY_VOID(response.ensure_success());
    bool is_json = json_reply(response);
    if (!is_json) {
        if (response.body.empty()) co_return fail(VornError::decode("BingX income export returned an empty file"));
        const auto first = response.body.find_first_not_of(" \t\n\f\r");
        is_json = first != std::string::npos && response.body[first] == '{';
    }
    if (!is_json) co_return std::move(response.body);
    VORN_CO_TRY_VOID(BingxResponseValidator().validate(response));
    co_return fail(VornError::decode("BingX income export returned JSON instead of an Excel file"));
}

}  // namespace vorn::exchanges::bingx
