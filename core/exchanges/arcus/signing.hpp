#pragma once
// Arcus request signing: the nanosecond request clock, the legacy message
// (timestamp, action, compact JSON of the parameters with the top-level keys
// sorted) and the Ed25519 signature written as 128 lower-case hex digits.

#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/crypto.hpp"
#include "error/error.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::arcus::signing {

// Nanoseconds since 1970; "Arcus timestamp overflow" past 64 bits.
Result<std::uint64_t> timestamp_ns();

// The decimal timestamp, the action, then the compact JSON of the object with
// its top-level keys in ascending byte order (nested objects keep theirs).
Result<std::string> legacy_signing_message(std::uint64_t timestamp, std::string_view action,
                                           const json::Object& params);

// The Ed25519 key of a hex secret (leading "0x" removed, as often as it
// repeats): "invalid Arcus API secret hex", "Arcus API secret must be 32 bytes".
Result<crypto::Ed25519Key> signing_key(std::string_view secret);

// The signature of the message bytes, 128 lower-case hex digits.
Result<std::string> sign_hex(const crypto::Ed25519Key& key, std::string_view message);

// The public key, 64 lower-case hex digits.
std::string public_key_hex(const crypto::Ed25519Key& key);

}  // namespace vorn::exchanges::arcus::signing
