// Named Bybit operations through the public and private dispatchers, on the
// simulated host: what reaches the wire for accepted calls, and the exact
// refusal (with nothing sent) for the others.

#include <gtest/gtest.h>

#include "exchanges/bybit/client.hpp"
#include "exchanges/bybit/rules.hpp"
#include "http/runtime.hpp"
#include "sim_bybit.hpp"

namespace vorn::exchanges::bybit {
namespace {

using namespace std::chrono_literals;
using test::bybit_sim::Seen;
using test::bybit_sim::SimBybit;

struct Case {
    const char* op;
    Params params;
    // Accepted: "METHOD path", then the query (GET) or the body (POST).
    // Refused: "" and the exact message.
    const char* wire;
    const char* detail;
};

class Dispatch : public ::testing::Test {
protected:
    SimBybit sim;
    BybitClient client = *BybitClient::with_base_url("bybit-test-key", "bybit-test-secret", 5000, false, 5s,
                                                     sim.base_url());

    void check(const std::vector<Case>& cases, bool is_private) {
        for (const auto& c : cases) {
            const auto before = sim.requests().size();
            auto r = http::block_on(is_private ? client.private_request(c.op, c.params)
                                               : client.public_request(c.op, c.params));
            const auto seen = sim.requests();
            if (std::string_view(c.wire).empty()) {
                ASSERT_FALSE(r.has_value()) << c.op << " was accepted";
                EXPECT_EQ(r.error().kind(), VornError::Kind::Message) << c.op;
                EXPECT_EQ(r.error().text(), c.detail) << c.op;
                EXPECT_EQ(seen.size(), before) << c.op << " sent a request";
                continue;
            }
            ASSERT_TRUE(r.has_value()) << c.op << ": " << r.error().display();
            ASSERT_EQ(seen.size(), before + 1) << c.op;
            const Seen& s = seen.back();
            EXPECT_EQ(s.method + " " + s.path, c.wire) << c.op;
            EXPECT_EQ(s.method == "GET" ? s.query : s.body, c.detail) << c.op;
            EXPECT_EQ(s.is_signed, is_private) << c.op;
            if (s.is_signed) EXPECT_TRUE(s.signature_ok) << c.op;
        }
    }
};

TEST_F(Dispatch, UnknownNamesAreRefusedWithTheirTexts) {
    check({{"get_ticker", {}, "", "unsupported Bybit public method: get_ticker"},
           {"get_klines", {}, "", "unsupported Bybit public method: get_klines"},
           // a private catalogue entry is not public, and a public one is not private
           {"get_api_key_info", {}, "", "unsupported Bybit public method: get_api_key_info"},
           {"get_fiat_reference_price", {{"symbol", "X"}}, "", "unsupported Bybit public method: get_fiat_reference_price"}},
          false);
    check({{"place_orders", {}, "", "unsupported Bybit private method: place_orders"},
           {"get_position", {}, "", "unsupported Bybit private method: get_position"},
           {"get_server_time", {}, "", "unsupported Bybit private method: get_server_time"},
           {"get_event_orderbook", {{"symbol", "X"}}, "", "unsupported Bybit private method: get_event_orderbook"},
           {"get_tickers", {}, "", "unsupported Bybit private method: get_tickers"}},
          true);
}

TEST_F(Dispatch, EndpointTableRows) {
    ASSERT_TRUE(http::block_on(client.public_request("get_server_time", {})).has_value());
    EXPECT_EQ(sim.time_requests(), 1);  // an unsigned GET with no query
    check({{"get_full_orderbook", {{"product_symbol", "BTC-USDT-SWAP"}, {"category", "linear"}},
            "GET /v5/market/full_orderbook", "category=linear&symbol=BTCUSDT"},
           {"get_full_orderbook", {{"product_symbol", "BTC-USDT-SWAP"}, {"symbol", "BTCUSDT"}, {"category", "linear"}},
            "", "Bybit: provide only one symbol parameter"},
           {"get_full_orderbook", {{"category", "linear"}}, "", "Bybit: symbol is required"},
           {"get_full_orderbook", {{"symbol", "BTCUSDT"}}, "", "missing required parameter: category"},
           {"get_rpi_orderbook", {{"symbol", "BTCUSDT"}, {"limit", "-1"}}, "", "Bybit: integer parameters must be nonnegative"},
           {"get_rpi_orderbook", {{"symbol", "BTCUSDT"}, {"limit", "+5"}}, "GET /v5/market/rpi_orderbook",
            "limit=%2B5&symbol=BTCUSDT"},
           {"get_rpi_orderbook", {{"symbol", "BTCUSDT"}, {"limit", "51"}}, "", "Bybit: limit is outside the documented range"},
           {"get_fee_group_info", {{"productType", "spot"}}, "", "Bybit: productType must be contract"},
           {"get_option_base_coins", {{"underlyingType", "0,4"}}, "GET /v5/market/option-base-coins", "underlyingType=0%2C4"},
           {"get_option_base_coins", {{"underlyingType", "0,,1"}}, "", "Bybit: invalid underlyingType"},
           {"get_announcements", {{"locale", "en-US"}, {"limit", "5000"}}, "GET /v5/announcements/index",
            "limit=5000&locale=en-US"},
           {"get_announcements", {{"locale", "en-US"}, {"page", "0"}}, "", "Bybit: invalid pagination value"}},
          false);
    check({{"set_delta_mode", {{"deltaEnable", "1"}, {"cursor", "x"}}, "", "Bybit: unknown, duplicate or empty parameter"},
           {"set_delta_mode", {{"deltaEnable", " "}}, "", "Bybit: unknown, duplicate or empty parameter"},
           {"set_delta_mode", {{"deltaEnable", "1"}, {"deltaEnable", "1"}}, "", "Bybit: unknown, duplicate or empty parameter"},
           {"set_delta_mode", {{"deltaEnable", "2"}}, "", "Bybit: deltaEnable must be 0 or 1"},
           {"set_delta_mode", {{"deltaEnable", "1"}}, "POST /v5/account/set-delta-mode", R"({"deltaEnable":"1"})"},
           {"sign_trading_agreement", {{"categoryV2", "1"}, {"agree", "true"}}, "POST /v5/user/agreement",
            R"({"categoryV2":1,"agree":true})"},
           {"sign_trading_agreement", {{"categoryV2", "1"}, {"agree", "TRUE"}}, "",
            "Bybit: agreement requires agree=true and categoryV2=1 or 2"},
           {"get_coin_greeks", {{"category", "linear"}}, "", "Bybit: unknown, duplicate or empty parameter"},
           {"get_delivery_records", {{"category", "spot"}}, "", "Bybit: unsupported category"},
           {"get_delivery_records", {{"category", "Linear"}}, "", "Bybit: unsupported category"},
           {"get_delivery_records", {{"category", "linear"}, {"product_symbol", "BTC-USDT-SWAP"}, {"limit", "10"}},
            "GET /v5/asset/delivery-record", "category=linear&limit=10&symbol=BTCUSDT"},
           {"get_delivery_records", {{"category", "linear"}, {"startTime", "10"}, {"endTime", "5"}}, "",
            "Bybit: invalid history time range"},
           {"get_closed_option_positions", {{"category", "option"}, {"startTime", "0"}, {"endTime", "604800000"}},
            "GET /v5/position/get-closed-positions", "category=option&endTime=604800000&startTime=0"},
           {"get_closed_option_positions", {{"category", "option"}, {"startTime", "0"}, {"endTime", "604800001"}}, "",
            "Bybit: history time range must not exceed seven days"},
           {"get_pre_upgrade_order_history", {{"category", "linear"}, {"startTime", "0"}}, "",
            "Bybit: startTime and endTime must be supplied together"},
           {"crypto_loan_fixed_fully_repay", {}, "", "Bybit: loanId or loanCurrency is required"},
           {"crypto_loan_fixed_fully_repay", {{"loanId", "7"}}, "POST /v5/crypto-loan-fixed/fully-repay", R"({"loanId":"7"})"},
           {"crypto_loan_common_max_loan", {{"currency", "USDT"}, {"collateralList", R"([{"ccy":"BTC","amount":"0.5"}])"}},
            "POST /v5/crypto-loan-common/max-loan", R"({"currency":"USDT","collateralList":[{"ccy":"BTC","amount":"0.5"}]})"},
           {"crypto_loan_fixed_borrow",
            {{"orderCurrency", "USDT"}, {"orderAmount", "10"}, {"annualRate", "0.01"}, {"term", "7"},
             {"collateralList", R"([{"currency":"BTC","amount":"1","x":1}])"}},
            "", "Bybit: collateral requires currency and amount"},
           {"crypto_loan_fixed_borrow",
            {{"orderCurrency", "USDT"}, {"orderAmount", "10"}, {"annualRate", "0.01"}, {"term", "7"},
             {"collateralList", R"([{"currency":"BTC","amount":"0"}])"}},
            "", "Bybit: collateral amount must be a positive decimal string"},
           {"crypto_loan_fixed_borrow",
            {{"orderCurrency", "USDT"}, {"orderAmount", "10"}, {"annualRate", "0.01"}, {"term", "7"},
             {"collateralList", R"([{"currency":"BTC","amount":"1"},{"currency":"BTC","amount":"2"}])"}},
            "", "Bybit: duplicate collateral currency"},
           {"set_collateral_coin", {{"coin", "USDT"}, {"collateralSwitch", "ON"}}, "",
            "Bybit: collateral coin must be uppercase and configurable; switch must be ON/OFF"},
           {"set_collateral_coin", {{"coin", "BTC"}, {"collateralSwitch", "on"}}, "",
            "Bybit: collateral coin must be uppercase and configurable; switch must be ON/OFF"},
           {"set_collateral_coin", {{"coin", "BTC"}, {"collateralSwitch", "ON"}}, "POST /v5/account/set-collateral-switch",
            R"({"coin":"BTC","collateralSwitch":"ON"})"},
           {"batch_set_collateral_coins",
            {{"request", R"([{"coin":"BTC","collateralSwitch":"ON"},{"coin":"BTC","collateralSwitch":"OFF"}])"}}, "",
            "Bybit: duplicate collateral coin"},
           {"set_api_rate_limits", {{"list", R"([{"uids":"1,2","bizType":"SPOT","rate":"10"}])"}}, "",
            "Bybit: rate limit entries require UIDs, bizType and a positive integer rate"},
           {"set_api_rate_limits", {{"list", R"([{"uids":"1,,2","bizType":"SPOT","rate":10}])"}}, "",
            "Bybit: rate limit entries require UIDs, bizType and a positive integer rate"},
           {"set_api_rate_limits", {{"list", R"([{"uids":"1,2","bizType":"SPOT","rate":10}])"}},
            "POST /v5/apilimit/set", R"({"list":[{"uids":"1,2","bizType":"SPOT","rate":10}]})"},
           {"request_small_balance_quote",
            {{"accountType", "eb_convert_uta"}, {"fromCoinList", R"(["BTC","btc"])"}, {"toCoin", "USDT"}}, "",
            "Bybit: coins must be uppercase strings"},
           {"request_small_balance_quote",
            {{"accountType", "eb_convert_uta"}, {"fromCoinList", R"(["BTC","USDT"])"}, {"toCoin", "USDT"}}, "",
            "Bybit: duplicate source coin or source equals target"},
           {"create_sub_account", {{"username", "abcdef"}, {"memberType", "1"}}, "",
            "Bybit: username requires 6..16 letters and digits"},
           {"create_sub_account", {{"username", "abc123"}, {"memberType", "1"}, {"password", "Abcdef1"}}, "",
            "Bybit: password requires 8..30 characters with upper/lowercase letters and digits"},
           {"create_sub_account", {{"username", "abc123"}, {"memberType", "1"}, {"password", "Abcdef12"}},
            "POST /v5/user/create-sub-member", R"({"username":"abc123","memberType":1,"password":"Abcdef12"})"},
           {"move_positions",
            {{"fromUid", "1"}, {"toUid", "2"},
             {"list", R"([{"category":"linear","symbol":"BTCUSDT","price":"1","side":"buy","qty":"1"}])"}},
            "", "Bybit: invalid move leg category or side"},
           {"submit_deposit_information", {{"depositId", "1"}}, "", "missing required parameter: questionnaire"},
           {"request_convert_quote",
            {{"accountType", "eb_convert_funding"}, {"fromCoin", "BTC"}, {"toCoin", "BTC"}, {"requestCoin", "BTC"},
             {"requestAmount", "1"}},
            "", "Bybit: requestCoin must equal fromCoin, and toCoin must differ"},
           {"get_funding_account_history", {{"createTimeFrom", "0"}, {"createTimeTo", "604801"}}, "",
            "Bybit: funding history range must not exceed seven days"}},
          true);
}

TEST_F(Dispatch, FieldSchemaEntries) {
    check({{"get_event_orderbook", {{"symbol", "ABC"}}, "GET /v5/event/orderbook", "symbol=ABC"},
           {"request_grid_validate_input",
            {{"symbol", "BTCUSDT"}, {"cell_number", "10"}, {"min_price", "1"}, {"max_price", "2"}},
            "POST /v5/grid/validate-input", R"({"symbol":"BTCUSDT","cell_number":10,"min_price":"1","max_price":"2"})"}},
          false);
    const Params base = {{"symbol", "AAPLX"}, {"quoteToken", "USDT"}, {"orderTime", "1"}, {"requestId", "r1"}};
    auto stock = [&](Params extra) {
        Params p = base;
        for (auto& e : extra) p.push_back(e);
        return p;
    };
    check({{"get_fiat_reference_price", {{"symbol", "BTC-USD"}}, "GET /v5/fiat/reference-price", "symbol=BTC-USD"},
           {"get_affiliate_aff_user_list", {{"needDeposit", "true"}}, "GET /v5/affiliate/aff-user-list",
            "needDeposit=true"},
           {"create_withdrawal",
            {{"coin", "USDT"}, {"address", "a"}, {"amount", "10"}, {"timestamp", "1"}, {"accountType", "FUND"}}, "",
            "Bybit: chain is required"},
           {"create_withdrawal",
            {{"coin", "USDT"}, {"address", "a"}, {"amount", "1e3"}, {"timestamp", "1"}, {"accountType", "FUND"},
             {"forceChain", "2"}},
            "", "Bybit: amount requires a positive plain decimal string"},
           {"create_withdrawal",
            {{"coin", "USDT"}, {"address", "a"}, {"amount", "10"}, {"timestamp", "1"}, {"accountType", "FUND"},
             {"forceChain", "2"}},
            "POST /v5/asset/withdraw/create",
            R"({"coin":"USDT","address":"a","amount":"10","timestamp":1,"accountType":"FUND","forceChain":2})"},
           {"place_stock_order", stock({{"side", "Buy"}, {"type", "MARKET"}, {"notional", "5"}, {"timeInForce", "GTC"}}),
            "POST /v5/rwa/stocks/order",
            R"({"symbol":"AAPLX","quoteToken":"USDT","orderTime":1,"requestId":"r1","side":"Buy","type":"MARKET","notional":"5","timeInForce":"GTC"})"},
           {"place_stock_order", stock({{"side", "SELL"}, {"type", "MARKET"}, {"notional", "5"}, {"timeInForce", "GTC"}}), "", "Bybit: qty is required"},
           {"place_stock_order", stock({{"side", "Buy"}, {"type", "LIMIT"}, {"qty", "1"}, {"notional", "5"}, {"timeInForce", "GTC"}}), "",
            "Bybit: qty and notional are mutually exclusive"},
           {"place_stock_order", stock({{"side", "Buy"}, {"type", "LIMIT"}, {"qty", "1"}, {"timeInForce", "GTC"}}), "", "Bybit: limitPrice is required"},
           {"place_stock_order", stock({{"side", "Buy"}, {"type", "STOP_LIMIT"}, {"qty", "1"}, {"limitPrice", "1"}, {"timeInForce", "GTC"}}), "",
            "Bybit: stopPrice is required"},
           {"place_stock_order",
            stock({{"side", "Buy"}, {"type", "MARKET"}, {"notional", "5"}, {"tradingSession", "24H"}, {"timeInForce", "GTC"}}), "",
            "Bybit: 24H trading requires a limit order"},
           {"place_stock_order",
            stock({{"side", "SELL"}, {"type", "LIMIT"}, {"qty", "1"}, {"limitPrice", "1"}, {"timeInForce", "IOC"}}), "",
            "Bybit: SELL does not support IOC"}},
          true);
}

TEST_F(Dispatch, MarketOperations) {
    check({{"get_tickers", {{"category", "spot"}, {"product_symbol", "BTCUSDT"}}, "GET /v5/market/tickers",
            "category=spot&symbol=BTCUSDT"},
           {"get_tickers", {{"product_symbol", "BTC-USDT-SPOT"}}, "GET /v5/market/tickers", "category=spot&symbol=BTCUSDT"},
           {"get_tickers", {{"product_symbol", "BTC-USD-SWAP"}, {"category", "linear"}}, "GET /v5/market/tickers",
            "category=inverse&symbol=BTCUSD"},
           {"get_kline", {{"product_symbol", "ETH-USDT-SWAP"}, {"interval", "15m"}, {"startTime", "1"}, {"endTime", "2"}},
            "GET /v5/market/kline", "category=linear&end=2&interval=15&start=1&symbol=ETHUSDT"},
           {"get_kline", {{"symbol", "ETHUSDT"}, {"interval", "1H"}}, "", "timeframe not supported"},
           {"get_premium_index_price_kline", {{"symbol", "BTCUSDT"}, {"interval", "1h"}, {"category", "inverse"}}, "",
            "category is not supported by this price kline endpoint"},
           {"get_premium_index_price_kline", {{"symbol", "BTCUSDT"}, {"interval", "1h"}},
            "GET /v5/market/premium-index-price-kline", "interval=60&symbol=BTCUSDT"},
           {"get_mark_price_kline", {{"symbol", "BTC-27DEC24-100000-C"}, {"interval", "1d"}, {"category", "option"}, {"limit", "600"}},
            "", "limit must be 1..=500"},
           {"get_mark_price_kline", {{"symbol", "BTCUSDT"}, {"interval", "1d"}, {"category", "linear"}, {"limit", "0"}}, "",
            "limit must be 1..=1000"},
           {"get_index_price_kline", {{"symbol", "BTCUSDT"}, {"interval", "1d"}, {"startTime", "2000"}, {"endTime", "1000"}},
            "", "start must not exceed end"},
           {"get_index_price_kline", {{"symbol", "BTCUSDT"}, {"interval", "1d"}, {"startTime", "x"}}, "", "invalid start"},
           {"get_index_price_kline", {{"symbol", "BTCUSDT"}}, "", "missing required parameter: interval"},
           {"get_adl_alert", {{"category", "linear"}, {"symbol", "BTCUSDT"}}, "GET /v5/market/adlAlert", "symbol=BTCUSDT"},
           {"get_risk_limit", {{"product_symbol", "BTC-USD-SWAP"}}, "GET /v5/market/risk-limit", "symbol=BTCUSD"},
           {"get_insurance_pool", {{"coin", "BTC"}, {"x", "y"}}, "GET /v5/market/insurance", "coin=BTC&x=y"}},
          false);
}

TEST_F(Dispatch, PublicProductFamilies) {
    check({{"get_byusdt_product", {{"coin", "USDT"}, {"foo", "1"}}, "GET /v5/earn/token/product", "coin=BYUSDT"},
           {"get_byusdt_apr_history", {{"range", "2"}, {"coin", "X"}}, "GET /v5/earn/token/history-apr", "coin=BYUSDT&range=2"},
           {"get_byusdt_apr_history", {{"range", "12"}}, "", "range must be 1, 2, or 3"},
           {"get_byusdt_apr_history", {}, "", "missing required parameter: range"},
           {"get_hold_to_earn_products", {{"a", "b"}}, "GET /v5/earn/hold-to-earn/product", ""},
           {"get_launchpool_projects", {}, "", "missing required parameter: status"},
           {"get_launchpool_projects", {{"status", "3"}}, "", "status must be 0, 1, or 2"},
           {"get_launchpool_projects", {{"status", "0"}, {"limit", "11"}}, "", "limit must be between 1 and 10"},
           {"get_launchpool_projects", {{"status", "x"}}, "", "invalid status: invalid digit found in string"},
           {"get_spread_orderbook", {{"symbol", "   "}}, "", "missing required parameter: symbol"},
           {"get_spread_orderbook", {{"symbol", "S"}, {"limit", "26"}}, "", "Bybit spread limit must be from 1 to 25"},
           {"get_spread_instruments", {{"limit", "5.0"}}, "", "Bybit spread limit must be an integer"},
           {"get_earn_products", {{"category", "flexibleSaving"}}, "", "category must be one of FlexibleSaving, OnChain"},
           {"get_earn_apr_history",
            {{"productId", "1"}, {"category", "FlexibleSaving"}, {"startTime", "0"}, {"endTime", "15724800000"}},
            "GET /v5/earn/apr-history", "category=FlexibleSaving&endTime=15724800000&productId=1&startTime=0"},
           {"get_earn_apr_history",
            {{"productId", "1"}, {"category", "FlexibleSaving"}, {"startTime", "0"}, {"endTime", "15724800001"}}, "",
            "APR history range must be ordered and no longer than 182 days"},
           {"get_advanced_earn_products", {{"category", "DualAsset"}}, "",
            "category must be one of DualAssets, SmartLeverage, DoubleWin, DiscountBuy"},
           // Bybit's v5 times are milliseconds: 180 days are 15,552,000,000 of them.
           {"get_rwa_earn_nav_chart", {{"productId", "3"}, {"startTime", "0"}, {"endTime", "15552000000"}},
            "GET /v5/earn/rwa/nav-chart", "endTime=15552000000&productId=3&startTime=0"},
           {"get_rwa_earn_nav_chart", {{"productId", "3"}, {"startTime", "0"}, {"endTime", "15552000001"}}, "",
            "time range must be ordered and no more than 180 days"},
           {"get_rwa_earn_nav_chart", {{"productId", "0"}}, "", "productId must be positive"}},
          false);
}

TEST_F(Dispatch, OrdersAndPositions) {
    check({{"place_order",
            {{"product_symbol", "BTC-USDT-SWAP"}, {"side", " SELL "}, {"orderType", "Limit"}, {"qty", "0.010"},
             {"price", "25000"}, {"positionIdx", "7"}, {"reduceOnly", "TRUE"}},
            "POST /v5/order/create",
            R"({"category":"linear","symbol":"BTCUSDT","side":"Sell","orderType":"Limit","qty":"0.010","price":"25000","positionIdx":7,"reduceOnly":true})"},
           // A native symbol keeps the caller's category: a spot order stays spot.
           {"place_order", {{"product_symbol", "BTCUSDT"}, {"category", "spot"}, {"side", "buy"}, {"orderType", "Market"}, {"qty", "1"}},
            "POST /v5/order/create", R"({"category":"spot","symbol":"BTCUSDT","side":"Buy","orderType":"Market","qty":"1"})"},
           {"place_order", {{"product_symbol", "BTCUSDT"}, {"side", "short"}, {"orderType", "Market"}, {"qty", "1"}}, "",
            "Unknown order side: \"short\""},
           {"place_limit_buy_order",
            {{"product_symbol", "BTC-USDT-SPOT"}, {"side", "Sell"}, {"orderType", "Market"}, {"qty", "1"}, {"price", "2"}},
            "POST /v5/order/create", R"({"category":"spot","symbol":"BTCUSDT","side":"Buy","orderType":"Limit","qty":"1","price":"2"})"},
           {"place_post_only_limit_order",
            {{"product_symbol", "ETHUSDT"}, {"side", "Buy"}, {"qty", "1"}, {"price", "2"}, {"timeInForce", "IOC"}},
            "POST /v5/order/create",
            R"({"category":"linear","symbol":"ETHUSDT","side":"Buy","orderType":"Limit","qty":"1","price":"2","timeInForce":"PostOnly"})"},
           {"amend_order", {{"product_symbol", "X"}}, "", "one of orderId, orderLinkId is required"},
           {"cancel_order", {{"orderId", "1"}, {"category", "spot"}, {"product_symbol", "BTC-USD-SWAP"}},
            "POST /v5/order/cancel", R"({"category":"inverse","symbol":"BTCUSD","orderId":"1"})"},
           {"cancel_order", {{"orderLinkId", "a"}, {"category", "spot"}, {"product_symbol", "ETHUSDT"}},
            "POST /v5/order/cancel", R"({"category":"spot","symbol":"ETHUSDT","orderLinkId":"a"})"},
           {"amend_order", {{"orderId", "9"}, {"category", "spot"}, {"product_symbol", "ETHUSDT"}, {"price", "3"}},
            "POST /v5/order/amend", R"({"category":"spot","symbol":"ETHUSDT","orderId":"9","price":"3"})"},
           {"cancel_all_orders", {{"category", "LINEAR"}}, "",
            "one of product_symbol, baseCoin, settleCoin is required for Bybit linear or inverse cancel-all"},
           {"cancel_all_orders", {{"category", "option"}}, "POST /v5/order/cancel-all", R"({"category":"option"})"},
           {"set_disconnected_cancel_all", {{"timeWindow", "10"}}, "POST /v5/order/disconnected-cancel-all",
            R"({"timeWindow":10})"},
           {"get_open_orders", {}, "GET /v5/order/realtime", "category=linear&limit=20&settleCoin=USDT"},
           {"get_open_orders", {{"category", "SPOT"}}, "GET /v5/order/realtime", "category=SPOT&limit=20"},
           {"get_execution_list", {}, "GET /v5/execution/list", "category=linear&limit=50"},
           {"get_order_history", {}, "GET /v5/order/history", "category=linear"},
           {"get_borrow_quota", {{"product_symbol", "BTC-USDT-SPOT"}, {"side", "BUY"}}, "GET /v5/order/spot-borrow-check",
            "category=spot&side=Buy&symbol=BTCUSDT"},
           {"set_leverage", {{"product_symbol", "BTC-USDT-SWAP"}, {"leverage", "5"}}, "POST /v5/position/set-leverage",
            R"({"category":"linear","symbol":"BTCUSDT","buyLeverage":"5","sellLeverage":"5"})"},
           {"set_leverage", {}, "", "missing required parameter: product_symbol"},
           {"get_closed_pnl", {}, "GET /v5/position/closed-pnl", "category=linear&limit=20"},
           {"get_positions", {{"category", "spot"}}, "GET /v5/position/list", "category=spot&limit=20"},
           {"set_trading_stop", {{"product_symbol", "BTC-USDT-SWAP"}, {"tpslMode", "full"}}, "",
            "Bybit tpslMode must be Full or Partial"},
           {"set_trading_stop", {{"product_symbol", "BTC-USDT-SWAP"}, {"tpslMode", "Full"}, {"trailingStop", "0"}}, "",
            "missing required parameter: positionIdx"},
           {"add_position_margin", {{"product_symbol", "BTC-USDT-SWAP"}, {"margin", "1.23456"}}, "",
            "Bybit margin must be a nonzero decimal with at most 4 places"},
           {"add_position_margin", {{"product_symbol", "BTC-USDT-SWAP"}, {"margin", "-0.5"}}, "POST /v5/position/add-margin",
            R"({"category":"linear","symbol":"BTCUSDT","margin":"-0.5"})"},
           {"set_auto_add_margin", {{"product_symbol", "BTC-USDT-SPOT"}, {"autoAddMargin", "1"}}, "",
            "Bybit auto-add margin supports linear contracts only"},
           {"switch_position_mode", {{"coin", "USDT"}, {"mode", "3"}}, "POST /v5/position/switch-mode",
            R"({"category":"linear","mode":3,"coin":"USDT"})"}},
          true);
    // Batches are sent as given, entries uncounted.
    std::string entries = "[";
    for (int i = 0; i < 30; ++i) entries += std::string(i ? "," : "") + R"({"symbol":"BTCUSDT"})";
    entries += "]";
    auto batch = http::block_on(client.private_request("place_batch_order", {{"request", entries}}));
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(sim.requests().back().body, R"({"category":"linear","request":)" + entries + "}");
}

// A value that an operation checks itself gets that operation's answer, not
// a blanket rule in front of it: what it accepts is sent as given, and what
// it refuses is refused with its own text.
TEST_F(Dispatch, OperationsAnswerForTheValuesTheyCheck) {
    check({{"set_spot_margin_leverage", {{"leverage", "+10"}}, "POST /v5/spot-margin-trade/set-leverage", R"({"leverage":"+10"})"},
           {"set_spot_margin_leverage", {{"leverage", "abc"}}, "", "spot margin leverage must be an integer from 2 to 10"},
           {"set_spot_margin_leverage", {{"leverage", "0"}}, "", "spot margin leverage must be an integer from 2 to 10"},
           {"set_trading_stop",
            {{"product_symbol", "BTC-USDT-SWAP"}, {"tpslMode", "Full"}, {"positionIdx", "0"}, {"trailingStop", ""}},
            "POST /v5/position/trading-stop",
            R"({"category":"linear","symbol":"BTCUSDT","tpslMode":"Full","positionIdx":0,"trailingStop":""})"},
           {"place_spread_order", {{"symbol", "SOLUSDT_SOL/USDT"}, {"side", "Buy"}, {"orderType", "Market"}, {"qty", "0"}}, "",
            "Bybit spread qty must be positive"},
           {"place_spread_order", {{"symbol", "SOLUSDT_SOL/USDT"}, {"side", "Buy"}, {"orderType", "Market"}, {"qty", "1e-3"}},
            "POST /v5/spread/order/create", R"({"symbol":"SOLUSDT_SOL/USDT","side":"Buy","orderType":"Market","qty":"1e-3"})"},
           {"amend_spread_order", {{"symbol", "X"}, {"orderId", "1"}, {"qty", "-1"}}, "", "Bybit spread qty must be positive"},
           {"get_spread_max_qty", {{"symbol", "X"}, {"side", "1"}, {"orderPrice", " "}}, "",
            "missing required parameter: orderPrice"},
           {"crypto_loan_fixed_borrow",
            {{"orderCurrency", "USDT"}, {"orderAmount", "10"}, {"annualRate", "0.01"}, {"term", "7"}, {"collateralList", "BTC"}},
            "", "Bybit: collateralList must be an array"},
           {"crypto_loan_fixed_borrow",
            {{"orderCurrency", "USDT"}, {"orderAmount", "10"}, {"annualRate", "0.01"}, {"term", "7"},
             {"collateralList", R"({"currency":"BTC","amount":"1"})"}},
            "", "Bybit: collateralList must be an array"},
           {"crypto_loan_repay", {{"orderId", "1"}, {"amount", ""}}, "", "Bybit: unknown, duplicate or empty parameter"},
           {"buy_alpha_prediction",
            {{"amount", " "}, {"tokenId", "t"}, {"payTokenCode", "USDT"}, {"orderType", "1"}, {"slippage", "0.1"}, {"eventId", "e"}},
            "", "amount: required parameter is empty"},
           {"request_convert_quote",
            {{"accountType", "eb_convert_funding"}, {"fromCoin", "BTC"}, {"toCoin", "USDT"}, {"requestCoin", "BTC"},
             {"requestAmount", "0"}},
            "", "Bybit: requestAmount must be positive"},
           {"move_positions",
            {{"fromUid", "1"}, {"toUid", "2"},
             {"list", R"([{"category":"linear","symbol":"BTCUSDT","price":"0","side":"Buy","qty":"1"}])"}},
            "", "Bybit: move leg price and qty must be positive decimal strings"},
           {"add_position_margin", {{"product_symbol", "BTC-USDT-SWAP"}, {"margin", "+1"}}, "",
            "Bybit margin must be a nonzero decimal with at most 4 places"},
           {"add_liquidity_mining", {{"productId", "1"}, {"orderLinkId", "a"}, {"quoteAmount", "0"}}, "",
            "quoteAmount must be a positive number"},
           {"place_fixed_earn_order", {{"category", "FundPool"}, {"amount", "abc"}}, "", "amount must be a positive number"},
           {"place_earn_order",
            {{"category", "FlexibleSaving"}, {"orderType", "Stake"}, {"accountType", "FUND"}, {"amount", "1e2"}, {"coin", "USDT"},
             {"productId", "9"}, {"orderLinkId", "l1"}},
            "POST /v5/earn/place-order",
            R"({"category":"FlexibleSaving","orderType":"Stake","accountType":"FUND","amount":"1e2","coin":"USDT","productId":"9","orderLinkId":"l1"})"},
           {"create_strategy",
            {{"product_symbol", "BTC-USDT-SWAP"}, {"side", "Buy"}, {"strategyType", "twap"}, {"size", "1e1"}, {"duration", "600"}},
            "POST /v5/strategy/create",
            R"({"category":"UTA_USDT","side":"Buy","strategyType":"twap","size":"1e1","duration":600,"symbol":"BTCUSDT"})"},
           {"create_strategy", {{"product_symbol", "BTC-USDT-SWAP"}, {"chaseDistance", " "}}, "",
            "strategy parameters must not be empty"}},
          true);
    // A batch that is not JSON gets the batch's own JSON message.
    auto batch = http::block_on(client.private_request("place_batch_order", {{"request", "[{"}}));
    ASSERT_FALSE(batch.has_value());
    EXPECT_TRUE(batch.error().text().starts_with("invalid JSON parameter request: ")) << batch.error().text();
}

// Without a product table a product symbol names its category, whatever
// category the caller adds: BTC-USDT-SWAP is linear. Only a native symbol,
// which does not tell its category, takes the caller's.
TEST_F(Dispatch, AProductSymbolKeepsItsCategoryOverTheCallers) {
    check({{"place_order",
            {{"product_symbol", "BTC-USDT-SWAP"}, {"category", "spot"}, {"side", "buy"}, {"orderType", "Market"}, {"qty", "1"}},
            "POST /v5/order/create", R"({"category":"linear","symbol":"BTCUSDT","side":"Buy","orderType":"Market","qty":"1"})"},
           {"place_limit_sell_order",
            {{"category", "inverse"}, {"product_symbol", "ETH-USDT-SWAP"}, {"qty", "1"}, {"price", "2"}},
            "POST /v5/order/create", R"({"category":"linear","symbol":"ETHUSDT","side":"Sell","orderType":"Limit","qty":"1","price":"2"})"},
           {"cancel_order", {{"orderId", "1"}, {"category", "spot"}, {"product_symbol", "BTC-USDT-SWAP"}},
            "POST /v5/order/cancel", R"({"category":"linear","symbol":"BTCUSDT","orderId":"1"})"},
           {"amend_order", {{"orderLinkId", "a"}, {"category", "spot"}, {"product_symbol", "BTC-USDT-SWAP"}, {"qty", "2"}},
            "POST /v5/order/amend", R"({"category":"linear","symbol":"BTCUSDT","orderLinkId":"a","qty":"2"})"},
           {"cancel_order", {{"orderId", "1"}, {"category", "linear"}, {"product_symbol", "BTC-USDT-SPOT"}},
            "POST /v5/order/cancel", R"({"category":"spot","symbol":"BTCUSDT","orderId":"1"})"}},
          true);
    check({{"get_tickers", {{"product_symbol", "ETH-USDT-SWAP"}, {"category", "inverse"}}, "GET /v5/market/tickers",
            "category=linear&symbol=ETHUSDT"},
           {"get_tickers", {{"category", "inverse"}, {"symbol", "ETH-USDT-SWAP"}}, "GET /v5/market/tickers",
            "category=linear&symbol=ETHUSDT"},
           {"get_kline", {{"category", "spot"}, {"product_symbol", "BTC-USDT-SWAP"}, {"interval", "1h"}}, "GET /v5/market/kline",
            "category=linear&interval=60&symbol=BTCUSDT"},
           {"get_orderbook", {{"category", "spot"}, {"product_symbol", "BTCUSDT"}}, "GET /v5/market/orderbook",
            "category=spot&symbol=BTCUSDT"}},
          false);
}

TEST_F(Dispatch, AccountAssetAndSpotMargin) {
    check({{"get_wallet_balance", {{"accountType", "CONTRACT"}}, "GET /v5/account/wallet-balance", "accountType=UNIFIED"},
           {"get_borrow_history", {{"coin", "USDT"}}, "GET /v5/account/borrow-history", "currency=USDT&limit=20"},
           {"manual_repay", {}, "", "repaymentType must be ALL when coin is omitted."},
           {"manual_repay", {{"amount", "1"}}, "", "coin is required when amount is provided."},
           {"manual_repay", {{"repaymentType", "flexible"}}, "", "repaymentType must be ALL, FIXED, or FLEXIBLE."},
           {"manual_repay", {{"repaymentType", "ALL"}}, "POST /v5/account/repay", R"({"repaymentType":"ALL"})"},
           {"set_spot_margin_leverage", {{"leverage", "2.5"}}, "", "spot margin leverage must be an integer from 2 to 10"},
           {"set_spot_margin_leverage", {{"leverage", "10"}}, "POST /v5/spot-margin-trade/set-leverage", R"({"leverage":"10"})"},
           {"get_transferable_amount", {{"coins", ",,"}}, "", "coins must contain at least one coin."},
           {"get_linear_fee_rates", {{"product_symbol", "BTC-USDT-SPOT"}}, "",
            "get_linear_fee_rates does not support product_symbol: BTC-USDT-SPOT"},
           {"get_spot_fee_rates", {{"product_symbol", "BTC-USDT-SPOT"}, {"symbol", "X"}}, "GET /v5/account/fee-rate",
            "category=spot&symbol=BTCUSDT"},
           {"upgrade_to_unified_trading_account", {{"x", "1"}}, "POST /v5/account/upgrade-to-uta", "{}"},
           {"get_spot_asset_info", {{"accountType", "UNIFIED"}}, "GET /v5/asset/transfer/query-asset-info", "accountType=SPOT"},
           {"get_coin_balance", {{"coin", "BTC"}}, "", "missing required parameter: accountType"},
           {"get_coin_info", {{"coin", "BTC"}, {"x", "1"}}, "GET /v5/asset/coin/query-info", "coin=BTC"},
           {"create_universal_transfer", {{"coin", "BTC"}, {"amount", "1"}}, "", "missing required parameter: fromMemberId"},
           {"set_margin_auto_repay_mode", {{"autoRepayMode", " 1"}}, "", "autoRepayMode must be 0 or 1."},
           {"set_margin_auto_repay_mode", {{"autoRepayMode", "1"}}, "POST /v5/spot-margin-trade/set-auto-repay-mode",
            R"({"autoRepayMode":"1"})"},
           {"get_fixed_borrow_inventory", {{"currency", "BTC"}}, "", "missing required parameter: term"},
           {"get_historical_interest_rate", {{"endTime", "9"}, {"currency", "BTC"}, {"vipLevel", "No VIP"}},
            "GET /v5/spot-margin-trade/interest-rate-history", "currency=BTC&endTime=9&vipLevel=No+VIP"},
           {"get_status_and_leverage", {{"a", "1"}}, "GET /v5/spot-margin-trade/state", ""}},
          true);
}

TEST_F(Dispatch, TransferIdsAreUniqueVersionFourUuids) {
    const Params p = {{"coin", "USDT"}, {"amount", "1"}, {"fromAccountType", "UNIFIED"}, {"toAccountType", "FUND"}};
    ASSERT_TRUE(http::block_on(client.private_request("create_internal_transfer", p)).has_value());
    ASSERT_TRUE(http::block_on(client.private_request("create_internal_transfer", p)).has_value());
    Params given = p;
    given.emplace_back("transferId", "my-own-id");
    ASSERT_TRUE(http::block_on(client.private_request("create_internal_transfer", given)).has_value());
    const auto seen = sim.requests();
    ASSERT_EQ(seen.size(), 3u);
    std::vector<std::string> ids;
    for (const auto& s : seen) ids.push_back(json::parse(s.body)->get("transferId")->as_string());
    EXPECT_NE(ids[0], ids[1]);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ids[i].size(), 36u);
        EXPECT_EQ(ids[i][14], '4') << ids[i];
        EXPECT_NE(std::string("89ab").find(ids[i][19]), std::string::npos) << ids[i];
    }
    EXPECT_EQ(ids[2], "my-own-id");
    EXPECT_TRUE(seen[0].body.starts_with(
        R"({"coin":"USDT","amount":"1","fromAccountType":"UNIFIED","toAccountType":"FUND","transferId":")"))
        << seen[0].body;
}

TEST_F(Dispatch, EarnFamilies) {
    check({{"get_earn_positions", {}, "", "missing required parameter: category"},
           {"get_earn_order_history", {{"category", "OnChain"}}, "", "orderId or orderLinkId is required for OnChain order history"},
           {"get_earn_yield_history", {{"category", "FlexibleSaving"}, {"startTime", "0"}, {"endTime", "604800001"}}, "",
            "startTime and endTime must define a range no longer than 7 days"},
           {"get_earn_yield_history", {{"category", "FlexibleSaving"}, {"limit", "70000"}}, "",
            "invalid integer parameter limit: number too large to fit in target type"},
           {"set_earn_auto_reinvest", {{"category", "FlexibleSaving"}}, "", "category must be one of OnChain"},
           {"set_earn_auto_reinvest", {{"category", "OnChain"}, {"productId", "x"}}, "",
            "invalid integer parameter productId: invalid digit found in string"},
           {"set_earn_auto_reinvest", {{"category", "OnChain"}, {"productId", "1"}, {"positionId", "2"}, {"autoReinvest", "1"}},
            "POST /v5/earn/position/modify", R"({"category":"OnChain","productId":1,"positionId":2,"autoReinvest":1})"},
           {"place_earn_order",
            {{"category", "FlexibleSaving"}, {"orderType", "Stake"}, {"accountType", "FUND"}, {"amount", "1"}, {"coin", "USDT"},
             {"productId", "9"}, {"orderLinkId", "l1"}, {"interestCard", R"({"id":5})"}},
            "POST /v5/earn/place-order",
            R"({"category":"FlexibleSaving","orderType":"Stake","accountType":"FUND","amount":"1","coin":"USDT","productId":"9","orderLinkId":"l1","interestCard":{"id":5}})"},
           {"get_advanced_earn_redeem_estimates", {{"category", "DoubleWin"}, {"positionIds", ",,,"}}, "",
            "positionIds must contain between 1 and 5 comma-separated IDs"},
           {"get_advanced_earn_orders", {{"category", "DoubleWin"}, {"limit", "21"}}, "", "limit must be between 1 and 20"},
           {"place_advanced_earn_order",
            {{"category", "DualAssets"}, {"orderType", "Redeem"}, {"accountType", "FUND"}, {"orderLinkId", "x"}}, "",
            "DualAssets does not support Redeem orders"},
           {"place_advanced_earn_order",
            {{"category", "DoubleWin"}, {"orderType", "Redeem"}, {"accountType", "FUND"}, {"orderLinkId", "x"},
             {"doubleWinRedeemExtra", "{}"}, {"productId", "p"}, {"amount", "3"}},
            "POST /v5/earn/advance/place-order",
            R"({"category":"DoubleWin","productId":"p","orderType":"Redeem","accountType":"FUND","orderLinkId":"x","amount":"3","doubleWinRedeemExtra":{}})"},
           {"place_advanced_earn_order",
            {{"category", "SmartLeverage"}, {"orderType", "Stake"}, {"accountType", "FUND"}, {"orderLinkId", "x"},
             {"smartLeverageStakeExtra", "{}"}, {"amount", "1"}, {"coin", "USDT"}, {"productId", "p"},
             {"interestCard", "{}"}},
            "", "interestCard is not valid for SmartLeverage Stake"},
           {"place_fixed_earn_order",
            {{"category", "FixedTermSaving"}, {"amount", "1"}, {"accountType", "FUND"}, {"orderLinkId", "l"},
             {"productId", "1"}, {"coin", "USDT"}, {"autoInvest", "true"}},
            "", "autoInvest is only available for FundPool"},
           {"get_fixed_earn_orders", {{"limit", "abc"}}, "", "limit must be between 1 and 50"},
           {"redeem_fixed_earn", {{"category", "FixedTermSaving"}}, "", "early redemption is only available for FundPool"},
           {"place_byusdt_order", {{"orderType", "Mint"}, {"accountType", "UNIFIED"}}, "",
            "Mint requires FlexibleSaving; Redeem requires UNIFIED"},
           {"get_byusdt_orders", {{"limit", "10"}, {"coin", "X"}, {"orderId", "1"}}, "GET /v5/earn/token/order",
            "coin=BYUSDT&limit=10&orderId=1"},
           {"get_byusdt_orders", {{"limit", "101"}}, "", "limit must be positive and within the endpoint maximum"},
           {"get_byusdt_daily_yield", {{"limit", "500"}}, "GET /v5/earn/token/yield", "coin=BYUSDT&limit=500"},
           {"get_launchpool_history", {{"pageSize", "10"}, {"current", "100"}}, "POST /v5/spot-x/launchpool/user/history",
            R"({"pageSize":10,"current":100})"},
           {"get_launchpool_history", {{"startTime", "1700000000"}, {"endTime", "1700000000000"}}, "",
            "Launchpool times must be 13-digit Unix milliseconds"},
           {"get_rwa_earn_orders", {{"limit", "300"}}, "", "invalid limit: number too large to fit in target type"},
           {"get_rwa_earn_orders", {{"startTime", "0"}, {"endTime", "15552000001"}}, "",
            "time range must be ordered and no more than 180 days"},
           {"place_rwa_earn_order",
            {{"productId", "4"}, {"orderType", "Redeem"}, {"coin", "USDT"}, {"orderLinkId", "o1"}}, "",
            "missing required parameter: redeemShares"},
           {"place_rwa_earn_order",
            {{"productId", "4"}, {"orderType", "Stake"}, {"coin", "USDT"}, {"orderLinkId", "o1"}, {"stakeAmount", "5"}},
            "POST /v5/earn/rwa/place-order",
            R"({"orderType":"Stake","coin":"USDT","orderLinkId":"o1","stakeAmount":"5","accountType":"FUND","productId":4})"},
           {"get_hold_to_earn_yield_history", {{"limit", "50"}}, "", "limit must be between 1 and 49"},
           {"remove_liquidity_mining", {{"orderLinkId", "l"}, {"productId", "p"}, {"positionId", "1"}, {"removeRate", "256"}},
            "", "invalid removeRate: number too large to fit in target type"},
           {"remove_liquidity_mining", {{"orderLinkId", "l"}, {"productId", "p"}, {"positionId", "1"}, {"removeRate", "100"}},
            "POST /v5/earn/liquidity-mining/remove-liquidity",
            R"({"productId":"p","orderLinkId":"l","positionId":"1","removeRate":100})"},
           {"add_liquidity_mining", {{"orderLinkId", "l"}, {"productId", "p"}}, "", "quoteAmount or baseAmount is required"},
           {"add_liquidity_mining", {{"orderLinkId", "l"}, {"productId", "p"}, {"quoteAmount", "5"}, {"quoteAccountType", "fund"}},
            "", "account type must be FUND or UNIFIED"},
           {"get_liquidity_mining_orders", {{"status", "Failed"}}, "", "status must be one of Success, Processing"}},
          true);
}

TEST_F(Dispatch, RfqSpreadAndStrategies) {
    check({{"cancel_rfq", {}, "", "one of rfqId, rfqLinkId is required"},
           {"cancel_rfq_quote", {{"rfqId", "1"}, {"quoteId", "2"}}, "POST /v5/rfq/cancel-quote", R"({"quoteId":"2","rfqId":"1"})"},
           {"cancel_all_rfqs", {{"x", "1"}}, "POST /v5/rfq/cancel-all-rfq", "{}"},
           {"get_rfqs", {{"traderType", "maker"}}, "", "traderType must be one of quote, request"},
           {"get_rfq_trade_history", {{"status", "Active"}}, "", "status must be one of Filled, Failed"},
           {"execute_rfq_quote", {{"quoteSide", "Buy"}, {"rfqId", "1"}, {"quoteId", "2"}, {"isHedge", "TRUE"}},
            "POST /v5/rfq/execute-quote", R"({"rfqId":"1","quoteId":"2","quoteSide":"Buy","isHedge":true})"},
           {"get_rfq_public_trades", {{"startTime", "0"}, {"endTime", "2592000001"}}, "",
            "startTime and endTime must define a range no longer than 30 days"},
           {"create_rfq", {{"counterparties", "[]"}}, "", "counterparties must be a non-empty JSON array"},
           {"create_rfq", {{"counterparties", R"(["a"])"}, {"list", R"([{}])"}, {"rfqLinkId", "a-b"}}, "",
            "rfqLinkId must contain 1 to 32 ASCII letters or numbers"},
           {"create_rfq", {{"counterparties", R"(["a"])"}, {"list", R"([{}])"}, {"anonymous", "True"}, {"hedge", "5"}},
            "POST /v5/rfq/create-rfq", R"({"counterparties":["a"],"list":[{}],"anonymous":true,"hedge":5})"},
           {"create_rfq_quote", {{"quoteBuyList", "[]"}}, "", "quoteBuyList or quoteSellList must contain at least one quote"},
           {"create_rfq_quote", {{"quoteSellList", "[1]"}, {"expireIn", "121"}, {"rfqId", "r"}}, "",
            "expireIn must be between 10 and 120"},
           {"create_rfq_quote", {{"quoteBuyList", "[]"}, {"quoteSellList", "[1]"}, {"expireIn", "+120"}, {"rfqId", "r"}},
            "POST /v5/rfq/create-quote", R"({"rfqId":"r","expireIn":120,"quoteBuyList":[],"quoteSellList":[1]})"},
           {"place_spread_order", {{"symbol", "S"}, {"side", "buy"}}, "", "unsupported Bybit spread side: buy"},
           {"place_spread_order", {{"symbol", "S"}, {"side", "Buy"}, {"orderType", "Limit"}, {"qty", "0.001"}, {"price", " "}}, "",
            "missing required parameter: price"},
           {"place_spread_order", {{"symbol", "S"}, {"side", "Buy"}, {"orderType", "Market"}, {"qty", "inf"}}, "",
            "Bybit spread qty must be positive"},
           {"amend_spread_order", {{"symbol", "S"}, {"orderId", "1"}, {"orderLinkId", "2"}, {"qty", "1"}}, "",
            "Bybit spread requires exactly one of orderId or orderLinkId"},
           {"cancel_all_spread_orders", {{"cancelAll", "TRUE"}}, "", "Bybit spread cancelAll must be true or false"},
           {"cancel_all_spread_orders", {{"cancelAll", "false"}}, "", "Bybit spread cancel-all requires symbol or cancelAll=true"},
           {"cancel_all_spread_orders", {{"cancelAll", "true"}}, "POST /v5/spread/order/cancel-all", R"({"cancelAll":true})"},
           {"get_spread_max_qty", {{"symbol", "S"}, {"side", "Buy"}}, "", "unsupported Bybit spread side: Buy"},
           {"get_spread_open_orders", {{"limit", "51"}}, "", "Bybit spread limit must be from 1 to 50"},
           {"create_strategy", {{"foo", "1"}}, "", "unsupported strategy parameter: foo"},
           {"create_strategy",
            {{"product_symbol", "BTC-USDT-SWAP"}, {"side", "Buy"}, {"strategyType", "twap"}, {"size", "1"},
             {"duration", "600"}, {"maker_only", "true"}},
            "", "unsupported strategy parameter: postOnly"},
           {"create_strategy",
            {{"product_symbol", "BTC-USDT-SWAP"}, {"side", "Buy"}, {"strategyType", "twap"}, {"size", "1"},
             {"duration", "610"}},
            "", "TWAP duration must be divisible by an allowed interval"},
           {"create_strategy",
            {{"product_symbol", "BTC-USDT-SWAP"}, {"side", "Buy"}, {"strategyType", "twap"}, {"size", "1"},
             {"duration", "299"}},
            "", "duration must be 300..=86400"},
           {"create_strategy",
            {{"product_symbol", "BTC-USDT-SWAP"}, {"side", "Buy"}, {"strategyType", "twap"}, {"size", "1"},
             {"duration", "600"}},
            "POST /v5/strategy/create",
            R"({"category":"UTA_USDT","side":"Buy","strategyType":"twap","size":"1","duration":600,"symbol":"BTCUSDT"})"},
           {"create_strategy",
            {{"product_symbol", "BTC-USDT-SPOT"}, {"side", "Sell"}, {"strategyType", "iceberg"}, {"size", "2"},
             {"orderCount", "3"}, {"maker_only", "true"}},
            "POST /v5/strategy/create",
            R"({"category":"UTA_SPOT","side":"Sell","strategyType":"iceberg","size":"2","orderCount":3,"postOnly":0,"symbol":"BTCUSDT"})"},
           {"create_strategy",
            {{"product_symbol", "BTC-USDT-SWAP"}, {"side", "Buy"}, {"strategyType", "iceberg"}, {"subSize", "1"},
             {"orderCount", "3"}},
            "", "subSize, subPositionValue and orderCount are mutually exclusive"},
           {"create_strategy",
            {{"product_symbol", "BTC-USDT-SWAP"}, {"side", "Buy"}, {"strategyType", "pov"}, {"interval", "0"},
             {"povParams", R"({"mode":"TradedVolume","participationRate":"12.5","referenceWindow":"60"})"}},
            "POST /v5/strategy/create",
            R"({"category":"UTA_USDT","side":"Buy","strategyType":"pov","interval":0,"povParams":{"mode":"TradedVolume","participationRate":"12.5","referenceWindow":"60"},"symbol":"BTCUSDT"})"},
           {"create_strategy",
            {{"product_symbol", "BTC-USDT-SWAP"}, {"side", "Buy"}, {"strategyType", "pov"}, {"interval", "00"},
             {"povParams", "{}"}},
            "", "POV requires a size, value, duration or one-time stop condition"},
           {"create_strategy",
            {{"product_symbol", "BTC-USDT-SWAP"}, {"side", "Buy"}, {"strategyType", "pov"}, {"size", "1"},
             {"povParams", R"({"mode":"SameSideLiquidity","participationRate":"50","depthReference":"5"})"}},
            "", "depthReference must be an integer from 1 to 10"},
           {"create_strategy",
            {{"product_symbol", "BTC-USDT-SWAP"}, {"side", "Buy"}, {"strategyType", "twap"}, {"size", "1"},
             {"duration", "600"}, {"leverageType", "1"}},
            "", "leverageType is only supported for UTA_SPOT"},
           {"create_strategy",
            {{"product_symbol", "BTC-USDT-SWAP"}, {"category", "UTA_SPOT"}, {"side", "Buy"}, {"strategyType", "twap"}},
            "", "category does not match product_symbol"},
           {"get_strategy_list", {{"pageSize", "51"}}, "", "pageSize must be 1..=50"},
           {"get_strategy_orders", {{"strategyId", "7"}, {"pageSize", "51"}}, "GET /v5/strategy/order-list",
            "pageSize=51&strategyId=7"},
           {"get_strategy_orders", {{"foo", "1"}}, "", "missing required parameter: strategyId"},
           {"get_strategy_list", {{"beginTimeE0", "5"}, {"endTimeE0", "4"}}, "", "beginTimeE0 must not exceed endTimeE0"},
           {"get_strategy_list", {{"product_symbol", "BTC-USDT-SWAP"}, {"status", "2"}}, "GET /v5/strategy/list",
            "status=2&symbol=BTCUSDT"},
           {"stop_strategy", {{"strategyId", "1"}, {"x", "2"}}, "", "unsupported strategy parameter: x"},
           {"stop_strategy", {{"strategyId", "  "}}, "", "strategy parameters must not be empty"}},
          true);
}

TEST_F(Dispatch, GuardsComeBeforeTheFamilies) {
    check({{"delete_api_key", {}, "", "delete_api_key: confirm=true is required"},
           {"delete_api_key", {{"confirm", "true"}}, "POST /v5/user/delete-api", "{}"}},
          true);
}

TEST(BybitCatalogues, CountsOfTheTwoTables) {
    const auto& table = endpoint_table();
    ASSERT_EQ(table.size(), 121u);
    int pub = 0, post = 0;
    for (const auto& row : table.rows()) {
        pub += row.is_public();
        post += row.method == HttpMethod::Post;
        if (row.is_public()) EXPECT_EQ(row.method, HttpMethod::Get) << row.name;
        for (const auto& f : row.fields) EXPECT_TRUE(row.accepts_name(f.name));
    }
    EXPECT_EQ(pub, 16);
    EXPECT_EQ(post, 39);

    const auto& schemas = field_schema_table();
    ASSERT_EQ(schemas.size(), 148u);
    int fields = 0, gets = 0, open = 0;
    for (const auto& row : schemas.rows()) {
        fields += static_cast<int>(row.fields.size());
        gets += row.method == HttpMethod::Get;
        open += row.is_public();
    }
    EXPECT_EQ(fields, 553);
    EXPECT_EQ(gets, 58);
    EXPECT_EQ(open, 8);
    EXPECT_EQ(schemas.find("create_withdrawal")->fields.size(), 13u);
    EXPECT_EQ(schemas.find("get_server_time"), nullptr);
}

}  // namespace
}  // namespace vorn::exchanges::bybit

