// Hyperliquid MessagePack and L1 signing against independent values: the
// msgpack package's bytes and the exchange SDK's signatures
// (tests/vectors/hyperliquid_signing.json, made by
// tests/vectors/tools/make_hyperliquid_vectors.py), the SDK's published L1
// vector, and the MessagePack forms the format defines.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "crypto/crypto.hpp"
#include "encoding/encoding.hpp"
#include "ethereum/ethereum.hpp"
#include "exchanges/hyperliquid/msgpack.hpp"
#include "exchanges/hyperliquid/signing.hpp"
#include "json/value.hpp"
#include "../support/vectors.hpp"

namespace vorn::exchanges::hyperliquid {
namespace {

// Loads the shared vector file once, on first use, into a function-local static that every test
// reading rows reuses.
const json::Value& vectors() {
    static const json::Value v = vorn::test::support::read_json_vectors("hyperliquid_signing.json");
    return v;
}

// Renders raw bytes as lowercase hex, which is the form the vector file stores MessagePack bytes
// and connection ids in.
std::string hex(std::string_view bytes) { return encoding::hex_lower(crypto::as_bytes(bytes)); }

// Parses JSON text into a MessagePack value and encodes it. On a parse failure it records a
// non-fatal failure naming the text and returns an empty string, so the caller's comparison fails
// instead of dereferencing an empty result.
std::string packed(std::string_view json_text) {
    auto v = msgpack::parse_json(json_text);
    EXPECT_TRUE(v.has_value()) << json_text;
    return v ? hex(msgpack::encode_msgpack(*v)) : std::string();
}

// Requiring at least 30 rows keeps an empty or truncated vector list from passing with no
// comparisons.
TEST(HyperliquidMsgpack, MatchesTheMsgpackPackage) {
    const auto& rows = vectors().get("msgpack")->as_array();
    ASSERT_GE(rows.size(), 30u);
    for (const auto& row : rows) {
        const std::string& text = row.get("json")->as_string();
        EXPECT_EQ(packed(text), row.get("msgpack")->as_string()) << text;
    }
}

// Each case sits on a MessagePack form edge. 127 is the last positive fixint and 128 needs uint8
// (cc). -32 is the last negative fixint and -33 needs int8 (d0). -0 packs as plain 0. Map keys
// keep their text order, and a repeated key is packed twice.
TEST(HyperliquidMsgpack, FormBoundaries) {
    struct Case {
        const char* json;
        const char* hex_prefix;
    };
    const Case cases[] = {
        {"127", "7f"},
        {"128", "cc80"},
        {"255", "ccff"},
        {"256", "cd0100"},
        {"65536", "ce00010000"},
        {"4294967296", "cf0000000100000000"},
        {"-1", "ff"},
        {"-32", "e0"},
        {"-33", "d0df"},
        {"-129", "d1ff7f"},
        {"-32769", "d2ffff7fff"},
        {"-0", "00"},
        {"\"\"", "a0"},
        {"[]", "90"},
        {"{}", "80"},
        {R"({"b":1,"a":2})", "82a16201a16102"},
        {R"({"a":1,"a":2})", "82a16101a16102"},
    };
    for (const auto& c : cases) EXPECT_EQ(packed(c.json), c.hex_prefix) << c.json;
    // A 31-byte string still fits a fixstr (a0 plus 31 gives bf). At 32 bytes it switches to str8,
    // which is d9 followed by the length 0x20.
    EXPECT_EQ(packed("\"" + std::string(31, 'x') + "\"").substr(0, 2), "bf");
    EXPECT_EQ(packed("\"" + std::string(32, 'x') + "\"").substr(0, 4), "d920");
    std::string map16 = "{";
    // Builds sixteen keys, a through p, each mapped to 0. A fixmap holds at most fifteen entries,
    // so this must use map16: de followed by the count 0010.
    for (int i = 0; i < 16; ++i) map16 += (i ? ",\"" : "\"") + std::string(1, static_cast<char>('a' + i)) + "\":0";
    EXPECT_EQ(packed(map16 + "}").substr(0, 6), "de0010");
}

// The MessagePack value keeps both duplicate entries, but converting it back to JSON keeps only
// the last value. An ordered-JSON parse failure reports the parameter name in its text as a
// Message-kind error.
TEST(HyperliquidMsgpack, DuplicateKeysEncodeBothAndJsonKeepsTheLast) {
    auto v = msgpack::parse_json(R"({"a":1,"a":2})");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->to_json().dump(), R"({"a":2})");
    auto bad = msgpack::parse_ordered_json("[1,", "orders");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().text().starts_with("invalid JSON parameter orders: ")) << bad.error().text();
    EXPECT_EQ(bad.error().kind(), VornError::Kind::Message);
}

