// The private operation families end to end against simulated Binance hosts:
// for a table of representative operations, the host, method, path, query or
// form text and signature each host receives; batch results split into "ok"
// and "errors"; options order look-ups on the options endpoints; equity
// cancel-all scoped to the named symbol.

#include <gtest/gtest.h>

#include "exchanges/binance/client.hpp"
#include "json/value.hpp"
#include "sim_hosts.hpp"

using namespace vorn;
using namespace vorn::exchanges::binance;
using vorn::test::binance_sim::sent;
using vorn::test::binance_sim::SimReply;
using vorn::test::binance_sim::SimRequest;
using vorn::test::binance_sim::SimServer;
using vorn::test::support::form_decode;

namespace {

// Simulated Binance hosts that share one signing secret. client() reads that secret back through
// `secret`, so the client signs with the secret the hosts check against.
struct Hosts : vorn::test::binance_sim::SimHosts {
    Hosts() : SimHosts("fam-secret") {}

    // Builds a client with API key "fam-key", which expect_wire requires in the x-mbx-apikey
    // header of each request it checks, and installs a four-row product table. Two rows share
    // exchange symbol BTCUSDT, so the product symbol decides the market. In the cases below,
    // BTC-USDT-SPOT reaches the spot host and BTC-USDT-SWAP the futures host, and both are sent as
    // symbol=BTCUSDT.
    BinanceClient client() {
        auto c = SimHosts::client("fam-key", secret);
        // Makes one table row from an exchange symbol, a product symbol and a product type; the
        // exchange name is the same in all four rows.
        auto row = [](const char* ex, const char* product, const char* type) {
            product_table::MarketInfo r;
            r.exchange = "binance";
            r.exchange_symbol = ex;
            r.product_symbol = product;
            r.product_type = type;
            return r;
        };
        // The option row turns BTC-USDT-250101-100000-C into the native BTC-250101-100000-C on the
        // wire, and the equity row turns AAPL-USD-EQUITY into AAPL.
        c.set_product_table(product_table::ProductTable({
            row("BTCUSDT", "BTC-USDT-SPOT", "spot"),
            row("BTCUSDT", "BTC-USDT-SWAP", "perpetual"),
            row("BTC-250101-100000-C", "BTC-USDT-250101-100000-C", "option"),
            row("AAPL", "AAPL-USD-EQUITY", "equity"),
        }));
        // The table is installed before the client is handed out, so every call made through it
        // can resolve product symbols.
        return c;
    }
    // Requests recorded across the hosts, as count(false) reports them. expect_wire compares this
    // with 1 to show that a case touched no host besides its target.
    std::size_t total() { return count(false); }
};

// Passes false for the sim helper's flag on every call in this file, so each case needs only a
// method name and its parameters.
Result<ValidatedResponse> call(const BinanceClient& client, std::string name, Params params) {
    return vorn::test::binance_sim::call(client, false, std::move(name), std::move(params));
}

// Cuts the signer's pairs off an encoded query or body: everything from "timestamp=" on, along
// with the '&' before it. For "a=1&b=2&timestamp=9&signature=x" the match is at 8 and the result
// is "a=1&b=2". A text that starts with the timestamp gives "", and one without it comes back
// whole. The signed cases expect no recvWindow in this text, yet expect_wire finds "&recvWindow="
// in the raw text, so in those requests the window comes after the timestamp.
std::string before_signing(const std::string& text) {
    auto at = text.find("timestamp=");
    if (at == std::string::npos) return text;
    return text.substr(0, at == 0 ? 0 : at - 1);
}

// One expected request: the operation and parameters to call, the single simulated host that must
// receive it, and the method, path, decoded parameter text and signing state it must arrive with.
struct WireCase {
    const char* name;
    Params params;
    // Points into the Hosts object. Only this server may record the request, and the count across
    // all hosts must stay at one.
    SimServer* host;
    const char* method;
    const char* path;
    const char* text;  // decoded query or form body before the signer's pairs
    // When true, the request must carry a signature the host verified and a recvWindow pair. When
    // false, there must be no signature at all.
    bool signed_request;
};

void expect_wire(Hosts& h, const BinanceClient& client, const WireCase& c) {
    // Empties every host first, so the counts below see this case alone. The request stays
    // recorded after the call, which the wire test relies on once its loop ends.
    h.clear();
    auto r = call(client, c.name, c.params);
    // A failed call stops this case and prints the operation name with the error's display text.
    ASSERT_TRUE(r) << c.name << ": " << r.error().display();
    auto got = sent(*c.host);
    // Exactly one request on the target host and exactly one in total together show that the call
    // was neither repeated nor sent to a second host.
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(h.total(), 1u) << c.name;
    const auto& req = got[0];
    EXPECT_EQ(req.method, c.method) << c.name;
    EXPECT_EQ(req.path, c.path) << c.name;
    // GET and DELETE carry their parameters in the query; the POST and PUT cases are read from the
    // body.
    const bool in_query = req.method == "GET" || req.method == "DELETE";
    // Drops the signer's pairs and then decodes the form encoding, so the expected texts in the
    // tables can be written without percent escapes.
    EXPECT_EQ(form_decode(before_signing(in_query ? req.query : req.body)), c.text) << c.name;
    EXPECT_EQ(req.has_signature, c.signed_request) << c.name;
    // A verified signature is asked only of requests that should carry one.
    if (c.signed_request) EXPECT_TRUE(req.signature_ok) << c.name;
    // The leading '&' means recvWindow is never the first pair. Unsigned cases skip this check,
    // since their windows come from the caller.
    if (c.signed_request) EXPECT_NE((in_query ? req.query : req.body).find("&recvWindow="), std::string::npos) << c.name;
    // The API key header is expected even on unsigned requests such as the listen-key keep-alive
    // and the margin asset list.
    EXPECT_EQ(req.headers.at("x-mbx-apikey"), "fam-key") << c.name;
}

}  // namespace

