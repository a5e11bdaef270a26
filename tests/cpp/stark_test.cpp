// The Stark field, Poseidon, ECDSA on the Stark curve and SNIP-12 hashing,
// against values made by independent Starknet implementations (see
// tests/vectors/tools/make_stark_vectors.py).

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "crypto_test_util.hpp"
#include "stark/stark.hpp"

using namespace vorn;
using stark::Felt;

namespace {

// p - 1 and n, the field prime less one and the curve order, in hexadecimal.
constexpr const char* kPMinusOne = "0x800000000000011000000000000000000000000000000000000000000000000";
constexpr const char* kOrder = "0x800000000000010ffffffffffffffffb781126dcae7b2321e66a241adc64d2f";
constexpr const char* kTwoTo251 = "0x800000000000000000000000000000000000000000000000000000000000000";

Felt felt(const std::string& hex) {
    auto f = Felt::from_hex(hex);
    EXPECT_TRUE(f.has_value()) << hex;
    return f ? *f : Felt{};
}

std::vector<Felt> felts(const std::vector<std::string>& row, std::size_t from, std::size_t to) {
    std::vector<Felt> out;
    for (std::size_t i = from; i < to; ++i) out.push_back(felt(row[i]));
    return out;
}

std::optional<stark::SignRefusal> refusal(const std::expected<stark::Signature, stark::SignRefusal>& r) {
    if (r) return std::nullopt;
    return r.error();
}

std::vector<std::vector<std::string>> rows_of(const std::string& file, const std::string& kind) {
    std::vector<std::vector<std::string>> out;
    for (auto& row : vorn_test::read_vector_file(file))
        if (row[0] == kind) out.push_back(std::move(row));
    return out;
}

TEST(StarkField, HexReader) {
    const std::string f64(64, 'f');
    struct Case {
        std::string text;
        const char* value;  // "0x..." of the value, or nullptr
        const char* reason;
    };
    const Case cases[] = {
        {"0x1", "0x1", nullptr},
        {"1", "0x1", nullptr},
        {"0x0", "0x0", nullptr},
        {"0x000000000000000000000000000000000000000000000000000000000000ABcd", "0xabcd", nullptr},
        {kPMinusOne, kPMinusOne, nullptr},
        {"", nullptr, "empty string"},
        {"0x", nullptr, "invalid hex string"},
        {"0X1", nullptr, "invalid hex string"},
        {" 1", nullptr, "invalid hex string"},
        {"1 ", nullptr, "invalid hex string"},
        {"0xg", nullptr, "invalid hex string"},
        {"-1", nullptr, "invalid hex string"},
        {"0x0x1", nullptr, "invalid hex string"},
        {"g" + f64, nullptr, "invalid hex string"},
        {std::string(65, '1'), nullptr, "hex string too big"},
        {"0x0" + f64, nullptr, "hex string too big"},
        {"0x800000000000011000000000000000000000000000000000000000000000001", nullptr, "representative out of range"},
        {f64, nullptr, "representative out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = Felt::from_hex(c.text);
        if (c.value) {
            ASSERT_TRUE(r.has_value()) << r.error().text();
            EXPECT_EQ(r->to_hex(), c.value);
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().kind(), VornError::Kind::Message);
            EXPECT_EQ(r.error().text(), std::string("failed to create Felt from string: ") + c.reason);
        }
    }
}

TEST(StarkField, ConversionsAndTextForms) {
    EXPECT_EQ(Felt{}.to_hex(), "0x0");
    EXPECT_EQ(Felt{}.to_decimal(), "0");
    // p - 1 = 3618502788666131213697322783095070105623107215331596699973092056135872020480.
    EXPECT_EQ(Felt::from_i64(-1).to_hex(), kPMinusOne);
    EXPECT_EQ(Felt::from_i64(-1).to_decimal(),
              "3618502788666131213697322783095070105623107215331596699973092056135872020480");
    EXPECT_EQ(Felt::from_i64(std::numeric_limits<std::int64_t>::min()) + Felt::from_u64(std::uint64_t{1} << 63), Felt{});
    EXPECT_EQ(Felt::from_i64(std::numeric_limits<std::int64_t>::max()).to_decimal(), "9223372036854775807");
    EXPECT_EQ(Felt::from_u64(std::numeric_limits<std::uint64_t>::max()).to_hex(), "0xffffffffffffffff");
    // Decimal chunks of 19 digits keep their inner zeros.
    EXPECT_EQ(Felt::from_u64(10000000000000000000ULL).to_decimal(), "10000000000000000000");
    EXPECT_EQ((Felt::from_u64(10000000000000000000ULL) * Felt::from_u64(10) + Felt::from_u64(7)).to_decimal(),
              "100000000000000000007");

    const auto bytes = felt(kPMinusOne).to_bytes_be();
    EXPECT_EQ(vorn_test::hex(bytes), "0800000000000011000000000000000000000000000000000000000000000000");
    EXPECT_EQ(*Felt::from_bytes_be(bytes), felt(kPMinusOne));
    auto p = bytes;
    p[31] = 1;  // p itself
    auto r = Felt::from_bytes_be(p);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "failed to create Felt from bytes: representative out of range");

