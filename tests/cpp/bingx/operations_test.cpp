// The BingX parameter checks, order checks, batch normalisation and the plans
// of representative operations (what would be sent), without a network.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "exchanges/bingx/families.hpp"
#include "exchanges/bingx/trade.hpp"

namespace {

using namespace vorn::exchanges::bingx;
using vorn::Params;

BingxParams P(Params pairs) { return BingxParams::from_pairs(std::move(pairs)); }

std::string text_of(const vorn::Status& s) { return s ? std::string("ok") : s.error().display(); }

BingxClient client(std::string base = "http://127.0.0.1:9") {
    return *BingxClient::with_base_url("k", "s", std::chrono::seconds(1), std::move(base));
}

const BingxOp& op(std::span<const BingxOp> ops, std::string_view name) {
    auto it = std::find_if(ops.begin(), ops.end(), [&](const BingxOp& o) { return o.name == name; });
    EXPECT_NE(it, ops.end()) << name;
    return *it;
}

std::string get(const Params& pairs, std::string_view name) {
    for (const auto& [n, v] : pairs) {
        if (n == name) return v;
    }
    return "<absent>";
}

TEST(BingxParams, ChecksAndTheirTexts) {
    using namespace params;
    struct Case {
        vorn::Status status;
        const char* text;
    };
    const Case cases[] = {
        {validate_bool(P({{"b", "TRUE"}}), "b"), "BingX parameter b must be true or false"},
        {validate_bool(P({{"b", "False"}}), "b"), "ok"},
        {validate_client_id(P({{"c", "my-id"}}), "c", true),
         "BingX parameter c must be 1-40 characters using only letters, numbers, and underscores"},
        {validate_client_id(P({{"c", "my-id"}}), "c", false), "ok"},
        {validate_client_id(P({{"c", std::string(41, 'a')}}), "c", false), "BingX parameter c must be 1-40 characters"},
        {validate_client_id(P({{"c", std::string(40, '_')}}), "c", true), "ok"},
        {validate_u64_range(P({{"n", "+5"}}), "n", 5, 5), "ok"},
        {validate_u64_range(P({{"n", "-0"}}), "n", 0, 9), "BingX parameter n must be an integer"},
        {validate_u64_range(P({{"n", "1.0"}}), "n", 0, 9), "BingX parameter n must be an integer"},
        {validate_u64_range(P({{"n", ""}}), "n", 0, 9), "BingX parameter n must be an integer"},
        {validate_u64_range(P({{"n", "10"}}), "n", 0, 9), "BingX parameter n must be between 0 and 9"},
        {validate_time_range(P({{"s", "5"}, {"e", "5"}}), "s", "e", 0), "ok"},
        {validate_time_range(P({{"s", "0"}, {"e", "11"}}), "s", "e", 10), "BingX time range between s and e is too large"},
        {validate_time_range(P({{"s", "0"}, {"e", "x"}}), "s", "e", 10), "BingX parameter e must be an integer"},
        {validate_page_window(P({{"pageIndex", "101"}}), "pageIndex", "pageSize", 1, 100, 10000),
         "BingX requires pageIndex * pageSize <= 10000"},
        {validate_page_window(P({{"pageIndex", "18446744073709551615"}, {"pageSize", "2"}}), "pageIndex", "pageSize", 1,
                              100, 10000),
         "BingX requires pageIndex * pageSize <= 10000"},
        {validate_positive_number(P({{"q", "1e-8"}}), "q"), "ok"},
        {validate_positive_number(P({{"q", "inf"}}), "q"), "BingX parameter q must be a positive finite number"},
        {validate_positive_number(P({{"q", "NaN"}}), "q"), "BingX parameter q must be a positive finite number"},
        {validate_positive_number(P({{"q", "0"}}), "q"), "BingX parameter q must be a positive finite number"},
        {require_one_identifier(P({{"a", " "}, {"b", "1"}}), {"a", "b"}), "ok"},
        {require_one_identifier(P({{"a", " "}}), {"a", "b"}), "one of a, b is required"},
        {P({{"symbol", " "}, {"symbol", "X"}}).required("symbol") ? vorn::Status{} : vorn::fail_message("missing"),
         "missing"},
        {trade::validate_list_size(P({{"l", ""}}), "l", 10), "BingX parameter l must contain between 1 and 10 identifiers"},
        {trade::validate_list_size(P({{"l", "[]"}}), "l", 10), "BingX parameter l must contain between 1 and 10 identifiers"},
        {trade::validate_list_size(P({{"l", " , "}}), "l", 10), "BingX parameter l must contain between 1 and 10 identifiers"},
        {trade::validate_list_size(P({{"l", "1,2,,3"}}), "l", 3), "ok"},
        {trade::validate_list_size(P({{"l", R"([{"a":1},{"b":2}])"}}), "l", 2), "ok"},
        {trade::validate_list_size(P({{"l", R"("a,b")"}}), "l", 1),
         "BingX parameter l must contain between 1 and 1 identifiers"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(text_of(cases[i].status), cases[i].text) << i;

    EXPECT_EQ(*P({{"product_symbol", " "}, {"symbol", "BTC-USDT"}}).required_any({"product_symbol", "symbol"}),
              "BTC-USDT");
    EXPECT_EQ(P({}).required_any({"product_symbol", "symbol"}).error().display(),
              "missing required parameter: product_symbol or symbol");
    EXPECT_EQ(P({{"stopLoss", "   "}, {"takeProfit", "{}"}}).pairs(), (Params{{"takeProfit", "{}"}}));
    EXPECT_EQ(P({{"type_", "LIMIT"}, {"symbol", "X"}, {"x", "1"}}).only({"type_", "symbol"}),
              (Params{{"type", "LIMIT"}, {"symbol", "X"}}));
    EXPECT_EQ(comma_list(R"(["A",1,true])"), "A,1,true");
    EXPECT_EQ(comma_list("A,B"), "A,B");
    EXPECT_EQ(python_list_string("['A', 'B']"), "[A,B]");
    EXPECT_EQ(python_list_string("[1, 2]"), "[1,2]");
    EXPECT_EQ(exchange_symbol_fallback("BTC-USDT-SWAP"), "BTC-USDT");
    EXPECT_EQ(exchange_symbol_fallback("btc-usdt"), "btc-usdt");
    Params bools{{"reduceOnly", "True"}, {"closePosition", "TRUE"}, {"stopGuaranteed", "1"}, {"other", "True"}};
    trade::normalize_bool_fields(bools);
    EXPECT_EQ(bools, (Params{{"reduceOnly", "true"}, {"closePosition", "TRUE"}, {"stopGuaranteed", "1"},
                             {"other", "True"}}));
}

TEST(BingxOrderChecks, SpotAndSwapRules) {
    struct Case {
        bool spot;
        Params params;
        const char* type;
        const char* text;
    };
    const Case cases[] = {
        {true, {{"quoteOrderQty", "5"}}, "MARKET", "ok"},
        {true, {{"quantity", "1"}}, "limit", "unsupported BingX type: limit"},
        {true, {{"quantity", "1"}}, "TAKE_STOP_LIMIT", "missing required parameter: stopPrice"},
        {true, {}, "MARKET", "one of quantity, quoteOrderQty is required"},
        {true, {{"quantity", "1"}, {"newClientOrderId", "my-id"}}, "MARKET",
         "BingX parameter newClientOrderId must be 1-40 characters using only letters, numbers, and underscores"},
        {false, {{"quantity", "1"}, {"clientOrderId", "my-id"}}, "MARKET", "ok"},
        {false, {{"quantity", "1"}, {"priceRate", "1"}}, "TRAILING_STOP_MARKET", "ok"},
        {false, {{"quantity", "1"}, {"priceRate", "1.01"}}, "TRAILING_STOP_MARKET",
         "BingX parameter priceRate must not exceed 1"},
        {false, {{"quantity", "1"}}, "TRAILING_TP_SL", "missing required parameter: priceRate"},
        {false, {{"closePosition", "TRUE"}, {"stopPrice", "1"}}, "STOP_MARKET",
         "BingX parameter closePosition must be true or false"},
        {false, {{"closePosition", "True"}, {"stopPrice", "1"}}, "STOP_MARKET", "ok"},
        {false, {{"closePosition", "true"}, {"quantity", "1"}}, "STOP_MARKET",
         "BingX closePosition cannot be used with quantity or quoteOrderQty"},
        {false, {{"closePosition", "true"}}, "LIMIT", "BingX closePosition only supports STOP_MARKET or TAKE_PROFIT_MARKET"},
        {false, {{"quantity", "1"}, {"price", "1"}, {"reduceOnly", "false"}, {"positionSide", "LONG"}}, "LIMIT",
         "BingX reduceOnly is not accepted in hedge mode"},
        {false, {{"quantity", "1"}, {"price", "1"}, {"reduceOnly", "false"}, {"positionSide", "BOTH"}}, "LIMIT", "ok"},
        {false, {{"quantity", "1"}, {"stopLoss", "[1]"}}, "MARKET", "BingX parameter stopLoss must be a JSON object"},
    };
    for (const auto& c : cases) {
        const auto p = P(c.params);
        EXPECT_EQ(text_of(c.spot ? trade::validate_spot_order(p, c.type) : trade::validate_swap_order(p, c.type)),
                  c.text);
    }
}

TEST(BingxBatch, Normalisation) {
    struct Case {
        const char* in;
        const char* out;  // or the error text
    };
    const Case cases[] = {
        {R"([{"symbol":"BTC-USDT","side":"BUY","type":"LIMIT","quantity":"0.010","price":"50000","takeProfit":{"type":"TAKE_PROFIT_MARKET","stopPrice":"52000"}}])",
         R"([{"symbol":"BTC-USDT","side":"BUY","type":"LIMIT","quantity":0.010,"price":50000,"takeProfit":"{\"type\":\"TAKE_PROFIT_MARKET\",\"stopPrice\":52000}"}])"},
        {R"([{"symbol":"A-B","side":"S","type":"T","quantity":2,"price":"0.0","stopLoss":null,"x":1}])",
         R"([{"symbol":"A-B","side":"S","type":"T","quantity":2,"price":0.0,"x":1}])"},
        {R"([{"symbol":"A-B","side":"S","type":"T","stopLoss":"{\"stopPrice\":\"3\"}"}])",
         R"([{"symbol":"A-B","side":"S","type":"T","stopLoss":"{\"stopPrice\":3}"}])"},
        {"{", "invalid batch order JSON parameter: "},
        {"{}", "BingX batch orders must be a JSON array"},
        {R"([{"symbol":"A","type":"T"},5])", "BingX batch order is missing required field: side"},
        {R"([{"symbol":"A","side":"B","type":"T","quantity":"1e3"}])", "quantity: requires a plain decimal number"},
        {R"([{"symbol":"A","side":"B","type":"T","quantity":"007"}])", "quantity: invalid JSON number"},
        {R"([{"symbol":"A","side":"B","type":"T","takeProfit":"{}"}])",
         "BingX: parameter takeProfit must be a nonempty JSON object"},
        {R"([{"symbol":"A","side":"B","type":"T","takeProfit":5}])", "BingX: parameter takeProfit must be a JSON object"},
    };
    for (const auto& c : cases) {
        auto out = params::batch_orders_query(c.in);
        const std::string got = out ? *out : out.error().display();
        EXPECT_EQ(got.rfind(c.out, 0), 0u) << c.in << " -> " << got;
    }
}

