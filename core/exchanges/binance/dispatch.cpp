// The named-operation dispatchers. Each offers the name to its sources in a
// fixed order and stops at the first that answers; a name nobody serves ends
// in "unsupported Binance public/private method: {}".

#include "exchanges/binance/client.hpp"

#include "exchanges/input_contracts/input_contracts.hpp"

namespace vorn::exchanges::binance {

namespace {

// Runs one source; returns from the dispatcher when it answered.
#define VORN_DISPATCH(expr)                                                 \
    do {                                                                    \
        auto vorn_answer_ = co_await (expr);                                \
        if (!vorn_answer_) co_return fail(std::move(vorn_answer_.error())); \
        if (*vorn_answer_) co_return std::move(**vorn_answer_);             \
    } while (0)

MaybeResponse wrap(Result<ValidatedResponse> r) {
    if (!r) return fail(std::move(r.error()));
    return std::optional<ValidatedResponse>(std::move(*r));
}

std::optional<std::string> opt(std::optional<std::string_view> v) {
    if (!v) return std::nullopt;
    return std::string(*v);
}

}  // namespace

// A source that answers the names it serves and passes on the others.
using NamedSource = boost::asio::awaitable<MaybeResponse> (BinanceClient::*)(const std::string&, const Params&) const;


boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::public_request(std::string method_name,
                                                                                Params params) const {
    if (auto checked = input_contracts::pairs("binance", method_name, params); !checked) {
        co_return fail(std::move(checked.error()));
    }
    VORN_DISPATCH(catalog_request(method_name, params, true));
    VORN_DISPATCH(table_request(method_name, params, true));
    static constexpr NamedSource kPublicFamilies[] = {
        &BinanceClient::coin_futures_public_request,
        &BinanceClient::convert_public_request,
        &BinanceClient::equity_public_request,
        &BinanceClient::options_public_request,
        &BinanceClient::market_data_public_request,
    };
    for (const auto source : kPublicFamilies) VORN_DISPATCH((this->*source)(method_name, params));
    co_return fail_message("unsupported Binance public method: " + method_name);
}

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::private_request(std::string method_name,
                                                                                 Params params) const {
    if (auto checked = input_contracts::pairs("binance", method_name, params); !checked) {
        co_return fail(std::move(checked.error()));
    }
    VORN_DISPATCH(catalog_request(method_name, params, false));
    VORN_DISPATCH(field_schema_request(method_name, params));
    VORN_DISPATCH(table_request(method_name, params, false));
    // The operation families, in this order; an earlier one shadows a later
    // one for the same name.
    static constexpr NamedSource kPrivateFamilies[] = {
        &BinanceClient::batch_private_request,
        &BinanceClient::trading_controls_private_request,
        &BinanceClient::portfolio_margin_private_request,
        &BinanceClient::coin_futures_private_request,
        &BinanceClient::convert_private_request,
        &BinanceClient::subaccount_private_request,
        &BinanceClient::staking_private_request,
        &BinanceClient::loan_private_request,
        &BinanceClient::simple_earn_private_request,
        &BinanceClient::equity_private_request,
        &BinanceClient::options_private_request,
        &BinanceClient::margin_private_request,
        &BinanceClient::own_private_request,
    };
    for (const auto source : kPrivateFamilies) VORN_DISPATCH((this->*source)(method_name, params));
    co_return fail_message("unsupported Binance private method: " + method_name);
}

// The router's own names that need no operation family.
boost::asio::awaitable<MaybeResponse> BinanceClient::own_private_request(const std::string& name,
                                                                         const Params& params) const {
    const PublicParams view(params);

    // Account, fee and listen-key operations.
    if (name == "get_spot_fee_rates" || name == "get_futures_fee_rates") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        if (name == "get_spot_fee_rates") co_return wrap(co_await get_spot_fee_rates(std::string(product)));
        co_return wrap(co_await get_futures_fee_rates(std::string(product)));
    }
    if (name == "get_account_balance") {
        co_return wrap(co_await get_account_balance(std::string(view.get("market_type").value_or("swap")),
                                                    opt(view.get("omitZeroBalances"))));
    }
    if (name == "get_income_history") {
        auto product = opt(view.get("product_symbol"));
        auto income_type = opt(view.get("incomeType"));
        VORN_CO_TRY(start, view.u64("startTime"));
        VORN_CO_TRY(end, view.u64("endTime"));
        VORN_CO_TRY(page, view.u64("page"));
        VORN_CO_TRY(limit, view.u64("limit"));
        co_return wrap(co_await send_get_income_history(std::move(product), std::move(income_type), start, end, page,
                                                        limit));
    }
    if (name == "get_futures_account_info") co_return wrap(co_await get_futures_account_info());
    if (name == "get_wallet_balance") co_return wrap(co_await send_get_wallet_balance(opt(view.get("quoteAsset"))));
    if (name == "get_funding_wallet") {
        co_return wrap(co_await send_get_funding_wallet(opt(view.get("asset")), opt(view.get("needBtcValuation"))));
    }

