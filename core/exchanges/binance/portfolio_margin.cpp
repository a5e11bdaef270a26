// The portfolio-margin family under "/papi/v1": UM and CM futures orders,
// cross-margin orders and OCO lists, UM algo and CM conditional orders,
// leverage and position mode, account queries, loans and repayments.

#include <cmath>
#include <span>

#include "exchanges/binance/checks.hpp"
#include "exchanges/binance/family_support.hpp"
#include "exchanges/binance/numbers.hpp"

namespace vorn::exchanges::binance {

using family::Reply;

namespace {

using Names = std::span<const std::string_view>;

constexpr std::string_view kA[] = {"recvWindow"};
constexpr std::string_view kB[] = {"asset", "recvWindow"};
constexpr std::string_view kC[] = {"product_symbol", "recvWindow"};
constexpr std::string_view kD[] = {"product_symbol", "orderId", "origClientOrderId", "recvWindow"};
constexpr std::string_view kE[] = {"product_symbol", "orderId", "origClientOrderId", "newClientOrderId", "recvWindow"};
constexpr std::string_view kF[] = {"asset", "amount", "recvWindow"};
constexpr std::string_view kG[] = {"product_symbol", "leverage", "recvWindow"};
constexpr std::string_view kH[] = {"dualSidePosition", "recvWindow"};
constexpr std::string_view kI[] = {"algoId", "clientAlgoId", "recvWindow"};
constexpr std::string_view kJ[] = {"product_symbol", "pair", "orderId", "startTime", "endTime", "limit", "recvWindow"};
constexpr std::string_view kK[] = {"product_symbol", "pair",  "orderId", "startTime",
                                   "endTime",        "fromId", "limit",  "recvWindow"};
constexpr std::string_view kL[] = {"product_symbol", "pair", "recvWindow"};
constexpr std::string_view kM[] = {"product_symbol", "autoCloseType", "startTime", "endTime",
                                   "limit",          "current",       "size",      "recvWindow"};
constexpr std::string_view kN[] = {"product_symbol", "orderListId", "listClientOrderId", "recvWindow"};
constexpr std::string_view kO[] = {"product_symbol", "fromId", "startTime", "endTime", "limit", "recvWindow"};
constexpr std::string_view kP[] = {"product_symbol", "algoId", "recvWindow"};
constexpr std::string_view kQ[] = {"product_symbol", "algoId", "startTime", "endTime", "limit", "recvWindow"};
constexpr std::string_view kR[] = {"product_symbol", "strategyId", "newClientStrategyId", "recvWindow"};
constexpr std::string_view kS[] = {"product_symbol", "strategyId", "startTime", "endTime", "limit", "recvWindow"};
constexpr std::string_view kT[] = {"marginAsset", "pair", "recvWindow"};
constexpr std::string_view kU[] = {"product_symbol", "orderId", "origClientOrderId", "startTime",
                                   "endTime",        "limit",   "recvWindow"};
constexpr std::string_view kV[] = {"asset", "amount", "specifyRepayAssets", "recvWindow"};
constexpr std::string_view kW[] = {"product_symbol", "side",       "type_",
                                   "positionSide",   "timeInForce", "quantity",
                                   "price",          "reduceOnly", "newClientOrderId",
                                   "newOrderRespType", "priceMatch", "selfTradePreventionMode",
                                   "goodTillDate",   "recvWindow"};
constexpr std::string_view kX[] = {"product_symbol",  "side",       "type_",           "quantity",
                                   "quoteOrderQty",   "positionSide", "timeInForce",   "price",
                                   "stopPrice",       "reduceOnly", "priceMatch",      "newClientOrderId",
                                   "newOrderRespType", "sideEffectType", "icebergQty", "selfTradePreventionMode",
                                   "autoRepayAtCancel", "recvWindow"};
constexpr std::string_view kY[] = {"product_symbol", "side",  "orderId",    "origClientOrderId", "quantity",
                                   "price",          "priceMatch", "modifyId", "recvWindow"};
constexpr std::string_view kZ[] = {"product_symbol",    "side",           "quantity",          "price",
                                   "stopPrice",         "stopLimitPrice", "stopLimitTimeInForce", "listClientOrderId",
                                   "limitClientOrderId", "stopClientOrderId", "limitIcebergQty", "stopIcebergQty",
                                   "sideEffectType",    "newOrderRespType", "recvWindow"};
constexpr std::string_view kAA[] = {"product_symbol", "side",         "type_",        "positionSide", "timeInForce",
                                    "quantity",       "price",        "triggerPrice", "workingType",  "priceMatch",
                                    "closePosition",  "priceProtect", "reduceOnly",   "activatePrice", "callbackRate",
                                    "clientAlgoId",   "newOrderRespType", "selfTradePreventionMode", "goodTillDate",
                                    "recvWindow"};
constexpr std::string_view kAB[] = {"product_symbol", "side",         "strategyType", "positionSide",
                                    "timeInForce",    "quantity",     "reduceOnly",   "price",
                                    "workingType",    "priceProtect", "newClientStrategyId", "stopPrice",
                                    "activationPrice", "callbackRate", "recvWindow"};

enum class Symbol { None, Required, Optional };
enum class Check {
    None, OneOrderId, UmOrder, CmOrder, Modify, Leverage, PositionMode, OneAlgoId, OpenAlgo, UmAlgo, CmConditional,
    SomeStrategy, OneStrategy, StrategyRange, MarginOco, OrderListId, Loan, DebtRepay, AssetRequired
};

struct PmOp {
    std::string_view name;
    HttpMethod method;
    std::string_view path;
    Names allowed;
    Symbol symbol;
    Check check;
};

constexpr auto G = HttpMethod::Get;
constexpr auto P = HttpMethod::Post;
constexpr auto D = HttpMethod::Delete;
constexpr auto U = HttpMethod::Put;
constexpr auto SN = Symbol::None;
constexpr auto SR = Symbol::Required;
constexpr auto SO = Symbol::Optional;

const PmOp kPmOps[] = {
    {"get_pm_account", G, "/papi/v1/account", kA, SN, Check::None},
    {"get_pm_balance", G, "/papi/v1/balance", kB, SN, Check::None},
    {"get_pm_um_account", G, "/papi/v1/um/account", kA, SN, Check::None},
    {"get_pm_cm_account", G, "/papi/v1/cm/account", kA, SN, Check::None},
    {"get_pm_um_order", G, "/papi/v1/um/order", kD, SR, Check::OneOrderId},
    {"cancel_pm_um_order", D, "/papi/v1/um/order", kD, SR, Check::OneOrderId},
    {"get_pm_cm_order", G, "/papi/v1/cm/order", kE, SR, Check::OneOrderId},
    {"cancel_pm_cm_order", D, "/papi/v1/cm/order", kE, SR, Check::OneOrderId},
    {"get_pm_margin_order", G, "/papi/v1/margin/order", kE, SR, Check::OneOrderId},
    {"cancel_pm_margin_order", D, "/papi/v1/margin/order", kE, SR, Check::OneOrderId},
    {"place_pm_um_order", P, "/papi/v1/um/order", kW, SR, Check::UmOrder},
    {"place_pm_cm_order", P, "/papi/v1/cm/order", kX, SR, Check::CmOrder},
    {"place_pm_margin_order", P, "/papi/v1/margin/order", kX, SR, Check::CmOrder},
    {"modify_pm_um_order", U, "/papi/v1/um/order", kY, SR, Check::Modify},
    {"modify_pm_cm_order", U, "/papi/v1/cm/order", kY, SR, Check::Modify},
    {"get_pm_um_open_orders", G, "/papi/v1/um/openOrders", kC, SO, Check::None},
    {"get_pm_cm_open_orders", G, "/papi/v1/cm/openOrders", kL, SO, Check::None},
    {"get_pm_margin_open_orders", G, "/papi/v1/margin/openOrders", kL, SO, Check::None},
    {"get_pm_um_all_orders", G, "/papi/v1/um/allOrders", kJ, SR, Check::None},
    {"get_pm_cm_all_orders", G, "/papi/v1/cm/allOrders", kJ, SR, Check::None},
    {"get_pm_margin_all_orders", G, "/papi/v1/margin/allOrders", kJ, SR, Check::None},
    {"cancel_all_pm_um_orders", D, "/papi/v1/um/allOpenOrders", kC, SR, Check::None},
    {"cancel_all_pm_cm_orders", D, "/papi/v1/cm/allOpenOrders", kC, SR, Check::None},
    {"cancel_all_pm_margin_orders", D, "/papi/v1/margin/allOpenOrders", kC, SR, Check::None},
    {"get_pm_um_user_trades", G, "/papi/v1/um/userTrades", kK, SR, Check::None},
    {"get_pm_cm_user_trades", G, "/papi/v1/cm/userTrades", kK, SR, Check::None},
    {"get_pm_margin_trades", G, "/papi/v1/margin/myTrades", kK, SR, Check::None},
    {"get_pm_um_force_orders", G, "/papi/v1/um/forceOrders", kM, SO, Check::None},
    {"get_pm_cm_force_orders", G, "/papi/v1/cm/forceOrders", kM, SO, Check::None},
    {"get_pm_margin_force_orders", G, "/papi/v1/margin/forceOrders", kM, SO, Check::None},
    {"get_pm_um_position_risk", G, "/papi/v1/um/positionRisk", kC, SO, Check::None},
    {"get_pm_cm_position_risk", G, "/papi/v1/cm/positionRisk", kT, SN, Check::None},
    {"get_pm_um_adl_quantile", G, "/papi/v1/um/adlQuantile", kC, SO, Check::None},
    {"get_pm_cm_adl_quantile", G, "/papi/v1/cm/adlQuantile", kC, SR, Check::None},
    {"set_pm_um_leverage", P, "/papi/v1/um/leverage", kG, SR, Check::Leverage},
    {"set_pm_cm_leverage", P, "/papi/v1/cm/leverage", kG, SR, Check::Leverage},
    {"get_pm_um_leverage_bracket", G, "/papi/v1/um/leverageBracket", kC, SO, Check::None},
    {"get_pm_cm_leverage_bracket", G, "/papi/v1/cm/leverageBracket", kC, SO, Check::None},
    {"get_pm_um_position_mode", G, "/papi/v1/um/positionSide/dual", kA, SN, Check::None},
    {"get_pm_cm_position_mode", G, "/papi/v1/cm/positionSide/dual", kA, SN, Check::None},
    {"set_pm_um_position_mode", P, "/papi/v1/um/positionSide/dual", kH, SN, Check::PositionMode},
    {"set_pm_cm_position_mode", P, "/papi/v1/cm/positionSide/dual", kH, SN, Check::PositionMode},
    {"get_pm_um_symbol_config", G, "/papi/v1/um/symbolConfig", kC, SO, Check::None},
    {"get_pm_um_account_config", G, "/papi/v1/um/accountConfig", kC, SO, Check::None},
    {"get_pm_um_api_trading_status", G, "/papi/v1/um/apiTradingStatus", kC, SO, Check::None},
    {"get_pm_um_order_amendments", G, "/papi/v1/um/orderAmendment", kU, SR, Check::OneOrderId},
    {"get_pm_cm_order_amendments", G, "/papi/v1/cm/orderAmendment", kU, SR, Check::OneOrderId},
    {"place_pm_um_algo_order", P, "/papi/v1/um/algo/order", kAA, SR, Check::UmAlgo},
    {"get_pm_um_algo_order", G, "/papi/v1/um/algo/algoOrder", kI, SN, Check::OneAlgoId},
    {"cancel_pm_um_algo_order", D, "/papi/v1/um/algo/order", kI, SN, Check::OneAlgoId},
    {"get_pm_um_open_algo_orders", G, "/papi/v1/um/algo/openAlgoOrders", kP, SO, Check::OpenAlgo},
    {"cancel_all_pm_um_algo_orders", D, "/papi/v1/um/algo/allOpenOrders", kC, SR, Check::None},
    {"get_pm_um_algo_order_history", G, "/papi/v1/um/algo/allAlgoOrders", kQ, SR, Check::None},
    {"place_pm_cm_conditional_order", P, "/papi/v1/cm/conditional/order", kAB, SR, Check::CmConditional},
    {"get_pm_cm_conditional_order", G, "/papi/v1/cm/conditional/openOrder", kR, SR, Check::SomeStrategy},
    {"cancel_pm_cm_conditional_order", D, "/papi/v1/cm/conditional/order", kR, SR, Check::OneStrategy},
    {"get_pm_cm_conditional_order_history", G, "/papi/v1/cm/conditional/orderHistory", kR, SR, Check::StrategyRange},
    {"get_pm_cm_open_conditional_orders", G, "/papi/v1/cm/conditional/openOrders", kC, SO, Check::None},
    {"get_pm_cm_all_conditional_orders", G, "/papi/v1/cm/conditional/allOrders", kS, SO, Check::StrategyRange},
    {"cancel_all_pm_cm_conditional_orders", D, "/papi/v1/cm/conditional/allOpenOrders", kC, SR, Check::None},
    {"place_pm_margin_oco", P, "/papi/v1/margin/order/oco", kZ, SR, Check::MarginOco},
    {"get_pm_margin_oco", G, "/papi/v1/margin/orderList", kN, SO, Check::OrderListId},
    {"cancel_pm_margin_oco", D, "/papi/v1/margin/orderList", kN, SR, Check::OrderListId},
    {"get_pm_margin_all_oco", G, "/papi/v1/margin/allOrderList", kO, SO, Check::None},
    {"get_pm_margin_open_oco", G, "/papi/v1/margin/openOrderList", kO, SO, Check::None},
    {"borrow_pm_margin", P, "/papi/v1/marginLoan", kF, SN, Check::Loan},
    {"repay_pm_margin", P, "/papi/v1/repayLoan", kF, SN, Check::Loan},
    {"repay_pm_margin_debt", P, "/papi/v1/margin/repay-debt", kV, SN, Check::DebtRepay},
    {"get_pm_margin_max_borrowable", G, "/papi/v1/margin/maxBorrowable", kB, SN, Check::AssetRequired},
};

Status side_rule(const PublicParams& view, std::string_view message) {
    auto side = view.get("side");
    if (!side || (*side != "BUY" && *side != "SELL")) return fail_message(std::string(message));
    return {};
}

Status required_positive(const PublicParams& view, std::string_view name) {
    VORN_TRY(value, view.required(name));
    return portfolio_margin::positive_decimal(value, name);
}

Status optional_positive(const PublicParams& view, std::string_view name) {
    if (auto v = view.get(name)) return portfolio_margin::positive_decimal(*v, name);
    return {};
}

Status id_at_least_one(const PublicParams& view, std::string_view name) {
    VORN_TRY(id, view.u64(name));
    if (id && *id == 0) {
        return fail_message("Binance parameter " + std::string(name) + " must be between 1 and 18446744073709551615");
    }
    return {};
}

// Reads a callback rate within [low, high]; a text that is no number or NaN fails.
Status callback_rate(const PublicParams& view, double low, double high, std::string_view unreadable,
                     std::string_view out_of_range) {
    VORN_TRY(text, view.required("callbackRate"));
    auto rate = parse_f64(text);
    if (!rate) return fail_message(std::string(unreadable));
    if (!(*rate >= low && *rate <= high)) return fail_message(std::string(out_of_range));
    return {};
}

Status order_rule(const PublicParams& view, bool um) {
    VORN_TRY_VOID(side_rule(view, "Binance PM side must be BUY or SELL"));
    VORN_TRY(type, view.required("type_"));
    if (type != "LIMIT" && type != "MARKET") {
        return fail_message(um ? "Binance PM UM wrapper supports LIMIT and MARKET orders"
                               : "Binance PM CM/Margin wrapper supports LIMIT and MARKET orders");
    }
    VORN_TRY_VOID(required_positive(view, "quantity"));
    if (type == "LIMIT") {
        VORN_TRY_VOID(required_positive(view, "price"));
        VORN_TRY_VOID(view.required("timeInForce"));
    }
    VORN_TRY_VOID(view.optional_bool("reduceOnly"));
    if (!um) VORN_TRY_VOID(view.optional_bool("autoRepayAtCancel"));
    return {};
}

Status um_algo_rule(const PublicParams& view) {
    VORN_TRY_VOID(side_rule(view, "Binance PM algo side must be BUY or SELL"));
    VORN_TRY(type, view.required("type_"));
    if (type != "STOP" && type != "TAKE_PROFIT" && type != "STOP_MARKET" && type != "TAKE_PROFIT_MARKET" &&
        type != "TRAILING_STOP_MARKET") {
        return fail_message("unsupported Binance PM algo order type");
    }
    VORN_TRY_VOID(view.optional_bool("closePosition"));
    const bool closing = view.get("closePosition") == std::optional<std::string_view>("true");
    VORN_TRY_VOID(view.optional_bool("reduceOnly"));
    VORN_TRY_VOID(view.optional_bool("priceProtect"));
    if (closing) {
        if ((type != "STOP_MARKET" && type != "TAKE_PROFIT_MARKET") || view.get("quantity") || view.get("reduceOnly")) {
            return fail_message(
                "Binance PM closePosition=true requires a STOP_MARKET or TAKE_PROFIT_MARKET without quantity or "
                "reduceOnly");
        }
    } else {
        VORN_TRY_VOID(required_positive(view, "quantity"));
        if (type == "TRAILING_STOP_MARKET") {
            VORN_TRY_VOID(callback_rate(view, 0.1, 10.0, "invalid Binance PM callbackRate",
                                        "Binance PM callbackRate must be between 0.1 and 10"));
            return optional_positive(view, "activatePrice");
        }
    }
    VORN_TRY_VOID(required_positive(view, "triggerPrice"));
    if (type == "STOP" || type == "TAKE_PROFIT") VORN_TRY_VOID(required_positive(view, "price"));
    return {};
}

Status cm_conditional_rule(const PublicParams& view) {
    VORN_TRY_VOID(side_rule(view, "Binance PM side must be BUY or SELL"));
    VORN_TRY(type, view.required("strategyType"));
    if (type != "STOP" && type != "TAKE_PROFIT" && type != "STOP_MARKET" && type != "TAKE_PROFIT_MARKET" &&
        type != "TRAILING_STOP_MARKET") {
        return fail_message("unsupported Binance PM CM strategyType");
    }
    if (type == "TRAILING_STOP_MARKET") {
        VORN_TRY_VOID(callback_rate(view, 0.1, 5.0, "invalid Binance PM CM callbackRate",
                                    "Binance PM CM callbackRate must be between 0.1 and 5"));
    } else {
        VORN_TRY_VOID(required_positive(view, "stopPrice"));
        if (type == "STOP" || type == "TAKE_PROFIT") VORN_TRY_VOID(required_positive(view, "price"));
    }
    VORN_TRY_VOID(optional_positive(view, "quantity"));
    VORN_TRY_VOID(view.optional_bool("reduceOnly"));
    return view.optional_bool("priceProtect");
}

Status run_check(Check check, const Params& params) {
    const PublicParams view(params);
    switch (check) {
    case Check::None:
    case Check::OpenAlgo: return {};
    case Check::OneOrderId: return portfolio_margin::require_one_order_id(params);
    case Check::UmOrder: return order_rule(view, true);
    case Check::CmOrder: return order_rule(view, false);
    case Check::Modify:
        VORN_TRY_VOID(side_rule(view, "Binance PM side must be BUY or SELL"));
        VORN_TRY_VOID(portfolio_margin::require_one_order_id(params));
        VORN_TRY_VOID(required_positive(view, "quantity"));
        VORN_TRY_VOID(required_positive(view, "price"));
        if (view.get("priceMatch")) return fail_message("Binance PM price and priceMatch cannot be sent together");
        return {};
    case Check::Leverage:
        VORN_TRY_VOID(view.optional_u64_range("leverage", 1, 125));
        VORN_TRY_VOID(view.required("leverage"));
        return {};
    case Check::PositionMode:
        VORN_TRY_VOID(view.required("dualSidePosition"));
        return view.optional_bool("dualSidePosition");
    case Check::OneAlgoId: return portfolio_margin::require_one_algo_id(params);
    case Check::UmAlgo: return um_algo_rule(view);
    case Check::CmConditional: return cm_conditional_rule(view);
    case Check::SomeStrategy:
        if (!view.get("strategyId") && !view.get("newClientStrategyId")) {
            return fail_message("Binance PM CM conditional order needs a strategy identifier");
        }
        return id_at_least_one(view, "strategyId");
    case Check::OneStrategy:
        if (view.get("strategyId").has_value() == view.get("newClientStrategyId").has_value()) {
            return fail_message("Binance PM CM requires exactly one strategy identifier");
        }
        return id_at_least_one(view, "strategyId");
    case Check::StrategyRange: return id_at_least_one(view, "strategyId");
    case Check::MarginOco:
        VORN_TRY_VOID(side_rule(view, "Binance PM side must be BUY or SELL"));
        VORN_TRY_VOID(required_positive(view, "quantity"));
        VORN_TRY_VOID(required_positive(view, "price"));
        return required_positive(view, "stopPrice");
    case Check::OrderListId:
        if (!view.get("orderListId") && !view.get("listClientOrderId")) {
            return fail_message("Binance PM OCO needs an order list identifier");
        }
        return id_at_least_one(view, "orderListId");
    case Check::Loan:
        VORN_TRY_VOID(view.required("asset"));
        return required_positive(view, "amount");
    case Check::DebtRepay:
        VORN_TRY_VOID(view.required("asset"));
        return optional_positive(view, "amount");
    case Check::AssetRequired:
        VORN_TRY_VOID(view.required("asset"));
        return {};
    }
    return {};
}

}  // namespace

Reply BinanceClient::portfolio_margin_private_request(const std::string& name, const Params& params) const {
    const PmOp* op = nullptr;
    for (const auto& o : kPmOps) {
        if (o.name == name) op = &o;
    }
    if (!op) co_return family::decline();
    const PublicParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed(op->allowed));
    VORN_CO_TRY_VOID(run_check(op->check, params));

    const bool renames_type = op->check == Check::UmOrder || op->check == Check::CmOrder || op->check == Check::UmAlgo;
    Params query = view.without({"product_symbol"});
    if (renames_type) query = view.without({"product_symbol", "type_"});
    if (renames_type) query.emplace_back("type", std::string(*view.get("type_")));
    if (op->check == Check::UmAlgo || op->check == Check::OpenAlgo) query.emplace_back("algoType", "CONDITIONAL");
    if (auto product = view.get("product_symbol")) {
        VORN_CO_TRY(symbol, exchange_symbol(*product));
        query.emplace_back("symbol", std::move(symbol));
    } else if (op->symbol == Symbol::Required) {
        co_return fail_message("missing required parameter: product_symbol");
    }
    VORN_CO_TRY_VOID(view.optional_u64_range("recvWindow", 1, 60000));
    co_return family::wrap(
        co_await request(BinanceMarket::PortfolioMargin, op->method, std::string(op->path), std::move(query), true));
}

}  // namespace vorn::exchanges::binance
