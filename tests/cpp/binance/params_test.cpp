// Parameter helpers, symbol and market mappings, and the generated-table
// rules, without the network.

#include <gtest/gtest.h>

#include <set>

#include "exchanges/binance/client.hpp"
#include "exchanges/binance/rules.hpp"
#include "http/runtime.hpp"

using namespace vorn;
using namespace vorn::exchanges::binance;

namespace {

// Collapses a Status into one comparable string, "ok" on success and the error's text otherwise,
// so each check below can compare success and failure with a single EXPECT_EQ.
std::string error_text(const Status& s) { return s ? std::string("ok") : s.error().text(); }
template <class T>
std::string error_text(const Result<T>& r) {
    // Same convention for Result<T>: the success value is dropped, so only the error text or "ok"
    // is compared.
    return r ? std::string("ok") : r.error().text();
}

}  // namespace

// PublicParams lookups on one list with edge-case strings. u64 accepts a leading "+" and leading
// zeros ("+5" gives 5, "007" gives 7). It rejects a lone "+", a minus sign, leading whitespace,
// the empty string, and 18446744073709551616, which is 2^64 and one past the largest 64-bit
// unsigned value.
TEST(BinanceParams, PublicParamsChecks) {
    // "lim" appears twice, "25" then "bad", so the later checks show which pair of a repeated name
    // each accessor reads.
    const Params p = {{"a", ""},       {"n", "+5"},   {"z", "007"},  {"neg", "-1"}, {"blank", " 1"},
                      {"plus", "+"},   {"big", "18446744073709551616"}, {"b", "TRUE"}, {"t", "True"},
                      {"lim", "25"},   {"lim", "bad"}, {"s", "9"},   {"e", "9"}};
    const PublicParams v(p);
    // required checks presence, not content, so an empty value is returned as is.
    EXPECT_EQ(*v.required("a"), "");
    EXPECT_EQ(error_text(v.required("q")), "missing required parameter: q");
    // u64 yields a Result holding an optional, hence the double dereference. An absent name is a
    // successful empty optional (next line), not an error.
    EXPECT_EQ(**v.u64("n"), 5u);
    EXPECT_EQ(**v.u64("z"), 7u);
    EXPECT_FALSE(*v.u64("absent"));
    EXPECT_EQ(error_text(v.u64("neg")), "invalid integer parameter neg: invalid digit found in string");
    EXPECT_EQ(error_text(v.u64("blank")), "invalid integer parameter blank: invalid digit found in string");
    EXPECT_EQ(error_text(v.u64("plus")), "invalid integer parameter plus: invalid digit found in string");
    EXPECT_EQ(error_text(v.u64("a")), "invalid integer parameter a: cannot parse integer from empty string");
    EXPECT_EQ(error_text(v.u64("big")), "invalid integer parameter big: number too large to fit in target type");
    // "TRUE" is rejected while "True" is accepted, so the boolean check does not simply ignore
    // case.
    EXPECT_EQ(error_text(v.optional_bool("b")), "invalid Binance boolean b: TRUE");
    EXPECT_EQ(error_text(v.optional_bool("t")), "ok");
    // Only the first pair of a name counts.
    EXPECT_EQ(error_text(v.optional_one_of("lim", {"5", "25"})), "ok");
    // Choices are compared as raw strings, so "+5" fails against "5" even though u64 parses it as
    // 5. The message lists the choices separated by commas.
    EXPECT_EQ(error_text(v.optional_one_of("n", {"5", "10"})), "invalid Binance n: +5; expected one of 5, 10");
    // The first "lim" pair, 25, is read and falls outside 1..20, so the later "bad" value is never
    // parsed.
    EXPECT_EQ(error_text(v.optional_u64_range("lim", 1, 20)), "Binance parameter lim must be between 1 and 20");
    // Equal start and end (9 and 9) pass, so only a start strictly after the end fails.
    EXPECT_EQ(error_text(v.ensure_time_order("s", "e")), "ok");
    // 25 against "+5": both are parsed as integers, 25 > 5, and the message names the two
    // parameters rather than their values.
    EXPECT_EQ(error_text(v.ensure_time_order("lim", "n")), "Binance lim must not be after n");
    // When either bound is absent there is nothing to compare, so the check passes.
    EXPECT_EQ(error_text(v.ensure_time_order("s", "absent")), "ok");
    // An empty allow-list rejects every supplied name.
    EXPECT_EQ(error_text(PublicParams(Params{{"a", "1"}}).ensure_allowed({})), "unsupported Binance parameter: a");
    // A value holding only a tab counts as empty. The reported failure is the blank "a", even
    // though "x" is also not allowed.
    EXPECT_EQ(error_text(PublicParams(Params{{"a", "\t"}, {"x", "1"}}).ensure_allowed({"a"})),
              "Binance parameter a must not be empty");
    // values returns every value of a repeated name (both "lim" pairs), and nothing for an absent
    // one.
    EXPECT_EQ(v.values("lim")->size(), 2u);
    EXPECT_FALSE(v.values("absent"));
    // without drops every pair whose name is listed: two "lim" pairs plus one "a" pair, so 13
    // pairs become 10.
    EXPECT_EQ(v.without({"lim", "a"}).size(), p.size() - 3);

    // A mixed-case side is normalised to upper case; an unknown word is an error, not passed
    // through.
    EXPECT_EQ(*params::normalize_order_side("Buy"), "BUY");
    EXPECT_EQ(error_text(params::normalize_order_side("long")), "unsupported Binance order side: long");
    // Renames stopPrice, newClientOrderId and activationPrice to the algo names. Unknown names
    // like "x" pass unchanged, and pair order is kept.
    const Params algo = trade::futures_algo_params({{"stopPrice", "1"}, {"x", "2"}, {"newClientOrderId", "c"},
                                                   {"activationPrice", "3"}});
    EXPECT_EQ(algo, (Params{{"triggerPrice", "1"}, {"x", "2"}, {"clientAlgoId", "c"}, {"activatePrice", "3"}}));
    // Lower-case order types are recognised; the empty type is not conditional.
    EXPECT_TRUE(trade::is_futures_conditional_order("take_profit_market"));
    EXPECT_FALSE(trade::is_futures_conditional_order(""));
}

