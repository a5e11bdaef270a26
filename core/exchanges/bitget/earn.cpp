// Savings (flexible and fixed), the earn account and elite earn.

#include <cmath>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/bitget/families.hpp"

namespace vorn::exchanges::bitget {

namespace earn {

namespace {

bool one_of(std::string_view value, std::initializer_list<std::string_view> allowed) {
    for (std::string_view a : allowed) {
        if (a == value) return true;
    }
    return false;
}

Status spot_or_unified(const BitgetParams& params, std::string_view name) {
    const auto value = params.get(name);
    if (value && !one_of(*value, {"spot", "unified"})) return fail_message(fill("{} must be spot or unified", name));
    return {};
}

}  // namespace

Status validate_period_type(const BitgetParams& params) {
    VORN_TRY(period, params.required("periodType"));
    if (!one_of(period, {"flexible", "fixed"})) return fail_message("periodType must be flexible or fixed");
    return {};
}

Status validate_page(const BitgetParams& params) {
    const auto limit = params.get("limit");
    if (!limit) return {};
    const auto n = exchange::parse_u64(*limit);
    if (!n) return fail_message(fill("invalid integer parameter limit: {}", n.error()));
    if (*n > 0xFFFF) return fail_message("invalid integer parameter limit: number too large to fit in target type");
    if (*n < 1 || *n > 100) return fail_message("limit must be between 1 and 100");
    return {};
}

Status validate_positive_amount(const BitgetParams& params) {
    VORN_TRY(amount, params.required("amount"));
    // An amount is a finite number: "inf" reads as a number but is no amount.
    const auto n = exchange::parse_f64(amount);
    if (!n || !std::isfinite(*n) || *n <= 0) return fail_message("amount must be a positive number");
    return {};
}

Status validate_account(const BitgetParams& params) { return spot_or_unified(params, "receiveAccount"); }

Status require_savings_amount(const BitgetParams& params) {
    VORN_TRY_VOID(params.required("productId"));
    VORN_TRY_VOID(validate_period_type(params));
    return validate_positive_amount(params);
}

Status validate_elite_records(const BitgetParams& params) {
    VORN_TRY(type, params.required("type"));
    if (!one_of(type, {"subscribe", "redeem", "interest"})) {
        return fail_message("type must be subscribe, redeem, or interest");
    }
    return validate_page(params);
}

Status validate_elite_subscription(const BitgetParams& params) {
    VORN_TRY_VOID(params.required("productSubId"));
    VORN_TRY_VOID(validate_positive_amount(params));
    return spot_or_unified(params, "paymentAccount");
}

Status validate_elite_redemption(const BitgetParams& params) {
    VORN_TRY_VOID(params.required("productId"));
    VORN_TRY_VOID(params.required("productSubId"));
    VORN_TRY_VOID(validate_positive_amount(params));
    VORN_TRY(redeem_type, params.required("redeemType"));
    if (!one_of(redeem_type, {"fast", "standard"})) return fail_message("redeemType must be fast or standard");
    VORN_TRY_VOID(params.required("receiveAccount"));
    VORN_TRY_VOID(validate_account(params));
    const auto settle = params.get("advancedSettle");
    if (settle && !one_of(*settle, {"yes", "no"})) return fail_message("advancedSettle must be yes or no");
    return {};
}

}  // namespace earn

namespace {

Status savings_products(const BitgetParams& params) {
    const auto filter = params.get("filter");
    if (filter && *filter != "available" && *filter != "held" && *filter != "available_and_held" && *filter != "all") {
        return fail_message("filter must be available, held, available_and_held, or all");
    }
    return {};
}

Status savings_records(const BitgetParams& params) {
    VORN_TRY_VOID(earn::validate_period_type(params));
    VORN_TRY_VOID(earn::validate_page(params));
    const auto type = params.get("orderType");
    if (type && *type != "subscribe" && *type != "redeem" && *type != "pay_interest" && *type != "deduction") {
        return fail_message("orderType must be subscribe, redeem, pay_interest, or deduction");
    }
    return {};
}

Status savings_assets(const BitgetParams& params) {
    VORN_TRY_VOID(earn::validate_period_type(params));
    return earn::validate_page(params);
}

constexpr HttpMethod kGet = HttpMethod::Get;
constexpr HttpMethod kPost = HttpMethod::Post;
using enum SymbolStep;

const FamilyOp kOps[] = {
    {"redeem_savings", kPost, "/api/v2/earn/savings/redeem", "", "productId orderId periodType amount", None,
     earn::require_savings_amount},
    {"subscribe_savings", kPost, "/api/v2/earn/savings/subscribe", "", "productId periodType amount", None,
     earn::require_savings_amount},
    {"get_savings_products", kGet, "/api/v2/earn/savings/product", "", "coin filter", None, savings_products},
    {"get_savings_account", kGet, "/api/v2/earn/savings/account", "", "", None},
    {"get_savings_assets", kGet, "/api/v2/earn/savings/assets", "", "periodType startTime endTime limit idLessThan",
     None, savings_assets},
    {"get_savings_records", kGet, "/api/v2/earn/savings/records", "",
     "coin periodType orderType startTime endTime limit idLessThan", None, savings_records},
    {"get_savings_subscription_info", kGet, "/api/v2/earn/savings/subscribe-info", "productId",
     "productId periodType", None, earn::validate_period_type},
    {"get_savings_subscription_result", kGet, "/api/v2/earn/savings/subscribe-result", "orderId",
     "orderId periodType", None, earn::validate_period_type},
    {"get_savings_redemption_result", kGet, "/api/v2/earn/savings/redeem-result", "orderId", "orderId periodType",
     None, earn::validate_period_type},
    {"get_earn_account_assets", kGet, "/api/v2/earn/account/assets", "", "coin", None},
    {"get_elite_earn_products", kGet, "/api/v3/earn/elite-product", "", "", None},
    {"get_elite_earn_assets", kGet, "/api/v3/earn/elite-assets", "", "", None},
    {"get_elite_earn_records", kGet, "/api/v3/earn/elite-records", "", "type startTime endTime limit cursor", None,
     earn::validate_elite_records},
    {"get_elite_earn_subscription_info", kGet, "/api/v3/earn/elite-subscribe-info", "productId", "productId", None},
    {"get_elite_earn_subscription_result", kGet, "/api/v3/earn/elite-subscribe-result", "orderId", "orderId", None},
    {"get_elite_earn_redemption_info", kGet, "/api/v3/earn/elite-redeem-info", "productId", "productId", None},
    {"subscribe_elite_earn", kPost, "/api/v3/earn/elite-subscribe", "", "productSubId amount coin paymentAccount",
     None, earn::validate_elite_subscription},
    {"redeem_elite_earn", kPost, "/api/v3/earn/elite-redeem", "",
     "productId productSubId redeemType amount receiveAccount advancedSettle coin", None,
     earn::validate_elite_redemption},
};

}  // namespace

std::span<const FamilyOp> earn_ops() { return kOps; }

}  // namespace vorn::exchanges::bitget
