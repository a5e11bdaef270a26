// KuCoin socket pieces that need no network: the bullet-token answer and the
// socket URL built from it, topics, product symbols per market (any letter
// case), candle intervals, the Pro socket's construction, and its messages
// refused before a connection.

#include <gtest/gtest.h>

#include "exchanges/kucoin/websocket/pro.hpp"
#include "exchanges/kucoin/websocket/public.hpp"
#include "exchanges/kucoin/websocket/token.hpp"
#include "http/runtime.hpp"

namespace vorn::exchanges::kucoin::websocket {
namespace {

using namespace std::chrono_literals;

// Tests for the KuCoin WebSocket helpers that need no network: reading the bullet token reply,
// building the socket URL, and normalising topics, symbols and kline intervals. They also cover
// the Classic public socket and the Pro socket before any connect. For a Result of string, outcome
// returns the string itself, so normalised outputs and error texts are compared in one
// expectation. Other result types collapse to "ok". Socket calls return awaitables, which
// http::block_on drives to completion.
template <class T>
std::string outcome(const Result<T>& r) {
    if (r) {
        if constexpr (std::is_same_v<T, std::string>) return *r;
        else return "ok";
    }
    return r.error().text();
}

TEST(KucoinBulletToken, AnswerAndSocketUrl) {
    auto token = extract_bullet_token(*json::parse(
        R"({"code":"200000","data":{"token":"tok en","instanceServers":[{"endpoint":"wss://ws-api-spot.kucoin.com/",)"
        R"("encrypt":true,"protocol":"websocket","pingInterval":18000,"pingTimeout":10000},{"endpoint":"wss://other"}]}})"));
    ASSERT_TRUE(token);
    EXPECT_EQ(token->token, "tok en");
    EXPECT_EQ(token->endpoint, "wss://ws-api-spot.kucoin.com/");
    EXPECT_EQ(token->ping_interval_ms, 18000u);
    // A reply without the data envelope is read the same way, and a missing pingInterval becomes
    // nullopt.
    auto top_level = extract_bullet_token(*json::parse(R"({"token":"t","instanceServers":[{"endpoint":"wss://a"}]})"));
    ASSERT_TRUE(top_level);
    EXPECT_EQ(top_level->ping_interval_ms, std::nullopt);
    struct Case {
        const char* reply;
        const char* error;
    };
    // Each broken reply is a Decode error: an empty server list, a blank token, or an endpoint
    // that is not a string.
    for (const auto& c : {Case{R"({"data":{"token":"t","instanceServers":[]}})", "KuCoin WebSocket endpoint missing."},
                          Case{R"({"data":{"token":" ","instanceServers":[{"endpoint":"wss://a"}]}})", "KuCoin bullet token missing."},
                          Case{R"({"data":{"token":"t","instanceServers":[{"endpoint":5}]}})", "KuCoin WebSocket endpoint missing."}}) {
        auto r = extract_bullet_token(*json::parse(c.reply));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), VornError::Kind::Decode);
        EXPECT_EQ(r.error().text(), c.error);
    }

    // The endpoint is trimmed and given a "/" path. The token is percent-encoded, so "+", "/" and
    // "=" become escapes, and connectId follows it.
    EXPECT_EQ(outcome(websocket_url(" wss://ws-api-spot.kucoin.com ", "a+b/c=", "vorn-1")),
              "wss://ws-api-spot.kucoin.com/?token=a%2Bb%2Fc%3D&connectId=vorn-1");
    // The endpoint's own query is replaced rather than extended, and its fragment is moved after
    // the new query.
    EXPECT_EQ(outcome(websocket_url("wss://h.example/ws?old=1#frag", "t", "vorn-2")),
              "wss://h.example/ws?token=t&connectId=vorn-2#frag");
    EXPECT_EQ(outcome(websocket_url("wss://h.example", "to ken", "vorn-1")), "KuCoin bullet token must not contain whitespace.");
    // Whitespace anywhere in the token is refused, even at its ends, so the token is not trimmed
    // as the endpoint is.
    EXPECT_EQ(outcome(websocket_url("wss://h.example", " t", "vorn-1")), "KuCoin bullet token must not contain whitespace.");
    EXPECT_EQ(outcome(websocket_url("  ", "t", "vorn-1")), "KuCoin WebSocket endpoint must not be empty.");
    // An endpoint without a scheme fails URL parsing. Only the prefix is pinned, not the parser's
    // detail.
    EXPECT_EQ(outcome(websocket_url("h.example/ws", "t", "vorn-1")).rfind("invalid KuCoin endpoint: ", 0), 0u);
}

TEST(KucoinSocketTexts, TopicsSymbolsIntervals) {
    // Outer whitespace is trimmed. Inner spaces at 293 and a "?" at 294 are refused, and the error
    // quotes the topic.
    EXPECT_EQ(outcome(normalize_topic("  /market/ticker:BTC-USDT,ETH-USDT ")), "/market/ticker:BTC-USDT,ETH-USDT");
    EXPECT_EQ(outcome(normalize_topic(" ")), "KuCoin WebSocket topic must not be empty.");
    EXPECT_EQ(outcome(normalize_topic("/market/ticker:BTC USDT")), "unsupported KuCoin WebSocket topic: /market/ticker:BTC USDT");
    EXPECT_EQ(outcome(normalize_topic("/market?x")), "unsupported KuCoin WebSocket topic: /market?x");
    struct Case {
        const char* symbol;
        bool futures;
        const char* want;
    };
    // With the flag false, a symbol is upper-cased, a -SPOT suffix is dropped and a plain symbol
    // is accepted, but -PERP is refused. With the flag true, -PERP or -SWAP in any case is
    // required and mapped to the contract form. A symbol that is already in contract form is only
    // upper-cased. Refusals quote the input as given.
    const Case cases[] = {
        {"btc-usdt", false, "BTC-USDT"},
        {"BTC-USDT-SPOT", false, "BTC-USDT"},
        {"BTCUSDT", false, "BTCUSDT"},
        {"BTC-USDT-PERP", false, "KuCoin Spot WebSocket does not support product: BTC-USDT-PERP"},
        {"BTC_USDT", false, "unsupported KuCoin WebSocket symbol: BTC_USDT"},
        {"-USDT", false, "unsupported KuCoin WebSocket symbol: -USDT"},
        {" ", false, "KuCoin WebSocket symbol must not be empty."},
        {"btc-usdt-perp", true, "XBTUSDTM"},
        // Letter case is normalised before the BTC -> XBT mapping: a contract that exists.
        {"Btc-usdt-perp", true, "XBTUSDTM"},
        {"bTC-USDT-SWAP", true, "XBTUSDTM"},
        {"ETH-USDT-SWAP", true, "ETHUSDTM"},
        {"BTC-USDT", true, "KuCoin Futures WebSocket does not support product: BTC-USDT"},
        {"BTC-USDT-spot", true, "KuCoin Futures WebSocket does not support product: BTC-USDT-spot"},
        {"xbtusdtm", true, "XBTUSDTM"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(normalize_symbol(c.symbol, c.futures)), c.want) << c.symbol;
    // The asset mapping itself is case-sensitive: only exact "BTC" becomes XBT.
    EXPECT_EQ(kucoin_contract_asset("BTC"), "XBT");
    EXPECT_EQ(kucoin_contract_asset("Btc"), "Btc");
    // "5min" and "1month" pass only when the second argument is true. "6hour" passes only when it
    // is false, and it is trimmed there.
    for (const char* interval : {"5min", "1month"}) {
        EXPECT_EQ(outcome(public_ws::normalize_interval(interval, false)), std::string("unsupported KuCoin kline interval: ") + interval);
        EXPECT_EQ(outcome(public_ws::normalize_interval(interval, true)), interval);
    }
    EXPECT_EQ(outcome(public_ws::normalize_interval(" 6hour ", false)), "6hour");
    EXPECT_EQ(outcome(public_ws::normalize_interval("6hour", true)), "unsupported KuCoin kline interval: 6hour");
    // Interval matching is case-sensitive.
    EXPECT_EQ(outcome(public_ws::normalize_interval("1Min", true)), "unsupported KuCoin kline interval: 1Min");
}

TEST(KucoinTokenSockets, IdsAndRefusalsBeforeConnect) {
    // The base URLs point at port 9 on 127.0.0.1. Nothing here connects, so no server is needed.
    auto socket = public_ws::KucoinPublicWebSocket::with_market_base_urls(5s, "http://127.0.0.1:9", "http://127.0.0.1:9",
                                                                          KucoinMarket::Spot);
    ASSERT_TRUE(socket);
    // Nothing connected: the id is spent all the same.
    EXPECT_EQ(outcome(http::block_on(socket->subscribe("/market/ticker:BTC-USDT"))), "WebSocket is not connected; call connect first.");
    EXPECT_EQ(outcome(http::block_on(socket->ping())), "WebSocket is not connected; call connect first.");
    // The two refused calls account for vorn-1 and vorn-2, so the next id is vorn-3.
    EXPECT_EQ(socket->next_id(), "vorn-3");
    // Closing a socket that never connected still succeeds.
    EXPECT_TRUE(http::block_on(socket->close()).has_value());
    // The Broker market is refused when the socket is built, before any URL is used.
    EXPECT_EQ(outcome(public_ws::KucoinPublicWebSocket::with_market_base_urls(5s, "a", "b", KucoinMarket::Broker)),
              "Broker management has no Classic WebSocket market");
}

TEST(KucoinProSocket, ConstructionAndMessagesBeforeConnect) {
    auto creds = pro::Credentials{"k", "s", "p"};
    struct Case {
        std::string profile;
        std::optional<pro::Credentials> credentials;
        std::optional<std::string> base_url;
        const char* want;
    };
    // Public profiles ignore credentials, even blank ones. A given base URL is kept untrimmed, and
    // profile names are case-sensitive. Private profiles need all three credentials, and a blank
    // passphrase gets the generic empty-credential text.
    const Case cases[] = {
        {"public_spot", std::nullopt, std::nullopt, "wss://x-push-spot.kucoin.com"},
        {"public_futures", pro::Credentials{" ", "", ""}, std::nullopt, "wss://x-push-futures.kucoin.com"},
        {"trade", creds, std::nullopt, "wss://wsapi.kucoin.com/v2/private"},
        {"trade_v1", creds, std::nullopt, "wss://wsapi.kucoin.com/v1/private"},
        {"private", creds, " ws://a ", " ws://a "},
        {"Public_spot", std::nullopt, std::nullopt, "Unknown KuCoin Pro WS profile."},
        {"private", std::nullopt, std::nullopt, "Private KuCoin Pro WS requires key, secret and passphrase."},
        {"private", pro::Credentials{"k", "s", "   "}, std::nullopt, "KuCoin credential must not be empty."},
        {"public_spot", std::nullopt, "", "WebSocket URL must not be empty."},
    };
    for (const auto& c : cases) {
        auto s = pro::KucoinProWebSocket::create(c.profile, c.credentials, c.base_url, 5s);
        // The URL on success, or else the error text, is compared with the one expected string.
        EXPECT_EQ(s ? s->url() : s.error().text(), c.want) << c.profile;
    }
    auto s = pro::KucoinProWebSocket::create("trade", creds, std::nullopt, 5s);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->is_connected());
    const std::string not_ready = "Connect and authenticate before sending KuCoin messages.";
    // The sending calls check that the socket is connected and authenticated. recv at 372 reports
    // the plain not-connected text instead.
    EXPECT_EQ(outcome(http::block_on(s->subscription(*json::parse("[]"), true))), not_ready);
    EXPECT_EQ(outcome(http::block_on(s->send_operation("1", "uta.order", *json::parse(R"({"a":1})")))), not_ready);
    EXPECT_EQ(outcome(http::block_on(s->ping(""))), not_ready);
    EXPECT_EQ(outcome(http::block_on(s->recv())), "WebSocket is not connected; call connect first.");
    EXPECT_TRUE(http::block_on(s->close()).has_value());
}

}  // namespace
}  // namespace vorn::exchanges::kucoin::websocket