namespace vorn::exchanges::bybit {
namespace {

product_table::MarketInfo row(std::string exchange, std::string native, std::string product, std::string type) {
    product_table::MarketInfo m;
    m.exchange = std::move(exchange);
    m.exchange_symbol = std::move(native);
    m.product_symbol = std::move(product);
    m.exchange_type = std::move(type);
    return m;
}

TEST_F(Dispatch, ProductSymbolsThroughATable) {
    // Without a table the product symbol's own form decides.
    check({{"get_tickers", {{"product_symbol", "ETH-USDT-SWAP"}}, "GET /v5/market/tickers", "category=linear&symbol=ETHUSDT"}},
          false);
    client.set_product_table(product_table::ProductTable({row("bybit", "ETHPERP", "ETH-USDC-SWAP", "linear"),
                                                          row("bybit", "PEPEUSDT", "PEPE-USDT-SPOT", "spot"),
                                                          row("okx", "ETH-USDT-SWAP", "ETH-USDT-SWAP", "SWAP")}));
    const auto copy = client.clone();
    check({{"get_tickers", {{"product_symbol", "ETH-USDC-SWAP"}}, "GET /v5/market/tickers", "category=linear&symbol=ETHPERP"},
           {"get_orderbook", {{"product_symbol", "PEPE-USDT-SPOT"}, {"category", "linear"}}, "GET /v5/market/orderbook",
            "category=spot&symbol=PEPEUSDT"},
           // A native symbol never consults the table.
           {"get_orderbook", {{"symbol", "BTCUSDT"}, {"category", "inverse"}}, "GET /v5/market/orderbook",
            "category=inverse&symbol=BTCUSDT"},
           {"get_tickers", {{"product_symbol", "ETH-USDT-SWAP"}}, "",
            "Not exist exchange_symbol for product_symbol: ETH-USDT-SWAP, exchange: bybit, product_type: None, "
            "exchange_symbol: None"}},
          false);
    check({{"place_market_buy_order", {{"product_symbol", "PEPE-USDT-SPOT"}, {"qty", "100"}}, "POST /v5/order/create",
            R"({"category":"spot","symbol":"PEPEUSDT","side":"Buy","orderType":"Market","qty":"100"})"}},
          true);
    EXPECT_EQ(*copy.exchange_symbol("PEPE-USDT-SPOT"), "PEPEUSDT");  // a copy shares the table
}

TEST(BybitSymbols, FallbacksWithoutATable) {
    struct Case {
        const char* symbol;
        const char* native;
        const char* category;  // with the default "linear"
    };
    for (const auto& c : std::vector<Case>{{"BTC-USDT-SPOT", "BTCUSDT", "spot"},
                                           {"btc-usdt-swap", "btcusdt", "linear"},
                                           {"BTC-USD-SWAP", "BTCUSD", "inverse"},
                                           {"BTC-USD-H25-SWAP", "BTCUSDH25", "inverse"},
                                           {"BTC-USDT-21MAR25-SWAP", "BTCUSDT-21MAR25", "linear"},
                                           {"BTC-USDT-SWAP-X", "BTC-USDT-SWAP-X", "linear"},
                                           {"ETH-PERP", "ETH-PERP", "linear"},
                                           {"BTCUSDT", "BTCUSDT", "linear"}}) {
        EXPECT_EQ(params::exchange_symbol_fallback(c.symbol), c.native) << c.symbol;
        EXPECT_EQ(params::category_for_product_symbol_fallback(c.symbol, "linear"), c.category) << c.symbol;
    }
}

TEST(BybitSymbols, NormalisationKeepsTheCallersCategoryForNativeSymbols) {
    auto client = *BybitClient::with_base_url(std::nullopt, std::nullopt, 5000, false, 5s, "http://127.0.0.1:9");
    struct Case {
        Params in;
        bool infer;
        Params out;
    };
    const std::vector<Case> cases = {
        {{{"symbol", "BTCUSDT"}, {"category", "inverse"}}, true, {{"category", "inverse"}, {"symbol", "BTCUSDT"}}},
        {{{"product_symbol", "BTCUSDT"}, {"category", "spot"}}, true, {{"category", "spot"}, {"symbol", "BTCUSDT"}}},
        {{{"product_symbol", "BTCUSDT"}}, true, {{"category", "linear"}, {"symbol", "BTCUSDT"}}},
        {{{"product_symbol", "BTC-USDT-SPOT"}, {"category", "linear"}}, true, {{"category", "spot"}, {"symbol", "BTCUSDT"}}},
        {{{"product_symbol", "BTCUSDT"}, {"category", "spot"}}, false, {{"category", "spot"}, {"symbol", "BTCUSDT"}}},
        {{{"symbol", "BTC-USD-SWAP"}, {"product_symbol", "ETH-USDT-SWAP"}, {"limit", "5"}},
         true,
         {{"category", "linear"}, {"symbol", "BTCUSD"}, {"limit", "5"}, {"symbol", "ETHUSDT"}}},
        {{{"symbol", "BTC-USD-SWAP"}, {"category", "option"}}, true, {{"category", "option"}, {"symbol", "BTCUSD"}}},
    };
    for (const auto& c : cases) {
        auto out = client.normalize_symbol_params(c.in, c.infer);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(*out, c.out);
    }
    auto kline = client.normalize_kline_params({{"product_symbol", "BTC-USDT-SWAP"}, {"interval", "15m"},
                                                {"startTime", "1"}, {"endTime", "2"}});
    EXPECT_EQ(*kline, (Params{{"category", "linear"}, {"interval", "15"}, {"start", "1"}, {"end", "2"}, {"symbol", "BTCUSDT"}}));
}

TEST(BybitParams, ReadersAndInsertions) {
    const Params p = {{"a", "1"}, {"a", "2"}, {"e", ""}, {"n", "+5"}, {"m", "-5"}, {"f", "5.0"}, {"s", " 5"}, {"z", ""}};
    const BybitParams v(p);
    EXPECT_EQ(v.get("a"), "1");
    EXPECT_EQ(*v.required("e"), "");
    EXPECT_EQ(*v.i64_required("n"), 5);
    EXPECT_EQ(*v.i64_required("m"), -5);
    EXPECT_EQ(v.i64_required("f").error().text(), "invalid integer parameter f: invalid digit found in string");
    EXPECT_EQ(v.i64_required("s").error().text(), "invalid integer parameter s: invalid digit found in string");
    EXPECT_EQ(v.i64_required("z").error().text(), "invalid integer parameter z: cannot parse integer from empty string");
    EXPECT_EQ(v.required("q").error().text(), "missing required parameter: q");
    EXPECT_EQ(params::require_one_identifier(v, {"orderId", "orderLinkId"}).error().text(),
              "one of orderId, orderLinkId is required");
    json::Object body;
    ASSERT_TRUE(params::insert_optional_bool(body, "x", "TRUE").has_value());
    ASSERT_TRUE(params::insert_optional_bool(body, "y", "False").has_value());
    EXPECT_EQ(params::insert_optional_bool(body, "w", "yes").error().text(), "invalid boolean parameter w: yes");
    EXPECT_EQ(json::Value(std::move(body)).dump(), R"({"x":true,"y":false})");
}

}  // namespace
}  // namespace vorn::exchanges::bybit

