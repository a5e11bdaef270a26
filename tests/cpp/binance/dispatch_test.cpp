// Named operations end to end: each dispatch step reached by a representative
// operation, the unknown-name texts, and refused parameters that send nothing.

#include <gtest/gtest.h>

#include <memory>

#include "kit/method_request.hpp"
#include "exchanges/binance/client.hpp"
#include "sim_hosts.hpp"

using namespace vorn;
using namespace vorn::exchanges::binance;
using vorn::test::binance_sim::call;
using vorn::test::binance_sim::SimReply;
using vorn::test::binance_sim::SimRequest;
using vorn::test::binance_sim::SimServer;

namespace {

struct Hosts : vorn::test::binance_sim::SimHosts {
    Hosts() : SimHosts("sim-secret") {}

    BinanceClient client(std::optional<std::string> key = "sim-key", std::optional<std::string> sec = "sim-secret") {
        return SimHosts::client(std::move(key), std::move(sec));
    }
    std::size_t total() { return count(true); }
};

// The one non-time request a host received.
SimRequest only_request(SimServer& s) {
    auto out = vorn::test::binance_sim::sent(s);
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? SimRequest{} : out[0];
}

std::string without_signing(const std::string& text) {
    auto at = text.find("&timestamp=");
    if (at == std::string::npos) at = text.find("timestamp=");
    return at == std::string::npos ? text : text.substr(0, at);
}

}  // namespace

TEST(BinanceDispatch, UnknownNamesGiveTheExactTextsAndSendNothing) {
    Hosts h;
    auto client = h.client();
    auto pub = call(client, true, "no_such_operation", {});
    ASSERT_FALSE(pub);
    EXPECT_EQ(pub.error().text(), "unsupported Binance public method: no_such_operation");
    auto priv = call(client, false, "no_such_operation", {{"a", "b"}});
    ASSERT_FALSE(priv);
    EXPECT_EQ(priv.error().text(), "unsupported Binance private method: no_such_operation");
    // A name the tables hold only as a private endpoint is not public.
    auto private_only = call(client, true, "get_c2c_trade_history", {});
    ASSERT_FALSE(private_only);
    EXPECT_EQ(private_only.error().text(), "unsupported Binance public method: get_c2c_trade_history");
    EXPECT_EQ(h.total(), 0u);
}

TEST(BinanceDispatch, PublicStepsReachTheirHosts) {
    Hosts h;
    auto client = h.client();
    struct Case {
        const char* name;
        Params params;
        SimServer* host;
        const char* path;
        const char* query;
        bool key_header;
    };
    const Case cases[] = {
        // request catalogue, on the alpha host
        {"alpha_ticker", {{"symbol", "ALPHA_1USDT"}}, &h.alpha, "/bapi/defi/v1/public/alpha-trade/ticker",
         "symbol=ALPHA_1USDT", false},
        // generated table, product symbol mapped
        {"get_spot_24h_ticker", {{"product_symbol", "BTC-USDT-SPOT"}, {"type", "MINI"}}, &h.spot, "/api/v3/ticker/24hr",
         "symbol=BTCUSDT&type=MINI", false},
        // coin-M family: the caller's list unchanged
        {"get_coin_futures_trades", {{"symbol", "BTCUSD_PERP"}, {"limit", "5"}}, &h.coin, "/dapi/v1/trades",
         "symbol=BTCUSD_PERP&limit=5", false},
        // convert family
        {"get_convert_pairs", {{"fromAsset", "BTC"}}, &h.spot, "/sapi/v1/convert/exchangeInfo", "fromAsset=BTC", false},
        // equity family: key header, no signature
        {"get_equity_quote", {{"product_symbol", "AAPL-USD-EQUITY"}}, &h.spot, "/sapi/v1/equity/market/quote",
         "symbol=AAPL", true},
        // options family: product symbol sent as given
        {"get_options_ticker", {{"product_symbol", "BTC-250101-100000-C"}}, &h.options, "/eapi/v1/ticker",
         "symbol=BTC-250101-100000-C", false},
        // market data: spot klines with the caller's snake_case names
        {"get_klines",
         {{"product_symbol", "BTC-USDT-SPOT"}, {"interval", "1h"}, {"start_time", "+0005"}, {"startTime", "9"},
          {"time_zone", "8"}},
         &h.spot, "/api/v3/klines", "symbol=BTCUSDT&interval=1h&startTime=5&timeZone=8", false},
        {"get_klines", {{"product_symbol", "BTC-USDT-PERP"}, {"interval", "1h"}, {"time_zone", "8"}}, &h.futures,
         "/fapi/v1/klines", "symbol=BTCUSDT&interval=1h", false},
        {"get_server_time", {{"market_type", "COIN-M"}}, &h.coin, "/dapi/v1/time", "", false},
        {"get_futures_open_interest_history", {{"product_symbol", "ETH-USDT-PERP"}, {"limit", "3"}}, &h.futures,
         "/futures/data/openInterestHist", "symbol=ETHUSDT&period=5m&limit=3", false},
        {"get_spot_price", {{"product_symbols", "BTC-USDT-SPOT"}, {"product_symbols", "ETH-USDT-SPOT"}}, &h.spot,
         "/api/v3/ticker/price", "symbols=%5B%22BTCUSDT%22%2C%22ETHUSDT%22%5D", false},
    };
    for (const auto& c : cases) {
        h.clear();
        auto r = call(client, true, c.name, c.params);
        ASSERT_TRUE(r) << c.name << ": " << r.error().display();
        auto seen = c.host->requests();
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(h.total(), 1u) << c.name;
        EXPECT_EQ(seen[0].method, "GET");
        EXPECT_EQ(seen[0].path, c.path) << c.name;
        EXPECT_EQ(seen[0].query, c.query) << c.name;
        EXPECT_FALSE(seen[0].has_signature) << c.name;
        EXPECT_EQ(seen[0].headers.count("x-mbx-apikey"), c.key_header ? 1u : 0u) << c.name;
    }
}

