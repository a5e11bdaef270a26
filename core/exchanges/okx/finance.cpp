// The finance family: OKUSD, simple-earn savings and auto-earn, on-chain
// staking and DeFi (general, ETH, SOL), flexible loans and dual investment,
// served from the rows of tables/finance.json with the checks below.

#include <cmath>

#include "kit/numbers.hpp"
#include "exchanges/okx/families.hpp"
#include "kit/table/engine.hpp"

namespace vorn::exchanges::okx {

namespace finance {

namespace {
Status amount_at_least(const Params& params, double minimum, bool inclusive, std::string_view message) {
    VORN_TRY(amt, OkxParams(params).required("amt"));
    auto v = exchange::parse_f64(amt);
    if (v && std::isfinite(*v) && (inclusive ? *v >= minimum : *v > minimum)) return {};
    return fail_message(std::string(message));
}
}  // namespace

Status validate_okusd_amount(const Params& params) {
    return amount_at_least(params, 1.0, true, "OKUSD amt must be at least 1");
}

Status validate_positive_amount(const Params& params) {
    return amount_at_least(params, 0.0, false, "amt must be a positive number");
}

Status validate_savings_side(const Params& params) {
    VORN_TRY(side, OkxParams(params).required("side"));
    if (side == "purchase" || side == "redempt") return {};
    return fail_message("side must be purchase or redempt");
}

}  // namespace finance

const exchange::table::Table& finance_table() {
    static const exchange::table::Table& table = exchange::table::exchange_table("okx", "finance");
    return table;
}

namespace {

Result<json::Value> json_array(const OkxParams& params, std::string_view name, bool required) {
    VORN_TRY(value, params.json_optional(name));
    if (!value) {
        if (required) return fail(exchange::missing_parameter(name));
        return json::Value();
    }
    if (!value->is_array()) return fail_message(std::string(name) + " must be a JSON array");
    return std::move(*value);
}

// The checks of an operation that come before its fields are read.
Status finance_rules(std::string_view name, const OkxParams& params) {
    const Params& pairs = params.pairs();
    if (name == "subscribe_okusd") return finance::validate_okusd_amount(pairs);
    if (name == "redeem_okusd") {
        VORN_TRY_VOID(finance::validate_okusd_amount(pairs));
        VORN_TRY(type, params.required("redeemType"));
        if (type != "1" && type != "2") return fail_message("redeemType must be 1 (fast) or 2 (standard)");
        return {};
    }
    if (name == "purchase_redeem_savings") {
        VORN_TRY_VOID(finance::validate_positive_amount(pairs));
        return finance::validate_savings_side(pairs);
    }
    if (name == "set_auto_earn") {
        VORN_TRY(action, params.required("action"));
        if (action != "turn_on" && action != "turn_off") return fail_message("action must be turn_on or turn_off");
        if (auto earn = params.get("earnType"); earn && *earn != "0" && *earn != "1") {
            return fail_message("earnType must be 0 or 1");
        }
        return {};
    }
    if (name == "purchase_eth_staking" || name == "redeem_eth_staking" || name == "purchase_sol_staking" ||
        name == "redeem_sol_staking" || name == "repay_flexible_loan") {
        return finance::validate_positive_amount(pairs);
    }
    if (name == "adjust_flexible_loan_collateral") {
        VORN_TRY(type, params.required("type"));
        if (type != "add" && type != "reduce") return fail_message("type must be add or reduce");
        return {};
    }
    return {};
}

using exchange::table::Field;
using exchange::table::Step;

// A GET: the operation's rules, its required fields in order, then the query
// of the listed fields in the caller's order.
constexpr Step kQueryOrder[] = {Step::Rules, Step::Required};
constexpr exchange::table::SendOptions kQueryOptions{.order = kQueryOrder};
// A POST: the operation's rules, then each field into the body in field
// order (blank values taken as given).
constexpr Step kBodyOrder[] = {Step::Rules, Step::Fields};
constexpr exchange::table::SendOptions kBodyOptions{.names = {.blanks = true}, .order = kBodyOrder};

struct FinanceQuery {
    const exchange::ParamTexts& param_texts() const { return kParamTexts; }
    Status rules(const Row& row, const exchange::ParamView& view) const {
        return finance_rules(row.name, OkxParams(view.pairs()));
    }
    Result<OkxCall> build(const Row& row, Params query) const {
        return OkxCall::get(std::string(row.path), std::move(query));
    }
};

// The body fields: texts as given, booleans in any letter case, JSON arrays.
struct FinanceBody {
    const OkxParams& params;
    const exchange::ParamTexts& param_texts() const { return kParamTexts; }
    Status rules(const Row& row, const exchange::ParamView& view) const { return finance_rules(row.name, params); }
    json::Value start(const Row&, const exchange::ParamView&) const { return json::Value(json::Object{}); }
    Status place(json::Value& body, const Row&, const Field& field, std::string_view value, bool) const {
        if (field.kind == "array") {
            VORN_TRY(array, json_array(params, field.name, field.required));
            body.as_object().insert_or_assign(std::string(field.name), std::move(array));
        } else if (field.kind == "bool") {
            VORN_TRY_VOID(params::insert_optional_bool(body, field.name, value));
        } else {
            body.as_object().insert_or_assign(std::string(field.name), json::Value(value));
        }
        return {};
    }
};

}  // namespace

// A finance row: the operation's rules; then a GET's required fields in
// order and its query of the listed fields in the caller's order, or a
// POST's body in field order (texts, booleans in any letter case, JSON
// arrays).
Result<OkxCall> OkxClient::finance_plan(const Row& row, const OkxParams& params) const {
    if (row.method == HttpMethod::Get) return exchange::table::prepare(FinanceQuery{}, row, params.pairs(), kQueryOptions);
    VORN_TRY(body, exchange::table::prepare(FinanceBody{params}, row, params.pairs(), kBodyOptions));
    return OkxCall::post(std::string(row.path), std::move(body));
}

}  // namespace vorn::exchanges::okx