// Unwraps the parse result directly, so callers pass only keys that parse.
signing::PrivateKey key_of(std::string_view text) { return *signing::parse_private_key(text); }

// Signs the same action bytes with the same key for mainnet and testnet. The network flag alone
// changes r, s and v (27 against 28).
TEST(HyperliquidSigning, SdkPublishedVector) {
    const auto key = key_of("0x0123456789012345678901234567890123456789012345678901234567890123");
    auto action = msgpack::parse_json(R"({"type":"dummy","num":100000000000})");
    const std::string bytes = msgpack::encode_msgpack(*action);
    auto main = signing::hyperliquid_signature(bytes, 0, std::nullopt, std::nullopt, false, key);
    ASSERT_TRUE(main);
    EXPECT_EQ(main->r, "0x053749d5b30552aeb2fca34b530185976545bb22d0b3ce6f62e31be961a59298");
    EXPECT_EQ(main->s, "0x755c40ba9bf05223521753995abb2f73ab3229be8ec921f350cb447e384d8ed8");
    EXPECT_EQ(main->v, 27);
    auto test = signing::hyperliquid_signature(bytes, 0, std::nullopt, std::nullopt, true, key);
    ASSERT_TRUE(test);
    EXPECT_EQ(test->r, "0x542af61ef1f429707e3c76c5293c80d01f74ef853e34b76efffcb57e574f9510");
    EXPECT_EQ(test->s, "0x17b8b32f086e8cdede991f1e2c529f5dd5297cbe8128500e00cbaf766204a613");
    EXPECT_EQ(test->v, 28);
}

// For each row, this checks three values in turn: the packed action bytes, the connection id
// hashed from them, and the final signature.
TEST(HyperliquidSigning, OrderCancelAndTransferActionsMatchTheSdk) {
    const auto& rows = vectors().get("l1")->as_array();
    ASSERT_GE(rows.size(), 18u);
    for (const auto& row : rows) {
        const std::string name = row.get("name")->as_string();
        auto action = msgpack::parse_json(row.get("action")->as_string());
        ASSERT_TRUE(action) << name;
        const std::string bytes = msgpack::encode_msgpack(*action);
        EXPECT_EQ(hex(bytes), row.get("msgpack")->as_string()) << name;
        const std::uint64_t nonce = *row.get("nonce")->as_u64();
        std::optional<std::string_view> vault;
        std::vector<std::uint8_t> vault_bytes;
        // The signature call takes the vault as "0x" text, while connection_id takes raw bytes, so
        // the prefix is stripped and decoded. A non-string vault leaves both empty.
        if (row.get("vault")->is_string()) {
            vault = row.get("vault")->as_string();
            vault_bytes = *vorn::encoding::hex_decode(vault->substr(2));
        }
        const auto expires = row.get("expires_after")->as_u64();
        EXPECT_EQ(encoding::hex_lower(signing::connection_id(bytes, nonce, vault_bytes, expires)),
                  row.get("connection_id")->as_string())
            << name;
        auto sig = signing::hyperliquid_signature(bytes, nonce, vault, expires, row.get("testnet")->as_bool(),
                                                  key_of(row.get("key")->as_string()));
        ASSERT_TRUE(sig) << name;
        EXPECT_EQ(sig->r, row.get("r")->as_string()) << name;
        EXPECT_EQ(sig->s, row.get("s")->as_string()) << name;
        EXPECT_EQ(sig->v, *row.get("v")->as_u64()) << name;
    }
}

