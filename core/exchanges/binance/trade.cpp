// The trade family: typed order operations on the spot, USD-M futures and
// options markets, the futures conditional ("algo") orders, leverage and
// positions. The market of the product symbol chooses the endpoint, so these
// operations have no table row. Orders for equity product symbols are handed
// to the equity operations.
//
// Options order look-ups, cancels and histories use the options market's own
// "/eapi/v1/..." endpoints; the options API names the client order id
// "clientOrderId", so an "origClientOrderId" given for an options symbol is
// sent under that name.

#include "error/text.hpp"
#include "exchanges/binance/client.hpp"

namespace vorn::exchanges::binance {

namespace {

using Response = boost::asio::awaitable<Result<ValidatedResponse>>;

// Turns a borrowed optional view into an owned optional string, so the typed operations below can
// take their optional fields by value; an empty input stays empty.
std::optional<std::string> opt(std::optional<std::string_view> v) {
    if (!v) return std::nullopt;
    return std::string(*v);
}

// Every optional field in this file is appended through this one helper, so the rule for an absent
// value lives only in params::push_optional.
void push(Params& out, std::string_view name, const std::optional<std::string>& v) {
    params::push_optional(out, name, v);
}

// The equity histories need both ends of the time window.
Status require_equity_window(std::string_view history, const std::optional<std::string>& start_time,
                             const std::optional<std::string>& end_time) {
    // startTime is checked before endTime, so a call that gives neither fails on startTime. The
    // message puts the history name in the middle: "order history" yields "Binance Equity order
    // history requires startTime."
    if (!start_time) return fail_message("Binance Equity " + std::string(history) + " requires startTime.");
    if (!end_time) return fail_message("Binance Equity " + std::string(history) + " requires endTime.");
    return {};
}

// The endpoint of an order or trade history on each market.
struct HistoryPaths {
    // One endpoint per market for a single history. Equity, Spot and Options are matched by name,
    // and every other market falls to the futures path through the default branch of on().
    std::string_view equity, spot, options, futures;

