// KuCoin orders: the classic stop, OCO, margin and TP/SL checks, spot and
// futures orders with their bodies in KuCoin's key order, batch place and
// cancel, alter, the dead-cancel-all settings, and path identifiers that
// must stay in their segment.

#include "exchanges/kucoin/families.hpp"
#include "kucoin_fixture.hpp"

namespace vorn::exchanges::kucoin {
namespace {

using test::KucoinHosts;

constexpr bool kPrivate = true;

Params with(Params base, Params extra) {
    base.insert(base.end(), extra.begin(), extra.end());
    return base;
}

using test::masked;

TEST(KucoinClassic, StopOcoAndMarginOrders) {
    KucoinHosts hosts;
    const Params stop{{"side", "buy"}, {"symbol", "BTC-USDT"}, {"stopPrice", "90"}};
    const Params oco{{"clientOid", "o1"}, {"side", "sell"}, {"symbol", "BTC-USDT"}, {"price", "100"}, {"size", "1"},
                     {"stopPrice", "90"}, {"limitPrice", "89"}};
    const Params margin{{"clientOid", "m1"}, {"side", "buy"}, {"product_symbol", "BTC-USDT-SPOT"}, {"type", "market"}};
    const std::string gtt_message = "cancelAfter requires GTT and -1 or a positive integer";
    hosts.check({
        {kPrivate, "place_spot_stop_order", with(stop, {{"type", "limit"}, {"price", "100"}, {"size", "1"}}),
         "POST /api/v1/stop-order "
         R"({"side":"buy","type":"limit","price":"100","size":"1","stopPrice":"90","symbol":"BTC-USDT","clientOid":"<oid>"})"},
        {kPrivate, "place_spot_stop_order", with({{"clientOid", "c9"}}, with(stop, {{"type", "market"}, {"funds", "10"}})),
         "POST /api/v1/stop-order "
         R"({"clientOid":"c9","side":"buy","type":"market","funds":"10","stopPrice":"90","symbol":"BTC-USDT"})"},
        {kPrivate, "place_spot_stop_order", with(stop, {{"type", "market"}, {"size", "1"}, {"price", "100"}}),
         "market orders cannot include limit order fields"},
        {kPrivate, "place_spot_stop_order", with(stop, {{"type", "market"}, {"size", "1"}, {"funds", "10"}}),
         "KuCoin requires exactly one of size, funds"},
        {kPrivate, "place_spot_stop_order", with(stop, {{"type", "limit"}, {"price", "100"}, {"funds", "10"}}),
         "missing required parameter: size"},
        {kPrivate, "place_spot_stop_order",
         with(stop, {{"type", "limit"}, {"price", "1"}, {"size", "1"}, {"postOnly", "True"}, {"timeInForce", "FOK"}}),
         "postOnly is incompatible with IOC/FOK"},
        {kPrivate, "place_spot_stop_order", with(stop, {{"type", "limit"}, {"price", "1"}, {"size", "1"}, {"timeInForce", "GTT"}}),
         "missing required parameter: cancelAfter"},
        {kPrivate, "place_spot_stop_order",
         with(stop, {{"type", "limit"}, {"price", "1"}, {"size", "1"}, {"timeInForce", "GTT"}, {"cancelAfter", "0"}}),
         gtt_message},
        {kPrivate, "place_spot_stop_order", with(stop, {{"type", "limit"}, {"price", "1"}, {"size", "1"}, {"cancelAfter", "30"}}),
         gtt_message},
        {kPrivate, "place_spot_stop_order", with(stop, {{"type", "limit"}, {"postOnly", "maybe"}}), "postOnly must be true or false"},
        {kPrivate, "place_spot_stop_order", with(stop, {{"type", "stop"}}), "unsupported KuCoin type: stop"},
        {kPrivate, "place_spot_oco_order", oco,
         "POST /api/v3/oco/order "
         R"({"clientOid":"o1","side":"sell","price":"100","size":"1","stopPrice":"90","limitPrice":"89","symbol":"BTC-USDT"})"},
        {kPrivate, "place_spot_oco_order", with(oco, {{"tradeType", "MARGIN_TRADE"}}), "unsupported KuCoin tradeType: MARGIN_TRADE"},
        {kPrivate, "place_margin_order", with(margin, {{"funds", "10"}, {"autoBorrow", "true"}}),
         "POST /api/v3/hf/margin/order "
         R"({"clientOid":"m1","side":"buy","type":"market","funds":"10","autoBorrow":true,"symbol":"BTC-USDT"})"},
        {kPrivate, "place_margin_order",
         {{"clientOid", "m1"}, {"side", "sell"}, {"symbol", "BTC-USDT"}, {"type", "market"}, {"funds", "10"}, {"autoBorrow", "true"}},
         "missing required parameter: size"},
        {kPrivate, "place_margin_order", with(margin, {{"funds", "10"}, {"isIsolated", "yes"}}), "isIsolated must be true or false"},
        {kPrivate, "place_margin_stop_order", with(margin, {{"funds", "10"}, {"isIsolated", "1"}, {"autoBorrow", "0"}}),
         "missing required parameter: autoRepay"},
        {kPrivate, "get_margin_stop_orders", {{"type", "limit_stop"}, {"stop", "oco"}},
         "GET /api/v3/hf/margin/stop-orders?type=limit_stop&stop=oco"},
        {kPrivate, "get_spot_stop_orders", {{"type", "limit_stop"}}, "unsupported KuCoin type: limit_stop"},
        {kPrivate, "get_margin_oco_orders", {{"pageSize", "10"}}, "missing required parameter: currentPage"},
        {kPrivate, "get_margin_oco_orders", {{"pageSize", "5"}, {"currentPage", "abc"}},
         "KuCoin parameter pageSize must be between 10 and 500"},
        {kPrivate, "get_margin_stop_order", {{"orderId", "1/2"}}, "GET /api/v3/hf/margin/stop-order/orderId?orderId=1%2F2"},
        {kPrivate, "get_spot_closed_orders", {{"symbol", "BTC-USDT"}, {"startAt", "123456789012"}},
         "KuCoin parameter startAt must be between 1000000000000 and 9999999999999"},
        {kPrivate, "get_spot_closed_orders", {{"symbol", "BTC-USDT"}, {"startAt", "5"}, {"endAt", "4"}},
         "KuCoin parameter endAt must be greater than or equal to startAt"},
        {kPrivate, "get_spot_stop_orders", {{"currentPage", "0"}}, "KuCoin parameter currentPage must be between 1 and 9223372036854775807"},
        {kPrivate, "get_spot_oco_orders", {{"currentPage", "0"}}, "GET /api/v3/oco/orders?currentPage=0"},
    });
}

TEST(KucoinClassic, PathIdentifiersAndTheSymbolThatIsSent) {
    KucoinHosts hosts;
    hosts.check({
        {kPrivate, "get_spot_order", {{"symbol", "BTC-USDT"}, {"orderId", "a_1-B"}}, "GET /api/v1/hf/orders/a_1-B?symbol=BTC-USDT"},
        {kPrivate, "get_spot_order", {{"symbol", "BTC-USDT"}, {"orderId", "a/1"}}, "invalid KuCoin path identifier"},
        {kPrivate, "get_spot_order", {{"symbol", "BTC-USDT"}, {"orderId", " a1"}}, "invalid KuCoin path identifier"},
        {kPrivate, "get_futures_isolated_margin_risk_limit", {{"product_symbol", "BTC-USDT-PERP"}},
         "futures GET /api/v1/contracts/risk-limit/XBTUSDTM"},
        // The symbol sent is product_symbol when given, blank or not: the check reads that value too.
        {kPrivate, "get_spot_order", {{"symbol", "BTC-USDT"}, {"product_symbol", ""}, {"orderId", "1"}},
         "missing required parameter: symbol or product_symbol"},
        {kPrivate, "get_spot_order", {{"symbol", ""}, {"product_symbol", "ETH-USDT-SPOT"}, {"orderId", "1"}},
         "GET /api/v1/hf/orders/1?symbol=ETH-USDT"},
        {kPrivate, "set_futures_margin_mode", {{"symbol", "XBTUSDTM"}, {"product_symbol", " "}, {"marginMode", "CROSS"}},
         "missing required parameter: symbol or product_symbol"},
        {kPrivate, "set_futures_margin_mode", {{"symbol", "XBTUSDTM"}, {"marginMode", "CROSS"}},
         R"(futures POST /api/v2/position/changeMarginMode {"marginMode":"CROSS","symbol":"XBTUSDTM"})"},
    });
}

TEST(KucoinClassic, FuturesBatchesAndSettings) {
    KucoinHosts hosts;
    std::string twenty_one = "[";
    for (int i = 0; i < 21; ++i) twenty_one += std::string(i ? "," : "") + R"({"side":"buy"})";
    twenty_one += "]";
    std::string eleven = "[";
    for (int i = 0; i < 11; ++i) eleven += std::string(i ? "," : "") + "\"a\"";
    eleven += "]";
    const std::string order = R"({"symbol":"XBTUSDTM","side":"buy","price":"1","size":2,"reduceOnly":true})";
    hosts.check({
        {kPrivate, "place_futures_batch_orders", {{"orders", "[]"}}, "batch requires 1..=20 orders"},
        {kPrivate, "place_futures_batch_orders", {{"orders", twenty_one}}, "batch requires 1..=20 orders"},
        {kPrivate, "place_futures_batch_orders", {{"orders", "{}"}}, "batch requires 1..=20 orders"},
        {kPrivate, "place_futures_batch_orders", {{"orders", "[1]"}}, "order must be an object"},
        {kPrivate, "place_futures_batch_orders", {{"orders", R"([{"reduceOnly":null}])"}}, "batch order fields must be scalar values"},
        {kPrivate, "place_futures_batch_orders",
         {{"orders", R"([{"clientOid":"a","symbol":"XBTUSDTM","side":"buy","price":"1","size":1},)"
                     R"({"clientOid":"a","symbol":"XBTUSDTM","side":"buy","price":"1","size":1}])"}},
         "duplicate clientOid in batch"},
        {kPrivate, "place_futures_batch_orders", {{"orders", "[" + order + "]"}},
         R"(futures POST /api/v1/orders/multi [{"price":"1","reduceOnly":true,"symbol":"XBTUSDTM","clientOid":"<oid>",)"
         R"("side":"buy","size":2,"type":"limit"}])"},
        {kPrivate, "cancel_futures_batch_orders", {{"orderIdsList", R"(["a"])"}, {"clientOidsList", ""}},
         "provide exactly one of orderIdsList or clientOidsList"},
        {kPrivate, "cancel_futures_batch_orders", {}, "provide exactly one of orderIdsList or clientOidsList"},
        {kPrivate, "cancel_futures_batch_orders", {{"orderIdsList", eleven}}, "cancel list requires 1..=10 orders"},
        {kPrivate, "cancel_futures_batch_orders", {{"orderIdsList", R"(["a"," "])"}}, "order IDs must be nonempty strings"},
        {kPrivate, "cancel_futures_batch_orders", {{"clientOidsList", R"([{"clientOid":"c","note":"x"}])"}},
         "unknown clientOidsList item field"},
        {kPrivate, "cancel_futures_batch_orders", {{"clientOidsList", R"([{"clientOid":"c","product_symbol":"x"}])"}},
         "unknown clientOidsList item field"},
        {kPrivate, "cancel_futures_batch_orders", {{"clientOidsList", R"([{"clientOid":"c.1","symbol":"XBTUSDTM"}])"}},
         "KuCoin parameter clientOid must be 1-40 ASCII letters, numbers, underscores, or hyphens"},
        {kPrivate, "cancel_futures_batch_orders", {{"clientOidsList", R"([{"clientOid":"c1","symbol":"ETH-USDT-PERP"}])"}},
         R"(futures DELETE /api/v1/orders/multi-cancel {"clientOidsList":[{"clientOid":"c1","symbol":"ETHUSDTM"}]})"},
        {kPrivate, "set_futures_batch_margin_mode", {{"marginMode", "CROSS"}, {"symbols", "[]"}}, "symbols must be a nonempty array"},
        {kPrivate, "set_futures_batch_margin_mode", {{"marginMode", "CROSS"}, {"symbols", "[1]"}}, "symbol must be a string"},
        {kPrivate, "set_futures_batch_margin_mode", {{"symbols", R"(["BTC-USDT-PERP"])"}, {"marginMode", "CROSS"}},
         R"(futures POST /api/v2/position/batchChangeMarginMode {"marginMode":"CROSS","symbols":["XBTUSDTM"]})"},
        {kPrivate, "set_futures_position_mode", {{"positionMode", "1"}},
         R"(futures POST /api/v2/position/switchPositionMode {"positionMode":"1"})"},
        {kPrivate, "set_futures_position_mode", {{"positionMode", "2"}}, "unsupported KuCoin positionMode: 2"},
        {kPrivate, "add_futures_isolated_margin", {{"symbol", "XBTUSDTM"}, {"margin", "0.10"}, {"bizNo", "b1"}},
         R"(futures POST /api/v1/position/margin/deposit-margin {"bizNo":"b1","margin":0.10,"symbol":"XBTUSDTM"})"},
        {kPrivate, "add_futures_isolated_margin", {{"symbol", "XBTUSDTM"}, {"margin", "01"}, {"bizNo", "b1"}}, "expected JSON number"},
        {kPrivate, "add_futures_isolated_margin", {{"symbol", "XBTUSDTM"}, {"margin", ".5"}, {"bizNo", "b1"}},
         "expected JSON number"},
        {kPrivate, "add_futures_isolated_margin", {{"symbol", "XBTUSDTM"}, {"margin", "0"}, {"bizNo", "b1"}},
         "KuCoin parameter margin must be a positive finite number"},
        {kPrivate, "place_futures_tpsl_order",
         {{"clientOid", "t1"}, {"symbol", "XBTUSDTM"}, {"closeOrder", "true"}, {"type", "market"},
          {"triggerStopUpPrice", "10"}, {"stopPriceType", "TP"}},
         R"(futures POST /api/v1/st-orders {"clientOid":"t1","type":"market","stopPriceType":"TP","triggerStopUpPrice":"10",)"
         R"("closeOrder":true,"symbol":"XBTUSDTM"})"},
        {kPrivate, "place_futures_tpsl_order",
         {{"clientOid", "t1"}, {"symbol", "XBTUSDTM"}, {"closeOrder", "true"}, {"side", "buy"}},
         "closeOrder requires side and quantity fields to be omitted"},
        {kPrivate, "place_futures_tpsl_order", {{"clientOid", "t1"}, {"symbol", "XBTUSDTM"}, {"leverage", "2.5"}},
         "KuCoin parameter leverage must be an integer"},
        {kPrivate, "place_futures_tpsl_order", {{"clientOid", "t1"}, {"symbol", "XBTUSDTM"}, {"leverage", "0"}},
         "KuCoin parameter leverage must be a positive finite number"},
        {kPrivate, "get_futures_public_funding_history", {{"symbol", "XBTUSDTM"}, {"from", "1"}}, "missing required parameter: to"},
        {kPrivate, "get_futures_stop_orders", {{"pageSize", "1001"}}, "KuCoin parameter pageSize must be between 0 and 1000"},
    });
    // The family's own texts behind the input contracts.
    const Row* batch = classic_table().find("place_futures_batch_orders");
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(hosts.client->checked_plan(*batch, {{"orders", "[1]"}}).error().text(), "order must be an object");
    const Row* margin = classic_table().find("add_futures_isolated_margin");
    EXPECT_EQ(hosts.client->checked_plan(*margin, {{"symbol", "XBTUSDTM"}, {"margin", "0"}, {"bizNo", "b"}}).error().text(),
              "KuCoin parameter margin must be a positive finite number");
    // Two orders without clientOid get two ids.
    ASSERT_TRUE(http::block_on(hosts.client->private_request(
        "place_futures_batch_orders", {{"orders", "[" + order + "," + order + "]"}})));
    const std::string body = hosts.futures.last().body;
    const auto first = body.find("vorn-");
    const auto second = body.find("vorn-", first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(body.substr(first, body.find('"', first) - first), body.substr(second, body.find('"', second) - second));
}

TEST(KucoinTrade, SpotOrders) {
    KucoinHosts hosts;
    const Params limit{{"product_symbol", "BTC-USDT-SPOT"}, {"side", "buy"}, {"type", "limit"}, {"price", "100"},
                       {"size", "1"}, {"clientOid", "c1"}, {"postOnly", "1"}};
    std::string twenty = "[", twenty_one = "[";
    for (int i = 0; i < 21; ++i) {
        const char* o = R"({"symbol":"BTC-USDT","side":"buy","type":"market","funds":"1"})";
        if (i < 20) twenty += std::string(i ? "," : "") + o;
        twenty_one += std::string(i ? "," : "") + o;
    }
    twenty += "]";
    twenty_one += "]";
    hosts.check({
        {kPrivate, "place_spot_order", limit,
         R"(POST /api/v1/hf/orders {"size":"1","price":"100","clientOid":"c1","postOnly":true,"symbol":"BTC-USDT","side":"buy","type":"limit"})"},
        {kPrivate, "place_spot_post_only_limit_order", with({{"postOnly", "0"}}, {{"product_symbol", "BTC-USDT-SPOT"}, {"side", "buy"}, {"price", "100"}, {"size", "1"}}),
         R"(POST /api/v1/hf/orders {"size":"1","price":"100","postOnly":true,"symbol":"BTC-USDT","side":"buy","type":"limit"})"},
        {kPrivate, "place_spot_order", with(limit, {{"cancelAfter", "2592000"}}), "KuCoin parameter cancelAfter must be between 1 and 2591999"},
        {kPrivate, "place_spot_limit_order", {{"symbol", "BTC-USDT"}, {"side", "buy"}, {"price", "1"}, {"size", "1"}, {"cancelAfter", "5"}},
         "KuCoin cancelAfter requires timeInForce=GTT"},
        {kPrivate, "place_spot_market_order", {{"symbol", "BTC-USDT"}, {"side", "buy"}, {"size", "1"}, {"funds", "1"}},
         "KuCoin requires exactly one of size, funds"},
        {kPrivate, "place_spot_market_order", {{"symbol", "BTC-USDT"}, {"side", "buy"}, {"size", "1"}, {"postOnly", "false"}},
         "KuCoin market orders include unsupported limit-order fields"},
        {kPrivate, "place_spot_limit_order", {{"symbol", "BTC-USDT"}, {"side", "buy"}, {"price", "1"}, {"size", "1"}, {"funds", "1"}},
         "KuCoin limit orders do not support funds"},
        {kPrivate, "place_spot_order", with(limit, {{"side2", "x"}}), "unsupported KuCoin parameter: side2"},
        {kPrivate, "place_spot_order", {{"symbol", "BTC-USDT"}, {"side", "BUY"}, {"type", "limit"}}, "unsupported KuCoin side: BUY"},
        {kPrivate, "place_spot_batch_orders", {{"orders", "[]"}}, "KuCoin batch orders must contain between 1 and 20 orders."},
        {kPrivate, "place_spot_batch_orders", {{"orders", twenty_one}}, "KuCoin batch orders must contain between 1 and 20 orders."},
        {kPrivate, "place_spot_batch_orders", {{"orders", "{}"}}, "KuCoin orders must be a JSON array."},
        {kPrivate, "place_spot_batch_orders",
         {{"orders", R"([{"symbol":"BTC-USDT","side":"buy","type":"limit","price":100,"size":"1"}])"}},
         R"(POST /api/v1/hf/orders/multi {"orderList":[{"size":"1","side":"buy","type":"limit","price":"100","symbol":"BTC-USDT"}]})"},
        {kPrivate, "place_spot_batch_orders",
         {{"orders", R"([{"symbol":"BTC-USDT","side":"buy","type":"market","funds":"1"},{"symbol":"BTC-USDT","note":"x"}])"}},
         "unsupported KuCoin parameter: note"},
        // The order sends symbol first; the checks read product_symbol first: a blank symbol is refused.
        {kPrivate, "place_spot_batch_orders",
         {{"orders", R"([{"symbol":" ","product_symbol":"BTC-USDT-SPOT","side":"buy","type":"market","funds":"1"}])"}},
         "missing required parameter: product_symbol or symbol"},
        {kPrivate, "place_spot_batch_market_orders", {{"orders", R"([{"product_symbol":"ETH-USDT-SPOT","side":"sell","size":"2","hidden":"false"}])"}},
         "KuCoin market orders include unsupported limit-order fields"},
        {kPrivate, "alter_spot_order", {{"symbol", "BTC-USDT"}, {"orderId", "o1"}, {"newPrice", "2"}},
         R"(POST /api/v1/hf/orders/alter {"orderId":"o1","newPrice":"2","symbol":"BTC-USDT"})"},
        {kPrivate, "alter_spot_order", {{"symbol", "BTC-USDT"}, {"orderId", "o1"}}, "KuCoin alter order requires newPrice or newSize"},
        {kPrivate, "set_dcp", {{"timeout", "+5"}, {"symbols", " BTC-USDT ,, ETH-USDT "}},
         R"(POST /api/v1/hf/orders/dead-cancel-all {"timeout":5,"symbols":"BTC-USDT,ETH-USDT"})"},
        {kPrivate, "set_dcp", {{"timeout", "4"}}, "KuCoin DCP timeout must be -1 or between 5 and 86400"},
        {kPrivate, "set_dcp", {{"timeout", "5.0"}}, "KuCoin DCP timeout must be an integer"},
        {kPrivate, "set_dcp", {{"timeout", "-1"}, {"symbols", "[1]"}}, "KuCoin DCP symbols must be a string array"},
        {kPrivate, "get_dcp", {{"x", "1"}}, "unsupported KuCoin parameter: x"},
        {kPrivate, "get_spot_open_orders", {{"symbol", "BTC-USDT"}, {"pageSize", "51"}}, "KuCoin parameter pageSize must be between 1 and 50"},
        {kPrivate, "get_spot_trade_history", {{"symbol", "BTC-USDT"}, {"startAt", "0"}, {"endAt", "604800001"}},
         "KuCoin time range between startAt and endAt is too large"},
        {kPrivate, "get_spot_trade_history", {{"symbol", "BTC-USDT"}, {"startAt", "0"}, {"endAt", "604800000"}},
         "GET /api/v1/hf/fills?startAt=0&endAt=604800000&symbol=BTC-USDT"},
        // Order ids in paths: one encoded segment each; the names of other paths are refused.
        {kPrivate, "cancel_spot_order", {{"orderId", "a/../b?x#y"}, {"symbol", "BTC-USDT"}},
         "DELETE /api/v1/hf/orders/a%2F..%2Fb%3Fx%23y?symbol=BTC-USDT"},
        {kPrivate, "cancel_spot_order", {{"orderId", ".."}, {"symbol", "BTC-USDT"}}, "invalid KuCoin path identifier"},
        {kPrivate, "cancel_spot_order_sync", {{"orderId", "a b/c"}, {"symbol", "BTC-USDT"}},
         "DELETE /api/v1/hf/orders/sync/a%20b%2Fc?symbol=BTC-USDT"},
        {kPrivate, "cancel_spot_order_by_client_oid_sync", {{"clientOid", "c.1"}, {"symbol", "BTC-USDT"}},
         "KuCoin parameter clientOid must be 1-40 ASCII letters, numbers, underscores, or hyphens"},
        {kPrivate, "cancel_spot_all_orders", {{"symbol", "X"}}, "unsupported KuCoin parameter: symbol"},
    });
    EXPECT_EQ(hosts.run(kPrivate, "place_spot_batch_orders", {{"orders", twenty}}).rfind(
                  R"(POST /api/v1/hf/orders/multi {"orderList":[{"funds":"1","side":"buy","type":"market","symbol":"BTC-USDT"},)", 0),
              0u);
}

TEST(KucoinTrade, FuturesOrders) {
    KucoinHosts hosts;
    const Params order{{"product_symbol", "BTC-USDT-PERP"}, {"side", "buy"}, {"price", "100"}, {"size", "2"},
                       {"leverage", "5"}, {"reduceOnly", "1"}};
    auto run = [&](const std::string& name, Params params) { return masked(hosts.run(kPrivate, name, std::move(params))); };
    EXPECT_EQ(run("place_futures_limit_order", order),
              R"(futures POST /api/v1/orders {"price":"100","leverage":5,"reduceOnly":true,"symbol":"XBTUSDTM",)"
              R"("clientOid":"<oid>","side":"buy","size":2,"type":"limit"})");
    EXPECT_EQ(run("place_futures_limit_buy_order", with({{"side", "sell"}}, {{"symbol", "XBTUSDTM"}, {"price", "1"}, {"qty", "1"}})),
              R"(futures POST /api/v1/orders {"price":"1","qty":"1","symbol":"XBTUSDTM","clientOid":"<oid>","side":"buy","type":"limit"})");
    EXPECT_EQ(run("place_futures_order", {{"closeOrder", "true"}, {"product_symbol", "BTC-USDT-PERP"}, {"type", "market"}}),
              R"(futures POST /api/v1/orders {"closeOrder":true,"symbol":"XBTUSDTM","clientOid":"<oid>","type":"market"})");
    hosts.check({
        {kPrivate, "place_futures_market_buy_order", {{"closeOrder", "true"}, {"symbol", "XBTUSDTM"}},
         "KuCoin closeOrder requires side, size, qty, valueQty, and leverage to be omitted"},
        {kPrivate, "place_futures_order", {{"symbol", "XBTUSDTM"}, {"side", "buy"}, {"size", "1"}},
         "missing required parameter: price"},
        {kPrivate, "place_futures_order", {{"symbol", "XBTUSDTM"}, {"side", "buy"}, {"size", "1"}, {"type", ""}},
         "unsupported KuCoin type: "},
        {kPrivate, "place_futures_order", {{"symbol", "XBTUSDTM"}, {"side", "buy"}, {"price", "1"}, {"size", "1"}, {"qty", "1"}},
         "KuCoin requires exactly one of size, qty, valueQty"},
        {kPrivate, "place_futures_post_only_limit_order", {{"symbol", "XBTUSDTM"}, {"side", "buy"}, {"price", "1"}, {"size", "1"}, {"timeInForce", "FOK"}},
         "unsupported KuCoin timeInForce: FOK"},
        {kPrivate, "place_futures_post_only_limit_order", {{"symbol", "XBTUSDTM"}, {"side", "buy"}, {"price", "1"}, {"size", "1"}, {"timeInForce", "IOC"}},
         "KuCoin postOnly is incompatible with IOC"},
        {kPrivate, "place_futures_order", {{"symbol", "XBTUSDTM"}, {"side", "buy"}, {"price", "1"}, {"size", "1"}, {"stop", "up"}, {"stopPrice", "2"}},
         "KuCoin stop, stopPriceType, and stopPrice must be provided together"},
        {kPrivate, "get_futures_order_list", {{"pageSize", "1001"}}, "KuCoin parameter pageSize must be between 1 and 1000"},
        {kPrivate, "get_futures_order_list", {{"status", "open"}}, "unsupported KuCoin status: open"},
        {kPrivate, "cancel_futures_order_by_client_oid", {{"clientOid", "c1"}}, "missing required parameter: product_symbol or symbol"},
        {kPrivate, "get_futures_recent_trade_history", {}, "futures GET /api/v1/recentFills"},
        {kPrivate, "get_futures_order_by_client_oid", {{"clientOid", "a b"}}, "futures GET /api/v1/orders/byClientOid?clientOid=a+b"},
        // Order ids in paths: one encoded segment each.
        {kPrivate, "get_futures_order", {{"orderId", "1?all=1"}}, "futures GET /api/v1/orders/1%3Fall%3D1"},
        {kPrivate, "cancel_futures_order", {{"orderId", "."}}, "invalid KuCoin path identifier"},
        {kPrivate, "cancel_futures_order_by_client_oid", {{"clientOid", "x/y"}, {"symbol", "XBTUSDTM"}},
         "futures DELETE /api/v1/orders/client-order/x%2Fy?symbol=XBTUSDTM"},
    });
}

}  // namespace
}  // namespace vorn::exchanges::kucoin
