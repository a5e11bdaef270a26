#include <gtest/gtest.h>

#include <cstring>

#include "crypto/crypto.hpp"
#include "encoding/encoding.hpp"
#include "json/value.hpp"
#include "crypto_test_util.hpp"
#include "lighter_crypto/lighter_crypto.hpp"
#include "lighter_reference_curve.hpp"

using namespace vorn;
using namespace vorn::lighter_crypto;
using vorn_test::hex;
using vorn_test::unhex;

namespace {

std::vector<std::uint8_t> le40(std::uint64_t v) {
    std::vector<std::uint8_t> out(40, 0);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return out;
}

std::vector<std::uint8_t> order_plus(std::uint8_t extra) {
    auto n = lighter_ref::order();
    lighter_ref::U320 e{};
    e[0] = extra;
    auto v = lighter_ref::add_u320(n, e);
    return {v.begin(), v.end()};
}

std::vector<std::uint8_t> pseudo_bytes(std::string_view seed) {
    // 40 bytes derived from a label, for varied keys, nonces and messages.
    auto a = crypto::sha256(crypto::as_bytes(std::string(seed) + "/a"));
    auto b = crypto::sha256(crypto::as_bytes(std::string(seed) + "/b"));
    std::vector<std::uint8_t> out(a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.begin() + 8);
    return out;
}

lighter_ref::Pt reference_public_point(std::span<const std::uint8_t> private_key) {
    return lighter_ref::pmul(private_key, lighter_ref::generator());
}

Scalar scalar_of(std::span<const std::uint8_t> bytes) {
    return *scalar_from_bytes(bytes, "test scalar");
}

TEST(LighterCurve, GeneratorLiesOnTheCurve) {
    EXPECT_TRUE(lighter_ref::on_curve(lighter_ref::generator()));
    EXPECT_EQ(Point::generator().encode(), (Fp5{4, 0, 0, 0, 0}));
    EXPECT_EQ(Point::neutral().encode(), kFp5Zero);
}

TEST(LighterCurve, FixedBaseMultiplicationMatchesAffineModel) {
    const char* labels[] = {"k1", "k2", "k3"};
    std::vector<std::vector<std::uint8_t>> scalars = {le40(1), le40(2), le40(15), le40(16), le40(0x123456789ULL)};
    for (const char* l : labels) scalars.push_back(pseudo_bytes(l));
    auto n_minus_1 = lighter_ref::order();
    n_minus_1[0] -= 1;
    scalars.emplace_back(n_minus_1.begin(), n_minus_1.end());
    for (const auto& k : scalars) {
        SCOPED_TRACE(hex(k));
        Scalar s = scalar_reduce(scalar_from_le_bytes(std::span<const std::uint8_t, 40>(k.data(), 40)));
        auto ours = elements_to_bytes(generator_mul(s).encode());
        auto ref = lighter_ref::to_bytes(lighter_ref::encode(lighter_ref::pmul(k, lighter_ref::generator())));
        EXPECT_EQ(hex(ours), hex(ref));
    }
    // n * G is the neutral point.
    EXPECT_EQ(lighter_ref::encode(lighter_ref::pmul(lighter_ref::order(), lighter_ref::generator())), lighter_ref::F5{});
}

TEST(LighterCurve, CompleteAdditionHandlesDoublingAndNeutral) {
    Point g = Point::generator();
    EXPECT_EQ(g.add(g).encode(), g.double_().encode());
    EXPECT_EQ(g.add(Point::neutral()).encode(), g.encode());
    EXPECT_EQ(Point::neutral().add(Point::neutral()).encode(), kFp5Zero);
    const auto& table = generator_table();
    EXPECT_EQ(table[1][1].encode(), g.double_().double_().double_().double_().encode());
    EXPECT_EQ(table[0][15].encode(), generator_mul(Scalar{15, 0, 0, 0, 0}).encode());
}

TEST(LighterKeys, PublicKeysMatchTheOfficialSigner) {
    int keys = 0;
    for (const auto& row : vorn_test::read_vector_file("lighter_official_signer.txt")) {
        if (row[0] != "key") continue;
        ++keys;
        auto priv = unhex(row[1]);
        auto x = private_key_from_bytes(priv);
        ASSERT_TRUE(x.has_value());
        auto pub = public_key_bytes(*x);
        ASSERT_TRUE(pub.has_value());
        EXPECT_EQ(hex(*pub), row[2]);
        // The reference model agrees, so it can verify signatures below.
        EXPECT_EQ(hex(lighter_ref::to_bytes(lighter_ref::encode(reference_public_point(priv)))), row[2]);
    }
    EXPECT_EQ(keys, 16);
}

TEST(LighterSchnorr, OfficialSignerTokensVerifyAndStoreReducedChallenge) {
    std::vector<std::uint8_t> priv, pub;
    lighter_ref::Pt point;
    int tokens = 0, digests_at_least_order = 0;
    for (const auto& row : vorn_test::read_vector_file("lighter_official_signer.txt")) {
        if (row[0] == "key") {
            priv = unhex(row[1]);
            pub = unhex(row[2]);
            point = reference_public_point(priv);
            continue;
        }
        ++tokens;
        const std::string& token = row[4];
        std::string message = row[1] + ":" + row[2] + ":" + row[3];
        ASSERT_EQ(token.substr(0, message.size() + 1), message + ":");
        auto sig = unhex(token.substr(message.size() + 1));
        ASSERT_EQ(sig.size(), 80u);
        auto h = poseidon_hash_bytes(bytes_to_elements(crypto::as_bytes(message)));
        std::array<std::uint8_t, 40> pub40{};
        std::memcpy(pub40.data(), pub.data(), 40);
        auto verdict = lighter_ref::verify(pub40, point, h, sig);
        EXPECT_TRUE(verdict.valid) << token;
        digests_at_least_order += verdict.digest_at_least_order;
    }
    EXPECT_EQ(tokens, 64);
    // About half of the raw challenges are >= n, and the official signer
    // stored every one of them reduced (verify() insists on e < n).
    EXPECT_GT(digests_at_least_order, 0);
}

TEST(LighterSchnorr, OurSignaturesVerifyIncludingChallengesAboveTheOrder) {
    auto priv = pseudo_bytes("schnorr key");
    Scalar x = *private_key_from_bytes(priv);
    auto pub = *public_key_bytes(x);
    auto point = reference_public_point(priv);
    int above = 0, below = 0;
    for (int i = 1; i <= 24; ++i) {
        auto msg = pseudo_bytes("message " + std::to_string(i));
        Scalar k = scalar_of(pseudo_bytes("nonce " + std::to_string(i)));
        auto sig = schnorr_sign_with_nonce(msg, x, k);
        ASSERT_TRUE(sig.has_value());
        auto verdict = lighter_ref::verify(pub, point, msg, *sig);
        EXPECT_TRUE(verdict.valid) << i;
        (verdict.digest_at_least_order ? above : below) += 1;
        // Equal inputs, equal signature.
        EXPECT_EQ(*sig, *schnorr_sign_with_nonce(msg, x, k));
    }
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
}

TEST(LighterSchnorr, TamperedSignaturesFailTheReferenceVerifier) {
    // Guards the verifier itself: it must not accept everything.
    auto priv = pseudo_bytes("tamper key");
    Scalar x = *private_key_from_bytes(priv);
    auto pub = *public_key_bytes(x);
    auto point = reference_public_point(priv);
    auto msg = pseudo_bytes("tamper message");
    auto sig = *schnorr_sign_with_nonce(msg, x, scalar_of(pseudo_bytes("tamper nonce")));
    auto bad_s = sig;
    bad_s[0] ^= 1;
    auto bad_msg = msg;
    bad_msg[39] ^= 1;
    EXPECT_TRUE(lighter_ref::verify(pub, point, msg, sig).valid);
    EXPECT_FALSE(lighter_ref::verify(pub, point, msg, bad_s).valid);
    EXPECT_FALSE(lighter_ref::verify(pub, point, bad_msg, sig).valid);
}

TEST(LighterKeys, ScalarParsingAndErrors) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* key_error;    // private_key_from_bytes
        const char* nonce_error;  // scalar_from_bytes(..., "Lighter nonce scalar")
    };
    const Case cases[] = {
        {std::vector<std::uint8_t>(39, 1), "Lighter API private key must contain exactly 40 bytes.",
         "Lighter nonce scalar must contain exactly 40 bytes."},
        {std::vector<std::uint8_t>(41, 1), "Lighter API private key must contain exactly 40 bytes.",
         "Lighter nonce scalar must contain exactly 40 bytes."},
        {{}, "Lighter API private key must contain exactly 40 bytes.", "Lighter nonce scalar must contain exactly 40 bytes."},
        {std::vector<std::uint8_t>(40, 0), "Lighter API private key must not reduce to zero.",
         "Lighter nonce scalar is outside the valid range."},
        {order_plus(0), "Lighter API private key must not reduce to zero.", "Lighter nonce scalar is outside the valid range."},
        {le40(1), nullptr, nullptr},
        {std::vector<std::uint8_t>(40, 0xFF), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.bytes));
        auto key = private_key_from_bytes(c.bytes);
        auto nonce = scalar_from_bytes(c.bytes, "Lighter nonce scalar");
        ASSERT_EQ(key.has_value(), c.key_error == nullptr);
        ASSERT_EQ(nonce.has_value(), c.nonce_error == nullptr);
        if (c.key_error) {
            EXPECT_EQ(key.error().kind(), VornError::Kind::Message);
            EXPECT_EQ(key.error().text(), c.key_error);
            EXPECT_EQ(nonce.error().text(), c.nonce_error);
        }
    }
    // n + 1 is the key 1.
    EXPECT_EQ(*private_key_from_bytes(order_plus(1)), (Scalar{1, 0, 0, 0, 0}));
    // 2^320 - 1 reduces below n.
    Scalar big = *private_key_from_bytes(std::vector<std::uint8_t>(40, 0xFF));
    EXPECT_TRUE(scalar_in_range(big));
}

