// Listing documents shaped as the exchanges answer them, through each
// exchange's step, to the exact rows; and the rules the steps share.

#include <gtest/gtest.h>

#include "fake_sources.hpp"
#include "product_table_fetch/exchanges/exchanges.hpp"

using namespace vorn::test::listings;
namespace x = vorn::product_table::fetch::exchanges;
using vorn::product_table::fetch::Exchange;

namespace {

using Lines = std::vector<std::string>;

Lines rows_of(std::shared_ptr<Fake> fake, Exchange exchange) {
    auto rows = fetch(exchange, fake->options());
    EXPECT_TRUE(rows.has_value()) << (rows ? "" : rows.error().display());
    return rows ? lines(*rows) : Lines{};
}

std::string error_of(std::shared_ptr<Fake> fake, Exchange exchange) {
    auto rows = fetch(exchange, fake->options());
    EXPECT_FALSE(rows.has_value());
    return rows ? "" : rows.error().display();
}

TEST(ProductRows, Mexc) {
    auto fake = std::make_shared<Fake>();
    fake->json("mexc", "get_spot_exchange_info", R"({"timezone":"CST","serverTime":1,"symbols":[
      {"symbol":"BTCUSDT","status":"1","baseAsset":"BTC","baseAssetPrecision":6,"quoteAsset":"USDT","quotePrecision":2,
       "quoteAmountPrecision":"1","baseSizePrecision":"0","isSpotTradingAllowed":true,"filters":[]},
      {"symbol":"AAPLONUSDT","status":"1","baseAsset":"AAPLON","baseAssetPrecision":null,"quoteAsset":"USDT",
       "quotePrecision":3,"baseSizePrecision":"0.01","conceptPlates":["Tokenized Stocks"]},
      {"symbol":"ETHUSDT","baseAsset":"ETH","quoteAsset":"USDT","quotePrecision":2,"baseSizePrecision":"0.0001"},
      {"symbol":"OLDUSDT","status":"BREAK","baseAsset":"OLD","quoteAsset":"USDT"},
      {"symbol":"OFFUSDT","status":"1","baseAsset":"OFF","quoteAsset":"USDT","isSpotTradingAllowed":false}]})");
    fake->json("mexc", "get_contract_details", R"({"success":true,"code":0,"data":[
      {"symbol":"BTC_USDT","baseCoin":"BTC","quoteCoin":"USDT","baseCoinName":"BTC","quoteCoinName":"USDT",
       "contractSize":0.0001,"priceUnit":0.1,"volUnit":1,"minVol":1,"state":0,"apiAllowed":true},
      {"symbol":"TSLA_USDT","baseCoin":"TSLA","baseCoinName":"","quoteCoin":"USDT","contractSize":0.01,"priceUnit":0.01,
       "volUnit":1,"minVol":1,"conceptPlate":["mc-trade-zone-Stock"]},
      {"symbol":"DEAD_USDT","baseCoin":"DEAD","quoteCoin":"USDT","state":1},
      {"symbol":"NOAPI_USDT","baseCoin":"NOAPI","quoteCoin":"USDT","state":"0","apiAllowed":false}]})");
    EXPECT_EQ(rows_of(fake, Exchange::Mexc), (Lines{
        "mexc|BTCUSDT|BTC-USDT-SPOT|spot|spot|0.01|1e-06|0|BTC|USDT|1|1",
        "mexc|AAPLONUSDT|AAPLON-USDT-SPOT|spot|tokenized_stock|0.001|1|0.01|AAPLON|USDT|0|1",
        "mexc|ETHUSDT|ETH-USDT-SPOT|spot|spot|0.01|0.0001|0.0001|ETH|USDT|0|1",
        "mexc|BTC_USDT|BTC-USDT-SWAP|swap|perpetual|0.1|1|1|BTC|USDT|0|0.0001",
        "mexc|TSLA_USDT|TSLA-USDT-SWAP|swap|stock_perpetual|0.01|1|1|TSLA|USDT|0|0.01",
    }));
    // One contract object in place of the list; a contract without any base name fails the step.
    fake->json("mexc", "get_contract_details", R"({"success":true,"data":{"symbol":"X_USDT","baseCoin":"X",
      "quoteCoin":"USDT"}})");
    EXPECT_EQ(rows_of(fake, Exchange::Mexc).back(), "mexc|X_USDT|X-USDT-SWAP|swap|perpetual|0|0|0|X|USDT|0|1");
    fake->json("mexc", "get_contract_details", R"({"data":[{"symbol":"Y_USDT","quoteCoin":"USDT"}]})");
    EXPECT_EQ(error_of(fake, Exchange::Mexc), "failed to decode response: missing product table field: baseCoin");
}