    const Felt a = felt("0x3c1e9550e66958296d11b60f8e8e7a7ad990d07fa65d5f7652c4a6c87d4e3cc");
    EXPECT_EQ(a * a.inverse(), Felt::from_u64(1));
    EXPECT_EQ(Felt{}.inverse(), Felt{});
}

TEST(StarkPoseidon, ReferenceVectors) {
    for (const auto& row : rows_of("stark_poseidon.txt", "perm")) {
        SCOPED_TRACE(row[1]);
        stark::PoseidonState state{felt(row[1]), felt(row[2]), felt(row[3])};
        stark::hades_permutation(state);
        EXPECT_EQ(state[0].to_hex(), row[5]);
        EXPECT_EQ(state[1].to_hex(), row[6]);
        EXPECT_EQ(state[2].to_hex(), row[7]);
    }
    for (const auto& row : rows_of("stark_poseidon.txt", "hash")) {
        SCOPED_TRACE(row[1]);
        EXPECT_EQ(stark::poseidon_hash(felt(row[1]), felt(row[2])).to_hex(), row[4]);
    }
    auto many = rows_of("stark_poseidon.txt", "many");
    ASSERT_GE(many.size(), 14u);
    for (const auto& row : many) {
        const std::size_t n = std::stoul(row[1]);
        SCOPED_TRACE("length " + row[1]);
        const auto values = felts(row, 2, 2 + n);
        EXPECT_EQ(stark::poseidon_hash_many(values).to_hex(), row[3 + n]);
        stark::PoseidonHasher hasher;
        for (const Felt& v : values) hasher.update(v);
        EXPECT_EQ(hasher.finalize().to_hex(), row[3 + n]);
    }
}

TEST(StarkPoseidon, HasherFinalizesAnyPrefix) {
    auto many = rows_of("stark_poseidon.txt", "many");
    const auto& longest = many.back();
    const std::size_t n = std::stoul(longest[1]);
    const auto values = felts(longest, 2, 2 + n);
    stark::PoseidonHasher hasher;
    for (std::size_t i = 0; i <= n; ++i) {
        // finalize leaves the hasher as it was, with or without a pending element.
        EXPECT_EQ(hasher.finalize(), stark::poseidon_hash_many(std::span(values).first(i))) << i;
        if (i < n) hasher.update(values[i]);
    }
}

TEST(StarkEcdsa, ReferenceSignatures) {
    auto rows = rows_of("stark_ecdsa.txt", "sig");
    ASSERT_GE(rows.size(), 20u);
    for (const auto& row : rows) {
        SCOPED_TRACE("key " + row[1] + " hash " + row[3]);
        const Felt key = felt(row[1]), hash = felt(row[3]);
        auto pub = stark::public_key(key);
        ASSERT_TRUE(pub.has_value()) << pub.error().text();
        EXPECT_EQ(pub->to_hex(), row[2]);
        auto k = stark::rfc6979_nonce(hash, key, std::nullopt);
        ASSERT_TRUE(k.has_value());
        EXPECT_EQ(k->to_hex(), row[4]);
        auto sig = stark::sign(key, hash);
        ASSERT_TRUE(sig.has_value()) << sig.error().text();
        EXPECT_EQ(sig->r.to_hex(), row[5]);
        EXPECT_EQ(sig->s.to_hex(), row[6]);
        EXPECT_EQ(stark::sign_with_nonce(key, hash, felt(row[4])), *sig);
        EXPECT_TRUE(stark::verify(*pub, hash, *sig));
    }
}