TEST(LighterKeys, RangeErrorsOfPublicKeyAndSignature) {
    const Scalar zero{}, n = scalar_order(), one{1, 0, 0, 0, 0};
    const auto msg40 = le40(7);
    const std::vector<std::uint8_t> msg32(32, 7);
    EXPECT_EQ(public_key_bytes(zero).error().text(), "Lighter private scalar is outside the valid range.");
    EXPECT_EQ(public_key_bytes(n).error().text(), "Lighter private scalar is outside the valid range.");
    struct Case {
        std::span<const std::uint8_t> msg;
        Scalar x, k;
        const char* error;
    };
    const Case cases[] = {
        {msg32, one, one, "Lighter message hash must contain exactly 40 bytes."},
        {msg32, zero, zero, "Lighter message hash must contain exactly 40 bytes."},
        {msg40, zero, one, "Lighter private scalar is outside the valid range."},
        {msg40, n, zero, "Lighter private scalar is outside the valid range."},
        {msg40, one, zero, "Lighter nonce scalar is outside the valid range."},
        {msg40, one, n, "Lighter nonce scalar is outside the valid range."},
    };
    for (const Case& c : cases) {
        auto sig = schnorr_sign_with_nonce(c.msg, c.x, c.k);
        ASSERT_FALSE(sig.has_value());
        EXPECT_EQ(sig.error().text(), c.error);
    }
}

