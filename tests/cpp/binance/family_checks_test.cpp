// The checks of the Binance product families over tables of good and bad
// inputs with their exact texts: batch orders and result splitting,
// cancel-replace, the options, portfolio-margin, margin, coin-M and convert
// checks, equity orders, travel-rule and block-trade fields; then family-level
// refusals that must leave the hosts untouched.

#include <gtest/gtest.h>

#include "exchanges/binance/client.hpp"
#include "exchanges/binance/rules.hpp"
#include "http/runtime.hpp"
#include "json/value.hpp"
#include "sim_server.hpp"

using namespace vorn;
using namespace vorn::exchanges::binance;
using vorn::test::binance_sim::SimServer;

namespace {

// Turns a Status into "ok" or its error text, so every table compares one string whether the check
// passed or failed.
std::string outcome(const Status& s) { return s ? std::string("ok") : s.error().text(); }
// The same for a Result; any value it holds is ignored.
template <class T>
std::string outcome(const Result<T>& r) {
    return r ? std::string("ok") : r.error().text();
}

// Parses a fixture. Bad fixture text fails the test here and yields a default-constructed value,
// so the case still runs and reports its own mismatch.
json::Value parse(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    return v ? std::move(*v) : json::Value();
}

// Short market names for the batch table: USD-M futures and COIN-M futures.
constexpr auto Fut = BinanceMarket::Futures;
constexpr auto Coin = BinanceMarket::CoinFutures;

}  // namespace

TEST(BinanceFamilyChecks, BatchOrderValidation) {
    // One order object, whether it is checked as an amendment, the market whose rules apply, and
    // either "ok" or the expected refusal.
    struct Case {
        const char* order;
        bool amend;
        BinanceMarket market;
        std::string expect;
    };
    // Every batch refusal text begins with this prefix.
    const std::string p = "Binance batch: ";
    // In an amendment, the order type is itself an unsupported field. Sides must be upper case.
    // Quantity and price must be positive decimal strings, so the number 1, "1e3" and "0.000"
    // fail. priceMatch NONE fails even without price. orderId 0 counts as absent. callbackRate is
    // inclusive at 10, so 10 passes while 0.05 and 10.01 fail. STOP_MARKET is refused with a text
    // that differs by market.
    const Case cases[] = {
        {R"({"symbol":"BTCUSDT","side":"BUY","type":"MARKET","quantity":"1"})", false, Fut, "ok"},
        {R"({"symbol":"BTCUSDT","side":"BUY","type":"MARKET","quantity":"1","icebergQty":"1"})", false, Fut,
         p + "unsupported order field"},
        {R"({"side":"BUY","orderId":1,"quantity":"1","price":"1","type":"LIMIT"})", true, Fut, p + "unsupported order field"},
        {R"({"side":"buy","type":"MARKET","quantity":"1"})", false, Fut, p + "side must be BUY or SELL"},
        {R"({"type":"MARKET","quantity":"1"})", false, Fut, p + "side must be BUY or SELL"},
        {R"({"side":"BUY","type":"MARKET","quantity":1})", false, Fut,
         p + "quantity must be a positive plain decimal string; JSON numbers are not accepted"},
        {R"({"side":"BUY","type":"MARKET","quantity":"1e3"})", false, Fut,
         p + "quantity must be a positive plain decimal string; JSON numbers are not accepted"},
        {R"({"side":"BUY","type":"LIMIT","quantity":"1","price":"0.000","timeInForce":"GTC"})", false, Fut,
         p + "price must be a positive plain decimal string; JSON numbers are not accepted"},
        {R"({"side":"BUY","type":"MARKET","quantity":"1","reduceOnly":"yes"})", false, Fut, p + "invalid boolean order field"},
        {R"({"side":"BUY","type":"LIMIT","quantity":"1","priceMatch":"QUEUE","timeInForce":"GTC"})", false, Fut, "ok"},
        {R"({"side":"BUY","type":"LIMIT","quantity":"1","priceMatch":"QUEUE","price":"1","timeInForce":"GTC"})", false,
         Fut, p + "priceMatch must be valid and cannot accompany price"},
        {R"({"side":"BUY","type":"LIMIT","quantity":"1","priceMatch":"NONE","timeInForce":"GTC"})", false, Fut,
         p + "priceMatch must be valid and cannot accompany price"},
        {R"({"side":"BUY","orderId":0,"quantity":"1","price":"1"})", true, Fut, p + "orderId or origClientOrderId is required"},
        {R"({"side":"BUY","orderId":12,"quantity":"1","price":"1"})", true, Fut, "ok"},
        {R"({"side":"BUY","origClientOrderId":"c","quantity":"1","priceMatch":"OPPONENT"})", true, Coin, "ok"},
        {R"({"side":"BUY","orderId":12,"quantity":"1"})", true, Fut, p + "amend requires quantity and price or priceMatch"},
        {R"({"side":"BUY","quantity":"1"})", false, Fut, p + "type is required"},
        {R"({"side":"BUY","type":"STOP_MARKET","quantity":"1"})", false, Fut,
         p + "USD-M conditional orders cannot be batched; use place_futures_algo_order"},
        {R"({"side":"BUY","type":"STOP_MARKET","quantity":"1"})", false, Coin,
         p + "COIN-M conditional orders cannot be batched after migration; use place_coin_futures_algo_order "
             "(REST /dapi/v1/algoOrder)"},
        {R"({"side":"BUY","type":"limit","quantity":"1"})", false, Fut, p + "unsupported order type"},
        {R"({"side":"BUY","type":"MARKET","quantity":"1","closePosition":true})", false, Fut,
         p + "closePosition is not supported for LIMIT/MARKET batches"},
        {R"({"side":"BUY","type":"MARKET"})", false, Fut, p + "quantity is required"},
        {R"({"side":"BUY","type":"LIMIT","quantity":"1","timeInForce":"GTC"})", false, Fut,
         p + "limit execution requires price or priceMatch"},
        {R"({"side":"BUY","type":"LIMIT","quantity":"1","price":"1"})", false, Fut, p + "LIMIT requires timeInForce"},
        {R"({"side":"BUY","type":"MARKET","quantity":"1","callbackRate":"0.05"})", false, Fut,
         p + "callbackRate must be 0.1..=10"},
        {R"({"side":"BUY","type":"MARKET","quantity":"1","callbackRate":"10"})", false, Fut, "ok"},
        {R"({"side":"BUY","type":"MARKET","quantity":"1","callbackRate":"10.01"})", false, Fut,
         p + "callbackRate must be 0.1..=10"},
    };
    // Each case parses its order and hands the object to validate_order; the order text labels any
    // mismatch.
    for (const auto& c : cases) {
        auto v = parse(c.order);
        EXPECT_EQ(outcome(batch::validate_order(v.as_object(), c.amend, c.market)), c.expect) << c.order;
    }
    // Booleans are rewritten to the strings the exchange expects, in place.
    auto v = parse(R"({"side":"SELL","type":"MARKET","quantity":"1","reduceOnly":true,"closePosition":false})");
    // ASSERT, because the dump comparison below means nothing after a refusal.
    ASSERT_TRUE(batch::validate_order(v.as_object(), false, Fut));
    EXPECT_EQ(v.dump(), R"({"side":"SELL","type":"MARKET","quantity":"1","reduceOnly":"true","closePosition":"false"})");
}

