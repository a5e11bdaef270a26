#include "ethereum/eip712.hpp"

#include <cstring>

#include "ethereum/ethereum.hpp"

namespace vorn::ethereum {

Hash32 keccak_text(std::string_view text) noexcept {
    return keccak256({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

Hash32 eip712_domain_separator(std::string_view name, std::string_view version, std::uint64_t chain_id,
                               std::span<const std::uint8_t, 20> verifying_contract) noexcept {
    static const Hash32 type_hash =
        keccak_text("EIP712Domain(string name,string version,uint256 chainId,address verifyingContract)");
    std::uint8_t buf[160] = {};
    std::memcpy(buf, type_hash.data(), 32);
    const Hash32 name_hash = keccak_text(name);
    const Hash32 version_hash = keccak_text(version);
    std::memcpy(buf + 32, name_hash.data(), 32);
    std::memcpy(buf + 64, version_hash.data(), 32);
    for (int i = 0; i < 8; ++i) buf[127 - i] = static_cast<std::uint8_t>(chain_id >> (8 * i));
    std::memcpy(buf + 140, verifying_contract.data(), 20);
    return keccak256(buf);
}

Hash32 eip712_digest(const Hash32& domain_separator, const Hash32& struct_hash) noexcept {
    std::uint8_t buf[66];
    buf[0] = 0x19;
    buf[1] = 0x01;
    std::memcpy(buf + 2, domain_separator.data(), 32);
    std::memcpy(buf + 34, struct_hash.data(), 32);
    return keccak256(buf);
}

}  // namespace vorn::ethereum
