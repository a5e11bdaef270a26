// Withdrawals: creating one (classic or unified account) and cancelling one.

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "exchanges/kucoin/families.hpp"

namespace vorn::exchanges::kucoin {

namespace {

using params::invalid;

Result<KucoinCall> create_withdrawal(const KucoinClient&, std::string_view name, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"currency", "amount", "toAddress", "withdrawType", "chain", "memo", "remark",
                                    "feeDeductType", "isInner"}));
    for (std::string_view required : {"currency", "amount", "toAddress", "withdrawType"}) {
        VORN_TRY_VOID(params::status(p.required(required)));
    }
    if (!decimal::is_positive_plain_decimal(*p.get("amount"))) {
        return fail(invalid("amount must be a positive plain decimal string"));
    }
    VORN_TRY_VOID(params::validate_enum(params, "withdrawType", {"ADDRESS", "UID", "MAIL", "PHONE"}));
    VORN_TRY_VOID(params::validate_enum(params, "feeDeductType", {"INTERNAL", "EXTERNAL"}));
    VORN_TRY(body, p.body({"currency", "amount", "toAddress", "withdrawType", "chain", "memo", "remark",
                           "feeDeductType"},
                          {}, {"isInner"}));
    return KucoinCall::post(KucoinMarket::Spot,
                            name == "create_uta_withdrawal" ? "/api/ua/v2/asset/withdrawal" : "/api/v3/withdrawals",
                            body);
}

Result<KucoinCall> cancel_withdrawal(const KucoinClient&, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"withdrawalId"}));
    VORN_TRY(id, p.required("withdrawalId"));
    const bool segment = !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    if (!segment) return fail(invalid("invalid withdrawalId path segment"));
    return KucoinCall::del(KucoinMarket::Spot, concat("/api/v1/withdrawals/", id), {});
}

Result<KucoinCall> cancel_uta_withdrawal(const KucoinClient&, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"withdrawId"}));
    VORN_TRY(id, p.required("withdrawId"));
    json::Object body;
    body.push_back("withdrawId", json::Value(id));
    return KucoinCall::post(KucoinMarket::Spot, "/api/ua/v2/asset/withdraw/cancel", json::Value(std::move(body)));
}

constexpr KucoinOp kOps[] = {
    {"create_withdrawal", create_withdrawal},
    {"create_uta_withdrawal", create_withdrawal},
    {"cancel_withdrawal", cancel_withdrawal},
    {"cancel_uta_withdrawal", cancel_uta_withdrawal},
};

}  // namespace

std::span<const KucoinOp> withdrawal_ops() { return kOps; }

}  // namespace vorn::exchanges::kucoin
