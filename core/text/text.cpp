#include "text/text.hpp"

namespace vorn::text {
namespace {

// Length of the white-space character that begins s, or 0. White space is
// at most three bytes long in UTF-8, so longer sequences need no decoding.
std::size_t leading_space(std::string_view s) noexcept {
    if (s.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return is_space(b0) ? 1 : 0;
    const auto continuation = [&](std::size_t i) {
        return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80;
    };
    const auto bits = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i]) & 0x3f); };
    if ((b0 & 0xe0) == 0xc0 && continuation(1)) {
        const char32_t c = (static_cast<char32_t>(b0 & 0x1f) << 6) | bits(1);
        return c >= 0x80 && is_space(c) ? 2 : 0;
    }
    if ((b0 & 0xf0) == 0xe0 && continuation(1) && continuation(2)) {
        const char32_t c = (static_cast<char32_t>(b0 & 0x0f) << 12) | (bits(1) << 6) | bits(2);
        return c >= 0x800 && is_space(c) ? 3 : 0;
    }
    return 0;
}

// Length of the white-space character that ends s, or 0.
std::size_t trailing_space(std::string_view s) noexcept {
    if (s.empty()) return 0;
    if (static_cast<unsigned char>(s.back()) < 0x80) return leading_space(s.substr(s.size() - 1));
    for (std::size_t n : {std::size_t{2}, std::size_t{3}}) {
        if (s.size() >= n && leading_space(s.substr(s.size() - n)) == n) return n;
    }
    return 0;
}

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

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    ascii_lower_in_place(out);
    return out;
}

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    ascii_upper_in_place(out);
    return out;
}

void ascii_lower_in_place(std::string& s) noexcept {
    for (char& c : s) c = ascii_lower(c);
}

void ascii_upper_in_place(std::string& s) noexcept {
    for (char& c : s) c = ascii_upper(c);
}

}  // namespace vorn::text
