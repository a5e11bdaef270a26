#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "crypto/crypto.hpp"
#include "crypto_test_util.hpp"
#include "encoding/encoding.hpp"

using namespace vorn;
using vorn_test::unhex;

namespace {

TEST(KeyedHash, Rfc4231Vectors) {
    auto rows = vorn_test::read_vector_file("rfc4231_hmac.txt");
    ASSERT_EQ(rows.size(), 6u);
    for (const auto& row : rows) {
        SCOPED_TRACE("RFC 4231 case " + row[0]);
        auto key = unhex(row[1]);
        auto data = unhex(row[2]);
        auto mac256 = crypto::hmac_sha256(key, data);
        ASSERT_TRUE(mac256.has_value());
        EXPECT_EQ(vorn_test::hex(*mac256), row[3]);
        EXPECT_EQ(*crypto::hmac_sha256_hex(key, data), row[3]);
        EXPECT_EQ(*crypto::hmac_sha256_base64(key, data), encoding::base64_standard(unhex(row[3])));
        const crypto::HmacSha256Key prepared(key);
        EXPECT_EQ(vorn_test::hex(*prepared.sign(data)), row[3]);
        EXPECT_EQ(*prepared.sign_hex(data), row[3]);
        EXPECT_EQ(*prepared.sign_base64(data), encoding::base64_standard(unhex(row[3])));

        auto mac512 = crypto::hmac_sha512(key, data);
        ASSERT_TRUE(mac512.has_value());
        EXPECT_EQ(vorn_test::hex(*mac512), row[4]);
        EXPECT_EQ(*crypto::hmac_sha512_base64(key, data), encoding::base64_standard(unhex(row[4])));
    }
}

TEST(KeyedHash, TextFormsOfCaseTwo) {
    // RFC 4231 case 2, with the base64 texts written out from the published hex.
    auto key = vorn_test::bytes_of("Jefe");
    auto msg = vorn_test::bytes_of("what do ya want for nothing?");
    EXPECT_EQ(*crypto::hmac_sha256_base64(key, msg), "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=");
    EXPECT_EQ(*crypto::hmac_sha512_base64(key, msg),
              "Fkt6e/z4GeLjlfvnO1bgo4e9ZCIugx/WECcM1+olBVSXWL91wFqZSm0DT2X48Ob9yuqxo01Ka0tjbgcKOLznNw==");
}

TEST(KeyedHash, EmptyKeyAndMessageAreAccepted) {
    // HMAC-SHA256("", "") as published in the Wikipedia HMAC article.
    auto mac = crypto::hmac_sha256_hex({}, {});
    ASSERT_TRUE(mac.has_value());
    EXPECT_EQ(*mac, "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
    EXPECT_EQ(*crypto::HmacSha256Key(std::string_view()).sign_hex({}), *mac);
    EXPECT_TRUE(crypto::hmac_sha512({}, {}).has_value());
}

TEST(KeyedHash, KeysLongerThanTheBlockAreHashedFirst) {
    auto msg = vorn_test::bytes_of("message");
    std::vector<std::uint8_t> key256(65, 0x5a);
    auto d256 = crypto::sha256(key256);
    EXPECT_EQ(*crypto::hmac_sha256(key256, msg), *crypto::hmac_sha256(d256, msg));

    std::vector<std::uint8_t> key512(129, 0x5a);
    std::uint8_t d512[64];
    SHA512(key512.data(), key512.size(), d512);
    EXPECT_EQ(*crypto::hmac_sha512(key512, msg), *crypto::hmac_sha512(std::span<const std::uint8_t>(d512, 64), msg));
    // At exactly the block size the key is used as it is.
    std::vector<std::uint8_t> key128(128, 0x5a);
    std::uint8_t d128[64];
    SHA512(key128.data(), key128.size(), d128);
    EXPECT_NE(*crypto::hmac_sha512(key128, msg), *crypto::hmac_sha512(std::span<const std::uint8_t>(d128, 64), msg));
}

TEST(KeyedHash, PreparedKeyIsUnchangedBySigning) {
    // Each message starts from the key's state, whatever was signed before
    // and on whichever thread (RFC 4231 case 2, over and over).
    const crypto::HmacSha256Key key("Jefe");
    const auto msg = vorn_test::bytes_of("what do ya want for nothing?");
    const std::string expected = "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843";
    const crypto::HmacSha256Key copy = key;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (*copy.sign_hex(msg) != expected || *key.sign_hex(msg) != expected) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(KeyedHash, Sha256PublishedDigests) {
    // FIPS 180-4 examples.
    EXPECT_EQ(vorn_test::hex(crypto::sha256(vorn_test::bytes_of("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(vorn_test::hex(crypto::sha256({})),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(KeyedHash, TextFormsAreLowercaseAndPadded) {
    auto key = vorn_test::bytes_of("k");
    for (int i = 0; i < 20; ++i) {
        std::string msg(static_cast<std::size_t>(i), 'm');
        auto hex = *crypto::hmac_sha256_hex(key, vorn_test::bytes_of(msg));
        EXPECT_EQ(hex.size(), 64u);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
        auto b64 = *crypto::hmac_sha256_base64(key, vorn_test::bytes_of(msg));
        EXPECT_EQ(b64.size(), 44u);
        EXPECT_EQ(b64.back(), '=');
        auto b64_512 = *crypto::hmac_sha512_base64(key, vorn_test::bytes_of(msg));
        EXPECT_EQ(b64_512.size(), 88u);
        EXPECT_EQ(b64_512.substr(86), "==");
    }
}

TEST(Ed25519, Rfc8032AndSupercopVectors) {
    auto rows = vorn_test::read_vector_file("ed25519.txt");
    ASSERT_EQ(rows.size(), 10u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        auto key = crypto::Ed25519Key::from_seed(unhex(row[1]));
        ASSERT_TRUE(key.has_value()) << key.error().text();
        EXPECT_EQ(vorn_test::hex(key->public_key()), row[2]);
        const auto message = row[3] == "-" ? std::vector<std::uint8_t>{} : unhex(row[3]);
        auto sig = key->sign(message);
        ASSERT_TRUE(sig.has_value()) << sig.error().text();
        EXPECT_EQ(vorn_test::hex(*sig), row[4]);
        // The same key signs again the same way.
        EXPECT_EQ(key->sign(message), *sig);
    }
}

TEST(Ed25519, SeedMustBe32Bytes) {
    for (std::size_t n : {0u, 31u, 33u, 64u}) {
        auto key = crypto::Ed25519Key::from_seed(std::vector<std::uint8_t>(n, 7));
        ASSERT_FALSE(key.has_value());
        EXPECT_EQ(key.error().kind(), VornError::Kind::Message);
        EXPECT_EQ(key.error().text(), "Ed25519 seed must contain exactly 32 bytes");
    }
}

TEST(Ed25519, OneKeySignsFromManyThreadsAtOnce) {
    // RFC 8032 TEST 3: seed, message af82 and its signature.
    auto rows = vorn_test::read_vector_file("ed25519.txt");
    const auto& row = rows[2];
    ASSERT_EQ(row[3], "af82");
    auto key = crypto::Ed25519Key::from_seed(unhex(row[1]));
    ASSERT_TRUE(key.has_value());
    const auto message = unhex(row[3]);
    std::vector<std::thread> threads;
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            crypto::Ed25519Key copy = *key;
            for (int i = 0; i < 200; ++i) {
                auto sig = copy.sign(message);
                good[static_cast<std::size_t>(t)] += sig && vorn_test::hex(*sig) == row[4];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int g : good) EXPECT_EQ(g, 200);
}

}  // namespace

namespace {

TEST(Uuid, VersionFourShapeAndNoRepeats) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        auto id = vorn::crypto::uuid_v4();
        ASSERT_TRUE(id.has_value());
        ASSERT_EQ(id->size(), 36u);
        for (std::size_t k = 0; k < id->size(); ++k) {
            const char c = (*id)[k];
            if (k == 8 || k == 13 || k == 18 || k == 23) {
                ASSERT_EQ(c, '-') << *id;
            } else {
                ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << *id;
            }
        }
        EXPECT_EQ((*id)[14], '4') << *id;
        EXPECT_NE(std::string_view("89ab").find((*id)[19]), std::string_view::npos) << *id;
        EXPECT_TRUE(seen.insert(*id).second) << "repeated " << *id;
    }
}

}  // namespace