// Market detection from URL paths, and symbol mapping when the client has no product table, so
// dashed product symbols are resolved by their suffix alone.
TEST(BinanceSymbols, MarketsAndSymbolsWithoutProductTable) {
    struct PathCase {
        const char* path;
        // An empty market means the path is expected to fail with the unsupported-path error.
        std::optional<BinanceMarket> market;
    };
    // "/api/" maps but "/api" does not, so prefixes include the trailing slash.
    // "/sapi/v1/equity/order" is Equity, while "/sapi/v1/equity" without the slash falls back to
    // Spot. "/wapi/" is unknown.
    const PathCase paths[] = {
        {"/api/", BinanceMarket::Spot},          {"/api", std::nullopt},
        {"/sapi/v1/equity/order", BinanceMarket::Equity}, {"/sapi/v1/equity", BinanceMarket::Spot},
        {"/futures/data/basis", BinanceMarket::Futures}, {"/papi/v1/x", BinanceMarket::PortfolioMargin},
        {"/dapi/v1/x", BinanceMarket::CoinFutures}, {"/eapi/v1/x", BinanceMarket::Options},
        {"/wapi/v3/x", std::nullopt},
    };
    for (const auto& c : paths) {
        auto m = market_from_path(c.path);
        if (c.market) {
            // ASSERT stops this test at the first unmapped path, so the dereference on the next
            // line never reads an empty result.
            ASSERT_TRUE(m) << c.path;
            EXPECT_EQ(*m, *c.market) << c.path;
        } else {
            EXPECT_EQ(error_text(m), std::string("unsupported Binance API path: ") + c.path);
        }
    }

    // A public client with a one-second timeout; every call in this test maps strings locally.
    auto client = BinanceClient::public_client(std::chrono::seconds(1));
    ASSERT_TRUE(client);
    struct SymbolCase {
        const char* product;
        const char* exchange;
        BinanceMarket market;
    };
    // Without a table, "-SPOT", "-PERP" and "-OPTIONS" symbols join base and quote
    // ("BTC-USDT-SPOT" gives "BTCUSDT"), and "-EQUITY" keeps only the base. Undashed symbols, an
    // option-style dashed symbol and even "" pass through unchanged and default to Futures.
    const SymbolCase symbols[] = {
        {"BTC-USDT-SPOT", "BTCUSDT", BinanceMarket::Spot},
        {"AAPL-USD-EQUITY", "AAPL", BinanceMarket::Equity},
        {"BTC-USD-OPTIONS", "BTCUSD", BinanceMarket::Options},
        {"BTC-USDT-PERP", "BTCUSDT", BinanceMarket::Futures},
        {"BTCUSDT", "BTCUSDT", BinanceMarket::Futures},
        {"BTC-250101-100000-C", "BTC-250101-100000-C", BinanceMarket::Futures},
        {"", "", BinanceMarket::Futures},
    };
    for (const auto& c : symbols) {
        EXPECT_EQ(*client->exchange_symbol(c.product), c.exchange) << c.product;
        EXPECT_EQ(*client->market_for_product_symbol(c.product), c.market) << c.product;
    }
    // Type names match regardless of case, and "coin_futures" maps to Futures, not CoinFutures.
    EXPECT_EQ(params::market_from_type("SPOT"), BinanceMarket::Spot);
    EXPECT_EQ(params::market_from_type("coin_futures"), BinanceMarket::Futures);
    EXPECT_EQ(params::market_from_type("Options"), BinanceMarket::Options);

    using O = std::optional<std::string_view>;
    // Either input may be absent; expect holds the resolved native symbol or the exact error text.
    struct BatchCase {
        O product;
        O native;
        BinanceMarket market;
        std::string expect;
    };
    // Coin-futures native symbols carry an underscore suffix (_PERP or a date), and the underscore
    // decides the market both ways. Lower-case natives, both inputs, or neither are all rejected.
    // Product symbols are mapped, then their market is checked against the endpoint's; "ETHUSDT"
    // passes through as a Futures symbol.
    const BatchCase batches[] = {
        {std::nullopt, "BTCUSD_PERP", BinanceMarket::CoinFutures, "BTCUSD_PERP"},
        {std::nullopt, "BTCUSD_250328", BinanceMarket::CoinFutures, "BTCUSD_250328"},
        {std::nullopt, "BTCUSD_PERP", BinanceMarket::Futures, "Binance batch: native symbol does not match endpoint market"},
        {std::nullopt, "BTCUSDT", BinanceMarket::CoinFutures, "Binance batch: native symbol does not match endpoint market"},
        {std::nullopt, "btcusdt", BinanceMarket::Futures, "Binance batch: provide exactly one valid product_symbol or native symbol"},
        {"BTC-USDT-PERP", "BTCUSDT", BinanceMarket::Futures, "Binance batch: provide exactly one valid product_symbol or native symbol"},
        {std::nullopt, std::nullopt, BinanceMarket::Futures, "Binance batch: provide exactly one valid product_symbol or native symbol"},
        {"BTC-USDT-PERP", std::nullopt, BinanceMarket::Futures, "BTCUSDT"},
        {"BTC-USDT-SPOT", std::nullopt, BinanceMarket::Futures, "Binance batch: product_symbol does not match endpoint market"},
        {"ETHUSDT", std::nullopt, BinanceMarket::Futures, "ETHUSDT"},
    };
    for (const auto& c : batches) {
        auto r = client->batch_symbol(c.product, c.native, c.market);
        // Folds success and failure into one string so a case can expect either a symbol or an
        // error message.
        EXPECT_EQ(r ? *r : r.error().text(), c.expect);
    }
}

