#pragma once
// A signed integer of any size (sign and magnitude, 64-bit limbs), for exact
// decimal arithmetic: amounts scaled by powers of ten without floating point.
// Division truncates toward zero and its remainder takes the sign of the
// dividend. Zero has no sign.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::decimal {

class BigInt {
public:
    BigInt() = default;  // zero

    static BigInt from_u64(std::uint64_t v);
    static BigInt from_i64(std::int64_t v);
    // One or more ASCII digits, nothing else (the caller checked them).
    static BigInt from_digits(std::string_view digits);
    // 10^n.
    static BigInt pow10(std::uint32_t n);

    bool is_zero() const noexcept { return mag_.empty(); }
    bool is_negative() const noexcept { return negative_; }

    BigInt operator-() const;
    friend BigInt operator+(const BigInt& a, const BigInt& b);
    friend BigInt operator-(const BigInt& a, const BigInt& b) { return a + (-b); }
    friend BigInt operator*(const BigInt& a, const BigInt& b);
    BigInt mul_u64(std::uint64_t m) const;

    // The quotient truncated toward zero and whether the division was exact.
    struct Division;
    Division div_pow10(std::uint32_t n) const;

    friend std::strong_ordering operator<=>(const BigInt& a, const BigInt& b) noexcept;
    friend bool operator==(const BigInt& a, const BigInt& b) noexcept = default;

    // The value when it fits.
    std::optional<std::int64_t> to_i64() const noexcept;
    std::optional<std::uint64_t> to_u64() const noexcept;

    // Decimal digits of the magnitude without leading zeros ("0" for zero).
    std::string magnitude_digits() const;
    // The same with a leading "-" for a negative value.
    std::string to_string() const;

private:
    void trim() noexcept;
    // Magnitude comparison.
    static int compare_magnitude(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) noexcept;

    bool negative_ = false;
    std::vector<std::uint64_t> mag_;  // least significant limb first, no high zero limbs
};

struct BigInt::Division {
    BigInt quotient;
    bool exact = true;
};

}  // namespace vorn::decimal
