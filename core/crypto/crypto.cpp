#include "crypto/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/hmac.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "encoding/encoding.hpp"

namespace vorn::crypto {
namespace {

// Text of the most recent OpenSSL error, for the (unreachable in practice)
// failure of the HMAC primitive.
std::string openssl_reason() {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "HMAC computation failed";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

// OpenSSL wants a non-null pointer even for empty input.
const std::uint8_t kEmpty = 0;

// The key as HMAC uses it. A key longer than the hash block is replaced by
// its digest (RFC 2104); doing it here keeps every key length within the int
// OpenSSL takes. `digest` holds that digest, which the caller clears.
struct HmacKeyBytes {
    const std::uint8_t* data;
    std::size_t size;
};

Result<HmacKeyBytes> hmac_key_bytes(const EVP_MD* md, Bytes key, std::uint8_t (&digest)[EVP_MAX_MD_SIZE]) {
    if (key.size() <= static_cast<std::size_t>(EVP_MD_get_block_size(md))) {
        return HmacKeyBytes{key.empty() ? &kEmpty : key.data(), key.size()};
    }
    unsigned int digest_len = 0;
    if (EVP_Digest(key.data(), key.size(), digest, &digest_len, md, nullptr) != 1) {
        return fail_message(openssl_reason());
    }
    return HmacKeyBytes{digest, digest_len};
}

template <std::size_t N>
Result<std::array<std::uint8_t, N>> hmac(const EVP_MD* md, Bytes key, Bytes message) {
    std::array<std::uint8_t, N> out{};
    std::uint8_t key_digest[EVP_MAX_MD_SIZE];
    auto k = hmac_key_bytes(md, key, key_digest);
    if (!k) return fail(std::move(k.error()));
    unsigned int len = 0;
    const std::uint8_t* msg_ptr = message.empty() ? &kEmpty : message.data();
    std::uint8_t* ok = HMAC(md, k->data, static_cast<int>(k->size), msg_ptr, message.size(), out.data(), &len);
    OPENSSL_cleanse(key_digest, sizeof key_digest);
    if (ok == nullptr || len != N) return fail_message(openssl_reason());
    return out;
}

// OpenSSL's HMAC implementation, looked up once for the process.
EVP_MAC* hmac_algorithm() {
    static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

}  // namespace

Result<std::string> uuid_v4() {
    std::array<std::uint8_t, 16> b{};
    if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
        ERR_clear_error();
        return fail(VornError::runtime("secure random source failed"));
    }
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC variant
    const std::string hex = encoding::hex_lower(b);
    std::string out;
    out.reserve(36);
    out.append(hex, 0, 8).append(1, '-').append(hex, 8, 4).append(1, '-').append(hex, 12, 4).append(1, '-');
    out.append(hex, 16, 4).append(1, '-').append(hex, 20, 12);
    return out;
}

Result<std::array<std::uint8_t, 32>> hmac_sha256(Bytes key, Bytes message) {
    return hmac<32>(EVP_sha256(), key, message);
}

Result<std::string> hmac_sha256_hex(Bytes key, Bytes message) {
    VORN_TRY(mac, hmac_sha256(key, message));
    return encoding::hex_lower(mac);
}

Result<std::string> hmac_sha256_base64(Bytes key, Bytes message) {
    VORN_TRY(mac, hmac_sha256(key, message));
    return encoding::base64_standard(mac);
}

Result<std::array<std::uint8_t, 64>> hmac_sha512(Bytes key, Bytes message) {
    return hmac<64>(EVP_sha512(), key, message);
}

Result<std::string> hmac_sha512_base64(Bytes key, Bytes message) {
    VORN_TRY(mac, hmac_sha512(key, message));
    return encoding::base64_standard(mac);
}

std::array<std::uint8_t, 32> sha256(Bytes data) {
    std::array<std::uint8_t, 32> out{};
    static const std::uint8_t empty = 0;
    SHA256(data.empty() ? &empty : data.data(), data.size(), out.data());
    return out;
}

// ---------------------------------------------------------------------------
// Prepared HMAC-SHA256 keys

struct HmacSha256Key::Impl {
    // Keyed and never updated: each message works on a copy. OpenSSL clears
    // the key's state when the context is freed.
    EVP_MAC_CTX* ctx = nullptr;
    ~Impl() { EVP_MAC_CTX_free(ctx); }
};

HmacSha256Key::HmacSha256Key(Bytes key) {
    // A key that cannot be prepared (no memory, an OpenSSL without its HMAC)
    // is left unprepared: sign() then fails with OpenSSL's reason, as the
    // one-shot function does.
    EVP_MAC* mac = hmac_algorithm();
    auto impl = std::make_shared<Impl>();
    impl->ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    if (!impl->ctx) {
        ERR_clear_error();
        return;
    }
    std::uint8_t key_digest[EVP_MAX_MD_SIZE];
    auto k = hmac_key_bytes(EVP_sha256(), key, key_digest);
    char digest_name[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
                                 OSSL_PARAM_construct_end()};
    const bool ok = k && EVP_MAC_init(impl->ctx, k->data, k->size, params) == 1;
    OPENSSL_cleanse(key_digest, sizeof key_digest);
    if (!ok) {
        ERR_clear_error();
        return;
    }
    impl_ = std::move(impl);
}

Result<std::array<std::uint8_t, 32>> HmacSha256Key::sign(Bytes message) const {
    std::array<std::uint8_t, 32> out{};
    EVP_MAC_CTX* ctx = impl_ ? EVP_MAC_CTX_dup(impl_->ctx) : nullptr;
    std::size_t len = 0;
    const bool ok = ctx && EVP_MAC_update(ctx, message.empty() ? &kEmpty : message.data(), message.size()) == 1 &&
                    EVP_MAC_final(ctx, out.data(), &len, out.size()) == 1 && len == out.size();
    EVP_MAC_CTX_free(ctx);
    if (!ok) return fail_message(openssl_reason());
    return out;
}

Result<std::string> HmacSha256Key::sign_hex(Bytes message) const {
    VORN_TRY(mac, sign(message));
    return encoding::hex_lower(mac);
}

Result<std::string> HmacSha256Key::sign_base64(Bytes message) const {
    VORN_TRY(mac, sign(message));
    return encoding::base64_standard(mac);
}

// ---------------------------------------------------------------------------
// Ed25519

struct Ed25519Key::Impl {
    // OpenSSL clears the private key when the last reference goes.
    EVP_PKEY* key = nullptr;
    std::array<std::uint8_t, 32> public_key{};
    ~Impl() { EVP_PKEY_free(key); }
};

Result<Ed25519Key> Ed25519Key::from_seed(Bytes seed) {
    if (seed.size() != 32) return fail_message("Ed25519 seed must contain exactly 32 bytes");
    auto impl = std::make_shared<Impl>();
    impl->key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size());
    std::size_t len = impl->public_key.size();
    if (!impl->key || EVP_PKEY_get_raw_public_key(impl->key, impl->public_key.data(), &len) != 1 || len != 32) {
        ERR_clear_error();
        return fail(VornError::runtime("Ed25519 key could not be built"));
    }
    return Ed25519Key(std::move(impl));
}

Result<std::array<std::uint8_t, 64>> Ed25519Key::sign(Bytes message) const {
    std::array<std::uint8_t, 64> sig{};
    std::size_t len = sig.size();
    static const std::uint8_t empty = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, impl_->key) == 1 &&
                    EVP_DigestSign(ctx, sig.data(), &len, message.empty() ? &empty : message.data(), message.size()) == 1 &&
                    len == sig.size();
    EVP_MD_CTX_free(ctx);
    if (!ok) {
        ERR_clear_error();
        return fail(VornError::runtime("Ed25519 signing failed"));
    }
    return sig;
}

const std::array<std::uint8_t, 32>& Ed25519Key::public_key() const noexcept { return impl_->public_key; }

}  // namespace vorn::crypto
