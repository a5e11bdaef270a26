#include <gtest/gtest.h>

#include <cstring>

#include "crypto_test_util.hpp"
#include "ethereum/ethereum.hpp"
#include "ethereum/eip712.hpp"
#include "exchanges/aster/signing.hpp"

using namespace vorn;
using vorn_test::hex;
using vorn_test::unhex;

namespace {

using Key = std::array<std::uint8_t, 32>;

Key key32(std::string_view hex_text) {
    auto v = unhex(hex_text);
    Key k{};
    std::memcpy(k.data(), v.data(), 32);
    return k;
}

std::array<std::uint8_t, 32> keccak_text(std::string_view s) { return ethereum::keccak256(vorn_test::bytes_of(s)); }

TEST(Keccak256, PublishedDigests) {
    // Ethereum's Keccak-256 of "" and "abc" (not SHA3-256, which pads with 0x06).
    EXPECT_EQ(hex(keccak_text("")), "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
    EXPECT_EQ(hex(keccak_text("abc")), "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");
}

TEST(Keccak256, BlockBoundaries) {
    // 135 bytes: one block whose last byte is 0x81; 136: a second block of
    // padding only; and lengths around two blocks.
    for (const auto& row : vorn_test::read_vector_file("keccak256.txt")) {
        std::size_t n = std::stoul(row[0]);
        SCOPED_TRACE("length " + row[0]);
        std::vector<std::uint8_t> data(n);
        for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i % 251);
        EXPECT_EQ(hex(ethereum::keccak256(data)), row[1]);
    }
}

TEST(Secp256k1RecoverableSign, Rfc6979Vectors) {
    auto rows = vorn_test::read_vector_file("secp256k1_rfc6979.txt");
    ASSERT_GE(rows.size(), 5u);
    for (const auto& row : rows) {
        SCOPED_TRACE("key " + row[0] + " hash " + row[1]);
        Key key = key32(row[0]);
        Key hash = key32(row[1]);
        auto sig = ethereum::recoverable_sign(hash, key);
        ASSERT_TRUE(sig.has_value()) << sig.error().text();
        EXPECT_EQ(hex(sig->r), row[2]);
        EXPECT_EQ(hex(sig->s), row[3]);
        EXPECT_EQ(int{sig->recovery_id}, std::stoi(row[4]));
    }
}

TEST(Secp256k1RecoverableSign, HashesAtOrAboveTheOrderAreReduced) {
    // n + 5 must sign exactly like 5: both the nonce and s see z mod n.
    Key key = key32("00000000000000000000000000000000000000000000000000000000000000aa");
    Key above = key32("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364146");
    Key five{};
    five[31] = 5;
    auto a = ethereum::recoverable_sign(above, key);
    auto b = ethereum::recoverable_sign(five, key);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->r, b->r);
    EXPECT_EQ(a->s, b->s);
    EXPECT_EQ(a->recovery_id, b->recovery_id);
}