    if (name == "create_universal_transfer") {
        VORN_CO_TRY(type, view.required("type"));
        VORN_CO_TRY(asset, view.required("asset"));
        VORN_CO_TRY(amount, view.required("amount"));
        co_return wrap(co_await send_create_universal_transfer(std::string(type), std::string(asset),
                                                               std::string(amount), opt(view.get("fromSymbol")),
                                                               opt(view.get("toSymbol"))));
    }
    if (name == "get_universal_transfer_history") {
        VORN_CO_TRY(type, view.required("type"));
        VORN_CO_TRY(start, view.u64("startTime"));
        VORN_CO_TRY(end, view.u64("endTime"));
        VORN_CO_TRY(current, view.u64("current"));
        VORN_CO_TRY(size, view.u64("size"));
        co_return wrap(co_await send_get_universal_transfer_history(std::string(type), start, end, current, size,
                                                                    opt(view.get("fromSymbol")),
                                                                    opt(view.get("toSymbol"))));
    }

    struct SpotSigned {
        std::string_view name;
        HttpMethod method;
        std::string_view path;
        bool product_required;
    };
    static constexpr SpotSigned kSpotSigned[] = {
        {"get_allocations", HttpMethod::Get, "/api/v3/myAllocations", true},
        {"get_prevented_matches", HttpMethod::Get, "/api/v3/myPreventedMatches", true},
        {"get_order_rate_limit", HttpMethod::Get, "/api/v3/rateLimit/order", false},
        {"create_oco_order", HttpMethod::Post, "/api/v3/orderList/oco", true},
        {"create_oto_order", HttpMethod::Post, "/api/v3/orderList/oto", true},
        {"create_otoco_order", HttpMethod::Post, "/api/v3/orderList/otoco", true},
    };
    for (const auto& op : kSpotSigned) {
        if (name == op.name) {
            co_return wrap(co_await spot_signed_request(op.method, std::string(op.path), params, op.product_required));
        }
    }

    if (name == "create_futures_listen_key") co_return wrap(co_await create_futures_listen_key());
    if (name == "keep_alive_futures_listen_key") co_return wrap(co_await keep_alive_futures_listen_key());
    if (name == "close_futures_listen_key") co_return wrap(co_await close_futures_listen_key());

    co_return co_await order_private_request(name, params);
}