TEST(ProductRows, BingxDisambiguation) {
    auto fake = std::make_shared<Fake>();
    fake->json("bingx", "get_swap_instrument_info", R"({"code":0,"msg":"","data":[
      {"symbol":"ABC-USDT","displayName":"ABC-USDT","pricePrecision":4,"quantityPrecision":3,"tradeMinUSDT":"2",
       "size":"1"},
      {"symbol":"NCSKABC-USDT","displayName":"ABC-USDT","pricePrecision":0,"quantityPrecision":0},
      {"symbol":"BTC-USDT","displayName":"BTC/USDT","pricePrecision":1,"quantityPrecision":4,"tradeMinUSDT":"5"}]})");
    fake->json("bingx", "get_spot_instrument_info", R"({"code":0,"data":{"symbols":[
      {"symbol":"BTC-USDT","tickSize":0.01,"stepSize":0.000001,"minQty":0.00001,"minNotional":5}]}})");
    EXPECT_EQ(rows_of(fake, Exchange::Bingx), (Lines{
        "bingx|ABC-USDT|ABC-USDT-SWAP|swap|perpetual|0.0001|0.001|0.001|ABC|USDT|2|1",
        "bingx|NCSKABC-USDT|NCSKABC-USDT-SWAP|swap|perpetual|0|0|0|NCSKABC|USDT|0|1",
        "bingx|BTC-USDT|BTC-USDT-SWAP|swap|perpetual|0.1|0.0001|0.0001|BTC|USDT|5|1",
        "bingx|BTC-USDT|BTC-USDT-SPOT|spot|spot|0.01|0.000001|0.00001|BTC|USDT|5|1",
    }));
    // The spot list as the data node itself; a spot symbol without "-" fails the step.
    fake->json("bingx", "get_spot_instrument_info", R"({"data":[{"symbol":"BTCUSDT"}]})");
    EXPECT_EQ(error_of(fake, Exchange::Bingx), "failed to decode response: invalid exchange symbol: BTCUSDT");
}

TEST(ProductRows, Aster) {
    auto fake = std::make_shared<Fake>();
    fake->json("aster", "get_spot_exchange_info", R"({"timezone":"UTC","symbols":[
      {"symbol":"ASTERUSDT","status":"TRADING","baseAsset":"ASTER","quoteAsset":"USDT","filters":[
        {"filterType":"PRICE_FILTER","tickSize":"0.00001"},{"filterType":"LOT_SIZE","stepSize":"0.01","minQty":"1"},
        {"filterType":"MIN_NOTIONAL","minNotional":"","notional":"5"}]},
      {"symbol":"OLDUSDT","status":"BREAK","baseAsset":"OLD","quoteAsset":"USDT"}]})");
    fake->json("aster", "get_futures_exchange_info", R"({"symbols":[
      {"symbol":"BTCUSDT","status":"TRADING","baseAsset":"BTC","quoteAsset":"USDT","contractType":"PERPETUAL",
       "filters":[{"filterType":"PRICE_FILTER","tickSize":"0.10"},{"filterType":"LOT_SIZE","stepSize":"0.001",
       "minQty":"0.001"},{"filterType":"NOTIONAL","minNotional":"5"}]},
      {"symbol":"BTCUSDT_250926","status":"TRADING","baseAsset":"BTC","quoteAsset":"USDT",
       "contractType":"CURRENT_QUARTER"}]})");
    EXPECT_EQ(rows_of(fake, Exchange::Aster), (Lines{
        "aster|ASTERUSDT|ASTER-USDT-SPOT|spot|spot|0.00001|0.01|1|ASTER|USDT|5|1",
        "aster|BTCUSDT|BTC-USDT-SWAP|swap|PERPETUAL|0.10|0.001|0.001|BTC|USDT|5|1",
        "aster|BTCUSDT_250926|BTC-USDT-SWAP|futures|CURRENT_QUARTER|0|0|0|BTC|USDT|0|1",
    }));
}

