#pragma once
// Aster request signatures: an EIP-712 typed-data signature over a single
// "Message(string msg)" struct in the "AsterSignTransaction" domain.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace vorn::exchanges::aster::signing {

// The EIP-712 digest keccak256(0x19 0x01 || domain separator || struct hash)
// of a message text.
std::array<std::uint8_t, 32> message_digest(std::string_view message);

// "0x" followed by 130 lowercase hexadecimal digits: r, s and v (recovery id
// + 27).
Result<std::string> sign_message(std::string_view message, std::span<const std::uint8_t, 32> private_key);

// The same, with the key given as hexadecimal text: an optional "0x" prefix
// (lowercase x only), then 64 hexadecimal digits in either case. Refuses bad
// text with "invalid Aster private key: {reason}" and a wrong length with
// "Aster private key must contain 32 bytes, got {n}".
Result<std::string> sign_message_hex_key(std::string_view message, std::string_view private_key_hex);

// The 32 key bytes of that hexadecimal text, with the same refusals. The
// reason for a bad character names only its position, never the character.
Result<std::array<std::uint8_t, 32>> parse_private_key(std::string_view private_key_hex);

// name=value pairs joined by "&", names and values written as the WHATWG
// application/x-www-form-urlencoded serializer does: ASCII letters, digits
// and "*-._" as they are, a space as "+", every other byte as %XX.
std::string encode_params(const Params& params);

}  // namespace vorn::exchanges::aster::signing
