// The account family: spot account queries, wallet deposits and withdrawal
// history, transfers and sub-accounts on the spot API; assets, fees, risk
// limits, leverage, position mode, margin and position history on the
// contract API. Checks run in one order: allowed names, required names,
// enumerations, ranges.

#include <array>
#include <limits>
#include <vector>

#include "error/text.hpp"
#include "exchanges/mexc/client.hpp"

namespace vorn::exchanges::mexc {

namespace {

using N = std::string_view;
// Upper bound for ranges that only need a minimum, such as page counters.
constexpr std::uint64_t kNoMax = std::numeric_limits<std::uint64_t>::max();

// A parameter name and the exact texts it may take.
struct Enum {
    N name;
    std::vector<N> choices;
};
// A parameter name and the bounds passed to validate_u64_range.
struct Range {
    N name;
    std::uint64_t min;
    std::uint64_t max;
};
// One operation's rules: the names it accepts, the names it requires, its enumerations and its
// ranges. In spot_plain and contract_transfer_records, accepted is also the list of names copied
// into the request.
struct Spec {
    std::vector<N> accepted;
    std::vector<N> required;
    std::vector<Enum> enums;
    std::vector<Range> ranges;
};

// Shared choice list for the account-type parameters of the transfer specs.
const std::vector<N> kSpotOrFutures{"SPOT", "FUTURES"};

// Each Operation row below stores a pointer to one of this file's Spec constants, so this cast is
// meant only for rows from kOperations.
const Spec& spec_of(const Operation& op) { return *static_cast<const Spec*>(op.spec); }

// Checks run in this order, and the first failure is returned: unknown names, then missing
// required names, then enumerations, then ranges.
Status common_checks(const Spec& spec, const Params& params) {
    const MexcParams p(params);
    VORN_TRY_VOID(p.ensure_allowed(spec.accepted));
    for (auto name : spec.required) VORN_TRY_VOID(p.required(name));
    for (const auto& e : spec.enums) VORN_TRY_VOID(params::validate_enum(params, e.name, e.choices));
    for (const auto& r : spec.ranges) VORN_TRY_VOID(params::validate_u64_range(params, r.name, r.min, r.max));
    return {};
}

// op.method decides GET or POST, and only the accepted names are forwarded, so a name a spec
// accepts is also sent.
Served spot_plain(const MexcClient& c, const Operation& op, Params params) {
    const Spec& spec = spec_of(op);
    VORN_CO_TRY_VOID(common_checks(spec, params));
    co_return co_await c.spot_private(op.method, std::string(op.path), MexcParams(params).only(spec.accepted));
}

// Only recvWindow is copied. The symbol is then required and added by the client in its spot form.
Served spot_commission(const MexcClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(common_checks(spec_of(op), params));
    Params out = MexcParams(params).only({"recvWindow"});
    VORN_CO_TRY_VOID(c.push_required_product_symbol(out, params, kSpotSeparator));
    co_return co_await c.spot_private(op.method, std::string(op.path), std::move(out));
}

// No parameters are sent. Paired with kNothing, common_checks rejects any parameter given.
Served contract_plain(const MexcClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(common_checks(spec_of(op), params));
    co_return co_await c.contract_get(std::string(op.path), Params{});
}

Served contract_asset(const MexcClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(common_checks(spec_of(op), params));
    // kCurrency makes currency required, so after common_checks the get result is present.
    // path_segment can still fail, and on success the segment is joined to the path with "/".
    VORN_CO_TRY(segment, params::path_segment("currency", *MexcParams(params).get("currency")));
    co_return co_await c.contract_get(concat(op.path, "/", segment), Params{});
}

Served contract_transfer_records(const MexcClient& c, const Operation& op, Params params) {
    const Spec& spec = spec_of(op);
    VORN_CO_TRY_VOID(common_checks(spec, params));
    Params out = MexcParams(params).only(spec.accepted);
    // Pagination defaults are added after copying, on top of whatever the caller gave.
    params::add_pagination_defaults(out);
    co_return co_await c.contract_get(std::string(op.path), std::move(out));
}

// The symbol when given (or required), after the listed copied pairs.
Served contract_symbol_query(const MexcClient& c, const Operation& op, Params params) {
    const Spec& spec = spec_of(op);
    VORN_CO_TRY_VOID(common_checks(spec, params));
    Params out;
    // Only the open-positions query copies a parameter, positionId. The others start empty.
    if (op.name == "get_contract_open_positions") out = MexcParams(params).only({"positionId"});
    // kLeverage does not require a symbol, so the leverage query enforces it here. The other
    // queries add a symbol only when one is given.
    if (op.name == "get_contract_leverage") {
        VORN_CO_TRY_VOID(c.push_required_product_symbol(out, params, kContractSeparator));
    } else {
        VORN_CO_TRY_VOID(c.push_product_symbol(out, params, kContractSeparator));
    }
    co_return co_await c.contract_get(std::string(op.path), std::move(out));
}

Served contract_history(const MexcClient& c, const Operation& op, Params params) {
    const Spec& spec = spec_of(op);
    VORN_CO_TRY_VOID(common_checks(spec, params));
    std::vector<N> copied;
    // Both symbol names are left out of the copy so they are not forwarded as given.
    // push_product_symbol then adds the symbol in contract form.
    for (auto name : spec.accepted) {
        if (name != "product_symbol" && name != "symbol") copied.push_back(name);
    }
    Params out = MexcParams(params).only(copied);
    VORN_CO_TRY_VOID(c.push_product_symbol(out, params, kContractSeparator));
    params::add_pagination_defaults(out);
    co_return co_await c.contract_get(std::string(op.path), std::move(out));
}

// Key lists for MexcParams::body: the keys to copy, the keys in the second list (positionId) and
// an empty third list. change_leverage calls these second and third lists numeric and boolean.
constexpr std::array<N, 3> kMarginKeys{"positionId", "amount", "type"};
constexpr std::array<N, 1> kPositionId{"positionId"};
constexpr std::array<N, 0> kNoKeys{};

Served change_margin(const MexcClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(common_checks(spec_of(op), params));
    json::Object body = MexcParams(params).body(kMarginKeys, kPositionId, kNoKeys);
    co_return co_await c.contract_post_json(std::string(op.path), json::Value(std::move(body)));
}

Served change_auto_add_margin(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    // This handler does its own checks. An invalid isEnabled fails on the enumeration before the
    // required check, so a bad value and a missing value give different errors.
    VORN_CO_TRY_VOID(p.ensure_allowed({"positionId", "isEnabled"}));
    VORN_CO_TRY_VOID(p.required("positionId"));
    VORN_CO_TRY_VOID(params::validate_enum(params, "isEnabled", {"true", "false"}));
    VORN_CO_TRY_VOID(p.required("isEnabled"));
    constexpr std::array<N, 2> keys{"positionId", "isEnabled"};
    constexpr std::array<N, 1> boolean{"isEnabled"};
    json::Object body = p.body(keys, kPositionId, boolean);
    co_return co_await c.contract_post_json(std::string(op.path), json::Value(std::move(body)));
}

Served change_leverage(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(spec_of(op).accepted));
    VORN_CO_TRY_VOID(p.required("leverage"));
    // Without positionId, openType, a symbol and positionType are all required. With positionId,
    // none of them are.
    if (!p.has("positionId")) {
        VORN_CO_TRY_VOID(p.required("openType"));
        if (!p.has("product_symbol") && !p.has("symbol")) {
            co_return fail_message("MEXC symbol is required when positionId is absent");
        }
        VORN_CO_TRY_VOID(p.required("positionType"));
    }
    // Each of these three names may only be "1" or "2".
    for (N name : {N("openType"), N("positionType"), N("leverageMode")}) {
        VORN_CO_TRY_VOID(params::validate_enum(params, name, {"1", "2"}));
    }
    constexpr std::array<N, 7> keys{"positionId",   "leverage",       "openType",        "positionType",
                                    "leverageMode", "marginSelected", "leverageSelected"};
    constexpr std::array<N, 5> numeric{"positionId", "leverage", "openType", "positionType", "leverageMode"};
    constexpr std::array<N, 2> boolean{"marginSelected", "leverageSelected"};
    json::Object body = p.body(keys, numeric, boolean);
    // The symbol is inserted into the body only after the copied keys.
    VORN_CO_TRY_VOID(c.insert_product_symbol(body, params, kContractSeparator));
    co_return co_await c.contract_post_json(std::string(op.path), json::Value(std::move(body)));
}

Served change_position_mode(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed({"positionMode"}));
    VORN_CO_TRY_VOID(params::validate_enum(params, "positionMode", {"1", "2"}));
    VORN_CO_TRY(mode, p.required("positionMode"));
    json::Object body;
    // After the enumeration check the mode can only be "1" or "2", so anything other than "1" is
    // sent as the number 2.
    params::insert_number(body, "positionMode", mode == "1" ? 1 : 2);
    co_return co_await c.contract_post_json(std::string(op.path), json::Value(std::move(body)));
}

