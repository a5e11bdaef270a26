// The arbitrary-size integer of exact decimal arithmetic. Expected values
// are Python integer arithmetic, written out.

#include <gtest/gtest.h>

#include "decimal/big_int.hpp"

namespace vorn::decimal {
namespace {

BigInt n(std::string_view text) {
    const bool neg = !text.empty() && text[0] == '-';
    BigInt v = BigInt::from_digits(neg ? text.substr(1) : text);
    return neg ? -v : v;
}

TEST(BigInt, DigitsRoundTripAcrossLimbs) {
    for (const char* digits : {"0", "7", "18446744073709551615", "18446744073709551616", "10000000000000000000",
                               "9999999999999999999", "340282366920938463463374607431768211456",
                               "123456789012345678901234567890123456789012345678901234567890"}) {
        EXPECT_EQ(n(digits).to_string(), digits);
        EXPECT_EQ(n(std::string("-") + digits).to_string(), std::string(digits) == "0" ? "0" : std::string("-") + digits);
    }
    EXPECT_EQ(BigInt::from_digits("000123").to_string(), "123");
    EXPECT_EQ(BigInt::from_i64(INT64_MIN).to_string(), "-9223372036854775808");
}

TEST(BigInt, Arithmetic) {
    const BigInt a = n("123456789012345678901234567890");
    const BigInt b = n("-98765432109876543210");
    EXPECT_EQ((a + b).to_string(), "123456788913580246791358024680");
    EXPECT_EQ((a * b).to_string(), "-12193263113702179522496570642237463801111263526900");
    EXPECT_EQ((b * b).to_string(), "9754610579850632525677488187778997104100");
    EXPECT_EQ((n("18446744073709551616") * n("18446744073709551616")).to_string(),
              "340282366920938463463374607431768211456");
    EXPECT_TRUE((-a + a).is_zero());
    EXPECT_FALSE((-a + a).is_negative());  // zero has no sign
    EXPECT_EQ((b - b).to_string(), "0");
    EXPECT_EQ(n("5").mul_u64(0).to_string(), "0");
    EXPECT_EQ(n("-18446744073709551615").mul_u64(UINT64_MAX).to_string(), "-340282366920938463426481119284349108225");
    EXPECT_EQ(BigInt::pow10(40).to_string(), "1" + std::string(40, '0'));
    EXPECT_EQ(BigInt::pow10(0).to_string(), "1");
}

TEST(BigInt, DivisionByPowersOfTenTruncatesTowardZero) {
    struct Case {
        const char* value;
        std::uint32_t n;
        const char* quotient;
        bool exact;
    } cases[] = {
        {"10000000000000000000000000000000000000000", 21, "10000000000000000000", true},
        {"12345678901234567890123", 3, "12345678901234567890", false},
        {"-12345", 2, "-123", false},
        {"-12300", 2, "-123", true},
        {"99", 5, "0", false},
        {"-99", 5, "0", false},
        {"0", 7, "0", true},
        {"5", 0, "5", true},
    };
    for (const auto& c : cases) {
        const auto d = n(c.value).div_pow10(c.n);
        EXPECT_EQ(d.quotient.to_string(), c.quotient) << c.value;
        EXPECT_EQ(d.exact, c.exact) << c.value;
        EXPECT_FALSE(d.quotient.is_zero() && d.quotient.is_negative());
    }
}

TEST(BigInt, OrderAndNarrowing) {
    EXPECT_LT(n("-5"), n("3"));
    EXPECT_LT(n("-50"), n("-5"));
    EXPECT_GT(n("18446744073709551616"), n("18446744073709551615"));
    EXPECT_EQ(n("9223372036854775807").to_i64(), INT64_MAX);
    EXPECT_EQ(n("-9223372036854775808").to_i64(), INT64_MIN);
    EXPECT_FALSE(n("9223372036854775808").to_i64());
    EXPECT_FALSE(n("-9223372036854775809").to_i64());
    EXPECT_EQ(n("18446744073709551615").to_u64(), UINT64_MAX);
    EXPECT_FALSE(n("18446744073709551616").to_u64());
    EXPECT_FALSE(n("-1").to_u64());
    EXPECT_EQ(n("0").to_u64(), 0u);
}

}  // namespace
}  // namespace vorn::decimal