TEST(LighterTransactionHash, PublishedVectorsAndAttributeRules) {
    const __int128 v123[] = {1, 2, 3};
    const Attribute one_attr[] = {{1, 2}};
    EXPECT_EQ(hex(transaction_hash(v123, one_attr)),
              "e130fbc06dc899a13fc445df1acee29f59eebe448a181e50f4f00f5b00d16317d825ab318fcbed91");
    // Without attributes: the plain digest of the values.
    EXPECT_EQ(hex(transaction_hash(v123, {})),
              "eba7ee38133f127ddaa119070a5c51d0c65bb35ab5c4b037df453847037f9081b13ba509cf216e2d");
    // Negative values enter as their low 64 bits, reduced once by p.
    const __int128 minus_one[] = {-1};
    const std::uint64_t fffffffe[] = {0xFFFFFFFEULL};
    EXPECT_EQ(transaction_hash(minus_one, {}), poseidon_hash_bytes(fffffffe));
    const __int128 wide[] = {(static_cast<__int128>(5) << 64) | 9};
    const std::uint64_t nine[] = {9};
    EXPECT_EQ(transaction_hash(wide, {}), poseidon_hash_bytes(nine));

    // Distinct keys: any order hashes the same.
    const Attribute a[] = {{5, 50}, {1, 10}, {3, 30}};
    const Attribute b[] = {{3, 30}, {5, 50}, {1, 10}};
    EXPECT_EQ(transaction_hash(v123, a), transaction_hash(v123, b));
    // Only the four smallest keys count.
    const Attribute five[] = {{9, 90}, {1, 10}, {4, 40}, {2, 20}, {3, 30}};
    const Attribute four[] = {{1, 10}, {2, 20}, {3, 30}, {4, 40}};
    const Attribute four_other_fifth[] = {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {8, 1}};
    EXPECT_EQ(transaction_hash(v123, five), transaction_hash(v123, four));
    EXPECT_EQ(transaction_hash(v123, five), transaction_hash(v123, four_other_fifth));
    // Equal keys keep their given order (stable sort).
    const Attribute eq1[] = {{2, 1}, {1, 0}, {2, 2}};
    const Attribute eq2[] = {{2, 2}, {1, 0}, {2, 1}};
    EXPECT_NE(transaction_hash(v123, eq1), transaction_hash(v123, eq2));
    const std::uint64_t expect_eq1[] = {1, 0, 2, 1, 2, 2, 0, 0};
    std::vector<std::uint64_t> values = {1, 2, 3};
    auto vd = poseidon_hash5(values);
    auto ad = poseidon_hash5(expect_eq1);
    std::vector<std::uint64_t> both(vd.begin(), vd.end());
    both.insert(both.end(), ad.begin(), ad.end());
    EXPECT_EQ(transaction_hash(v123, eq1), poseidon_hash_bytes(both));
}

