#pragma once
// Arcus parameters: the name-ordered parameter map every Arcus operation
// builds from the caller's pairs, its two look-ups, and the exact decimal
// arithmetic (unsigned 128-bit units at a scale) that turns order prices and
// quantities into whole ticks and steps.

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "error/error.hpp"

namespace vorn::exchanges::arcus {

using ParamMap = std::map<std::string, std::string, std::less<>>;
using u128 = unsigned __int128;

namespace params {

// The pairs by name; a later pair with the same name replaces an earlier one.
ParamMap collect(const Params& pairs);

// The value of a name present with a non-empty value; else "Arcus {} is required".
Result<std::string> required(const ParamMap& map, std::string_view name);
// The value when present (empty included).
const std::string* find(const ParamMap& map, std::string_view name);

// "Arcus: " and the message.
VornError invalid(std::string_view message);

// Digits with an optional point and fraction: (units, scale).
Result<std::pair<u128, std::uint32_t>> decimal_parts(std::string_view text);
// The text's value times ten to the target scale (target >= the text's scale).
Result<u128> scaled(std::string_view text, std::uint32_t target);
// How many whole units make the value.
Result<std::uint64_t> exact_units(std::string_view value, std::string_view unit);
Result<std::strong_ordering> compare_decimals(std::string_view a, std::string_view b);
// a times b strictly below limit.
Result<bool> decimal_product_below(std::string_view a, std::string_view b, std::string_view limit);

// Decimal text of an unsigned 128-bit value.
std::string u128_text(u128 value);

bool is_hex_digit(char c) noexcept;
bool all_hex(std::string_view text) noexcept;
// "0x" and 40 hexadecimal digits of either case.
bool is_address(std::string_view text) noexcept;

}  // namespace params
}  // namespace vorn::exchanges::arcus
