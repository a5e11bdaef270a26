// Backpack signing: the canonical text of instruction, groups, timestamp and
// window against the worked texts, and the Ed25519 signatures against values
// made by Python's cryptography and by the exchange's SDK (see
// tests/vectors/backpack_signing.json); key decoding and client construction.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "encoding/encoding.hpp"
#include "exchanges/backpack/client.hpp"
#include "exchanges/backpack/signing.hpp"
#include "../support/vectors.hpp"

namespace vorn::exchanges::backpack {
namespace {

json::Value vectors() { return vorn::test::support::read_json_vectors("backpack_signing.json"); }

Groups groups_of(std::string_view body) { return params::signature_payload_from_value(*json::parse(body)); }

TEST(BackpackSigning, WorkedTextsAndTheirSignatures) {
    const json::Value v = vectors();
    auto key = signing::decode_signing_key(v.get("secret")->as_string());
    ASSERT_TRUE(key) << key.error().text();
    EXPECT_EQ(encoding::base64_standard(key->public_key()), v.get("public_key")->as_string());

    // The groups each worked text is made from, in the order of the vector file.
    const Groups groups[] = {
        {},
        groups_of(R"({"quantity":"1.5","side":"Borrow","symbol":"USDC"})"),
        groups_of(R"({"symbol":"SOL_USDC","postOnly":true,"clientId":42,"meta":{"a":1},"note":null})"),
        groups_of(R"([{"symbol":"SOL_USDC","side":"Bid","quantity":"1","price":"100"},)"
                  R"({"symbol":"SOL_USDC","side":"Ask","quantity":"2","price":"101"}])"),
        Groups{{{"symbol", "SOL_USDC"}, {"orderId", "7"}}},
    };
    const char* instructions[] = {"subscribe", "borrowLendExecute", "orderExecute", "orderExecute", "orderQuery"};
    const auto& cases = v.get("cases")->as_array();
    ASSERT_EQ(cases.size(), std::size(groups));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(instructions[i]);
        EXPECT_EQ(signing::signature_message(instructions[i], groups[i], "1700000000000", 5000),
                  cases[i].get("text")->as_string());
        auto signature = signing::signature_header(*key, instructions[i], groups[i], "1700000000000", 5000);
        ASSERT_TRUE(signature);
        EXPECT_EQ(*signature, cases[i].get("signature")->as_string());
        EXPECT_EQ(signature->size(), 88u);
    }
}

TEST(BackpackSigning, SignaturesOfTheExchangeSdk) {
    const json::Value v = vectors();
    auto key = signing::decode_signing_key(v.get("secret")->as_string());
    ASSERT_TRUE(key);
    for (const auto& c : v.get("sdk")->as_array()) {
        Params pairs;
        for (const auto& p : c.get("params")->as_array()) pairs.emplace_back(p.as_array()[0].as_string(), p.as_array()[1].as_string());
        Groups groups;
        if (!pairs.empty()) groups.push_back(pairs);
        auto signature = signing::signature_header(*key, c.get("instruction")->as_string(), groups,
                                                   c.get("timestamp")->as_string(), *c.get("window")->as_u64());
        ASSERT_TRUE(signature);
        EXPECT_EQ(*signature, c.get("signature")->as_string()) << c.get("instruction")->as_string();
    }
}

TEST(BackpackSigning, GroupsAndTheirText) {
    struct Case {
        Groups groups;
        const char* text;
    };
    const Case cases[] = {
        // Stable by bytes: upper case first, a prefix before the longer name, equal names keep their order.
        {Groups{{{"b", "2"}, {"a", "1"}, {"B", "0"}, {"ab", "x"}, {"a", "0"}}},
         "instruction=i&B=0&a=1&a=0&ab=x&b=2&timestamp=7&window=9"},
        // Form encoding: space as "+", "*-._" kept, every other byte escaped.
        {Groups{{{"note", "a b*-._~/é"}}}, "instruction=i&note=a+b*-._%7E%2F%C3%A9&timestamp=7&window=9"},
        // An empty group and no group sign alike; a batch element that is no object is a bare part.
        {groups_of("{}"), "instruction=i&timestamp=7&window=9"},
        {groups_of(R"("text")"), "instruction=i&timestamp=7&window=9"},
        {groups_of(R"([{"x":"1"},5])"), "instruction=i&x=1&instruction=i&timestamp=7&window=9"},
        // Nulls are left out; numbers keep their text.
        {groups_of(R"({"p":0.50,"q":null,"r":false})"), "instruction=i&p=0.50&r=false&timestamp=7&window=9"},
    };
    for (const auto& c : cases) EXPECT_EQ(signing::signature_message("i", c.groups, "7", 9), c.text);
}

TEST(BackpackSigning, SecretsAndCredentials) {
    const std::string seed32 = encoding::base64_standard(std::vector<std::uint8_t>(32, 9));
    struct Case {
        std::optional<std::string> key, secret;
        std::uint64_t window;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {"k", seed32, 60000, nullptr},
        {"k", seed32, 0, nullptr},
        {std::nullopt, std::nullopt, 5000, nullptr},
        {"k", seed32, 60001, "Backpack X-Window must not exceed 60000 milliseconds"},
        {"k", std::nullopt, 5000, "Backpack api_key and api_secret must be provided together"},
        {std::nullopt, seed32, 5000, "Backpack api_key and api_secret must be provided together"},
        {"   ", seed32, 5000, "Backpack api_key and api_secret must not be empty"},
        {"k", "\t", 5000, "Backpack api_key and api_secret must not be empty"},
        // The reason names where the secret is bad, never what it holds.
        {"k", " " + seed32.substr(1), 5000, "invalid Backpack API secret: Invalid symbol at offset 0."},
        {"k", seed32.substr(0, 43), 5000, "invalid Backpack API secret: Invalid padding"},
        {"k", seed32.substr(0, 42) + "B=", 5000, "invalid Backpack API secret: Invalid last symbol at offset 42."},
        {"k", encoding::base64_standard(std::vector<std::uint8_t>(31, 9)), 5000,
         "Backpack API secret must decode to 32 bytes, got 31"},
        {"k", encoding::base64_standard(std::vector<std::uint8_t>(33, 9)), 5000,
         "Backpack API secret must decode to 32 bytes, got 33"},
    };
    for (const auto& c : cases) {
        auto client = BackpackClient::create(c.key, c.secret, c.window, std::chrono::seconds(1));
        if (!c.error) {
            EXPECT_TRUE(client) << client.error().text();
            continue;
        }
        ASSERT_FALSE(client);
        EXPECT_EQ(client.error().text(), c.error);
        EXPECT_EQ(client.error().kind(), VornError::Kind::Message);
    }
}

TEST(BackpackSigning, WebSocketSignatureIsTheSubscribeText) {
    const json::Value v = vectors();
    auto client = BackpackClient::create("key", v.get("secret")->as_string(), 5000, std::chrono::seconds(1));
    ASSERT_TRUE(client);
    auto parts = client->websocket_signature("1700000000000");
    ASSERT_TRUE(parts);
    EXPECT_EQ((*parts)[0], "key");
    EXPECT_EQ((*parts)[1], v.get("cases")->as_array()[0].get("signature")->as_string());
    EXPECT_EQ((*parts)[2], "1700000000000");
    EXPECT_EQ((*parts)[3], "5000");
    auto anonymous = BackpackClient::public_client(5000, std::chrono::seconds(1));
    EXPECT_EQ(anonymous->websocket_signature("1").error().text(),
              "Backpack private WebSocket subscriptions require api_key and api_secret.");
}

}  // namespace
}  // namespace vorn::exchanges::backpack