TEST(BinanceDispatch, PrivateStepsReachTheirHostsSigned) {
    Hosts h;
    auto client = h.client();
    struct Case {
        const char* name;
        Params params;
        SimServer* host;
        const char* method;
        const char* path;
        const char* unsigned_text;  // query or body before the signing pairs
        bool signed_request;
    };
    const Case cases[] = {
        // request catalogue
        {"get_c2c_trade_history", {{"tradeType", "BUY"}, {"rows", "5"}}, &h.spot, "GET",
         "/sapi/v1/c2c/orderMatch/listUserOrderHistory", "tradeType=BUY&rows=5", true},
        // field schema, on the options host
        {"get_options_block_orders", {{"underlying", "BTCUSDT"}}, &h.options, "GET", "/eapi/v1/block/order/orders",
         "underlying=BTCUSDT", true},
        // generated table, portfolio-margin host
        {"get_pm_margin_loan_records", {{"asset", "USDT"}, {"txId", "42"}, {"archived", "true"}}, &h.pm, "GET",
         "/papi/v1/margin/marginLoan", "asset=USDT&txId=42&archived=true", true},
        // generated table: repeated assets joined into one pair
        {"wallet_dust_transfer", {{"asset", "BTC"}, {"asset", "ETH"}}, &h.spot, "POST", "/sapi/v1/asset/dust",
         "asset=BTC%2CETH", true},
        // request catalogue: a list of objects flattened with literal brackets
        {"prediction_batch_cancel_orders",
         {{"walletAddress", "0x1"}, {"walletId", "w"}, {"cancelInfoList", R"([{"orderId":"1","marketId":2},{"orderId":"3","marketId":4}])"}},
         &h.spot, "POST", "/sapi/v1/w3w/wallet/prediction/trade/batch-cancel",
         "walletAddress=0x1&walletId=w&cancelInfoList[0].orderId=1&cancelInfoList[0].marketId=2&cancelInfoList[1].orderId=3&"
         "cancelInfoList[1].marketId=4",
         true},
        // generated table, key-only row
        {"create_margin_listen_key", {}, &h.spot, "POST", "/sapi/v1/margin/listen-key", "", false},
        // the router's own names
        {"create_universal_transfer", {{"asset", "USDT"}, {"amount", "1.5"}, {"type", "MAIN_UMFUTURE"}}, &h.spot,
         "POST", "/sapi/v1/asset/transfer", "type=MAIN_UMFUTURE&asset=USDT&amount=1.5", true},
        {"get_allocations", {{"product_symbol", "BTC-USDT-SPOT"}, {"limit", "3"}}, &h.spot, "GET",
         "/api/v3/myAllocations", "limit=3&symbol=BTCUSDT", true},
    };
    for (const auto& c : cases) {
        h.clear();
        auto r = call(client, false, c.name, c.params);
        ASSERT_TRUE(r) << c.name << ": " << r.error().display();
        auto sent = only_request(*c.host);
        EXPECT_EQ(sent.method, c.method) << c.name;
        EXPECT_EQ(sent.path, c.path) << c.name;
        const std::string& text = std::string(c.method) == "GET" ? sent.query : sent.body;
        EXPECT_EQ(without_signing(text), c.unsigned_text) << c.name;
        EXPECT_EQ(sent.has_signature, c.signed_request) << c.name;
        if (c.signed_request) EXPECT_TRUE(sent.signature_ok) << c.name;
        EXPECT_EQ(sent.headers.at("x-mbx-apikey"), "sim-key") << c.name;
    }
}

