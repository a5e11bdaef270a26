// Withdrawals from the spot wallet and the unified account, and their
// cancellation: every value is checked before anything is sent.

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "exchanges/bitget/families.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bitget {

namespace {

using params::nonempty;

constexpr std::string_view kSpotFields =
    "coin transferType address size chain innerToType areaCode tag remark clientOid memberCode identityType "
    "companyName firstName lastName";
constexpr std::string_view kUtaFields =
    "coin transferType address size chain innerToType areaCode tag remark clientOid memberCode identityType "
    "companyName firstName lastName accountType";

bool listed(std::string_view value, std::initializer_list<std::string_view> allowed) {
    for (std::string_view a : allowed) {
        if (a == value) return true;
    }
    return false;
}

Status create_checks(const FamilyOp& op, const BitgetParams& params) {
    const Params& pairs = params.pairs();
    VORN_TRY(transfer_type, nonempty(pairs, "transferType"));
    if (!listed(transfer_type, {"on_chain", "internal_transfer"})) {
        return fail_message("transferType must be on_chain or internal_transfer");
    }
    if (transfer_type == "on_chain") VORN_TRY_VOID(nonempty(pairs, "chain"));
    VORN_TRY(size, params.required("size"));
    if (!decimal::is_positive_plain_decimal(size)) {
        return fail_message("size must be a positive plain decimal string");
    }
    if (const auto inner = params.get("innerToType")) {
        if (*inner == "mobile") {
            VORN_TRY_VOID(nonempty(pairs, "areaCode"));
        } else if (*inner != "email" && *inner != "uid") {
            return fail_message("invalid innerToType");
        }
    }
    if (const auto member = params.get("memberCode"); member && !listed(*member, {"bithumb", "korbit", "coinone"})) {
        return fail(params::invalid(fill("invalid {}", "memberCode")));
    }
    const auto identity = params.get("identityType");
    if (identity && !listed(*identity, {"company", "user"})) {
        return fail(params::invalid(fill("invalid {}", "identityType")));
    }
    if (op.name != "create_uta_withdrawal") return {};
    if (identity == "company") VORN_TRY_VOID(nonempty(pairs, "companyName"));
    if (identity == "user") {
        VORN_TRY_VOID(nonempty(pairs, "firstName"));
        VORN_TRY_VOID(nonempty(pairs, "lastName"));
    }
    if (const auto account = params.get("accountType")) {
        std::vector<std::string_view> seen;
        std::string_view rest = *account;
        while (true) {
            const std::size_t comma = rest.find(',');
            const std::string_view piece = rest.substr(0, comma);
            bool repeat = false;
            for (std::string_view s : seen) repeat = repeat || s == piece;
            if (!listed(piece, {"funding", "uta", "otc"}) || repeat) {
                return fail_message("accountType must contain distinct funding, uta or otc values");
            }
            seen.push_back(piece);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return {};
}

Planned withdrawal(const BitgetClient&, const FamilyOp& op, const BitgetParams& params) {
    VORN_TRY_VOID(params.ensure_allowed(NameList(op.sent), false));
    for (std::string_view name : NameList(op.checks)) VORN_TRY_VOID(nonempty(params.pairs(), name));
    if (op.name.starts_with("create_")) VORN_TRY_VOID(create_checks(op, params));
    if (op.name == "cancel_uta_withdrawal") {
        const auto order_id = params.get("orderId");
        const auto client_oid = params.get("clientOid");
        if (!(order_id && !order_id->empty()) && !(client_oid && !client_oid->empty())) {
            return fail_message("orderId or clientOid is required");
        }
    }
    return BitgetCall::post(op.path, params.body(NameList(op.sent)));
}

const FamilyOp kOps[] = {
    {.name = "create_spot_withdrawal", .method = HttpMethod::Post, .path = "/api/v2/spot/wallet/withdrawal",
     .checks = "coin transferType address size", .sent = kSpotFields, .plan = withdrawal},
    {.name = "create_uta_withdrawal", .method = HttpMethod::Post, .path = "/api/v3/account/withdrawal",
     .checks = "coin transferType address size", .sent = kUtaFields, .plan = withdrawal},
    {.name = "cancel_spot_withdrawal", .method = HttpMethod::Post, .path = "/api/v2/spot/wallet/cancel-withdrawal",
     .checks = "orderId", .sent = "orderId", .plan = withdrawal},
    {.name = "cancel_uta_withdrawal", .method = HttpMethod::Post, .path = "/api/v3/account/cancel-withdrawal",
     .checks = "", .sent = "orderId clientOid", .plan = withdrawal},
};

}  // namespace

std::span<const FamilyOp> withdrawal_ops() { return kOps; }

}  // namespace vorn::exchanges::bitget
