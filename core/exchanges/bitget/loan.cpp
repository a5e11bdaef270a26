// Crypto loans (borrow against a pledged coin, repay, revise the pledge, the
// loan look-ups and histories) and the unified account's repayment of
// liabilities.

#include "exchanges/bitget/families.hpp"

namespace vorn::exchanges::bitget {

namespace {

Status amount_choice(const BitgetParams& params) {
    VORN_TRY_VOID(params::require_one_identifier(params.pairs(), NameList("pledgeAmount loanAmount")));
    if (params.has("pledgeAmount") && params.has("loanAmount")) {
        return fail_message("Specify only pledgeAmount or loanAmount.");
    }
    return {};
}

Status repay_all(const BitgetParams& params) {
    const std::string_view value = *params.get("repayAll");
    if (value != "yes" && value != "no") return fail_message("repayAll must be yes or no.");
    if (value == "no") VORN_TRY_VOID(params.required("amount"));
    return {};
}

Planned repay_liability(const BitgetClient&, const FamilyOp& op, const BitgetParams& params) {
    json::Object body;
    VORN_TRY(repayable, params.json_required("repayableCoinList"));
    body.push_back("repayableCoinList", std::move(repayable));
    VORN_TRY(payment, params.json_required("paymentCoinList"));
    body.push_back("paymentCoinList", std::move(payment));
    return BitgetCall::post(op.path, json::Value(std::move(body)));
}

constexpr HttpMethod kGet = HttpMethod::Get;
constexpr HttpMethod kPost = HttpMethod::Post;
using enum SymbolStep;

const FamilyOp kOps[] = {
    {"borrow_crypto_loan", kPost, "/api/v3/loan/borrow", "loanCoin pledgeCoin daily",
     "loanCoin pledgeCoin daily pledgeAmount loanAmount", None, amount_choice},
    {"repay_crypto_loan", kPost, "/api/v3/loan/repay", "orderId repayAll", "orderId repayAll amount repayUnlock", None,
     repay_all},
    {"revise_crypto_loan_pledge", kPost, "/api/v3/loan/revise-pledge", "orderId amount pledgeCoin reviseType",
     "orderId amount pledgeCoin reviseType", None},
    {.name = "repay_uta_liability", .method = kPost, .path = "/api/v3/account/repay", .plan = repay_liability},
    {"get_crypto_loan_interest", kGet, "/api/v3/loan/interest", "loanCoin pledgeCoin daily pledgeAmount",
     "loanCoin pledgeCoin daily pledgeAmount", None},
    {"get_crypto_loan_coins", kGet, "/api/v3/loan/coins", "", "coin", None},
    {"get_crypto_loan_debts", kGet, "/api/v3/loan/debts", "", "", None},
    {"get_crypto_loan_ongoing", kGet, "/api/v3/loan/borrow-ongoing", "", "orderId loanCoin pledgeCoin", None},
    {"get_crypto_loan_borrow_history", kGet, "/api/v3/loan/borrow-history", "startTime endTime",
     "orderId loanCoin pledgeCoin startTime endTime pageNum pageSize status", None},
    {"get_crypto_loan_repay_history", kGet, "/api/v3/loan/repay-history", "startTime endTime",
     "orderId loanCoin pledgeCoin startTime endTime pageNum pageSize", None},
    {"get_crypto_loan_pledge_history", kGet, "/api/v3/loan/pledge-rate-history", "startTime endTime",
     "orderId reviseSide pledgeCoin startTime endTime pageNum pageSize", None},
    {"get_crypto_loan_liquidations", kGet, "/api/v3/loan/reduces", "startTime endTime",
     "orderId loanCoin pledgeCoin startTime endTime pageNum pageSize status", None},
};

}  // namespace

std::span<const FamilyOp> loan_ops() { return kOps; }

}  // namespace vorn::exchanges::bitget