TEST(BinanceDispatch, CatalogueJsonBodyAndAnswerCheck) {
    Hosts h;
    auto client = h.client();
    h.spot.set_handler([](const SimRequest& r) -> std::optional<SimReply> {
        if (r.path == "/sapi/v1/fiat/deposit") {
            return SimReply{200, R"({"code":"000000","message":"success","data":{"orderId":"1"},"success":true})", {}};
        }
        if (r.path == "/sapi/v1/giftcard/verify") return SimReply{200, R"({"code":"100001","success":false})", {}};
        if (r.path == "/sapi/v1/pay/transactions") return SimReply{200, R"({"code":null})", {}};
        return std::nullopt;
    });
    auto ok = call(client, false, "fiat_deposit", {{"currency", "EUR"}, {"amount", "10.5"}, {"recvWindow", "6000"}});
    ASSERT_TRUE(ok) << ok.error().display();
    auto sent = only_request(h.spot);
    EXPECT_EQ(sent.body, R"({"currency":"EUR","amount":"10.5"})");
    EXPECT_TRUE(sent.query.starts_with("recvWindow=6000&timestamp=")) << sent.query;
    EXPECT_TRUE(sent.signature_ok);

    for (const char* name : {"verify_binance_gift_card_by_gift_card_number", "get_pay_trade_history"}) {
        Params p;
        if (std::string(name).starts_with("verify")) p = {{"referenceNo", "0033"}};
        auto refused = call(client, false, name, p);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().kind(), VornError::Kind::HttpStatusWithData);
        EXPECT_TRUE(refused.error().text().starts_with("BINANCE API Error: {\"code\":")) << refused.error().text();
        ASSERT_NE(refused.error().data(), nullptr);
    }

    // A private catalogue endpoint on a client without credentials: the
    // time sync runs, then the executor refuses to sign.
    Hosts bare;
    auto anonymous = bare.client(std::nullopt, std::nullopt);
    auto no_creds = call(anonymous, false, "get_c2c_trade_history", {});
    ASSERT_FALSE(no_creds);
    EXPECT_EQ(no_creds.error().text(), "signed request requires credentials");
}

