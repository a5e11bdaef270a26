// The hand-written Bitget families, planned without sending: market data,
// orders and batch orders, account and transfers, earn, loans, withdrawals
// and agent sub-accounts. Each case gives what would be sent or the refusal.

#include <gtest/gtest.h>

#include "plan_util.hpp"

namespace vorn::exchanges::bitget {
namespace {

using testing::Case;
using testing::check;

// Every test shares one client. The function-local static is built on the first call only, and C++
// guarantees that initialisation runs once even if tests call it from several threads.
const BitgetClient& client() {
    static const BitgetClient c = testing::public_client();
    return c;
}

// Market data keeps only the parameters a row forwards, in the caller's order, and maps
// product_symbol to the exchange symbol. For example, BTC-USDT-SPOT becomes symbol=BTCUSDT. A
// productType alone never satisfies a missing product_symbol. Unknown keys such as extra or
// anything vanish. A row with no symbol field, like futures tickers, drops product_symbol too. An
// empty productType is still sent as productType= rather than treated as absent.
TEST(BitgetMarket, RowsRequireForwardAndMap) {
    // In the UTA tickers case, symbol is forwarded twice. The raw symbol ETH-USDT-SWAP is itself
    // mapped to ETHUSDT, and product_symbol then adds symbol=BTCUSDT after category, each keeping
    // its caller position.
    check(client(),
          {
              {"get_spot_tickers", {}, "public GET /api/v2/spot/market/tickers"},
              {"get_spot_tickers", {{"product_symbol", "BTC-USDT-SPOT"}}, "public GET /api/v2/spot/market/tickers?symbol=BTCUSDT"},
              {"get_futures_ticker", {{"productType", "USDT-FUTURES"}}, "missing required parameter: product_symbol"},
              {"get_futures_ticker", {}, "missing required parameter: product_symbol"},
              {"get_uta_orderbook", {}, "missing required parameter: category"},
              // Extra parameters are dropped; the forwarded ones keep the caller's order.
              {"get_futures_kline",
               {{"granularity", "1m"}, {"extra", "x"}, {"productType", "USDT-FUTURES"}, {"product_symbol", "BTCUSDT"}},
               "public GET /api/v2/mix/market/candles?granularity=1m&productType=USDT-FUTURES&symbol=BTCUSDT"},
              {"get_uta_tickers", {{"symbol", "ETH-USDT-SWAP"}, {"category", "SPOT"}, {"product_symbol", "BTC-USDT-SWAP"}},
               "public GET /api/v3/market/tickers?symbol=ETHUSDT&category=SPOT&symbol=BTCUSDT"},
              {"get_futures_tickers", {{"productType", "USDT-FUTURES"}, {"product_symbol", "BTCUSDT"}},
               "public GET /api/v2/mix/market/tickers?productType=USDT-FUTURES"},
              {"get_reality_market_calendar", {{"anything", "1"}}, "public GET /api/v3/reality/market/calendar"},
              {"get_futures_tickers", {{"productType", ""}}, "public GET /api/v2/mix/market/tickers?productType="},
              {"get_uta_kline", {{"category", "SPOT"}, {"product_symbol", "BTCUSDT"}, {"interval", "1m"}},
               "public GET /api/v3/market/candles?category=SPOT&symbol=BTCUSDT&interval=1m"},
              {"get_uta_history_kline", {{"category", "SPOT"}, {"product_symbol", "BTCUSDT"}, {"interval", "1m"}},
               "public GET /api/v3/market/history-candles?category=SPOT&symbol=BTCUSDT&interval=1m"},
          },
          true);
}

// Spot presets append their fixed fields after the caller's own. When the caller already supplies
// one of them, the caller's value stays in its own position and is not duplicated. The refusals
// show the checking order. With only size and product_symbol, orderType is named although side is
// also absent. With only side, size is named first.
TEST(BitgetOrders, SpotPresetsAndChecks) {
    // Reused by the first case. Its expected body lists side before size, so the fields are not
    // sent in the caller's order. The limit preset then adds orderType limit and force gtc at the
    // end.
    const Params limit{{"size", "1"}, {"side", "sell"}, {"product_symbol", "BTC-USDT-SPOT"}};
    // The post-only buy preset overwrites the caller's side sell with buy in place. A generic spot
    // order with orderType limit must carry force, while a market one needs none. A raw symbol
    // does not stand in for product_symbol on the limit preset.
    check(client(), {
        {"place_spot_limit_order", limit,
         R"(POST /api/v2/spot/trade/place-order {"side":"sell","size":"1","symbol":"BTCUSDT","orderType":"limit","force":"gtc"})"},
        {"place_spot_limit_order", {{"size", "1"}, {"side", "buy"}, {"force", "ioc"}, {"product_symbol", "BTCUSDT"}},
         R"(POST /api/v2/spot/trade/place-order {"side":"buy","size":"1","force":"ioc","symbol":"BTCUSDT","orderType":"limit"})"},
        {"place_spot_post_only_limit_buy_order",
         {{"size", "1"}, {"side", "sell"}, {"force", "gtc"}, {"price", "2"}, {"product_symbol", "BTCUSDT"}},
         R"(POST /api/v2/spot/trade/place-order {"side":"buy","size":"1","price":"2","force":"gtc","symbol":"BTCUSDT","orderType":"limit"})"},
        {"place_spot_order", {{"size", "1"}, {"side", "buy"}, {"orderType", "market"}, {"product_symbol", "BTCUSDT"}},
         R"(POST /api/v2/spot/trade/place-order {"side":"buy","orderType":"market","size":"1","symbol":"BTCUSDT"})"},
        {"place_spot_order", {{"size", "1"}, {"side", "buy"}, {"orderType", "limit"}, {"product_symbol", "BTCUSDT"}},
         "missing required parameter: force"},
        {"place_spot_order", {{"size", "1"}, {"product_symbol", "BTCUSDT"}}, "missing required parameter: orderType"},
        {"place_spot_order", {{"side", "buy"}}, "missing required parameter: size"},
        {"place_spot_market_order", {{"size", "1"}, {"product_symbol", "BTCUSDT"}}, "missing required parameter: side"},
        {"place_spot_limit_order", {{"size", "1"}, {"side", "buy"}, {"symbol", "BTCUSDT"}},
         "missing required parameter: product_symbol"},
    });
}

// Futures presets fill productType USDT-FUTURES, marginMode crossed and marginCoin after the
// symbol, unless the caller gave them. A caller's isolated marginMode keeps its place at the
// front. For USDC-FUTURES the margin coin is derived as USDC. For COIN-FUTURES nothing is derived,
// so marginCoin must come from the caller or the plan is refused.
TEST(BitgetOrders, FuturesDefaultsSettleInTheProductTypesCoin) {
    // In the first case the caller's order size, side, product_symbol is kept. The defaults
    // productType, marginMode, marginCoin and then orderType market follow it.
    check(client(), {
        {"place_futures_market_order", {{"size", "1"}, {"side", "buy"}, {"product_symbol", "BTCUSDT"}},
         R"(POST /api/v2/mix/order/place-order {"size":"1","side":"buy","symbol":"BTCUSDT","productType":"USDT-FUTURES","marginMode":"crossed","marginCoin":"USDT","orderType":"market"})"},
        {"place_futures_limit_order",
         {{"marginMode", "isolated"}, {"size", "1"}, {"side", "buy"}, {"price", "5"}, {"product_symbol", "BTCUSDT"}},
         R"(POST /api/v2/mix/order/place-order {"marginMode":"isolated","size":"1","price":"5","side":"buy","symbol":"BTCUSDT","productType":"USDT-FUTURES","marginCoin":"USDT","orderType":"limit","force":"gtc"})"},
        // USDC-margined futures settle in USDC, coin-margined ones in the coin the caller names.
        {"place_futures_market_buy_order", {{"productType", "USDC-FUTURES"}, {"size", "1"}, {"product_symbol", "BTCPERP"}},
         R"(POST /api/v2/mix/order/place-order {"productType":"USDC-FUTURES","size":"1","symbol":"BTCPERP","marginMode":"crossed","marginCoin":"USDC","side":"buy","orderType":"market"})"},
        {"place_futures_market_buy_order", {{"productType", "COIN-FUTURES"}, {"size", "1"}, {"product_symbol", "BTCUSD"}},
         "missing required parameter: marginCoin"},
        {"place_futures_market_buy_order",
         {{"productType", "COIN-FUTURES"}, {"marginCoin", "BTC"}, {"size", "1"}, {"product_symbol", "BTCUSD"}},
         R"(POST /api/v2/mix/order/place-order {"productType":"COIN-FUTURES","marginCoin":"BTC","size":"1","symbol":"BTCUSD","marginMode":"crossed","side":"buy","orderType":"market"})"},
        {"place_futures_order", {{"size", "1"}, {"product_symbol", "BTCUSDT"}}, "missing required parameter: side"},
    });
}

// Queries and cancels need productType, and a futures cancel needs orderId or clientOid. The
// cancel body comes out as productType, orderId, symbol, which is not the caller's order. On spot
// fills a raw symbol is dropped, while product_symbol is mapped and appended after limit. UTA
// orders take either symbol or product_symbol. When both are given, the raw symbol is sent
// verbatim (BTC-USDT) and the product_symbol is ignored.
TEST(BitgetOrders, CancelQueryAndUnifiedAccount) {
    // Rows are looked up by exact name. A trailing extra letter or a capital first letter gives
    // "<unsupported>" instead of a refusal message.
    check(client(), {
        {"get_futures_order", {}, "missing required parameter: productType"},
        {"cancel_futures_order", {}, "Specify orderId or clientOid."},
        {"cancel_futures_order", {{"orderId", "1"}, {"productType", "USDT-FUTURES"}, {"product_symbol", "BTCUSDT"}},
         R"(POST /api/v2/mix/order/cancel-order {"productType":"USDT-FUTURES","orderId":"1","symbol":"BTCUSDT"})"},
        {"get_spot_fills", {{"symbol", "BTCUSDT"}, {"limit", "5"}}, "GET /api/v2/spot/trade/fills?limit=5"},
        {"get_spot_fills", {{"product_symbol", "BTC-USDT-SPOT"}, {"limit", "5"}},
         "GET /api/v2/spot/trade/fills?limit=5&symbol=BTCUSDT"},
        {"place_uta_order",
         {{"category", "SPOT"}, {"side", "buy"}, {"orderType", "market"}, {"qty", "1"}, {"symbol", "BTC-USDT"},
          {"product_symbol", "ETH-USDT-SPOT"}},
         R"(POST /api/v3/trade/place-order {"category":"SPOT","side":"buy","orderType":"market","qty":"1","symbol":"BTC-USDT"})"},
        {"place_uta_order", {{"category", "SPOT"}, {"side", "buy"}, {"orderType", "market"}, {"qty", "1"}},
         "Specify product_symbol or symbol."},
        {"place_uta_strategy_order", {{"category", "USDT-FUTURES"}, {"symbol", "BTCUSDT"}},
         R"(POST /api/v3/trade/place-strategy-order {"category":"USDT-FUTURES","symbol":"BTCUSDT"})"},
        {"place_reality_order", {{"side", "buy"}, {"orderType", "market"}, {"qty", "1"}, {"symbol", "AAPLUSDT"}},
         R"(POST /api/v3/trade/place-reality-order {"side":"buy","orderType":"market","qty":"1","symbol":"AAPLUSDT"})"},
        {"cancel_reality_order", {{"orderId", "1"}}, "Specify product_symbol or symbol."},
        {"place_uta_orderx", {}, "<unsupported>"},
        {"Place_uta_order", {}, "<unsupported>"},
    });
}

// Batch lists are parsed as JSON and re-emitted without whitespace. "[ ]" becomes [], but numbers
// keep their written form, so 2.50 is not shortened to 2.5. The spot body lists batchMode, then
// the mapped symbol, then orderList, whatever the caller's order. A raw symbol X is dropped. UTA
// batches send the parsed value itself as the body and drop category. A cancel list may be a
// single object rather than an array.
TEST(BitgetOrders, BatchOrdersSendTheirListAsRead) {
    // Futures batches check marginMode before product_symbol, so a call missing both names
    // marginMode.
    check(client(), {
        {"place_spot_batch_orders", {{"orderList", "[ ]"}, {"symbol", "X"}},
         R"(POST /api/v2/spot/trade/batch-orders {"orderList":[]})"},
        {"place_spot_batch_orders", {{"orderList", R"([{"b":"1", "a":2.50}])"}, {"product_symbol", "BTC-USDT-SPOT"}, {"batchMode", "multiple"}},
         R"(POST /api/v2/spot/trade/batch-orders {"batchMode":"multiple","symbol":"BTCUSDT","orderList":[{"b":"1","a":2.50}]})"},
        {"place_futures_batch_orders", {{"productType", "USDT-FUTURES"}, {"marginCoin", "USDT"}},
         "missing required parameter: marginMode"},
        {"place_futures_batch_orders",
         {{"productType", "USDT-FUTURES"}, {"marginMode", "crossed"}, {"marginCoin", "USDT"}, {"orderList", "[]"}},
         "missing required parameter: product_symbol"},
        {"cancel_futures_batch_orders", {{"productType", "USDT-FUTURES"}},
         R"(POST /api/v2/mix/order/batch-cancel-orders {"productType":"USDT-FUTURES"})"},
        {"place_uta_batch_orders", {{"orderList", R"([{"symbol":"BTCUSDT"}])"}, {"category", "SPOT"}},
         R"(POST /api/v3/trade/place-batch [{"symbol":"BTCUSDT"}])"},
        {"cancel_uta_batch_orders", {{"orderList", R"({"orderId":"1"})"}}, R"(POST /api/v3/trade/cancel-batch {"orderId":"1"})"},
    });
}

// A list that is not JSON fails in parsing, before any row rule runs. The error names the
// parameter, followed by the parser's own message.
TEST(BitgetOrders, BatchListThatIsNotJsonNamesTheReadersFault) {
    // Calls the planner directly rather than through check, so the error text can be matched by
    // prefix only.
    const auto got = testing::plan(client(), "place_spot_batch_orders", {{"orderList", "abc"}}, false);
    // ASSERT rather than EXPECT, because reading error() from a result that holds a value would be
    // invalid.
    ASSERT_FALSE(got.has_value());
    // Only the prefix is fixed. The rest of the text comes from the JSON parser, and the stream
    // insertion prints the whole message if the check fails.
    EXPECT_TRUE(got.error().text().starts_with("invalid JSON parameter orderList: ")) << got.error().text();
}

// Builds a JSON array of n copies of entry, joined by commas. For example, n=3 gives "[e,e,e]" and
// n=0 gives "[]". The left operand is a const char*, but adding the std::string entry yields a
// std::string, so the concatenation is well formed.
std::string entries(int n, const std::string& entry) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + entry;
    return out + "]";
}

// Each batch is checked as a whole and then entry by entry. The whole-batch checks are size bounds
// (empty and 21 UTA entries fail, 51 cancel-replace entries fail), array shape, object entries,
// one category and no repeated order. Entry checks cover field text, clientOid, requestId, qty and
// TP/SL prices. Repeats compare symbol and id kind. orderId 1 next to clientOid 1, or orderId 1 on
// ETHUSDT, is accepted, while two identical entries are refused.
TEST(BitgetBatchControls, SizeShapeAndEntryRules) {
    // A valid UTA amendment. qty satisfies the rule that an amendment carries qty or price.
    const std::string modify = R"({"symbol":"BTCUSDT","category":"SPOT","orderId":"1","qty":"1"})";
    // A valid cancel-replace entry. It carries the required price.
    const std::string replace = R"({"symbol":"BTCUSDT","price":"1","size":"2","orderId":"5"})";
    // A margin market buy entry. Its quoteSize is required, and it has no symbol because margin
    // batches take the symbol at the top level.
    const std::string place = R"({"orderType":"market","loanType":"normal","force":"gtc","side":"buy","quoteSize":"5"})";
    // A cancel entry for the cross margin list. Its orderId must be nonempty text.
    const std::string cancel = R"({"orderId":"1"})";
    // Wraps a list under the orders key, the only parameter the UTA modify row accepts. A
    // top-level symbol beside it is refused as unsupported.
    auto uta = [](std::string list) { return Params{{"orders", std::move(list)}}; };
    // Category matching is case-sensitive, so spot is refused. clientOid allows at most 32
    // characters from letters, digits and -./:_. A 33-character id or one with a space fails.
    // requestId must be a JSON number of at most 18 digits: 999999999999999999 passes, 10^18 and
    // the string "12" fail. A qty of 0 fails, as does a qty given as a number or as blank text. An
    // entry's product_symbol is mapped to a symbol placed last, and it may not appear beside
    // symbol.
    check(client(), {
        {"modify_uta_batch_orders", uta("[]"), "Bitget: batch size exceeds the documented bounds"},
        {"modify_uta_batch_orders", uta("{}"), "Bitget: batch must be an array"},
        {"modify_uta_batch_orders", uta("[1]"), "Bitget: batch entries must be objects"},
        {"modify_uta_batch_orders", uta(entries(21, modify)), "Bitget: batch size exceeds the documented bounds"},
        {"modify_uta_batch_orders", uta("[" + modify + "," + modify + "]"), "Bitget: an order may appear only once per batch"},
        {"modify_uta_batch_orders",
         uta(R"([{"symbol":"BTCUSDT","category":"SPOT","orderId":"1","qty":"1"},{"symbol":"BTCUSDT","category":"SPOT","clientOid":"1","qty":"1"},{"symbol":"ETHUSDT","category":"SPOT","orderId":"1","price":"2"}])"),
         R"(POST /api/v3/trade/batch-modify-order [{"symbol":"BTCUSDT","category":"SPOT","orderId":"1","qty":"1"},{"symbol":"BTCUSDT","category":"SPOT","clientOid":"1","qty":"1"},{"symbol":"ETHUSDT","category":"SPOT","orderId":"1","price":"2"}])"},
        {"modify_uta_batch_orders",
         uta(R"([{"symbol":"BTCUSDT","category":"SPOT","orderId":"1","qty":"1"},{"symbol":"BTCUSDT","category":"MARGIN","orderId":"2","qty":"1"}])"),
         "Bitget: all orders must use the same category"},
        {"modify_uta_batch_orders", uta(R"([{"symbol":"BTCUSDT","category":"spot","orderId":"1","qty":"1"}])"),
         "Bitget: unsupported category"},
        {"modify_uta_batch_orders", uta(R"([{"symbol":"BTCUSDT","category":"SPOT","orderId":"1"}])"),
         "Bitget: qty or price is required for amendment"},
        {"modify_uta_batch_orders", uta(R"([{"symbol":"BTCUSDT","category":"SPOT","clientOid":"a b","qty":"1"}])"),
         "Bitget: invalid clientOid"},
        {"modify_uta_batch_orders",
         uta(R"([{"symbol":"BTCUSDT","category":"SPOT","clientOid":")" + std::string(33, 'a') + R"(","qty":"1"}])"),
         "Bitget: invalid clientOid"},
        {"modify_uta_batch_orders",
         uta(R"([{"symbol":"BTCUSDT","category":"SPOT","clientOid":"aZ0-./:_aZ0-./:_aZ0-./:_aZ0-./:_","qty":"1"}])"),
         R"(POST /api/v3/trade/batch-modify-order [{"symbol":"BTCUSDT","category":"SPOT","clientOid":"aZ0-./:_aZ0-./:_aZ0-./:_aZ0-./:_","qty":"1"}])"},
        {"modify_uta_batch_orders", uta(R"([{"symbol":"BTCUSDT","category":"SPOT","orderId":"1","qty":"1","requestId":"12"}])"),
         "Bitget: requestId must be a number of at most 18 digits"},
        {"modify_uta_batch_orders",
         uta(R"([{"symbol":"BTCUSDT","category":"SPOT","orderId":"1","qty":"1","requestId":1000000000000000000}])"),
         "Bitget: requestId must be a number of at most 18 digits"},
        {"modify_uta_batch_orders",
         uta(R"([{"symbol":"BTCUSDT","category":"SPOT","orderId":"1","qty":"1","requestId":999999999999999999}])"),
         R"(POST /api/v3/trade/batch-modify-order [{"symbol":"BTCUSDT","category":"SPOT","orderId":"1","qty":"1","requestId":999999999999999999}])"},
        {"modify_uta_batch_orders", uta(R"([{"symbol":"BTCUSDT","category":"SPOT","orderId":"1","qty":1}])"),
         "Bitget: order fields must be nonempty strings"},
        {"modify_uta_batch_orders", uta(R"([{"symbol":"BTCUSDT","category":"SPOT","orderId":"1","qty":"  "}])"),
         "Bitget: order fields must be nonempty strings"},
        {"modify_uta_batch_orders", uta(R"([{"symbol":"BTCUSDT","category":"SPOT","orderId":"1","qty":"0"}])"), "invalid qty"},
        {"modify_uta_batch_orders",
         uta(R"([{"product_symbol":"BTC-USDT-SPOT","qty":"1","category":"SPOT","orderId":"1"}])"),
         R"(POST /api/v3/trade/batch-modify-order [{"orderId":"1","qty":"1","category":"SPOT","symbol":"BTCUSDT"}])"},
        {"modify_uta_batch_orders", uta(R"([{"product_symbol":"BTC-USDT-SPOT","symbol":"X","category":"SPOT"}])"),
         "Bitget: provide either symbol or product_symbol"},
        {"modify_uta_batch_orders", uta(R"([{"product_symbol":5}])"), "Bitget: product_symbol must be text"},
        {"modify_uta_batch_orders", {{"orders", "[]"}, {"symbol", "X"}}, "unsupported parameter: symbol"},
        {"batch_cancel_replace_spot_orders", {{"orderList", entries(51, replace)}}, "Bitget: batch size exceeds the documented bounds"},
        {"batch_cancel_replace_spot_orders",
         {{"orderList", R"([{"product_symbol":"BTC-USDT-SPOT","price":"1","size":"2","orderId":"5"}])"}},
         R"(POST /api/v2/spot/trade/batch-cancel-replace-order {"orderList":[{"orderId":"5","price":"1","size":"2","symbol":"BTCUSDT"}]})"},
        {"batch_cancel_replace_spot_orders",
         {{"orderList", R"([{"symbol":"BTC-USDT-SPOT","price":"1","size":"2","orderId":"5","presetStopLossPrice":"-1"}])"}},
         "Bitget: TP/SL prices must be nonnegative decimals"},
        {"batch_cancel_replace_spot_orders",
         {{"orderList", R"([{"symbol":"BTCUSDT","price":"1","size":"2","orderId":"5","presetStopLossPrice":"inf"}])"}},
         "Bitget: TP/SL prices must be nonnegative decimals"},
        {"batch_cancel_replace_spot_orders",
         {{"orderList", R"([{"symbol":"BTCUSDT","price":"1","size":"2","orderId":"5","presetStopLossPrice":"0","presetTakeProfitPrice":"1e2"}])"}},
         R"(POST /api/v2/spot/trade/batch-cancel-replace-order {"orderList":[{"symbol":"BTCUSDT","price":"1","size":"2","orderId":"5","presetStopLossPrice":"0","presetTakeProfitPrice":"1e2"}]})"},
        {"batch_cancel_replace_spot_orders", {{"orderList", R"([{"symbol":"BTCUSDT","size":"2","orderId":"5"}])"}},
         "Bitget: price is required"},
        {"place_cross_margin_batch_orders", {{"orderList", "[" + place + "]"}}, "Bitget: symbol is required"},
        {"place_cross_margin_batch_orders", {{"orderList", "[" + place + "]"}, {"product_symbol", "BTC-USDT-SPOT"}},
         "POST /api/v2/margin/crossed/batch-place-order {\"symbol\":\"BTCUSDT\",\"orderList\":[" + place + "]}"},
        {"place_isolated_margin_batch_orders",
         {{"orderList", R"([{"orderType":"market","loanType":"normal","force":"gtc","side":"buy","quoteSize":"5","symbol":"BTCUSDT"}])"},
          {"symbol", "BTCUSDT"}},
         "Bitget: margin batches specify symbol at the top level"},
        {"place_isolated_margin_batch_orders",
         {{"orderList", R"([{"orderType":"market","loanType":"normal","force":"gtc","side":"buy","quoteSize":"5","product_symbol":"BTC-USDT-SPOT"}])"},
          {"symbol", "BTCUSDT"}},
         "Bitget: margin batches specify symbol at the top level"},
        {"place_isolated_margin_batch_orders", {{"orderList", R"([{"orderType":"market","loanType":"normal","force":"gtc","side":"buy"}])"}, {"symbol", "BTCUSDT"}},
         "Bitget: quoteSize is required"},
        {"cancel_cross_margin_batch_orders", {{"orderIdList", "[" + cancel + "]"}, {"symbol", "BTCUSDT"}},
         "POST /api/v2/margin/crossed/batch-cancel-order {\"symbol\":\"BTCUSDT\",\"orderIdList\":[" + cancel + "]}"},
        {"cancel_cross_margin_batch_orders", {{"orderIdList", R"([{"clientOid":" "}])"}, {"symbol", "BTCUSDT"}},
         "Bitget: order fields must be nonempty strings"},
        {"cancel_cross_margin_batch_orders", {{"orderIdList", R"([{"price":"1"}])"}, {"symbol", "BTCUSDT"}},
         "unsupported parameter: price"},
    });
    // The upper bounds are inclusive; the margin batches have none.
    std::string twenty = "[";
    // Builds twenty entries with distinct orderIds 0 to 19, so the repeat check cannot fire. Only
    // the size bound is being tested.
    for (int i = 0; i < 20; ++i) {
        // The std::string wrapper lets the conditional comma, a const char*, be added to the entry
        // text.
        twenty += (i ? "," : "") + std::string(R"({"symbol":"BTCUSDT","category":"SPOT","qty":"1","orderId":")") +
                  std::to_string(i) + "\"}";
    }
    // Closes the array, so this call and the UTA size limit both see exactly twenty entries.
    twenty += "]";
    // Exactly 20 UTA amendments pass, which shows the upper bound of 20 is inclusive.
    EXPECT_TRUE(testing::plan(client(), "modify_uta_batch_orders", {{"orders", twenty}}, false));
    // Exactly 50 cancel-replace entries pass, while 51 was refused above.
    EXPECT_TRUE(testing::plan(client(), "batch_cancel_replace_spot_orders", {{"orderList", entries(50, replace)}}, false));
    // Five hundred identical margin entries pass. Margin batches apply neither the size bound nor
    // the repeat check to entries without ids.
    EXPECT_TRUE(testing::plan(client(), "place_isolated_margin_batch_orders",
                              {{"orderList", entries(500, place)}, {"symbol", "BTCUSDT"}}, false));
}

// The rules match values exactly. toType isolated_margin requires symbol, but Isolated_margin does
// not, and the transfer sends symbol verbatim without mapping. Fee rates drop limit and append a
// fixed businessType, spot or mix. Leverage needs at least one of three fields. Positions drop
// product_symbol. Reality limits keep their digits as written, so 007 stays 007, and + is
// percent-encoded as %2B. The reality orderbook drops limit.
TEST(BitgetAccount, TransfersFeeRatesAndSettings) {
    // Keys such as x on the UTA account info row are dropped, not refused.
    check(client(), {
        {"transfer", {{"coin", "BTC"}, {"amount", "1"}, {"fromType", "spot"}, {"toType", "isolated_margin"}},
         "missing required parameter: symbol"},
        {"transfer", {{"coin", "BTC"}, {"amount", "1"}, {"fromType", "spot"}, {"toType", "Isolated_margin"}},
         R"(POST /api/v2/spot/wallet/transfer {"coin":"BTC","amount":"1","fromType":"spot","toType":"Isolated_margin"})"},
        {"transfer",
         {{"symbol", "BTC-USDT-SPOT"}, {"coin", "BTC"}, {"amount", "1"}, {"fromType", "isolated_margin"}, {"toType", "spot"}},
         R"(POST /api/v2/spot/wallet/transfer {"coin":"BTC","amount":"1","fromType":"isolated_margin","toType":"spot","symbol":"BTC-USDT-SPOT"})"},
        {"get_spot_fee_rates", {{"limit", "5"}, {"product_symbol", "BTC-USDT-SPOT"}},
         "GET /api/v2/common/trade-rate?symbol=BTCUSDT&businessType=spot"},
        {"get_futures_fee_rates", {{"product_symbol", "BTCUSDT"}}, "GET /api/v2/common/trade-rate?symbol=BTCUSDT&businessType=mix"},
        {"set_futures_leverage", {{"productType", "USDT-FUTURES"}, {"marginCoin", "USDT"}, {"product_symbol", "BTCUSDT"}},
         "Specify leverage or longLeverage or shortLeverage."},
        {"set_futures_leverage",
         {{"productType", "USDT-FUTURES"}, {"marginCoin", "USDT"}, {"longLeverage", "5"}, {"product_symbol", "BTCUSDT"}},
         R"(POST /api/v2/mix/account/set-leverage {"productType":"USDT-FUTURES","marginCoin":"USDT","longLeverage":"5","symbol":"BTCUSDT"})"},
        {"get_futures_positions", {{"productType", "USDT-FUTURES"}, {"product_symbol", "BTCUSDT"}},
         "GET /api/v2/mix/position/all-position?productType=USDT-FUTURES"},
        {"get_futures_position", {{"productType", "USDT-FUTURES"}, {"marginCoin", "USDT"}},
         "missing required parameter: product_symbol"},
        {"get_uta_account_info", {{"x", "1"}}, "GET /api/v3/account/info"},
        {"get_reality_fills", {{"product_symbol", "AAPLUSDT"}}, "GET /api/v3/account/reality-fills?symbol=AAPLUSDT"},
        {"get_reality_fills", {{"limit", "007"}, {"product_symbol", "AAPLUSDT"}},
         "GET /api/v3/account/reality-fills?limit=007&symbol=AAPLUSDT"},
        {"get_reality_fills", {{"limit", "+100"}, {"product_symbol", "AAPLUSDT"}},
         "GET /api/v3/account/reality-fills?limit=%2B100&symbol=AAPLUSDT"},
        {"get_reality_orderbook", {{"limit", "5"}, {"product_symbol", "AAPLUSDT"}},
         "GET /api/v3/account/reality-orderbook?symbol=AAPLUSDT"},
    });
    // The reality fills limit refuses values above 100, zero and below, non-digits, empty text and
    // a leading space. All of them give the same range message, in contrast to the savings limit
    // below.
    for (const char* limit : {"101", "0", "-1", "word", "", " 5"}) {
        // Each value gets its own check call, so a failure names the value that broke.
        check(client(), {{"get_reality_fills", {{"limit", limit}, {"product_symbol", "AAPLUSDT"}},
                          "Bitget Reality fills limit must be between 1 and 100."}});
    }
}

// Earn validators run in a fixed order: periodType presence, then its spelling, then the limit.
// The limit is parsed as an unsigned integer before the range test. A minus sign fails as an
// invalid digit, empty text fails as empty, and 70000 fails as too large for the target type.
// After parsing, 0 and 101 fail the 1 to 100 range. "+5" parses and is sent as %2B5, and pageSize
// is dropped.
TEST(BitgetEarn, ValidatorsInOrder) {
    // The savings fields every redeem and subscribe case starts from.
    const Params savings{{"productId", "1"}, {"periodType", "flexible"}};
    // Copies the base parameters and appends the extra ones after them. The expected bodies
    // therefore list productId and periodType before amount.
    auto with = [&](Params extra) {
        Params p = savings;
        // Appending, not merging, keeps the base order. A repeated key would appear twice.
        p.insert(p.end(), extra.begin(), extra.end());
        return p;
    };
    // Enumerations are case-sensitive. REDEEM and Flexible fail, and so do an unknown filter, a
    // funding paymentAccount and advancedSettle true. The redeem without receiveAccount is refused
    // as missing, not as invalid.
    check(client(), {
        {"get_savings_assets", {}, "missing required parameter: periodType"},
        {"get_savings_records", {}, "missing required parameter: periodType"},
        {"get_savings_assets", {{"periodType", "Flexible"}}, "periodType must be flexible or fixed"},
        {"get_savings_assets", {{"periodType", "fixed"}, {"limit", "0"}}, "limit must be between 1 and 100"},
        {"get_savings_assets", {{"periodType", "fixed"}, {"limit", "101"}}, "limit must be between 1 and 100"},
        {"get_savings_assets", {{"periodType", "fixed"}, {"limit", "70000"}},
         "invalid integer parameter limit: number too large to fit in target type"},
        {"get_savings_assets", {{"periodType", "fixed"}, {"limit", "-5"}}, "invalid integer parameter limit: invalid digit found in string"},
        {"get_savings_assets", {{"periodType", "fixed"}, {"limit", ""}},
         "invalid integer parameter limit: cannot parse integer from empty string"},
        {"get_savings_assets", {{"periodType", "fixed"}, {"limit", "+5"}, {"pageSize", "9"}},
         "GET /api/v2/earn/savings/assets?periodType=fixed&limit=%2B5"},
        {"redeem_savings", with({{"amount", "0.5"}}),
         R"(POST /api/v2/earn/savings/redeem {"productId":"1","periodType":"flexible","amount":"0.5"})"},
        {"subscribe_savings", with({{"amount", "1e2"}}),
         R"(POST /api/v2/earn/savings/subscribe {"productId":"1","periodType":"flexible","amount":"1e2"})"},
        {"get_savings_records", {{"periodType", "fixed"}, {"orderType", "REDEEM"}},
         "orderType must be subscribe, redeem, pay_interest, or deduction"},
        {"get_savings_products", {{"filter", "some"}}, "filter must be available, held, available_and_held, or all"},
        {"get_elite_earn_assets", {{"coin", "BTC"}}, "GET /api/v3/earn/elite-assets"},
        {"subscribe_elite_earn", {{"productSubId", "1"}, {"amount", "1"}, {"paymentAccount", "funding"}},
         "paymentAccount must be spot or unified"},
        {"redeem_elite_earn",
         {{"productId", "1"}, {"productSubId", "2"}, {"amount", "1"}, {"redeemType", "fast"}, {"receiveAccount", "spot"},
          {"advancedSettle", "true"}},
         "advancedSettle must be yes or no"},
        {"redeem_elite_earn", {{"productId", "1"}, {"productSubId", "2"}, {"amount", "1"}, {"redeemType", "fast"}},
         "missing required parameter: receiveAccount"},
    });
    // An amount is a finite number above zero; "inf" reads as a number but is none.
    for (const char* amount : {"0", "-1", "abc", "nan", "inf", "-inf", "Infinity", "1e999"}) {
        // Each amount is refused. Zero and negatives fail the sign test, text fails to parse, nan
        // and the infinities are not finite, and 1e999 overflows to infinity. Exponent forms are
        // allowed, as 1e2 passes above.
        check(client(), {{"subscribe_savings", with({{"amount", amount}}), "amount must be a positive number"}});
    }
}

// A borrow takes exactly one of pledgeAmount and loanAmount: both together are refused, and
// neither is refused. repayAll no needs an amount, yes needs none, and YES is refused. Liability
// repayment parses both lists as JSON. The quoted "USDT" becomes a plain string and [ "BTC" ] is
// compacted. repayableCoinList is sent first and x is dropped. Repay history drops status, while
// borrow history forwards it.
TEST(BitgetLoans, AmountChoiceRepayAllAndLists) {
    // The borrow fields shared by every loan case. daily is among them, so its absence is tested
    // separately.
    const Params borrow{{"loanCoin", "USDT"}, {"pledgeCoin", "BTC"}, {"daily", "SEVEN"}};
    // Appends the case's amounts after the borrow fields, which keeps the body's field order
    // predictable.
    auto with = [&](Params extra) {
        Params p = borrow;
        p.insert(p.end(), extra.begin(), extra.end());
        return p;
    };
    // Liquidations need startTime even when endTime is given.
    check(client(), {
        {"borrow_crypto_loan", with({{"pledgeAmount", "1"}}),
         R"(POST /api/v3/loan/borrow {"loanCoin":"USDT","pledgeCoin":"BTC","daily":"SEVEN","pledgeAmount":"1"})"},
        {"borrow_crypto_loan", with({{"pledgeAmount", "1"}, {"loanAmount", "2"}}), "Specify only pledgeAmount or loanAmount."},
        {"borrow_crypto_loan", borrow, "Specify pledgeAmount or loanAmount."},
        {"borrow_crypto_loan", {{"loanCoin", "USDT"}, {"pledgeCoin", "BTC"}}, "missing required parameter: daily"},
        {"repay_crypto_loan", {{"orderId", "1"}, {"repayAll", "no"}}, "missing required parameter: amount"},
        {"repay_crypto_loan", {{"orderId", "1"}, {"repayAll", "yes"}}, R"(POST /api/v3/loan/repay {"orderId":"1","repayAll":"yes"})"},
        {"repay_crypto_loan", {{"orderId", "1"}, {"repayAll", "YES"}}, "repayAll must be yes or no."},
        {"repay_uta_liability", {{"paymentCoinList", "\"USDT\""}, {"repayableCoinList", R"([ "BTC" ])"}, {"x", "1"}},
         R"(POST /api/v3/account/repay {"repayableCoinList":["BTC"],"paymentCoinList":"USDT"})"},
        {"get_crypto_loan_debts", {{"coin", "BTC"}}, "GET /api/v3/loan/debts"},
        {"get_crypto_loan_repay_history", {{"startTime", "1"}, {"endTime", "2"}, {"status", "x"}},
         "GET /api/v3/loan/repay-history?startTime=1&endTime=2"},
        {"get_crypto_loan_borrow_history", {{"startTime", "1"}, {"endTime", "2"}, {"status", "x"}},
         "GET /api/v3/loan/borrow-history?startTime=1&endTime=2&status=x"},
        {"get_crypto_loan_liquidations", {{"endTime", "2"}}, "missing required parameter: startTime"},
    });
}

// Withdrawal values are validated before any request is formed. transferType is checked first, so
// a call holding only coin names it. on_chain needs chain. innerToType mobile needs areaCode, and
// phone is invalid. memberCode values are checked. A UTA withdrawal asks for lastName once
// firstName is given, and companyName for a company. accountType is accepted only on UTA
// withdrawals. A cancel sends orderId "" alongside clientOid c1, so an empty orderId passes as
// long as clientOid is given.
TEST(BitgetWithdrawals, ValuesAreCheckedBeforeSending) {
    // Holds a plain decimal size of 10, so the size rule passes in every case that reuses it.
    const Params base{{"coin", "USDT"}, {"address", "addr"}, {"size", "10"}};
    // Appends the case's fields after coin, address and size. The expected bodies still place
    // transferType second, so withdrawal bodies have a fixed order.
    auto with = [&](Params extra) {
        Params p = base;
        p.insert(p.end(), extra.begin(), extra.end());
        return p;
    };
    // A spot withdrawal takes identityType user without name fields. A UTA withdrawal with user
    // and firstName asks for lastName.
    check(client(), {
        {"create_spot_withdrawal", with({{"transferType", "on_chain"}}), "chain is required"},
        {"create_spot_withdrawal", with({{"transferType", "internal_transfer"}}),
         R"(POST /api/v2/spot/wallet/withdrawal {"coin":"USDT","transferType":"internal_transfer","address":"addr","size":"10"})"},
        {"create_spot_withdrawal", with({{"transferType", "wire"}}), "transferType must be on_chain or internal_transfer"},
        {"create_spot_withdrawal", with({{"transferType", "internal_transfer"}, {"innerToType", "mobile"}}), "areaCode is required"},
        {"create_spot_withdrawal", with({{"transferType", "internal_transfer"}, {"innerToType", "phone"}}), "invalid innerToType"},
        {"create_spot_withdrawal", with({{"transferType", "internal_transfer"}, {"memberCode", "upbit"}}), "invalid memberCode"},
        {"create_spot_withdrawal", with({{"transferType", "internal_transfer"}, {"identityType", "user"}}),
         R"(POST /api/v2/spot/wallet/withdrawal {"coin":"USDT","transferType":"internal_transfer","address":"addr","size":"10","identityType":"user"})"},
        {"create_spot_withdrawal", with({{"transferType", "internal_transfer"}, {"accountType", "uta"}}),
         "unsupported parameter: accountType"},
        {"create_uta_withdrawal", with({{"transferType", "internal_transfer"}, {"identityType", "user"}, {"firstName", "A"}}),
         "lastName is required"},
        {"create_uta_withdrawal", with({{"transferType", "internal_transfer"}, {"identityType", "company"}}),
         "companyName is required"},
        {"create_uta_withdrawal", with({{"transferType", "internal_transfer"}, {"accountType", "funding,uta"}}),
         R"(POST /api/v3/account/withdrawal {"coin":"USDT","transferType":"internal_transfer","address":"addr","size":"10","accountType":"funding,uta"})"},
        {"cancel_uta_withdrawal", {{"orderId", ""}, {"clientOid", "c1"}},
         R"(POST /api/v3/account/cancel-withdrawal {"orderId":"","clientOid":"c1"})"},
        {"cancel_uta_withdrawal", {}, "orderId or clientOid is required"},
        {"cancel_spot_withdrawal", {{"clientOid", "c1"}}, "unsupported parameter: clientOid"},
        {"create_spot_withdrawal", {{"coin", "USDT"}}, "transferType is required"},
    });
    // Sizes must be plain decimals above zero. Zero, a minus sign, exponent notation, a trailing
    // dot and a leading space are each refused, unlike the savings amount, which takes 1e2.
    for (const char* size : {"0", "-1", "1e3", "1.", " 1"}) {
        // Address a and transferType internal_transfer satisfy the other rules, so only the size
        // can cause the refusal.
        check(client(), {{"create_spot_withdrawal", {{"coin", "USDT"}, {"transferType", "internal_transfer"}, {"address", "a"}, {"size", size}},
                          "size must be a positive plain decimal string"}});
    }
    // The accountType list must name distinct values from funding, uta and otc, split on bare
    // commas. A repeat, a trailing empty item, a space after the comma and spot are each refused.
    for (const char* account : {"uta,uta", "uta,", "uta, otc", "spot"}) {
        // The base fields and internal_transfer keep every other rule satisfied, so only the list
        // decides the outcome.
        check(client(), {{"create_uta_withdrawal", with({{"transferType", "internal_transfer"}, {"accountType", account}}),
                          "accountType must contain distinct funding, uta or otc values"}});
    }
}

// The classic agent row forwards username, passphrase and note in order without the UTA rules. The
// UTA row needs 1 to 20 lowercase ASCII letters, so a capital, a digit or 21 letters fail. The
// passphrase needs 8 to 32 ASCII letters and digits, so seven characters or an underscore fail.
TEST(BitgetSubAccounts, AgentNamesAndPassphrases) {
    // A missing passphrase has its own message, and extra fields such as label are refused rather
    // than dropped.
    check(client(), {
        {"create_classic_agent_sub_account", {{"username", "abc"}, {"passphrase", "abcd1234"}, {"note", "n"}},
         R"(POST /api/v2/user/create-agent-subaccount {"username":"abc","passphrase":"abcd1234","note":"n"})"},
        {"create_uta_agent_sub_account", {{"username", "Abc"}, {"passphrase", "abcd1234"}},
         "username requires 1..20 lowercase ASCII letters"},
        {"create_uta_agent_sub_account", {{"username", "abc1"}, {"passphrase", "abcd1234"}},
         "username requires 1..20 lowercase ASCII letters"},
        {"create_uta_agent_sub_account", {{"username", std::string(21, 'a')}, {"passphrase", "abcd1234"}},
         "username requires 1..20 lowercase ASCII letters"},
        {"create_uta_agent_sub_account", {{"username", "abc"}, {"passphrase", "abc1234"}},
         "passphrase requires 8..32 ASCII letters and digits"},
        {"create_uta_agent_sub_account", {{"username", "abc"}, {"passphrase", "abcd_1234"}},
         "passphrase requires 8..32 ASCII letters and digits"},
        {"create_uta_agent_sub_account", {{"username", "abc"}}, "passphrase is required"},
        {"create_uta_agent_sub_account", {{"username", "abc"}, {"passphrase", "abcd1234"}, {"label", "x"}},
         "unsupported parameter: label"},
    });
}

}  // namespace
}  // namespace vorn::exchanges::bitget
