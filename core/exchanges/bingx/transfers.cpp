// The wallet operations: a withdrawal and two internal transfers, all signed
// POSTs. The sub-account transfer sends its parameters as a JSON body (the
// signer adds timestamp and signature to it); the other two in the query.

#include "decimal/decimal.hpp"
#include "kit/numbers.hpp"
#include "exchanges/bingx/families.hpp"
#include "json/value.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bingx {

namespace {

constexpr std::string_view kWithdrawalNames[] = {
    "coin",      "network",          "address",       "addressTag",         "amount",      "walletType",
    "withdrawOrderId", "vaspEntityId", "recipientLastName", "recipientFirstName", "dateOfbirth", "recvWindow"};
constexpr std::string_view kTransferNames[] = {"coin",        "userAccountType", "userAccount",      "amount",
                                               "callingCode", "walletType",      "transferClientId", "recvWindow"};

bool client_id_ok(std::string_view v) {
    if (v.empty() || v.size() > 99) return false;
    for (char c : v) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

Planned wallet(const BingxClient&, std::string_view name, const BingxParams& p) {
    const bool withdrawal = name == "create_withdrawal";
    const std::span<const std::string_view> names =
        withdrawal ? std::span<const std::string_view>(kWithdrawalNames) : std::span<const std::string_view>(kTransferNames);
    VORN_TRY_VOID(p.ensure_allowed(names));
    VORN_TRY_VOID(p.required("coin"));
    VORN_TRY(amount, p.required("amount"));
    VORN_TRY_VOID(p.required("walletType"));
    if (!decimal::is_positive_plain_decimal(amount)) {
        return fail(params::invalid("amount requires a positive plain decimal string"));
    }
    if (withdrawal) {
        VORN_TRY_VOID(p.required("address"));
    } else {
        VORN_TRY_VOID(p.required("userAccount"));
        VORN_TRY(type, p.required("userAccountType"));
        if (type != "1" && type != "2" && type != "3") return fail(params::invalid("userAccountType must be 1, 2 or 3"));
        if (type == "2") VORN_TRY_VOID(p.required("callingCode"));
    }
    for (std::string_view id : {"transferClientId", "withdrawOrderId"}) {
        if (auto v = p.get(id); v && !client_id_ok(*v)) {
            return fail(params::invalid(
                "client transfer/withdrawal ID must be alphanumeric and shorter than 100 characters"));
        }
    }
    // The typed body; every operation builds it, so its refusals apply to all three.
    json::Object body;
    for (const auto& [key, value] : p.only(names)) {
        json::Value typed;
        if (key == "amount") {
            if (!json::is_json_number(value)) return fail(params::invalid("invalid decimal amount"));
            typed = json::Value::number(value);
        } else if (key == "walletType" || key == "recvWindow" || key == "userAccountType") {
            auto n = exchange::parse_u64(value);
            if (!n) return fail(params::invalid("integer field must be unsigned"));
            typed = json::Value::from_u64(*n);
        } else {
            typed = json::Value(value);
        }
        body.insert_or_assign(key, std::move(typed));
    }
    if (name == "transfer_sub_account_internal") {
        BingxCall call = BingxCall::signed_call(HttpMethod::Post,
                                                "/openApi/wallets/v1/capital/subAccountInnerTransfer/apply", {});
        call.body = json::Value(std::move(body));
        return call;
    }
    return BingxCall::signed_call(HttpMethod::Post,
                                  withdrawal ? "/openApi/wallets/v1/capital/withdraw/apply"
                                             : "/openApi/wallets/v1/capital/innerTransfer/apply",
                                  p.only(names));
}

constexpr BingxOp kOps[] = {
    {"create_withdrawal", wallet},
    {"transfer_master_internal", wallet},
    {"transfer_sub_account_internal", wallet},
};

}  // namespace

std::span<const BingxOp> wallet_ops() { return kOps; }

}  // namespace vorn::exchanges::bingx
