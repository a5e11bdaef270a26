// The Bitget trading controls and their rule engine: good and bad inputs
// with their exact texts, the mode of each row, symbol mapping, the
// cancellation lists and the numbers sent as JSON numbers.

#include <gtest/gtest.h>

#include "../support/overrides.hpp"
#include "plan_util.hpp"

namespace vorn::exchanges::bitget {
namespace {

using testing::check;

// One client shared by every test here, since planning only reads it. The function-local static is
// built once, on the first call, so public_client's EXPECT_TRUE runs inside whichever test calls
// first.
const BitgetClient& client() {
    static const BitgetClient c = testing::public_client();
    return c;
}

// A futures plan order with its required parameters, then `extra`.
Params plan_order(Params extra) {
    // The baseline passes every rule: a normal_plan market order with no price and a mark_price
    // trigger. The order of the pairs is the order of the planned JSON body, so expected bodies
    // list them the same way.
    Params p{{"planType", "normal_plan"}, {"symbol", "BTCUSDT"}, {"productType", "USDT-FUTURES"},
             {"marginMode", "crossed"},   {"marginCoin", "USDT"}, {"size", "1"},
             {"triggerPrice", "100"},     {"triggerType", "mark_price"}, {"side", "buy"},
             {"orderType", "market"}};
    // with_overrides replaces the value of a name already present in its place and appends new
    // names at the end. The track_plan body shows this: planType stays first and callbackRatio
    // comes last. Rules checked through it: callbackRatio must be above 0 and at most 10 (10
    // passes, 10.5 and 0 fail). Trailing plans need a market order without a price and no TP/SL
    // execute prices. A limit plan needs a price, and a market plan must not have one. A
    // stopSurplusTriggerPrice of "0" is sent as is, while "5" also requires
    // stopSurplusTriggerType.
    return vorn::test::support::with_overrides(std::move(p), extra);
}

// Each check below passes is_public to pick the index: true for the public one, and the default
// false for the private one.
TEST(BitgetTradingControls, ModesAndNames) {
    // Public rows serve the public dispatcher only, signed rows the private one.
    EXPECT_EQ(testing::show(testing::plan(client(), "get_uta_open_interest", {{"category", "USDT-FUTURES"}}, false)),
              "<unsupported>");
    // The reverse also holds: a signed cancel asked through the public index has no entry.
    EXPECT_EQ(testing::show(testing::plan(client(), "cancel_spot_orders_by_symbol", {{"symbol", "BTCUSDT"}}, true)),
              "<unsupported>");
    // Public plans carry the "public " prefix. The funding rate needs category or symbol, and a
    // symbol with an empty value satisfies that and is sent as "symbol=". For the symbol price,
    // product_symbol "BTC-USDT-SWAP" becomes "BTCUSDT", and the symbol lands after productType in
    // the query.
    check(client(),
          {
              {"get_uta_open_interest", {{"category", "USDT-FUTURES"}}, "public GET /api/v3/market/open-interest?category=USDT-FUTURES"},
              {"get_uta_current_funding_rate", {}, "category or symbol is required"},
              {"get_uta_current_funding_rate", {{"symbol", ""}}, "public GET /api/v3/market/current-fund-rate?symbol="},
              {"get_futures_symbol_price", {{"product_symbol", "BTC-USDT-SWAP"}, {"productType", "USDT-FUTURES"}},
               "public GET /api/v2/mix/market/symbol-price?productType=USDT-FUTURES&symbol=BTCUSDT"},
          },
          true);
    // cancel_spot_plan_order refuses product_symbol because its row does not take one. Elsewhere
    // product_symbol is converted, and when the caller also passes symbol ("X"), the converted
    // value replaces it. A size of "" counts as present and is sent empty, while a missing size is
    // refused. A countdown of " " is treated as empty.
    check(client(), {
        {"cancel_spot_plan_order", {{"product_symbol", "BTCUSDT"}, {"orderId", "1"}}, "unsupported parameter: product_symbol"},
        {"close_futures_positions", {{"productType", "USDT-FUTURES"}, {"product_symbol", "BTC-USDT-SWAP"}},
         R"(POST /api/v2/mix/order/close-positions {"productType":"USDT-FUTURES","symbol":"BTCUSDT"})"},
        {"cancel_spot_orders_by_symbol", {{"product_symbol", "BTC-USDT-SPOT"}},
         R"(POST /api/v2/spot/trade/cancel-symbol-order {"symbol":"BTCUSDT"})"},
        {"cancel_spot_orders_by_symbol", {}, "product_symbol or symbol is required"},
        {"get_pending_futures_plan_orders",
         {{"symbol", "X"}, {"planType", "normal_plan"}, {"product_symbol", "ETH-USDT-SWAP"}, {"productType", "USDT-FUTURES"}},
         "GET /api/v2/mix/order/orders-plan-pending?planType=normal_plan&productType=USDT-FUTURES&symbol=ETHUSDT"},
        {"modify_futures_tpsl_order",
         {{"marginCoin", "USDT"}, {"productType", "USDT-FUTURES"}, {"symbol", "BTCUSDT"}, {"triggerPrice", "1"},
          {"size", ""}, {"orderId", "1"}},
         R"(POST /api/v2/mix/order/modify-tpsl-order {"marginCoin":"USDT","productType":"USDT-FUTURES","symbol":"BTCUSDT","triggerPrice":"1","size":"","orderId":"1"})"},
        {"modify_futures_tpsl_order",
         {{"marginCoin", "USDT"}, {"productType", "USDT-FUTURES"}, {"symbol", "BTCUSDT"}, {"triggerPrice", "1"}},
         "missing required parameter: size"},
        {"set_uta_cancel_countdown", {{"countdown", " "}}, "countdown must not be empty"},
    });
}

// Each case trips one rule and expects its exact message. Cases that pass show the body, where
// modify_uta_order puts orderId and qty ahead of symbol and category whatever the input order.
TEST(BitgetTradingControls, RuleEngineTexts) {
    // This base has the identifiers but neither qty nor price, so uta({}) is refused. Category
    // must be the uppercase "SPOT", since "spot" is unsupported. Price "0" and qty "inf" are
    // invalid, while takeProfit accepts "0" and refuses "-1".
    const Params uta_modify{{"symbol", "BTCUSDT"}, {"category", "SPOT"}, {"orderId", "1"}};
    // Unlike with_overrides, this appends the extra pairs after the base without replacing
    // anything.
    auto uta = [&](Params extra) {
        Params p = uta_modify;
        // Inserting at p.end() keeps the base pairs first, so the extra names follow them unless
        // the row fixes the body order.
        p.insert(p.end(), extra.begin(), extra.end());
        return p;
    };
    // The tp/sl base lacks planType and size, so each case adds them. loss_plan refuses an absent
    // size as empty and a whitespace one as invalid. moving_plan needs rangeRate and executes at
    // market only, so executePrice is refused. stop_plan is unsupported, and pos_loss refuses a
    // rangeRate of 0.
    const Params tpsl{{"marginCoin", "USDT"}, {"productType", "USDT-FUTURES"}, {"symbol", "BTCUSDT"}, {"triggerPrice", "1"},
                      {"holdSide", "long"}};
    // Appends to the tp/sl base the same way uta does.
    auto tpsl_with = [&](Params extra) {
        Params p = tpsl;
        p.insert(p.end(), extra.begin(), extra.end());
        return p;
    };
    // limit must lie in 1..100 inclusive, and startTime must parse as an integer. The span endTime
    // minus startTime may be at most 7776000000 for spot plan orders and 2592000000 for position
    // history; one more is refused, as is an end before the start. The countdown is 0 or 5..60,
    // and "-1" fails the integer check itself, so no sign is accepted. A margin amount may be
    // negative but not zero or "inf". A spot limit plan needs executePrice, while a market plan
    // sends an executePrice of "0" through.
    check(client(), {
        // enumerations
        {"modify_uta_order", {{"symbol", "BTCUSDT"}, {"category", "spot"}, {"orderId", "1"}, {"qty", "1"}},
         "unsupported category"},
        {"close_futures_positions", {{"productType", "usdt-futures"}}, "unsupported productType"},
        {"modify_uta_order", uta({{"qty", "1"}, {"pxAmendType", "YES"}}), "unsupported pxAmendType"},
        {"place_futures_plan_order", plan_order({{"triggerType", "last_price"}}), "unsupported triggerType"},
        // positives
        {"modify_uta_order", uta({{"price", "0"}}), "invalid price"},
        {"modify_uta_order", uta({{"qty", "inf"}}), "invalid qty"},
        {"modify_uta_order", uta({{"qty", "1"}, {"takeProfit", "0"}}),
         R"(POST /api/v3/trade/modify-order {"orderId":"1","qty":"1","symbol":"BTCUSDT","category":"SPOT","takeProfit":"0"})"},
        {"modify_uta_order", uta({{"qty", "1"}, {"takeProfit", "-1"}}), "invalid takeProfit"},
        // identifiers and pairs
        {"modify_uta_order", {{"symbol", "BTCUSDT"}, {"category", "SPOT"}, {"orderId", " "}, {"qty", "1"}},
         "orderId or clientOid is required"},
        {"modify_uta_order", uta({}), "qty or price is required"},
        {"modify_futures_order",
         {{"symbol", "BTCUSDT"}, {"productType", "USDT-FUTURES"}, {"newClientOid", "n"}, {"newSize", "1"}},
         "newSize and newPrice must be supplied together"},
        {"cancel_spot_plan_order", {}, "orderId or clientOid is required"},
        // time and page
        {"get_pending_spot_plan_orders", {{"limit", "0"}}, "limit must be 1..=100"},
        {"get_pending_spot_plan_orders", {{"limit", "101"}}, "limit must be 1..=100"},
        {"get_pending_spot_plan_orders", {{"limit", "100"}}, "GET /api/v2/spot/trade/current-plan-order?limit=100"},
        {"get_pending_spot_plan_orders", {{"startTime", "x"}}, "startTime must be an integer"},
        {"get_pending_spot_plan_orders", {{"startTime", "0"}, {"endTime", "7776000000"}},
         "GET /api/v2/spot/trade/current-plan-order?startTime=0&endTime=7776000000"},
        {"get_pending_spot_plan_orders", {{"startTime", "0"}, {"endTime", "7776000001"}}, "invalid query time range"},
        {"get_pending_spot_plan_orders", {{"startTime", "5"}, {"endTime", "4"}}, "invalid query time range"},
        {"get_uta_position_history", {{"category", "USDT-FUTURES"}, {"startTime", "0"}, {"endTime", "2592000000"}},
         "GET /api/v3/position/history-position?category=USDT-FUTURES&startTime=0&endTime=2592000000"},
        {"get_uta_position_history", {{"category", "USDT-FUTURES"}, {"startTime", "0"}, {"endTime", "2592000001"}},
         "invalid query time range"},
        {"get_uta_position_history", {{"category", "SPOT"}}, "unsupported category"},
        // countdown
        {"set_uta_cancel_countdown", {{"countdown", "0"}}, R"(POST /api/v3/trade/countdown-cancel-all {"countdown":"0"})"},
        {"set_uta_cancel_countdown", {{"countdown", "60"}}, R"(POST /api/v3/trade/countdown-cancel-all {"countdown":"60"})"},
        {"set_uta_cancel_countdown", {{"countdown", "4"}}, "countdown must be 0 or 5..=60 seconds"},
        {"set_uta_cancel_countdown", {{"countdown", "61"}}, "countdown must be 0 or 5..=60 seconds"},
        {"set_uta_cancel_countdown", {{"countdown", "-1"}}, "countdown must be an integer"},
        // margins
        {"adjust_futures_position_margin",
         {{"symbol", "BTCUSDT"}, {"productType", "USDT-FUTURES"}, {"marginCoin", "USDT"}, {"holdSide", "long"}, {"amount", "-5"}},
         R"(POST /api/v2/mix/account/set-margin {"symbol":"BTCUSDT","productType":"USDT-FUTURES","marginCoin":"USDT","holdSide":"long","amount":"-5"})"},
        {"adjust_futures_position_margin",
         {{"symbol", "BTCUSDT"}, {"productType", "USDT-FUTURES"}, {"marginCoin", "USDT"}, {"holdSide", "long"}, {"amount", "0"}},
         "amount must be a nonzero signed margin amount"},
        {"adjust_futures_position_margin",
         {{"symbol", "BTCUSDT"}, {"productType", "USDT-FUTURES"}, {"marginCoin", "USDT"}, {"holdSide", "long"}, {"amount", "inf"}},
         "amount must be a nonzero signed margin amount"},
        {"adjust_futures_position_margin",
         {{"symbol", "BTCUSDT"}, {"productType", "USDT-FUTURES"}, {"marginCoin", "USDT"}, {"holdSide", "buy"}, {"amount", "1"}},
         "unsupported holdSide"},
        {"adjust_uta_position_margin",
         {{"category", "USDT-FUTURES"}, {"symbol", "BTCUSDT"}, {"posSide", "long"}, {"operation", "move"}, {"amount", "1"}},
         "unsupported operation"},
        // tp/sl orders
        {"place_futures_position_tpsl",
         {{"marginCoin", "USDT"}, {"productType", "USDT-FUTURES"}, {"symbol", "BTCUSDT"}, {"holdSide", "long"}},
         "a TP or SL trigger is required"},
        {"place_futures_tpsl_order", tpsl_with({{"planType", "loss_plan"}}), "size must not be empty"},
        {"place_futures_tpsl_order", tpsl_with({{"planType", "loss_plan"}, {"size", "  "}}), "invalid size"},
        {"place_futures_tpsl_order", tpsl_with({{"planType", "moving_plan"}, {"size", "1"}}),
         "missing required parameter: rangeRate"},
        {"place_futures_tpsl_order",
         tpsl_with({{"planType", "moving_plan"}, {"size", "1"}, {"rangeRate", "1"}, {"executePrice", "2"}}),
         "moving_plan uses market execution only"},
        {"place_futures_tpsl_order", tpsl_with({{"planType", "stop_plan"}}), "unsupported planType"},
        // spot plans
        {"place_spot_plan_order",
         {{"symbol", "BTCUSDT"}, {"side", "buy"}, {"triggerPrice", "1"}, {"orderType", "limit"}, {"size", "1"},
          {"triggerType", "fill_price"}},
         "executePrice must not be empty"},
        {"place_spot_plan_order",
         {{"symbol", "BTCUSDT"}, {"side", "buy"}, {"triggerPrice", "1"}, {"orderType", "market"}, {"size", "1"},
          {"triggerType", "fill_price"}, {"executePrice", "0"}},
         R"(POST /api/v2/spot/trade/place-plan-order {"symbol":"BTCUSDT","side":"buy","triggerPrice":"1","orderType":"market","size":"1","triggerType":"fill_price","executePrice":"0"})"},
        // futures plans
        {"place_futures_plan_order", plan_order({{"planType", "track_plan"}, {"callbackRatio", "10"}}),
         R"(POST /api/v2/mix/order/place-plan-order {"planType":"track_plan","symbol":"BTCUSDT","productType":"USDT-FUTURES","marginMode":"crossed","marginCoin":"USDT","size":"1","triggerPrice":"100","triggerType":"mark_price","side":"buy","orderType":"market","callbackRatio":"10"})"},
        {"place_futures_plan_order", plan_order({{"planType", "track_plan"}, {"callbackRatio", "10.5"}}),
         "callback ratio must be > 0 and <= 10"},
        {"place_futures_plan_order", plan_order({{"planType", "track_plan"}, {"callbackRatio", "0"}}),
         "callback ratio must be > 0 and <= 10"},
        {"place_futures_plan_order", plan_order({{"planType", "track_plan"}}), "missing required parameter: callbackRatio"},
        {"place_futures_plan_order", plan_order({{"planType", "track_plan"}, {"orderType", "limit"}, {"price", "1"}}),
         "trailing plan requires market order and no price"},
        {"place_futures_plan_order", plan_order({{"orderType", "limit"}}), "price must not be empty"},
        {"place_futures_plan_order", plan_order({{"price", "5"}}), "market plan must not include price"},
        {"place_futures_plan_order", plan_order({{"planType", "pos_plan"}}), "unsupported planType"},
        {"place_futures_plan_order", plan_order({{"stopSurplusTriggerPrice", "0"}}),
         R"(POST /api/v2/mix/order/place-plan-order {"planType":"normal_plan","symbol":"BTCUSDT","productType":"USDT-FUTURES","marginMode":"crossed","marginCoin":"USDT","size":"1","triggerPrice":"100","triggerType":"mark_price","side":"buy","orderType":"market","stopSurplusTriggerPrice":"0"})"},
        {"place_futures_plan_order", plan_order({{"stopSurplusTriggerPrice", "5"}}),
         "missing required parameter: stopSurplusTriggerType"},
        {"place_futures_plan_order",
         plan_order({{"planType", "track_plan"}, {"callbackRatio", "1"}, {"stopSurplusTriggerPrice", "0.0"},
                     {"stopSurplusTriggerType", "fill_price"}}),
         "trailing TP/SL percentage must be 0.01..=999.99"},
        {"place_futures_plan_order",
         plan_order({{"planType", "track_plan"}, {"callbackRatio", "1"}, {"stopLossTriggerPrice", "5"},
                     {"stopLossTriggerType", "mark_price"}}),
         "unsupported stopLossTriggerType"},
        {"place_futures_plan_order",
         plan_order({{"planType", "track_plan"}, {"callbackRatio", "1"}, {"stopLossExecutePrice", "5"}}),
         "trailing plans must not include TP/SL execute prices"},
        {"place_futures_tpsl_order", tpsl_with({{"planType", "pos_loss"}, {"rangeRate", "0"}}), "invalid rangeRate"},
    });
}

// Lists and numbers given as JSON text are parsed and checked before they go into the body.
TEST(BitgetTradingControls, ListsAndNumbersInTheBody) {
    // An explicit orderIdList must be a nonempty array of objects, each holding a nonempty orderId
    // or clientOid string; a number 5 is refused. Extra keys such as "x" survive, and the JSON is
    // re-dumped without the caller's spaces. symbolList entries map like product symbols
    // ("BTC-USDT-SPOT" to "BTCUSDT") and may not be blank. requestId goes out as a JSON number. It
    // must be all digits and have at most 18 of them, so a nineteen-digit value is refused.
    check(client(), {
        {"cancel_futures_plan_orders", {{"productType", "USDT-FUTURES"}, {"orderIdList", "[]"}},
         "an explicitly provided cancellation list must not be empty"},
        {"cancel_futures_plan_orders", {{"productType", "USDT-FUTURES"}, {"orderIdList", R"([{"orderId":""}])"}},
         "each cancellation requires orderId or clientOid"},
        {"cancel_futures_plan_orders", {{"productType", "USDT-FUTURES"}, {"orderIdList", R"([{"orderId":5}])"}},
         "each cancellation requires orderId or clientOid"},
        {"cancel_futures_plan_orders", {{"productType", "USDT-FUTURES"}, {"orderIdList", R"(["1"])"}},
         "orderIdList requires objects"},
        {"cancel_futures_plan_orders", {{"productType", "USDT-FUTURES"}, {"orderIdList", R"({"orderId":"1"})"}},
         "expected a JSON array"},
        {"cancel_futures_plan_orders",
         {{"productType", "USDT-FUTURES"}, {"orderIdList", R"([{"clientOid":"c", "x":1}])"}, {"symbol", "BTCUSDT"}},
         R"(POST /api/v2/mix/order/cancel-plan-order {"productType":"USDT-FUTURES","orderIdList":[{"clientOid":"c","x":1}],"symbol":"BTCUSDT"})"},
        {"cancel_spot_plan_orders", {{"symbolList", R"(["BTC-USDT-SPOT","ETHUSDT"])"}},
         R"(POST /api/v2/spot/trade/batch-cancel-plan-order {"symbolList":["BTCUSDT","ETHUSDT"]})"},
        {"cancel_spot_plan_orders", {{"symbolList", R"(["BTCUSDT"," "])"}}, "symbolList requires nonempty strings"},
        {"modify_uta_order", {{"symbol", "BTCUSDT"}, {"category", "SPOT"}, {"orderId", "1"}, {"requestId", "123"}, {"qty", "1"}},
         R"(POST /api/v3/trade/modify-order {"orderId":"1","qty":"1","requestId":123,"symbol":"BTCUSDT","category":"SPOT"})"},
        {"modify_uta_order",
         {{"symbol", "BTCUSDT"}, {"category", "SPOT"}, {"orderId", "1"}, {"requestId", "1000000000000000000"}, {"qty", "1"}},
         "requestId must have at most 18 digits"},
        {"modify_uta_order", {{"symbol", "BTCUSDT"}, {"category", "SPOT"}, {"orderId", "1"}, {"requestId", "12a"}, {"qty", "1"}},
         "requestId must be an integer"},
    });
}

}  // namespace
}  // namespace vorn::exchanges::bitget
