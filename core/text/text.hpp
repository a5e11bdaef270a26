#pragma once
// Exchange-neutral text helpers: Unicode white space over UTF-8, and ASCII
// letter case. Every module may use them; they use no other module. Only the
// forms that return a new string allocate.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::text {

// The Unicode White_Space property: U+0009..U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
constexpr bool is_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Strips leading (trim_start) or leading and trailing (trim) white space
// from UTF-8 text. Only well-formed UTF-8 counts: a stray or overlong byte
// sequence is never white space.
std::string_view trim_start(std::string_view s) noexcept;
std::string_view trim(std::string_view s) noexcept;

// Empty, or white space only.
inline bool blank(std::string_view s) noexcept { return trim_start(s).empty(); }

// Number of Unicode scalar values of UTF-8 text (bytes that do not continue a
// sequence).
constexpr std::size_t char_count(std::string_view s) noexcept {
    std::size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return n;
}

// ASCII letter case: only 'A'..'Z' and 'a'..'z' change; every other byte,
// UTF-8 included, stays as it is, whatever the process's locale.
constexpr char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string ascii_lower(std::string_view s);
std::string ascii_upper(std::string_view s);
void ascii_lower_in_place(std::string& s) noexcept;
void ascii_upper_in_place(std::string& s) noexcept;

// Equal but for ASCII letter case.
constexpr bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

}  // namespace vorn::text
