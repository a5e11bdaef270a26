// Kraken named operations: each dispatch step reached by a representative
// operation, unknown names, the public market operations, order management
// and placement (with the cancel-all and post-only mends), account, earn and
// trading controls. Refusals send nothing.

#include <gtest/gtest.h>

#include "exchanges/kraken/trade.hpp"
#include "harness.hpp"

namespace vorn::exchanges::kraken {
namespace {

using test::kraken_sim::Harness;
using test::kraken_sim::Refusal;
using test::kraken_sim::Reply;
using test::kraken_sim::Seen;

TEST(KrakenDispatch, EachStepIsReachedAndUnknownNamesAreRefused) {
    Harness h;
    // Field-schema catalogue, endpoint table, then the families in order.
    struct Case {
        const char* name;
        Params params;
        const char* method;
        const char* path;
    };
    const Case cases[] = {
        {"get_open_rfqs", {}, "GET", "/derivatives/api/v3/rfqs"},
        {"check_futures_api_key", {}, "GET", "/api/auth/v1/api-keys/v3/check"},
        {"get_spot_extended_balance", {}, "POST", "/0/private/BalanceEx"},
        {"get_spot_account_balance", {}, "POST", "/0/private/Balance"},
        {"get_earn_strategies", {}, "POST", "/0/private/Earn/Strategies"},
        {"get_spot_orders", {{"txid", "O1"}}, "POST", "/0/private/QueryOrders"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(h.refused(h.priv(c.name, c.params)), "ok");
        EXPECT_EQ(h.last().method, c.method);
        EXPECT_EQ(h.last().path, c.path);
        EXPECT_TRUE(h.last().signature_ok);
    }
    const std::size_t sent = h.count();
    EXPECT_EQ(h.refused(h.priv("Get_spot_orders")), "unsupported Kraken private method: Get_spot_orders");
    EXPECT_EQ(h.refused(h.priv("")), "unsupported Kraken private method: ");
    // A signed table row is not public; a public operation is not private.
    EXPECT_EQ(h.refused(h.pub("check_futures_api_key")), "unsupported Kraken public method: check_futures_api_key");
    EXPECT_EQ(h.refused(h.pub("get_spot_candles")), "unsupported Kraken public method: get_spot_candles");
    EXPECT_EQ(h.refused(h.priv("get_server_time")), "unsupported Kraken private method: get_server_time");
    // A family that owns the name fails on its parameters; nothing else is tried.
    EXPECT_EQ(h.refused(h.priv("allocate_earn_funds", {{"amount", "1"}})), "missing required parameter: strategy_id");
    // The input contracts run before any step.
    EXPECT_EQ(h.refused(h.priv("place_spot_order", {{"volume", "1e3"}})), "volume requires a plain decimal string");
    EXPECT_EQ(h.count(), sent);
}

TEST(KrakenDispatch, MissingCredentialsComeAfterTheFamilyChecks) {
    auto c = KrakenClient::with_base_urls(std::nullopt, std::nullopt, "k", "c2VjcmV0", std::chrono::seconds(5),
                                          "http://127.0.0.1:9", "http://127.0.0.1:9");
    auto r = http::block_on(c->private_request("cancel_spot_order", {}));
    EXPECT_EQ(r.error().text(), "Specify exactly one of txid, userref, cl_ord_id.");
    r = http::block_on(c->private_request("cancel_spot_order", {{"txid", "O1"}}));
    EXPECT_EQ(r.error().text(), "Signed Kraken spot requests require spot_api_key and spot_api_secret.");
}

TEST(KrakenPublic, MarketOperationsOnTheWire) {
    Harness h;
    struct Case {
        const char* name;
        Params params;
        const char* path;
        const char* query;
    };
    const Case cases[] = {
        {"get_server_time", {{"x", "1"}}, "/0/public/Time", ""},
        {"get_spot_ticker", {}, "/0/public/Ticker", ""},
        {"get_spot_orderbook", {{"product_symbol", "AAPLx-USD-SPOT"}}, "/0/public/Depth",
         "pair=AAPLxUSD&asset_class=tokenized_asset"},
        {"get_spot_orderbook", {{"product_symbol", "BTC-USD-SPOT"}, {"count", "500"}, {"junk", "1"}}, "/0/public/Depth",
         "pair=XBTUSD&count=500"},
        {"get_spot_public_trades", {{"pair", "XBTUSD"}, {"since", "1"}, {"assetVersion", "1"}}, "/0/public/Trades",
         "pair=XBTUSD&since=1&assetVersion=1"},
        {"get_futures_orderbook", {{"product_symbol", "BTC-USD-SWAP"}}, "/derivatives/api/v3/orderbook",
         "symbol=PF_XBTUSD"},
        {"get_futures_kline", {{"symbol", "PF_XBTUSD"}, {"timeframe", "1h"}, {"from_", "10"}, {"count", "2"}},
         "/api/charts/v1/trade/PF_XBTUSD/1h", "from=10&count=2"},
        {"get_futures_kline", {{"product_symbol", "ETH-USD-SWAP"}, {"tick_type", "mark"}, {"timeframe", "1d"}},
         "/api/charts/v1/mark/PF_ETHUSD/1d", ""},
        {"get_futures_funding_history", {{"product_symbol", "BTC-USD-SWAP"}},
         "/derivatives/api/v3/historical-funding-rates", "symbol=PF_XBTUSD"},
        {"get_futures_instrument_status", {{"product_symbol", "BTC-USD-SWAP"}},
         "/derivatives/api/v3/instruments/PF_XBTUSD/status", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(h.refused(h.pub(c.name, c.params)), "ok");
        const Seen s = h.last();
        EXPECT_EQ(s.method, "GET");
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(s.query, c.query);
        EXPECT_FALSE(s.is_signed);
    }
}

TEST(KrakenPublic, RefusalsSendNothing) {
    Harness h;
    const Refusal cases[] = {
        {"get_spot_orderbook", {}, "missing required parameter: pair"},
        {"get_spot_orderbook", {{"pair", "XBTUSD"}, {"count", "0"}}, "Kraken count must be between 1 and 500."},
        {"get_spot_orderbook", {{"pair", "XBTUSD"}, {"count", "-1"}}, "Kraken count must be an integer: -1"},
        {"get_spot_public_trades", {{"pair", "XBTUSD"}, {"count", "1001"}}, "Kraken count must be between 1 and 1000."},
        {"get_spot_kline", {{"pair", "XBTUSD"}, {"interval", "2"}}, "unsupported Kraken interval: 2"},
        {"get_spot_assets", {{"assetVersion", "2"}}, "unsupported Kraken assetVersion: 2"},
        {"get_spot_asset_pairs", {{"info", "fees"}, {"aclass_base", "stock"}}, "unsupported Kraken aclass_base: stock"},
        {"get_futures_kline", {{"symbol", "PF_XBTUSD"}, {"timeframe", "2h"}},
         "unsupported Kraken Futures candle resolution: 2h"},
        {"get_futures_kline", {{"symbol", "PF_XBTUSD"}, {"timeframe", "1h"}, {"tick_type", "Trade"}},
         "unsupported Kraken Futures candle tick type: Trade"},
        {"get_futures_kline", {{"symbol", "PF_XBTUSD"}}, "timeframe is required."},
        {"get_futures_kline", {{"timeframe", "1h"}}, "Kraken symbol is required."},
        {"get_futures_funding_history", {{"product_symbol", "BTC-USD-SWAP"}, {"symbol", "X"}},
         "unsupported Kraken parameter: symbol"},
    };
    h.expect_refusals(cases, true);
}

TEST(KrakenTrade, OperationsSendTheirRecords) {
    Harness h;
    struct Case {
        const char* name;
        Params params;
        const char* path;
        Params sent;
    };
    const Case cases[] = {
        {"get_spot_open_orders", {{"trades", "true"}, {"extra", "1"}, {"userref", "7"}}, "/0/private/OpenOrders",
         {{"trades", "true"}, {"userref", "7"}}},
        {"get_spot_trade_history", {{"type_", "all"}, {"start", "1"}}, "/0/private/TradesHistory",
         {{"start", "1"}, {"type", "all"}}},
        {"get_spot_websocket_token", {{"x", "1"}}, "/0/private/GetWebSocketsToken", {}},
        {"cancel_spot_order", {{"userref", "42"}}, "/0/private/CancelOrder", {{"txid", "42"}}},
        {"amend_spot_order", {{"txid", "O1"}, {"order_qty", "2"}, {"product_symbol", "BTC-USD-SPOT"}},
         "/0/private/AmendOrder", {{"txid", "O1"}, {"order_qty", "2"}, {"pair", "XBTUSD"}}},
        {"cancel_spot_all_orders_after", {{"timeout", ""}}, "/0/private/CancelAllOrdersAfter", {{"timeout", ""}}},
        {"get_futures_open_orders", {{"x", "1"}}, "/derivatives/api/v3/openorders", {}},
        {"get_futures_order_status", {{"orderIds", "a,b"}}, "/derivatives/api/v3/orders/status", {{"orderIds", "a,b"}}},
        {"edit_futures_order", {{"orderId", "X"}, {"size", "2"}, {"qtyMode", "RELATIVE"}},
         "/derivatives/api/v3/editorder", {{"orderId", "X"}, {"size", "2"}, {"qtyMode", "RELATIVE"}}},
        {"cancel_futures_order", {{"cliOrdId", "c1"}, {"processBefore", "t"}}, "/derivatives/api/v3/cancelorder",
         {{"cliOrdId", "c1"}, {"processBefore", "t"}}},
        {"cancel_futures_all_orders_after", {{"timeout", "+007"}}, "/derivatives/api/v3/cancelallordersafter",
         {{"timeout", "7"}}},
        {"cancel_futures_all_orders_after", {{"timeout", "0"}}, "/derivatives/api/v3/cancelallordersafter",
         {{"timeout", "0"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(h.refused(h.priv(c.name, c.params)), "ok");
        EXPECT_EQ(h.last().path, c.path);
        EXPECT_TRUE(h.last().signature_ok);
        EXPECT_EQ(h.sent(), c.sent);
    }
    EXPECT_EQ(h.last().method, "POST");
}

TEST(KrakenTrade, RefusalsSendNothing) {
    Harness h;
    const Refusal cases[] = {
        {"cancel_spot_order", {{"txid", "O1"}, {"userref", "1"}}, "Specify exactly one of txid, userref, cl_ord_id."},
        {"amend_spot_order", {{"txid", "O1"}, {"pair", "XBTUSD"}}, "Kraken amend requires at least one changed field"},
        {"amend_spot_order", {{"txid", "O1"}, {"post_only", "True"}}, "Kraken post_only must be true or false"},
        {"amend_spot_order", {{"order_qty", "1"}}, "Specify exactly one of txid, cl_ord_id."},
        {"edit_futures_order", {{"orderId", "X"}, {"trailingStopDeviationUnit", "PERCENT"}},
         "Kraken futures edit requires at least one changed field"},
        {"edit_futures_order", {{"orderId", "X"}, {"size", "1"}, {"qtyMode", "relative"}},
         "Kraken qtyMode must be ABSOLUTE or RELATIVE"},
        {"cancel_futures_order", {}, "Specify exactly one of order_id, cliOrdId."},
        {"cancel_spot_all_orders_after", {}, "missing required parameter: timeout"},
        {"cancel_futures_all_orders_after", {{"timeout", "-1"}}, "Kraken Futures timeout must be a non-negative 32-bit integer"},
        {"cancel_futures_all_orders_after", {{"timeout", ""}}, "Kraken Futures timeout must be a non-negative 32-bit integer"},
        {"cancel_futures_all_orders_after", {{"timeout", "4294967296"}},
         "Kraken Futures timeout must be a non-negative 32-bit integer"},
    };
    h.expect_refusals(cases);
}

// Kraken cancels every order of the account when these requests carry no
// market: a market the caller names must reach the wire, and anything the
// operation cannot send must be refused, not dropped.
TEST(KrakenTrade, CancelAllKeepsTheCallersMarketOrRefuses) {
    Harness h;
    struct Case {
        const char* name;
        Params params;
        const char* error;  // nullptr: sent
        Params sent;
    };
    const Case cases[] = {
        {"cancel_futures_all_orders", {{"symbol", "PF_XBTUSD"}}, nullptr, {{"symbol", "PF_XBTUSD"}}},
        {"cancel_futures_all_orders", {{"product_symbol", "ETH-USD-SWAP"}}, nullptr, {{"symbol", "PF_ETHUSD"}}},
        {"cancel_futures_all_orders", {}, nullptr, {}},
        {"cancel_futures_all_orders", {{"symbol", "PF_XBTUSD"}, {"product_symbol", "BTC-USD-SWAP"}},
         "Kraken: use product_symbol or native symbol, exclusively", {}},
        {"cancel_futures_all_orders", {{"symbol", " "}}, "Kraken: symbol cannot be empty", {}},
        {"cancel_futures_all_orders", {{"pair", "PF_XBTUSD"}}, "unsupported Kraken parameter: pair", {}},
        {"cancel_spot_all_orders", {}, nullptr, {}},
        {"cancel_spot_all_orders", {{"pair", "XBTUSD"}}, "unsupported Kraken parameter: pair", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = h.count();
        auto r = h.priv(c.name, c.params);
        if (c.error) {
            EXPECT_EQ(h.refused(r), c.error);
            EXPECT_EQ(h.count(), before);
            continue;
        }
        ASSERT_EQ(h.refused(r), "ok");
        EXPECT_EQ(h.sent(), c.sent);
    }
}

TEST(KrakenOrders, SpotOrdersAssembleInOrder) {
    Harness h;
    ASSERT_EQ(h.refused(h.priv("place_spot_limit_buy_order",
                               {{"side", "sell"}, {"ordertype", "market"}, {"product_symbol", "BTC-USD-SPOT"},
                                {"volume", "1.5"}, {"price", "30000"}, {"close_price", "1"}, {"cl_ord_id", "c-1"},
                                {"timeinforce", "GTD"}, {"expiretm", "+60"}, {"validate", "true"}})),
              "ok");
    EXPECT_EQ(h.last().path, "/0/private/AddOrder");
    EXPECT_TRUE(h.last().signature_ok);
    EXPECT_EQ(h.sent(), (Params{{"pair", "XBTUSD"},
                                {"type", "buy"},
                                {"ordertype", "limit"},
                                {"volume", "1.5"},
                                {"price", "30000"},
                                {"timeinforce", "GTD"},
                                {"expiretm", "+60"},
                                {"cl_ord_id", "c-1"},
                                {"validate", "true"}}));
    // A tokenized product implies its asset class; a given one is sent as it is.
    ASSERT_EQ(h.refused(h.priv("place_spot_market_order",
                               {{"side", "buy"}, {"product_symbol", "AAPLx-USD-SPOT"}, {"volume", "1"}})),
              "ok");
    EXPECT_EQ(h.sent(), (Params{{"pair", "AAPLxUSD"}, {"type", "buy"}, {"ordertype", "market"}, {"volume", "1"},
                                {"asset_class", "tokenized_asset"}}));
    ASSERT_EQ(h.refused(h.priv("place_spot_order", {{"side", "sell"}, {"ordertype", "settle-position"},
                                                    {"product_symbol", "XBTUSD"}, {"volume", "0"},
                                                    {"asset_class", "tokenized_asset"}})),
              "ok");
    EXPECT_EQ(h.sent().back(), (std::pair<std::string, std::string>{"asset_class", "tokenized_asset"}));
}

// A post-only operation must stay post-only whatever flags the caller adds.
TEST(KrakenOrders, PostOnlyOperationsKeepThePostFlag) {
    Harness h;
    struct Case {
        std::optional<std::string> oflags;
        const char* sent;
    };
    const Case cases[] = {
        {std::nullopt, "post"}, {"fciq", "fciq,post"}, {"post,fcib", "post,fcib"}, {"fciq, post", "fciq, post"},
        {"", "post"},
    };
    for (const auto& c : cases) {
        Params p{{"side", "buy"}, {"product_symbol", "BTC-USD-SPOT"}, {"volume", "1"}, {"price", "10"}};
        if (c.oflags) p.emplace_back("oflags", *c.oflags);
        ASSERT_EQ(h.refused(h.priv("place_spot_post_only_limit_order", p)), "ok");
        Params sent = h.sent();
        auto it = std::find_if(sent.begin(), sent.end(), [](const auto& kv) { return kv.first == "oflags"; });
        ASSERT_NE(it, sent.end());
        EXPECT_EQ(it->second, c.sent) << c.oflags.value_or("<none>");
    }
    // Without the post-only name the caller's flags go as they are.
    ASSERT_EQ(h.refused(h.priv("place_spot_limit_order", {{"side", "buy"}, {"product_symbol", "XBTUSD"},
                                                          {"volume", "1"}, {"price", "10"}, {"oflags", "fciq"}})),
              "ok");
    EXPECT_EQ(h.sent()[5], (std::pair<std::string, std::string>{"oflags", "fciq"}));
}

TEST(KrakenOrders, SpotRefusals) {
    Harness h;
    const Params base{{"side", "buy"}, {"product_symbol", "XBTUSD"}, {"volume", "1"}};
    const auto with = [&](Params extra) {
        Params p = base;
        for (auto& kv : extra) p.push_back(std::move(kv));
        return p;
    };
    const Refusal cases[] = {
        {"place_spot_order", with({{"userref", "1"}, {"cl_ord_id", "c"}, {"side", "x"}}),
         "userref and cl_ord_id are mutually exclusive."},
        {"place_spot_order", with({{"ordertype", "LIMIT"}}), "unsupported Kraken Spot order type: LIMIT"},
        {"place_spot_order", {{"ordertype", "market"}}, "missing required parameter: side"},
        {"place_spot_order", with({{"ordertype", "trailing-stop"}}), "price is required for Kraken Spot trailing-stop orders."},
        {"place_spot_order", with({{"ordertype", "stop-loss-limit"}, {"price", "1"}}),
         "price2 is required for Kraken Spot stop-loss-limit orders."},
        {"place_spot_order", with({{"ordertype", "iceberg"}, {"price", "1"}}),
         "displayvol is required for Kraken Spot iceberg orders."},
        {"place_spot_market_order", with({{"timeinforce", "GTD"}}), "expiretm is required when Kraken Spot timeinforce is GTD."},
        {"place_spot_market_order", with({{"timeinforce", "gtc"}}), "unsupported Kraken Spot timeinforce: gtc"},
        {"place_spot_market_order", with({{"asset_class", "forex"}}), "unsupported Kraken Spot asset_class: forex"},
        {"place_spot_market_order", {{"side", "buy"}, {"volume", "1"}}, "missing required parameter: product_symbol"},
        {"place_spot_market_order", with({{"trigger", "mark"}}), "unsupported Kraken Spot trigger: mark"},
        {"place_spot_market_order", with({{"stptype", "cancel_both"}}), "unsupported Kraken Spot stptype: cancel_both"},
        {"place_spot_market_order", {{"side", "buy"}, {"product_symbol", "XBTUSD"}}, "missing required parameter: volume"},
        // The input contracts: positive volumes, plain or relative prices.
        {"place_spot_limit_order", {{"volume", "0"}, {"reduce_only", "true"}}, "volume must be a positive plain decimal string"},
        {"place_spot_limit_order", {{"price", "abc"}}, "price requires a plain decimal string"},
        {"place_spot_limit_order", {{"price", "1e3"}}, "price requires a plain decimal string"},
    };
    h.expect_refusals(cases);
}

TEST(KrakenOrders, FuturesOrders) {
    Harness h;
    ASSERT_EQ(h.refused(h.priv("place_futures_limit_order", {{"product_symbol", "BTC-USD-SWAP"}, {"side", "buy"},
                                                              {"size", "1"}, {"price", "25000"}, {"cliOrdId", "c"}})),
              "ok");
    EXPECT_EQ(h.last().path, "/derivatives/api/v3/sendorder");
    EXPECT_TRUE(h.last().signature_ok);
    EXPECT_EQ(h.sent(), (Params{{"symbol", "PF_XBTUSD"}, {"side", "buy"}, {"orderType", "lmt"}, {"size", "1"},
                                {"limitPrice", "25000"}, {"cliOrdId", "c"}}));
    ASSERT_EQ(h.refused(h.priv("place_futures_post_only_limit_sell_order",
                               {{"product_symbol", "PF_ETHUSD"}, {"size", "2"}, {"price", "1"}, {"limitPrice", "2"}})),
              "ok");
    EXPECT_EQ(h.sent(), (Params{{"symbol", "PF_ETHUSD"}, {"side", "sell"}, {"orderType", "post"}, {"size", "2"},
                                {"limitPrice", "2"}}));
    ASSERT_EQ(h.refused(h.priv("place_futures_order", {{"product_symbol", "PF_XBTUSD"}, {"side", "sell"},
                                                        {"orderType", "trailing_stop"}, {"size", "1"},
                                                        {"trailingStopMaxDeviation", "50"},
                                                        {"trailingStopDeviationUnit", "PERCENT"}})),
              "ok");
    const std::size_t sent = h.count();

    const Params base{{"product_symbol", "PF_XBTUSD"}, {"side", "buy"}, {"size", "1"}};
    const auto with = [&](Params extra) {
        Params p = base;
        for (auto& kv : extra) p.push_back(std::move(kv));
        return p;
    };
    struct Case {
        Params params;
        const char* error;
    };
    const Case cases[] = {
        {{{"orderType", "stp"}, {"side", "buy"}, {"size", "1"}}, "missing required parameter: product_symbol"},
        {with({{"orderType", "lmt"}}), "limitPrice is required for Kraken Futures lmt orders."},
        {with({{"orderType", "stp"}}), "stopPrice is required for Kraken Futures stop and take-profit orders."},
        {with({{"orderType", "limit"}}), "unsupported Kraken Futures order type: limit"},
        {with({{"orderType", "take_profit"}, {"stopPrice", "1"}, {"limitPriceOffsetValue", "1"}}),
         "limitPriceOffsetValue and limitPriceOffsetUnit must be provided together."},
        {with({{"orderType", "mkt"}, {"limitPriceOffsetValue", "1"}, {"limitPriceOffsetUnit", "PERCENT"}}),
         "Kraken Futures limit-price offsets are only valid for trigger orders."},
        {with({{"orderType", "trailing_stop"}, {"trailingStopDeviationUnit", "PERCENT"}}),
         "missing required parameter: trailingStopMaxDeviation"},
        {with({{"orderType", "trailing_stop"}, {"trailingStopMaxDeviation", "1"}, {"trailingStopDeviationUnit", "PERCENT"},
               {"stopPrice", "1"}}),
         "Kraken Futures trailing-stop orders must not include stopPrice or limitPrice."},
        {with({{"orderType", "trailing_stop"}, {"trailingStopMaxDeviation", "0.05"},
               {"trailingStopDeviationUnit", "PERCENT"}}),
         "Kraken trailingStopMaxDeviation must be between 0.1 and 50."},
        {with({{"orderType", "trailing_stop"}, {"trailingStopMaxDeviation", "x"}, {"trailingStopDeviationUnit", "PERCENT"}}),
         "trailingStopMaxDeviation requires a plain decimal string"},  // the input contract first
        {with({{"size", "0"}, {"orderType", "mkt"}}), "size must be a positive plain decimal string"},
        {with({{"orderType", "mkt"}, {"triggerSignal", "spot"}}), "unsupported Kraken Futures triggerSignal: spot"},
        {with({{"orderType", "mkt"}, {"cliOrdId", std::string(101, 'c')}}),
         "Kraken Futures cliOrdId must be at most 100 characters."},
        {{{"product_symbol", "PF_XBTUSD"}, {"side", "long"}, {"size", "1"}, {"orderType", "mkt"}},
         "unsupported Kraken Futures order side: long"},
    };
    for (const auto& c : cases) EXPECT_EQ(h.refused(h.priv("place_futures_order", c.params)), c.error);
    EXPECT_EQ(h.count(), sent);
    EXPECT_EQ(trade::validate_decimal_range("trailingStopMaxDeviation", "x", 0.1, 50).error().text(),
              "Kraken trailingStopMaxDeviation must be numeric: x");
    EXPECT_EQ(trade::validate_decimal_range("trailingStopMaxDeviation", "inf", 0.1, 50).error().text(),
              "Kraken trailingStopMaxDeviation must be between 0.1 and 50.");
    EXPECT_TRUE(trade::validate_decimal_range("trailingStopMaxDeviation", "0.1", 0.1, 50));
    ASSERT_EQ(h.refused(h.priv("place_futures_order", with({{"orderType", "mkt"}, {"cliOrdId", std::string(100, 'c')}}))),
              "ok");
}

TEST(KrakenAccount, AccountTransfersAndEarn) {
    Harness h;
    struct Case {
        const char* name;
        Params params;
        const char* method;
        const char* path;
        Params sent;
    };
    const Case cases[] = {
        {"get_spot_ledgers", {{"type", "trade"}, {"type_", "deposit"}, {"asset", "XBT"}}, "POST", "/0/private/Ledgers",
         {{"asset", "XBT"}, {"type", "trade"}}},
        {"get_spot_trade_volume", {{"fee_info", "true"}, {"pair", "XBTUSD"}}, "POST", "/0/private/TradeVolume",
         {{"pair", "XBTUSD"}, {"fee-info", "true"}}},
        {"get_futures_accounts", {{"x", "1"}}, "GET", "/derivatives/api/v3/accounts", {}},
        {"get_futures_fills", {{"lastFillTime", "t"}}, "GET", "/derivatives/api/v3/fills", {{"lastFillTime", "t"}}},
        {"futures_wallet_transfer", {{"unit", "USD"}, {"amount", "1"}, {"fromAccount", "a"}, {"toAccount", "b"}}, "POST",
         "/derivatives/api/v3/transfer", {{"amount", "1"}, {"fromAccount", "a"}, {"toAccount", "b"}, {"unit", "usd"}}},
        {"wallet_transfer_to_futures", {{"asset", "XBT"}, {"amount", "1"}, {"to", "Futures Wallet"}, {"from_", "Spot Wallet"}},
         "POST", "/0/private/WalletTransfer",
         {{"asset", "XBT"}, {"amount", "1"}, {"to", "Futures Wallet"}, {"from", "Spot Wallet"}}},
        {"withdraw_futures_to_spot_wallet", {{"currency", "XBT"}, {"amount", "0"}, {"extra", "1"}}, "POST",
         "/derivatives/api/v3/withdrawal", {{"amount", "0"}, {"currency", "xbt"}}},
        {"get_earn_strategies", {{"limit", "+7"}, {"ascending", "true"}}, "POST", "/0/private/Earn/Strategies",
         {{"limit", "+7"}, {"ascending", "true"}}},
        {"allocate_earn_funds", {{"strategy_id", "S"}, {"amount", "1.5"}}, "POST", "/0/private/Earn/Allocate",
         {{"strategy_id", "S"}, {"amount", "1.5"}}},
        {"get_earn_deallocation_status", {{"strategy_id", "S"}}, "POST", "/0/private/Earn/DeallocateStatus",
         {{"strategy_id", "S"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(h.refused(h.priv(c.name, c.params)), "ok");
        EXPECT_EQ(h.last().method, c.method);
        EXPECT_EQ(h.last().path, c.path);
        EXPECT_TRUE(h.last().signature_ok);
        EXPECT_EQ(h.sent(), c.sent);
    }
    const Refusal refusals[] = {
        {"futures_wallet_transfer", {{"amount", "1"}, {"fromAccount", "a"}, {"toAccount", "b"}},
         "missing required parameter: unit"},
        {"wallet_transfer_to_futures", {{"asset", "XBT"}, {"amount", "1"}, {"to", "x"}}, "missing required parameter: from"},
        {"get_earn_strategies", {{"limit", "65536"}}, "limit must be an unsigned 16-bit integer"},
        {"get_earn_strategies", {{"limit", "+"}}, "limit must be an unsigned 16-bit integer"},
        {"get_earn_allocations", {{"hide_zero_allocations", "True"}}, "hide_zero_allocations must be true or false"},
        {"allocate_earn_funds", {}, "missing required parameter: strategy_id"},
        {"deallocate_earn_funds", {{"strategy_id", "S"}, {"amount", "0"}}, "amount must be a positive number"},
    };
    h.expect_refusals(refusals);
}

TEST(KrakenTradingControls, LeverageAndExtendedBalance) {
    Harness h;
    ASSERT_EQ(h.refused(h.priv("set_futures_leverage_preference",
                               {{"product_symbol", "BTC-USD-SWAP"}, {"margin_mode", "isolated"}, {"maxLeverage", "5"}})),
              "ok");
    EXPECT_EQ(h.last().method, "PUT");
    EXPECT_EQ(h.last().path, "/derivatives/api/v3/leveragepreferences");
    EXPECT_EQ(h.last().query, "maxLeverage=5&symbol=PF_XBTUSD");
    EXPECT_TRUE(h.last().signature_ok);
    ASSERT_EQ(h.refused(h.priv("set_futures_leverage_preference", {{"product_symbol", "PF_ETHUSD"}, {"margin_mode", "cross"}})),
              "ok");
    EXPECT_EQ(h.last().query, "symbol=PF_ETHUSD");
    ASSERT_EQ(h.refused(h.priv("get_futures_leverage_preferences")), "ok");
    EXPECT_EQ(h.last().method, "GET");
    ASSERT_EQ(h.refused(h.priv("get_spot_extended_balance", {{"rebase_multiplier", "base"}})), "ok");
    EXPECT_EQ(h.sent(), (Params{{"rebase_multiplier", "base"}}));
    const char* mode = "Kraken: margin_mode must be cross without maxLeverage, or isolated with maxLeverage";
    const Refusal refusals[] = {
        {"get_futures_leverage_preferences", {{"symbol", "x"}}, "unsupported Kraken parameter: symbol"},
        {"set_futures_leverage_preference", {{"product_symbol", "PF_XBTUSD"}, {"margin_mode", "isolated"}}, mode},
        {"set_futures_leverage_preference", {{"product_symbol", "PF_XBTUSD"}, {"margin_mode", "cross"}, {"maxLeverage", "2"}},
         mode},
        {"set_futures_leverage_preference", {{"product_symbol", "PF_XBTUSD"}, {"margin_mode", "Cross"}}, mode},
        {"set_futures_leverage_preference", {{"margin_mode", "isolated"}, {"maxLeverage", "2"}},
         "missing required parameter: product_symbol"},
        {"set_futures_leverage_preference", {{"product_symbol", "X"}, {"margin_mode", "isolated"}, {"maxLeverage", "0"}},
         "Kraken: maxLeverage must be positive for isolated margin"},
        {"get_spot_extended_balance", {{"rebase_multiplier", "Base"}}, "Kraken: rebase_multiplier must be base or rebased"},
    };
    h.expect_refusals(refusals);
}

}  // namespace
}  // namespace vorn::exchanges::kraken
