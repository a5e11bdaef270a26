// The equity (tokenized stock) family (tables/routes_equity.json): quotes
// and symbols, orders, histories, minting and redeeming, conversion status,
// the trading disclaimer and the listen key. Every request goes to the equity
// endpoints on the spot host.

#include "exchanges/binance/client.hpp"
#include "exchanges/binance/rules.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::binance {

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::equity_signed_request(
    Params params, std::string path, HttpMethod method, bool drop_product_symbol) const {
    const PublicParams view(params);
    Params out = params;
    if (drop_product_symbol) out = view.without({"product_symbol"});
    for (auto& [name, value] : out) {
        if (name == "convertType" || name == "orderType" || name == "side") value = text::ascii_upper(value);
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
    out.emplace_back("orderType", text::ascii_upper(*view.get("orderType")));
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

BinanceClient::Reply BinanceClient::equity_public_request(const Entry& entry, Params params) const {
    const auto& row = *entry.row;
    const PublicParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed(row.accepts));
    Params query;
    const auto* product_field = row.field("product_symbol");
    if (product_field && product_field->required) VORN_CO_TRY_VOID(view.required("product_symbol"));
    if (auto product = view.get("product_symbol")) {
        VORN_CO_TRY(symbol, exchange_symbol(*product));
        query.emplace_back("symbol", std::move(symbol));
    }
    VORN_CO_TRY(market, row_market(row));
    co_return co_await api_key_request(market, row.method, std::string(row.path), std::move(query));
}

BinanceClient::Reply BinanceClient::equity_request(const Entry& entry, Params params) const {
    const auto& row = *entry.row;
    const std::string_view name = row.name;
    const PublicParams view(params);
    if (name == "place_equity_order") co_return co_await send_equity_order(std::move(params));
    if (name == "get_equity_order_history" || name == "get_equity_trade_history") {
        VORN_CO_TRY_VOID(name == "get_equity_order_history" ? equity::validate_equity_order_history(params)
                                                            : equity::validate_equity_trade_history(params));
        co_return co_await equity_signed_request(std::move(params), std::string(row.path), row.method, true);
    }

    VORN_CO_TRY_VOID(view.ensure_allowed(row.accepts));
    for (const auto& field : row.fields) {
        if (field.required) VORN_CO_TRY_VOID(view.required(field.name));
    }
    if (name == "mint_equity_token") {
        VORN_CO_TRY_VOID(equity::validate_positive_decimal(params, "underlyingAssetAmount"));
    } else if (name == "redeem_equity_token") {
        VORN_CO_TRY_VOID(equity::validate_positive_decimal(params, "tokenizedAssetAmount"));
    } else if (name == "get_equity_convert_status") {
        VORN_CO_TRY_VOID(equity::validate_uppercase_value(params, "convertType", {"MINT", "REDEEM"}));
    } else if (name == "get_equity_convert_history") {
        VORN_CO_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
        VORN_CO_TRY_VOID(view.optional_u64_range("size", 1, 100));
    }
    if (row.auth == exchange::table::Auth::Key) {
        // The listen key: the key header with a timestamp and window, unsigned.
        VORN_CO_TRY(market, row_market(row));
        co_return co_await timed_api_key_request(market, row.method, std::string(row.path), std::move(params));
    }
    co_return co_await equity_signed_request(std::move(params), std::string(row.path), row.method, false);
}

}  // namespace vorn::exchanges::binance