    // The path is copied into a new string because the request calls take their path by value.
    std::string on(BinanceMarket market) const {
        switch (market) {
        case BinanceMarket::Equity: return std::string(equity);
        case BinanceMarket::Spot: return std::string(spot);
        case BinanceMarket::Options: return std::string(options);
        default: return std::string(futures);
        }
    }
};

// The query of an order or trade history. Equity takes the window it requires
// first and calls the page size "size"; the other markets take every bound
// optional.
Params history_pairs(BinanceMarket market, std::string symbol, const std::optional<std::string>& order_id,
                     const std::optional<std::string>& start_time, const std::optional<std::string>& end_time,
                     const std::optional<std::string>& from_id, const std::optional<std::string>& limit) {
    // Precondition: for Equity both start_time and end_time must hold values, because they are
    // dereferenced without a check. Callers run require_equity_window first. from_id is ignored
    // here. Example: symbol "X", window 1..2 and limit "50" give symbol, startTime, endTime,
    // size=50, with orderId between them only when it is given.
    if (market == BinanceMarket::Equity) {
        Params pairs{{"symbol", std::move(symbol)}, {"startTime", *start_time}, {"endTime", *end_time}};
        push(pairs, "orderId", order_id);
        push(pairs, "size", limit);
        return pairs;
    }
    // The other markets start from the symbol alone, and each bound is appended only when given,
    // in a fixed order: orderId, startTime, endTime, fromId, limit.
    Params pairs{{"symbol", std::move(symbol)}};
    push(pairs, "orderId", order_id);
    push(pairs, "startTime", start_time);
    push(pairs, "endTime", end_time);
    push(pairs, "fromId", from_id);
    push(pairs, "limit", limit);
    return pairs;
}

}  // namespace

// ---- placing ----

Response BinanceClient::order_request(std::string product_symbol, std::string side, std::string type, Params params,
                                      bool test, HttpMethod method) const {
    // The market is resolved before any other check, so an unknown product symbol fails here
    // before side or type are looked at.
    VORN_CO_TRY(market, market_for_product_symbol(product_symbol));
    if (market == BinanceMarket::Equity) {
        if (test) co_return fail_message("Binance does not provide a test-order endpoint for Equity orders.");
        co_return co_await send_place_equity_order(std::move(product_symbol), std::move(side), std::move(type),
                                                   std::move(params));
    }
    // Options is rejected for test orders before a path is chosen, because the switch below has no
    // test path for Options.
    if (market == BinanceMarket::Options && test) {
        co_return fail_message("Binance does not provide a test-order endpoint for Options orders.");
    }
    // Spot and the default (futures) branch each pick between the live path and the test path.
    // Options reaches this switch only when test is false.
    std::string path;
    switch (market) {
    case BinanceMarket::Spot: path = test ? "/api/v3/order/test" : "/api/v3/order"; break;
    case BinanceMarket::Options: path = "/eapi/v1/order"; break;
    default: path = test ? "/fapi/v1/order/test" : "/fapi/v1/order"; break;
    }
    // The product symbol is mapped to the exchange's own symbol, and the side is normalized.
    // Either failure ends the call before anything is sent.
    VORN_CO_TRY(symbol, exchange_symbol(product_symbol));
    VORN_CO_TRY(normalized, params::normalize_order_side(side));
    // symbol, side and type lead the query, and the caller's pairs follow in their own order.
    // Nothing here removes a caller pair that repeats one of the three leading names.
    Params pairs{{"symbol", std::move(symbol)}, {"side", std::move(normalized)}, {"type", std::move(type)}};
    for (auto& p : params) pairs.push_back(std::move(p));
    // Every order request is sent with the signed flag set to true.
    co_return co_await request(market, method, std::move(path), std::move(pairs), true);
}

// Routing order for a live order: Equity is handed to the equity operation first, then USD-M
// conditional types go to the algo endpoint, and everything else goes through order_request as a
// POST.
Response BinanceClient::send_place_order(std::string product_symbol, std::string side, std::string type,
                                         Params params) const {
    VORN_CO_TRY(market, market_for_product_symbol(product_symbol));
    if (market == BinanceMarket::Equity) {
        co_return co_await send_place_equity_order(std::move(product_symbol), std::move(side), std::move(type),
                                                   std::move(params));
    }
    // Only the Futures market diverts conditional types. The params are reshaped by
    // trade::futures_algo_params, and algoType is fixed to CONDITIONAL.
    if (market == BinanceMarket::Futures && trade::is_futures_conditional_order(type)) {
        co_return co_await send_place_futures_algo_order(std::move(product_symbol), std::move(side), std::move(type),
                                                         "CONDITIONAL", trade::futures_algo_params(std::move(params)));
    }
    co_return co_await order_request(std::move(product_symbol), std::move(side), std::move(type), std::move(params),
                                     false, HttpMethod::Post);
}

// Test orders are refused early for futures conditional types and for Equity. Options test orders
// are refused later, inside order_request.
Response BinanceClient::send_test_order(std::string product_symbol, std::string side, std::string type,
                                        Params params) const {
    VORN_CO_TRY(market, market_for_product_symbol(product_symbol));
    if (market == BinanceMarket::Futures && trade::is_futures_conditional_order(type)) {
        co_return fail_message("Binance does not provide a test endpoint for USD-M futures conditional algo orders.");
    }
    if (market == BinanceMarket::Equity) {
        co_return fail_message("Binance does not provide a test-order endpoint for Equity orders.");
    }
    co_return co_await order_request(std::move(product_symbol), std::move(side), std::move(type), std::move(params),
                                     true, HttpMethod::Post);
}

Response BinanceClient::send_place_limit_order(std::string product_symbol, std::string side, std::string quantity,
                                               std::string price, std::string time_in_force,
                                               std::optional<std::string> position_side,
                                               std::optional<std::string> reduce_only) const {
    // quantity, price and timeInForce always lead; positionSide and reduceOnly are appended only
    // when given. The type is fixed to LIMIT.
    Params pairs{{"quantity", std::move(quantity)}, {"price", std::move(price)}, {"timeInForce", std::move(time_in_force)}};
    push(pairs, "positionSide", position_side);
    push(pairs, "reduceOnly", reduce_only);
    co_return co_await send_place_order(std::move(product_symbol), std::move(side), "LIMIT", std::move(pairs));
}

Response BinanceClient::send_place_market_order(std::string product_symbol, std::string side, std::string quantity,
                                                std::optional<std::string> position_side,
                                                std::optional<std::string> reduce_only,
                                                std::optional<std::string> new_order_resp_type) const {
    // A market order has no price. newOrderRespType is added only by this shortcut.
    Params pairs{{"quantity", std::move(quantity)}};
    push(pairs, "positionSide", position_side);
    push(pairs, "reduceOnly", reduce_only);
    push(pairs, "newOrderRespType", new_order_resp_type);
    co_return co_await send_place_order(std::move(product_symbol), std::move(side), "MARKET", std::move(pairs));
}

// Post-only depends on the market. Spot sends a LIMIT_MAKER order with only quantity and price, so
// positionSide and reduceOnly are dropped. Equity is refused. Every other market sends a LIMIT
// order with timeInForce GTX. The market is resolved here and again inside send_place_order.
Response BinanceClient::send_place_post_only_limit_order(std::string product_symbol, std::string side,
                                                         std::string quantity, std::string price,
                                                         std::optional<std::string> position_side,
                                                         std::optional<std::string> reduce_only) const {
    VORN_CO_TRY(market, market_for_product_symbol(product_symbol));
    // On Spot the post-only behaviour comes from the LIMIT_MAKER type, so no timeInForce is added.
    if (market == BinanceMarket::Spot) {
        Params args_{{"quantity", std::move(quantity)}, {"price", std::move(price)}};
        co_return co_await send_place_order(std::move(product_symbol), std::move(side), "LIMIT_MAKER",
                                            std::move(args_));
    }
    if (market == BinanceMarket::Equity) co_return fail_message("Binance Equity does not support post-only orders.");
    // For the non-Spot markets, GTX is passed as the time in force, and the limit path keeps
    // positionSide and reduceOnly.
    co_return co_await send_place_limit_order(std::move(product_symbol), std::move(side), std::move(quantity),
                                              std::move(price), "GTX", std::move(position_side),
                                              std::move(reduce_only));
}

// ---- look-ups and cancellations ----

Response BinanceClient::order_lookup_request(HttpMethod method, std::string product_symbol,
                                             std::optional<std::string> order_id,
                                             std::optional<std::string> orig_client_order_id,
                                             std::optional<std::string> new_client_order_id,
                                             std::optional<std::string> cancel_restrictions) const {
    // At least one order identifier is required. This is checked before the market lookup, so a
    // call with no identifier fails without resolving the symbol.
    if (!order_id && !orig_client_order_id) co_return fail_message("Either orderId or origClientOrderId is required.");
    VORN_CO_TRY(market, market_for_product_symbol(product_symbol));
    // A Delete method means cancel. Only the Equity branch turns that into a different path and
    // HTTP method.
    const bool cancel = method == HttpMethod::Delete;
    // Equity takes orderId alone and sends no symbol. A cancel becomes a POST to the cancel path;
    // a look-up is a GET on the detail path. Any other identifier or cancel field is refused
    // rather than dropped.
    if (market == BinanceMarket::Equity) {
        if (!order_id) co_return fail_message("Binance Equity order lookup requires orderId.");
        if (orig_client_order_id || new_client_order_id || cancel_restrictions) {
            co_return fail_message("Binance Equity order lookup supports orderId only.");
        }
        Params args_{{"orderId", std::move(*order_id)}};
        std::string equity_path = cancel ? "/sapi/v1/equity/order/cancel" : "/sapi/v1/equity/order/detail";
        co_return co_await request(BinanceMarket::Equity, cancel ? HttpMethod::Post : HttpMethod::Get,
                                   std::move(equity_path),
                                   std::move(args_), true);
    }
    // Every non-Equity market sends the exchange symbol first, then orderId when given.
    VORN_CO_TRY(symbol, exchange_symbol(product_symbol));
    Params pairs{{"symbol", std::move(symbol)}};
    push(pairs, "orderId", order_id);
    // On Options the client order id goes under clientOrderId. newClientOrderId and
    // cancelRestrictions are not sent for this market.
    if (market == BinanceMarket::Options) {
        push(pairs, "clientOrderId", orig_client_order_id);
        co_return co_await request(market, method, "/eapi/v1/order", std::move(pairs), true);
    }
    // Spot and the futures markets take origClientOrderId under its own name. Only Spot also takes
    // newClientOrderId and cancelRestrictions; the futures request drops them.
    push(pairs, "origClientOrderId", orig_client_order_id);
    if (market == BinanceMarket::Spot) {
        push(pairs, "newClientOrderId", new_client_order_id);
        push(pairs, "cancelRestrictions", cancel_restrictions);
        co_return co_await request(market, method, "/api/v3/order", std::move(pairs), true);
    }
    co_return co_await request(market, method, "/fapi/v1/order", std::move(pairs), true);
}

// Equity sends no symbol and no identifier. Spot sends the symbol only, so any identifier given
// for it is ignored. Options sends orderId but drops origClientOrderId. The futures markets switch
// endpoints depending on whether an identifier is given.
Response BinanceClient::send_get_open_orders(std::string product_symbol, std::optional<std::string> order_id,
                                             std::optional<std::string> orig_client_order_id) const {
    VORN_CO_TRY(market, market_for_product_symbol(product_symbol));
    if (market == BinanceMarket::Equity) {
        if (order_id || orig_client_order_id) {
            co_return fail_message(
                "Binance Equity open-orders does not accept an order identifier; use get_order instead.");
        }
        co_return co_await request(market, HttpMethod::Get, "/sapi/v1/equity/order/open-orders", {}, true);
    }
    VORN_CO_TRY(symbol, exchange_symbol(product_symbol));
    Params pairs{{"symbol", std::move(symbol)}};
    if (market == BinanceMarket::Spot) {
        co_return co_await request(market, HttpMethod::Get, "/api/v3/openOrders", std::move(pairs), true);
    }
    if (market == BinanceMarket::Options) {
        push(pairs, "orderId", order_id);
        co_return co_await request(market, HttpMethod::Get, "/eapi/v1/openOrders", std::move(pairs), true);
    }
    // With either identifier, the futures request goes to the single-order endpoint; with none, it
    // lists all open orders for the symbol.
    const bool one = order_id || orig_client_order_id;
    push(pairs, "orderId", order_id);
    push(pairs, "origClientOrderId", orig_client_order_id);
    std::string path = one ? "/fapi/v1/openOrder" : "/fapi/v1/openOrders";
    co_return co_await request(market, HttpMethod::Get, std::move(path),
                               std::move(pairs), true);
}

// Without a product symbol, the market comes from market_type, which defaults to "spot", and no
// symbol is sent. With a product symbol, its market wins and market_type is ignored.
Response BinanceClient::send_get_all_open_orders(std::optional<std::string> product_symbol,
                                                 std::optional<std::string> market_type) const {
    BinanceMarket market;
    Params pairs;
    if (product_symbol) {
        VORN_CO_TRY(m, market_for_product_symbol(*product_symbol));
        market = m;
        // An Equity product symbol chooses the equity endpoint, but no symbol pair is added for
        // it.
        if (market != BinanceMarket::Equity) {
            VORN_CO_TRY(symbol, exchange_symbol(*product_symbol));
            pairs.emplace_back("symbol", std::move(symbol));
        }
    } else {
        // Example: market_type "options" with no product symbol lists every open order on the
        // options endpoint, with an empty query.
        market = params::market_from_type(market_type.value_or("spot"));
    }
    std::string_view path;
    switch (market) {
    case BinanceMarket::Spot: path = "/api/v3/openOrders"; break;
    case BinanceMarket::Equity: path = "/sapi/v1/equity/order/open-orders"; break;
    case BinanceMarket::Options: path = "/eapi/v1/openOrders"; break;
    default: path = "/fapi/v1/openOrders"; break;
    }
    co_return co_await request(market, HttpMethod::Get, std::string(path), std::move(pairs), true);
}

Response BinanceClient::cancel_all_open_orders(std::string product_symbol) const {
    // The exchange symbol is resolved for every market, Equity included, before the switch. A
    // symbol that cannot be mapped therefore fails on every market.
    VORN_CO_TRY(market, market_for_product_symbol(product_symbol));
    VORN_CO_TRY(symbol, exchange_symbol(product_symbol));
    Params pairs{{"symbol", std::move(symbol)}};
    switch (market) {
    case BinanceMarket::Spot:
        co_return co_await request(market, HttpMethod::Delete, "/api/v3/openOrders", std::move(pairs), true);
    case BinanceMarket::Equity:
        // Scoped to the named symbol: without it the endpoint cancels every
        // open equity order of the account.
        co_return co_await request(market, HttpMethod::Post, "/sapi/v1/equity/order/cancel-all", std::move(pairs),
                                   true);
    case BinanceMarket::Options:
        co_return co_await request(market, HttpMethod::Delete, "/eapi/v1/allOpenOrders", std::move(pairs), true);
    default:
        co_return co_await request(market, HttpMethod::Delete, "/fapi/v1/allOpenOrders", std::move(pairs), true);
    }
}

// Equity refuses orderId and requires the full window before the symbol is mapped. fromId is
// always absent for the order history.
Response BinanceClient::send_get_all_orders(std::string product_symbol, std::optional<std::string> order_id,
                                            std::optional<std::string> start_time,
                                            std::optional<std::string> end_time,
                                            std::optional<std::string> limit) const {
    // The paths are in HistoryPaths field order: equity, spot, options, futures.
    static constexpr HistoryPaths kPaths{"/sapi/v1/equity/order/history", "/api/v3/allOrders",
                                         "/eapi/v1/historyOrders", "/fapi/v1/allOrders"};
    VORN_CO_TRY(market, market_for_product_symbol(product_symbol));
    if (market == BinanceMarket::Equity) {
        if (order_id) {
            co_return fail_message("Binance Equity order history does not accept orderId; use get_order instead.");
        }
        VORN_CO_TRY_VOID(require_equity_window("order history", start_time, end_time));
    }
    // history_pairs relies on the window check above when the market is Equity.
    VORN_CO_TRY(symbol, exchange_symbol(product_symbol));
    co_return co_await request(market, HttpMethod::Get, kPaths.on(market),
                               history_pairs(market, std::move(symbol), order_id, start_time, end_time, std::nullopt,
                               limit),
                               true);
}

Response BinanceClient::send_get_account_trades(std::string product_symbol, std::optional<std::string> order_id,
                                                std::optional<std::string> start_time,
                                                std::optional<std::string> end_time,
                                                std::optional<std::string> from_id,
                                                std::optional<std::string> limit) const {
    // Same field order as the order history: equity, spot, options, futures.
    static constexpr HistoryPaths kPaths{"/sapi/v1/equity/trade/history", "/api/v3/myTrades", "/eapi/v1/userTrades",
                                         "/fapi/v1/userTrades"};
    VORN_CO_TRY(market, market_for_product_symbol(product_symbol));
    if (market == BinanceMarket::Equity) {
        // Equity refuses fromId here, while the other markets pass it through history_pairs.
        if (from_id) co_return fail_message("Binance Equity trade history does not accept fromId.");
        VORN_CO_TRY_VOID(require_equity_window("trade history", start_time, end_time));
    }
    VORN_CO_TRY(symbol, exchange_symbol(product_symbol));
    co_return co_await request(market, HttpMethod::Get, kPaths.on(market),
                               history_pairs(market, std::move(symbol), order_id, start_time, end_time, from_id, limit),
                               true);
}

// ---- futures only ----

Response BinanceClient::set_leverage(std::string product_symbol, std::string leverage) const {
    // The market is not looked up: the request always goes to the USD-M futures endpoint, whatever
    // market the product symbol belongs to.
    VORN_CO_TRY(symbol, exchange_symbol(product_symbol));
    Params args_{{"symbol", std::move(symbol)}, {"leverage", std::move(leverage)}};
    co_return co_await request(BinanceMarket::Futures, HttpMethod::Post, "/fapi/v1/leverage",
                               std::move(args_), true);
}

// Without a product symbol the query is empty; with one, only its exchange symbol is sent.
Response BinanceClient::send_get_future_position(std::optional<std::string> product_symbol) const {
    Params pairs;
    if (product_symbol) {
        VORN_CO_TRY(symbol, exchange_symbol(*product_symbol));
        pairs.emplace_back("symbol", std::move(symbol));
    }
    co_return co_await request(BinanceMarket::Futures, HttpMethod::Get, "/fapi/v3/positionRisk", std::move(pairs),
                               true);
}

// algoType leads the query, followed by symbol, the normalized side and type, then the caller's
// pairs in order. This path is shared by direct algo placement and by conditional orders rerouted
// from send_place_order.
Response BinanceClient::send_place_futures_algo_order(std::string product_symbol, std::string side, std::string type,
                                                      std::string algo_type, Params params) const {
    VORN_CO_TRY(symbol, exchange_symbol(product_symbol));
    VORN_CO_TRY(normalized, params::normalize_order_side(side));
    Params pairs{{"algoType", std::move(algo_type)},
                 {"symbol", std::move(symbol)},
                 {"side", std::move(normalized)},
                 {"type", std::move(type)}};
    for (auto& p : params) pairs.push_back(std::move(p));
    co_return co_await request(BinanceMarket::Futures, HttpMethod::Post, "/fapi/v1/algoOrder", std::move(pairs), true);
}

// At least one of algoId or clientAlgoId is required. Whichever are given are both sent, and the
// method chooses between look-up and cancel on the same path.
Response BinanceClient::futures_algo_order_request(HttpMethod method, std::optional<std::string> algo_id,
                                                   std::optional<std::string> client_algo_id) const {
    if (!algo_id && !client_algo_id) co_return fail_message("Either algoId or clientAlgoId is required.");
    Params pairs;
    push(pairs, "algoId", algo_id);
    push(pairs, "clientAlgoId", client_algo_id);
    co_return co_await request(BinanceMarket::Futures, method, "/fapi/v1/algoOrder", std::move(pairs), true);
}

Response BinanceClient::send_get_all_futures_algo_orders(std::string product_symbol,
                                                         std::optional<std::string> algo_id,
                                                         std::optional<std::string> start_time,
                                                         std::optional<std::string> end_time,
                                                         std::optional<std::string> limit) const {
    // The symbol is required here and is always sent first; the other filters are appended only
    // when given.
    VORN_CO_TRY(symbol, exchange_symbol(product_symbol));
    Params pairs{{"symbol", std::move(symbol)}};
    push(pairs, "algoId", algo_id);
    push(pairs, "startTime", start_time);
    push(pairs, "endTime", end_time);
    push(pairs, "limit", limit);
    co_return co_await request(BinanceMarket::Futures, HttpMethod::Get, "/fapi/v1/allAlgoOrders", std::move(pairs),
                               true);
}

Response BinanceClient::send_get_all_open_futures_algo_orders(std::optional<std::string> product_symbol,
                                                              std::optional<std::string> algo_type,
                                                              std::optional<std::string> algo_id) const {
    // Every filter is optional, so a call with none sends an empty query and leaves the scope to
    // the endpoint.
    Params pairs;
    if (product_symbol) {
        VORN_CO_TRY(symbol, exchange_symbol(*product_symbol));
        pairs.emplace_back("symbol", std::move(symbol));
    }
    push(pairs, "algoType", algo_type);
    push(pairs, "algoId", algo_id);
    co_return co_await request(BinanceMarket::Futures, HttpMethod::Get, "/fapi/v1/openAlgoOrders", std::move(pairs),
                               true);
}

Response BinanceClient::cancel_all_open_futures_algo_orders(std::string product_symbol) const {
    // The exchange symbol scopes the cancel to one symbol on the futures algo endpoint.
    VORN_CO_TRY(symbol, exchange_symbol(product_symbol));
    Params args_{{"symbol", std::move(symbol)}};
    co_return co_await request(BinanceMarket::Futures, HttpMethod::Delete, "/fapi/v1/algoOpenOrders",
                               std::move(args_), true);
}

// The typed order operations: required names first, in table order, then the
// optional ones; "type_" carries the order type.
BinanceClient::Reply BinanceClient::trade_request(const Entry& entry, Params params) const {
    // Dispatch goes by the entry's name only. Each branch pulls its own required names, and a name
    // that matches no branch falls through to the final failure.
    const std::string_view name = entry.name;
    const PublicParams view(params);
    // get returns an owned copy of an optional parameter, or nothing when it is absent.
    auto get = [&](std::string_view n) { return opt(view.get(n)); };

    if (name == "place_order" || name == "test_order") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        VORN_CO_TRY(side, view.required("side"));
        VORN_CO_TRY(type, view.required("type_"));
        // The names already consumed are removed, so every other caller pair goes through
        // unchanged as order parameters.
        Params rest = view.without({"product_symbol", "side", "type_"});
        if (name == "place_order") {
            co_return co_await send_place_order(std::string(product), std::string(side), std::string(type),
                                                std::move(rest));
        }
        co_return co_await send_test_order(std::string(product), std::string(side), std::string(type),
                                           std::move(rest));
    }
    // The limit, market and post-only shortcuts; an empty side is read from
    // the list, and only the market orders go without a price.
    enum class Shortcut { Limit, Market, PostOnly };
    // One entry per shortcut name. A fixed side overrides any side the caller gives, and such a
    // call does not require a side.
    struct Sided {
        std::string_view name;
        std::string_view side;  // empty: read from the list
        Shortcut kind;
    };
    static constexpr Sided kSided[] = {
        {"place_limit_order", "", Shortcut::Limit},
        {"place_limit_buy_order", "BUY", Shortcut::Limit},
        {"place_limit_sell_order", "SELL", Shortcut::Limit},
        {"place_market_order", "", Shortcut::Market},
        {"place_market_buy_order", "BUY", Shortcut::Market},
        {"place_market_sell_order", "SELL", Shortcut::Market},
        {"place_post_only_limit_order", "", Shortcut::PostOnly},
        {"place_post_only_limit_buy_order", "BUY", Shortcut::PostOnly},
        {"place_post_only_limit_sell_order", "SELL", Shortcut::PostOnly},
    };
    // Required names are read in order: product_symbol, side when not fixed, quantity, then price
    // for the non-market kinds. The first missing one is reported.
    for (const auto& op : kSided) {
        if (name != op.name) continue;
        VORN_CO_TRY(product, view.required("product_symbol"));
        // Example: place_limit_buy_order uses "BUY" even if the caller also passes side=SELL,
        // because the listed side is not empty.
        std::string side(op.side);
        if (side.empty()) {
            VORN_CO_TRY(given, view.required("side"));
            side = given;
        }
        VORN_CO_TRY(quantity, view.required("quantity"));
        if (op.kind == Shortcut::Market) {
            co_return co_await send_place_market_order(std::string(product), std::move(side),
                                                       std::string(quantity), get("positionSide"),
                                                       get("reduceOnly"), get("newOrderRespType"));
        }
        // The price is read only after the market case has returned, so a market order never
        // requires it.
        VORN_CO_TRY(price, view.required("price"));
        // timeInForce defaults to GTC when it is absent.
        if (op.kind == Shortcut::Limit) {
            co_return co_await send_place_limit_order(std::string(product), std::move(side),
                                                      std::string(quantity), std::string(price),
                                                      get("timeInForce").value_or("GTC"), get("positionSide"),
                                                      get("reduceOnly"));
        }
        // Post-only does not take timeInForce; the post-only operation chooses it for each market.
        co_return co_await send_place_post_only_limit_order(std::string(product), std::move(side),
                                                            std::string(quantity), std::string(price),
                                                            get("positionSide"), get("reduceOnly"));
    }
    // get_order and cancel_order share one look-up. newClientOrderId and cancelRestrictions are
    // read only for a cancel, so they are ignored on get_order.
    if (name == "get_order" || name == "cancel_order") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        const bool cancel = name == "cancel_order";
        std::optional<std::string> new_client_order_id;
        std::optional<std::string> cancel_restrictions;
        if (cancel) {
            new_client_order_id = get("newClientOrderId");
            cancel_restrictions = get("cancelRestrictions");
        }
        const HttpMethod method = cancel ? HttpMethod::Delete : HttpMethod::Get;
        co_return co_await order_lookup_request(method, std::string(product), get("orderId"),
                                                get("origClientOrderId"), std::move(new_client_order_id),
                                                std::move(cancel_restrictions));
    }
    if (name == "get_open_orders") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        co_return co_await send_get_open_orders(std::string(product), get("orderId"), get("origClientOrderId"));
    }
    // Both arguments are optional; the market falls back to market_type, then to spot.
    if (name == "get_all_open_orders") {
        co_return co_await send_get_all_open_orders(get("product_symbol"), get("market_type"));
    }
    if (name == "cancel_all_open_orders") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        co_return co_await cancel_all_open_orders(std::string(product));
    }
    // get_future_all_order is handled exactly like get_all_orders, so the market still comes from
    // the product symbol.
    if (name == "get_all_orders" || name == "get_future_all_order") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        co_return co_await send_get_all_orders(std::string(product), get("orderId"), get("startTime"),
                                               get("endTime"), get("limit"));
    }
    if (name == "get_account_trades") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        co_return co_await send_get_account_trades(std::string(product), get("orderId"), get("startTime"),
                                                   get("endTime"), get("fromId"), get("limit"));
    }
    if (name == "set_leverage") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        VORN_CO_TRY(leverage, view.required("leverage"));
        co_return co_await set_leverage(std::string(product), std::string(leverage));
    }
    // The product symbol is optional here; without it, positions are requested for the whole
    // futures account.
    if (name == "get_future_position") co_return co_await send_get_future_position(get("product_symbol"));
    if (name == "place_futures_algo_order") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        VORN_CO_TRY(side, view.required("side"));
        VORN_CO_TRY(type, view.required("type_"));
        // algoType defaults to CONDITIONAL and is removed from the rest, so it is sent only once,
        // at the head of the query.
        std::string algo_type = get("algoType").value_or("CONDITIONAL");
        Params rest = view.without({"product_symbol", "side", "type_", "algoType"});
        co_return co_await send_place_futures_algo_order(std::string(product), std::string(side),
                                                         std::string(type), std::move(algo_type),
                                                         std::move(rest));
    }
    // Both names use the same endpoint. Only the method differs: Get for a look-up, Delete for a
    // cancel.
    if (name == "get_futures_algo_order" || name == "cancel_futures_algo_order") {
        co_return co_await futures_algo_order_request(
            name == "get_futures_algo_order" ? HttpMethod::Get : HttpMethod::Delete, get("algoId"),
            get("clientAlgoId"));
    }
    if (name == "get_all_futures_algo_orders") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        co_return co_await send_get_all_futures_algo_orders(std::string(product), get("algoId"),
                                                            get("startTime"), get("endTime"), get("limit"));
    }
    if (name == "get_all_open_futures_algo_orders") {
        co_return co_await send_get_all_open_futures_algo_orders(get("product_symbol"), get("algoType"),
                                                                 get("algoId"));
    }
    if (name == "cancel_all_open_futures_algo_orders") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        co_return co_await cancel_all_open_futures_algo_orders(std::string(product));
    }
    // A name that matches no branch ends here, with the name in the error message.
    co_return fail_message(concat("unsupported Binance private method: ", name));
}

}  // namespace vorn::exchanges::binance
