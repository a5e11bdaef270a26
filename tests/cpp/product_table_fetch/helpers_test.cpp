// The shared readers and number rules of the listing readers.

#include <gtest/gtest.h>

#include "json/value.hpp"
#include "product_table_fetch/helpers.hpp"

using namespace vorn::product_table::fetch;
using vorn::json::Value;

namespace {

Value doc(std::string_view text) { return *vorn::json::parse(text); }

TEST(ProductRowHelpers, DecimalPrecision) {
    const std::pair<std::int32_t, std::string> cases[] = {
        {0, "1"},     {1, "0.1"},    {3, "0.001"},  {4, "0.0001"}, {5, "1e-05"}, {8, "1e-08"}, {10, "1e-10"},
        {12, "1e-12"}, {123, "1e-123"}, {-1, "10"}, {-3, "1000"},
        {-38, "1" + std::string(38, '0')}, {-39, "1" + std::string(39, '0')}, {-400, "inf"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(decimal_precision(n), text) << n;
    EXPECT_EQ(decimal_precision_or_zero(0), "0");
    EXPECT_EQ(decimal_precision_or_zero(-2), "0");
    EXPECT_EQ(decimal_precision_or_zero(2), "0.01");
}

TEST(ProductRowHelpers, ValueI32) {
    const Value v = doc(R"({"s":"7","p":"+7","m":"-7","e":"","plus":"+","blank":" 7","frac":"7.0","n":7,
                           "nf":7.0,"big":3000000000,"null":null,"t":true})");
    const std::pair<std::string_view, std::int32_t> cases[] = {
        {"s", 7}, {"p", 7}, {"m", -7}, {"e", 99}, {"plus", 99}, {"blank", 99}, {"frac", 99},
        {"n", 7}, {"nf", 99}, {"big", 99}, {"null", 99}, {"t", 99}, {"absent", 99},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(value_i32(v, name, 99), expected) << name;
}

TEST(ProductRowHelpers, FieldReaders) {
    const Value v = doc(R"({"n":0.5,"t":true,"o":{"a":1,"b":[2]},"null":null,"empty":""})");
    EXPECT_EQ(*required_string(v, "n"), "0.5");
    EXPECT_EQ(required_string(v, "null").error().display(),
              "failed to decode response: missing product table field: null");
    EXPECT_EQ(value_string(v, "t", "d"), "true");
    EXPECT_EQ(value_string(v, "o", "d"), R"({"a":1,"b":[2]})");
    EXPECT_EQ(value_string(v, "empty", "d"), "");
    EXPECT_EQ(value_string(v, "null", "d"), "d");
    EXPECT_FALSE(non_empty_string(v, "empty"));
    EXPECT_EQ(response_array(doc(R"({"data":"x"})"), {"data", "list"}).size(), 0u);
    EXPECT_EQ(response_array(doc(R"({"data":{"list":[1,2]}})"), {"data", "list"}).size(), 2u);
    EXPECT_EQ(response_array(doc("[1,2,3]"), {}).size(), 3u);
    const Value filters = doc(R"([{"filterType":"PRICE_FILTER"},{"filterType":"MIN_NOTIONAL","k":1},
                                 {"filterType":"NOTIONAL","k":2},{"filterType":7}])");
    const Nodes list = value_array(&filters);
    EXPECT_EQ(json_string(*find_filter(list, {"NOTIONAL", "MIN_NOTIONAL"}).get("k")), "1");
    EXPECT_TRUE(find_filter(list, {}).is_null());
}

TEST(ProductRowHelpers, LighterPrecision) {
    EXPECT_EQ(lighter_precision(doc(R"({"a":null,"b":4})"), "a", "b"), "1");
    EXPECT_EQ(lighter_precision(doc(R"({"b":"4"})"), "a", "b"), "0.0001");
    EXPECT_EQ(lighter_precision(doc(R"({"a":6})"), "a", "b"), "1e-06");
    EXPECT_EQ(lighter_precision(doc("{}"), "a", "b"), "1");
}

TEST(ProductRowHelpers, PythonFloatString) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"0.1", "0.1"},   {"10", "10.0"},         {"abc", "abc"},   {"1e-7", "0.0000001"}, {"0.00001", "0.00001"},
        {"5", "5.0"},     {"1e3", "1000.0"},      {"-0", "-0.0"},   {"10.00000000", "10.0"}, {"inf", "inf"},
        {"nan", "NaN"},   {"0.10000000", "0.1"},  {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(python_float_string(in), out) << in;
}

TEST(ProductRowHelpers, Splitters) {
    EXPECT_EQ(*split_last("1000PEPE-USDT", '-'), (std::pair<std::string, std::string>{"1000PEPE", "USDT"}));
    EXPECT_EQ(*split_last("A-B-C", '-'), (std::pair<std::string, std::string>{"A-B", "C"}));
    EXPECT_EQ(*split_last("BTC-", '-'), (std::pair<std::string, std::string>{"BTC", ""}));
    EXPECT_EQ(split_last("BTCUSDT", '-').error().display(),
              "failed to decode response: invalid exchange symbol: BTCUSDT");
    EXPECT_EQ(*canonical_market_pair(doc(R"({"uiName":"BTC/USD"})"), "uiName", "BTC-USD"),
              (std::pair<std::string, std::string>{"BTC", "USD"}));
    EXPECT_EQ(*canonical_market_pair(doc(R"({"uiName":"ETH-USD"})"), "uiName", "X"),
              (std::pair<std::string, std::string>{"ETH", "USD"}));
    EXPECT_EQ(canonical_market_pair(doc("{}"), "uiName", "BTCUSD").error().text(), "invalid exchange symbol: BTCUSD");
}

TEST(ProductRowHelpers, OptionProductSymbol) {
    struct Case {
        std::string_view base, quote, expiry, strike, kind;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"BTC", "USD", "250328", "950.0", "C", "BTC-USD-250328-950-C-OPTION"},
        {"BTC", "USD", "250328", "100.50", "P", "BTC-USD-250328-100.5-P-OPTION"},
        {"BTC", "USD", "250328", "100", "C", "BTC-USD-250328-100-C-OPTION"},
        {"BTC", "USD", "250328", "1e5", "C", "BTC-USD-250328-1e5-C-OPTION"},
        {"BTC", "USD", "250328", "0.0", "C", std::nullopt},
        {"BTC", "USD", "250328", "abc", "C", std::nullopt},
        {"BTC", "USD", "25032", "950", "C", std::nullopt},
        {"BTC", "USD", "250328", "950", "c", std::nullopt},
        {"", "USD", "250328", "950", "C", std::nullopt},
        {"BTC", "", "250328", "950", "C", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(option_product_symbol(c.base, c.quote, c.expiry, c.strike, c.kind), c.expected) << c.strike;
    }
}

}  // namespace