TEST(ProductRows, Arcus) {
    auto fake = std::make_shared<Fake>();
    fake->json("arcus", "get_markets", R"({"markets":[
      {"marketId":"BTC-PERP","status":"ONLINE","baseAsset":"BTC","quoteAsset":"USD","type":"PERPETUAL",
       "tickSize":"0.5","stepSize":"0.0001","minOrderSize":"0.0001","minOrderNotional":"10"},
      {"marketId":"ETH-PERP","status":"HALTED","baseAsset":"ETH","quoteAsset":"USD"},
      {"marketId":"SOL-PERP","status":"ONLINE","baseAsset":"SOL","quoteAsset":"USD"}]})");
    EXPECT_EQ(rows_of(fake, Exchange::Arcus), (Lines{
        "arcus|BTC-PERP|BTC-USD-SWAP|swap|PERPETUAL|0.5|0.0001|0.0001|BTC|USD|10|1",
        "arcus|SOL-PERP|SOL-USD-SWAP|swap|PERPETUAL|0|0|0|SOL|USD|0|1",
    }));
    fake->json("arcus", "get_markets", R"({"markets":[{"status":"ONLINE","baseAsset":"BTC","quoteAsset":"USD"}]})");
    EXPECT_EQ(error_of(fake, Exchange::Arcus), "failed to decode response: missing product table field: marketId");
}

TEST(ProductRows, OndoWarnsAndSkipsMalformedSpot) {
    auto fake = std::make_shared<Fake>();
    fake->json("ondo", "get_markets", R"({"success":true,"result":{
      "perps":{"tradingPairs":[{"market":"BTC-USD-PERP","pair":{"base":"BTC","quote":"USD"},"baseIncrement":"0.001",
               "quoteIncrement":"0.1"},
              {"market":"OFF-USD-PERP","disabled":true}]},
      "spot":{"tradingPairs":[{"market":"AAPLon-USDC","pair":{"base":"AAPLon","quote":"USDC"},"baseIncrement":"0.01",
              "quoteIncrement":"0.01","disabled":false},
              {"market":"BAD-USDC","pair":{"base":"BAD","quote":"USDC"},"baseIncrement":"1"}]}}})");
    std::vector<std::string> warnings;
    auto options = fake->options();
    options.warn = [&](std::string_view text) { warnings.emplace_back(text); };
    auto rows = fetch(Exchange::Ondo, options);
    ASSERT_TRUE(rows);
    EXPECT_EQ(lines(*rows), (Lines{
        "ondo|BTC-USD-PERP|BTC-USD-SWAP|swap|perpetual|0.1|0.001|0.001|BTC|USD|0|1",
        "ondo|AAPLon-USDC|AAPLon-USDC-SPOT|spot|spot|0.01|0.01|0.01|AAPLon|USDC|0|1",
    }));
    EXPECT_EQ(warnings, (Lines{"Skipping malformed Ondo spot product: failed to decode response: missing product "
                               "table field: quoteIncrement"}));
    fake->json("ondo", "get_markets", R"({"result":{"perps":{"tradingPairs":[{"pair":{"base":"B","quote":"USD"},
      "baseIncrement":"1","quoteIncrement":"1"}]}}})");
    EXPECT_EQ(error_of(fake, Exchange::Ondo), "failed to decode response: missing product table field: market");
}