TEST(BinanceFamilies, RepresentativeOperationsOnTheWire) {
    // A fresh set of hosts, so nothing recorded in another test is counted here.
    Hosts h;
    auto client = h.client();
    // Each case pins how one operation rewrites its parameters. place_pm_um_order sends type_ as
    // type after quantity and appends symbol. place_equity_order upper-cases side and orderType
    // and moves them after the other pairs. margin_borrow_repay upper-cases type and adds
    // isIsolated=FALSE. get_account_balance without market_type goes to the futures balance path
    // and leaves out omitZeroBalances. A STOP_MARKET place_order on the swap becomes an algo order
    // with algoType=CONDITIONAL and stopPrice renamed triggerPrice. place_limit_sell_order sends
    // SELL although the caller said buy.
    const WireCase cases[] = {
        // trading controls
        {"cancel_replace_spot_order",
         {{"product_symbol", "BTC-USDT-SPOT"}, {"side", "BUY"}, {"type", "LIMIT"}, {"cancelReplaceMode", "STOP_ON_FAILURE"},
          {"cancelOrderId", "5"}, {"quantity", "1"}, {"price", "2"}, {"timeInForce", "GTC"}},
         &h.spot, "POST", "/api/v3/order/cancelReplace",
         "side=BUY&type=LIMIT&cancelReplaceMode=STOP_ON_FAILURE&cancelOrderId=5&quantity=1&price=2&timeInForce=GTC&"
         "symbol=BTCUSDT",
         true},
        {"set_coin_futures_leverage", {{"product_symbol", "BTCUSD_PERP"}, {"leverage", "20"}}, &h.coin, "POST",
         "/dapi/v1/leverage", "leverage=20&symbol=BTCUSD_PERP", true},
        {"keep_alive_pm_listen_key", {}, &h.pm, "PUT", "/papi/v1/listenKey", "", false},
        {"place_coin_futures_algo_order",
         {{"fields", R"({"symbol":"BTCUSD_PERP","side":"SELL","quantity":1,"reduceOnly":true})"}}, &h.coin, "POST",
         "/dapi/v1/algoOrder", "symbol=BTCUSD_PERP&side=SELL&quantity=1&reduceOnly=true", true},
        // portfolio margin
        {"get_pm_um_order", {{"orderId", "5"}, {"product_symbol", "BTC-USDT-SWAP"}}, &h.pm, "GET", "/papi/v1/um/order",
         "orderId=5&symbol=BTCUSDT", true},
        {"place_pm_um_order",
         {{"product_symbol", "BTC-USDT-SWAP"}, {"side", "BUY"}, {"type_", "MARKET"}, {"quantity", "1"}}, &h.pm, "POST",
         "/papi/v1/um/order", "side=BUY&quantity=1&type=MARKET&symbol=BTCUSDT", true},
        // coin-M futures
        {"place_coin_futures_order",
         {{"symbol", "BTCUSD_PERP"}, {"side", "BUY"}, {"type", "LIMIT"}, {"quantity", "1"}, {"price", "100"},
          {"timeInForce", "GTC"}},
         &h.coin, "POST", "/dapi/v1/order",
         "symbol=BTCUSD_PERP&side=BUY&type=LIMIT&quantity=1&price=100&timeInForce=GTC", true},
        // convert
        {"get_convert_quote", {{"fromAsset", "USDT"}, {"toAsset", "BTC"}, {"fromAmount", "10"}}, &h.spot, "POST",
         "/sapi/v1/convert/getQuote", "fromAsset=USDT&toAsset=BTC&fromAmount=10", true},
        // sub-accounts: extra names pass through
        {"get_subaccount_assets", {{"email", "a@b.c"}, {"x", "1"}}, &h.spot, "GET", "/sapi/v4/sub-account/assets",
         "email=a@b.c&x=1", true},
        {"transfer_subaccount_to_master", {{"asset", "USDT"}, {"amount", "1"}, {"note", "n"}}, &h.spot, "POST",
         "/sapi/v1/sub-account/transfer/subToMaster", "asset=USDT&amount=1&note=n", true},
        // staking, loans, simple earn
        {"set_soft_staking", {{"softStaking", "true"}}, &h.spot, "GET", "/sapi/v1/soft-staking/set", "softStaking=true",
         true},
        {"adjust_flexible_loan_ltv",
         {{"loanCoin", "USDT"}, {"collateralCoin", "BTC"}, {"adjustmentAmount", "1"}, {"direction", "additional"}},
         &h.spot, "POST", "/sapi/v2/loan/flexible/adjust/ltv",
         "loanCoin=USDT&collateralCoin=BTC&adjustmentAmount=1&direction=additional", true},
        {"redeem_flexible_earn", {{"productId", "P1"}, {"redeemAll", "TRUE"}}, &h.spot, "POST",
         "/sapi/v1/simple-earn/flexible/redeem", "productId=P1&redeemAll=TRUE", true},
        // equity
        {"place_equity_order",
         {{"product_symbol", "AAPL-USD-EQUITY"}, {"side", "buy"}, {"orderType", "limit"}, {"price", "187.25"},
          {"quantity", "1"}, {"tradingSession", "RTH"}},
         &h.spot, "POST", "/sapi/v1/equity/order/place",
         "price=187.25&quantity=1&tradingSession=RTH&symbol=AAPL&side=BUY&orderType=LIMIT", true},
        {"get_equity_convert_status", {{"issuerRequestId", "r1"}, {"convertType", "redeem"}}, &h.spot, "GET",
         "/sapi/v1/equity/tokenized/convert-status", "issuerRequestId=r1&convertType=REDEEM", true},
        // options
        {"place_options_order",
         {{"product_symbol", "BTC-250101-100000-C"}, {"side", "sell"}, {"type", "limit"}, {"quantity", "1"},
          {"price", "5"}, {"timeInForce", "GTC"}},
         &h.options, "POST", "/eapi/v1/order",
         "side=SELL&type=LIMIT&quantity=1&price=5&timeInForce=GTC&symbol=BTC-250101-100000-C", true},
        // margin
        {"place_margin_order",
         {{"product_symbol", "BTC-USDT-SPOT"}, {"side", "sell"}, {"type", "limit"}, {"sideEffectType", "margin_buy"},
          {"quantity", "1"}, {"price", "2"}, {"timeInForce", "GTC"}},
         &h.spot, "POST", "/sapi/v1/margin/order",
         "quantity=1&price=2&timeInForce=GTC&symbol=BTCUSDT&side=SELL&type=LIMIT&sideEffectType=MARGIN_BUY", true},
        {"margin_borrow_repay", {{"asset", "BTC"}, {"amount", "1"}, {"type", "borrow"}}, &h.spot, "POST",
         "/sapi/v1/margin/borrow-repay", "asset=BTC&amount=1&type=BORROW&isIsolated=FALSE", true},
        {"get_all_margin_assets", {}, &h.spot, "GET", "/sapi/v1/margin/allAssets", "", false},
        // the router's own account and order operations
        {"get_account_balance", {{"market_type", "spot"}, {"omitZeroBalances", "true"}}, &h.spot, "GET",
         "/api/v3/account", "omitZeroBalances=true", true},
        {"get_account_balance", {{"omitZeroBalances", "true"}}, &h.futures, "GET", "/fapi/v3/balance", "", true},
        {"get_funding_wallet", {{"asset", "USDT"}}, &h.spot, "POST", "/sapi/v1/asset/get-funding-asset", "asset=USDT",
         true},
        {"place_order",
         {{"product_symbol", "BTC-USDT-SPOT"}, {"side", "Buy"}, {"type_", "LIMIT"}, {"quantity", "1"}, {"price", "2"},
          {"timeInForce", "GTC"}},
         &h.spot, "POST", "/api/v3/order", "symbol=BTCUSDT&side=BUY&type=LIMIT&quantity=1&price=2&timeInForce=GTC",
         true},
        {"place_order",
         {{"product_symbol", "BTC-USDT-SWAP"}, {"side", "sell"}, {"type_", "STOP_MARKET"}, {"quantity", "1"},
          {"stopPrice", "3"}},
         &h.futures, "POST", "/fapi/v1/algoOrder",
         "algoType=CONDITIONAL&symbol=BTCUSDT&side=SELL&type=STOP_MARKET&quantity=1&triggerPrice=3", true},
        {"test_order", {{"product_symbol", "BTC-USDT-SWAP"}, {"side", "buy"}, {"type_", "LIMIT"}}, &h.futures, "POST",
         "/fapi/v1/order/test", "symbol=BTCUSDT&side=BUY&type=LIMIT", true},
        {"place_limit_order", {{"product_symbol", "BTC-USDT-SWAP"}, {"side", "buy"}, {"quantity", "1"}, {"price", "2"}},
         &h.futures, "POST", "/fapi/v1/order", "symbol=BTCUSDT&side=BUY&type=LIMIT&quantity=1&price=2&timeInForce=GTC",
         true},
        {"place_post_only_limit_sell_order", {{"product_symbol", "BTC-USDT-SPOT"}, {"quantity", "1"}, {"price", "2"}},
         &h.spot, "POST", "/api/v3/order", "symbol=BTCUSDT&side=SELL&type=LIMIT_MAKER&quantity=1&price=2", true},
        {"place_limit_sell_order",
         {{"product_symbol", "BTC-USDT-SPOT"}, {"side", "buy"}, {"quantity", "1"}, {"price", "2"}, {"timeInForce", "IOC"}},
         &h.spot, "POST", "/api/v3/order", "symbol=BTCUSDT&side=SELL&type=LIMIT&quantity=1&price=2&timeInForce=IOC",
         true},
        {"place_market_buy_order",
         {{"product_symbol", "BTC-USDT-SWAP"}, {"quantity", "1"}, {"reduceOnly", "true"}, {"newOrderRespType", "RESULT"}},
         &h.futures, "POST", "/fapi/v1/order",
         "symbol=BTCUSDT&side=BUY&type=MARKET&quantity=1&reduceOnly=true&newOrderRespType=RESULT", true},
        {"place_post_only_limit_buy_order", {{"product_symbol", "BTC-USDT-SWAP"}, {"quantity", "1"}, {"price", "2"}},
         &h.futures, "POST", "/fapi/v1/order", "symbol=BTCUSDT&side=BUY&type=LIMIT&quantity=1&price=2&timeInForce=GTX",
         true},
        {"get_open_orders", {{"product_symbol", "BTC-USDT-SWAP"}, {"orderId", "9"}}, &h.futures, "GET",
         "/fapi/v1/openOrder", "symbol=BTCUSDT&orderId=9", true},
        {"get_all_orders",
         {{"product_symbol", "AAPL-USD-EQUITY"}, {"startTime", "1"}, {"endTime", "2"}, {"limit", "50"}}, &h.spot,
         "GET", "/sapi/v1/equity/order/history", "symbol=AAPL&startTime=1&endTime=2&size=50", true},
        {"get_all_orders", {{"product_symbol", "BTC-USDT-250101-100000-C"}, {"limit", "5"}}, &h.options, "GET",
         "/eapi/v1/historyOrders", "symbol=BTC-250101-100000-C&limit=5", true},
        {"get_account_trades", {{"product_symbol", "BTC-USDT-SPOT"}, {"fromId", "4"}, {"limit", "5"}}, &h.spot, "GET",
         "/api/v3/myTrades", "symbol=BTCUSDT&fromId=4&limit=5", true},
        {"get_account_trades",
         {{"product_symbol", "AAPL-USD-EQUITY"}, {"orderId", "7"}, {"startTime", "1"}, {"endTime", "2"}}, &h.spot,
         "GET", "/sapi/v1/equity/trade/history", "symbol=AAPL&startTime=1&endTime=2&orderId=7", true},
        {"get_futures_algo_order", {{"clientAlgoId", "c1"}}, &h.futures, "GET", "/fapi/v1/algoOrder",
         "clientAlgoId=c1", true},
        {"get_all_open_orders", {}, &h.spot, "GET", "/api/v3/openOrders", "", true},
        // the caller's algo type is sent once, first; stopPrice keeps its name here
        {"place_futures_algo_order",
         {{"product_symbol", "BTC-USDT-SWAP"}, {"algoType", "VP"}, {"side", "buy"}, {"type_", "STOP_MARKET"},
          {"stopPrice", "3"}},
         &h.futures, "POST", "/fapi/v1/algoOrder", "algoType=VP&symbol=BTCUSDT&side=BUY&type=STOP_MARKET&stopPrice=3",
         true},
        {"get_pm_um_adl_quantile", {}, &h.pm, "GET", "/papi/v1/um/adlQuantile", "", true},
        // equity listen key: API key and a timestamp, no signature; the caller's window is kept
        {"create_or_renew_equity_listen_key", {{"recvWindow", "10000"}}, &h.spot, "POST", "/sapi/v1/equity/listenKey",
         "recvWindow=10000", false},
    };
    // Runs the cases in table order. Only the last case matters afterwards, because each run
    // clears the hosts and the listen-key request is what remains. Among the pairs checked, the
    // futures post-only buy sends timeInForce=GTX, while the spot post-only sell sends type
    // LIMIT_MAKER with no timeInForce. Equity get_all_orders sends limit as size, and options
    // get_all_orders keeps limit.
    for (const auto& c : cases) expect_wire(h, client, c);
    // at(0) is the listen-key request, the only one left on the spot host.
    auto listen_key = sent(h.spot).at(0);
    // The caller's window of 10000 is not joined by a second recvWindow of 5000.
    EXPECT_EQ(listen_key.body.find("recvWindow=5000"), std::string::npos);
    // A timestamp still follows the window even though no signature is sent; before_signing
    // removed it from the compared text.
    EXPECT_NE(listen_key.body.find("&timestamp="), std::string::npos);
}