// The typed order operations: required names first, in table order, then the
// optional ones; "type_" carries the order type.
boost::asio::awaitable<MaybeResponse> BinanceClient::order_private_request(const std::string& name,
                                                                           const Params& params) const {
    const PublicParams view(params);
    auto get = [&](std::string_view n) { return opt(view.get(n)); };

    if (name == "place_order" || name == "test_order") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        VORN_CO_TRY(side, view.required("side"));
        VORN_CO_TRY(type, view.required("type_"));
        Params rest = view.without({"product_symbol", "side", "type_"});
        if (name == "place_order") {
            co_return wrap(co_await send_place_order(std::string(product), std::string(side), std::string(type),
                                                     std::move(rest)));
        }
        co_return wrap(co_await send_test_order(std::string(product), std::string(side), std::string(type),
                                                std::move(rest)));
    }
    // The limit, market and post-only shortcuts; an empty side is read from
    // the list, and only the market orders go without a price.
    enum class Shortcut { Limit, Market, PostOnly };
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
    for (const auto& op : kSided) {
        if (name != op.name) continue;
        VORN_CO_TRY(product, view.required("product_symbol"));
        std::string side(op.side);
        if (side.empty()) {
            VORN_CO_TRY(given, view.required("side"));
            side = given;
        }
        VORN_CO_TRY(quantity, view.required("quantity"));
        if (op.kind == Shortcut::Market) {
            co_return wrap(co_await send_place_market_order(std::string(product), std::move(side),
                                                            std::string(quantity), get("positionSide"),
                                                            get("reduceOnly"), get("newOrderRespType")));
        }
        VORN_CO_TRY(price, view.required("price"));
        if (op.kind == Shortcut::Limit) {
            co_return wrap(co_await send_place_limit_order(std::string(product), std::move(side),
                                                           std::string(quantity), std::string(price),
                                                           get("timeInForce").value_or("GTC"), get("positionSide"),
                                                           get("reduceOnly")));
        }
        co_return wrap(co_await send_place_post_only_limit_order(std::string(product), std::move(side),
                                                                 std::string(quantity), std::string(price),
                                                                 get("positionSide"), get("reduceOnly")));
    }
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
        co_return wrap(co_await order_lookup_request(method, std::string(product), get("orderId"),
                                                     get("origClientOrderId"), std::move(new_client_order_id),
                                                     std::move(cancel_restrictions)));
    }
    if (name == "get_open_orders") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        co_return wrap(
            co_await send_get_open_orders(std::string(product), get("orderId"), get("origClientOrderId")));
    }
    if (name == "get_all_open_orders") {
        co_return wrap(co_await send_get_all_open_orders(get("product_symbol"), get("market_type")));
    }
    if (name == "cancel_all_open_orders") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        co_return wrap(co_await cancel_all_open_orders(std::string(product)));
    }
    if (name == "get_all_orders" || name == "get_future_all_order") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        co_return wrap(co_await send_get_all_orders(std::string(product), get("orderId"), get("startTime"),
                                                    get("endTime"), get("limit")));
    }
    if (name == "get_account_trades") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        co_return wrap(co_await send_get_account_trades(std::string(product), get("orderId"), get("startTime"),
                                                        get("endTime"), get("fromId"), get("limit")));
    }
    if (name == "set_leverage") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        VORN_CO_TRY(leverage, view.required("leverage"));
        co_return wrap(co_await set_leverage(std::string(product), std::string(leverage)));
    }
    if (name == "get_future_position") co_return wrap(co_await send_get_future_position(get("product_symbol")));
    if (name == "place_futures_algo_order") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        VORN_CO_TRY(side, view.required("side"));
        VORN_CO_TRY(type, view.required("type_"));
        std::string algo_type = get("algoType").value_or("CONDITIONAL");
        Params rest = view.without({"product_symbol", "side", "type_", "algoType"});
        co_return wrap(co_await send_place_futures_algo_order(std::string(product), std::string(side),
                                                              std::string(type), std::move(algo_type),
                                                              std::move(rest)));
    }
    if (name == "get_futures_algo_order" || name == "cancel_futures_algo_order") {
        co_return wrap(co_await futures_algo_order_request(
            name == "get_futures_algo_order" ? HttpMethod::Get : HttpMethod::Delete, get("algoId"),
            get("clientAlgoId")));
    }
    if (name == "get_all_futures_algo_orders") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        co_return wrap(co_await send_get_all_futures_algo_orders(std::string(product), get("algoId"),
                                                                 get("startTime"), get("endTime"), get("limit")));
    }
    if (name == "get_all_open_futures_algo_orders") {
        co_return wrap(co_await send_get_all_open_futures_algo_orders(get("product_symbol"), get("algoType"),
                                                                      get("algoId")));
    }
    if (name == "cancel_all_open_futures_algo_orders") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        co_return wrap(co_await cancel_all_open_futures_algo_orders(std::string(product)));
    }
    co_return std::optional<ValidatedResponse>();
}

}  // namespace vorn::exchanges::binance