TEST(ProductRows, BybitPagesUntilTheCursorIsEmpty) {
    auto fake = std::make_shared<Fake>();
    fake->json("bybit", "get_instruments_info category=linear", R"({"retCode":0,"result":{"category":"linear","list":[
      {"symbol":"BTCUSDT","contractType":"LinearPerpetual","status":"Trading","baseCoin":"BTC","quoteCoin":"USDT",
       "priceFilter":{"tickSize":"0.10"},"lotSizeFilter":{"qtyStep":"0.001","minOrderQty":"0.001",
       "minNotionalValue":"5"}}],"nextPageCursor":"p2"}})");
    fake->json("bybit", "get_instruments_info category=linear&cursor=p2", R"({"retCode":0,"result":{"list":[
      {"symbol":"BTC-26DEC25","contractType":"LinearFutures","status":"PreLaunch","baseCoin":"BTC","quoteCoin":"USDC"}],
      "nextPageCursor":""}})");
    fake->json("bybit", "get_instruments_info category=inverse", R"({"retCode":0,"result":{"list":[
      {"symbol":"BTCUSD","contractType":"InversePerpetual","baseCoin":"BTC","quoteCoin":"USD",
       "lotSizeFilter":{"qtyStep":"1","minOrderQty":"1","minNotionalValue":"9"}},
      {"symbol":"BTCUSDH25","contractType":"InverseFutures","baseCoin":"BTC","quoteCoin":"USD"},
      {"symbol":"XBT-USDZ","contractType":"InverseFutures","baseCoin":"BTC","quoteCoin":"USD"}]}})");
    fake->json("bybit", "get_instruments_info category=spot", R"({"retCode":0,"result":{"list":[
      {"symbol":"ETHUSDT","baseCoin":"ETH","quoteCoin":"USDT","status":"Closed","priceFilter":{"tickSize":"0.01"},
       "lotSizeFilter":{"basePrecision":"0.00001","minOrderQty":"0.0001","minOrderAmt":"1","qtyStep":"9"}}]}})");
    fake->json("bybit", "get_instruments_info category=option&baseCoin=All", R"({"retCode":0,"result":{"list":[
      {"symbol":"BTC-26dec25-95000-C-USDT","status":"Trading","baseCoin":"BTC","quoteCoin":"USDT",
       "priceFilter":{"tickSize":"5"},"lotSizeFilter":{"qtyStep":"0.01","minOrderQty":"0.01"}},
      {"symbol":"BTC-26DEC25-95000-P-USDT","status":"Delivering","baseCoin":"BTC","quoteCoin":"USDT"},
      {"symbol":"BTC-00DEC25-95000-P-USDT","status":"Trading","baseCoin":"BTC","quoteCoin":"USDT"},
      {"symbol":"BTC-26ABC25-95000-P-USDT","status":"Trading","baseCoin":"BTC","quoteCoin":"USDT"},
      {"symbol":"BTC-26DEC25-95000-P","status":"Trading","baseCoin":"BTC","quoteCoin":"USDT"}],
      "nextPageCursor":null}})");
    EXPECT_EQ(rows_of(fake, Exchange::Bybit), (Lines{
        "bybit|BTCUSDT|BTC-USDT-SWAP|swap|linear|0.10|0.001|0.001|BTC|USDT|5|1",
        "bybit|BTC-26DEC25|BTC-USDC-26DEC25-SWAP|futures|linear|0|0|0|BTC|USDC|0|1",
        "bybit|BTCUSD|BTC-USD-SWAP|swap|inverse|0|1|1|BTC|USD|0|1",
        "bybit|BTCUSDH25|BTC-USD-H25-SWAP|futures|inverse|0|0|0|BTC|USD|0|1",
        "bybit|XBT-USDZ|XBT-USD-USDZ-SWAP|futures|inverse|0|0|0|XBT|USD|0|1",
        "bybit|ETHUSDT|ETH-USDT-SPOT|spot|spot|0.01|0.00001|0.0001|ETH|USDT|1|1",
        "bybit|BTC-26dec25-95000-C-USDT|BTC-USDT-251226-95000-C-OPTION|option|option|5|0.01|0.01|BTC|USDT|0|1",
    }));
    EXPECT_EQ(fake->asked(), (Lines{
        "bybit get_instruments_info category=linear",
        "bybit get_instruments_info category=linear&cursor=p2",
        "bybit get_instruments_info category=inverse",
        "bybit get_instruments_info category=spot",
        "bybit get_instruments_info category=option&baseCoin=All",
    }));
}

