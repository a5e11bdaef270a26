#pragma once
// Text predicates shared by the validation engines (schema, input contracts,
// operation guards). Pure functions over bytes; nothing here allocates.

#include <cstddef>
#include <string_view>

namespace vorn::exchanges::schema::text {

// Strips leading and trailing Unicode white space (the White_Space property:
// ASCII tab..carriage return and space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) from UTF-8 text.
std::string_view trim(std::string_view s) noexcept;
std::string_view trim_start(std::string_view s) noexcept;

inline bool blank(std::string_view s) noexcept { return trim(s).empty(); }

// One or more ASCII digits, optionally "." and one or more digits, nothing
// else, and at least one digit 1-9. "01" and "1.0" qualify; "0", ".5", "5.",
// "+1", "1e3" and " 1" do not.
bool is_positive_plain_decimal(std::string_view s) noexcept;

// A zero written only with "0" and at most one "." that neither begins nor
// ends the text: "0", "0.0", "00.000".
bool is_plain_zero(std::string_view s) noexcept;

// Number of Unicode scalar values of UTF-8 text (bytes that do not continue a
// sequence).
std::size_t char_count(std::string_view s) noexcept;

}  // namespace vorn::exchanges::schema::text