TEST(BinanceFamilyChecks, BatchResultSplitting) {
    // Raw batch reply text, and the expected split dump or refusal text.
    struct Case {
        const char* data;
        std::string expect;
    };
    // An item is an error when its code is negative, whether written as a number or a string:
    // -2010 and "-1" are errors, 200 is not, and an item without a code is ok. An empty array
    // gives two empty lists. A top-level object is refused whole, and a non-object item is refused
    // by its zero-based index.
    const Case cases[] = {
        {R"([{"a":1},{"code":-2010},{"code":200}])",
         R"({"ok":[{"index":0,"response":{"a":1}},{"index":2,"response":{"code":200}}],"errors":[{"index":1,"response":{"code":-2010}}]})"},
        {"[]", R"({"ok":[],"errors":[]})"},
        {R"([{"code":"-1"}])", R"({"ok":[],"errors":[{"index":0,"response":{"code":"-1"}}]})"},
        {R"({"code":-1})", "Binance batch response must be an array of item outcomes"},
        {R"([{},[]])", "Binance batch response item 1 must be an object"},
    };
    for (const auto& c : cases) {
        auto r = batch::split_batch_results(parse(c.data));
        // One string holds either the split dump or the refusal text, so both kinds of case share
        // a single expectation.
        EXPECT_EQ(r ? r->dump() : r.error().text(), c.expect) << c.data;
        // Only refusals carry a kind to check, and each must be Runtime.
        if (!r) EXPECT_EQ(r.error().kind(), VornError::Kind::Runtime);
    }
}

TEST(BinanceFamilyChecks, CancelReplace) {
    struct Case {
        // Parameters for the check, and "ok" or the expected refusal.
        Params params;
        std::string expect;
    };
    // Carries cancelOrderId=1 so that most cases pass the identifier check and reach the rule they
    // target.
    const Params base = {{"cancelOrderId", "1"}};
    // Appends the extra pairs after the base identifier, keeping their order.
    auto with = [&](Params extra) {
        Params p = base;
        p.insert(p.end(), extra.begin(), extra.end());
        return p;
    };
    // The first case lacks any cancel identifier. Cases that give only price, pegOffsetValue or
    // strategyType are refused for that value rather than for the missing type, so those checks
    // run before type is required; only quantity alone reaches the missing-type text. Price 0, -1,
    // inf and NaN share one text. MARKET needs exactly one of quantity and quoteOrderQty.
    // STOP_LOSS takes trailingDelta in place of stopPrice but refuses price, and strategyType must
    // be at least 1000000.
    const Case cases[] = {
        {{{"type", "MARKET"}, {"quantity", "1"}}, "cancelOrderId or cancelOrigClientOrderId is required"},
        {{{"cancelOrderId", "x"}}, "invalid integer parameter cancelOrderId: invalid digit found in string"},
        {with({{"side", "buy"}}), "invalid Binance side: buy; expected one of BUY, SELL"},
        {with({{"type", "LIMIT_MAKER"}, {"price", "1"}, {"quantity", "1"}}), "ok"},
        {with({{"type", "MARKET"}, {"quantity", "1"}, {"quoteOrderQty", "1"}}),
         "MARKET requires exactly one of quantity and quoteOrderQty"},
        {with({{"type", "MARKET"}, {"quoteOrderQty", "1"}}), "ok"},
        {with({{"type", "LIMIT"}, {"quantity", "1"}, {"quoteOrderQty", "1"}}), "quoteOrderQty requires MARKET"},
        {with({{"type", "STOP_LOSS"}, {"quantity", "1"}, {"trailingDelta", "10"}}), "ok"},
        {with({{"type", "STOP_LOSS"}, {"quantity", "1"}, {"trailingDelta", "10"}, {"price", "1"}}),
         "limit fields require a limit order type"},
        {with({{"type", "STOP_LOSS"}, {"quantity", "1"}}), "stopPrice or trailingDelta is required"},
        {with({{"type", "LIMIT"}, {"quantity", "1"}, {"price", "1"}, {"timeInForce", "GTC"}, {"stopPrice", "1"}}),
         "trigger fields require a conditional order type"},
        {with({{"type", "LIMIT"}, {"quantity", "1"}, {"price", "1"}}), "missing required parameter: timeInForce"},
        {with({{"type", "LIMIT"}, {"quantity", "1"}, {"pegPriceType", "PRIMARY_PEG"}, {"timeInForce", "GTC"}}), "ok"},
        {with({{"price", "0"}}), "price must be positive"},
        {with({{"price", "-1"}}), "price must be positive"},
        {with({{"price", "inf"}}), "price must be positive"},
        {with({{"price", "NaN"}}), "price must be positive"},
        {with({{"type", "LIMIT"}, {"quantity", "1"}, {"price", "1"}, {"timeInForce", "IOC"}, {"icebergQty", "1"}}),
         "icebergQty requires GTC"},
        {with({{"pegOffsetValue", "101"}}), "Binance parameter pegOffsetValue must be between 0 and 100"},
        {with({{"type", "LIMIT"}, {"quantity", "1"}, {"price", "1"}, {"timeInForce", "GTC"}, {"pegOffsetValue", "5"}}),
         "peg offsets require pegPriceType and both offset fields"},
        {with({{"strategyType", "999999"}}),
         "Binance parameter strategyType must be between 1000000 and 18446744073709551615"},
        {with({{"quantity", "1"}}), "missing required parameter: type"},
    };
    for (const auto& c : cases) {
        // The failure label is the second pair, which in `with` cases is the first extra; a
        // one-pair case is labelled with nothing.
        EXPECT_EQ(outcome(trading_controls::validate_cancel_replace(c.params)), c.expect)
            << (c.params.size() > 1 ? c.params[1].first + "=" + c.params[1].second : "");
    }
    // An absent name is reported as missing, not as non-positive.
    EXPECT_EQ(outcome(trading_controls::positive({}, "newQty")), "missing required parameter: newQty");
    // A present name passes require_identifier even when its value is empty.
    EXPECT_EQ(outcome(trading_controls::require_identifier({{"orderListId", ""}}, "orderListId", "origClientOrderId")),
              "ok");
}