TEST(ProductRows, BybitRepeatedCursorStopsTheStep) {
    auto fake = std::make_shared<Fake>();
    fake->json("bybit", "get_instruments_info category=linear", R"({"result":{"list":[],"nextPageCursor":"a"}})");
    fake->json("bybit", "get_instruments_info category=linear&cursor=a", R"({"result":{"list":[],"nextPageCursor":"b"}})");
    fake->json("bybit", "get_instruments_info category=linear&cursor=b", R"({"result":{"list":[],"nextPageCursor":"a"}})");
    EXPECT_EQ(error_of(fake, Exchange::Bybit), "runtime error: Bybit instruments of category linear repeat the page cursor a");
    EXPECT_EQ(fake->asked().size(), 3u);
}

TEST(ProductRows, OkxSkipsUnlistedOptionFamiliesOnly) {
    auto fake = std::make_shared<Fake>();
    fake->json("okx", "get_public_instruments instType=SWAP", R"({"code":"0","data":[
      {"instId":"BTC-USDT-SWAP","instType":"SWAP","tickSz":"0.1","lotSz":"0.01","minSz":"0.01","ctVal":"0.01"},
      {"instId":"ETH-USDT-SWAP","instType":"SWAP","ctVal":""},{"instId":"ODD","instType":"SWAP"}]})");
    fake->json("okx", "get_public_instruments instType=SPOT", R"({"code":"0","data":[
      {"instId":"BTC-USDT","instType":"SPOT","baseCcy":"BTC","quoteCcy":"USDT","tickSz":"0.1","lotSz":"0.00000001",
       "minSz":"0.00001","ctVal":""}]})");
    fake->json("okx", "get_public_instruments instType=FUTURES", R"({"code":"0","data":[
      {"instId":"BTC-USD-250926","instType":"FUTURES","ctVal":"100"}]})");
    fake->json("okx", "get_public_underlying instType=OPTION", R"({"code":"0","data":[["BTC-USD",7,null,"ETH-USD"],
      ["SOL-USD"]]})");
    fake->json("okx", "get_public_instruments instType=OPTION&instFamily=BTC-USD", R"({"code":"0","data":[
      {"instId":"BTC-USD-250926-95000-C","state":"live","tickSz":"0.0005","lotSz":"1","minSz":"1","ctVal":"0.01"},
      {"instId":"BTC-USD-250926-95000.50-P","state":"live"},
      {"instId":"BTC-USD-250926-0-P","state":"live"},
      {"instId":"BTC-USD-250926-95000-c","state":"live"},
      {"instId":"BTC-USD-250926-90000-C","state":"suspend"}]})");
    fake->error("okx", "get_public_instruments instType=OPTION&instFamily=ETH-USD",
                vorn::VornError::http_status(R"({"code":"51000","msg":"[51000] Parameter instFamily error"})", {},
                                             400));
    fake->json("okx", "get_public_instruments instType=OPTION&instFamily=SOL-USD", R"({"code":"0","data":[]})");
    EXPECT_EQ(rows_of(fake, Exchange::Okx), (Lines{
        "okx|BTC-USDT-SWAP|BTC-USDT-SWAP|swap|SWAP|0.1|0.01|0.01|BTC|USDT|0|0.01",
        "okx|ETH-USDT-SWAP|ETH-USDT-SWAP|swap|SWAP|0|0|0|ETH|USDT|0|",
        "okx|BTC-USDT|BTC-USDT-SPOT|spot|SPOT|0.1|0.00000001|0.00001|BTC|USDT|0|1",
        "okx|BTC-USD-250926|BTC-USD-250926|futures|FUTURES|0|0|0|BTC|USD|0|100",
        "okx|BTC-USD-250926-95000-C|BTC-USD-250926-95000-C-OPTION|option|OPTION|0.0005|1|1|BTC|USD|0|0.01",
        "okx|BTC-USD-250926-95000.50-P|BTC-USD-250926-95000.5-P-OPTION|option|OPTION|0|0|0|BTC|USD|0|1",
    }));
    // The same refusal with another status ends the step.
    fake->error("okx", "get_public_instruments instType=OPTION&instFamily=ETH-USD",
                vorn::VornError::http_status("[51000] Parameter instFamily error", {}, 500));
    EXPECT_EQ(error_of(fake, Exchange::Okx), "HTTP request failed with status 500: [51000] Parameter instFamily error");
}