Served change_multi_asset_mode(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed({"isMultiAssetMode"}));
    VORN_CO_TRY_VOID(params::validate_enum(params, "isMultiAssetMode", {"true", "false"}));
    VORN_CO_TRY(mode, p.required("isMultiAssetMode"));
    // The mode goes into the path and the body is an empty object. isMultiAssetMode=true posts to
    // ".../changeMultiAssetMode/true".
    co_return co_await c.contract_post_json(concat(op.path, "/", mode), json::Value(json::Object{}));
}

// Every Spec is written in field order: accepted, required, enumerations, ranges.
const Spec kRecv{{"recvWindow"}, {}, {}, {}};
// mxDeductEnable is required and must be "true" or "false".
const Spec kMxDeduct{{"mxDeductEnable", "recvWindow"}, {"mxDeductEnable"}, {{"mxDeductEnable", {"true", "false"}}}, {}};
const Spec kCommission{{"product_symbol", "symbol", "recvWindow"}, {}, {}, {}};
const Spec kDepositAddress{{"coin", "network", "recvWindow"}, {"coin"}, {}, {}};
// The status range here is 1 to 12. The withdrawal history spec below allows 1 to 10.
const Spec kDepositHistory{{"coin", "status", "startTime", "endTime", "limit", "recvWindow"},
                           {},
                           {},
                           {{"status", 1, 12}, {"limit", 1, 1000}}};
