// KuCoin named operations: each step of the public and private routers
// reached by a representative operation, the names no step serves, the
// operation guards, and the endpoint tables and request-table catalogue
// with their rules over good and bad inputs.

#include "exchanges/kucoin/families.hpp"
#include "kucoin_fixture.hpp"

namespace vorn::exchanges::kucoin {
namespace {

using test::KucoinCase;
using test::KucoinHosts;

constexpr bool kPrivate = true;
constexpr bool kPublic = false;

TEST(KucoinDispatch, EachStepReachedByARepresentative) {
    KucoinHosts hosts;
    hosts.check({
        // private: catalogue, withdrawals, endpoint tables, classic trading, unified account,
        // accounts, earn, margin lending, spot and futures orders, the raw stop-order cancel
        {kPrivate, "get_v1_accounts_account_id", {{"accountId", "abc-1"}}, "GET /api/v1/accounts/abc-1"},
        {kPrivate, "cancel_withdrawal", {{"withdrawalId", "A1_b-2"}}, "DELETE /api/v1/withdrawals/A1_b-2"},
        {kPrivate, "get_deposit_history", {{"currency", "USDT"}, {"startAt", "1"}},
         "GET /api/v1/deposits?currency=USDT&startAt=1"},
        {kPrivate, "get_spot_order_by_client_oid", {{"symbol", "BTC-USDT"}, {"clientOid", "abc_1"}},
         "GET /api/v1/hf/orders/client-order/abc_1?symbol=BTC-USDT"},
        {kPrivate, "get_uta_account_balance", {}, "GET /api/ua/v2/unified/account/balance"},
        {kPrivate, "get_spot_fee_rates", {{"product_symbol", "BTC-USDT-SPOT"}}, "GET /api/v1/trade-fees?symbols=BTC-USDT"},
        {kPrivate, "get_futures_fee_rates", {{"product_symbol", "BTC-USDT-PERP"}},
         "futures GET /api/v1/trade-fees?symbol=XBTUSDTM"},
        {kPrivate, "get_earn_savings_products", {{"currency", "USDT"}}, "GET /api/v1/earn/saving/products?currency=USDT"},
        {kPrivate, "repay_margin", {{"symbol", "X"}, {"currency", "USDT"}, {"size", "1"}, {"product_symbol", "BTC-USDT-SPOT"}},
         R"(POST /api/v3/margin/repay {"currency":"USDT","size":"1","symbol":"BTC-USDT"})"},
        {kPrivate, "get_margin_borrow_history", {{"currency", "BTC"}, {"product_symbol", "ETH-USDT-SPOT"}, {"pageSize", "10"}},
         "GET /api/v3/margin/borrow?currency=BTC&symbol=ETH-USDT&pageSize=10"},
        {kPrivate, "get_isolated_margin_account", {{"symbol", "ETH-USDT"}, {"quoteCurrency", "USDT"}},
         "GET /api/v3/isolated/accounts?quoteCurrency=USDT&symbol=ETH-USDT"},
        {kPrivate, "place_spot_limit_buy_order",
         {{"product_symbol", "BTC-USDT-SPOT"}, {"side", "sell"}, {"price", "100"}, {"size", "0.50"}},
         R"(POST /api/v1/hf/orders {"size":"0.50","price":"100","symbol":"BTC-USDT","side":"buy","type":"limit"})"},
        {kPrivate, "cancel_margin_stop_order_by_id_raw", {{"b", "2"}, {"a", "x y"}},
         "DELETE /api/v3/hf/margin/stop-order/cancel-by-id?b=2&a=x+y"},
        // public: the two funding operations, the endpoint tables' public rows, the hand-written operations
        {kPublic, "get_futures_current_funding_rate", {{"symbol", "XBTUSDTM"}, {"product_symbol", "ETH-USDT-PERP"}},
         "futures unsigned GET /api/v1/funding-rate/XBTUSDTM/current"},
        {kPublic, "get_futures_public_funding_history", {{"symbol", "XBTUSDTM"}, {"from", "1"}, {"to", "2"}},
         "futures unsigned GET /api/v1/contract/funding-rates?from=1&to=2&symbol=XBTUSDTM"},
        {kPublic, "get_margin_mark_price", {{"symbol", "BTC USDT"}}, "unsigned GET /api/v1/mark-price/BTC%20USDT/current"},
        {kPublic, "get_spot_kline", {{"product_symbol", "BTC-USDT-SPOT"}, {"timeframe", "1h"}, {"startAt", "1"}},
         "unsigned GET /api/v1/market/candles?symbol=BTC-USDT&type=1hour&startAt=1"},
        {kPublic, "get_futures_kline", {{"symbol", "XBTUSDTM"}, {"timeframe", "1d"}},
         "futures unsigned GET /api/v1/kline/query?symbol=XBTUSDTM&granularity=1440"},
        {kPublic, "get_spot_orderbook", {{"symbol", "BTC-USDT"}}, "unsigned GET /api/v1/market/orderbook/level2_20?symbol=BTC-USDT"},
        {kPublic, "get_futures_orderbook", {}, "futures unsigned GET /api/v1/level2/snapshot"},
        {kPublic, "get_futures_orderbook", {{"product_symbol", "BTC-USDT-PERP"}, {"depth", "100"}},
         "futures unsigned GET /api/v1/level2/depth100?symbol=XBTUSDTM"},
        {kPublic, "get_futures_contract", {{"symbol", "XBTUSDTM"}}, "futures unsigned GET /api/v1/contracts/XBTUSDTM"},
        {kPublic, "get_uta_position_tiers",
         {{"tradeType", "FUTURES"}, {"marginMode", "CROSS"}, {"data", "RISK_LIMIT"}, {"accountType", "UNIFIED"},
          {"symbol", "BTC-USDT-PERP,ETH-USDT-PERP"}},
         "unsigned GET /api/ua/v2/market/position-tiers?tradeType=FUTURES&marginMode=CROSS&data=RISK_LIMIT&"
         "accountType=UNIFIED&symbol=XBTUSDTM%2CETHUSDTM"},
        // broker rows of the catalogue go to the broker base URL
        {kPrivate, "get_v3_broker_nd_transfer_detail", {{"orderId", "o1"}}, "broker GET /api/v3/broker/nd/transfer/detail?orderId=o1"},
    });
}

TEST(KucoinDispatch, NamesNoStepServes) {
    KucoinHosts hosts;
    hosts.check({
        {kPrivate, "get_spot_foo", {}, "unsupported KuCoin private method: get_spot_foo"},
        {kPrivate, "GET_SPOT_ORDER", {{"symbol", "X"}}, "unsupported KuCoin private method: GET_SPOT_ORDER"},
        {kPrivate, "get_spot_order ", {}, "unsupported KuCoin private method: get_spot_order "},
        {kPublic, "get_spot_foo", {}, "unsupported KuCoin public method: get_spot_foo"},
        {kPublic, "get_deposit_history", {{"currency", "USDT"}}, "unsupported KuCoin public method: get_deposit_history"},
        {kPrivate, "get_margin_mark_price", {{"symbol", "X"}}, "unsupported KuCoin private method: get_margin_mark_price"},
        {kPublic, "get_spot_order", {}, "unsupported KuCoin public method: get_spot_order"},
        // every family answers for the names it serves: a refused parameter is its own error
        {kPrivate, "get_spot_active_order_symbols", {{"foo", "1"}}, "unsupported KuCoin parameter: foo"},
        {kPublic, "get_spot_all_tickers", {{"symbol", "X"}}, "unsupported KuCoin parameter: symbol"},
    });
}

TEST(KucoinDispatch, OperationGuards) {
    KucoinHosts hosts;
    hosts.check({
        {kPrivate, "cancel_spot_oco_orders", {{"all_symbols", "true"}}, "DELETE /api/v3/oco/orders"},
        {kPrivate, "cancel_spot_oco_orders", {},
         "cancel_spot_oco_orders: provide a symbol, order IDs, or all_symbols=true, exclusively"},
        {kPrivate, "cancel_spot_oco_orders", {{"all_symbols", "true"}, {"symbol", "BTC-USDT"}},
         "cancel_spot_oco_orders: provide a symbol, order IDs, or all_symbols=true, exclusively"},
        {kPrivate, "cancel_futures_stop_orders", {{"symbol", "XBTUSDTM"}}, "futures DELETE /api/v1/stopOrders?symbol=XBTUSDTM"},
        {kPrivate, "set_uta_account_mode", {{"accountType", "UNIFIED"}}, "set_uta_account_mode: confirm=true is required"},
        {kPrivate, "set_uta_account_mode", {{"confirm", "true"}, {"accountType", "UNIFIED"}},
         R"(POST /api/ua/v2/account/mode {"accountType":"UNIFIED"})"},
    });
}

TEST(KucoinTables, EndpointRowsAndRules) {
    KucoinHosts hosts;
    const std::string twenty = "1.1.1.1,2.2.2.2,3.3.3.3,4.4.4.4,5.5.5.5,6.6.6.6,7.7.7.7,8.8.8.8,9.9.9.9,::1,"
                               "10.0.0.1,10.0.0.2,10.0.0.3,10.0.0.4,10.0.0.5,10.0.0.6,10.0.0.7,10.0.0.8,10.0.0.9,fe80::2";
    const Params api_key{{"passphrase", "secret-pass"}, {"remark", "r1"}, {"subName", "sub12345"}};
    auto with = [](Params base, Params extra) {
        base.insert(base.end(), extra.begin(), extra.end());
        return base;
    };
    const Params uta_transfer{{"clientOid", "t1"}, {"transferType", "SUB_TO_SUB"}, {"currency", "USDT"},
                              {"amount", "1"}, {"toUid", "2"}, {"fromAccountType", "UNIFIED"},
                              {"fromAccountTag", "DEFAULT"}, {"toAccountType", "UNIFIED"}, {"toAccountTag", "DEFAULT"}};
    const Params sub_account{{"password", "abc1234"}, {"subName", "sub12345"}, {"access", "Spot,Margin"}};
    hosts.check({
        {kPublic, "get_uta_fiat_price", {{"base", "USD"}, {"currencies", R"(["BTC","ETH"])"}},
         "unsigned GET /api/ua/v2/market/fiat-price?base=USD&currencies=BTC&currencies=ETH"},
        {kPublic, "get_uta_fiat_price", {{"base", "USD"}, {"currencies", "[]"}}, "KuCoin: array must not be empty"},
        {kPublic, "get_uta_fiat_price", {{"base", "USD"}, {"currencies", "BTC"}}, "KuCoin: expected a JSON array"},
        {kPublic, "get_uta_fiat_price", {{"base", "USD"}, {"currencies", "[1]"}}, "KuCoin: query arrays require nonempty strings"},
        {kPrivate, "set_uta_rate_limit", {{"list", R"([{"uid":"1","rate":5}])"}},
         R"(POST /api/ua/v2/rate-limit/set {"list":[{"uid":"1","rate":5}]})"},
        {kPrivate, "set_uta_rate_limit", {{"list", R"([{"uid":"1","rate":0}])"}},
         "KuCoin: rate must be a positive integer and uid must be unique"},
        {kPrivate, "set_uta_rate_limit", {{"list", R"([{"uid":"1","rate":1},{"uid":"1","rate":2}])"}},
         "KuCoin: rate must be a positive integer and uid must be unique"},
        {kPrivate, "set_uta_rate_limit", {{"list", R"([{"uid":"","rate":1}])"}}, "KuCoin: uid must be a nonempty string"},
        {kPrivate, "set_uta_rate_limit", {{"list", R"([{"uid":"1"}])"}}, "KuCoin: rate entry requires uid and rate"},
        {kPrivate, "get_deposit_history", {{"currency", "USDT"}, {"foo", "1"}}, "unsupported KuCoin parameter: foo"},
        {kPrivate, "get_deposit_history", {{"currency", "USDT"}, {"currency", "BTC"}}, "KuCoin: duplicate parameter"},
        {kPrivate, "get_deposit_history", {}, "KuCoin: currency is required"},
        {kPrivate, "get_deposit_history", {{"currency", " "}}, "KuCoin: currency must not be empty"},
        {kPrivate, "get_deposit_history", {{"currency", "USDT"}, {"status", "DONE"}}, "KuCoin: unsupported status"},
        {kPrivate, "get_basic_fee", {{"currencyType", "2"}}, "KuCoin: unsupported currencyType"},
        {kPublic, "get_spot_24h_statistics", {{"symbol", "BTC-USDT"}, {"product_symbol", "BTC-USDT-SPOT"}},
         "KuCoin: provide either symbol or product_symbol"},
        {kPublic, "get_uta_funding_rate_history", {{"product_symbol", "BTC-USDT-SWAP"}, {"startAt", "1"}, {"endAt", "2"}},
         "unsigned GET /api/ua/v2/market/funding-rate-history?symbol=XBTUSDTM&startAt=1&endAt=2"},
        {kPublic, "get_spot_24h_statistics", {{"product_symbol", "BTC-USDT-SWAP"}}, "unsigned GET /api/v1/market/stats?symbol=BTC-USDT"},
        {kPublic, "get_spot_24h_statistics", {{"product_symbol", "BTC-USDT-X"}}, "unsigned GET /api/v1/market/stats?symbol=BTC-USDT-X"},
        {kPublic, "get_uta_tickers", {{"tradeType", "spot"}}, "KuCoin: unsupported tradeType"},
        {kPrivate, "get_spot_hf_account_ledgers", {{"limit", "0"}}, "KuCoin: limit is outside its documented range"},
        {kPrivate, "get_spot_hf_account_ledgers", {{"limit", "201"}}, "KuCoin: limit is outside its documented range"},
        {kPrivate, "get_spot_hf_account_ledgers", {{"limit", "1.5"}}, "KuCoin: limit must be an integer"},
        {kPrivate, "get_spot_hf_account_ledgers", {{"limit", "200"}, {"currency", "A,B"}},
         "GET /api/v1/hf/accounts/ledgers?currency=A%2CB&limit=200"},
        {kPrivate, "get_spot_hf_account_ledgers", {{"currency", "A,,B"}}, "KuCoin: currency accepts at most 10 nonempty codes"},
        {kPrivate, "get_convert_quote", {{"fromCurrency", "BTC"}, {"toCurrency", "USDT"}}, "KuCoin: exactly one source or target amount is required"},
        {kPrivate, "get_convert_quote", {{"fromCurrency", "BTC"}, {"toCurrency", "USDT"}, {"fromCurrencySize", "1"}, {"toCurrencySize", "2"}},
         "KuCoin: exactly one source or target amount is required"},
        {kPrivate, "get_convert_quote", {{"fromCurrency", "BTC"}, {"toCurrency", "BTC"}, {"fromCurrencySize", "1"}},
         "KuCoin: conversion currencies must differ"},
        {kPrivate, "get_convert_quote", {{"fromCurrency", "BTC"}, {"toCurrency", "USDT"}, {"fromCurrencySize", "0"}},
         "fromCurrencySize: requires a positive plain decimal string"},
        {kPrivate, "get_convert_quote", {{"fromCurrency", "BTC"}, {"toCurrency", "USDT"}, {"fromCurrencySize", "0.10"}},
         "GET /api/v1/convert/quote?fromCurrency=BTC&toCurrency=USDT&fromCurrencySize=0.10"},
        {kPrivate, "add_convert_limit_order",
         {{"clientOrderId", "c1"}, {"fromCurrency", "BTC"}, {"toCurrency", "USDT"}, {"fromCurrencySize", "0.10"}, {"toCurrencySize", "5"}},
         R"(POST /api/v1/convert/limit/order {"clientOrderId":"c1","fromCurrency":"BTC","toCurrency":"USDT","fromCurrencySize":0.10,"toCurrencySize":5})"},
        {kPrivate, "get_convert_order_detail", {}, "missing required parameter: orderId or clientOrderId"},
        {kPrivate, "get_convert_order_detail", {{"clientOrderId", "a.b"}},
         "KuCoin: clientOrderId must contain at most 40 letters, digits, underscores or hyphens"},
        {kPrivate, "add_uta_sub_account", with(sub_account, {}),
         R"(POST /api/ua/v2/user/sub/create-sub-account {"password":"abc1234","subName":"sub12345","access":"Spot,Margin"})"},
        {kPrivate, "add_uta_sub_account", {{"password", "abcdefg"}, {"subName", "sub12345"}, {"access", "Spot"}},
         "KuCoin: password requires 7..24 letters and digits"},
        {kPrivate, "add_uta_sub_account", {{"password", "abc1234"}, {"subName", "sub12345"}, {"access", "Spot, Margin"}},
         "KuCoin: access supports Spot, Futures and Margin"},
        {kPrivate, "add_uta_sub_account", {{"password", "abc1234"}, {"subName", "sub 12345"}, {"access", "Spot"}},
         "KuCoin: subName requires 7..32 characters, including letters and digits, without spaces"},
        {kPrivate, "add_sub_account_api", with(api_key, {{"ipWhitelist", twenty + ",10.0.0.10"}}),
         "KuCoin: ipWhitelist requires at most 20 valid IP addresses"},
        {kPrivate, "add_sub_account_api", with(api_key, {{"ipWhitelist", "1.2.3"}}),
         "KuCoin: ipWhitelist requires at most 20 valid IP addresses"},
        {kPrivate, "add_sub_account_api", with(api_key, {{"ipWhitelist", ""}}), "KuCoin: ipWhitelist must not be empty"},
        {kPrivate, "add_sub_account_api", {{"passphrase", "short"}, {"remark", "r1"}, {"subName", "sub12345"}},
         "KuCoin: passphrase requires 7..32 characters without spaces"},
        {kPrivate, "get_uta_deposit_history", {{"startAt", "10"}, {"endAt", "9"}}, "KuCoin: start time must not exceed end time"},
        {kPrivate, "get_uta_deposit_history", {{"startAt", "10"}}, "GET /api/ua/v2/asset/deposit/history?startAt=10"},
        {kPrivate, "get_uta_account_ledgers", {{"accountType", "FUTURES"}, {"pageSize", "50"}},
         "GET /api/ua/v2/account/ledger?accountType=FUTURES&pageSize=50"},
        {kPrivate, "transfer_uta_accounts", uta_transfer, "missing required parameter: fromUid"},
        {kPrivate, "transfer_uta_accounts", with(uta_transfer, {{"fromUid", "1"}}),
         R"(POST /api/ua/v2/account/transfer {"clientOid":"t1","transferType":"SUB_TO_SUB","currency":"USDT","amount":"1","fromUid":"1",)"
         R"("fromAccountType":"UNIFIED","fromAccountTag":"DEFAULT","toUid":"2","toAccountType":"UNIFIED","toAccountTag":"DEFAULT"})"},
        {kPrivate, "get_margin_currency_risk_limits", {{"isIsolated", "true"}}, "missing required parameter: product_symbol or symbol"},
        {kPrivate, "get_margin_currency_risk_limits", {{"isIsolated", "false"}}, "missing required parameter: currency"},
        {kPrivate, "get_uta_orderbook", {{"tradeType", "SPOT"}, {"symbol", "BTC-USDT"}, {"limit", "20"}, {"rpiFilter", "1"}},
         "KuCoin: rpiFilter requires FUTURES"},
        {kPublic, "get_uta_klines", {{"symbol", "BTC-USDT"}, {"tradeType", "SPOT"}, {"klineType", "MARK_PRICE"}, {"interval", "1min"}},
         "KuCoin: spot klines only support TRADE"},
        {kPublic, "get_call_auction_part_order_book", {{"size", "20"}, {"symbol", "BTC-USDT"}},
         "unsigned GET /api/v1/market/orderbook/callauction/level2_20?symbol=BTC-USDT"},
        // a path value stays in its segment; names of other paths are refused
        {kPublic, "get_spot_currency_v3", {{"currency", "a/b?c"}}, "unsigned GET /api/v3/currencies/a%2Fb%3Fc"},
        {kPublic, "get_spot_currency_v3", {{"currency", ".."}}, "invalid KuCoin path identifier"},
        {kPrivate, "get_withdrawal_history_by_id", {{"withdrawalId", "."}}, "invalid KuCoin path identifier"},
    });
}

TEST(KucoinTables, RequestTableCatalogue) {
    KucoinHosts hosts;
    const Params copy_order{{"clientOid", "c1"}, {"side", "buy"}, {"symbol", "XBTUSDTM"}, {"type", "limit"}, {"size", "1"}};
    auto with = [](Params base, Params extra) {
        base.insert(base.end(), extra.begin(), extra.end());
        return base;
    };
    const Params kyc{{"clientUid", "u1"}, {"firstName", "A"}, {"lastName", "B"}, {"issueCountry", "NG"},
                     {"birthDate", "2000-01-01"}, {"expireDate", "2030-01-01"}, {"identityNumber", "123"},
                     {"facePhoto", "f"}};
    hosts.check({
        {kPrivate, "delete_v1_broker_nd_account_apikey", {{"uid", "1"}, {"apiKey", "k"}}, "KuCoin: API key deletion requires confirm=true"},
        {kPrivate, "delete_v1_broker_nd_account_apikey", {{"uid", "1"}, {"apiKey", "k"}, {"confirm", "True"}},
         "KuCoin: API key deletion requires confirm=true"},
        {kPrivate, "delete_v1_broker_nd_account_apikey", {{"confirm", "true"}, {"uid", "1"}, {"apiKey", "k"}},
         "broker DELETE /api/v1/broker/nd/account/apikey?uid=1&apiKey=k"},
        {kPrivate, "get_v1_accounts_account_id", {{"accountId", "a/b"}}, "KuCoin: invalid path identifier"},
        {kPrivate, "get_v1_accounts_account_id", {{"accountId", "a.b"}}, "KuCoin: invalid path identifier"},
        {kPrivate, "get_v1_accounts_account_id", {{"accountId", "a"}, {"x", "1"}}, "unsupported KuCoin parameter: x"},
        {kPrivate, "get_v1_accounts_account_id", {}, "KuCoin: accountId is required"},
        {kPrivate, "post_v1_copy_trade_futures_orders", copy_order, "KuCoin: limit orders require price"},
        {kPrivate, "post_v1_copy_trade_futures_orders",
         {{"clientOid", "c1"}, {"side", "buy"}, {"symbol", "XBTUSDTM"}, {"type", "market"}, {"size", "1"}},
         "futures POST /api/v1/copy-trade/futures/orders "
         R"({"clientOid":"c1","side":"buy","symbol":"XBTUSDTM","type":"market","size":1})"},
        {kPrivate, "post_v1_copy_trade_futures_orders",
         {{"clientOid", "c1"}, {"side", "buy"}, {"symbol", "XBTUSDTM"}, {"type", "market"}, {"size", "1"}, {"stop", "up"},
          {"stopPrice", "5"}},
         "KuCoin: stop requires stopPrice and stopPriceType"},
        {kPrivate, "post_v1_copy_trade_futures_orders", with(copy_order, {{"leverage", "21"}}),
         "leverage: is outside the documented range"},
        {kPrivate, "post_v1_copy_trade_futures_orders", with(copy_order, {{"side", "BUY"}}),
         "KuCoin: limit orders require price"},
        {kPrivate, "post_kyc_nd_broker_proxy_client_submit", with(kyc, {{"identityType", "bvn"}}),
         R"(broker POST /api/kyc/ndBroker/proxyClient/submit {"clientUid":"u1","firstName":"A","lastName":"B","issueCountry":"NG",)"
         R"("birthDate":"2000-01-01","identityType":"bvn","identityNumber":"123","expireDate":"2030-01-01","facePhoto":"f"})"},
        {kPrivate, "post_kyc_nd_broker_proxy_client_submit", with(kyc, {{"identityType", "passport"}}),
         "KuCoin: frontPhoto required for this identityType"},
        {kPrivate, "post_v1_copy_trade_futures_position_margin_deposit_margin",
         {{"symbol", "XBTUSDTM"}, {"margin", "0.10"}, {"bizNo", "b1"}},
         R"(futures POST /api/v1/copy-trade/futures/position/margin/deposit-margin {"symbol":"XBTUSDTM","margin":"0.10","bizNo":"b1"})"},
        {kPrivate, "post_v2_broker_withdrawal", {{"body", R"({"z":1,"a":"x"})"}}, R"(POST /api/v2/broker/withdrawal {"z":1,"a":"x"})"},
        {kPrivate, "post_v2_broker_withdrawal", {{"body", "[1]"}}, "body: has the wrong JSON type"},
        {kPrivate, "get_v2_affiliate_query_invitees", {{"userType", "4"}}, "userType: is outside the allowed values"},
        {kPrivate, "get_v2_affiliate_query_invitees", {{"pageSize", "500"}, {"userType", "2"}},
         "GET /api/v2/affiliate/queryInvitees?userType=2&pageSize=500"},
    });
}

TEST(KucoinTables, EveryRowReads) {
    EXPECT_EQ(endpoint_table().size(), 110u);
    EXPECT_EQ(catalog_table().size(), 50u);
    EXPECT_EQ(classic_table().size(), 69u);
    EXPECT_EQ(earn_table().size(), 12u);
    EXPECT_EQ(margin_table().size(), 15u);
    check_checked_rows();
    std::size_t publics = 0;
    for (const auto& row : endpoint_table().rows()) publics += row.is_public();
    EXPECT_EQ(publics, 46u);
}

}  // namespace
}  // namespace vorn::exchanges::kucoin