TEST(BinanceTableRules, CrossParameterRules) {
    // Builds a minimal endpoint row: only name, path, method and a host chosen from the market
    // ("spot" for Spot, "futures" otherwise). The method defaults to GET, since several rules
    // below depend on DELETE or POST.
    auto endpoint = [](std::string_view name, std::string_view path, BinanceMarket market = BinanceMarket::Spot,
                       http::HttpMethod method = http::HttpMethod::Get) {
        schema_requests::Endpoint e;
        e.name = name;
        e.path = path;
        e.host = market == BinanceMarket::Spot ? "spot" : "futures";
        e.method = method;
        return e;
    };
    struct Case {
        schema_requests::Endpoint e;
        Params params;
        std::string expect;
    };
    // recvWindow passes up to 60000 with at most three decimals, exponent form included, but fails
    // at 0, negative, or four decimals. The futures aggTrades window is strict: 3600000 ms,
    // exactly one hour, fails and 3599999 passes, while spot aggTrades allows two hours.
    // capital-flow accepts exactly 604800000 and rejects one more. Deposit history rejects exactly
    // 7776000000 ms, which is 90 days. With only fromAmount, getQuote reports the asset rule
    // before the amount count.
    const std::vector<Case> cases = {
        {endpoint("x", "/x"), {{"recvWindow", "60000"}}, "ok"},
        {endpoint("x", "/x"), {{"recvWindow", "5000.125"}}, "ok"},
        {endpoint("x", "/x"), {{"recvWindow", "1e3"}}, "ok"},
        {endpoint("x", "/x"), {{"recvWindow", "5000.1234"}}, "Binance: recvWindow must be at most 60000 milliseconds with up to three decimals"},
        {endpoint("x", "/x"), {{"recvWindow", "0"}}, "Binance: recvWindow must be at most 60000 milliseconds with up to three decimals"},
        {endpoint("x", "/x"), {{"recvWindow", "-5"}}, "Binance: recvWindow must be at most 60000 milliseconds with up to three decimals"},
        {endpoint("x", "/x"), {{"limit", "0"}}, "Binance: limit must be positive"},
        {endpoint("x", "/x"), {{"page", "x"}}, "invalid integer parameter page: invalid digit found in string"},
        {endpoint("x", "/sapi/v1/margin/orderList", BinanceMarket::Spot, http::HttpMethod::Delete),
         {{"origClientOrderId", "a"}}, "Binance: orderListId or listClientOrderId is required"},
        {endpoint("x", "/fapi/v1/aggTrades", BinanceMarket::Futures), {{"startTime", "0"}, {"endTime", "3600000"}},
         "Binance: aggregate trade time range must be less than one hour"},
        {endpoint("x", "/fapi/v1/aggTrades", BinanceMarket::Futures), {{"startTime", "0"}, {"endTime", "3599999"}}, "ok"},
        {endpoint("x", "/api/v3/aggTrades"), {{"startTime", "0"}, {"endTime", "7200000"}}, "ok"},
        {endpoint("x", "/sapi/v1/margin/capital-flow"), {{"startTime", "0"}, {"endTime", "604800000"}}, "ok"},
        {endpoint("x", "/sapi/v1/margin/capital-flow"), {{"startTime", "0"}, {"endTime", "604800001"}},
         "Binance: time range exceeds this endpoint's documented limit"},
        {endpoint("x", "/fapi/v1/convert/getQuote"), {{"fromAmount", "1"}}, "Binance: conversion assets must differ"},
        {endpoint("x", "/fapi/v1/convert/getQuote"), {{"fromAmount", "1"}, {"toAmount", "1"}},
         "Binance: exactly one of fromAmount and toAmount is required"},
        {endpoint("set_options_cancel_countdown", "/eapi/v1/countdownCancelAll"), {{"countdownTime", "0"}}, "ok"},
        {endpoint("set_options_cancel_countdown", "/eapi/v1/countdownCancelAll"), {{"countdownTime", "5000"}}, "ok"},
        {endpoint("set_options_cancel_countdown", "/eapi/v1/countdownCancelAll"), {}, "Binance: countdownTime is required"},
        {endpoint("send_options_cancel_heartbeat", "/eapi/v1/countdownCancelAllHeartBeat"), {{"underlyings", "BTCUSDT,"}},
         "Binance: underlyings must be comma-separated native asset symbols"},
        {endpoint("set_options_mmp_config", "/eapi/v1/mmpSet"), {{"qtyLimit", "1"}, {"deltaLimit", "0"}},
         "Binance: deltaLimit must be a positive plain decimal string"},
        {endpoint("x", "/sapi/v1/sub-account/subAccountApi", BinanceMarket::Spot, http::HttpMethod::Post), {{"status", "2"}},
         "Binance: status must be 1, 2 with ipAddress, or 3 with thirdPartyName"},
        {endpoint("x", "/sapi/v1/algo/futures/newOrderTwap", BinanceMarket::Spot, http::HttpMethod::Post), {{"duration", "299"}},
         "Binance: futures TWAP duration must be 300..86400 seconds"},
        {endpoint("x", "/sapi/v1/algo/spot/order", BinanceMarket::Spot, http::HttpMethod::Delete), {},
         "Binance: algoId or clientAlgoId is required"},
        {endpoint("x", "/api/v3/sor/order", BinanceMarket::Spot, http::HttpMethod::Post), {{"strategyType", "999999"}},
         "Binance: strategyType must be at least 1000000"},
        {endpoint("x", "/api/v3/ticker/24hr"), {{"product_symbol", "A"}, {"symbols", "[]"}},
         "Binance: symbol cannot be combined with symbols or pair"},
        {endpoint("x", "/sapi/v1/capital/deposit/hisrec"), {{"startTime", "0"}, {"endTime", "7776000000"}},
         "Binance: deposit history range must be less than 90 days"},
        {endpoint("x", "/sapi/v1/capital/deposit/address"), {{"network", "LIGHTNING"}}, "missing required parameter: amount"},
        {endpoint("x", "/sapi/v1/bnbBurn", BinanceMarket::Spot, http::HttpMethod::Post), {},
         "Binance: spotBNBBurn or interestBNBBurn is required"},
        {endpoint("x", "/sapi/v1/margin/max-leverage"), {{"maxLeverage", "4"}},
         "invalid Binance maxLeverage: 4; expected one of 3, 5, 10, 20"},
        // order-list checks run first
        {endpoint("x", "/sapi/v1/margin/order/oto"),
         {{"pendingType", "STOP_LOSS"}, {"pendingTrailingDelta", "100"}}, "missing required parameter: pendingPrice"},
    };
    // The path is streamed on failure so a failing case can be told apart among endpoints sharing
    // the name "x".
    for (const auto& c : cases) EXPECT_EQ(error_text(schema_requests::validate(c.e, c.params)), c.expect) << c.e.path;
}

