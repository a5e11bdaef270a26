#pragma once
// EIP-712 typed-data hashing: the domain separator of the standard
// EIP712Domain(string name,string version,uint256 chainId,address
// verifyingContract) struct and the final digest
// keccak256(0x19 0x01 || domain separator || struct hash).

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vorn::ethereum {

using Hash32 = std::array<std::uint8_t, 32>;

// keccak256 of the text's UTF-8 bytes.
Hash32 keccak_text(std::string_view text) noexcept;

Hash32 eip712_domain_separator(std::string_view name, std::string_view version, std::uint64_t chain_id,
                               std::span<const std::uint8_t, 20> verifying_contract) noexcept;

Hash32 eip712_digest(const Hash32& domain_separator, const Hash32& struct_hash) noexcept;

}  // namespace vorn::ethereum
