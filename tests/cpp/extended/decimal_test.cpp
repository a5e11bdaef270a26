// The exact decimals of the Extended order signer: reading, arithmetic,
// scaling with rounding, plain text, and the signer's integer and boolean
// readers.

#include <gtest/gtest.h>

#include "exchanges/extended/decimal.hpp"

namespace vorn::exchanges::extended::signing {
namespace {

std::string parsed(std::string_view text) {
    auto d = ExactDecimal::parse(text, "qty");
    if (!d) return "error: " + d.error().text();
    return d->value.to_string() + "e-" + std::to_string(d->scale);
}

ExactDecimal dec(std::string_view text) { return *ExactDecimal::parse(text, "x"); }

TEST(ExtendedExactDecimal, Parse) {
    struct Case {
        std::string text;
        std::string want;  // value e-scale, or the error
    } cases[] = {
        {"1.50", "150e-2"},
        {"-1.5e3", "-1500e-0"},
        {"1.5E-2", "15e-3"},
        {"007", "7e-0"},
        {" +0.0 ", "0e-1"},
        {"1e5", "100000e-0"},
        {"0.000", "0e-3"},
        {"-0", "0e-0"},
        {".5", "5e-1"},
        {"5.", "5e-0"},
        {"- 5", "-5e-0"},
        {"1.5 e3", "1500e-0"},  // white space before the exponent goes with the mantissa
        {"\u00a01.25\u3000", "125e-2"},
        {"", "error: qty cannot be empty"},
        {"   ", "error: qty cannot be empty"},
        {"1e", "error: invalid qty exponent: cannot parse integer from empty string"},
        {"1e+", "error: invalid qty exponent: invalid digit found in string"},
        {"1e 5", "error: invalid qty exponent: invalid digit found in string"},
        {"1e2147483648", "error: invalid qty exponent: number too large to fit in target type"},
        {"1e-2147483649", "error: invalid qty exponent: number too small to fit in target type"},
        {"e5", "error: invalid qty: e5"},
        {"-", "error: invalid qty: -"},
        {"+e2", "error: invalid qty: +e2"},
        {" 1.2.3 ", "error: invalid qty:  1.2.3 "},
        {"1..", "error: invalid qty: 1.."},
        {".", "error: invalid qty: ."},
        {"1,5", "error: invalid qty: 1,5"},
        {"--5", "error: invalid qty: --5"},
        {"\u0661", "error: invalid qty: \u0661"},  // a non-ASCII digit
        // Scales and digit counts past the bound are refused, not computed.
        {"1e-2147483648", "error: invalid qty: 1e-2147483648"},
        {"1e100000", "error: invalid qty: 1e100000"},
        {"1e-5000", "error: invalid qty: 1e-5000"},
        {std::string(1001, '7'), "error: invalid qty: " + std::string(1001, '7')},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.want) << c.text;
}

TEST(ExtendedExactDecimal, PlainText) {
    struct Case {
        const char* value;
        std::uint32_t scale;
        const char* text;
    } cases[] = {
        {"150", 2, "1.5"}, {"1000", 3, "1"}, {"5", 3, "0.005"}, {"-25", 1, "-2.5"},
        {"100", 0, "100"}, {"0", 5, "0"},    {"-5", 3, "-0.005"}, {"-100", 2, "-1"},
    };
    for (const auto& c : cases) {
        std::string_view v = c.value;
        const bool neg = v.starts_with('-');
        BigInt n = BigInt::from_digits(neg ? v.substr(1) : v);
        ExactDecimal d{neg ? -n : n, c.scale};
        EXPECT_EQ(d.to_plain_string(), c.text) << c.value;
    }
    EXPECT_EQ(dec("0.0100").to_plain_string(), "0.01");
    EXPECT_EQ(dec("1e3").to_plain_string(), "1000");
    EXPECT_EQ(dec("-0").to_plain_string(), "0");
}

TEST(ExtendedExactDecimal, Arithmetic) {
    auto text = [](const ExactDecimal& d) { return d.value.to_string() + "e-" + std::to_string(d.scale); };
    EXPECT_EQ(text(ExactDecimal::add(dec("1.5"), dec("0.25"))), "175e-2");
    EXPECT_EQ(text(ExactDecimal::add(dec("-1.5"), dec("1.500"))), "0e-3");
    EXPECT_EQ(text(ExactDecimal::mul(dec("0.001"), dec("95000.5"))), "950005e-4");
    EXPECT_EQ(text(ExactDecimal::mul(dec("-2"), dec("0.5"))), "-10e-1");
    for (const char* not_above : {"1", "1.000", "0.9999", "0", "-3"}) EXPECT_FALSE(dec(not_above).is_greater_than_one());
    EXPECT_TRUE(dec("1.0000001").is_greater_than_one());
    EXPECT_TRUE(dec("2").is_greater_than_one());
}

TEST(ExtendedExactDecimal, Scaling) {
    struct Case {
        const char* value;
        std::uint64_t multiplier;
        bool truncate;
        const char* want;
    } cases[] = {
        {"0.12345", 1000, true, "123"},   {"0.12345", 1000, false, "124"},  {"-0.12345", 1000, true, "-123"},
        {"-0.12345", 1000, false, "-124"}, {"0.123", 1000, true, "123"},    {"0.123", 1000, false, "123"},
        {"95.0005", 1000000, false, "95000500"}, {"1.5", 0, false, "0"},
        {"123456789012345678901234567890", 1000000, true, "123456789012345678901234567890000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dec(c.value).to_scaled_integer(c.multiplier, c.truncate).to_string(), c.want) << c.value;
    }
    EXPECT_EQ(*dec("9223372036854775807").to_stark_amount(1, true), INT64_MAX);
    EXPECT_EQ(dec("9223372036854775808").to_stark_amount(1, true).error().text(), "Extended stark amount exceeds i64 range");
    EXPECT_EQ(*dec("-9223372036854775808").to_stark_amount(1, true), INT64_MIN);
    EXPECT_EQ(*dec("0.0000001").to_stark_fee(1000000), 1u);  // below one unit: up to one
    EXPECT_EQ(*dec("0.0475002").to_stark_fee(1000000), 47501u);
    EXPECT_EQ(dec("-0.5").to_stark_fee(1000000).error().text(), "Extended fee amount must be non-negative u64");
    EXPECT_EQ(dec("18446744073709551616").to_stark_fee(1).error().text(), "Extended fee amount must be non-negative u64");
    EXPECT_EQ(*dec("18446744073709551615").to_stark_fee(1), UINT64_MAX);
}

TEST(ExtendedExactDecimal, Readers) {
    EXPECT_EQ(*parse_u64("+7", "nonce"), 7u);
    struct Case {
        const char* text;
        const char* error;
    } u64_cases[] = {
        {"-0", "invalid nonce: invalid digit found in string"},
        {" 7", "invalid nonce: invalid digit found in string"},
        {"7 ", "invalid nonce: invalid digit found in string"},
        {"+", "invalid nonce: invalid digit found in string"},
        {"", "invalid nonce: cannot parse integer from empty string"},
        {"18446744073709551616", "invalid nonce: number too large to fit in target type"},
    };
    for (const auto& c : u64_cases) EXPECT_EQ(parse_u64(c.text, "nonce").error().text(), c.error) << c.text;
    for (const char* yes : {"TRUE", "Yes", "1", "true"}) EXPECT_TRUE(*parse_bool(yes)) << yes;
    for (const char* no : {"0", "No", "FALSE"}) EXPECT_FALSE(*parse_bool(no)) << no;
    for (const char* bad : {" true", "on", "y", ""}) {
        EXPECT_EQ(parse_bool(bad).error().text(), std::string("invalid boolean value: ") + bad);
    }
}

}  // namespace
}  // namespace vorn::exchanges::extended::signing
