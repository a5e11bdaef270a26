#pragma once
// Hyperliquid L1 action signing: an EIP-712 "Agent" message in the
// "Exchange" domain (chain id 1337) whose connection id is the Keccak-256 of
// the action's MessagePack bytes, the nonce, the vault and the expiry,
// signed with secp256k1 (deterministic nonce, low s).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::hyperliquid::signing {

struct HyperliquidSignature {
    std::string r;  // "0x" + 64 lower-case hexadecimal digits
    std::string s;
    std::uint8_t v = 27;  // 27 or 28

    // {"r": r, "s": s, "v": v}
    json::Value to_json() const;
};

using PrivateKey = std::array<std::uint8_t, 32>;

// Hexadecimal text, an optional lower-case "0x", 32 bytes.
Result<PrivateKey> parse_private_key(std::string_view text);

// The Keccak-256 connection id of an action's MessagePack bytes.
std::array<std::uint8_t, 32> connection_id(std::string_view action, std::uint64_t nonce,
                                           std::span<const std::uint8_t> vault, std::optional<std::uint64_t> expires_after);

Result<HyperliquidSignature> hyperliquid_signature(std::string_view action, std::uint64_t nonce,
                                                   std::optional<std::string_view> vault_address,
                                                   std::optional<std::uint64_t> expires_after, bool testnet,
                                                   const PrivateKey& private_key);

// The URL query of a GET: members without null values, sorted by name, each
// value rendered by python_value, form-encoded.
std::string encode_query(const json::Object& object);
// A JSON value as the text of a Python literal.
std::string python_value(const json::Value& value);

}  // namespace vorn::exchanges::hyperliquid::signing
