#include "exchanges/lighter/signing.hpp"

#include <chrono>
#include <cstring>

#include <openssl/err.h>
#include <openssl/rand.h>

#include "crypto/crypto.hpp"
#include "encoding/encoding.hpp"
#include "error/text.hpp"
#include "kit/exchange_http_client.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::lighter::signing {

Result<Attributes> attributes(std::uint64_t integrator_account_index, std::uint64_t integrator_taker_fee,
                              std::uint64_t integrator_maker_fee, std::uint64_t skip_nonce,
                              std::uint64_t cancel_all_market_index, std::uint64_t self_trade_behavior_mode,
                              std::uint64_t self_trade_equality_mode) {
    if (integrator_account_index > 281474976710654ULL) {
        return fail_message("Lighter integrator_account_index is outside the valid range");
    }
    if (integrator_taker_fee > 1000000 || integrator_maker_fee > 1000000) {
        return fail_message("Lighter integrator fees must be between 0 and 1000000");
    }
    const bool fees = integrator_taker_fee != 0 || integrator_maker_fee != 0;
    if (integrator_account_index == 0 && fees) {
        return fail_message("Lighter integrator_account_index is required for non-zero integrator fees");
    }
    if (skip_nonce > 1) return fail_message("Lighter skip_nonce must be 0 or 1");
    if (cancel_all_market_index >= 32768) return fail_message("Lighter cancel_all_market_index must be between 0 and 32767");
    if (self_trade_behavior_mode > 3) return fail_message("Lighter self_trade_behavior_mode must be between 0 and 3");
    if (self_trade_equality_mode > 1) return fail_message("Lighter self_trade_equality_mode must be 0 or 1");
    if (fees && (self_trade_behavior_mode != 0 || self_trade_equality_mode != 0)) {
        return fail_message("Lighter self-trade settings cannot be combined with non-zero integrator fees");
    }
    if (self_trade_behavior_mode == 3 && self_trade_equality_mode == 1) {
        return fail_message("Lighter self-trade reduce mode cannot use master-account equality");
    }
    Attributes out;
    if (integrator_account_index != 0) out.emplace_back(1, integrator_account_index);
    if (integrator_taker_fee != 0) out.emplace_back(2, integrator_taker_fee);
    if (integrator_maker_fee != 0) out.emplace_back(3, integrator_maker_fee);
    if (skip_nonce == 1) out.emplace_back(4, 1);
    if (cancel_all_market_index != kNoCancelAllMarket) out.emplace_back(5, cancel_all_market_index);
    if (self_trade_behavior_mode != 0) out.emplace_back(6, self_trade_behavior_mode);
    if (self_trade_equality_mode != 0) out.emplace_back(7, 1);
    return out;
}

Result<LighterSignedTransaction> sign_payload_with_nonce(std::uint64_t tx_type, const Elements& elements,
                                                         const json::Value& payload, const Attributes& pairs,
                                                         const Key40& key, const Key40& nonce) {
    const std::string bytes = payload.dump();
    VORN_TRY(signed_payload, lighter_crypto::sign_transaction_payload(elements, pairs, crypto::as_bytes(bytes), key, nonce));
    return LighterSignedTransaction{tx_type, std::move(signed_payload.payload), encoding::hex_lower(signed_payload.hash)};
}

Result<LighterSignedTransaction> sign_payload(std::uint64_t tx_type, const Elements& elements,
                                              const json::Value& payload, const Attributes& pairs, const Key40& key) {
    VORN_TRY(nonce, random_scalar_bytes());
    return sign_payload_with_nonce(tx_type, elements, payload, pairs, key, nonce);
}

Result<const Key40*> private_key_for(const PrivateKeys& keys, std::uint64_t index) {
    if (index == kAnyApiKeyIndex) {
        if (keys.size() == 1) return &keys.begin()->second;
        return fail_message("Lighter API key index is ambiguous.");
    }
    auto it = keys.find(index);
    if (it == keys.end()) return fail_message(fill("Lighter API key index {} is not configured.", std::to_string(index)));
    return &it->second;
}

Result<Key40> normalize_private_key(std::string_view text) {
    if (text.size() >= 2 && text.substr(0, 2) == "0x") text.remove_prefix(2);
    // A secret: the decoder's reason names a bad digit's position only.
    auto bytes = encoding::hex_decode(text, encoding::HexText::Secret);
    if (!bytes) return fail_message(fill("Lighter API private key must be hexadecimal: {}", bytes.error().text()));
    if (bytes->size() != 40) return fail_message("Lighter API private key must contain exactly 40 bytes.");
    Key40 key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    VORN_TRY_VOID(lighter_crypto::private_key_from_bytes(key));
    return key;
}

Result<std::string> public_key_hex(const Key40& key) {
    VORN_TRY(scalar, lighter_crypto::private_key_from_bytes(key));
    VORN_TRY(bytes, lighter_crypto::public_key_bytes(scalar));
    return encoding::hex_lower(bytes);
}

Result<std::string> create_auth_token(std::uint64_t account_index, std::uint64_t api_key_index, const Key40& key,
                                      std::optional<std::uint64_t> lifetime_secs) {
    VORN_TRY(now_ms, unix_timestamp_ms());
    const std::uint64_t expiry = now_ms / 1000 + lifetime_secs.value_or(kDefaultAuthLifetimeSecs);
    VORN_TRY(nonce, random_scalar_bytes());
    return lighter_crypto::auth_token(expiry, account_index, api_key_index, key, nonce);
}

Result<std::uint64_t> unix_timestamp_ms() { return exchange::unix_timestamp_ms(); }

Result<std::uint64_t> expiry_ms() {
    VORN_TRY(now, unix_timestamp_ms());
    return now + kTxExpiryMs;
}

Result<std::uint64_t> order_expiry_ms() {
    VORN_TRY(now, unix_timestamp_ms());
    return now + kOrderExpiryMs;
}

Result<Key40> random_scalar_bytes() {
    for (int attempt = 0; attempt < 8; ++attempt) {
        Key40 bytes{};
        if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
            const unsigned long code = ERR_get_error();
            char text[256] = "the secure random source failed";
            if (code != 0) ERR_error_string_n(code, text, sizeof text);
            return fail(VornError::runtime(text));
        }
        if (lighter_crypto::scalar_from_bytes(bytes, "Lighter nonce scalar")) return bytes;
    }
    return fail(VornError::runtime("failed to generate a valid Lighter nonce scalar"));
}

std::string encode_params(const Params& pairs) { return url::form_encode_pairs(pairs); }

}  // namespace vorn::exchanges::lighter::signing
