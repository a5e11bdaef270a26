/*
 * Encodes and decodes bytes as lower-case hex, base64 in the standard and URL-safe alphabets, and
 * base58. The decoders look characters up in 256-entry tables built at compile time from the
 * alphabet strings, where every other byte maps to kInvalid. In Secret mode the hex and base64
 * error texts give only the offset, never the byte. base64_decode also wipes any partial output
 * before it returns an error. Base58 treats the input as one big number and converts it by
 * repeated multiply-and-add, with leading zero bytes and leading '1' characters mapping one to
 * one.
 */
#include "encoding/encoding.hpp"

#include <array>

#include "memory/memory.hpp"

namespace vorn::encoding {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int hex_value(unsigned char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A character as a quoted literal: a plain 'g', and escapes (backslash-n,
// backslash-u{7f}) for characters that do not print.
std::string char_literal(unsigned char c) {
    std::string out = "'";
    switch (c) {
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\0': out += "\\0"; break;
        case '\'': out += "\\'"; break;
        case '\\': out += "\\\\"; break;
        default:
            // Control characters, 0x7F through 0xA0, and 0xAD are written as hex escapes.
            if (c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD) {
                out += "\\u{";
                if (c >= 16) out.push_back(kHexDigits[c >> 4]);
                out.push_back(kHexDigits[c & 15]);
                out += "}";
            } else if (c < 0x80) {
                out.push_back(static_cast<char>(c));
            } else {
                // The byte read as a Latin-1 code point, written in UTF-8.
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
    }
    out += "'";
    return out;
}

// No digit value can be 0xFF, because no alphabet here has more than 64 symbols.
constexpr std::uint8_t kInvalid = 0xFF;

using DecodeTable = std::array<std::uint8_t, 256>;

constexpr DecodeTable make_table(std::string_view alphabet) {
    DecodeTable t{};
    for (auto& v : t) v = kInvalid;
    for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return t;
}

constexpr std::string_view kBase64Standard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kBase64UrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr DecodeTable kBase64StandardTable = make_table(kBase64Standard);
constexpr DecodeTable kBase64UrlSafeTable = make_table(kBase64UrlSafe);

constexpr std::string_view kBase58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr DecodeTable kBase58Table = make_table(kBase58);

std::unexpected<VornError> invalid_symbol(std::size_t offset, unsigned char byte, Base64Text kind) {
    // Secret mode names only the offset, so the bytes of a key do not appear in the message.
    if (kind == Base64Text::Secret) return fail_message("Invalid symbol at offset " + std::to_string(offset) + ".");
    return fail_message("Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".");
}

std::unexpected<VornError> invalid_last_symbol(std::size_t offset, unsigned char byte, Base64Text kind) {
    if (kind == Base64Text::Secret) {
        return fail_message("Invalid last symbol at offset " + std::to_string(offset) + ".");
    }
    return fail_message("Invalid last symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".");
}

}  // namespace

std::string hex_lower(Bytes data) {
    std::string out;
    out.resize(data.size() * 2);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // High nibble first: 0xA5 gives "a5".
        out[2 * i] = kHexDigits[data[i] >> 4];
        out[2 * i + 1] = kHexDigits[data[i] & 0x0F];
    }
    return out;
}

Result<std::vector<std::uint8_t>> hex_decode(std::string_view text, HexText kind) {
    if (text.size() % 2 != 0) return fail_message("Odd number of digits");
    // Checked before anything is decoded, so that a refused key leaves no
    // partly decoded copy behind.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (hex_value(c) >= 0) continue;
        // A Secret text fails without its character; other texts quote the character through
        // char_literal.
        if (kind == HexText::Secret) return fail_message("Invalid character at position " + std::to_string(i));
        return fail_message("Invalid character " + char_literal(c) + " at position " + std::to_string(i));
    }
    std::vector<std::uint8_t> out(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        out[i / 2] = static_cast<std::uint8_t>(hex_value(static_cast<unsigned char>(text[i])) * 16 +
                                               hex_value(static_cast<unsigned char>(text[i + 1])));
    }
    return out;
}

std::string base64_standard(Bytes data) {
    const std::string_view alphabet = kBase64Standard;
    std::string out;
    // Four characters for every started group of three bytes, which is exactly the output length.
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    std::size_t rest = data.size() - i;
    if (rest == 1) {
        // One leftover byte gives two characters and "==": 0xFF is v=0xFF0000, indices 63 and 48,
        // so "/w==".
        std::uint32_t v = std::uint32_t{data[i]} << 16;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.append("==");
    } else if (rest == 2) {
        std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

namespace {

Status decode_base64_into(std::vector<std::uint8_t>& out, std::string_view text, Base64Alphabet alphabet,
                          Base64Padding padding, Base64Text kind) {
    const DecodeTable& table = alphabet == Base64Alphabet::Standard ? kBase64StandardTable : kBase64UrlSafeTable;
    const std::size_t n = text.size();
    const std::size_t rem = n % 4;
    auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };

    // A stray last character (a newline, say) is reported as itself rather
    // than as a bad length.
    if (rem == 1 && byte_at(n - 1) != '=' && table[byte_at(n - 1)] == kInvalid) {
        return invalid_symbol(n - 1, byte_at(n - 1), kind);
    }

    // A length that is a multiple of four holds back its last full group as the final group;
    // otherwise the one to three trailing characters are the final group. n=8 gives body 4, n=6
    // gives body 4 with a two-character tail, and n=0 gives body 0.
    const std::size_t body = rem == 0 ? (n >= 4 ? n - 4 : 0) : n - rem;
    out.reserve(n / 4 * 3 + 2);
    for (std::size_t i = 0; i < body; i += 4) {
        std::uint32_t v = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const std::uint8_t d = table[byte_at(i + j)];
            if (d == kInvalid) return invalid_symbol(i + j, byte_at(i + j), kind);
            v = (v << 6) | d;
        }
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }

    std::uint8_t morsels[4] = {};
    std::size_t count = 0, pads = 0, first_pad = 0;
    unsigned char last = 0;
    for (std::size_t i = body; i < n; ++i) {
        const unsigned char c = byte_at(i);
        if (c == '=') {
            // The first two characters of the final group must be data, because one byte needs at
            // least two symbols.
            if (i - body < 2) return invalid_symbol(i, c, kind);
            if (pads == 0) first_pad = i;
            ++pads;
            continue;
        }
        // Data after a pad is reported at the first "=", not at the data character.
        if (pads > 0) return invalid_symbol(first_pad, '=', kind);
        const std::uint8_t d = table[c];
        if (d == kInvalid) return invalid_symbol(i, c, kind);
        last = c;
        morsels[count++] = d;
    }
    // A single data character cannot make a byte: "QUJDR" fails with length 5. An empty text
    // passes and decodes to nothing.
    if (n > 0 && count < 2) return fail_message("Invalid input length: " + std::to_string(body + count));
    // Required wants the final group to fill four with its pads, so "QQ" fails but "QQ==" passes.
    // Forbidden refuses any "=".
    if (padding == Base64Padding::Required && (pads + count) % 4 != 0) return fail_message("Invalid padding");
    if (padding == Base64Padding::Forbidden && pads > 0) return fail_message("Invalid padding");

    const std::uint32_t v = (std::uint32_t{morsels[0]} << 18) | (std::uint32_t{morsels[1]} << 12) |
                            (std::uint32_t{morsels[2]} << 6) | morsels[3];
    // Two data characters carry one byte, three carry two and four carry three. spare masks the
    // bits below those bytes, which must be zero: "QQ" leaves 0 there and decodes to 0x41, while
    // "QR" leaves 0x1000 and fails on R.
    const std::size_t whole = count * 6 / 8;  // bytes the last group carries
    const std::uint32_t spare = 0xFFFFFFu >> (whole * 8);
    if (count > 0 && (v & spare) != 0) return invalid_last_symbol(body + count - 1, last, kind);
    // The k-th byte is taken from the top of the 24-bit group.
    for (std::size_t k = 0; k < whole; ++k) out.push_back(static_cast<std::uint8_t>(v >> (16 - 8 * k)));
    return {};
}

}  // namespace

// Every group of four but the last is decoded as a whole; the last group
// (the final one to four characters) is where padding may stand. A "=" that
// is not a suffix of that group is an invalid symbol at its own offset.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text, Base64Alphabet alphabet, Base64Padding padding,
                                                Base64Text kind) {
    std::vector<std::uint8_t> out;
    if (auto decoded = decode_base64_into(out, text, alphabet, padding, kind); !decoded) {
        // out can hold the bytes of the groups decoded before the error, so a secret's partial
        // bytes are wiped before they are dropped.
        if (kind == Base64Text::Secret) memory::secure_wipe(out);
        return fail(std::move(decoded.error()));
    }
    return out;
}

std::string base58_encode(Bytes data) {
    std::size_t zeros = 0;
    while (zeros < data.size() && data[zeros] == 0) ++zeros;
    // Base-58 digits, least significant first; log(256)/log(58) < 1.37.
    std::vector<std::uint8_t> digits;
    // Each byte adds under 1.37 base-58 digits, so the reserve covers the usual case; the vector
    // still grows if it needs to.
    digits.reserve((data.size() - zeros) * 137 / 100 + 1);
    for (std::size_t i = zeros; i < data.size(); ++i) {
        // Multiplies the digits so far by 256 and adds the next byte, carrying in base 58.
        std::uint32_t carry = data[i];
        for (auto& d : digits) {
            carry += std::uint32_t{d} << 8;
            d = static_cast<std::uint8_t>(carry % 58);
            carry /= 58;
        }
        while (carry > 0) {
            digits.push_back(static_cast<std::uint8_t>(carry % 58));
            carry /= 58;
        }
    }
    // One '1' per leading zero byte: {0x00, 0x3A} gives zeros=1 and 58 as digits {0, 1}, so "121".
    std::string out(zeros, '1');
    out.reserve(zeros + digits.size());
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) out.push_back(kBase58[*it]);
    return out;
}

Result<std::vector<std::uint8_t>> base58_decode(std::string_view text) {
    std::size_t ones = 0;
    while (ones < text.size() && text[ones] == '1') ++ones;
    // Bytes of the value, least significant first; log(58)/log(256) < 0.74.
    std::vector<std::uint8_t> bytes;
    // Each symbol adds under 0.74 bytes.
    bytes.reserve((text.size() - ones) * 74 / 100 + 1);
    for (std::size_t i = ones; i < text.size(); ++i) {
        const std::uint8_t d = kBase58Table[static_cast<unsigned char>(text[i])];
        if (d == kInvalid) return fail_message("Invalid base58 character at position " + std::to_string(i));
        // Multiplies the bytes so far by 58 and adds the digit, carrying in base 256: "121" gives
        // one leading zero byte, then 1*58 + 0 = 58, so {0x00, 0x3A}.
        std::uint32_t carry = d;
        for (auto& b : bytes) {
            carry += std::uint32_t{b} * 58;
            b = static_cast<std::uint8_t>(carry);
            carry >>= 8;
        }
        while (carry > 0) {
            bytes.push_back(static_cast<std::uint8_t>(carry));
            carry >>= 8;
        }
    }
    // One zero byte per leading '1', then the value most significant byte first. An empty text
    // gives an empty result.
    std::vector<std::uint8_t> out(ones, 0);
    out.insert(out.end(), bytes.rbegin(), bytes.rend());
    return out;
}

}  // namespace vorn::encoding