TEST(StarkEcdsa, SeededNonces) {
    auto rows = rows_of("stark_ecdsa.txt", "nonce");
    ASSERT_GE(rows.size(), 5u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[3]);
        auto k = stark::rfc6979_nonce(felt(row[2]), felt(row[1]), felt(row[3]));
        ASSERT_TRUE(k.has_value());
        EXPECT_EQ(k->to_hex(), row[4]);
    }
}

TEST(StarkEcdsa, VerifyRefusesAlteredOrMalformedSignatures) {
    const auto row = rows_of("stark_ecdsa.txt", "sig").at(10);
    const Felt pub = felt(row[2]), hash = felt(row[3]);
    const stark::Signature good{felt(row[5]), felt(row[6])};
    ASSERT_TRUE(stark::verify(pub, hash, good));
    const Felt one = Felt::from_u64(1);
    const Felt other_key = *stark::public_key(felt(row[1]) + one);
    EXPECT_FALSE(stark::verify(pub, hash + one, good));
    EXPECT_FALSE(stark::verify(pub, hash, {good.r + one, good.s}));
    EXPECT_FALSE(stark::verify(pub, hash, {good.r, good.s + one}));
    EXPECT_FALSE(stark::verify(other_key, hash, good));
    EXPECT_FALSE(stark::verify(pub, hash, {Felt{}, good.s}));
    EXPECT_FALSE(stark::verify(pub, hash, {good.r, Felt{}}));
    EXPECT_FALSE(stark::verify(pub, felt(kTwoTo251), good));
    EXPECT_FALSE(stark::verify(pub, hash, {felt(kTwoTo251) + good.r, good.s}));
    // Each of these is either no curve point's x or another key.
    for (std::uint64_t i = 1; i <= 4; ++i) EXPECT_FALSE(stark::verify(pub + Felt::from_u64(i), hash, good));
}

TEST(StarkEcdsa, RefusesKeysAndHashesOutOfRange) {
    const Felt hash = Felt::from_u64(0x1234);
    for (const char* key : {"0x0", kOrder, kPMinusOne}) {
        SCOPED_TRACE(key);
        auto pub = stark::public_key(felt(key));
        ASSERT_FALSE(pub.has_value());
        EXPECT_EQ(pub.error().text(), "Stark private key is outside the valid range");
        auto sig = stark::sign(felt(key), hash);
        ASSERT_FALSE(sig.has_value());
        EXPECT_EQ(sig.error().text(), "Stark private key is outside the valid range");
        EXPECT_EQ(refusal(stark::sign_with_nonce(felt(key), hash, Felt::from_u64(5))), stark::SignRefusal::InvalidPrivateKey);
    }
    const Felt key = Felt::from_u64(7);
    for (const char* h : {kTwoTo251, kPMinusOne}) {
        auto sig = stark::sign(key, felt(h));
        ASSERT_FALSE(sig.has_value());
        EXPECT_EQ(sig.error().text(), "Stark message hash is outside the signing range");
        EXPECT_EQ(refusal(stark::sign_with_nonce(key, felt(h), Felt::from_u64(5))), stark::SignRefusal::MessageHashOutOfRange);
    }
    for (const char* k : {"0x0", kOrder}) {
        EXPECT_EQ(refusal(stark::sign_with_nonce(key, hash, felt(k))), stark::SignRefusal::InvalidNonce) << k;
    }
    // The largest signable hash signs.
    EXPECT_TRUE(stark::sign(key, felt(kTwoTo251) - Felt::from_u64(1)).has_value());
}

// Splits "kind a b ... -> v" into the fields before the arrow and the value.
std::pair<std::vector<std::string>, std::string> split_arrow(const std::vector<std::string>& row) {
    std::vector<std::string> args;
    std::size_t i = 1;
    for (; i < row.size() && row[i] != "->"; ++i) args.push_back(row[i]);
    return {args, i + 1 < row.size() ? row[i + 1] : ""};
}

