// The shared text codecs against RFC 4648 and Bitcoin's base58 vectors, and
// the strictness of their decoders.

#include <gtest/gtest.h>

#include "crypto_test_util.hpp"
#include "encoding/encoding.hpp"

using namespace vorn;
using encoding::Base64Alphabet;
using encoding::Base64Padding;
using vorn_test::unhex;

namespace {

std::string field(const std::string& f) { return f == "-" ? std::string() : f; }

std::string error_of(const Result<std::vector<std::uint8_t>>& r) { return r ? "ok" : r.error().text(); }

TEST(Encoding, Rfc4648Vectors) {
    auto rows = vorn_test::read_vector_file("rfc4648.txt");
    ASSERT_EQ(rows.size(), 7u);
    for (const auto& row : rows) {
        const auto data = vorn_test::bytes_of(field(row[0]));
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(encoding::base64_standard(data), field(row[1]));
        EXPECT_EQ(encoding::base64_decode(field(row[1])), data);
        // RFC 4648 writes base16 in capitals; the encoder writes lowercase and
        // the decoder takes either.
        std::string lower = field(row[2]);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(encoding::hex_lower(data), lower);
        EXPECT_EQ(encoding::hex_decode(field(row[2])), data);
        EXPECT_EQ(encoding::hex_decode(lower), data);
    }
}

TEST(Encoding, Base64UrlSafeAndPaddingModes) {
    for (const auto& row : vorn_test::read_vector_file("base64_urlsafe.txt")) {
        SCOPED_TRACE(row[1]);
        const auto data = unhex(row[0]);
        const std::string& padded = row[1];
        const std::string& bare = row[2];
        EXPECT_EQ(encoding::base64_decode(padded, Base64Alphabet::UrlSafe, Base64Padding::Required), data);
        EXPECT_EQ(encoding::base64_decode(padded, Base64Alphabet::UrlSafe, Base64Padding::Optional), data);
        EXPECT_EQ(encoding::base64_decode(bare, Base64Alphabet::UrlSafe, Base64Padding::Optional), data);
        EXPECT_EQ(encoding::base64_decode(bare, Base64Alphabet::UrlSafe, Base64Padding::Forbidden), data);
        if (padded != bare) {
            EXPECT_EQ(error_of(encoding::base64_decode(bare, Base64Alphabet::UrlSafe, Base64Padding::Required)), "Invalid padding");
            EXPECT_EQ(error_of(encoding::base64_decode(padded, Base64Alphabet::UrlSafe, Base64Padding::Forbidden)), "Invalid padding");
        }
        // The other alphabet's characters are refused, each way round.
        const auto pos = padded.find_first_of("-_");
        ASSERT_NE(pos, std::string::npos);
        EXPECT_EQ(error_of(encoding::base64_decode(padded)),
                  "Invalid symbol " + std::to_string(static_cast<unsigned char>(padded[pos])) + ", offset " + std::to_string(pos) + ".");
    }
    EXPECT_EQ(error_of(encoding::base64_decode("Pj8/", Base64Alphabet::UrlSafe)), "Invalid symbol 47, offset 3.");
}

TEST(Encoding, Base64RefusesMalformedText) {
    struct Case {
        const char* text;
        Base64Padding padding;
        const char* error;
    };
    const Case cases[] = {
        {" Zm9v", Base64Padding::Required, "Invalid symbol 32, offset 0."},
        {"Zm9v\n", Base64Padding::Required, "Invalid symbol 10, offset 4."},
        {"Zm9vY", Base64Padding::Required, "Invalid input length: 5"},
        {"A", Base64Padding::Optional, "Invalid input length: 1"},
        {"Zm9vYg=", Base64Padding::Required, "Invalid padding"},
        {"Zm9vYg", Base64Padding::Required, "Invalid padding"},
        {"Zm9vYg==", Base64Padding::Forbidden, "Invalid padding"},
        {"Zg==Zg==", Base64Padding::Required, "Invalid symbol 61, offset 2."},
        {"=Zg=", Base64Padding::Required, "Invalid symbol 61, offset 0."},
        {"Z===", Base64Padding::Required, "Invalid symbol 61, offset 1."},
        {"Zm9vY===", Base64Padding::Optional, "Invalid symbol 61, offset 5."},
        {"Zm9vYg===", Base64Padding::Optional, "Invalid symbol 61, offset 6."},
        {"Zg=a", Base64Padding::Optional, "Invalid symbol 61, offset 2."},
        {"Zm=v", Base64Padding::Required, "Invalid symbol 61, offset 2."},
        // Bits set past the last whole byte: a second encoding of the same bytes.
        {"Zh==", Base64Padding::Required, "Invalid last symbol 104, offset 1."},
        {"Zm9vYh==", Base64Padding::Required, "Invalid last symbol 104, offset 5."},
        {"Zm9vYmF=", Base64Padding::Required, "Invalid last symbol 70, offset 6."},
        {"Zm9vYmF", Base64Padding::Forbidden, "Invalid last symbol 70, offset 6."},
        {"Zm9v\xc3\xa9", Base64Padding::Optional, "Invalid symbol 195, offset 4."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(error_of(encoding::base64_decode(c.text, Base64Alphabet::Standard, c.padding)), c.error);
    }
    // Both standard specials decode; a 32-byte seed round-trips.
    EXPECT_EQ(encoding::base64_decode("+/+/"), (std::vector<std::uint8_t>{0xfb, 0xff, 0xbf}));
    std::vector<std::uint8_t> seed(32);
    for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(i * 37 + 11);
    EXPECT_EQ(encoding::base64_decode(encoding::base64_standard(seed)), seed);
}

TEST(Encoding, Base64SecretReasonsNameNoCharacter) {
    const auto secret = [](const char* text) {
        return error_of(encoding::base64_decode(text, Base64Alphabet::Standard, Base64Padding::Required,
                                                encoding::Base64Text::Secret));
    };
    EXPECT_EQ(secret("Zm9v\n"), "Invalid symbol at offset 4.");
    EXPECT_EQ(secret("Zm-v"), "Invalid symbol at offset 2.");
    EXPECT_EQ(secret("Zg==Zg=="), "Invalid symbol at offset 2.");
    EXPECT_EQ(secret("Zm9vYh=="), "Invalid last symbol at offset 5.");
    // Reasons without a character stay as they are; good text decodes.
    EXPECT_EQ(secret("Zm9vYg"), "Invalid padding");
    EXPECT_EQ(secret("Zm9vY"), "Invalid input length: 5");
    EXPECT_EQ(encoding::base64_decode("Zm9v", Base64Alphabet::Standard, Base64Padding::Required,
                                      encoding::Base64Text::Secret),
              (std::vector<std::uint8_t>{'f', 'o', 'o'}));
}

TEST(Encoding, HexRefusesMalformedText) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"abc", "Odd number of digits"},
        {"0g", "Invalid character 'g' at position 1"},
        {"g0", "Invalid character 'g' at position 0"},
        {"0x12", "Invalid character 'x' at position 1"},
        {" 1", "Invalid character ' ' at position 0"},
        {"00\n0", "Invalid character '\\n' at position 2"},
        {"00\x7f" "0", "Invalid character '\\u{7f}' at position 2"},
        {"00\xe9" "0", "Invalid character '\xc3\xa9' at position 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(error_of(encoding::hex_decode(c.text)), c.error);
    }
    EXPECT_EQ(encoding::hex_decode("00FFaB"), (std::vector<std::uint8_t>{0x00, 0xff, 0xab}));
}

