// Hyperliquid socket messages: subscriptions, the post envelope and its
// permitted actions, and local order and cancel signing, which must give the
// REST signer's signature for the same action, nonce and key.

#include <gtest/gtest.h>

#include "exchanges/hyperliquid/client.hpp"
#include "exchanges/hyperliquid/msgpack.hpp"
#include "exchanges/hyperliquid/signing.hpp"
#include "exchanges/hyperliquid/websocket/post.hpp"
#include "exchanges/hyperliquid/websocket/private.hpp"
#include "exchanges/hyperliquid/websocket/public.hpp"
#include "exchanges/hyperliquid/websocket/subscriptions.hpp"

namespace vorn::exchanges::hyperliquid::websocket {
namespace {

constexpr std::string_view kKey = "0x0123456789012345678901234567890123456789012345678901234567890123";

std::string dump(const Result<json::Value>& v) { return v ? v->dump() : "error: " + v.error().text(); }

// The default hosts of the REST client and both sockets on each network, as
// the exchange's own SDK names them
// (https://github.com/hyperliquid-dex/hyperliquid-python-sdk/blob/master/hyperliquid/utils/constants.py).
TEST(HyperliquidDefaultHosts, RestAndSocketsPerNetwork) {
    const std::chrono::seconds timeout(5);
    const std::string user = "0x00000000000000000000000000000000000000aa";
    struct Case {
        bool testnet;
        const char* rest;
        const char* ws;
    };
    for (const Case& c : {Case{false, "https://api.hyperliquid.xyz", "wss://api.hyperliquid.xyz/ws"},
                          Case{true, "https://api.hyperliquid-testnet.xyz", "wss://api.hyperliquid-testnet.xyz/ws"}}) {
        auto rest = HyperliquidClient::public_client(c.testnet, timeout);
        ASSERT_TRUE(rest.has_value());
        EXPECT_EQ(rest->endpoint(), c.rest);
        auto pub = HyperliquidPublicWebSocket::create(c.testnet, timeout);
        ASSERT_TRUE(pub.has_value());
        EXPECT_EQ(pub->url(), c.ws);
        auto priv = HyperliquidPrivateWebSocket::create(user, c.testnet, timeout);
        ASSERT_TRUE(priv.has_value());
        EXPECT_EQ(priv->url(), c.ws);
    }
}

TEST(HyperliquidSubscriptions, Messages) {
    const std::string u = "0x00000000000000000000000000000000000000aa";
    struct Case {
        Result<json::Value> got;
        const char* want;
    };
    const Case cases[] = {
        {coin_subscription("trades", " BTC "), R"({"type":"trades","coin":"BTC"})"},
        {coin_subscription("bbo", "eth-future"), R"({"type":"bbo","coin":"ETH"})"},
        {coin_subscription("activeAssetCtx", "@107"), R"({"type":"activeAssetCtx","coin":"@107"})"},
        {coin_subscription("trades", "xyz:ABC"), R"({"type":"trades","coin":"xyz:ABC"})"},
        {candle_subscription("PURR/USDC", " 15m "), R"({"type":"candle","coin":"PURR/USDC","interval":"15m"})"},
        {l2_book_subscription("BTC", 5, 2), R"({"type":"l2Book","coin":"BTC","nSigFigs":5,"mantissa":2})"},
        {all_mids_subscription(std::nullopt), R"({"type":"allMids"})"},
        {all_mids_subscription(" xyz "), R"({"type":"allMids","dex":"xyz"})"},
        {user_subscription("openOrders", " 0x00000000000000000000000000000000000000AA ", "xyz"),
         R"({"type":"openOrders","user":"0x00000000000000000000000000000000000000aa","dex":"xyz"})"},
        {subscription_payload("subscribe", *json::parse(R"({"type":" trades","coin":1})")),
         R"({"method":"subscribe","subscription":{"type":" trades","coin":1}})"},
        {coin_subscription("trades", "BTC-USDC-SPOT"),
         "error: cannot safely resolve Hyperliquid spot coin for BTC-USDC-SPOT; load a product table or pass the official raw coin"},
        {coin_subscription("trades", "B TC"), "error: unsupported Hyperliquid coin: B TC"},
        {coin_subscription("trades", "  "), "error: Hyperliquid coin must not be empty."},
        {coin_subscription(" trades", "BTC"), "error: unsupported Hyperliquid subscription type:  trades"},
        {candle_subscription("BTC", "1H"), "error: unsupported Hyperliquid candle interval: 1H"},
        {l2_book_subscription("BTC", 6, std::nullopt), "error: Hyperliquid l2Book nSigFigs must be one of 2, 3, 4, or 5; got 6."},
        {l2_book_subscription("BTC", std::nullopt, 2), "error: Hyperliquid l2Book mantissa requires nSigFigs to be 5."},
        {l2_book_subscription("BTC", 5, 3), "error: Hyperliquid l2Book mantissa must be one of 1, 2, or 5; got 3."},
        {user_subscription("userFills", "0X00000000000000000000000000000000000000aa", std::nullopt),
         "error: Hyperliquid user address must be a 0x-prefixed 20-byte address."},
        {user_subscription("userFills", "0x000000000000000000000000000000000000000g", std::nullopt),
         "error: Hyperliquid user address must contain only hex digits."},
        {all_mids_subscription("  "), "error: Hyperliquid dex must not be empty."},
        {all_mids_subscription("a b"), "error: unsupported Hyperliquid dex: a b"},
        {subscription_payload("SUBSCRIBE", json::Value(json::Object())), "error: unsupported Hyperliquid WebSocket method: SUBSCRIBE"},
        {subscription_payload("subscribe", *json::parse("[]")), "error: Hyperliquid WebSocket subscription must be a JSON object."},
        {subscription_payload("subscribe", *json::parse(R"({"type":""})")), "error: Hyperliquid WebSocket subscription requires a non-empty type."},
        {subscription_payload("subscribe", *json::parse(R"({"type":"a b"})")), "error: unsupported Hyperliquid subscription type: a b"},
    };
    for (const auto& c : cases) EXPECT_EQ(dump(c.got), c.want);
}

TEST(HyperliquidPost, EnvelopeRules) {
    EXPECT_EQ(dump(post::payload(0, "info", *json::parse(R"({"type":"allMids"})"))),
              R"({"method":"post","id":0,"request":{"type":"info","payload":{"type":"allMids"}}})");
    const std::string sig = R"("signature":{"r":"0x1","s":"0x)" + std::string(64, 'A') + R"(","v":28})";
    EXPECT_EQ(dump(post::payload(7, "action", *json::parse(R"({"vaultAddress":"0x00000000000000000000000000000000000000AA","nonce":1,"action":{"type":"order"},)" + sig + "}"))),
              R"({"method":"post","id":7,"request":{"type":"action","payload":{"vaultAddress":"0x00000000000000000000000000000000000000AA","nonce":1,)"
              R"("action":{"type":"order"},"signature":{"r":"0x0000000000000000000000000000000000000000000000000000000000000001","s":"0x)" +
                  std::string(64, 'A') + R"(","v":28}}}})");
    const char* permitted[] = {"noop", "order", "cancel", "modify", "twapOrder", "twapCancel", "borrowLend", "batchModify",
                               "cancelByCloid", "scheduleCancel", "updateLeverage", "usdClassTransfer", "userSetAbstraction",
                               "agentSetAbstraction", "updateIsolatedMargin", "reserveRequestWeight"};
    for (const char* type : permitted) {
        EXPECT_TRUE(post::payload(1, "action", *json::parse(std::string(R"({"nonce":1,"action":{"type":")") + type + "\"}," + sig + "}")))
            << type;
    }
    struct Case {
        std::string payload;
        const char* reason;
    };
    const Case cases[] = {
        {"[]", "payload must be an object"},
        {R"({"nonce":1,"action":{"type":"Order"},)" + sig + "}", "unsupported trading or risk action"},
        {R"({"nonce":1,"action":{"type":"usdSend"},)" + sig + "}", "unsupported trading or risk action"},
        {R"({"nonce":1,"action":{"type":"order"},"x":1,)" + sig + "}", "unsupported signed action envelope field"},
        {R"({"nonce":1,"action":[],)" + sig + "}", "action must be an object"},
        {R"({"nonce":1,"action":{"type":1},)" + sig + "}", "action type is required"},
        {R"({"nonce":"1","action":{"type":"order"},)" + sig + "}", "nonce must be an unsigned integer"},
        {R"({"nonce":1.5,"action":{"type":"order"},)" + sig + "}", "nonce must be an unsigned integer"},
        {R"({"nonce":1,"action":{"type":"order"}})", "signed action signature is required"},
        {R"({"nonce":1,"action":{"type":"order"},"signature":{"r":"1","s":"0x1","v":27}})", "signature r and s must be 32-byte hex values"},
        {R"({"nonce":1,"action":{"type":"order"},"signature":{"r":"0X1","s":"0x1","v":27}})", "signature r and s must be 32-byte hex values"},
        {R"({"nonce":1,"action":{"type":"order"},"signature":{"r":"0x1","s":"0x1","v":29}})", "signature v must be 27 or 28"},
        {R"({"nonce":1,"action":{"type":"order"},"signature":{"r":"0x1","s":"0x1","v":"27"}})", "signature v must be 27 or 28"},
        {R"({"nonce":1,"action":{"type":"order"},"vaultAddress":5,)" + sig + "}", "invalid vaultAddress"},
        {R"({"nonce":1,"action":{"type":"order"},"expiresAfter":-1,)" + sig + "}", "expiresAfter must be an unsigned integer"},
    };
    for (const auto& c : cases) {
        auto r = post::payload(1, "action", *json::parse(c.payload));
        ASSERT_FALSE(r) << c.payload;
        EXPECT_EQ(r.error().text(), "Hyperliquid WebSocket: " + std::string(c.reason)) << c.payload;
    }
    EXPECT_EQ(post::payload(1, "info", *json::parse(R"({"type":"explorer"})")).error().text(),
              "Hyperliquid WebSocket: explorer requests are not supported over WebSocket");
    EXPECT_TRUE(post::payload(1, "info", *json::parse(R"({"type":" explorer"})")));
    EXPECT_EQ(post::payload(1, "info", *json::parse(R"({"type":"  "})")).error().text(), "Hyperliquid WebSocket: info type is required");
    EXPECT_EQ(post::payload(1, "action", *json::parse(R"({"nonce":1,"action":{"type":"order"},"vaultAddress":"0x1",)" + sig + "}")).error().text(),
              "Hyperliquid user address must be a 0x-prefixed 20-byte address.");
}

