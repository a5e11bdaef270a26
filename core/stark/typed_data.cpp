#include <string>

#include "ethereum/ethereum.hpp"
#include "stark/stark.hpp"

namespace vorn::stark {

Felt starknet_keccak(std::span<const std::uint8_t> bytes) noexcept {
    auto digest = ethereum::keccak256(bytes);
    digest[0] &= 0x03;  // keep the low 250 bits
    // Below 2^250 < p, so this cannot fail.
    return *Felt::from_bytes_be(digest);
}

Felt starknet_keccak(std::string_view text) noexcept {
    return starknet_keccak(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<Felt> short_string(std::string_view text) {
    if (text.size() > 31) return fail_message("invalid Starknet short string: " + std::string(text));
    Limbs v{};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) return fail_message("invalid Starknet short string: " + std::string(text));
        const std::size_t byte = text.size() - 1 - i;  // position from the least significant byte
        v[byte / 8] |= std::uint64_t{c} << (8 * (byte % 8));
    }
    // At most 248 bits: below p.
    return Felt::from_canonical(v);
}

const Felt& domain_type_hash() noexcept {
    static const Felt hash = starknet_keccak(
        "\"StarknetDomain\"(\"name\":\"shortstring\",\"version\":\"shortstring\",\"chainId\":\"shortstring\","
        "\"revision\":\"shortstring\")");
    return hash;
}

Result<Felt> domain_hash(const StarknetDomain& domain) {
    VORN_TRY(name, short_string(domain.name));
    VORN_TRY(version, short_string(domain.version));
    VORN_TRY(chain_id, short_string(domain.chain_id));
    const Felt parts[] = {domain_type_hash(), name, version, chain_id, Felt::from_u64(domain.revision)};
    return poseidon_hash_many(parts);
}

Felt typed_message_hash(const Felt& domain_hash, const Felt& account, const Felt& struct_hash) noexcept {
    static const Felt prefix = *short_string("StarkNet Message");
    const Felt parts[] = {prefix, domain_hash, account, struct_hash};
    return poseidon_hash_many(parts);
}

}  // namespace vorn::stark