TEST(BingxPlans, PresetsReplacementAndSymbols) {
    const auto c = client();
    auto spot = op(trade_ops(), "place_spot_limit_buy_order")
                    .plan(c, "place_spot_limit_buy_order",
                          P({{"product_symbol", "BTC-USDT-SPOT"}, {"side", "SELL"}, {"type_", "MARKET"},
                             {"quantity", "1"}, {"price", "2"}, {"newClientOrderId", "x"}, {"clientOrderId", "y"}}));
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->path, "/openApi/spot/v1/trade/order");
    EXPECT_EQ(get(spot->params, "side"), "BUY");
    EXPECT_EQ(get(spot->params, "type"), "LIMIT");
    EXPECT_EQ(get(spot->params, "symbol"), "BTC-USDT");
    EXPECT_EQ(get(spot->params, "newClientOrderId"), "x");
    EXPECT_EQ(get(spot->params, "clientOrderId"), "<absent>");

    auto replace = op(trade_ops(), "replace_swap_order")
                       .plan(c, "replace_swap_order",
                             P({{"symbol", "BTC-USDT"}, {"orderId", "9"}, {"cancelReplaceMode", "ALLOW_FAILURE"},
                                {"type_", "MARKET"}, {"side", "sell"}, {"positionSide", "BOTH"}, {"quantity", "1"}}));
    ASSERT_TRUE(replace);
    EXPECT_EQ(get(replace->params, "cancelOrderId"), "9");
    EXPECT_EQ(get(replace->params, "side"), "SELL");
    auto by_client = op(trade_ops(), "replace_swap_order")
                         .plan(c, "replace_swap_order",
                               P({{"symbol", "BTC-USDT"}, {"cancelClientOrderId", "c"}, {"cancelReplaceMode", "ALLOW_FAILURE"},
                                  {"type_", "MARKET"}, {"side", "sell"}, {"positionSide", "BOTH"}, {"quantity", "1"}}));
    ASSERT_TRUE(by_client);
    EXPECT_EQ(get(by_client->params, "cancelOrderId"), "<absent>");

    auto history = op(trade_ops(), "get_spot_order_history").plan(c, "get_spot_order_history", P({}));
    ASSERT_TRUE(history);
    EXPECT_EQ(get(history->params, "pageIndex"), "1");
    EXPECT_EQ(get(history->params, "pageSize"), "100");

    auto depth = op(market_ops(), "get_spot_orderbook_v2").plan(c, "get_spot_orderbook_v2",
                                                                 P({{"symbol", "BTC-USDT"}, {"limit", "20"}}));
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->params, (Params{{"symbol", "BTC_USDT"}, {"depth", "20"}, {"type", "step0"}}));
    EXPECT_FALSE(depth->is_signed);
    EXPECT_EQ(depth->headers, (vorn::HeaderList{{"Content-Type", "application/json"}}));

    auto flow = op(account_ops(), "get_fund_flow")
                    .plan(c, "get_fund_flow", P({{"income_type", "FUNDING_FEE"}, {"start_time", "1"}, {"end_time", "2"}}));
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->params, (Params{{"incomeType", "FUNDING_FEE"}, {"startTime", "1"}, {"endTime", "2"}}));
}