TEST(BinanceFamilyChecks, OptionsPortfolioMarginMarginCoinAndConvert) {
    struct Case {
        const char* what;
        // Each Status is computed as the table is built, so every check runs before the first
        // expectation.
        Status got;
        std::string expect;
    };
    // A complete options LIMIT order that passes; order_with varies one field at a time.
    const Params order = {{"product_symbol", "BTC-250101-100000-C"}, {"side", "buy"}, {"type", "limit"},
                          {"quantity", "1"}, {"price", "5"}, {"timeInForce", "GTC"}};
    // Sets every pair named `name` to `value`, and appends the pair when the name is absent, as
    // happens for postOnly.
    auto order_with = [&](std::string name, std::string value) {
        Params p = order;
        for (auto& [k, v] : p) {
            if (k == name) v = value;
        }
        // Appending keeps the other pairs in place, so only the named field differs from the
        // passing order.
        if (std::none_of(p.begin(), p.end(), [&](const auto& kv) { return kv.first == name; })) p.emplace_back(name, value);
        return p;
    };
    // Options accept LIMIT only, and a lone unknown name is reported before any missing field.
    // "nan(1)" fails to parse as a decimal. Lookups need orderId or clientOrderId; with an id
    // present, the missing product_symbol is reported. PM order ids must be exactly one and at
    // least 1, while PM algo ids accept both. COIN-M symbols must already be native, so
    // "btcusd_perp" and "BTC-USD" fail, and inf is not positive.
    const Case cases[] = {
        {"options order", options::validate_options_order(order), "ok"},
        {"options market", options::validate_options_order(order_with("type", "MARKET")),
         "Binance Options currently supports LIMIT orders only."},
        {"options extra name first", options::validate_options_order({{"stopPrice", "1"}}),
         "unsupported Binance parameter: stopPrice"},
        {"options side", options::validate_options_order(order_with("side", "long")),
         "unsupported Binance order side: long"},
        {"options quantity text", options::validate_options_order(order_with("quantity", "abc")),
         "invalid Binance decimal parameter quantity: invalid float literal"},
        {"options price zero", options::validate_options_order(order_with("price", "0")),
         "Binance parameter price must be positive"},
        // The standard reader: no "nan(...)" form, nothing after the number.
        {"options price nan form", options::validate_options_order(order_with("price", "nan(1)")),
         "invalid Binance decimal parameter price: invalid float literal"},
        {"options tif lower", options::validate_options_order(order_with("timeInForce", "gtc")),
         "invalid Binance timeInForce: gtc; expected one of GTC, IOC, FOK, GTX"},
        {"options postOnly", options::validate_options_order(order_with("postOnly", "yes")),
         "invalid Binance boolean postOnly: yes"},
        {"options lookup", options::validate_options_order_lookup({{"product_symbol", "X"}}),
         "Binance requires one of: orderId, clientOrderId"},
        {"options lookup symbol", options::validate_options_order_lookup({{"orderId", "1"}}),
         "missing required parameter: product_symbol"},
        {"pm both ids", portfolio_margin::require_one_order_id({{"orderId", "1"}, {"origClientOrderId", "a"}}),
         "Binance PM requires exactly one of orderId or origClientOrderId"},
        {"pm zero id", portfolio_margin::require_one_order_id({{"orderId", "0"}}),
         "Binance parameter orderId must be between 1 and 18446744073709551615"},
        {"pm algo both", portfolio_margin::require_one_algo_id({{"algoId", "2"}, {"clientAlgoId", "c"}}), "ok"},
        {"pm algo none", portfolio_margin::require_one_algo_id({}), "Binance PM requires algoId or clientAlgoId"},
        {"pm positive", portfolio_margin::positive_decimal("-1", "price"), "Binance PM price must be positive"},
        {"margin identifier", margin::require_order_identifier({{"x", "1"}}),
         "Binance margin orderId or origClientOrderId is required."},
        {"coin symbol", coin_futures::ensure_native_symbol({{"symbol", "BTCUSD_PERP"}}), "ok"},
        {"coin symbol lower", coin_futures::ensure_native_symbol({{"symbol", "btcusd_perp"}}),
         "COIN-M symbol must be a native Binance symbol such as BTCUSD_PERP"},
        {"coin symbol dash", coin_futures::ensure_native_symbol({{"symbol", "BTC-USD"}}),
         "COIN-M symbol must be a native Binance symbol such as BTCUSD_PERP"},
        {"coin symbol missing", coin_futures::ensure_native_symbol({}), "missing required parameter: symbol"},
        {"coin positive", coin_futures::positive({{"quantity", "inf"}}, "quantity"), "quantity must be positive"},
        {"convert both", convert::exactly_one({{"fromAmount", "1"}, {"toAmount", "1"}}, "fromAmount", "toAmount"),
         "exactly one of fromAmount or toAmount is required"},
        {"convert zero", convert::positive_amount({{"fromAmount", "0"}}, "fromAmount"),
         "Binance fromAmount must be a positive finite amount"},
    };
    // The case's label names the check whenever its text differs.
    for (const auto& c : cases) EXPECT_EQ(outcome(c.got), c.expect) << c.what;

    // Names left out of the options query.
    const std::string_view excluded[] = {"recvWindow"};
    // product_symbol leaves its place and returns at the end as symbol, with its value unchanged
    // ("S" here); recvWindow is dropped because it is excluded.
    EXPECT_EQ(options::options_symbol_query({{"product_symbol", "S"}, {"limit", "5"}, {"recvWindow", "1"}}, excluded),
              (Params{{"limit", "5"}, {"symbol", "S"}}));
    // Two side pairs around one other name.
    Params sides = {{"side", "a"}, {"x", "1"}, {"side", "b"}};
    // set_param removes every pair named side and appends a single one at the end, so x moves to
    // the front.
    margin::set_param(sides, "side", "BUY");
    EXPECT_EQ(sides, (Params{{"x", "1"}, {"side", "BUY"}}));
}