TEST(HyperliquidLocalSigning, SameSignatureAsTheRestSigner) {
    const std::string orders = R"([{"b":true,"a":0,"p":"65432.10","s":"0.001","r":false,"t":{"limit":{"tif":"Gtc"}},"c":"0x00000000000000000000000000000001"}])";
    auto env = HyperliquidPrivateWebSocket::sign_order(orders, "na", 1700000000000, kKey, false, std::nullopt, std::nullopt);
    ASSERT_TRUE(env) << env.error().text();
    // The SDK's order vector: same action (canonical price) and nonce.
    EXPECT_EQ(env->get("signature")->dump(),
              R"({"r":"0x4c47b2a4813f1640956e0df9e9f028df0b4153065d1bfc24beae659737ea93f2","s":"0x751197915b3a4b66d0f1547c349b90633fab0d574d7c0c106ea0f98f450d41fa","v":27})");
    EXPECT_EQ(env->get("action")->dump(),
              R"({"type":"order","orders":[{"a":0,"b":true,"p":"65432.1","s":"0.001","r":false,"t":{"limit":{"tif":"Gtc"}},"c":"0x00000000000000000000000000000001"}],"grouping":"na"})");

    auto cancel = HyperliquidPrivateWebSocket::sign_cancel(R"([{"o":123456789,"a":0},{"a":10107,"o":1}])", 1700000000005, kKey, false,
                                                           std::nullopt, std::nullopt);
    ASSERT_TRUE(cancel);
    const std::string bytes = msgpack::encode_msgpack(msgpack::from_json(*cancel->get("action")));
    auto rest = signing::hyperliquid_signature(bytes, 1700000000005, std::nullopt, std::nullopt, false,
                                               *signing::parse_private_key(kKey));
    EXPECT_EQ(cancel->get("signature")->dump(), rest->to_json().dump());
    // The SDK's cancel vector.
    EXPECT_EQ(cancel->get("signature")->dump(), R"({"r":"0xc7c9b10f465e26cb37dfe3d627f42f22a5265136a179b43b05262d00e1ab3467","s":"0x40020a3021a02d269b20c7552cf51397998b6330da1916e605e63ca955b8db78","v":28})");

    auto full = HyperliquidPrivateWebSocket::sign_cancel(R"([{"a":1,"o":2}])", 5, kKey, true, "0x1719884eb866cb12b2287399b15f7db5e7d775ea", 9);
    ASSERT_TRUE(full);
    const auto& o = full->as_object();
    ASSERT_EQ(o.size(), 5u);
    EXPECT_EQ(o.key(3), "vaultAddress");
    EXPECT_EQ(o.key(4), "expiresAfter");

    struct Case {
        Result<json::Value> got;
        const char* error;
    };
    const Case cases[] = {
        {HyperliquidPrivateWebSocket::sign_order("not json", "NA", 1, kKey, false, std::nullopt, std::nullopt), "invalid order grouping"},
        {HyperliquidPrivateWebSocket::sign_order("{}", "na", 1, kKey, false, std::nullopt, std::nullopt), "orders must be an array"},
        {HyperliquidPrivateWebSocket::sign_order("[]", "na", 1, kKey, false, std::nullopt, std::nullopt), "orders must not be empty"},
        {HyperliquidPrivateWebSocket::sign_order(R"([{"a":1,"b":true,"s":"1","r":false,"t":{"limit":{"tif":"Gtc"}}}])", "na", 1, kKey, false, std::nullopt, std::nullopt),
         "missing Hyperliquid modify order field: p"},
        {HyperliquidPrivateWebSocket::sign_cancel("[]", 1, kKey, false, std::nullopt, std::nullopt), "cancels must be a nonempty array"},
        {HyperliquidPrivateWebSocket::sign_cancel(R"([{"a":3}])", 1, kKey, false, std::nullopt, std::nullopt), "cancel requires only a and o"},
        {HyperliquidPrivateWebSocket::sign_cancel(R"([{"a":3,"b":7}])", 1, kKey, false, std::nullopt, std::nullopt), "cancel o must be unsigned"},
        {HyperliquidPrivateWebSocket::sign_cancel(R"([{"a":1.0,"o":7}])", 1, kKey, false, std::nullopt, std::nullopt), "cancel a must be unsigned"},
        {HyperliquidPrivateWebSocket::sign_cancel(R"([{"a":1,"o":7}])", 1, kKey, false, "1719884eb866cb12b2287399b15f7db5e7d775ea", std::nullopt),
         "Hyperliquid user address must be a 0x-prefixed 20-byte address."},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.got) << c.error;
        EXPECT_EQ(c.got.error().text(), c.error);
    }
}

TEST(HyperliquidPrivateSocket, UserIsNormalisedAndTheUrlCheckedFirst) {
    auto s = HyperliquidPrivateWebSocket::create(" 0x00000000000000000000000000000000000000AA ", true, std::chrono::seconds(1));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->user(), "0x00000000000000000000000000000000000000aa");
    EXPECT_EQ(HyperliquidPrivateWebSocket::with_url(" ", "bad", std::chrono::seconds(1)).error().text(),
              "WebSocket URL must not be empty.");
}

}  // namespace
}  // namespace vorn::exchanges::hyperliquid::websocket
