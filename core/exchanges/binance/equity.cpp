// The equity (tokenized stock) family: orders, histories, minting and
// redeeming, conversion status, the trading disclaimer and the listen key.
// Every request goes to the equity endpoints on the spot host.

#include "exchanges/binance/checks.hpp"
#include "exchanges/binance/family_support.hpp"

namespace vorn::exchanges::binance {

using family::Reply;
using family::wrap;

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::equity_signed_request(
    Params params, std::string path, HttpMethod method, bool drop_product_symbol) const {
    const PublicParams view(params);
    Params out = params;
    if (drop_product_symbol) out = view.without({"product_symbol"});
    for (auto& [name, value] : out) {
        if (name == "convertType" || name == "orderType" || name == "side") value = family::ascii_upper(value);
    }
    if (drop_product_symbol) {
        if (auto product = view.get("product_symbol")) {
            VORN_CO_TRY(symbol, exchange_symbol(*product));
            out.emplace_back("symbol", std::move(symbol));
        }
    }
    co_return co_await request(BinanceMarket::Equity, method, std::move(path), std::move(out), true);
}

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::send_equity_order(Params params) const {
    VORN_CO_TRY_VOID(equity::validate_equity_order(params));
    const PublicParams view(params);
    VORN_CO_TRY(symbol, exchange_symbol(*view.get("product_symbol")));
    VORN_CO_TRY(side, params::normalize_order_side(*view.get("side")));
    Params out = view.without({"product_symbol", "side", "orderType"});
    out.emplace_back("symbol", std::move(symbol));
    out.emplace_back("side", std::move(side));
    out.emplace_back("orderType", family::ascii_upper(*view.get("orderType")));
    co_return co_await request(BinanceMarket::Equity, HttpMethod::Post, "/sapi/v1/equity/order/place", std::move(out),
                               true);
}

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::send_place_equity_order(std::string product_symbol,
                                                                                         std::string side,
                                                                                         std::string order_type,
                                                                                         Params params) const {
    Params pairs{{"product_symbol", std::move(product_symbol)},
                 {"side", std::move(side)},
                 {"orderType", std::move(order_type)}};
    for (auto& p : params) pairs.push_back(std::move(p));
    co_return co_await send_equity_order(std::move(pairs));
}

Reply BinanceClient::equity_private_request(const std::string& name, const Params& params) const {
    const PublicParams view(params);
    if (name == "place_equity_order") co_return wrap(co_await send_equity_order(params));

    struct Simple {
        std::string_view name;
        HttpMethod method;
        std::string_view path;
        std::initializer_list<std::string_view> allowed;
        std::string_view required;
    };
    static const Simple kSimple[] = {
        {"cancel_equity_order", HttpMethod::Post, "/sapi/v1/equity/order/cancel", {"orderId", "recvWindow"}, "orderId"},
        {"get_equity_order_detail", HttpMethod::Get, "/sapi/v1/equity/order/detail", {"orderId", "recvWindow"}, "orderId"},
        {"get_open_equity_orders", HttpMethod::Get, "/sapi/v1/equity/order/open-orders", {"recvWindow"}, {}},
        {"cancel_all_equity_orders", HttpMethod::Post, "/sapi/v1/equity/order/cancel-all", {"recvWindow"}, {}},
        {"sign_equity_disclaimer", HttpMethod::Post, "/sapi/v1/equity/account/disclaimer", {"recvWindow"}, {}},
    };
    for (const auto& op : kSimple) {
        if (name != op.name) continue;
        VORN_CO_TRY_VOID(view.ensure_allowed(op.allowed));
        if (!op.required.empty()) VORN_CO_TRY_VOID(view.required(op.required));
        co_return wrap(co_await equity_signed_request(params, std::string(op.path), op.method, false));
    }
    if (name == "get_equity_order_history") {
        VORN_CO_TRY_VOID(equity::validate_equity_order_history(params));
        co_return wrap(co_await equity_signed_request(params, "/sapi/v1/equity/order/history", HttpMethod::Get, true));
    }
    if (name == "get_equity_trade_history") {
        VORN_CO_TRY_VOID(equity::validate_equity_trade_history(params));
        co_return wrap(co_await equity_signed_request(params, "/sapi/v1/equity/trade/history", HttpMethod::Get, true));
    }
    if (name == "mint_equity_token") {
        VORN_CO_TRY_VOID(
            view.ensure_allowed({"underlyingAsset", "underlyingAssetAmount", "clientOrderId", "recvWindow"}));
        VORN_CO_TRY_VOID(view.required("underlyingAsset"));
        VORN_CO_TRY_VOID(equity::validate_positive_decimal(params, "underlyingAssetAmount"));
        co_return wrap(co_await equity_signed_request(params, "/sapi/v1/equity/tokenized/mint", HttpMethod::Post, false));
    }
    if (name == "redeem_equity_token") {
        VORN_CO_TRY_VOID(view.ensure_allowed({"tokenizedAsset", "tokenizedAssetAmount", "clientOrderId", "recvWindow"}));
        VORN_CO_TRY_VOID(view.required("tokenizedAsset"));
        VORN_CO_TRY_VOID(equity::validate_positive_decimal(params, "tokenizedAssetAmount"));
        co_return wrap(
            co_await equity_signed_request(params, "/sapi/v1/equity/tokenized/redeem", HttpMethod::Post, false));
    }
    if (name == "get_equity_convert_status") {
        VORN_CO_TRY_VOID(view.ensure_allowed({"issuerRequestId", "convertType", "recvWindow"}));
        VORN_CO_TRY_VOID(view.required("issuerRequestId"));
        VORN_CO_TRY_VOID(equity::validate_uppercase_value(params, "convertType", {"MINT", "REDEEM"}));
        co_return wrap(co_await equity_signed_request(params, "/sapi/v1/equity/tokenized/convert-status",
                                                      HttpMethod::Get, false));
    }
    if (name == "get_equity_convert_history") {
        VORN_CO_TRY_VOID(view.ensure_allowed({"startTime", "endTime", "lastId", "size", "recvWindow"}));
        VORN_CO_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
        VORN_CO_TRY_VOID(view.optional_u64_range("size", 1, 100));
        co_return wrap(
            co_await equity_signed_request(params, "/sapi/v1/equity/tokenized/history", HttpMethod::Get, false));
    }
    if (name == "create_or_renew_equity_listen_key") {
        VORN_CO_TRY_VOID(view.ensure_allowed({"recvWindow"}));
        co_return wrap(
            co_await timed_api_key_request(BinanceMarket::Equity, HttpMethod::Post, "/sapi/v1/equity/listenKey", params));
    }
    co_return family::decline();
}

}  // namespace vorn::exchanges::binance