TEST(BingxTables, CountsScopedRowsAndTheAnalyticsHost) {
    EXPECT_EQ(endpoint_table().size(), 56u);
    EXPECT_EQ(catalog_table().size(), 38u);
    const auto* scoped = catalog_table().find("delete_cswap_v1_trade_all_open_orders");
    ASSERT_NE(scoped, nullptr);
    const auto c = client();
    struct Case {
        Params params;
        const char* text;
    };
    const Case cases[] = {
        {{{"all_symbols", "true"}}, "ok"},
        {{{"symbol", "BTC-USD"}, {"all_symbols", "false"}}, "ok"},
        {{{"symbol", "BTC-USD"}, {"all_symbols", "true"}}, "BingX: provide a symbol or all_symbols=true exclusively"},
        {{}, "BingX: provide a symbol or all_symbols=true exclusively"},
        {{{"all_symbols", "TRUE"}}, "BingX: provide a symbol or all_symbols=true exclusively"},
    };
    for (const auto& k : cases) {
        auto plan = c.catalog_plan(*scoped, P(k.params));
        EXPECT_EQ(plan ? std::string("ok") : plan.error().display(), k.text);
        if (plan) EXPECT_EQ(get(plan->params, "all_symbols"), "<absent>");
    }

    const auto* lindorm = catalog_table().find("post_api_lindorm_v1_ai_kline_query");
    ASSERT_NE(lindorm, nullptr);
    const Params given{{"indicatorType", "x"}, {"startTime", "+5"}, {"access_token", "t"}, {"proxy_user", "u"}};
    for (const auto& [base, host] : std::initializer_list<std::pair<std::string, std::optional<std::string>>>{
             {std::string(kDefaultBaseUrl), std::string(kDataServiceUrl)},
             {std::string(kDefaultBaseUrl) + "//", std::string(kDataServiceUrl)},
             {"http://127.0.0.1:9", std::nullopt}}) {
        auto plan = client(base).catalog_plan(*lindorm, P(given));
        ASSERT_TRUE(plan) << plan.error().display();
        EXPECT_EQ(plan->base_url, host) << base;
        EXPECT_FALSE(plan->is_signed);
        EXPECT_EQ(plan->body->dump(), R"({"indicatorType":"x","startTime":5})");
        EXPECT_EQ(plan->headers, (vorn::HeaderList{{"access_token", "t"}, {"proxy_user", "u"}}));
    }
    auto missing = c.catalog_plan(*lindorm, P({{"indicatorType", "x"}}));
    EXPECT_EQ(missing.error().display(), "BingX: access_token is required");

    const auto* sub_key = endpoint_table().find("create_sub_account_api_key");
    auto body = c.table_plan(*sub_key, P({{"subUid", "12"}, {"note", "n"}, {"permissions", "[1,2,7]"},
                                          {"ipAddresses", R"(["1.2.3.4","::1"])"}}));
    ASSERT_TRUE(body) << body.error().display();
    EXPECT_EQ(body->body->dump(), R"({"subUid":12,"note":"n","permissions":[1,2,7],"ipAddresses":["1.2.3.4","::1"]})");
    auto bad_ip = c.table_plan(*sub_key, P({{"subUid", "12"}, {"note", "n"}, {"permissions", "[1]"},
                                            {"ipAddresses", R"(["1.2.3"])"}}));
    EXPECT_EQ(bad_ip.error().display(), "BingX: invalid IP address");
    const auto* coin_order = endpoint_table().find("place_coin_swap_order");
    auto order = c.table_plan(*coin_order, P({{"product_symbol", "BTC-USD"}, {"side", "BUY"}, {"type_", "LIMIT"},
                                              {"quantity", "1"}, {"price", "2"},
                                              {"takeProfit", R"({"type":"TAKE_PROFIT_MARKET","stopPrice":"100"})"}}));
    ASSERT_TRUE(order) << order.error().display();
    EXPECT_EQ(get(order->params, "takeProfit"), R"({"type":"TAKE_PROFIT_MARKET","stopPrice":100})");
    EXPECT_EQ(get(order->params, "type"), "LIMIT");
    auto no_price = c.table_plan(*coin_order, P({{"product_symbol", "BTC-USD"}, {"side", "BUY"}, {"type_", "LIMIT"},
                                                 {"quantity", "1"}, {"price", "2"},
                                                 {"takeProfit", R"({"type":"TAKE_PROFIT","stopPrice":"100"})"}}));
    EXPECT_EQ(no_price.error().display(), "BingX: TP/SL prices must be positive plain decimals");
}