namespace vorn::exchanges::bybit {
namespace {

TEST_F(Dispatch, InputContractsComeFirst) {
    const Params order = {{"product_symbol", "BTCUSDT"}, {"side", "Sell"}, {"orderType", "Market"}};
    auto with = [&](Params extra) {
        Params p = order;
        for (auto& e : extra) p.push_back(e);
        return p;
    };
    check({{"place_order", with({{"qty", "0"}}), "", "qty must be a positive plain decimal string"},
           {"place_order", with({{"qty", "0"}, {"reduceOnly", "true"}}), "", "qty must be a positive plain decimal string"},
           {"place_order", with({{"qty", "1e3"}}), "", "qty requires a plain decimal string"},
           {"place_market_order", with({{"qty", "-1"}}), "", "qty requires a plain decimal string"},
           {"place_order", with({{"qty", "0"}, {"reduceOnly", "true"}, {"closeOnTrigger", "True"}}), "POST /v5/order/create",
            R"({"category":"linear","symbol":"BTCUSDT","side":"Sell","orderType":"Market","qty":"0","reduceOnly":true,"closeOnTrigger":true})"},
           // Spread prices may be negative; quantities may not.
           {"place_spread_order", {{"symbol", "S"}, {"side", "Buy"}, {"orderType", "Limit"}, {"qty", "1"}, {"price", "-2.5"}},
            "POST /v5/spread/order/create", R"({"symbol":"S","side":"Buy","orderType":"Limit","qty":"1","price":"-2.5"})"},
           {"create_internal_transfer", {{"coin", "USDT"}, {"amount", "0"}}, "", "amount must be a positive plain decimal string"}},
          true);
}

}  // namespace
}  // namespace vorn::exchanges::bybit

