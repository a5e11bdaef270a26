// The portfolio-margin family under "/papi/v1" (tables/routes_portfolio_margin.json):
// UM and CM futures orders, cross-margin orders and OCO lists, UM algo and CM
// conditional orders, leverage and position mode, account queries, loans and
// repayments. A row names the check its parameters get ("check") and whether
// it takes a product symbol ("symbol": "required" or "optional").

#include <cmath>
#include <limits>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/binance/client.hpp"
#include "exchanges/binance/rules.hpp"

namespace vorn::exchanges::binance {

namespace {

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

// An identifier, when given, from 1 up.
Status id_at_least_one(const PublicParams& view, std::string_view name) {
    return view.optional_u64_range(name, 1, std::numeric_limits<std::uint64_t>::max());
}

// Reads a callback rate within [low, high]; a text that is no number or NaN fails.
Status callback_rate(const PublicParams& view, double low, double high, std::string_view unreadable,
                     std::string_view out_of_range) {
    VORN_TRY(text, view.required("callbackRate"));
    auto rate = exchange::parse_f64(text);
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

Status run_check(std::string_view check, const Params& params) {
    const PublicParams view(params);
    if (check.empty() || check == "open_algo") return {};
    if (check == "one_order_id") return portfolio_margin::require_one_order_id(params);
    if (check == "um_order") return order_rule(view, true);
    if (check == "cm_order") return order_rule(view, false);
    if (check == "modify") {
        VORN_TRY_VOID(side_rule(view, "Binance PM side must be BUY or SELL"));
        VORN_TRY_VOID(portfolio_margin::require_one_order_id(params));
        VORN_TRY_VOID(required_positive(view, "quantity"));
        VORN_TRY_VOID(required_positive(view, "price"));
        if (view.get("priceMatch")) return fail_message("Binance PM price and priceMatch cannot be sent together");
        return {};
    }
    if (check == "leverage") {
        VORN_TRY_VOID(view.optional_u64_range("leverage", 1, 125));
        VORN_TRY_VOID(view.required("leverage"));
        return {};
    }
    if (check == "position_mode") {
        VORN_TRY_VOID(view.required("dualSidePosition"));
        return view.optional_bool("dualSidePosition");
    }
    if (check == "one_algo_id") return portfolio_margin::require_one_algo_id(params);
    if (check == "um_algo") return um_algo_rule(view);
    if (check == "cm_conditional") return cm_conditional_rule(view);
    if (check == "some_strategy") {
        if (!view.get("strategyId") && !view.get("newClientStrategyId")) {
            return fail_message("Binance PM CM conditional order needs a strategy identifier");
        }
        return id_at_least_one(view, "strategyId");
    }
    if (check == "one_strategy") {
        if (view.get("strategyId").has_value() == view.get("newClientStrategyId").has_value()) {
            return fail_message("Binance PM CM requires exactly one strategy identifier");
        }
        return id_at_least_one(view, "strategyId");
    }
    if (check == "strategy_range") return id_at_least_one(view, "strategyId");
    if (check == "margin_oco") {
        VORN_TRY_VOID(side_rule(view, "Binance PM side must be BUY or SELL"));
        VORN_TRY_VOID(required_positive(view, "quantity"));
        VORN_TRY_VOID(required_positive(view, "price"));
        return required_positive(view, "stopPrice");
    }
    if (check == "order_list_id") {
        if (!view.get("orderListId") && !view.get("listClientOrderId")) {
            return fail_message("Binance PM OCO needs an order list identifier");
        }
        return id_at_least_one(view, "orderListId");
    }
    if (check == "loan") {
        VORN_TRY_VOID(view.required("asset"));
        return required_positive(view, "amount");
    }
    if (check == "debt_repay") {
        VORN_TRY_VOID(view.required("asset"));
        return optional_positive(view, "amount");
    }
    if (check == "asset_required") {
        VORN_TRY_VOID(view.required("asset"));
        return {};
    }
    return fail_message(concat("unsupported Binance PM check: ", check));
}

}  // namespace

BinanceClient::Reply BinanceClient::portfolio_margin_request(const Entry& entry, Params params) const {
    const auto& row = *entry.row;
    const std::string_view check = row.text("check");
    const PublicParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed(row.accepts));
    VORN_CO_TRY_VOID(run_check(check, params));

    // The order types travel as "type_" (the wrappers' own name) and go out as
    // "type", last.
    const bool renames_type = check == "um_order" || check == "cm_order" || check == "um_algo";
    Params query = renames_type ? view.without({"product_symbol", "type_"}) : view.without({"product_symbol"});
    if (renames_type) query.emplace_back("type", std::string(*view.get("type_")));
    if (check == "um_algo" || check == "open_algo") query.emplace_back("algoType", "CONDITIONAL");
    if (auto product = view.get("product_symbol")) {
        VORN_CO_TRY(symbol, exchange_symbol(*product));
        query.emplace_back("symbol", std::move(symbol));
    } else if (row.text("symbol") == "required") {
        co_return fail(exchange::missing_parameter("product_symbol"));
    }
    VORN_CO_TRY_VOID(view.optional_u64_range("recvWindow", 1, 60000));
    VORN_CO_TRY(market, row_market(row));
    co_return co_await request(market, row.method, std::string(row.path), std::move(query), true);
}

}  // namespace vorn::exchanges::binance