TEST(BinanceDispatch, RefusedParametersSendNothing) {
    Hosts h;
    auto client = h.client();
    std::string eleven = "[";
    for (int i = 0; i < 11; ++i) eleven += std::string(i ? "," : "") + R"({"symbol":"BTCUSDT","quantity":"1","positionSide":"BOTH"})";
    eleven += "]";
    struct Case {
        bool is_public;
        const char* name;
        Params params;
        std::string text;
    };
    const std::vector<Case> cases = {
        {true, "ping_options", {{"x", "1"}}, "unsupported Binance parameter: x"},
        {true, "get_options_ticker", {{"product_symbol", "  "}}, "Binance parameter product_symbol must not be empty"},
        {true, "get_coin_futures_trades", {{"symbol", "btcusd_perp"}},
         "COIN-M symbol must be a native Binance symbol such as BTCUSD_PERP"},
        {true, "get_coin_futures_trades", {}, "missing required parameter: symbol"},
        {true, "get_coin_futures_ticker", {{"symbol", "BTCUSD_PERP"}, {"pair", "BTCUSD"}},
         "symbol and pair cannot be sent together"},
        {true, "get_coin_futures_klines", {{"symbol", "BTCUSD_PERP"}, {"interval", "1m"}, {"limit", "1501"}},
         "Binance parameter limit must be between 1 and 1500"},
        {true, "get_coin_futures_klines", {{"symbol", "BTCUSD_PERP"}, {"interval", "1m"}, {"startTime", "5"}, {"endTime", "4"}},
         "Binance startTime must not be after endTime"},
        {true, "get_futures_orderbook", {{"product_symbol", "BTC-USDT-PERP"}, {"limit", "25"}},
         "invalid Binance limit: 25; expected one of 5, 10, 20, 50, 100, 500, 1000"},
        {true, "get_spot_trades", {{"product_symbol", "BTC-USDT-SPOT"}, {"limit", "-1"}},
         "invalid integer parameter limit: invalid digit found in string"},
        {true, "get_spot_trades", {{"product_symbol", "BTC-USDT-SPOT"}, {"limit", ""}},
         "invalid integer parameter limit: cannot parse integer from empty string"},
        {true, "get_spot_price", {{"product_symbol", "BTC-USDT-SPOT"}, {"product_symbols", "ETH-USDT-SPOT"}},
         "Binance product_symbol and product_symbols cannot be combined."},
        {true, "get_spot_exchange_info", {{"product_symbol", "BTC-USDT-SPOT"}, {"permissions", "SPOT"}},
         "Binance permissions cannot be combined with product_symbol or product_symbols."},
        {true, "get_convert_pairs", {}, "Binance Convert requires fromAsset or toAsset"},
        {true, "get_klines", {{"product_symbol", "AAPL-USD-EQUITY"}, {"interval", "1d"}},
         "Binance Equity klines are available through the Equity WebSocket streams, not the Spot or Futures REST kline "
         "endpoints."},
        {true, "get_spot_24h_ticker", {{"symbol", "BTCUSDT"}, {"product_symbol", "BTC-USDT-SPOT"}},
         "Binance: use product_symbol or symbol, exclusively"},
        {true, "get_spot_24h_ticker", {{"product_symbol", "BTC-USDT-PERP"}}, "Binance: product_symbol has the wrong market type"},
        {true, "get_spot_24h_ticker", {{"symbols", "[]"}}, "Binance: symbols must not be empty"},
        {true, "get_spot_24h_ticker", {{"symbols", "BTCUSDT"}}, "Binance: symbols must be a JSON string array"},
        {true, "get_spot_24h_ticker", {{"type", "HUGE"}}, "Binance: invalid type"},
        {true, "get_spot_24h_ticker", {{"type", "MINI"}, {"type", "FULL"}}, "Binance: duplicate parameter"},
        {true, "get_coin_futures_continuous_klines",
         {{"pair", "BTCUSD"}, {"contractType", "PERPETUAL"}, {"interval", "1m"}, {"limit", "0"}},
         "Binance: limit must be positive"},
        {true, "get_coin_futures_continuous_klines",
         {{"pair", "BTCUSD"}, {"contractType", "PERPETUAL"}, {"interval", "1m"}, {"startTime", "0"}, {"endTime", "17280000001"}},
         "Binance: time range exceeds this endpoint's documented limit"},
        {true, "get_coin_futures_continuous_klines", {{"pair", "BTCUSD"}, {"interval", "1m"}},
         "Binance: contractType is required"},
        {false, "get_pm_margin_loan_records", {{"asset", "USDT"}}, "Binance: txId or startTime is required"},
        {false, "get_pm_margin_loan_records", {{"asset", "USDT"}, {"txId", "-1"}}, "Binance: txId must be a nonnegative integer"},
        {false, "get_pm_margin_loan_records", {{"asset", "USDT"}, {"txId", "1"}, {"recvWindow", "60001"}},
         "Binance: recvWindow must be at most 60000 milliseconds with up to three decimals"},
        {false, "get_pm_margin_loan_records", {{"asset", " "}, {"txId", "1"}}, "Binance parameter asset must not be empty"},
        {false, "move_position_for_sub_account",
         {{"fromUserEmail", "a@x"}, {"toUserEmail", "b@x"}, {"productType", "UM"}, {"orderArgs", eleven}},
         "Binance: orderArgs must contain 1..10 positions"},
        {false, "move_position_for_sub_account",
         {{"fromUserEmail", "a@x"}, {"toUserEmail", "b@x"}, {"productType", "UM"},
          {"orderArgs", R"([{"symbol":"BTCUSDT","quantity":"1","positionSide":"BOTH","x":1}])"}},
         "Binance: position requires symbol, quantity and positionSide"},
        {false, "wallet_dust_transfer", {{"asset", "BTC"}, {"asset", " "}}, "Binance parameter asset must not be empty"},
        {false, "wallet_dust_transfer", {{"asset", "BTC"}, {"accountType", "SPOT"}, {"accountType", "SPOT"}},
         "Binance: duplicate parameter"},
        {false, "set_options_cancel_countdown", {{"underlying", "BTCUSDT"}, {"countdownTime", "4999"}},
         "Binance: countdownTime must be 0 or at least 5000 milliseconds"},
        {false, "get_options_block_orders", {{"recvWindow", "0"}}, "Binance: recvWindow must be 1..60000"},
        {false, "get_options_block_orders", {{"startTime", "7"}, {"endTime", "6"}}, "Binance: startTime exceeds endTime"},
        {false, "create_options_block_order", {{"liquidity", "MAKER"}, {"legs", "[]"}},
         "Binance: options block orders support exactly one leg"},
        {false, "create_options_block_order", {{"liquidity", "BOTH"}, {"legs", "[]"}},
         "Binance: options block orders support exactly one leg"},
        {false, "create_options_block_order",
         {{"liquidity", "MAKER"}, {"legs", R"([{"symbol":"BTC-1-C","side":"BUY","type":"LIMIT","quantity":1}])"}},
         "Binance: quantity must be a positive plain decimal string"},
        {false, "create_withdrawal", {{"coin", "USDT"}, {"address", "T1"}, {"amount", "1e3"}},
         "amount: requires a positive plain decimal string"},
        // input contracts run before any source is asked
        {false, "test_order", {{"product_symbol", "BTC-USDT-PERP"}, {"quantity", "0"}},
         "quantity must be a positive plain decimal string"},
        {false, "subscribe_bfusd", {{"asset", "USDT"}, {"amount", "0.000"}}, "amount: requires a positive plain decimal string"},
        {false, "create_withdrawal", {{"coin", "USDT"}, {"address", "T1"}, {"amount", "1"}, {"walletType", "2"}},
         "Binance: walletType must be 0 or 1"},
        {false, "get_c2c_trade_history", {{"bogus", "1"}}, "unsupported Binance parameter: bogus"},
        {false, "prediction_batch_cancel_orders", {{"walletAddress", "0x1"}, {"walletId", "w"}, {"cancelInfoList", "[]"}},
         "Binance: cancelInfoList must be a nonempty array"},
        {false, "create_universal_transfer", {{"type", "MAIN_UMFUTURE"}}, "missing required parameter: asset"},
        {false, "get_universal_transfer_history", {{"type", "MAIN_UMFUTURE"}, {"size", "ten"}},
         "invalid integer parameter size: invalid digit found in string"},
        {false, "get_allocations", {}, "Binance product_symbol is required."},
    };
    for (const auto& c : cases) {
        auto r = call(client, c.is_public, c.name, c.params);
        ASSERT_FALSE(r) << c.name << " accepted";
        EXPECT_EQ(r.error().kind(), VornError::Kind::Message) << c.name;
        EXPECT_EQ(r.error().text(), c.text) << c.name;
    }
    EXPECT_EQ(h.total(), 0u);
}