TEST(ProductRows, LighterSecondNetworkIsOptional) {
    auto fake = std::make_shared<Fake>();
    fake->json("lighter", "get_order_book_details", R"({"code":200,"order_book_details":[
      {"symbol":"BTC","market_id":1,"market_type":"perp","status":"ACTIVE","price_decimals":1,"size_decimals":"4",
       "min_base_amount":"0.0002","min_quote_amount":"10"},
      {"symbol":"OLD","market_id":9,"status":"inactive"},{"symbol":"NOSTATUS","market_id":8}],
      "spot_order_book_details":[
      {"symbol":"ETH/USDC","market_id":2048,"market_type":"spot","status":"active","price_decimals":null,
       "supported_price_decimals":2,"size_decimals":6},
      {"symbol":"WETH","status":"active"}]})");
    fake->json("lighter_robinhood", "get_order_book_details", R"({"order_book_details":[
      {"symbol":"AAPL","market_id":3,"status":"active","price_decimals":2,"size_decimals":2}]})");
    EXPECT_EQ(rows_of(fake, Exchange::Lighter), (Lines{
        "lighter|1|BTC-USDC-SWAP|swap|perp|0.1|0.0001|0.0002|BTC|USDC|10|1",
        "lighter|2048|ETH-USDC-SPOT|spot|spot|1|1e-06|0|ETH|USDC|0|1",
        "lighter||WETH-USDC-SPOT|spot|spot|1|1|0|WETH|USDC|0|1",
        "lighter_robinhood|3|AAPL-USDC-SWAP|swap|swap|0.01|0.01|0|AAPL|USDC|0|1",
    }));
    fake->error("lighter_robinhood", "get_order_book_details", vorn::VornError::transport("request transport failed: x"));
    EXPECT_EQ(rows_of(fake, Exchange::Lighter).size(), 3u);
}

TEST(ProductRows, HyperliquidPricePrecisionFollowsThePriceRule) {
    // At most 6 (perpetual) or 8 (spot) decimals, less the size decimals.
    const std::tuple<std::int32_t, bool, std::string> cases[] = {
        {5, false, "0.1"}, {0, false, "1e-06"}, {3, false, "0.001"}, {6, false, "1"}, {7, false, "1"},
        {2, true, "1e-06"}, {0, true, "1e-08"}, {8, true, "1"}, {-1, false, "1e-06"},
    };
    for (const auto& [size, spot, text] : cases) EXPECT_EQ(x::hyperliquid_price_precision(size, spot), text) << size;
}

TEST(ProductRows, KrakenStripsOnlyItsLegacyCodes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"XXBT", "BTC"}, {"ZUSD", "USD"}, {"XBT", "BTC"}, {"XDG", "DOGE"}, {"XXDG", "DOGE"}, {"XETH", "ETH"},
        {"XETC", "ETC"}, {"XXRP", "XRP"}, {"ZEUR", "EUR"}, {"XTZ", "XTZ"}, {"USDT", "USDT"}, {"DOT", "DOT"},
        {"", ""},        {"ZEUS", "ZEUS"}, {"XCNX", "XCNX"}, {"ZRX", "ZRX"}, {"XXXX", "XXXX"},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(x::normalize_kraken_currency(code), name) << code;
    EXPECT_EQ(x::normalize_kraken_spot_currency("XXBT", true), "XXBT");
}

