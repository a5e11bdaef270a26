#pragma once
// Whole-text number readers with the reasons the exchanges' messages quote
// ("cannot parse integer from empty string", "invalid digit found in string",
// "number too large to fit in target type", "number too small to fit in
// target type", "cannot parse float from empty string", "invalid float
// literal"). No locale, no white space, nothing after the number.

#include <cstdint>
#include <expected>
#include <string_view>

namespace vorn::exchange {

// An optional "+", then one or more ASCII digits, within 64 bits.
std::expected<std::uint64_t, std::string_view> parse_u64(std::string_view text) noexcept;
// An optional "+" or "-", then one or more ASCII digits, within 64 bits.
std::expected<std::int64_t, std::string_view> parse_i64(std::string_view text) noexcept;
// An optional sign, then digits with an optional fraction and exponent, or
// "inf", "infinity" or "nan" in any letter case. Overflow reads as infinity
// and underflow as zero.
std::expected<double, std::string_view> parse_f64(std::string_view text) noexcept;

}  // namespace vorn::exchange
