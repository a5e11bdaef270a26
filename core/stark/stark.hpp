#pragma once
// Starknet's signing primitives: the Stark prime field and Poseidon hash (see
// field.hpp and poseidon.hpp), the Stark curve y^2 = x^3 + x + beta over that
// field, ECDSA on it with RFC 6979 nonces as Starknet's signers make them,
// and the exchange-neutral parts of SNIP-12 (revision 1) typed-data hashing.
//
// A private key is an integer in [1, n), n the order of the generator; a
// public key is the x coordinate of private_key * G. A signature is (r, s)
// with s = (message_hash + r * private_key) / k mod n and r the x coordinate
// of k * G; r, s and the message hash all lie below 2^251.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "error/error.hpp"
#include "stark/field.hpp"
#include "stark/poseidon.hpp"

namespace vorn::stark {

struct Signature {
    Felt r;
    Felt s;

    friend bool operator==(const Signature&, const Signature&) = default;
};

// Fails with "Stark private key is outside the valid range" unless
// 1 <= private_key < n.
Result<Felt> public_key(const Felt& private_key);

// The deterministic nonce k in [1, n) of RFC 6979 (HMAC-SHA256) for the key
// and the message hash (both as 32 big-endian bytes), with the seed's
// big-endian bytes, leading zeros dropped, as additional data when given:
// Starknet's signers draw a new k with seed 1, 2, ... whenever a k cannot
// sign.
Result<Felt> rfc6979_nonce(const Felt& message_hash, const Felt& private_key, std::optional<Felt> seed);

// Why one nonce gives no signature.
enum class SignRefusal : std::uint8_t {
    MessageHashOutOfRange,  // the hash is 2^251 or more: no nonce can sign it
    InvalidNonce,           // k is 0 or not below n, or r or s is 0 or not below 2^251
    InvalidPrivateKey,      // the key is 0 or not below n
};

// One signing attempt with the given nonce.
std::expected<Signature, SignRefusal> sign_with_nonce(const Felt& private_key, const Felt& message_hash,
                                                      const Felt& k) noexcept;

// Starknet's deterministic signature: nonces from rfc6979_nonce with no seed,
// then seeds 1, 2, ... until one signs. Fails with "Stark private key is
// outside the valid range" or "Stark message hash is outside the signing
// range". The same key and hash always give the same signature.
Result<Signature> sign(const Felt& private_key, const Felt& message_hash);

// True when (r, s) is a signature of the hash by the key whose public key is
// given; false for any malformed input (out-of-range values, or a public key
// that is no curve point's x coordinate).
bool verify(const Felt& public_key, const Felt& message_hash, const Signature& signature) noexcept;

// ---------------------------------------------------------------------------
// SNIP-12 typed data, revision 1

// Keccak-256 of the bytes with the top six bits cleared (a 250-bit value).
Felt starknet_keccak(std::span<const std::uint8_t> bytes) noexcept;
Felt starknet_keccak(std::string_view text) noexcept;

// At most 31 ASCII bytes, read as a big-endian number. Fails with
// "invalid Starknet short string: {}" (the text).
Result<Felt> short_string(std::string_view text);

struct StarknetDomain {
    std::string_view name;
    std::string_view version;
    std::string_view chain_id;
    std::uint32_t revision = 1;
};

// The type hash of the revision 1 domain:
// starknet_keccak("\"StarknetDomain\"(\"name\":\"shortstring\",\"version\":\"shortstring\",
// \"chainId\":\"shortstring\",\"revision\":\"shortstring\")").
const Felt& domain_type_hash() noexcept;

// Poseidon of (domain type hash, short strings of name, version and chain id,
// revision as the number itself). Fails on the first text that is not a
// short string, in that order. Every text is taken as a short string, also
// one that spells a number ("1" is 0x31), where wallet libraries would read
// the number instead.
Result<Felt> domain_hash(const StarknetDomain& domain);

// Poseidon of (short string "StarkNet Message", domain hash, account,
// struct hash): the hash an account signs.
Felt typed_message_hash(const Felt& domain_hash, const Felt& account, const Felt& struct_hash) noexcept;

}  // namespace vorn::stark