// Order-list leg rules chosen by exact path. "/api/v3/orderList/oto/" with a trailing slash
// accepts strategy type 1, which the exact oto path rejects, so the slash form is not treated as
// an order list.
TEST(BinanceOrderLists, LegRules) {
    struct Case {
        const char* path;
        Params params;
        std::string expect;
    };
    // Two empty client identifiers count as duplicates. "+1000000" is accepted while "-1" fails to
    // parse. A pegged LIMIT leg needs no workingPrice. LIMIT_MAKER iceberg passes on spot oto but
    // needs GTC on margin oto. OPO side matching is case-sensitive. For a BUY OCO the limit price
    // must be strictly below the trigger: 100 against 100 fails and 99 passes. An iceberg of 3
    // over a quantity of 2 fails on both OCO and OTO legs.
    const std::vector<Case> cases = {
        {"/api/v3/order", {{"workingStrategyType", "1"}}, "ok"},
        {"/api/v3/orderList/oto/", {{"workingStrategyType", "1"}}, "ok"},
        {"/api/v3/orderList/oto", {{"listClientOrderId", ""}, {"workingClientOrderId", ""}},
         "Binance order list: client order identifiers must be distinct across the list"},
        {"/api/v3/orderList/oto", {{"workingStrategyType", "999999"}}, "Binance order list: strategy types below 1000000 are reserved"},
        {"/api/v3/orderList/oto", {{"workingStrategyType", "+1000000"}}, "ok"},
        {"/api/v3/orderList/oto", {{"workingStrategyType", "-1"}}, "Binance order list: invalid digit found in string"},
        {"/api/v3/orderList/oto", {{"aboveTrailingDelta", "0"}}, "Binance order list: trailing delta must be a positive integer"},
        {"/api/v3/orderList/oto", {{"abovePegOffsetValue", "101"}}, "Binance order list: peg offset must not exceed 100"},
        {"/api/v3/orderList/oto", {{"workingType", "LIMIT"}, {"workingPegPriceType", "PRIMARY_PEG"}, {"workingTimeInForce", "GTC"}}, "ok"},
        {"/api/v3/orderList/oto", {{"workingType", "LIMIT"}, {"workingTimeInForce", "GTC"}},
         "Binance order list: workingPrice is required without a pegged price"},
        {"/api/v3/orderList/oto", {{"pendingType", "STOP_LOSS"}, {"pendingTrailingDelta", "100"}}, "ok"},
        {"/api/v3/orderList/oto", {{"workingType", "LIMIT_MAKER"}, {"workingPrice", "1"}, {"workingIcebergQty", "1"}}, "ok"},
        {"/sapi/v1/margin/order/oto", {{"workingType", "LIMIT_MAKER"}, {"workingPrice", "1"}, {"workingIcebergQty", "1"}},
         "Binance order list: workingIcebergQty requires GTC"},
        {"/api/v3/orderList/opo", {{"workingSide", "buy"}, {"pendingSide", "SELL"}},
         "Binance order list: OPO requires working BUY and pending SELL"},
        {"/sapi/v1/margin/order/oco", {{"side", "BUY"}, {"price", "100"}, {"stopPrice", "100"}},
         "Binance order list: OCO limit and trigger prices have the wrong ordering for the side"},
        {"/sapi/v1/margin/order/oco", {{"side", "BUY"}, {"price", "99"}, {"stopPrice", "100"}}, "ok"},
        {"/sapi/v1/margin/order/oco", {{"side", "SELL"}, {"stopPrice", "100"}}, "missing required parameter: price"},
        {"/sapi/v1/margin/order/oco", {{"stopLimitPrice", "1"}}, "missing required parameter: stopLimitTimeInForce"},
        {"/sapi/v1/margin/order/oco", {{"stopIcebergQty", "1"}, {"stopLimitPrice", "1"}, {"stopLimitTimeInForce", "IOC"}},
         "Binance order list: stop iceberg requires a GTC stop limit order"},
        {"/sapi/v1/margin/order/oco",
         {{"side", "SELL"}, {"price", "101"}, {"stopPrice", "100"}, {"limitIcebergQty", "3"}, {"quantity", "2"}},
         "Binance order list: iceberg quantity exceeds order quantity"},
        {"/api/v3/orderList/oto",
         {{"workingType", "LIMIT"}, {"workingPrice", "1"}, {"workingTimeInForce", "GTC"}, {"workingIcebergQty", "3"},
          {"workingQuantity", "2"}},
         "Binance order list: iceberg quantity exceeds order quantity"},
        // A quantity with text after an out-of-range exponent is no number.
        {"/api/v3/orderList/oto",
         {{"workingType", "LIMIT"}, {"workingPrice", "1"}, {"workingTimeInForce", "GTC"}, {"workingIcebergQty", "3"},
          {"workingQuantity", "1e999x"}},
         "Binance order list: invalid float literal"},
        {"/api/v3/orderList/otoco", {{"pendingAboveType", "STOP_LOSS"}},
         "Binance order list: pendingAboveStopPrice or pendingAboveTrailingDelta is required"},
        {"/api/v3/orderList/oto", {{"workingType", "LIMIT"}, {"workingPrice", "1"}},
         "missing required parameter: workingTimeInForce"},
        {"/api/v3/orderList/oto", {{"workingType", "LIMIT"}, {"workingPrice", "1"}, {"workingTimeInForce", "GTC"},
                                   {"workingPegOffsetValue", "5"}},
         "Binance order list: peg offsets require a peg price type and both offset fields"},
    };
    // validate takes only the path and params; the path is printed on failure.
    for (const auto& c : cases) EXPECT_EQ(error_text(order_lists::validate(c.path, c.params)), c.expect) << c.path;
}