TEST(BinanceFamilyChecks, EquityOrders) {
    struct Case {
        // Parameters for the equity order check, and "ok" or the expected refusal.
        Params params;
        std::string expect;
    };
    // A complete equity LIMIT order that passes; lower-case side and orderType are accepted here.
    const Params limit = {{"product_symbol", "AAPL-USD-EQUITY"}, {"side", "buy"}, {"orderType", "limit"},
                          {"price", "187.25"}, {"quantity", "1"}, {"tradingSession", "RTH"}};
    // Replaces values only and never appends, so the names it varies must already be in limit.
    auto limit_with = [&](std::string name, std::string value) {
        Params p = limit;
        for (auto& [k, v] : p) {
            if (k == name) v = value;
        }
        return p;
    };
    // A BUY MARKET order sized by notional, which passes.
    const Params market_buy = {{"product_symbol", "AAPL-USD-EQUITY"}, {"side", "BUY"}, {"orderType", "market"},
                               {"notional", "100"}};
    // Price 187 passes and 187.255 fails, so a LIMIT price has at most two decimals.
    // tradingSession is accepted only in upper case. BUY MARKET takes notional and no quantity;
    // SELL MARKET takes the reverse. A SELL MARKET without quantity is refused for timeInForce
    // "day", and, with a valid DAY plus tradingSession, for tradingSession. So value and
    // extra-field checks come before the sizing rule.
    const Case cases[] = {
        {limit, "ok"},
        {limit_with("price", "187"), "ok"},
        {limit_with("price", "187.255"), "Binance Equity LIMIT price supports at most two decimal places."},
        {limit_with("orderType", "STOP"), "invalid Binance Equity orderType: STOP; expected MARKET or LIMIT"},
        {limit_with("tradingSession", "rth"), "invalid Binance tradingSession: rth; expected one of RTH, EXTENDED, 24H"},
        {{{"product_symbol", "A"}, {"side", "buy"}, {"orderType", "limit"}, {"price", "1"}, {"quantity", "1"}},
         "missing required parameter: tradingSession"},
        {{{"product_symbol", "A"}, {"side", "buy"}, {"orderType", "limit"}, {"price", "1"}, {"quantity", "1"},
          {"tradingSession", "RTH"}, {"notional", "1"}},
         "Binance Equity LIMIT orders do not accept notional."},
        {market_buy, "ok"},
        {{{"product_symbol", "A"}, {"side", "BUY"}, {"orderType", "MARKET"}, {"notional", "0"}},
         "Binance parameter notional must be positive"},
        {{{"product_symbol", "A"}, {"side", "BUY"}, {"orderType", "MARKET"}, {"quantity", "1"}},
         "Binance Equity BUY MARKET orders require notional and do not accept quantity."},
        {{{"product_symbol", "A"}, {"side", "SELL"}, {"orderType", "MARKET"}, {"quantity", "1"}, {"notional", "1"}},
         "Binance Equity SELL MARKET orders require quantity and do not accept notional."},
        {{{"product_symbol", "A"}, {"side", "SELL"}, {"orderType", "MARKET"}, {"quantity", "1"}, {"timeInForce", "DAY"}},
         "Binance Equity MARKET orders do not accept timeInForce."},
        {{{"product_symbol", "A"}, {"side", "SELL"}, {"orderType", "MARKET"}, {"timeInForce", "DAY"},
          {"tradingSession", "RTH"}},
         "Binance Equity MARKET orders do not accept tradingSession."},
        {{{"product_symbol", "A"}, {"side", "SELL"}, {"orderType", "MARKET"}, {"timeInForce", "day"}},
         "invalid Binance timeInForce: day; expected one of DAY, GTC"},
        {{{"product_symbol", "A"}, {"side", "SELL"}, {"orderType", "MARKET"}, {"positionSide", "LONG"}},
         "unsupported Binance parameter: positionSide"},
        {{{"product_symbol", "A"}, {"orderType", "MARKET"}}, "missing required parameter: side"},
    };
    // The equity table has no label, so a mismatch shows only the two texts.
    for (const auto& c : cases) EXPECT_EQ(outcome(equity::validate_equity_order(c.params)), c.expect);

    // A history query with startTime needs endTime as well.
    EXPECT_EQ(outcome(equity::validate_equity_order_history({{"startTime", "1"}})), "missing required parameter: endTime");
    // size is limited to 1..100, so 101 fails.
    EXPECT_EQ(outcome(equity::validate_equity_order_history({{"startTime", "1"}, {"endTime", "2"}, {"size", "101"}})),
              "Binance parameter size must be between 1 and 100");
    // A range that runs backwards, from 3 to 2, is refused.
    EXPECT_EQ(outcome(equity::validate_equity_order_history({{"startTime", "3"}, {"endTime", "2"}})),
              "Binance startTime must not be after endTime");
    // Order history checks orderType and refuses "stop".
    EXPECT_EQ(outcome(equity::validate_equity_order_history({{"startTime", "1"}, {"endTime", "2"}, {"orderType", "stop"}})),
              "invalid Binance Equity orderType: stop");
    // Trade history accepts no orderType at all.
    EXPECT_EQ(outcome(equity::validate_equity_trade_history({{"startTime", "1"}, {"endTime", "2"}, {"orderType", "x"}})),
              "unsupported Binance parameter: orderType");
    // "redeem" passes against MINT and REDEEM, so the value is compared in upper case.
    EXPECT_EQ(outcome(equity::validate_uppercase_value({{"convertType", "redeem"}}, "convertType", {"MINT", "REDEEM"})),
              "ok");
    // SWAP is not in the list, and the refusal text lists the allowed values.
    EXPECT_EQ(outcome(equity::validate_uppercase_value({{"convertType", "SWAP"}}, "convertType", {"MINT", "REDEEM"})),
              "invalid Binance Equity convertType: SWAP; expected one of MINT, REDEEM");
    // An empty amount fails as a decimal parse, before any positivity rule applies.
    EXPECT_EQ(outcome(equity::validate_positive_decimal({{"amount", ""}}, "amount")),
              "invalid Binance decimal parameter amount: cannot parse float from empty string");
}