// The connection id is keccak256 over the action bytes, the nonce as 8 big-endian bytes, then a
// vault flag. The flag is 0 with no vault, or 1 followed by the 20 address bytes. When an expiry
// is present, a 0 byte and the expiry as 8 big-endian bytes follow.
TEST(HyperliquidSigning, ConnectionIdLayouts) {
    const std::string action = "\x81\xa4type\xa4noop";
    std::vector<std::uint8_t> vault(20, 0xab);
    auto expect = [&](std::string tail, std::span<const std::uint8_t> v, std::optional<std::uint64_t> e) {
        std::string input = action + std::string("\x00\x00\x00\x00\x00\x00\x00\x07", 8) + tail;
        EXPECT_EQ(signing::connection_id(action, 7, v, e), ethereum::keccak256(crypto::as_bytes(input)));
    };
    expect(std::string(1, '\0'), {}, std::nullopt);
    expect("\x01" + std::string(20, '\xab'), vault, std::nullopt);
    // With no vault and an expiry of 256, the tail is 00, then 00, then 00 00 00 00 00 00 01 00.
    expect(std::string(1, '\0') + std::string(1, '\0') + std::string("\x00\x00\x00\x00\x00\x00\x01\x00", 8), {}, 256);
    expect("\x01" + std::string(20, '\xab') + std::string(1, '\0') + std::string("\x00\x00\x00\x00\x00\x00\x00\x05", 8),
           vault, 5);
}

// An uppercase "0X" is not taken as a prefix, so the X at position 1 is an invalid digit.
// Sixty-two digits give 31 bytes.
TEST(HyperliquidSigning, KeysAndVaultsAreRefusedWithTheirTexts) {
    struct Case {
        std::string key;
        const char* error;
    };
    const Case cases[] = {
        {"0X" + std::string(64, '1'), "invalid Hyperliquid private key: Invalid character at position 1"},
        {std::string(62, '1'), "Hyperliquid private key must contain 32 bytes, got 31"},
        {std::string(63, '1'), "invalid Hyperliquid private key: Odd number of digits"},
        {std::string(63, '1') + "g", "invalid Hyperliquid private key: Invalid character at position 63"},
    };
    for (const auto& c : cases) {
        auto k = signing::parse_private_key(c.key);
        ASSERT_FALSE(k) << c.key;
        EXPECT_EQ(k.error().text(), c.error);
    }
    // Uppercase hex digits are accepted in a key.
    EXPECT_TRUE(signing::parse_private_key(std::string(64, 'A')));
    const auto key = key_of(std::string(64, '1'));
    // Vault texts are checked inside the signing call: "0x1234" decodes to 2 bytes, and non-hex
    // digits are reported with their position after the prefix.
    auto bad = signing::hyperliquid_signature("x", 1, std::string_view("0x1234"), std::nullopt, false, key);
    EXPECT_EQ(bad.error().text(), "Hyperliquid vault address must contain 20 bytes, got 2");
    bad = signing::hyperliquid_signature("x", 1, std::string_view("0xzz"), std::nullopt, false, key);
    EXPECT_EQ(bad.error().text(), "invalid Hyperliquid vault address: Invalid character 'z' at position 0");
    // A default-constructed key parses nowhere; it is refused only at signing time, with the
    // secp256k1 range message.
    auto zero = signing::hyperliquid_signature("x", 1, std::nullopt, std::nullopt, false, signing::PrivateKey{});
    EXPECT_EQ(zero.error().text(), "secp256k1 private key is outside the valid range.");
}

// python_value renders JSON in Python literal style: single quotes, None, True, and a bare
// top-level string. encode_query drops null entries and writes a space as '+'.
TEST(HyperliquidSigning, QueryTextAndPythonValues) {
    auto v = json::parse(R"({"a":"x","b":[1,"y",null],"c":true})");
    EXPECT_EQ(signing::python_value(*v), "{'a': 'x', 'b': [1, 'y', None], 'c': True}");
    EXPECT_EQ(signing::python_value(json::Value("abc")), "abc");
    auto q = json::parse(R"({"type":"meta","dex":null,"coin":"BTC USD"})");
    EXPECT_EQ(signing::encode_query(q->as_object()), "coin=BTC+USD&type=meta");
}

}  // namespace
}  // namespace vorn::exchanges::hyperliquid