// Loads the generated catalogues and checks row counts, name uniqueness across all three tables,
// and selected fields of a few known rows.
TEST(BinanceTables, EmbeddedCataloguesLoad) {
    const auto& endpoints = schema_requests::endpoints::ENDPOINTS();
    EXPECT_EQ(endpoints.size(), 307u);
    // Rows per text, in load order.
    std::vector<std::size_t> per_text;
    std::string_view file;
    for (const auto& e : endpoints.rows()) {
        if (e.file != file) per_text.push_back(0);
        file = e.file;
        ++per_text.back();
    }
    // Twenty counts summing to 307, matching the total checked above.
    const std::vector<std::size_t> expected = {39, 6, 27, 8, 2, 4, 3, 14, 43, 34, 1, 8, 3, 32, 21, 31, 10, 10, 7, 4};
    EXPECT_EQ(per_text, expected);

    // A single set spans endpoints, request tables and field schemas, so a name repeated in any
    // two of them fails, not just within one table.
    std::set<std::string_view> names;
    for (const auto& e : endpoints.rows()) EXPECT_TRUE(names.insert(e.name).second) << e.name;
    for (const auto& e : schema_requests::request_tables::schemas().rows()) {
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
    }
    for (const auto& e : schema_requests::field_schemas::schemas().rows()) {
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
    }

    EXPECT_EQ(schema_requests::request_tables::schemas().size(), 83u);
    EXPECT_EQ(schema_requests::field_schemas::schemas().size(), 14u);
    for (const auto& e : schema_requests::request_tables::schemas().rows()) {
        // The comparison runs both ways: the two fiat rows must use a JSON body, and every other
        // request row must not.
        EXPECT_EQ(e.body == exchange::table::Body::Json, e.name == "fiat_deposit" || e.name == "fiat_withdraw") << e.name;
    }

    const auto* loan = endpoints.find("get_pm_margin_loan_records");
    ASSERT_NE(loan, nullptr);
    // A portfolio-margin row that needs authentication; passing "symbol_market" to row_market
    // yields Spot instead of the row's own market.
    EXPECT_FALSE(loan->is_public());
    EXPECT_EQ(row_market(*loan), BinanceMarket::PortfolioMargin);
    EXPECT_EQ(row_market(*loan, "symbol_market"), BinanceMarket::Spot);
    EXPECT_EQ(loan->path, "/papi/v1/margin/marginLoan");
    ASSERT_EQ(loan->fields.size(), 8u);
    EXPECT_EQ(loan->fields[6].name, "archived");
    // Field 6 of the eight is "archived", limited to the two strings "true" and "false".
    EXPECT_EQ(loan->fields[6].choices, (std::vector<std::string_view>{"true", "false"}));
    const auto* ticker = endpoints.find("get_spot_24h_ticker");
    ASSERT_NE(ticker, nullptr);
    EXPECT_TRUE(ticker->is_public());
    // The spot ticker accepts product_symbol as its last name, and its second field is typed
    // "array".
    EXPECT_EQ(ticker->accepts.back(), "product_symbol");
    EXPECT_EQ(ticker->fields[1].kind, "array");
    const auto* listen = endpoints.find("create_margin_listen_key");
    ASSERT_NE(listen, nullptr);
    // Key authentication alone leaves the row non-public, and the row declares no fields.
    EXPECT_EQ(listen->auth, exchange::table::Auth::Key);
    EXPECT_FALSE(listen->flag("public"));
    EXPECT_TRUE(listen->fields.empty());
}

