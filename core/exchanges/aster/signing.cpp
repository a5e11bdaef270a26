/*
 * Builds the signature Aster expects on a message text and reads hexadecimal private keys.
 * message_digest puts the fixed type hash beside the keccak hash of the message, hashes that pair
 * into a struct hash and joins it with the domain separator. sign_message signs that digest and
 * writes r, s and v as hexadecimal text. sign_message_hex_key runs parse_private_key, signs, then
 * wipes its local key copy. The domain separator and type hash are computed on first use and
 * reused by every later call.
 */
#include "exchanges/aster/signing.hpp"

#include <cstring>
#include <vector>

#include "crypto/crypto.hpp"
#include "encoding/encoding.hpp"
#include "ethereum/eip712.hpp"
#include "ethereum/ethereum.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::aster::signing {
namespace {

using Hash = std::array<std::uint8_t, 32>;

// The "AsterSignTransaction" domain: version "1", chain id 1666, a zero
// verifying contract. Fixed, so computed once.
const Hash& domain_separator() {
    // A function-local static, so the separator is built on the first call and every call after
    // that returns the same 32 bytes; the language makes that first initialization run once even
    // when threads race.
    static const Hash separator = [] {
        const std::array<std::uint8_t, 20> zero{};
        return ethereum::eip712_domain_separator("AsterSignTransaction", "1", 1666, zero);
    }();
    return separator;
}

const Hash& message_type_hash() {
    static const Hash hash = ethereum::keccak_text("Message(string msg)");
    return hash;
}

}  // namespace

std::array<std::uint8_t, 32> message_digest(std::string_view message) {
    // EIP-712 encodes a string member by its keccak hash, so the struct data is a fixed 64 bytes:
    // type hash, then message hash. Messages of any length give the same layout.
    std::uint8_t struct_buf[64];
    std::memcpy(struct_buf, message_type_hash().data(), 32);
    Hash msg_hash = ethereum::keccak_text(message);
    std::memcpy(struct_buf + 32, msg_hash.data(), 32);
    return ethereum::eip712_digest(domain_separator(), ethereum::keccak256(struct_buf));
}

Result<std::string> sign_message(std::string_view message, std::span<const std::uint8_t, 32> private_key) {
    Hash digest = message_digest(message);
    VORN_TRY(sig, ethereum::recoverable_sign(digest, private_key));
    std::uint8_t raw[65];
    std::memcpy(raw, sig.r.data(), 32);
    std::memcpy(raw + 32, sig.s.data(), 32);
    // v is the recovery id plus 27, so id 0 becomes 27 and id 1 becomes 28; the 65 raw bytes
    // become 130 hexadecimal digits after "0x".
    raw[64] = static_cast<std::uint8_t>(sig.recovery_id + 27);
    std::string out = "0x";
    out += encoding::hex_lower(raw);
    return out;
}

Result<std::array<std::uint8_t, 32>> parse_private_key(std::string_view private_key_hex) {
    // Only a lowercase "0x" is stripped, so text starting "0X" keeps those characters and fails
    // the hexadecimal decode.
    if (private_key_hex.size() >= 2 && private_key_hex.substr(0, 2) == "0x") private_key_hex.remove_prefix(2);
    auto key = encoding::hex_decode(private_key_hex, encoding::HexText::Secret);
    if (!key) return fail_message("invalid Aster private key: " + key.error().text());
    // The decoded bytes are wiped before the length error returns. The error carries only the byte
    // count, e.g. 31 bytes from 62 digits gives "got 31".
    if (key->size() != 32) {
        std::size_t n = key->size();
        crypto::secure_wipe(*key);
        return fail_message("Aster private key must contain 32 bytes, got " + std::to_string(n));
    }
    std::array<std::uint8_t, 32> k{};
    std::memcpy(k.data(), key->data(), 32);
    crypto::secure_wipe(*key);
    return k;
}

Result<std::string> sign_message_hex_key(std::string_view message, std::string_view private_key_hex) {
    VORN_TRY(k, parse_private_key(private_key_hex));
    auto sig = sign_message(message, k);
    // The key copy is wiped after signing whether signing succeeded or failed, because the result
    // is held in sig and returned only afterwards.
    crypto::secure_wipe(k);
    return sig;
}

std::string encode_params(const Params& params) { return url::form_encode_pairs(params); }

}  // namespace vorn::exchanges::aster::signing