TEST(Secp256k1RecoverableSign, KeyRange) {
    Key hash = keccak_text("range");
    struct Case {
        const char* key;
        bool ok;
    };
    const Case cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", false},
        {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141", false},  // n
        {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false},
        {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140", true},   // n - 1
        {"0000000000000000000000000000000000000000000000000000000000000001", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto sig = ethereum::recoverable_sign(hash, key32(c.key));
        EXPECT_EQ(sig.has_value(), c.ok);
        if (!sig) {
            EXPECT_EQ(sig.error().kind(), VornError::Kind::Message);
            EXPECT_EQ(sig.error().text(), "secp256k1 private key is outside the valid range.");
        }
    }
}

TEST(Secp256k1RecoverableSign, SIsAlwaysLowAndDeterministic) {
    // n >> 1, big-endian.
    Key half = key32("7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0");
    Key key = keccak_text("low-s key");
    for (int i = 0; i < 64; ++i) {
        Key hash = keccak_text("message " + std::to_string(i));
        auto a = ethereum::recoverable_sign(hash, key);
        auto b = ethereum::recoverable_sign(hash, key);
        ASSERT_TRUE(a && b);
        EXPECT_LE(a->s, half);
        EXPECT_EQ(a->r, b->r);
        EXPECT_EQ(a->s, b->s);
        EXPECT_LE(a->recovery_id, 1);
    }
}

// ABI encoding of the EIP-712 example "Mail" struct, built here by hand so
// that the published signature checks keccak256 and the signer end to end.
std::array<std::uint8_t, 32> hash_words(std::initializer_list<std::array<std::uint8_t, 32>> words) {
    std::vector<std::uint8_t> buf;
    for (const auto& w : words) buf.insert(buf.end(), w.begin(), w.end());
    return ethereum::keccak256(buf);
}

std::array<std::uint8_t, 32> address_word(std::string_view hex_addr) {
    std::array<std::uint8_t, 32> w{};
    auto a = unhex(hex_addr);
    std::memcpy(w.data() + 12, a.data(), 20);
    return w;
}

std::array<std::uint8_t, 32> uint_word(std::uint64_t v) {
    std::array<std::uint8_t, 32> w{};
    for (int i = 0; i < 8; ++i) w[31 - i] = static_cast<std::uint8_t>(v >> (8 * i));
    return w;
}

TEST(Secp256k1RecoverableSign, Eip712MailExample) {
    auto person_type = keccak_text("Person(string name,address wallet)");
    auto mail_type = keccak_text("Mail(Person from,Person to,string contents)Person(string name,address wallet)");
    auto domain_type = keccak_text("EIP712Domain(string name,string version,uint256 chainId,address verifyingContract)");
    auto domain = hash_words({domain_type, keccak_text("Ether Mail"), keccak_text("1"), uint_word(1),
                              address_word("CcCCccccCCCCcCCCCCCcCcCccCcCCCcCcccccccC")});
    auto from = hash_words({person_type, keccak_text("Cow"), address_word("CD2a3d9F938E13CD947Ec05AbC7FE734Df8DD826")});
    auto to = hash_words({person_type, keccak_text("Bob"), address_word("bBbBBBBbbBBBbbbBbbBbbbbBBbBbbbbBbBbbBBbB")});
    auto mail = hash_words({mail_type, from, to, keccak_text("Hello, Bob!")});
    std::vector<std::uint8_t> pre{0x19, 0x01};
    pre.insert(pre.end(), domain.begin(), domain.end());
    pre.insert(pre.end(), mail.begin(), mail.end());
    auto digest = ethereum::keccak256(pre);
    // Published in EIP-712 (eip-712.md, example signTypedData test).
    ASSERT_EQ(hex(digest), "be609aee343fb3c4b28e1df9e632fca64fcfaede20f02e86244efddf30957bd2");

    auto sig = ethereum::recoverable_sign(digest, keccak_text("cow"));
    ASSERT_TRUE(sig.has_value());
    EXPECT_EQ(hex(sig->r), "4355c47d63924e8a72e509b65029052eb6c299d53a04e167c5775fd466751c9d");
    EXPECT_EQ(hex(sig->s), "07299936d304c153f6443dfa05f40ff007d72911b6f72307f996231605b91562");
    EXPECT_EQ(sig->recovery_id + 27, 28);
}

// The shared EIP-712 helpers give the published "Mail" digest: the domain
// separator from its four values, the digest from the separator and the
// struct hash.
TEST(Eip712, DomainSeparatorAndDigestMatchTheMailExample) {
    auto person_type = keccak_text("Person(string name,address wallet)");
    auto mail_type = keccak_text("Mail(Person from,Person to,string contents)Person(string name,address wallet)");
    auto from = hash_words({person_type, keccak_text("Cow"), address_word("CD2a3d9F938E13CD947Ec05AbC7FE734Df8DD826")});
    auto to = hash_words({person_type, keccak_text("Bob"), address_word("bBbBBBBbbBBBbbbBbbBbbbbBBbBbbbbBbBbbBBbB")});
    auto mail = hash_words({mail_type, from, to, keccak_text("Hello, Bob!")});
    auto contract = unhex("CcCCccccCCCCcCCCCCCcCcCccCcCCCcCcccccccC");
    std::array<std::uint8_t, 20> verifying{};
    std::memcpy(verifying.data(), contract.data(), 20);
    auto domain = ethereum::eip712_domain_separator("Ether Mail", "1", 1, verifying);
    EXPECT_EQ(hex(domain), "f2cee375fa42b42143804025fc449deafd50cc031ca257e0b194a650a912090f");
    EXPECT_EQ(hex(ethereum::eip712_digest(domain, mail)),
              "be609aee343fb3c4b28e1df9e632fca64fcfaede20f02e86244efddf30957bd2");
}

TEST(AsterSignMessage, MatchesEthAccountTypedDataSignatures) {
    auto rows = vorn_test::read_vector_file("aster_sign_message.txt");
    ASSERT_EQ(rows.size(), 16u);
    for (const auto& row : rows) {
        auto msg_bytes = row[1] == "-" ? std::vector<std::uint8_t>{} : unhex(row[1]);
        std::string msg(msg_bytes.begin(), msg_bytes.end());
        SCOPED_TRACE(msg);
        EXPECT_EQ(hex(exchanges::aster::signing::message_digest(msg)), row[2]);
        auto sig = exchanges::aster::signing::sign_message(msg, key32(row[0]));
        ASSERT_TRUE(sig.has_value());
        EXPECT_EQ(*sig, row[3]);
    }
}

TEST(AsterSignMessage, RefusesOutOfRangeKey) {
    auto sig = exchanges::aster::signing::sign_message("x", Key{});
    ASSERT_FALSE(sig.has_value());
    EXPECT_EQ(sig.error().text(), "secp256k1 private key is outside the valid range.");
}

}  // namespace

namespace {

TEST(AsterSignMessage, HexKeyTextForms) {
    const std::string key = "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
    std::string upper = key;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string expected;
    for (const auto& row : vorn_test::read_vector_file("aster_sign_message.txt"))
        if (row[0] == key && row[1] == "68656c6c6f") expected = row[3];
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(*exchanges::aster::signing::sign_message_hex_key("hello", key), expected);
    EXPECT_EQ(*exchanges::aster::signing::sign_message_hex_key("hello", "0x" + key), expected);
    EXPECT_EQ(*exchanges::aster::signing::sign_message_hex_key("hello", "0x" + upper), expected);

    struct Case {
        std::string key;
        const char* error;
    };
    const Case cases[] = {
        {"0X" + key, "invalid Aster private key: Invalid character at position 1"},
        {key.substr(0, 63), "invalid Aster private key: Odd number of digits"},
        {"0x" + key.substr(0, 62), "Aster private key must contain 32 bytes, got 31"},
        {key + "00", "Aster private key must contain 32 bytes, got 33"},
        {"", "Aster private key must contain 32 bytes, got 0"},
        {"0x", "Aster private key must contain 32 bytes, got 0"},
        {"0", "invalid Aster private key: Odd number of digits"},
        {"zz" + key.substr(2), "invalid Aster private key: Invalid character at position 0"},
        {key.substr(0, 62) + "\n0", "invalid Aster private key: Invalid character at position 62"},
        {std::string(64, '0'), "secp256k1 private key is outside the valid range."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto sig = exchanges::aster::signing::sign_message_hex_key("hello", c.key);
        ASSERT_FALSE(sig.has_value());
        EXPECT_EQ(sig.error().kind(), VornError::Kind::Message);
        EXPECT_EQ(sig.error().text(), c.error);
    }
}

}  // namespace