namespace {

// Fills only the four identifying columns of a product-table row; every other member keeps its
// default.
product_table::MarketInfo row(const char* exchange, const char* exchange_symbol, const char* product_symbol,
                              const char* product_type) {
    product_table::MarketInfo r;
    r.exchange = exchange;
    r.exchange_symbol = exchange_symbol;
    r.product_symbol = product_symbol;
    r.product_type = product_type;
    return r;
}

}  // namespace

// Mapping once a product table is set: table rows win over suffix parsing, and a dashed symbol
// needs exactly one binance row.
TEST(BinanceSymbols, MappingThroughTheProductTable) {
    auto client = BinanceClient::public_client(std::chrono::seconds(1));
    ASSERT_TRUE(client);
    // Copy taken before the table is set, used below to show that setting it changes only the
    // client it is set on.
    auto before = *client;
    // Rows cover a capitalised type ("Spot"), a row for another exchange, and two binance rows
    // sharing one product symbol.
    client->set_product_table(product_table::ProductTable({
        row("binance", "XBTUSDT", "BTC-USDT-PERP", "perp"),
        row("binance", "BTCUSDT", "BTC-USDT-SPOT", "Spot"),
        row("binance", "ETHUSDT", "ETH-USDT-SPOT", "spot"),
        row("binance", "AAPLUSDT", "AAPL-USDT-EQUITY", "stock"),
        row("binance", "BTC-250101-1-C", "BTC-USDT-OPTION", "option"),
        row("okx", "SOL-USDT", "SOL-USDT-SPOT", "spot"),
        row("binance", "DUP1", "DUP-USDT-SPOT", "spot"),
        row("binance", "DUP2", "DUP-USDT-SPOT", "spot"),
    }));
    // The table row gives XBTUSDT, not the BTCUSDT that suffix parsing would produce.
    EXPECT_EQ(*client->exchange_symbol("BTC-USDT-PERP"), "XBTUSDT");
    EXPECT_EQ(*client->exchange_symbol("BTCUSDT"), "BTCUSDT");  // no dash: no look-up
    EXPECT_EQ(*before.exchange_symbol("BTC-USDT-PERP"), "BTCUSDT");  // earlier copy keeps no table
    EXPECT_EQ(*client->market_for_product_symbol("BTC-USDT-SPOT"), BinanceMarket::Futures);  // "Spot" is not "spot"
    EXPECT_EQ(*client->market_for_product_symbol("ETH-USDT-SPOT"), BinanceMarket::Spot);
    // Type "stock" maps to Equity and "option" to Options.
    EXPECT_EQ(*client->market_for_product_symbol("AAPL-USDT-EQUITY"), BinanceMarket::Equity);
    EXPECT_EQ(*client->market_for_product_symbol("BTC-USDT-OPTION"), BinanceMarket::Options);
    // A dashed symbol missing from the table is an error, not a suffix guess.
    for (const char* missing : {"SOL-USDT-SPOT", "DOGE-USDT-PERP"}) {
        // "SOL-USDT-SPOT" exists only under okx, so the exchange column filters it out;
        // "DOGE-USDT-PERP" has no row at all.
        auto sym = client->exchange_symbol(missing);
        ASSERT_FALSE(sym);
        // The message reports the product symbol and the binance exchange, and "None" for both the
        // product type and the exchange symbol.
        EXPECT_EQ(sym.error().text(), std::string("Not exist exchange_symbol for product_symbol: ") + missing +
                                          ", exchange: binance, product_type: None, exchange_symbol: None");
        EXPECT_FALSE(client->market_for_product_symbol(missing));
    }
    // Two binance rows for one product symbol make the lookup ambiguous, so it fails instead of
    // picking one.
    auto dup = client->exchange_symbol("DUP-USDT-SPOT");
    ASSERT_FALSE(dup);
    EXPECT_TRUE(dup.error().text().starts_with("Exist multiple ")) << dup.error().text();
    // Batch resolution uses the same table look-up as exchange_symbol.
    EXPECT_EQ(*client->batch_symbol("BTC-USDT-PERP", std::nullopt, BinanceMarket::Futures), "XBTUSDT");
}