namespace vorn::exchanges::bybit {
namespace {

// The families' own number checks, on their own.
TEST(BybitFamilyChecks, NumbersTheContractsWouldRefuseFirst) {
    for (const char* qty : {"0", "-1", "inf", "nan", "1e400"}) {
        const Params p = {{"qty", qty}};
        EXPECT_EQ(spread::positive(BybitParams(p), "qty").error().text(), "Bybit spread qty must be positive") << qty;
    }
    const Params tiny = {{"qty", "1e-3"}};
    EXPECT_TRUE(spread::positive(BybitParams(tiny), "qty").has_value());
    EXPECT_EQ(strategy::positive("1e400", "size").error().text(), "size must be positive");
    EXPECT_TRUE(strategy::positive("0.0000001", "size").has_value());
    const auto withdrawal = [](const char* body) {
        return schema_requests::field_schemas::validate_conditions("/v5/asset/withdraw/create", *json::parse(body));
    };
    EXPECT_EQ(withdrawal(R"({"chain":"ETH","amount":"0"})").error().text(),
              "Bybit: amount requires a positive plain decimal string");
    EXPECT_EQ(withdrawal(R"({"forceChain":1,"amount":"1"})").error().text(), "Bybit: chain is required");
    EXPECT_TRUE(withdrawal(R"({"forceChain":2,"amount":"1"})").has_value());
}

}  // namespace
}  // namespace vorn::exchanges::bybit