TEST(StarkTypedData, KeccakSelectorsAndShortStrings) {
    for (const auto& row : rows_of("stark_typed_data.txt", "keccak")) {
        auto [args, value] = split_arrow(row);
        const std::string text = args[0] == "-" ? "" : args[0];
        EXPECT_EQ(stark::starknet_keccak(text).to_hex(), value) << text;
    }
    // The two selectors the exchange's order hash starts from are the type
    // hashes of the revision 1 domain and of its order type.
    const auto keccak_rows = rows_of("stark_typed_data.txt", "keccak");
    EXPECT_EQ(stark::domain_type_hash().to_hex(), "0x1ff2f602e42168014d405a94f75e8a93d640751d71d16311266e140d8b0a210");
    EXPECT_EQ(stark::starknet_keccak(keccak_rows.at(0)[1]), stark::domain_type_hash());
    EXPECT_EQ(stark::starknet_keccak(keccak_rows.at(1)[1]).to_hex(),
              "0x36da8d51815527cabfaa9c982f564c80fa7429616739306036f1f9b608dd112");

    for (const auto& row : rows_of("stark_typed_data.txt", "short")) {
        auto [args, value] = split_arrow(row);
        std::string text;
        for (const auto& a : args) text += (text.empty() ? "" : " ") + a;
        auto f = stark::short_string(text);
        ASSERT_TRUE(f.has_value()) << text;
        EXPECT_EQ(f->to_hex(), value) << text;
    }
    EXPECT_EQ(stark::short_string("")->to_hex(), "0x0");
    for (const std::string bad : {std::string(32, 'a'), std::string("SN_M\xc3\x84IN")}) {
        auto f = stark::short_string(bad);
        ASSERT_FALSE(f.has_value());
        EXPECT_EQ(f.error().text(), "invalid Starknet short string: " + bad);
    }
}

TEST(StarkTypedData, DomainAndMessageHashes) {
    for (const auto& row : rows_of("stark_typed_data.txt", "typed")) {
        auto [a, value] = split_arrow(row);
        SCOPED_TRACE(a[0]);
        auto domain = stark::domain_hash({a[0], a[1], a[2], static_cast<std::uint32_t>(std::stoul(a[3]))});
        ASSERT_TRUE(domain.has_value());
        const Felt example[] = {stark::starknet_keccak("\"Example\"(\"n\":\"felt\")"), felt(a[5])};
        EXPECT_EQ(stark::typed_message_hash(*domain, felt(a[4]), stark::poseidon_hash_many(example)).to_hex(), value);
    }
    auto ok = stark::domain_hash({"Perpetuals", "v0", std::string(31, 'C'), 1});
    EXPECT_TRUE(ok.has_value());
    // The texts are checked in the order name, version, chain id.
    const std::string long_chain(32, 'C');
    auto bad = stark::domain_hash({"Perpetuals", "v\xc3\xa9", long_chain, 1});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().text(), "invalid Starknet short string: v\xc3\xa9");
    bad = stark::domain_hash({"Perpetuals", "v0", long_chain, 1});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().text(), "invalid Starknet short string: " + long_chain);
}

TEST(StarkTypedData, SettlementOrderHashFromThePrimitives) {
    // The exchange's settlement order hashed with these primitives alone
    // matches the exchange signer's own hash, negative amounts included.
    const Felt order_selector = felt("0x36da8d51815527cabfaa9c982f564c80fa7429616739306036f1f9b608dd112");
    auto rows = rows_of("stark_typed_data.txt", "order");
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) {
        auto [a, value] = split_arrow(row);
        SCOPED_TRACE(value);
        auto domain = stark::domain_hash({a[0], a[1], a[2], static_cast<std::uint32_t>(std::stoul(a[3]))});
        ASSERT_TRUE(domain.has_value());
        const Felt order[] = {order_selector,
                              Felt::from_u64(std::stoull(a[4])),
                              felt(a[5]),
                              Felt::from_i64(std::stoll(a[6])),
                              felt(a[7]),
                              Felt::from_i64(std::stoll(a[8])),
                              felt(a[9]),
                              Felt::from_u64(std::stoull(a[10])),
                              Felt::from_u64(std::stoull(a[11])),
                              Felt::from_u64(std::stoull(a[12]))};
        const Felt hash = stark::typed_message_hash(*domain, felt(a[13]), stark::poseidon_hash_many(order));
        EXPECT_EQ(hash.to_hex(), value);
    }
}

}  // namespace