// The endpoint rows' enumerations, identifier groups and own members (limit
// ranges, coin-margined symbols, JSON bodies, unstamped time) keep their texts
// and their place among the other checks.
TEST(BingxEndpointRows, RowDataChecksInTheirOrder) {
    const auto c = client();
    struct Case {
        const char* row;
        Params params;
        const char* text;  // the refusal, or "ok"
    };
    const Params coin{{"product_symbol", "BTC-USD"}};
    auto with = [](Params base, Params extra) {
        base.insert(base.end(), extra.begin(), extra.end());
        return base;
    };
    const Case cases[] = {
        // The order's side and position side come before the working type and time in force.
        {"place_coin_swap_order", with(coin, {{"side", "HOLD"}, {"type_", "LIMIT"}, {"workingType", "X"}}),
         "unsupported BingX side: HOLD"},
        {"place_coin_swap_order",
         with(coin, {{"side", "BUY"}, {"type_", "LIMIT"}, {"positionSide", "UP"}, {"workingType", "X"}}),
         "unsupported BingX positionSide: UP"},
        {"place_coin_swap_order",
         with(coin, {{"side", "BUY"}, {"type_", "LIMIT"}, {"workingType", "X"}, {"timeInForce", "Y"}}),
         "unsupported BingX workingType: X"},
        {"set_coin_swap_leverage", with(coin, {{"side", "BUY"}, {"leverage", "2"}}), "unsupported BingX side: BUY"},
        // A trigger reversal needs its trigger price before its working type is read.
        {"reverse_swap_position", with(coin, {{"type_", "Flip"}}), "unsupported BingX type_: Flip"},
        {"reverse_swap_position", with(coin, {{"type_", "TriggerReverse"}, {"workingType", "X"}}),
         "missing required parameter: triggerPrice"},
        // Margin adjustment: any position side is refused after the amount rule, BOTH only there.
        {"adjust_coin_swap_position_margin",
         with(coin, {{"positionSide", "BOTH"}, {"amount", "-1"}, {"type_", "1"}}),
         "BingX parameter amount must be a positive finite number"},
        {"adjust_coin_swap_position_margin",
         with(coin, {{"positionSide", "UP"}, {"amount", "-1"}, {"type_", "1"}}), "unsupported BingX positionSide: UP"},
        // Limit ranges come before the interval's choices.
        {"get_coin_swap_kline", with(coin, {{"interval", "2m"}, {"limit", "1441"}}),
         "BingX parameter limit must be between 1 and 1440"},
        {"get_coin_swap_kline", with(coin, {{"interval", "2m"}, {"limit", "1440"}}), "unsupported BingX interval: 2m"},
        {"get_swap_historical_trades", with(coin, {{"limit", "1001"}}),
         "BingX parameter limit must be between 1 and 1000"},
        {"get_swap_historical_trades", with(coin, {{"limit", "101"}}), "BingX parameter limit must be between 1 and 100"},
        {"get_coin_swap_order", coin, "one of orderId, clientOrderId is required"},
        {"get_spot_oco", {}, "one of orderListId, clientOrderId is required"},
        {"get_coin_swap_ticker", {{"product_symbol", "BTC-USDT"}}, "BingX: Coin-M requires a BASE-USD symbol"},
        {"set_sub_account_frozen", {{"subUid", "1"}, {"freeze", "yes"}}, "unsupported BingX freeze: yes"},
        {"get_swap_server_time", {}, "ok"},
    };
    for (const auto& k : cases) {
        const auto* row = endpoint_table().find(k.row);
        ASSERT_NE(row, nullptr) << k.row;
        auto plan = c.table_plan(*row, P(k.params));
        EXPECT_EQ(plan ? std::string("ok") : plan.error().display(), k.text) << k.row;
    }

    auto unstamped = c.table_plan(*endpoint_table().find("get_swap_server_time"), P({}));
    ASSERT_TRUE(unstamped);
    EXPECT_TRUE(unstamped->params.empty());
    auto stamped = c.table_plan(*endpoint_table().find("get_coin_swap_contracts"), P({}));
    ASSERT_TRUE(stamped);
    EXPECT_NE(get(stamped->params, "timestamp"), "<absent>");
    auto frozen = c.table_plan(*endpoint_table().find("set_sub_account_frozen"), P({{"subUid", "7"}, {"freeze", "true"}}));
    ASSERT_TRUE(frozen) << frozen.error().display();
    EXPECT_EQ(frozen->body->dump(), R"({"subUid":7,"freeze":true})");
    auto ticker = c.table_plan(*endpoint_table().find("get_coin_swap_ticker"), P({{"product_symbol", "BTC-USD-SWAP"}}));
    ASSERT_TRUE(ticker) << ticker.error().display();
    EXPECT_EQ(get(ticker->params, "symbol"), "BTC-USD");
}

}  // namespace
