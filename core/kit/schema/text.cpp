#include "kit/schema/text.hpp"

namespace vorn::exchanges::schema::text {
namespace {

// Length of the white-space character that begins s, or 0.
std::size_t leading_space(std::string_view s) noexcept {
    if (s.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0d)) return 1;
    if (b0 == 0xc2 && s.size() >= 2) {
        const auto b1 = static_cast<unsigned char>(s[1]);
        if (b1 == 0x85 || b1 == 0xa0) return 2;
        return 0;
    }
    if (s.size() < 3) return 0;
    const auto b1 = static_cast<unsigned char>(s[1]);
    const auto b2 = static_cast<unsigned char>(s[2]);
    if (b0 == 0xe1 && b1 == 0x9a && b2 == 0x80) return 3;  // U+1680
    if (b0 == 0xe2 && b1 == 0x80) {
        if (b2 >= 0x80 && b2 <= 0x8a) return 3;                   // U+2000..U+200A
        if (b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf) return 3;     // U+2028, U+2029, U+202F
        return 0;
    }
    if (b0 == 0xe2 && b1 == 0x81 && b2 == 0x9f) return 3;  // U+205F
    if (b0 == 0xe3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
    return 0;
}

// Length of the white-space character that ends s, or 0.
std::size_t trailing_space(std::string_view s) noexcept {
    if (s.empty()) return 0;
    const auto last = static_cast<unsigned char>(s.back());
    if (last < 0x80) return leading_space(s.substr(s.size() - 1));
    for (std::size_t n : {std::size_t{2}, std::size_t{3}}) {
        if (s.size() >= n && leading_space(s.substr(s.size() - n)) == n) return n;
    }
    return 0;
}

bool digit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view trim_start(std::string_view s) noexcept {
    while (std::size_t n = leading_space(s)) s.remove_prefix(n);
    return s;
}

std::string_view trim(std::string_view s) noexcept {
    s = trim_start(s);
    while (std::size_t n = trailing_space(s)) s.remove_suffix(n);
    return s;
}

bool is_positive_plain_decimal(std::string_view s) noexcept {
    std::size_t i = 0;
    bool nonzero = false;
    const std::size_t int_start = i;
    while (i < s.size() && digit(s[i])) nonzero |= s[i++] != '0';
    if (i == int_start) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t frac_start = i;
        while (i < s.size() && digit(s[i])) nonzero |= s[i++] != '0';
        if (i == frac_start) return false;
    }
    return i == s.size() && nonzero;
}

bool is_plain_zero(std::string_view s) noexcept {
    if (s.empty() || s.front() == '.' || s.back() == '.') return false;
    std::size_t dots = 0;
    for (char c : s) {
        if (c == '.') {
            if (++dots > 1) return false;
        } else if (c != '0') {
            return false;
        }
    }
    return true;
}

std::size_t char_count(std::string_view s) noexcept {
    std::size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return n;
}

}  // namespace vorn::exchanges::schema::text
