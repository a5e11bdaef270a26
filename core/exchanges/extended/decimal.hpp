#pragma once
// Exact decimals of the order signer: quantities, prices and fee rates read
// from text and turned into the integer amounts a Stark settlement signs, and
// back into plain decimal text, never through floating point.

#include <cstdint>
#include <string>
#include <string_view>

#include "decimal/big_int.hpp"
#include "error/error.hpp"

namespace vorn::exchanges::extended::signing {

using decimal::BigInt;

// Texts whose digits or scale pass this bound are refused rather than
// computed: 10^n for n in the billions would hang the caller.
inline constexpr std::uint32_t kMaxDecimalDigits = 1000;

// value * 10^-scale; not normalised (1.50 is 150 with scale 2).
struct ExactDecimal {
    BigInt value;
    std::uint32_t scale = 0;

    // Surrounding Unicode white space is ignored; one sign, digits with an
    // optional point (".5" and "5." included) and an optional exponent after
    // "e" or "E". "{label} cannot be empty", "invalid {label} exponent:
    // {reason}", "invalid {label}: {text}" (the text as passed), "out of
    // range integral type conversion attempted" (a scale beyond 32 bits).
    static Result<ExactDecimal> parse(std::string_view text, std::string_view label);

    static ExactDecimal add(const ExactDecimal& a, const ExactDecimal& b);
    static ExactDecimal mul(const ExactDecimal& a, const ExactDecimal& b);
    bool is_greater_than_one() const;
    bool is_positive() const noexcept { return !value.is_zero() && !value.is_negative(); }
    bool is_negative() const noexcept { return value.is_negative(); }

    // value * multiplier / 10^scale; an inexact result is truncated toward
    // zero with `truncate`, else rounded away from zero.
    BigInt to_scaled_integer(std::uint64_t multiplier, bool truncate) const;
    // The same within i64: "Extended stark amount exceeds i64 range".
    Result<std::int64_t> to_stark_amount(std::uint64_t multiplier, bool truncate) const;
    // Rounded away from zero, within u64: "Extended fee amount must be non-negative u64".
    Result<std::uint64_t> to_stark_fee(std::uint64_t multiplier) const;
    // Plain text without exponent or trailing fractional zeros ("1.5", "0.005", "-2.5", "0").
    std::string to_plain_string() const;
};

BigInt pow10(std::uint32_t n);

// An optional "+", then digits, within 64 bits: "invalid {label}: {reason}".
Result<std::uint64_t> parse_u64(std::string_view text, std::string_view label);
// "1", "yes", "true" / "0", "no", "false" in any ASCII letter case, untrimmed;
// "invalid boolean value: {text}".
Result<bool> parse_bool(std::string_view text);

}  // namespace vorn::exchanges::extended::signing
