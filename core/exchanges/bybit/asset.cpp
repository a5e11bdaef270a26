// Assets: coin information and balances, deposits, transferable coins,
// withdrawable amounts, internal and universal transfers.

#include "exchanges/bybit/client.hpp"

namespace vorn::exchanges::bybit {

using params::push_optional;

// Queries of required pairs (caller's values), then the given optional ones.
const std::vector<QueryOp>& asset_queries() {
    // Each entry gives the method names, the path, the required names, the optional names and a
    // default limit. An empty default limit means no limit pair is sent. The table is built once,
    // on first use.
    static const std::vector<QueryOp> table = {
        {{"get_coin_balance"}, "/v5/asset/transfer/query-account-coin-balance", {"accountType", "coin"},
         {"memberId", "toMemberId", "toAccountType", "withBonus", "withTransferSafeAmount", "withLtvTransferSafeAmount"},
         ""},
        {{"get_coins_balance"}, "/v5/asset/transfer/query-account-coins-balance", {"accountType"},
         {"coin", "memberId", "withBonus"}, ""},
        {{"get_deposit_records"}, "/v5/asset/deposit/query-record", {},
         {"id", "txID", "coin", "startTime", "endTime", "cursor"}, "20"},
        {{"get_sub_deposit_records"}, "/v5/asset/deposit/query-sub-member-record", {"subMemberId"},
         {"id", "txID", "coin", "startTime", "endTime", "cursor"}, "20"},
        {{"get_internal_deposit_records"}, "/v5/asset/deposit/query-internal-record", {},
         {"txID", "coin", "startTime", "endTime", "cursor"}, "20"},
        {{"get_master_deposit_address"}, "/v5/asset/deposit/query-address", {"coin"}, {"chainType"}, ""},
        {{"get_transferable_coin"}, "/v5/asset/transfer/query-transfer-coin-list", {"fromAccountType", "toAccountType"},
         {}, ""},
        {{"get_withdrawable_amount"}, "/v5/asset/withdraw/withdrawable-amount", {"coin"}, {}, ""},
        {{"get_internal_transfer_records"}, "/v5/asset/transfer/query-inter-transfer-list", {},
         {"transferId", "coin", "status", "startTime", "endTime", "cursor"}, "20"},
        {{"get_universal_transfer_records"}, "/v5/asset/transfer/query-universal-transfer-list", {},
         {"transferId", "coin", "status", "startTime", "endTime", "fromMemberId", "toMemberId", "cursor"}, "20"},
    };
    return table;
}

namespace {

// The transfer body: the required pairs, then the caller's transferId or a new one.
Result<json::Value> transfer_body(const BybitParams& params, Names required) {
    // Each required name must be present, and the first missing one ends the call with its error.
    json::Object body;
    for (auto r : required) {
        VORN_TRY(value, params.required(r));
        body.insert_or_assign(std::string(r), json::Value(value));
    }
    if (auto given = params.get("transferId")) {
        body.insert_or_assign("transferId", json::Value(*given));
    } else {
        // If the caller gives no transferId, a new one is generated, and a failure to generate one
        // fails the whole body.
        VORN_TRY(id, params::generate_transfer_id());
        body.insert_or_assign("transferId", json::Value(std::move(id)));
    }
    return json::Value(std::move(body));
}

}  // namespace

// Builds the query from the required pairs, then limit, then the optional pairs that are given.
// limit is added only when the entry has a default, and the caller's value wins over it. For
// example, get_deposit_records with no limit sends limit=20.
Planned BybitClient::query_plan(const QueryOp& op, const BybitParams& params) const {
    Params query;
    for (auto r : op.required) {
        VORN_TRY(value, params.required(r));
        query.emplace_back(std::string(r), std::string(value));
    }
    if (!op.default_limit.empty()) query.emplace_back("limit", std::string(params.get("limit").value_or(op.default_limit)));
    for (auto n : op.optional) push_optional(query, n, params.get(n));
    return BybitCall::get(op.path, std::move(query));
}

Planned BybitClient::asset_plan(std::string_view name, const BybitParams& params) const {
    // The sub-member list takes no parameters.
    if (name == "get_sub_uid") return BybitCall::get("/v5/asset/transfer/query-sub-member-list", {});
    if (name == "get_coin_info") return BybitCall::get("/v5/asset/coin/query-info", params.only({"coin"}));
    if (name == "get_spot_asset_info") {
        // accountType is always SPOT; only coin is optional.
        Params query{{"accountType", "SPOT"}};
        push_optional(query, "coin", params.get("coin"));
        return BybitCall::get("/v5/asset/transfer/query-asset-info", std::move(query));
    }
    if (name == "set_deposit_account") {
        VORN_TRY(type, params.required("accountType"));
        return BybitCall::post("/v5/asset/deposit/deposit-to-account", params::string_body({{"accountType", type}}));
    }
    if (name == "create_internal_transfer") {
        VORN_TRY(body, transfer_body(params, {"coin", "amount", "fromAccountType", "toAccountType"}));
        return BybitCall::post("/v5/asset/transfer/inter-transfer", std::move(body));
    }
    if (name == "create_universal_transfer") {
        // A universal transfer also needs both member IDs, besides the fields of an internal
        // transfer.
        VORN_TRY(body, transfer_body(params, {"coin", "amount", "fromMemberId", "toMemberId", "fromAccountType",
                                              "toAccountType"}));
        return BybitCall::post("/v5/asset/transfer/universal-transfer", std::move(body));
    }
    // Reached by any name this file does not plan.
    return fail_message(concat("unsupported Bybit private method: ", name));
}

}  // namespace vorn::exchanges::bybit
