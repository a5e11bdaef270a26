/*
 * Turns hexadecimal text into bytes and renders one byte as a quoted literal for error messages.
 * decode_hex checks the length first, then converts the text pair by pair and stops at the first
 * pair holding a non-hex character, naming that character through quoted_byte together with its
 * index.
 */
#include <charconv>

#include "crypto/crypto.hpp"

namespace vorn::crypto {
namespace {

// Gives 0 to 15 for a hex digit of either case and -1 for anything else; callers treat any
// negative result as a bad character.
int hex_value(unsigned char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string quoted_byte(unsigned char b) {
    switch (b) {
        case '\'': return "'\\''";
        case '\\': return "'\\\\'";
        case '\t': return "'\\t'";
        case '\r': return "'\\r'";
        case '\n': return "'\\n'";
        case '\0': return "'\\0'";
        default: break;
    }
    std::string out = "'";
    if (b < 0x20 || (b >= 0x7F && b <= 0xA0) || b == 0xAD) {
        char buf[4];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(b), 16);
        out += "\\u{";
        out.append(buf, r.ptr);
        out += "}";
    } else if (b < 0x80) {
        out.push_back(static_cast<char>(b));
    } else {
        // Bytes from 0xA1 up, except 0xAD, are read as Latin-1 code points and written as two
        // UTF-8 bytes: 0xE9 gives C3 A9.
        out.push_back(static_cast<char>(0xC0 | (b >> 6)));
        out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
    out += "'";
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> decode_hex(std::string_view text) {
    if (text.size() % 2 != 0) return std::unexpected<std::string>("Odd number of digits");
    std::vector<std::uint8_t> out(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hex_value(static_cast<unsigned char>(text[i]));
        const int lo = hex_value(static_cast<unsigned char>(text[i + 1]));
        if (hi < 0 || lo < 0) {
            // When both digits of a pair are bad, the first one is reported: for "zz" that is
            // index 0.
            const std::size_t bad = hi < 0 ? i : i + 1;
            return std::unexpected("Invalid character " + quoted_byte(static_cast<unsigned char>(text[bad])) +
                                   " at position " + std::to_string(bad));
        }
        out[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return out;
}

}  // namespace vorn::crypto