TEST(LighterGroupedOrders, ChainsDigests) {
    EXPECT_EQ(grouped_order_hash({}).error().text(), "Lighter grouped orders must not be empty");
    OrderFields o1{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, o2{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, o3{};
    EXPECT_EQ(*grouped_order_hash(std::vector<OrderFields>{o1}), poseidon_hash4(o1));
    auto h1 = poseidon_hash4(o1), h2 = poseidon_hash4(o2), h3 = poseidon_hash4(o3);
    std::array<std::uint64_t, 8> p12{};
    std::copy(h1.begin(), h1.end(), p12.begin());
    std::copy(h2.begin(), h2.end(), p12.begin() + 4);
    auto acc = poseidon_hash4(p12);
    std::array<std::uint64_t, 8> p123{};
    std::copy(acc.begin(), acc.end(), p123.begin());
    std::copy(h3.begin(), h3.end(), p123.begin() + 4);
    EXPECT_EQ(*grouped_order_hash(std::vector<OrderFields>{o1, o2, o3}), poseidon_hash4(p123));
}

struct PayloadFixture {
    std::vector<std::uint8_t> key = pseudo_bytes("payload key");
    std::vector<std::uint8_t> nonce = pseudo_bytes("payload nonce");
    std::vector<__int128> values = {304, 7, -1, 42};
};

TEST(LighterSignPayload, SetsSigAndAttributesInPlace) {
    PayloadFixture f;
    const Attribute attrs[] = {{7, 1}, {3, 2}, {7, 9}};
    auto payload = vorn_test::bytes_of(R"({"Sig":"old","AccountIndex":5,"Price":0.50})");
    auto signed_payload = sign_transaction_payload(f.values, attrs, payload, f.key, f.nonce);
    ASSERT_TRUE(signed_payload.has_value());
    EXPECT_EQ(signed_payload->hash, transaction_hash(f.values, attrs));

    Scalar x = *private_key_from_bytes(f.key);
    auto sig = *schnorr_sign_with_nonce(signed_payload->hash, x, *scalar_from_bytes(f.nonce, "n"));
    std::string b64 = encoding::base64_standard(sig);
    EXPECT_EQ(b64.size(), 108u);
    // "Sig" keeps its place; a repeated attribute key keeps its first place
    // and takes the later value; numbers keep their text.
    EXPECT_EQ(signed_payload->payload,
              R"({"Sig":")" + b64 + R"(","AccountIndex":5,"Price":0.50,"L2TxAttributes":{"7":9,"3":2}})");
    EXPECT_TRUE(lighter_ref::verify(*public_key_bytes(x), reference_public_point(f.key), signed_payload->hash, sig).valid);
}

TEST(LighterSignPayload, NoAttributesGivesNull) {
    PayloadFixture f;
    auto out = sign_transaction_payload(f.values, {}, vorn_test::bytes_of(" { \"A\" : [1, 2] } "), f.key, f.nonce);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->payload.starts_with(R"({"A":[1,2],"Sig":")"));
    EXPECT_TRUE(out->payload.ends_with(R"(","L2TxAttributes":null})"));
}

TEST(LighterSignPayload, ErrorsInCheckOrder) {
    PayloadFixture f;
    auto not_json = vorn_test::bytes_of("{nope");
    auto array = vorn_test::bytes_of("[1]");
    auto ok = vorn_test::bytes_of("{}");
    std::vector<std::uint8_t> zero(40, 0), short_key(39, 1);

    auto e1 = sign_transaction_payload(f.values, {}, not_json, short_key, zero);
    EXPECT_EQ(e1.error().text(), "Lighter API private key must contain exactly 40 bytes.");
    auto e2 = sign_transaction_payload(f.values, {}, not_json, f.key, zero);
    EXPECT_EQ(e2.error().text(), "Lighter nonce scalar is outside the valid range.");
    auto e3 = sign_transaction_payload(f.values, {}, not_json, f.key, f.nonce);
    EXPECT_EQ(e3.error().kind(), VornError::Kind::Decode);
    EXPECT_TRUE(e3.error().display().starts_with("failed to decode response: "));
    auto e4 = sign_transaction_payload(f.values, {}, array, f.key, f.nonce);
    EXPECT_EQ(e4.error().kind(), VornError::Kind::Message);
    EXPECT_EQ(e4.error().text(), "Lighter transaction payload must be a JSON object.");
    EXPECT_TRUE(sign_transaction_payload(f.values, {}, ok, f.key, f.nonce).has_value());
}

TEST(LighterAuthToken, ShapeAndSignature) {
    auto key = pseudo_bytes("token key");
    auto token = auth_token(10, 5, 3, key, pseudo_bytes("token nonce"));
    ASSERT_TRUE(token.has_value());
    ASSERT_EQ(token->size(), std::string("10:5:3:").size() + 160);
    EXPECT_TRUE(token->starts_with("10:5:3:"));
    std::string sig_hex = token->substr(7);
    EXPECT_EQ(sig_hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    auto h = poseidon_hash_bytes(bytes_to_elements(vorn_test::bytes_of("10:5:3")));
    Scalar x = *private_key_from_bytes(key);
    EXPECT_TRUE(lighter_ref::verify(*public_key_bytes(x), reference_public_point(key), h, unhex(sig_hex)).valid);

    auto big = auth_token(18446744073709551615ULL, 0, 255, key, pseudo_bytes("n2"));
    ASSERT_TRUE(big.has_value());
    EXPECT_TRUE(big->starts_with("18446744073709551615:0:255:"));

    EXPECT_EQ(auth_token(1, 2, 3, std::vector<std::uint8_t>(40, 0), std::vector<std::uint8_t>(3, 0)).error().text(),
              "Lighter API private key must not reduce to zero.");
    EXPECT_EQ(auth_token(1, 2, 3, key, std::vector<std::uint8_t>(39, 1)).error().text(),
              "Lighter nonce scalar must contain exactly 40 bytes.");
}

}  // namespace

namespace {

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t pos = s.find(sep, start);
        out.push_back(s.substr(start, pos - start));
        if (pos == std::string::npos) return out;
        start = pos + 1;
    }
}

TEST(LighterSignPayload, MatchesOfficialSignerTransactions) {
    std::vector<std::uint8_t> priv, pub;
    lighter_ref::Pt point;
    int txs = 0;
    for (const auto& row : vorn_test::read_vector_file("lighter_official_transactions.txt")) {
        if (row[0] == "key") {
            priv = unhex(row[1]);
            pub = unhex(row[2]);
            point = reference_public_point(priv);
            EXPECT_EQ(hex(*public_key_bytes(*private_key_from_bytes(priv))), row[2]);
            continue;
        }
        ++txs;
        SCOPED_TRACE(row[4]);
        std::vector<__int128> values;
        for (const auto& v : split(row[1], ',')) values.push_back(static_cast<__int128>(std::stoll(v)));
        std::vector<Attribute> attrs;
        if (row[2] != "-") {
            for (const auto& kv : split(row[2], ',')) {
                auto parts = split(kv, ':');
                attrs.emplace_back(std::stoull(parts[0]), std::stoull(parts[1]));
            }
        }
        // The hash the official signer signed.
        Bytes40 h = transaction_hash(values, attrs);
        ASSERT_EQ(hex(h), row[3]);

        // Its signature verifies against its public key, with e < n.
        auto official = json::parse(row[4]);
        ASSERT_TRUE(official.has_value());
        auto official_sig = official->get("Sig")->as_string();
        std::array<std::uint8_t, 40> pub40{};
        std::memcpy(pub40.data(), pub.data(), 40);
        auto sig_bytes = [&] {
            // standard base64 decode
            std::vector<std::uint8_t> out;
            std::uint32_t acc = 0;
            int bits = 0;
            for (char c : official_sig) {
                if (c == '=') break;
                const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
                acc = (acc << 6) | static_cast<std::uint32_t>(std::strchr(alphabet, c) - alphabet);
                bits += 6;
                if (bits >= 8) {
                    bits -= 8;
                    out.push_back(static_cast<std::uint8_t>(acc >> bits));
                }
            }
            return out;
        }();
        ASSERT_EQ(sig_bytes.size(), 80u);
        EXPECT_TRUE(lighter_ref::verify(pub40, point, h, sig_bytes).valid);

        // Our payload signing yields the same text apart from the signature.
        json::Value unsigned_payload = *official;
        unsigned_payload.as_object().erase("L2TxAttributes");
        unsigned_payload.as_object().erase("Sig");
        std::string text = unsigned_payload.dump();
        auto ours = sign_transaction_payload(values, attrs, vorn_test::bytes_of(text), priv, pseudo_bytes(row[3]));
        ASSERT_TRUE(ours.has_value());
        EXPECT_EQ(ours->hash, h);
        json::Value ours_json = *json::parse(ours->payload);
        auto ours_sig = ours_json.get("Sig")->as_string();
        ours_json.as_object().insert_or_assign("Sig", json::Value(official_sig));
        EXPECT_EQ(ours_json.dump(), row[4]);
        EXPECT_EQ(ours_sig.size(), 108u);
    }
    EXPECT_EQ(txs, 7);
}

}  // namespace
