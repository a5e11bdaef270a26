// The named operations: the input contracts once per call, then one look-up
// in the public or private name index. Each index is built once per process
// from the tables and the hand-written families, in the order of the add
// calls below; the first entry of a name wins, so that order is the
// precedence between the sources.

#include "error/text.hpp"
#include "exchanges/binance/client.hpp"
#include "kit/input_contracts/input_contracts.hpp"

namespace vorn::exchanges::binance {

namespace {

using exchange::table::Auth;
using exchange::table::Row;

// public_request serves the unsigned rows and the key-only rows marked
// "public"; private_request every other row.
bool served_publicly(const Row& row) { return row.auth == Auth::Public || (row.auth == Auth::Key && row.flag("public")); }
bool served_privately(const Row& row) { return !served_publicly(row); }

// The rows of one hand-written family (tables/routes_<family>.json) that one
// of the two dispatchers serves.
auto family(std::string_view file, bool is_public) {
    return [file, is_public](const Row& row) { return row.file == file && served_publicly(row) == is_public; };
}

// The operations whose request depends on more than a row can say (the
// market of the product symbol, a market type): each family's code serves
// these names itself.
constexpr std::string_view kMarketNames[] = {"get_klines", "get_server_time"};
constexpr std::string_view kAccountNames[] = {
    "get_spot_fee_rates",       "get_futures_fee_rates",          "get_account_balance",
    "get_income_history",       "get_futures_account_info",       "get_wallet_balance",
    "get_funding_wallet",       "create_universal_transfer",      "get_universal_transfer_history",
    "create_futures_listen_key", "keep_alive_futures_listen_key", "close_futures_listen_key",
};
constexpr std::string_view kTradeNames[] = {
    "place_order",
    "test_order",
    "place_limit_order",
    "place_limit_buy_order",
    "place_limit_sell_order",
    "place_market_order",
    "place_market_buy_order",
    "place_market_sell_order",
    "place_post_only_limit_order",
    "place_post_only_limit_buy_order",
    "place_post_only_limit_sell_order",
    "get_order",
    "cancel_order",
    "get_open_orders",
    "get_all_open_orders",
    "cancel_all_open_orders",
    "get_all_orders",
    "get_future_all_order",
    "get_account_trades",
    "set_leverage",
    "get_future_position",
    "place_futures_algo_order",
    "get_futures_algo_order",
    "cancel_futures_algo_order",
    "get_all_futures_algo_orders",
    "get_all_open_futures_algo_orders",
    "cancel_all_open_futures_algo_orders",
};

}  // namespace

const BinanceClient::Index& BinanceClient::public_index() {
    static const Index index = [] {
        Index ix;
        ix.add_rows(schema_requests::request_tables::schemas(), served_publicly, &BinanceClient::catalog_request);
        ix.add_rows(schema_requests::endpoints::ENDPOINTS(), served_publicly, &BinanceClient::table_request);
        const auto& routes = family_routes();
        ix.add_rows(routes, family("routes_coin_futures", true), &BinanceClient::coin_futures_public_request);
        ix.add_rows(routes, family("routes_convert", true), &BinanceClient::convert_public_request);
        ix.add_rows(routes, family("routes_equity", true), &BinanceClient::equity_public_request);
        ix.add_rows(routes, family("routes_options", true), &BinanceClient::options_public_request);
        ix.add_rows(routes, family("routes_market", true), &BinanceClient::market_request);
        ix.add_family(kMarketNames, &BinanceClient::market_request);
        return ix;
    }();
    return index;
}

const BinanceClient::Index& BinanceClient::private_index() {
    static const Index index = [] {
        Index ix;
        ix.add_rows(schema_requests::request_tables::schemas(), served_privately, &BinanceClient::catalog_request);
        ix.add_rows(schema_requests::field_schemas::schemas(), served_privately, &BinanceClient::field_schema_request);
        ix.add_rows(schema_requests::endpoints::ENDPOINTS(), served_privately, &BinanceClient::table_request);
        const auto& routes = family_routes();
        ix.add_rows(routes, family("routes_batch", false), &BinanceClient::batch_request);
        ix.add_rows(routes, family("routes_trading_controls", false), &BinanceClient::trading_controls_request);
        ix.add_rows(routes, family("routes_portfolio_margin", false), &BinanceClient::portfolio_margin_request);
        ix.add_rows(routes, family("routes_coin_futures", false), &BinanceClient::coin_futures_request);
        ix.add_rows(routes, family("routes_convert", false), &BinanceClient::convert_request);
        ix.add_rows(routes, family("routes_subaccount", false), &BinanceClient::subaccount_request);
        ix.add_rows(routes, family("routes_staking", false), &BinanceClient::earn_request);
        ix.add_rows(routes, family("routes_loans", false), &BinanceClient::earn_request);
        ix.add_rows(routes, family("routes_simple_earn", false), &BinanceClient::earn_request);
        ix.add_rows(routes, family("routes_equity", false), &BinanceClient::equity_request);
        ix.add_rows(routes, family("routes_options", false), &BinanceClient::options_request);
        ix.add_rows(routes, family("routes_margin", false), &BinanceClient::margin_request);
        ix.add_family(kAccountNames, &BinanceClient::account_request);
        ix.add_rows(routes, family("routes_account", false), &BinanceClient::account_request);
        ix.add_family(kTradeNames, &BinanceClient::trade_request);
        return ix;
    }();
    return index;
}

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::public_request(std::string method_name,
                                                                                Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs("binance", method_name, params));
    const Entry* entry = public_index().find(method_name);
    if (!entry) co_return fail_message(concat("unsupported Binance public method: ", method_name));
    co_return co_await entry->call(*this, std::move(params));
}

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::private_request(std::string method_name,
                                                                                 Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs("binance", method_name, params));
    const Entry* entry = private_index().find(method_name);
    if (!entry) co_return fail_message(concat("unsupported Binance private method: ", method_name));
    co_return co_await entry->call(*this, std::move(params));
}

}  // namespace vorn::exchanges::binance
