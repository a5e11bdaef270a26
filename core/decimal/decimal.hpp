#pragma once
// Decimal helpers: decimal places of a binary64 value and the plain decimal
// tests (positive, zero) used by parameter checks.

#include <cstdint>
#include <string_view>

#include "error/error.hpp"

namespace vorn::decimal {

// Number of digits after the point in the shortest decimal text that reads
// back as `value`; 0 for zero and whole values. Fails for NaN and infinities
// with "value must be finite".
Result<std::int32_t> get_decimal_places(double value);

// True for one or more ASCII digits, optionally followed by "." and one or
// more digits, with at least one non-zero digit; no sign, exponent or blanks.
bool is_positive_plain_decimal(std::string_view text) noexcept;

// A zero written only with "0" and at most one "." that neither begins nor
// ends the text: "0", "0.0", "00.000".
bool is_plain_zero(std::string_view text) noexcept;

}  // namespace vorn::decimal
