#pragma once
// The stateless machinery under every Lighter transaction: attribute pairs,
// the payload signature, private-key normalisation and selection, public-key
// text, the expiry clocks, the random signing nonce, auth tokens and form
// encoding. The curve, hash and Schnorr signature are lighter_crypto's.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "json/value.hpp"
#include "lighter_crypto/lighter_crypto.hpp"

namespace vorn::exchanges::lighter {

using Key40 = std::array<std::uint8_t, 40>;
// The configured private keys by API key index.
using PrivateKeys = std::map<std::uint64_t, Key40>;
// The hashed elements of a transaction: signed values are sign-extended,
// unsigned ones zero-extended; the low 64 bits of each are hashed.
using Elements = std::vector<__int128>;
using Attributes = std::vector<lighter_crypto::Attribute>;

// One signed transaction: its type code, the signed JSON text (with "Sig"
// and "L2TxAttributes") and the hash that was signed, in 80 lowercase
// hexadecimal digits.
struct LighterSignedTransaction {
    std::uint64_t tx_type = 0;
    std::string tx_info;
    std::string tx_hash;
};

namespace signing {

inline constexpr std::uint64_t kTxExpiryMs = 590000;
inline constexpr std::uint64_t kOrderExpiryMs = 2419200000;  // 28 days
inline constexpr std::uint64_t kDefaultAuthLifetimeSecs = 600;
inline constexpr std::uint64_t kAnyApiKeyIndex = 255;
inline constexpr std::uint64_t kNoCancelAllMarket = 255;

// The attribute pairs in key order, each present only when its setting
// differs from the default; the range and combination rules first.
Result<Attributes> attributes(std::uint64_t integrator_account_index, std::uint64_t integrator_taker_fee,
                              std::uint64_t integrator_maker_fee, std::uint64_t skip_nonce,
                              std::uint64_t cancel_all_market_index, std::uint64_t self_trade_behavior_mode,
                              std::uint64_t self_trade_equality_mode);

// Signs the elements and pairs with a fresh signing nonce and completes the
// payload with "Sig" (replacing a member of that name in place) and
// "L2TxAttributes".
Result<LighterSignedTransaction> sign_payload(std::uint64_t tx_type, const Elements& elements,
                                              const json::Value& payload, const Attributes& pairs, const Key40& key);
// The same with a given signing nonce (40 bytes).
Result<LighterSignedTransaction> sign_payload_with_nonce(std::uint64_t tx_type, const Elements& elements,
                                                         const json::Value& payload, const Attributes& pairs,
                                                         const Key40& key, const Key40& nonce);

// Index 255: the only configured key, else "Lighter API key index is
// ambiguous."; another index: its key, else "Lighter API key index {} is not
// configured.".
Result<const Key40*> private_key_for(const PrivateKeys& keys, std::uint64_t index);

// An optional "0x", then 80 hexadecimal digits of a valid scalar. The errors
// name a bad digit's position only, never the text of the key.
Result<Key40> normalize_private_key(std::string_view text);

// The 80 lowercase hexadecimal digits of the key's public key.
Result<std::string> public_key_hex(const Key40& key);

// "expiry:account:index:signature" with expiry = now (seconds) + lifetime
// (600 when none).
Result<std::string> create_auth_token(std::uint64_t account_index, std::uint64_t api_key_index, const Key40& key,
                                      std::optional<std::uint64_t> lifetime_secs);

Result<std::uint64_t> unix_timestamp_ms();
Result<std::uint64_t> expiry_ms();        // now + 590000
Result<std::uint64_t> order_expiry_ms();  // now + 28 days

// 40 bytes from the secure random source that read as a non-zero scalar.
Result<Key40> random_scalar_bytes();

// application/x-www-form-urlencoded text of the pairs in order.
std::string encode_params(const Params& pairs);

}  // namespace signing
}  // namespace vorn::exchanges::lighter
