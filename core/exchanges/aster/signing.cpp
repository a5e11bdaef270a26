#include "exchanges/aster/signing.hpp"

#include <cstring>

#include "crypto/crypto.hpp"
#include "encoding/encoding.hpp"
#include "ethereum/ethereum.hpp"

namespace vorn::exchanges::aster::signing {
namespace {

using Hash = std::array<std::uint8_t, 32>;

Hash keccak_text(std::string_view text) {
    return ethereum::keccak256(crypto::as_bytes(text));
}

// keccak256 of the EIP712Domain struct: type hash, name, version, chain id
// 1666 and a verifying contract of zero. Fixed, so computed once.
const Hash& domain_separator() {
    static const Hash separator = [] {
        std::uint8_t buf[160] = {};
        Hash type_hash = keccak_text("EIP712Domain(string name,string version,uint256 chainId,address verifyingContract)");
        Hash name_hash = keccak_text("AsterSignTransaction");
        Hash version_hash = keccak_text("1");
        std::memcpy(buf, type_hash.data(), 32);
        std::memcpy(buf + 32, name_hash.data(), 32);
        std::memcpy(buf + 64, version_hash.data(), 32);
        buf[126] = 1666 >> 8;
        buf[127] = 1666 & 0xFF;
        // bytes 128..159: the zero verifying contract
        return ethereum::keccak256(buf);
    }();
    return separator;
}

const Hash& message_type_hash() {
    static const Hash hash = keccak_text("Message(string msg)");
    return hash;
}

}  // namespace

std::array<std::uint8_t, 32> message_digest(std::string_view message) {
    std::uint8_t struct_buf[64];
    std::memcpy(struct_buf, message_type_hash().data(), 32);
    Hash msg_hash = keccak_text(message);
    std::memcpy(struct_buf + 32, msg_hash.data(), 32);
    Hash struct_hash = ethereum::keccak256(struct_buf);

    std::uint8_t digest_buf[66];
    digest_buf[0] = 0x19;
    digest_buf[1] = 0x01;
    std::memcpy(digest_buf + 2, domain_separator().data(), 32);
    std::memcpy(digest_buf + 34, struct_hash.data(), 32);
    return ethereum::keccak256(digest_buf);
}

Result<std::string> sign_message(std::string_view message, std::span<const std::uint8_t, 32> private_key) {
    Hash digest = message_digest(message);
    VORN_TRY(sig, ethereum::recoverable_sign(digest, private_key));
    std::uint8_t raw[65];
    std::memcpy(raw, sig.r.data(), 32);
    std::memcpy(raw + 32, sig.s.data(), 32);
    raw[64] = static_cast<std::uint8_t>(sig.recovery_id + 27);
    std::string out = "0x";
    out += encoding::hex_lower(raw);
    return out;
}

Result<std::string> sign_message_hex_key(std::string_view message, std::string_view private_key_hex) {
    if (private_key_hex.size() >= 2 && private_key_hex.substr(0, 2) == "0x") private_key_hex.remove_prefix(2);
    auto key = encoding::hex_decode(private_key_hex);
    if (!key) return fail_message("invalid Aster private key: " + key.error().text());
    if (key->size() != 32) {
        std::size_t n = key->size();
        crypto::secure_wipe(*key);
        return fail_message("Aster private key must contain 32 bytes, got " + std::to_string(n));
    }
    std::array<std::uint8_t, 32> k{};
    std::memcpy(k.data(), key->data(), 32);
    crypto::secure_wipe(*key);
    auto sig = sign_message(message, k);
    crypto::secure_wipe(k);
    return sig;
}

}  // namespace vorn::exchanges::aster::signing