const Spec kWithdrawHistory{{"coin", "status", "startTime", "endTime", "limit", "recvWindow"},
                            {},
                            {},
                            {{"status", 1, 10}, {"limit", 1, 1000}}};
const Spec kUniversalTransfer{{"fromAccountType", "toAccountType", "asset", "amount", "recvWindow"},
                              {"fromAccountType", "toAccountType", "asset", "amount"},
                              {{"fromAccountType", kSpotOrFutures}, {"toAccountType", kSpotOrFutures}},
                              {}};
// page has no upper bound. size runs from 1 to 100.
const Spec kUniversalHistory{
    {"fromAccountType", "toAccountType", "startTime", "endTime", "page", "size", "recvWindow"},
    {"fromAccountType", "toAccountType"},
    {{"fromAccountType", kSpotOrFutures}, {"toAccountType", kSpotOrFutures}},
    {{"page", 1, kNoMax}, {"size", 1, 100}}};
const Spec kTransferById{{"tranId", "recvWindow"}, {"tranId"}, {}, {}};
const Spec kInternalHistory{{"tranId", "startTime", "endTime", "page", "limit", "recvWindow"},
                            {},
                            {},
                            {{"page", 1, kNoMax}, {"limit", 1, kNoMax}}};
const Spec kSubaccounts{{"subAccount", "isFreeze", "page", "limit", "recvWindow"},
                        {},
                        {{"isFreeze", {"true", "false"}}},
                        {{"page", 1, kNoMax}, {"limit", 1, 200}}};
// accountType is required and accepts only "SPOT".
const Spec kSubaccountAsset{{"subAccount", "accountType", "recvWindow"},
                            {"subAccount", "accountType"},
                            {{"accountType", {"SPOT"}}},
                            {}};
