/*
 * Builds and signs the legacy request message. timestamp_ns gives the value callers put both in
 * the message and in X-Timestamp, and legacy_signing_message lays out timestamp, action and
 * key-sorted JSON. sign_hex signs that text with the key that signing_key derives from a 32-byte
 * hex seed.
 */
#include "exchanges/arcus/signing.hpp"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>

#include "encoding/encoding.hpp"

namespace vorn::exchanges::arcus::signing {

Result<std::uint64_t> timestamp_ns() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    if (ns < 0) return fail(VornError::runtime("system clock is before 1970"));
    // A signed 64-bit count of nanoseconds always fits the unsigned range.
    return static_cast<std::uint64_t>(ns);
}

Result<std::string> legacy_signing_message(std::uint64_t timestamp, std::string_view action,
                                           const json::Object& params) {
    // Sorts indices, not entries, so the object is untouched, and stable_sort keeps duplicate keys
    // in their given order. Example: timestamp 17, action "setLeverage", keys leverage then
    // address give 17setLeverage{"address":...,"leverage":...}.
    std::vector<std::size_t> order(params.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return params.key(a) < params.key(b); });
    std::string out = std::to_string(timestamp);
    out += action;
    out.push_back('{');
    bool first = true;
    for (std::size_t i : order) {
        if (!first) out.push_back(',');
        first = false;
        json::write_string(out, params.key(i));
        out.push_back(':');
        params.value(i).dump_to(out);
    }
    out.push_back('}');
    return out;
}

Result<crypto::Ed25519Key> signing_key(std::string_view secret) {
    while (secret.starts_with("0x")) secret.remove_prefix(2);
    auto seed = encoding::hex_decode(secret, encoding::HexText::Secret);
    if (!seed) return fail_message("invalid Arcus API secret hex");
    // The decoded seed is wiped on the wrong-length path and right after the key is made.
    if (seed->size() != 32) {
        crypto::secure_wipe(*seed);
        return fail_message("Arcus API secret must be 32 bytes");
    }
    auto key = crypto::Ed25519Key::from_seed(*seed);
    crypto::secure_wipe(*seed);
    return key;
}

Result<std::string> sign_hex(const crypto::Ed25519Key& key, std::string_view message) {
    VORN_TRY(signature, key.sign(message));
    return encoding::hex_lower(signature);
}

std::string public_key_hex(const crypto::Ed25519Key& key) { return encoding::hex_lower(key.public_key()); }

}  // namespace vorn::exchanges::arcus::signing
