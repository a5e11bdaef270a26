#pragma once
// The request signers' primitives: HMAC-SHA256 and HMAC-SHA512 in raw and
// text forms, a plain SHA-256 digest, Ed25519 signing keys, and the wiping of
// secret bytes. Keys and messages are bytes (callers pass the UTF-8 bytes of
// their secrets and prehash texts).

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "memory/memory.hpp"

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

// An HMAC-SHA256 key prepared once for many messages: the key's inner and
// outer pads are hashed when it is built, and each message then starts from
// a copy of that state. Gives the same results and errors as hmac_sha256.
// Copies share the prepared state, which signs from any number of threads at
// once; the last copy to go clears it from memory.
class HmacSha256Key {
public:
    explicit HmacSha256Key(Bytes key);
    explicit HmacSha256Key(std::string_view key) : HmacSha256Key(as_bytes(key)) {}

    Result<std::array<std::uint8_t, 32>> sign(Bytes message) const;
    // 64 lowercase hexadecimal digits.
    Result<std::string> sign_hex(Bytes message) const;
    // 44 characters of standard base64 with padding.
    Result<std::string> sign_base64(Bytes message) const;

private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

// A version-4 UUID (RFC 9562) from the operating system's secure random
// source: 36 lower-case characters, 8-4-4-4-12, "4" opening the third group
// and one of "89ab" the fourth. A random source that fails is a
// VornError::Runtime; no id is made from anything weaker.
Result<std::string> uuid_v4();

// Overwrites secret bytes with zeros in a way the compiler may not drop.
using memory::secure_wipe;

// An Ed25519 signing key (RFC 8032, pure Ed25519 without pre-hashing), made
// once from its 32-byte seed and then used for any number of signatures, from
// any number of threads. Copies share the key; the last copy to go frees it,
// and the secret is cleared from memory with it.
class Ed25519Key {
public:
    // Fails with "Ed25519 seed must contain exactly 32 bytes" for any other
    // length.
    static Result<Ed25519Key> from_seed(Bytes seed);

    // The 64-byte signature of the message bytes.
    Result<std::array<std::uint8_t, 64>> sign(Bytes message) const;
    Result<std::array<std::uint8_t, 64>> sign(std::string_view message) const { return sign(as_bytes(message)); }

    // The 32-byte public (verifying) key.
    const std::array<std::uint8_t, 32>& public_key() const noexcept;

private:
    struct Impl;
    explicit Ed25519Key(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};


}  // namespace vorn::crypto
