#pragma once
// Keyed hashes used by the request signers: HMAC-SHA256 and HMAC-SHA512 in
// raw and text forms, and a plain SHA-256 digest. Keys and messages are bytes
// (callers pass the UTF-8 bytes of their secrets and prehash texts).

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace vorn::crypto {

using Bytes = std::span<const std::uint8_t>;

// Byte view of a text, for the common case of text keys and messages.
inline Bytes as_bytes(std::string_view s) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

Result<std::array<std::uint8_t, 32>> hmac_sha256(Bytes key, Bytes message);
// 64 lowercase hexadecimal digits.
Result<std::string> hmac_sha256_hex(Bytes key, Bytes message);
// 44 characters of standard base64 with padding.
Result<std::string> hmac_sha256_base64(Bytes key, Bytes message);

Result<std::array<std::uint8_t, 64>> hmac_sha512(Bytes key, Bytes message);
// 88 characters of standard base64 with padding.
Result<std::string> hmac_sha512_base64(Bytes key, Bytes message);

std::array<std::uint8_t, 32> sha256(Bytes data);

// A version-4 UUID (RFC 9562) from the operating system's secure random
// source: 36 lower-case characters, 8-4-4-4-12, "4" opening the third group
// and one of "89ab" the fourth. A random source that fails is a
// VornError::Runtime; no id is made from anything weaker.
Result<std::string> uuid_v4();

// Text codecs shared by the signers.
std::string hex_lower(Bytes data);
std::string base64_standard(Bytes data);

// Hexadecimal text (either letter case, two digits per byte) to bytes. The
// reasons are "Odd number of digits" (checked first) and "Invalid character
// 'c' at position n" for the first digit that is not hexadecimal.
std::expected<std::vector<std::uint8_t>, std::string> decode_hex(std::string_view text);
// A byte as the quoted character of the same code point, escaped where it
// does not print ('g', '\\n', '\\u{85}'): the form the reasons above use.
std::string quoted_byte(unsigned char b);

}  // namespace vorn::crypto
