// The Aster parameter readers: first-pair look-ups, the decimal and integer
// text rules and the whole-list checks, with their exact texts.

#include <gtest/gtest.h>

#include "exchanges/aster/params.hpp"
#include "exchanges/aster/signing.hpp"

namespace vorn::exchanges::aster::params {
namespace {

std::string error_of(const Status& s) { return s ? std::string() : s.error().text(); }

TEST(AsterParamsTest, FirstPairWinsAndRepeatsAreRefusedUnlessRepeatable) {
    Params pairs{{"limit", "5"}, {"limit", "x"}};
    AsterParams p(pairs);
    EXPECT_EQ(**p.u64("limit"), 5u);
    constexpr std::string_view allowed[] = {"limit"};
    EXPECT_EQ(error_of(p.ensure_allowed(allowed)), "duplicate Aster parameter: limit");
    EXPECT_TRUE(p.ensure_allowed(allowed, allowed));
    Params blank_first{{"symbol", ""}, {"foo", "1"}};
    constexpr std::string_view symbol[] = {"symbol"};
    EXPECT_EQ(error_of(AsterParams(blank_first).ensure_allowed(symbol)), "Aster parameter symbol must not be empty");
    Params spaced{{"symbol", " BTCUSDT "}, {"s2", "  "}};
    EXPECT_EQ(*AsterParams(spaced).required("symbol"), " BTCUSDT ");
    EXPECT_EQ(AsterParams(spaced).required("s2").error().text(), "Aster parameter s2 must not be empty");
    Params none;
    EXPECT_EQ(AsterParams(none).required_any({"product_symbol", "symbol"}).error().text(),
              "missing required parameter: product_symbol or symbol");
    Params five{{"limit", "5"}, {"x", "1"}, {"symbol", "A"}, {"limit", "6"}};
    EXPECT_EQ(AsterParams(five).only({"symbol", "limit"}), (Params{{"limit", "5"}, {"symbol", "A"}, {"limit", "6"}}));
}

TEST(AsterParamsTest, NumberAndDecimalTexts) {
    struct Case {
        std::string value;
        std::string u64_error;  // empty: reads
    };
    const Case ints[] = {
        {"+7", ""},
        {"-7", "invalid integer parameter n: invalid digit found in string"},
        {" 7", "invalid integer parameter n: invalid digit found in string"},
        {"", "invalid integer parameter n: cannot parse integer from empty string"},
        {"18446744073709551616", "invalid integer parameter n: number too large to fit in target type"},
    };
    for (const auto& k : ints) {
        Params pairs{{"n", k.value}};
        auto v = AsterParams(pairs).u64("n");
        EXPECT_EQ(v ? std::string() : v.error().text(), k.u64_error) << k.value;
    }
    for (std::string ok : {"12", "+0.5", "-.5", "007.10", " 3 "}) EXPECT_TRUE(validate_decimal("d", ok)) << ok;
    const std::pair<std::string, std::string> bad[] = {
        {"1.", "1."}, {".", "."}, {"1.2.3", "1.2.3"}, {"1e5", "1e5"}, {"--1", "-1"}, {"", ""}, {" -1.2.3 ", "1.2.3"}};
    for (const auto& [value, shown] : bad) {
        EXPECT_EQ(error_of(validate_decimal("d", value)), "invalid Aster decimal d: " + shown) << value;
    }
    Params q{{"quantity", "0.000"}, {"neg", "-0"}, {"zero", "0"}, {"b", "TRUE"}, {"c", "yes"}, {"cb", "0.09"}};
    AsterParams p(q);
    EXPECT_EQ(error_of(p.required_positive_decimal("quantity")), "Aster parameter quantity must be greater than zero");
    EXPECT_EQ(error_of(p.optional_non_negative_decimal("neg")), "Aster parameter neg must not be negative");
    EXPECT_TRUE(p.optional_non_negative_decimal("zero"));
    EXPECT_TRUE(p.optional_bool("b"));
    EXPECT_EQ(error_of(p.optional_bool("c")), "invalid Aster boolean c: yes");
    EXPECT_EQ(error_of(p.optional_decimal_range("cb", 0.1, 100.0)), "Aster parameter cb must be between 0.1 and 100");
}

TEST(AsterParamsTest, GroupsAndTimeWindows) {
    Params t{{"startTime", "2000"}, {"endTime", "1000"}};
    EXPECT_EQ(error_of(AsterParams(t).ensure_time_order("startTime", "endTime")), "Aster startTime must not be after endTime");
    Params span{{"startTime", "0"}, {"endTime", "3600000"}};
    EXPECT_TRUE(AsterParams(span).ensure_max_time_span("startTime", "endTime", 3600000));
    span[1].second = "3600001";
    EXPECT_EQ(error_of(AsterParams(span).ensure_max_time_span("startTime", "endTime", 3600000)),
              "Aster startTime/endTime range exceeds 3600000 milliseconds");
    Params empty;
    EXPECT_EQ(error_of(AsterParams(empty).ensure_exactly_one({"orderId", "origClientOrderId"})),
              "specify exactly one of orderId or origClientOrderId");
    json::Value object = *json::parse(R"({"price":1.50,"reduceOnly":true,"side":"BUY"})");
    EXPECT_EQ(*AsterParams::from_json_object(object.as_object()),
              (Params{{"price", "1.50"}, {"reduceOnly", "true"}, {"side", "BUY"}}));
    json::Value with_null = *json::parse(R"({"a":null})");
    EXPECT_EQ(AsterParams::from_json_object(with_null.as_object()).error().text(), "Aster order field a must be a scalar");
}

TEST(AsterFormEncoding, WhatwgFormSerializer) {
    EXPECT_EQ(signing::encode_params({}), "");
    EXPECT_EQ(signing::encode_params({{"a b", "c&d=e"}, {"x", "*-._~+/é"}}), "a+b=c%26d%3De&x=*-._%7E%2B%2F%C3%A9");
    EXPECT_EQ(signing::encode_params({{"k", ""}, {"k", "1"}}), "k=&k=1");
}

}  // namespace
}  // namespace vorn::exchanges::aster::params