TEST(BinanceDispatch, ProductSymbolsMapThroughTheTable) {
    Hosts h;
    auto client = h.client();
    auto make = [](const char* ex, const char* product, const char* type) {
        product_table::MarketInfo r;
        r.exchange = "binance";
        r.exchange_symbol = ex;
        r.product_symbol = product;
        r.product_type = type;
        return r;
    };
    client.set_product_table(product_table::ProductTable({make("XBTUSDT", "BTC-USDT-SPOT", "spot"),
                                                          make("XBTUSDT_P", "BTC-USDT-PERP", "perpetual")}));
    ASSERT_TRUE(call(client, true, "get_spot_24h_ticker", {{"product_symbol", "BTC-USDT-SPOT"}}));
    EXPECT_EQ(only_request(h.spot).query, "symbol=XBTUSDT");
    ASSERT_TRUE(call(client, true, "get_klines", {{"product_symbol", "BTC-USDT-PERP"}, {"interval", "1m"}}));
    EXPECT_EQ(only_request(h.futures).query, "symbol=XBTUSDT_P&interval=1m");
    auto missing = call(client, true, "get_spot_24h_ticker", {{"product_symbol", "ETH-USDT-SPOT"}});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().text().starts_with("Not exist product for product_symbol: ETH-USDT-SPOT"))
        << missing.error().text();
    EXPECT_EQ(h.total(), 2u);
}

TEST(BinanceDispatch, PendingNamedRequests) {
    Hosts h;
    auto client = h.client();
    using Pending = exchanges::ExchangeMethodRequest<BinanceClient>;
    auto sent = http::block_on(Pending(client, "keep_alive_margin_listen_key", true)
                                   .param("listenKey", "first")
                                   .param("listenKey", "second")
                                   .into_future());
    ASSERT_TRUE(sent) << sent.error().display();
    auto seen = only_request(h.spot);
    EXPECT_EQ(seen.method, "PUT");
    EXPECT_EQ(seen.path, "/sapi/v1/margin/listen-key");
    EXPECT_EQ(seen.body, "listenKey=second");
    EXPECT_FALSE(seen.has_signature);

    h.clear();
    auto refused = http::block_on(Pending(client, "transfer_subaccount_to_master", true)
                                      .param("amount", "-1")
                                      .param("asset", "USDT")
                                      .send());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "amount requires a plain decimal string");
    EXPECT_EQ(h.total(), 0u);
}