namespace {

// Takes the client by value, so the copy lives in the coroutine frame for the whole await; name
// and params are moved into the call.
boost::asio::awaitable<Result<ValidatedResponse>> subaccount_transfer(BinanceClient c, std::string name, Params p) {
    co_return co_await c.subaccount_transfer_request(std::move(name), std::move(p));
}

}  // namespace

TEST(BinanceParams, MarginAndTradingControlHelpers) {
    auto client = BinanceClient::public_client(std::chrono::seconds(1));
    ASSERT_TRUE(client);
    // Splits on commas, trims spaces and tabs, maps dashed product symbols, passes native ones
    // through, and rejoins with plain commas.
    EXPECT_EQ(*client->margin_symbols(" BTC-USDT-SPOT ,ETHUSDT,\tBNB-USDT-SPOT"), "BTCUSDT,ETHUSDT,BNBUSDT");

    // Other pairs come first, then symbol, the mapped isolatedSymbol, and isIsolated upper-cased
    // to "TRUE".
    auto mapped = client->margin_symbol_params(
        {{"isIsolated", "true"}, {"product_symbol", "BTC-USDT-SPOT"}, {"isolatedSymbol", "ETH-USDT-SPOT"}, {"x", "1"}}, true);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(*mapped, (Params{{"x", "1"}, {"symbol", "BTCUSDT"}, {"isolatedSymbol", "ETHUSDT"}, {"isIsolated", "TRUE"}}));
    // With true as the second argument, a missing product_symbol is an error. With false, the
    // empty isIsolated is what fails.
    EXPECT_EQ(error_text(client->margin_symbol_params({{"x", "1"}}, true)), "Binance margin product_symbol is required.");
    EXPECT_EQ(error_text(client->margin_symbol_params({{"isIsolated", ""}}, false)),
              "Binance isIsolated must be true or false.");

    auto fields = json::parse(R"({"reduceOnly":true,"quantity":0.5,"side":"BUY"})");
    // Scalar JSON values become strings in key order: true gives "true" and 0.5 gives "0.5".
    auto pairs = trading_controls::order_field_pairs(fields->as_object());
    ASSERT_TRUE(pairs);
    EXPECT_EQ(*pairs, (Params{{"reduceOnly", "true"}, {"quantity", "0.5"}, {"side", "BUY"}}));
    auto with_null = json::parse(R"({"side":"BUY","price":null})");
    // A null value is not a scalar parameter, so the whole conversion fails.
    EXPECT_EQ(error_text(trading_controls::order_field_pairs(with_null->as_object())),
              "algo fields must be scalar exchange parameters");
    const std::string_view names[] = {"orderId", "origClientOrderId", "newClientOrderId"};
    // Three matching pairs give 2, so count_present does not add one for every matching pair.
    EXPECT_EQ(trading_controls::count_present({{"orderId", "1"}, {"orderId", "2"}, {"newClientOrderId", ""}}, names), 2u);

    // Sub-account transfers check their required names in route order.
    EXPECT_EQ(transfers::subaccount_transfer_route("transfer_subaccount_to_master")->path,
              "/sapi/v1/sub-account/transfer/subToMaster");
    // An unknown transfer name has no route.
    EXPECT_EQ(transfers::subaccount_transfer_route("transfer_nowhere"), nullptr);
    // block_on runs the coroutine to completion. Given asset but no amount, the call fails on the
    // missing amount parameter.
    auto missing = http::block_on(subaccount_transfer(*client, "transfer_subaccount_to_master", {{"asset", "USDT"}}));
    EXPECT_EQ(error_text(missing), "missing required parameter: amount");
}