const Spec kSubaccountTransfer{
    {"fromAccount", "toAccount", "fromAccountType", "toAccountType", "asset", "amount", "recvWindow"},
    {"fromAccountType", "toAccountType", "asset", "amount"},
    {{"fromAccountType", kSpotOrFutures}, {"toAccountType", kSpotOrFutures}},
    {}};
const Spec kSubaccountTransferHistory{{"fromAccount", "toAccount", "fromAccountType", "toAccountType", "startTime",
                                       "endTime", "page", "limit", "recvWindow"},
                                      {"fromAccountType", "toAccountType"},
                                      {{"fromAccountType", kSpotOrFutures}, {"toAccountType", kSpotOrFutures}},
                                      {{"page", 1, kNoMax}, {"limit", 1, 500}}};

// For contract_plain and contract_asset-free rows, this spec rejects every parameter. The auto-add
// margin, position mode and multi-asset mode handlers do their own checks and never read it.
const Spec kNothing{{}, {}, {}, {}};
const Spec kCurrency{{"currency"}, {"currency"}, {}, {}};
const Spec kTransferRecords{{"currency", "state", "type", "page_num", "page_size"},
                            {},
                            {{"state", {"WAIT", "SUCCESS", "FAILED"}}, {"type", {"IN", "OUT"}}},
                            {{"page_num", 1, kNoMax}, {"page_size", 1, 100}}};
const Spec kSymbolOnly{{"product_symbol", "symbol"}, {}, {}, {}};
// kLeverage matches kSymbolOnly; the leverage query's symbol requirement lives in
// contract_symbol_query.
const Spec kLeverage{{"product_symbol", "symbol"}, {}, {}, {}};
const Spec kOpenPositions{{"product_symbol", "symbol", "positionId"}, {}, {}, {}};
const Spec kHistoryPositions{
    {"product_symbol", "symbol", "type", "start_time", "end_time", "position_type", "page_num", "page_size"},
    {},
    {{"type", {"1", "2"}}, {"position_type", {"1", "2"}}},
    {{"page_num", 1, kNoMax}, {"page_size", 1, 100}}};
const Spec kFundingRecords{
    {"product_symbol", "symbol", "position_id", "position_type", "start_time", "end_time", "page_num", "page_size"},
    {},
    {{"position_type", {"1", "2"}}},
    {{"page_num", 1, kNoMax}, {"page_size", 1, 100}}};
// All three keys are required, and type is "ADD" or "SUB".
const Spec kChangeMargin{{"positionId", "amount", "type"}, {"positionId", "amount", "type"}, {{"type", {"ADD", "SUB"}}}, {}};
// change_leverage uses only the accepted list from this spec. Its required names and enumerations
// are checked in the handler.
const Spec kChangeLeverage{{"product_symbol", "symbol", "positionId", "leverage", "openType", "positionType",
                            "leverageMode", "marginSelected", "leverageSelected"},
                           {},
                           {},
                           {}};

constexpr auto G = HttpMethod::Get;
constexpr auto P = HttpMethod::Post;