TEST(BinanceFamilyChecks, TravelRuleAndBlockTradeFields) {
    using schema_requests::field_schemas::validate_legs;
    using schema_requests::field_schemas::validate_pii;
    struct Case {
        // Text of a PII object or a leg array.
        const char* value;
        // When true, the value goes to validate_legs; otherwise it is checked as PII.
        bool legs;
        std::string expect;
    };
    const std::string p = "Binance: ";
    // A country of blanks counts as missing. piiType must be the number 0 or 1, so the string "0"
    // fails. Natural persons need a non-empty latinNames whose entries each have firstName, plus
    // residenceCountry. A block order takes exactly one object leg with known fields only and a
    // native options symbol; "btc-250101-1-c" passes there but "BTC 1" fails. The leg also needs
    // BUY or SELL with LIMIT, and positive decimal strings for quantity and price.
    const Case cases[] = {
        {R"({"piiType":1,"latinName":"Acme","registrationCountry":"DE"})", false, "ok"},
        {R"({"piiType":1,"latinName":"Acme","registrationCountry":"   "})", false,
         p + "legal-person PII requires registrationCountry"},
        {R"({"piiType":"0"})", false, p + "PII piiType must be 0 or 1"},
        {R"({"piiType":2})", false, p + "PII piiType must be 0 or 1"},
        {R"({"piiType":0,"latinNames":[],"residenceCountry":"DE"})", false, p + "natural-person PII requires latinNames"},
        {R"({"piiType":0,"latinNames":[{"lastName":"X"}],"residenceCountry":"DE"})", false,
         p + "each latinNames entry requires firstName"},
        {R"({"piiType":0,"latinNames":[{"firstName":"A"}]})", false, p + "natural-person PII requires residenceCountry"},
        {R"({"piiType":0,"latinNames":[{"firstName":"A"}],"residenceCountry":"DE"})", false, "ok"},
        {R"([1])", false, p + "PII must be a JSON object"},
        {R"([])", true, p + "options block orders support exactly one leg"},
        {R"([{},{}])", true, p + "options block orders support exactly one leg"},
        {R"([1])", true, p + "leg must be an object"},
        {R"([{"reduceOnly":true,"symbol":"a/b"}])", true, p + "unknown block leg field"},
        {R"([{"symbol":"BTC 1","side":"BUY","type":"LIMIT","quantity":"1"}])", true,
         p + "leg requires a native options symbol"},
        {R"([{"symbol":"btc-250101-1-c","side":"BUY","type":"MARKET","quantity":"1"}])", true,
         p + "block leg requires BUY/SELL and LIMIT"},
        {R"([{"symbol":"btc-250101-1-c","side":"BUY","type":"LIMIT","quantity":"1"}])", true, "ok"},
        {R"([{"symbol":"BTC-250101-1-C","side":"SELL","type":"LIMIT","quantity":1}])", true,
         p + "quantity must be a positive plain decimal string"},
        {R"([{"symbol":"BTC-250101-1-C","side":"SELL","type":"LIMIT","quantity":"1","price":"0"}])", true,
         p + "price must be a positive plain decimal string"},
    };
    for (const auto& c : cases) {
        auto v = parse(c.value);
        // Each value is parsed and passed to the check its case chooses.
        EXPECT_EQ(outcome(c.legs ? validate_legs(v) : validate_pii(v)), c.expect) << c.value;
    }
}