TEST(ProductRows, BackpackSessionsAndMarketKinds) {
    auto fake = std::make_shared<Fake>();
    fake->json("backpack", "get_markets", R"([
      {"symbol":"SOL_USDC","marketType":"SPOT","orderBookState":"Open","filters":{"price":{"tickSize":"0.01"},
       "quantity":{"stepSize":"0.01","minQuantity":"0.01"}}},
      {"symbol":"SOL_USDC_PERP","baseSymbol":"SOL","quoteSymbol":"USDC","marketType":"perp","orderBookState":"Open"},
      {"symbol":"BTC_USDC_261225","baseSymbol":"BTC","marketType":"DATED","orderBookState":"Open"},
      {"symbol":"WIN","marketType":"PREDICTION","orderBookState":"Open"},
      {"symbol":"HIDDEN_USDC","marketType":"SPOT","orderBookState":"Open","visible":false},
      {"symbol":"CLOSED_USDC","marketType":"SPOT","orderBookState":"Closed"}])");
    fake->json("backpack", "get_securities", R"([
      {"asset":"BTC","sessions":[{"stepSize":"0.01","minQuantity":"1"},{"stepSize":"0.1","minQuantity":"1.0"},
                                 {"stepSize":"abc","minQuantity":"-2"}]},
      {"asset":"ETH"}])");
    EXPECT_EQ(rows_of(fake, Exchange::Backpack), (Lines{
        "backpack|SOL_USDC|SOL-USDC-SPOT|spot|SPOT|0.01|0.01|0.01|SOL|USDC|0|1",
        "backpack|SOL_USDC_PERP|SOL-USDC-SWAP|swap|PERP|0|0|0|SOL|USDC|0|1",
        "backpack|BTC_USDC_261225|BTC-USDC-FUTURES|futures|DATED|0|0|0|BTC|USDC|0|1",
        "backpack|BTC_USDC_RFQ|BTC-USDC-RFQ|rfq|RFQ|0|0.1|1.0|BTC|USDC|0|1",
        "backpack|ETH_USDC_RFQ|ETH-USDC-RFQ|rfq|RFQ|0|0|0|ETH|USDC|0|1",
    }));
    fake->json("backpack", "get_securities", R"([{"sessions":[]}])");
    EXPECT_EQ(error_of(fake, Exchange::Backpack), "failed to decode response: missing product table field: asset");
}

}  // namespace

namespace {

TEST(ProductRows, DatedContractsByTheirMarkers) {
    const auto item = [](std::string_view text) { return *vorn::json::parse(text); };
    // Kraken: dated when lastTradingTime is present and not null, "" or false.
    const std::tuple<std::string_view, std::string_view, std::string_view, std::string_view> kraken[] = {
        {"FI_XBTUSD_260327", "futures_inverse", R"({"lastTradingTime":"2026-03-27T16:00:00.000Z"})",
         "BTC-USD-260327-INVERSE-SWAP|futures"},
        {"FI_XBTUSD", "futures_inverse", R"({"lastTradingTime":1})", "BTC-USD-INVERSE-SWAP|futures"},
        {"FF_XBTUSD_260327", "futures_vanilla", R"({"lastTradingTime":false})", "BTC-USD-SWAP|swap"},
        {"PF_XBTUSD", "flexible_futures", R"({"lastTradingTime":""})", "BTC-USD-SWAP|swap"},
        {"PI_XBTUSD", "futures_inverse", R"({"lastTradingTime":null})", "BTC-USD-INVERSE-SWAP|swap"},
    };
    for (const auto& [symbol, type, json, expected] : kraken) {
        auto p = x::kraken_futures_product(symbol, "BTC", "USD", type, item(json));
        EXPECT_EQ(p.product_symbol + "|" + p.product_type, expected) << symbol;
    }
    EXPECT_EQ(x::kraken_size_precision(item(R"({"contractValueTradePrecision":-3})")), "1");
    EXPECT_EQ(x::kraken_size_precision(item(R"({"contractValueTradePrecision":"2"})")), "0.01");
    // KuCoin: dated whenever expireDate is present and not null, 0 included.
    const std::pair<std::string_view, std::string_view> kucoin[] = {
        {R"({"symbol":"XBTUSDTM","baseCurrency":"XBT","quoteCurrency":"USDT","expireDate":null})", "BTC-USDT-SWAP|swap"},
        {R"({"symbol":"XBTMH26","baseCurrency":"XBT","quoteCurrency":"USD","expireDate":0})",
         "BTC-USD-H26-FUTURES|futures"},
        {R"({"symbol":"ÄB","baseCurrency":"ETH","quoteCurrency":"USD","expireDate":1})", "ETH-USD-ÄB-FUTURES|futures"},
    };
    for (const auto& [json, expected] : kucoin) {
        auto r = x::kucoin_futures_market_info(item(json));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->product_symbol + "|" + r->product_type, expected);
    }
}

}  // namespace