// Rows give the name, handler, a flag, the method, the path, three empty fields and the spec. The
// flag is true on every /api/v3 row and false on every /api/v1 row. Some paths appear twice, once
// for GET and once for POST.
const Operation kOperations[] = {
    {"get_spot_account", &spot_plain, true, G, "/api/v3/account", {}, "", "", &kRecv},
    {"get_spot_self_symbols", &spot_plain, true, G, "/api/v3/selfSymbols", {}, "", "", &kRecv},
    {"get_kyc_status", &spot_plain, true, G, "/api/v3/kyc/status", {}, "", "", &kRecv},
    {"get_currency_info", &spot_plain, true, G, "/api/v3/capital/config/getall", {}, "", "", &kRecv},
    {"get_spot_mx_deduct_status", &spot_plain, true, G, "/api/v3/mxDeduct/enable", {}, "", "", &kRecv},
    {"set_spot_mx_deduct", &spot_plain, true, P, "/api/v3/mxDeduct/enable", {}, "", "", &kMxDeduct},
    {"get_spot_symbol_commission", &spot_commission, true, G, "/api/v3/tradeFee", {}, "", "", &kCommission},
    {"get_deposit_address", &spot_plain, true, G, "/api/v3/capital/deposit/address", {}, "", "", &kDepositAddress},
    {"get_deposit_history", &spot_plain, true, G, "/api/v3/capital/deposit/hisrec", {}, "", "", &kDepositHistory},
    {"get_withdraw_history", &spot_plain, true, G, "/api/v3/capital/withdraw/history", {}, "", "", &kWithdrawHistory},
    {"user_universal_transfer", &spot_plain, true, P, "/api/v3/capital/transfer", {}, "", "", &kUniversalTransfer},
    {"get_user_universal_transfer_history", &spot_plain, true, G, "/api/v3/capital/transfer", {}, "", "",
     &kUniversalHistory},
    {"get_user_universal_transfer_by_id", &spot_plain, true, G, "/api/v3/capital/transfer/tranId", {}, "", "",
     &kTransferById},
    {"get_internal_transfer_history", &spot_plain, true, G, "/api/v3/capital/transfer/internal", {}, "", "",
     &kInternalHistory},
    {"get_subaccounts", &spot_plain, true, G, "/api/v3/sub-account/list", {}, "", "", &kSubaccounts},
    {"get_subaccount_asset", &spot_plain, true, G, "/api/v3/sub-account/asset", {}, "", "", &kSubaccountAsset},
    {"transfer_subaccount_assets", &spot_plain, true, P, "/api/v3/capital/sub-account/universalTransfer", {}, "", "",
     &kSubaccountTransfer},
    {"get_subaccount_transfer_history", &spot_plain, true, G, "/api/v3/capital/sub-account/universalTransfer", {}, "",
     "", &kSubaccountTransferHistory},
    {"get_contract_assets", &contract_plain, false, G, "/api/v1/private/account/assets", {}, "", "", &kNothing},
    {"get_contract_asset", &contract_asset, false, G, "/api/v1/private/account/asset", {}, "", "", &kCurrency},
    {"get_contract_transfer_records", &contract_transfer_records, false, G, "/api/v1/private/account/transfer_record",
     {}, "", "", &kTransferRecords},
    {"get_contract_trading_fee_rate", &contract_symbol_query, false, G, "/api/v1/private/account/tiered_fee_rate/v2",
     {}, "", "", &kSymbolOnly},
    {"get_contract_risk_limits", &contract_symbol_query, false, G, "/api/v1/private/account/risk_limit", {}, "", "",
     &kSymbolOnly},
    {"get_contract_leverage", &contract_symbol_query, false, G, "/api/v1/private/position/leverage", {}, "", "",
     &kLeverage},
    {"get_contract_position_mode", &contract_plain, false, G, "/api/v1/private/position/position_mode", {}, "", "",
     &kNothing},
    {"get_contract_open_positions", &contract_symbol_query, false, G, "/api/v1/private/position/open_positions", {},
     "", "", &kOpenPositions},
    {"get_contract_history_positions", &contract_history, false, G,
     "/api/v1/private/position/list/history_positions", {}, "", "", &kHistoryPositions},
    {"get_contract_funding_records", &contract_history, false, G, "/api/v1/private/position/funding_records", {}, "",
     "", &kFundingRecords},
    {"change_contract_margin", &change_margin, false, P, "/api/v1/private/position/change_margin", {}, "", "",
     &kChangeMargin},
    {"change_contract_auto_add_margin", &change_auto_add_margin, false, P,
     "/api/v1/private/position/change_auto_add_im", {}, "", "", &kNothing},
    {"change_contract_leverage", &change_leverage, false, P, "/api/v1/private/position/change_leverage", {}, "", "",
     &kChangeLeverage},
    {"change_contract_position_mode", &change_position_mode, false, P,
     "/api/v1/private/position/change_position_mode", {}, "", "", &kNothing},
    {"change_contract_multi_asset_mode", &change_multi_asset_mode, false, P,
     "/api/v1/private/multiAssets/changeMultiAssetMode", {}, "", "", &kNothing},
};

}  // namespace

// Returns a view of the static table, valid for the whole program.
std::span<const Operation> account_operations() { return kOperations; }

}  // namespace vorn::exchanges::mexc