TEST(BinanceFamilies, BatchOrdersAreRewrittenAndResultsSplit) {
    Hosts h;
    auto client = h.client();
    // Three item outcomes. Item 0 has no code and item 2 carries code "200" as a string, and both
    // land in "ok". Item 1, with a negative code, lands in "errors".
    const std::string outcomes = R"([{"orderId":1},{"code":-2011,"msg":"Unknown order"},{"code":"200","orderId":3}])";
    for (auto* s : h.all()) {
        s->set_handler([&](const SimRequest& r) -> std::optional<SimReply> {
            // Every host answers any path ending in batchOrders with the same outcomes, so the
            // reply does not depend on where a call routes. This handler returns nullopt for every
            // other path.
            if (r.path.ends_with("batchOrders")) return SimReply{200, outcomes, {}};
            return std::nullopt;
        });
    }
    // The caller's recvWindow of 6000 is listed first and stays first in the body. The single
    // order names its market by product_symbol rather than a native symbol.
    auto placed = call(client, "place_futures_batch_orders",
                       {{"recvWindow", "6000"},
                        {"batchOrders",
                         R"([{"product_symbol":"BTC-USDT-SWAP","side":"BUY","type":"LIMIT","quantity":"1",)"
                         R"("price":"2","timeInForce":"GTC","reduceOnly":true}])"}});
    ASSERT_TRUE(placed) << placed.error().display();
    // at(0) works because the hosts were not cleared: this is the futures host's first request.
    auto req = sent(h.futures).at(0);
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, "/fapi/v1/batchOrders");
    EXPECT_TRUE(req.signature_ok);
    // "product_symbol" gives its place to the last key; "symbol" is appended.
    EXPECT_EQ(form_decode(before_signing(req.body)),
              R"(recvWindow=6000&batchOrders=[{"reduceOnly":"true","side":"BUY","type":"LIMIT","quantity":"1",)"
              R"("price":"2","timeInForce":"GTC","symbol":"BTCUSDT"}])");
    // Each split item keeps its index in the original reply, so item 2 is still index 2 in "ok"
    // after item 1 moves to "errors". Item bodies are kept as the host sent them, string code
    // included.
    EXPECT_EQ(placed->data.dump(),
              R"({"ok":[{"index":0,"response":{"orderId":1}},{"index":2,"response":{"code":"200","orderId":3}}],)"
              R"("errors":[{"index":1,"response":{"code":-2011,"msg":"Unknown order"}}]})");

    // A coin-M cancel names its native symbol directly, without product_symbol.
    auto cancelled = call(client, "cancel_coin_futures_batch_orders",
                          {{"symbol", "BTCUSD_PERP"}, {"orderIdList", "[1, 2]"}});
    ASSERT_TRUE(cancelled) << cancelled.error().display();
    req = sent(h.coin).at(0);
    EXPECT_EQ(req.method, "DELETE");
    EXPECT_EQ(req.path, "/dapi/v1/batchOrders");
    // orderIdList "[1, 2]" goes out re-serialised as "[1,2]". It is read from the query because
    // the method is DELETE.
    EXPECT_EQ(form_decode(before_signing(req.query)), "symbol=BTCUSD_PERP&orderIdList=[1,2]");
    // Same canned outcomes, so exactly one error: item 1.
    EXPECT_EQ(cancelled->data.as_object().find("errors")->as_array().size(), 1u);

    // Options batches come back split as well.
    auto options = call(client, "cancel_options_batch_orders",
                        {{"product_symbol", "BTC-250101-100000-C"}, {"orderIds", "[1,2,3]"}});
    ASSERT_TRUE(options) << options.error().display();
    // Options batches are served by the options host's own batch path.
    EXPECT_EQ(sent(h.options).at(0).path, "/eapi/v1/batchOrders");
    // Two of the three canned items have no negative code, so "ok" holds two.
    EXPECT_EQ(options->data.as_object().find("ok")->as_array().size(), 2u);

    // A malformed answer is refused whole.
    for (auto* s : h.all()) {
        // The second item is the number 7, not an object.
        s->set_handler([](const SimRequest& r) -> std::optional<SimReply> {
            if (r.path.ends_with("batchOrders")) return SimReply{200, R"([{"orderId":1},7])", {}};
            return std::nullopt;
        });
    }
    auto malformed = call(client, "cancel_futures_batch_orders", {{"symbol", "BTCUSDT"}, {"orderIdList", "[1]"}});
    // The whole call fails instead of returning a partial split.
    ASSERT_FALSE(malformed);
    // Item numbering starts at zero, so the 7 is item 1.
    EXPECT_EQ(malformed.error().text(), "Binance batch response item 1 must be an object");
}

