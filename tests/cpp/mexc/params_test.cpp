// MEXC parameter helpers, the symbol fallback and the socket name builders.

#include <gtest/gtest.h>

#include "exchanges/mexc/params.hpp"
#include "exchanges/mexc/websocket/futures.hpp"
#include "exchanges/mexc/websocket/public.hpp"

namespace vorn::exchanges::mexc {
namespace {

std::string outcome(const Status& s) { return s ? "ok" : s.error().display(); }

TEST(MexcParams, UnsignedRanges) {
    struct Case {
        const char* value;
        const char* result;
    };
    const Case cases[] = {
        {"+5", "ok"},
        {"-5", "MEXC parameter n must be an integer"},
        {"+", "MEXC parameter n must be an integer"},
        {"5.0", "MEXC parameter n must be an integer"},
        {"", "MEXC parameter n must be an integer"},
        {"18446744073709551616", "MEXC parameter n must be an integer"},
        {"0", "MEXC parameter n must be between 1 and 18446744073709551615"},
        {"18446744073709551615", "ok"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(params::validate_u64_range({{"n", c.value}}, "n", 1, UINT64_MAX)), c.result) << c.value;
    }
    EXPECT_EQ(outcome(params::validate_u64_range({}, "n", 1, 2)), "ok");
}

TEST(MexcParams, BodyValues) {
    EXPECT_EQ(params::body_value("TRUE", false, true).dump(), "true");
    EXPECT_EQ(params::body_value("0", true, true).dump(), "false");  // the boolean rule wins
    EXPECT_EQ(params::body_value("yes", false, true).dump(), "\"yes\"");
    EXPECT_EQ(params::body_value("-12", true, false).dump(), "-12");
    EXPECT_EQ(params::body_value("1.5", true, false).as_f64(), 1.5);
    EXPECT_EQ(params::body_value("1e400", true, false).dump(), "\"1e400\"");
    EXPECT_EQ(params::body_value("", true, false).dump(), "\"\"");
    EXPECT_EQ(params::body_value("7", false, false).dump(), "\"7\"");
    // Keys in the order asked for, not the parameters' order.
    const Params pairs{{"a", "1"}, {"b", "2"}};
    const std::array<std::string_view, 2> keys{"b", "a"};
    const std::array<std::string_view, 1> numeric{"a"};
    EXPECT_EQ(json::Value(MexcParams(pairs).body(keys, numeric, {})).dump(), R"({"b":"2","a":1})");
}

TEST(MexcParams, IdentifiersPairsAndFallback) {
    EXPECT_EQ(outcome(params::require_one_identifier({{"symbol", "  "}}, {"product_symbol", "symbol"})),
              "one of product_symbol, symbol is required");
    EXPECT_EQ(outcome(params::require_paired({{"startTime", "1"}}, "startTime", "endTime")),
              "MEXC parameters startTime and endTime must be provided together");
    EXPECT_EQ(params::exchange_symbol_fallback("BTC-USDT-SPOT", ""), "BTCUSDT");
    EXPECT_EQ(params::exchange_symbol_fallback("BTC-USDT-SWAP-X", "_"), "BTC_USDT");
    EXPECT_EQ(params::exchange_symbol_fallback("BTC-USDT", "_"), "BTC-USDT");
    Params paged{{"page_size", "5"}};
    params::add_pagination_defaults(paged);
    EXPECT_EQ(paged, (Params{{"page_size", "5"}, {"page_num", "1"}}));
}

TEST(MexcParams, PathSegments) {
    EXPECT_EQ(*params::path_segment("id", "a/b?c#d%"), "a%2Fb%3Fc%23d%25");
    for (const char* refused : {"", ".", ".."}) {
        auto r = params::path_segment("id", refused);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().display(), "MEXC: invalid path value for id");
    }
}

TEST(MexcSockets, ChannelNamesAndSymbols) {
    namespace pub = websocket::public_ws;
    EXPECT_EQ(pub::trades_channel("100ms", "BTCUSDT"), "spot@public.aggre.deals.v3.api.pb@100ms@BTCUSDT");
    EXPECT_EQ(pub::orderbook_channel("10ms", "BTCUSDT"), "spot@public.aggre.depth.v3.api.pb@10ms@BTCUSDT");
    EXPECT_EQ(pub::book_ticker_channel("100ms", "BTCUSDT"), "spot@public.aggre.bookTicker.v3.api.pb@100ms@BTCUSDT");
    EXPECT_EQ(pub::partial_orderbook_channel("BTCUSDT", 5), "spot@public.limit.depth.v3.api.pb@BTCUSDT@5");
    EXPECT_EQ(pub::klines_channel("BTCUSDT", "Min15"), "spot@public.kline.v3.api.pb@BTCUSDT@Min15");
    EXPECT_EQ(*pub::normalize_symbol("eth-usdt-Spot"), "ETHUSDT");
    EXPECT_EQ(pub::normalize_symbol("A-B-C-SPOT").error().display(), "unsupported MEXC WebSocket symbol: A-B-C-SPOT");
    EXPECT_EQ(*pub::normalize_interval(" 4h "), "Hour4");
    EXPECT_FALSE(pub::normalize_interval("1 h").has_value());
    EXPECT_FALSE(pub::normalize_levels(4294967295u).has_value());
    namespace fut = websocket::futures;
    EXPECT_EQ(*fut::normalize_symbol("BTC-USDT-SWAP-SWAP"), "BTC_USDT");
    for (const char* refused : {"btc_usdt", "BTCUSDT", "BTC-USDT", ""}) {
        EXPECT_FALSE(fut::normalize_symbol(refused).has_value()) << refused;
    }
}

}  // namespace
}  // namespace vorn::exchanges::mexc
