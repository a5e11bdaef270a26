#pragma once
// Text codecs shared by the signers and the address code: lowercase
// hexadecimal, base64 (the standard and the URL-safe alphabets of RFC 4648)
// and base58 with the Bitcoin alphabet. The decoders are strict: a character
// outside the alphabet, a malformed length or padding, or (for base64) bits
// set past the last whole byte is refused, never skipped.
//
// Failures are VornError::Message with the codec's reason. A reason names at
// most the one offending character and its offset, never the rest of the
// text, which may be a secret.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace vorn::encoding {

using Bytes = std::span<const std::uint8_t>;

// Two lowercase hexadecimal digits per byte.
std::string hex_lower(Bytes data);

// Hexadecimal digits of either case, two per byte, no prefix. Reasons:
// "Odd number of digits" and "Invalid character {c} at position {i}", the
// character quoted as 'g' (escaped when it does not print). For a secret
// (a private key) the reason gives only the position: "Invalid character at
// position {i}".
enum class HexText : std::uint8_t { Public, Secret };
Result<std::vector<std::uint8_t>> hex_decode(std::string_view text, HexText kind = HexText::Public);

// Standard alphabet with "=" padding.
std::string base64_standard(Bytes data);

enum class Base64Alphabet : std::uint8_t {
    Standard,  // "+" and "/"
    UrlSafe,   // "-" and "_"
};

enum class Base64Padding : std::uint8_t {
    Required,   // "=" up to a multiple of four characters, as the encoder writes it
    Forbidden,  // no "=" at all
    Optional,   // either of the two
};

// A secret (an API secret) is reported without its characters.
enum class Base64Text : std::uint8_t { Public, Secret };

// Reasons: "Invalid symbol {byte}, offset {i}." (a character outside the
// alphabet, or "=" anywhere but at the end), "Invalid input length: {n}" (a
// last group of one character), "Invalid padding" (padding missing where
// required, present where forbidden, or not the canonical amount) and
// "Invalid last symbol {byte}, offset {i}." (the last character carries bits
// past the last byte). Bytes are written as decimal numbers. For a secret the
// two symbol reasons name only the offset: "Invalid symbol at offset {i}."
// and "Invalid last symbol at offset {i}.".
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text,
                                                Base64Alphabet alphabet = Base64Alphabet::Standard,
                                                Base64Padding padding = Base64Padding::Required,
                                                Base64Text kind = Base64Text::Public);

// Bitcoin alphabet; each leading zero byte becomes a leading "1".
std::string base58_encode(Bytes data);
// Reason: "Invalid base58 character at position {i}".
Result<std::vector<std::uint8_t>> base58_decode(std::string_view text);

}  // namespace vorn::encoding