// Options order look-ups and cancels go to the options market's own endpoints,
// and the client order id travels under the options name.
TEST(BinanceFamilies, OptionsOrderLookupsUseOptionsEndpoints) {
    Hosts h;
    auto client = h.client();
    // A product symbol from the table. Every case expects its native form, BTC-250101-100000-C, as
    // symbol.
    const std::string option = "BTC-USDT-250101-100000-C";
    // get_order sends origClientOrderId under the name clientOrderId, and cancels use DELETE on
    // the same order path. The last case picks the options host by market_type alone; market_type
    // itself is not sent, so the expected text is empty.
    const WireCase cases[] = {
        {"get_order", {{"product_symbol", option}, {"origClientOrderId", "abc"}}, &h.options, "GET", "/eapi/v1/order",
         "symbol=BTC-250101-100000-C&clientOrderId=abc", true},
        {"cancel_order", {{"product_symbol", option}, {"orderId", "7"}}, &h.options, "DELETE", "/eapi/v1/order",
         "symbol=BTC-250101-100000-C&orderId=7", true},
        {"get_open_orders", {{"product_symbol", option}}, &h.options, "GET", "/eapi/v1/openOrders",
         "symbol=BTC-250101-100000-C", true},
        {"get_all_orders", {{"product_symbol", option}, {"limit", "10"}}, &h.options, "GET", "/eapi/v1/historyOrders",
         "symbol=BTC-250101-100000-C&limit=10", true},
        {"get_account_trades", {{"product_symbol", option}, {"fromId", "3"}}, &h.options, "GET", "/eapi/v1/userTrades",
         "symbol=BTC-250101-100000-C&fromId=3", true},
        {"cancel_all_open_orders", {{"product_symbol", option}}, &h.options, "DELETE", "/eapi/v1/allOpenOrders",
         "symbol=BTC-250101-100000-C", true},
        {"get_all_open_orders", {{"market_type", "OPTIONS"}}, &h.options, "GET", "/eapi/v1/openOrders", "", true},
    };
    // Each case clears the hosts and checks one request on the options host.
    for (const auto& c : cases) expect_wire(h, client, c);
}

// Cancel-all for an equity symbol cancels that symbol's orders only.
TEST(BinanceFamilies, EquityCancelAllIsScopedToTheSymbol) {
    Hosts h;
    auto client = h.client();
    // Equity cancel-all is a POST to the equity path carrying only symbol=AAPL, not a DELETE.
    expect_wire(h, client,
                {"cancel_all_open_orders", {{"product_symbol", "AAPL-USD-EQUITY"}}, &h.spot, "POST",
                 "/sapi/v1/equity/order/cancel-all", "symbol=AAPL", true});
    // Spot and futures keep their own cancel-all endpoints.
    expect_wire(h, client,
                {"cancel_all_open_orders", {{"product_symbol", "BTC-USDT-SWAP"}}, &h.futures, "DELETE",
                 "/fapi/v1/allOpenOrders", "symbol=BTCUSDT", true});
}