// Refusals of the families themselves: the exact text, and no request sent.
TEST(BinanceFamilyChecks, FamilyRefusalsSendNothing) {
    // Five hosts for the five base URLs, all built with secret "s".
    SimServer spot("s"), futures("s"), options("s"), coin("s"), pm("s");
    // The factory takes the spot, futures and options URLs. The coin-M and portfolio-margin URLs
    // are set on the fields afterwards, so every family points at a local host.
    auto made = BinanceClient::with_all_base_urls("k", "s", std::chrono::seconds(5), spot.base_url(),
                                                  futures.base_url(), options.base_url());
    ASSERT_TRUE(made);
    // Moved out of the Result, so the cases below can copy a plain client.
    BinanceClient client = std::move(*made);
    client.coin_futures_base_url = coin.base_url();
    client.portfolio_margin_base_url = pm.base_url();

    using Family = BinanceClient::Index::Handler;
    struct Case {
        Family family;
        const char* name;
        Params params;
        std::string expect;
    };
    // Limits in this table: a batch holds 1..5 orders and a cancel list 1..10 identifiers, and
    // recvWindow is at most 60000. The order-list endpoints accept a window with up to three
    // decimals, so "5000.1234" fails, while the futures position-mode endpoint takes integers
    // only. A range of 0 to 86400001 ms is refused. 0 to 2592000001 ms is one millisecond over 30
    // days (2592000000 ms). PM leverage stops at 125. PM UM callbackRate allows 10, but PM CM
    // allows only 5, so 5.5 fails.
    const Case cases[] = {
        // batch
        {&BinanceClient::batch_request, "place_futures_batch_orders",
         {{"batchOrders", R"([{},{},{},{},{},{}])"}}, "Binance batch: batchOrders must contain 1..=5 orders"},
        {&BinanceClient::batch_request, "place_futures_batch_orders",
         {{"batchOrders", R"([{"symbol":"BTCUSD_PERP","side":"BUY","type":"MARKET","quantity":"1"}])"}},
         "Binance batch: native symbol does not match endpoint market"},
        {&BinanceClient::batch_request, "place_coin_futures_batch_orders",
         {{"batchOrders", R"([{"symbol":"BTCUSDT","product_symbol":"BTC-USDT-SWAP"}])"}},
         "Binance batch: provide exactly one valid product_symbol or native symbol"},
        {&BinanceClient::batch_request, "cancel_futures_batch_orders",
         {{"symbol", "BTCUSDT"}, {"orderIdList", "[1]"}, {"origClientOrderIdList", "[\"a\"]"}},
         "Binance batch: provide exactly one of orderIdList or origClientOrderIdList"},
        {&BinanceClient::batch_request, "cancel_futures_batch_orders",
         {{"symbol", "BTCUSDT"}, {"orderIdList", "[0]"}}, "Binance batch: orderIdList requires positive JSON integers"},
        {&BinanceClient::batch_request, "cancel_futures_batch_orders",
         {{"symbol", "BTCUSDT"}, {"orderIdList", "[1,2,3,4,5,6,7,8,9,10,11]"}},
         "Binance batch: cancel list must contain 1..=10 identifiers"},
        {&BinanceClient::batch_request, "cancel_futures_batch_orders", {{"symbol", "BTCUSDT"}, {"limit", "1"}},
         "unsupported Binance parameter: limit"},
        {&BinanceClient::batch_request, "cancel_futures_batch_orders", {{"recvWindow", "60001"}},
         "Binance parameter recvWindow must be between 1 and 60000"},
        // trading controls
        {&BinanceClient::trading_controls_request, "keep_alive_pm_listen_key", {{"recvWindow", "5000"}},
         "unsupported Binance parameter: recvWindow"},
        {&BinanceClient::trading_controls_request, "get_spot_open_order_lists", {{"recvWindow", "5000.1234"}},
         "recvWindow must be positive, at most 60000, with at most 3 decimals"},
        {&BinanceClient::trading_controls_request, "get_spot_open_order_lists", {{"recvWindow", "1e3"}},
         "recvWindow must be positive, at most 60000, with at most 3 decimals"},
        {&BinanceClient::trading_controls_request, "get_futures_position_mode", {{"recvWindow", "5000.5"}},
         "invalid integer parameter recvWindow: invalid digit found in string"},
        {&BinanceClient::trading_controls_request, "get_spot_all_order_lists",
         {{"startTime", "0"}, {"endTime", "86400001"}}, "query time range exceeds the endpoint limit"},
        {&BinanceClient::trading_controls_request, "get_coin_futures_all_orders", {{"pair", "BTCUSD"}, {"orderId", "1"}},
         "orderId and fromId require symbol"},
        {&BinanceClient::trading_controls_request, "get_coin_futures_all_orders", {},
         "symbol or pair is required"},
        {&BinanceClient::trading_controls_request, "get_coin_futures_leverage_brackets",
         {{"symbol", "btcusd_perp"}}, "COIN-M endpoints require a native symbol such as BTCUSD_PERP"},
        {&BinanceClient::trading_controls_request, "set_coin_futures_leverage",
         {{"product_symbol", "BTC-USD-PERP"}, {"leverage", "5"}}, "product_symbol does not match COIN-M"},
        {&BinanceClient::trading_controls_request, "set_coin_futures_leverage",
         {{"product_symbol", "BTCUSD_PERP"}, {"symbol", "BTCUSD_PERP"}}, "use product_symbol or symbol, exclusively"},
        {&BinanceClient::trading_controls_request, "amend_futures_order",
         {{"product_symbol", "BTC-USDT-PERP"}, {"side", "BUY"}, {"quantity", "1"}, {"orderId", "1"}},
         "provide price or priceMatch, exclusively"},
        {&BinanceClient::trading_controls_request, "set_futures_margin_type",
         {{"product_symbol", "BTC-USDT-SPOT"}, {"marginType", "ISOLATED"}},
         "product_symbol does not match the endpoint market"},
        {&BinanceClient::trading_controls_request, "place_coin_futures_algo_order", {{"fields", "{}"}},
         "provide nonempty algo fields without authentication fields"},
        {&BinanceClient::trading_controls_request, "place_coin_futures_algo_order",
         {{"fields", R"({"symbol":"BTCUSD_PERP","timestamp":1})"}},
         "provide nonempty algo fields without authentication fields"},
        {&BinanceClient::trading_controls_request, "place_coin_futures_algo_order",
         {{"fields", R"({"symbol":"BTCUSD_PERP","x":[1]})"}}, "algo fields must be scalar exchange parameters"},
        // portfolio margin
        {&BinanceClient::portfolio_margin_request, "place_pm_um_order",
         {{"product_symbol", "BTC-USDT-PERP"}, {"side", "buy"}, {"type_", "MARKET"}, {"quantity", "1"}},
         "Binance PM side must be BUY or SELL"},
        {&BinanceClient::portfolio_margin_request, "place_pm_um_order",
         {{"product_symbol", "BTC-USDT-PERP"}, {"side", "BUY"}, {"type_", "STOP"}, {"quantity", "1"}},
         "Binance PM UM wrapper supports LIMIT and MARKET orders"},
        {&BinanceClient::portfolio_margin_request, "modify_pm_cm_order",
         {{"product_symbol", "X-Y-Z"}, {"side", "BUY"}, {"orderId", "1"}, {"quantity", "1"}, {"price", "1"},
          {"priceMatch", "QUEUE"}},
         "Binance PM price and priceMatch cannot be sent together"},
        {&BinanceClient::portfolio_margin_request, "get_pm_cm_adl_quantile", {},
         "missing required parameter: product_symbol"},
        {&BinanceClient::portfolio_margin_request, "get_pm_account", {{"recvWindow", "70000"}},
         "Binance parameter recvWindow must be between 1 and 60000"},
        {&BinanceClient::portfolio_margin_request, "set_pm_um_leverage",
         {{"product_symbol", "X-Y-Z"}, {"leverage", "126"}}, "Binance parameter leverage must be between 1 and 125"},
        {&BinanceClient::portfolio_margin_request, "place_pm_um_algo_order",
         {{"product_symbol", "X-Y-Z"}, {"side", "BUY"}, {"type_", "TRAILING_STOP_MARKET"}, {"quantity", "1"},
          {"callbackRate", "0.05"}},
         "Binance PM callbackRate must be between 0.1 and 10"},
        {&BinanceClient::portfolio_margin_request, "place_pm_um_algo_order",
         {{"product_symbol", "X-Y-Z"}, {"side", "BUY"}, {"type_", "TRAILING_STOP_MARKET"}, {"quantity", "1"},
          {"callbackRate", "fast"}},
         "invalid Binance PM callbackRate"},
        {&BinanceClient::portfolio_margin_request, "place_pm_um_algo_order",
         {{"product_symbol", "X-Y-Z"}, {"side", "BUY"}, {"type_", "STOP_MARKET"}, {"closePosition", "true"},
          {"triggerPrice", "1"}, {"quantity", "1"}},
         "Binance PM closePosition=true requires a STOP_MARKET or TAKE_PROFIT_MARKET without quantity or reduceOnly"},
        {&BinanceClient::portfolio_margin_request, "place_pm_um_algo_order",
         {{"product_symbol", "X-Y-Z"}, {"side", "BUY"}, {"type_", "STOP_MARKET"}, {"closePosition", "True"},
          {"triggerPrice", "1"}},
         "missing required parameter: quantity"},
        {&BinanceClient::portfolio_margin_request, "place_pm_cm_conditional_order",
         {{"product_symbol", "X-Y-Z"}, {"side", "SELL"}, {"strategyType", "TRAILING_STOP_MARKET"},
          {"callbackRate", "5.5"}},
         "Binance PM CM callbackRate must be between 0.1 and 5"},
        {&BinanceClient::portfolio_margin_request, "cancel_pm_cm_conditional_order",
         {{"product_symbol", "X-Y-Z"}, {"strategyId", "1"}, {"newClientStrategyId", "a"}},
         "Binance PM CM requires exactly one strategy identifier"},
        {&BinanceClient::portfolio_margin_request, "get_pm_margin_oco", {},
         "Binance PM OCO needs an order list identifier"},
        {&BinanceClient::portfolio_margin_request, "get_pm_balance", {{"asset", " "}},
         "Binance parameter asset must not be empty"},
        {&BinanceClient::portfolio_margin_request, "get_pm_balance", {{"symbol", "X"}},
         "unsupported Binance parameter: symbol"},
        // coin-M futures and convert
        {&BinanceClient::coin_futures_request, "place_coin_futures_order",
         {{"symbol", "BTCUSD_PERP"}, {"side", "BUY"}, {"type", "limit"}, {"quantity", "1"}},
         "invalid Binance type: limit; expected one of LIMIT, MARKET"},
        {&BinanceClient::coin_futures_request, "place_coin_futures_order",
         {{"symbol", "BTCUSD_PERP"}, {"side", "BUY"}, {"type", "MARKET"}, {"quantity", "1"}, {"reduceOnly", "yes"}},
         "invalid Binance boolean reduceOnly: yes"},
        {&BinanceClient::coin_futures_request, "get_coin_futures_balance", {{"x", "1"}},
         "unsupported Binance parameter: x"},
        {&BinanceClient::convert_request, "get_convert_quote",
         {{"fromAsset", "A"}, {"toAsset", "B"}}, "exactly one of fromAmount or toAmount is required"},
        {&BinanceClient::convert_request, "get_convert_trade_history",
         {{"startTime", "0"}, {"endTime", "2592000001"}}, "Binance Convert history range must be at most 30 days"},
        {&BinanceClient::convert_request, "cancel_convert_limit_order", {{"orderId", "12a"}},
         "orderId must be an integer"},
        {&BinanceClient::convert_request, "get_convert_order_status", {}, "orderId or quoteId is required"},
        // sub-accounts, savings
        {&BinanceClient::subaccount_request, "get_subaccount_futures_account", {},
         "missing required parameter: email"},
        {&BinanceClient::earn_request, "redeem_flexible_earn", {{"productId", "P"}},
         "Binance flexible earn redemption requires amount unless redeemAll is true."},
        {&BinanceClient::earn_request, "borrow_flexible_loan", {{"loanCoin", "A"}, {"collateralCoin", "B"}},
         "Binance flexible loan borrowing requires loanAmount or collateralAmount."},
        {&BinanceClient::earn_request, "adjust_flexible_loan_ltv",
         {{"loanCoin", "A"}, {"collateralCoin", "B"}, {"adjustmentAmount", "1"}, {"direction", "UP"}},
         "Binance flexible loan direction must be ADDITIONAL or REDUCED."},
        {&BinanceClient::earn_request, "subscribe_onchain_yields", {{"projectId", "p"}},
         "missing required parameter: amount"},
        // equity, options, margin
        {&BinanceClient::equity_request, "get_open_equity_orders", {{"recvWindow", " "}},
         "Binance parameter recvWindow must not be empty"},
        {&BinanceClient::equity_request, "get_equity_convert_history", {{"size", "0"}},
         "Binance parameter size must be between 1 and 100"},
        {&BinanceClient::options_request, "close_options_listen_key", {{"x", "1"}},
         "unsupported Binance parameter: x"},
        {&BinanceClient::options_request, "place_options_batch_orders", {{"orders", "[]"}},
         "orders must not be empty"},
        {&BinanceClient::options_request, "place_options_batch_orders",
         {{"orders", R"([{"quantity":1,"price":"1"}])"}}, "quantity must be a positive decimal string"},
        {&BinanceClient::margin_request, "place_margin_order",
         {{"product_symbol", "BTC-USDT-SPOT"}, {"side", "buy"}, {"type", "limit"}, {"sideEffectType", "borrow"}},
         "unsupported Binance margin sideEffectType."},
        {&BinanceClient::margin_request, "margin_borrow_repay",
         {{"asset", "A"}, {"amount", "1"}, {"type", "lend"}}, "Binance margin borrow/repay type must be BORROW or REPAY."},
        {&BinanceClient::margin_request, "margin_borrow_repay",
         {{"asset", "A"}, {"amount", "1"}, {"type", "repay"}, {"isIsolated", ""}}, "Binance isIsolated must be true or false."},
        {&BinanceClient::margin_request, "cancel_margin_order", {}, "Binance margin orderId or origClientOrderId is required."},
        {&BinanceClient::margin_request, "get_all_margin_orders", {}, "Binance margin product_symbol is required."},
    };
    for (const auto& c : cases) {
        // The family as the private index finds it, called directly.
        const auto* entry = BinanceClient::private_index().find(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        // The handler must be the family the case names, so each case also proves its routing.
        ASSERT_EQ(entry->handler, c.family) << c.name;
        // block_on drives the coroutine to completion. Its parameters are taken by value, so the
        // coroutine frame keeps its own copies of the client, entry pointer and parameters while
        // it waits.
        auto r = http::block_on([](BinanceClient cl, const BinanceClient::Entry* e, Params p)
                                    -> boost::asio::awaitable<Result<ValidatedResponse>> {
            co_return co_await e->call(cl, std::move(p));
        }(client, entry, c.params));
        // Every case must be refused, with exactly its expected text.
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().text(), c.expect) << c.name;
    }
    // No host recorded anything, so each refusal happened before sending.
    for (auto* s : {&spot, &futures, &options, &coin, &pm}) EXPECT_TRUE(s->requests().empty());

    // A name no family serves is refused without looking at the list.
    auto declined = http::block_on([](BinanceClient cl) -> boost::asio::awaitable<Result<ValidatedResponse>> {
        // This parameter list would itself be refused if it were checked, so the method-name text
        // shows that the name is rejected first.
        const Params bad = {{"bad", ""}};
        co_return co_await cl.private_request("get_pm_accounts", bad);
    }(client));
    ASSERT_FALSE(declined);
    // The refusal names the unknown method as given.
    EXPECT_EQ(declined.error().text(), "unsupported Binance private method: get_pm_accounts");
}