TEST(Encoding, Base58BitcoinVectors) {
    auto rows = vorn_test::read_vector_file("base58_bitcoin.txt");
    ASSERT_EQ(rows.size(), 12u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[1]);
        const auto data = unhex(field(row[0]));
        EXPECT_EQ(encoding::base58_encode(data), field(row[1]));
        EXPECT_EQ(encoding::base58_decode(field(row[1])), data);
    }
}

TEST(Encoding, Base58RefusesCharactersOutsideTheAlphabet) {
    // 0, O, I and l are left out of the alphabet; so are blanks and signs.
    const std::pair<const char*, std::size_t> cases[] = {{"0", 0}, {"2gO", 2}, {"I", 0}, {"3l", 1}, {" 2g", 0}, {"2g ", 2}, {"2+", 1}};
    for (const auto& [text, position] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(error_of(encoding::base58_decode(text)), "Invalid base58 character at position " + std::to_string(position));
    }
    // A 64-byte signature with leading zero bytes keeps its length.
    std::vector<std::uint8_t> sig(64, 0xab);
    sig[0] = sig[1] = 0;
    const std::string text = encoding::base58_encode(sig);
    EXPECT_EQ(text.substr(0, 2), "11");
    EXPECT_EQ(encoding::base58_decode(text), sig);
}

}  // namespace
