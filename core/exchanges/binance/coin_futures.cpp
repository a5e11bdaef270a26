// The coin-margined futures family (tables/routes_coin_futures.json): market
// data, orders, balances and positions under "/dapi/v1". Symbols are the
// exchange's own (BTCUSD_PERP); the caller's list is sent unchanged once its
// checks pass.

#include <array>

#include "exchanges/binance/client.hpp"
#include "exchanges/binance/rules.hpp"

namespace vorn::exchanges::binance {

namespace {

constexpr std::array<std::string_view, 7> kOrderBookLimits = {"5", "10", "20", "50", "100", "500", "1000"};

Status public_checks(std::string_view name, const Params& params) {
    const PublicParams view(params);
    if (name == "get_coin_futures_trades") {
        VORN_TRY_VOID(coin_futures::ensure_native_symbol(params));
        return view.optional_u64_range("limit", 1, 1000);
    }
    if (name == "get_coin_futures_klines") {
        VORN_TRY_VOID(coin_futures::ensure_native_symbol(params));
        VORN_TRY_VOID(view.required("interval"));
        VORN_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
        return view.optional_u64_range("limit", 1, 1500);
    }
    if (name == "get_coin_futures_orderbook") {
        VORN_TRY_VOID(coin_futures::ensure_native_symbol(params));
        return view.optional_one_of("limit", kOrderBookLimits);
    }
    if (name == "get_coin_futures_funding_rate") {
        VORN_TRY_VOID(coin_futures::ensure_native_symbol(params));
        VORN_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
        return view.optional_u64_range("limit", 1, 1000);
    }
    if (name == "get_coin_futures_ticker" || name == "get_coin_futures_mark_price") {
        if (view.get("symbol") && view.get("pair")) return fail_message("symbol and pair cannot be sent together");
    }
    return {};
}

Status private_checks(std::string_view name, const Params& params) {
    const PublicParams view(params);
    if (name == "get_coin_futures_order" || name == "cancel_coin_futures_order") {
        VORN_TRY_VOID(coin_futures::ensure_native_symbol(params));
        if (!view.get("orderId") && !view.get("origClientOrderId")) {
            return fail_message("orderId or origClientOrderId is required");
        }
        return {};
    }
    if (name == "place_coin_futures_order") {
        VORN_TRY_VOID(coin_futures::ensure_native_symbol(params));
        VORN_TRY_VOID(view.required("side"));
        VORN_TRY_VOID(view.optional_one_of("side", {"BUY", "SELL"}));
        VORN_TRY(type, view.required("type"));
        VORN_TRY_VOID(view.optional_one_of("type", {"LIMIT", "MARKET"}));
        VORN_TRY_VOID(view.required("quantity"));
        VORN_TRY_VOID(coin_futures::positive(params, "quantity"));
        if (type == "LIMIT") {
            VORN_TRY_VOID(view.required("price"));
            VORN_TRY_VOID(coin_futures::positive(params, "price"));
            VORN_TRY_VOID(view.required("timeInForce"));
        }
        VORN_TRY_VOID(view.optional_one_of("timeInForce", {"GTC", "IOC", "FOK", "GTX"}));
        VORN_TRY_VOID(view.optional_one_of("positionSide", {"BOTH", "LONG", "SHORT"}));
        VORN_TRY_VOID(view.optional_bool("reduceOnly"));
        return view.optional_one_of("newOrderRespType", {"ACK", "RESULT"});
    }
    if (name == "get_coin_futures_open_orders") {
        if (view.get("symbol") && view.get("pair")) return fail_message("symbol and pair cannot be sent together");
        return {};
    }
    if (name == "cancel_all_coin_futures_orders") return coin_futures::ensure_native_symbol(params);
    return {};
}

}  // namespace

BinanceClient::Reply BinanceClient::coin_futures_public_request(const Entry& entry, Params params) const {
    const auto& row = *entry.row;
    VORN_CO_TRY_VOID(PublicParams(params).ensure_allowed(row.accepts));
    VORN_CO_TRY_VOID(public_checks(row.name, params));
    VORN_CO_TRY(market, row_market(row));
    co_return co_await request(market, row.method, std::string(row.path), std::move(params), false);
}

BinanceClient::Reply BinanceClient::coin_futures_request(const Entry& entry, Params params) const {
    return checked_row_request(entry, std::move(params), private_checks);
}

}  // namespace vorn::exchanges::binance