// The router's typed order operations refuse before anything is sent.
TEST(BinanceFamilyChecks, OrderOperationRefusals) {
    // Only spot, futures and options hosts; none of these cases may reach any of them.
    SimServer spot("s"), futures("s"), options("s");
    // Returns a Result; the cases use the client through *client.
    auto client = BinanceClient::with_all_base_urls("k", "s", std::chrono::seconds(5), spot.base_url(),
                                                    futures.base_url(), options.base_url());
    ASSERT_TRUE(client);
    struct Case {
        const char* name;
        Params params;
        std::string expect;
    };
    // test_order is refused for Equity and Options products and for USD-M conditional types, here
    // a lower-case take_profit. place_order reads the order type from type_, so a plain type
    // leaves type_ missing. Equity lookups and cancels take orderId only, and open orders take no
    // identifier. Equity order history needs endTime, while trade history refuses fromId and needs
    // startTime. Equity refuses post-only orders, and its limit orders need tradingSession.
    // place_market_sell_order reports the missing quantity although the caller's side is buy.
    const Case cases[] = {
        {"test_order", {{"product_symbol", "AAPL-USD-EQUITY"}, {"side", "buy"}, {"type_", "LIMIT"}},
         "Binance does not provide a test-order endpoint for Equity orders."},
        {"test_order", {{"product_symbol", "BTC-1-OPTION"}, {"side", "buy"}, {"type_", "LIMIT"}},
         "Binance does not provide a test-order endpoint for Options orders."},
        {"test_order", {{"product_symbol", "BTC-USDT-PERP"}, {"side", "buy"}, {"type_", "take_profit"}},
         "Binance does not provide a test endpoint for USD-M futures conditional algo orders."},
        {"place_order", {{"product_symbol", "BTC-USDT-SPOT"}, {"side", "long"}, {"type_", "LIMIT"}},
         "unsupported Binance order side: long"},
        {"place_order", {{"product_symbol", "BTC-USDT-SPOT"}, {"side", "buy"}, {"type", "LIMIT"}},
         "missing required parameter: type_"},
        {"get_order", {{"product_symbol", "NO-SUCH-SPOT"}}, "Either orderId or origClientOrderId is required."},
        {"get_order", {{"product_symbol", "AAPL-USD-EQUITY"}, {"origClientOrderId", "a"}},
         "Binance Equity order lookup requires orderId."},
        {"cancel_order", {{"product_symbol", "AAPL-USD-EQUITY"}, {"orderId", "1"}, {"cancelRestrictions", "ONLY_NEW"}},
         "Binance Equity order lookup supports orderId only."},
        {"get_open_orders", {{"product_symbol", "AAPL-USD-EQUITY"}, {"orderId", "1"}},
         "Binance Equity open-orders does not accept an order identifier; use get_order instead."},
        {"get_all_orders", {{"product_symbol", "AAPL-USD-EQUITY"}, {"startTime", "1"}},
         "Binance Equity order history requires endTime."},
        {"get_account_trades", {{"product_symbol", "AAPL-USD-EQUITY"}, {"fromId", "1"}},
         "Binance Equity trade history does not accept fromId."},
        {"get_account_trades", {{"product_symbol", "AAPL-USD-EQUITY"}, {"endTime", "2"}},
         "Binance Equity trade history requires startTime."},
        {"place_limit_buy_order", {{"product_symbol", "BTC-USDT-SPOT"}, {"quantity", "1"}},
         "missing required parameter: price"},
        {"place_market_sell_order", {{"product_symbol", "BTC-USDT-SPOT"}, {"side", "buy"}},
         "missing required parameter: quantity"},
        {"place_post_only_limit_order", {{"product_symbol", "BTC-USDT-SPOT"}, {"quantity", "1"}, {"price", "1"}},
         "missing required parameter: side"},
        {"create_universal_transfer", {{"type", "MAIN_UMFUTURE"}, {"asset", "USDT"}},
         "missing required parameter: amount"},
        {"get_universal_transfer_history", {{"type", "MAIN_UMFUTURE"}, {"size", "ten"}},
         "invalid integer parameter size: invalid digit found in string"},
        {"place_post_only_limit_order",
         {{"product_symbol", "AAPL-USD-EQUITY"}, {"side", "buy"}, {"quantity", "1"}, {"price", "1"}},
         "Binance Equity does not support post-only orders."},
        {"place_limit_order", {{"product_symbol", "AAPL-USD-EQUITY"}, {"side", "buy"}, {"quantity", "1"}, {"price", "1"}},
         "missing required parameter: tradingSession"},
        {"place_market_order",
         {{"product_symbol", "AAPL-USD-EQUITY"}, {"side", "sell"}, {"quantity", "1"}, {"positionSide", "LONG"}},
         "unsupported Binance parameter: positionSide"},
        {"get_futures_algo_order", {}, "Either algoId or clientAlgoId is required."},
        {"get_income_history", {{"limit", "ten"}}, "invalid integer parameter limit: invalid digit found in string"},
    };
    for (const auto& c : cases) {
        // Each case goes through private_request, the entry point callers use, rather than a
        // single index entry.
        auto r = http::block_on([](BinanceClient cl, std::string n, Params p)
                                    -> boost::asio::awaitable<Result<ValidatedResponse>> {
            co_return co_await cl.private_request(std::move(n), std::move(p));
        }(*client, c.name, c.params));
        // Every typed operation must refuse, with exactly the expected text.
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().text(), c.expect) << c.name;
    }
    // Refusals only: no host saw a request.
    for (auto* s : {&spot, &futures, &options}) EXPECT_TRUE(s->requests().empty());
}
