#include <algorithm>
#include <string>

#include "crypto/crypto.hpp"
#include "encoding/encoding.hpp"
#include "json/value.hpp"
#include "lighter_crypto/lighter_crypto.hpp"

namespace vorn::lighter_crypto {
namespace {

Result<Scalar> reduce_nonzero(std::span<const std::uint8_t> bytes, std::string length_message,
                              std::string zero_message) {
    if (bytes.size() != 40) return fail_message(std::move(length_message));
    Scalar v = scalar_reduce(scalar_from_le_bytes(std::span<const std::uint8_t, 40>(bytes.data(), 40)));
    if (scalar_is_zero(v)) return fail_message(std::move(zero_message));
    return v;
}

}  // namespace

Result<Scalar> private_key_from_bytes(std::span<const std::uint8_t> bytes) {
    return reduce_nonzero(bytes, "Lighter API private key must contain exactly 40 bytes.",
                          "Lighter API private key must not reduce to zero.");
}

Result<Scalar> scalar_from_bytes(std::span<const std::uint8_t> bytes, std::string_view name) {
    return reduce_nonzero(bytes, std::string(name) + " must contain exactly 40 bytes.",
                          std::string(name) + " is outside the valid range.");
}

Result<Bytes40> public_key_bytes(const Scalar& x) {
    if (!scalar_in_range(x)) return fail_message("Lighter private scalar is outside the valid range.");
    return elements_to_bytes(generator_mul(x).encode());
}

Result<Signature> schnorr_sign_with_nonce(std::span<const std::uint8_t> message_hash, const Scalar& x,
                                          const Scalar& k) {
    if (message_hash.size() != 40) return fail_message("Lighter message hash must contain exactly 40 bytes.");
    if (!scalar_in_range(x)) return fail_message("Lighter private scalar is outside the valid range.");
    if (!scalar_in_range(k)) return fail_message("Lighter nonce scalar is outside the valid range.");

    Fp5 r_enc = generator_mul(k).encode();
    std::array<std::uint64_t, 10> pre{};
    for (int i = 0; i < 5; ++i) pre[i] = r_enc[i];
    for (std::size_t i = 0; i < 40; ++i) pre[5 + i / 8] |= std::uint64_t{message_hash[i]} << (8 * (i % 8));
    Bytes40 e_bytes = elements_to_bytes(poseidon_hash5(pre));

    // The challenge is used, and stored, as a canonical scalar below n.
    Scalar e = scalar_reduce(scalar_from_le_bytes(e_bytes));
    Scalar s = scalar_sub(k, scalar_mul(e, x));

    Signature sig{};
    Bytes40 s_bytes = scalar_to_le_bytes(s);
    Bytes40 e_out = scalar_to_le_bytes(e);
    std::copy(s_bytes.begin(), s_bytes.end(), sig.begin());
    std::copy(e_out.begin(), e_out.end(), sig.begin() + 40);
    return sig;
}

Bytes40 transaction_hash(std::span<const __int128> values, std::span<const Attribute> attributes) {
    std::vector<std::uint64_t> elems;
    elems.reserve(values.size());
    for (__int128 v : values) elems.push_back(static_cast<std::uint64_t>(static_cast<unsigned __int128>(v)));
    std::array<std::uint64_t, 5> d1 = poseidon_hash5(elems);
    if (attributes.empty()) return elements_to_bytes(d1);

    std::vector<Attribute> sorted(attributes.begin(), attributes.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const Attribute& a, const Attribute& b) { return a.first < b.first; });
    std::array<std::uint64_t, 8> attr_elems{};
    for (std::size_t i = 0; i < 4 && i < sorted.size(); ++i) {
        attr_elems[2 * i] = sorted[i].first;
        attr_elems[2 * i + 1] = sorted[i].second;
    }
    std::array<std::uint64_t, 5> d2 = poseidon_hash5(attr_elems);
    std::array<std::uint64_t, 10> both{};
    std::copy(d1.begin(), d1.end(), both.begin());
    std::copy(d2.begin(), d2.end(), both.begin() + 5);
    return elements_to_bytes(poseidon_hash5(both));
}

Result<std::array<std::uint64_t, 4>> grouped_order_hash(std::span<const OrderFields> orders) {
    if (orders.empty()) return fail_message("Lighter grouped orders must not be empty");
    std::array<std::uint64_t, 4> acc = poseidon_hash4(orders[0]);
    for (std::size_t i = 1; i < orders.size(); ++i) {
        std::array<std::uint64_t, 4> d = poseidon_hash4(orders[i]);
        std::array<std::uint64_t, 8> pair{};
        std::copy(acc.begin(), acc.end(), pair.begin());
        std::copy(d.begin(), d.end(), pair.begin() + 4);
        acc = poseidon_hash4(pair);
    }
    return acc;
}

Result<SignedPayload> sign_transaction_payload(std::span<const __int128> values,
                                               std::span<const Attribute> attributes,
                                               std::span<const std::uint8_t> payload,
                                               std::span<const std::uint8_t> private_key,
                                               std::span<const std::uint8_t> nonce) {
    Bytes40 h = transaction_hash(values, attributes);
    VORN_TRY(x, private_key_from_bytes(private_key));
    VORN_TRY(k, scalar_from_bytes(nonce, "Lighter nonce scalar"));
    VORN_TRY(sig, schnorr_sign_with_nonce(h, x, k));

    std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    VORN_TRY(doc, json::parse(text));
    json::Object* obj = doc.if_object();
    if (obj == nullptr) return fail_message("Lighter transaction payload must be a JSON object.");

    obj->insert_or_assign("Sig", json::Value(encoding::base64_standard(sig)));
    if (attributes.empty()) {
        obj->insert_or_assign("L2TxAttributes", json::Value(nullptr));
    } else {
        json::Object attrs;
        for (const Attribute& a : attributes) attrs.insert_or_assign(std::to_string(a.first), json::Value::from_u64(a.second));
        obj->insert_or_assign("L2TxAttributes", json::Value(std::move(attrs)));
    }
    return SignedPayload{doc.dump(), h};
}

Result<std::string> auth_token(std::uint64_t expiry, std::uint64_t account_index, std::uint64_t api_key_index,
                               std::span<const std::uint8_t> private_key, std::span<const std::uint8_t> nonce) {
    std::string message = std::to_string(expiry) + ":" + std::to_string(account_index) + ":" + std::to_string(api_key_index);
    std::vector<std::uint64_t> elems = bytes_to_elements(crypto::as_bytes(message));
    Bytes40 h = poseidon_hash_bytes(elems);
    VORN_TRY(x, private_key_from_bytes(private_key));
    VORN_TRY(k, scalar_from_bytes(nonce, "Lighter nonce scalar"));
    VORN_TRY(sig, schnorr_sign_with_nonce(h, x, k));
    message.push_back(':');
    message += encoding::hex_lower(sig);
    return message;
}

}  // namespace vorn::lighter_crypto
