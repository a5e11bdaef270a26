// The BingX socket rules that need no peer: data types, frame decoding
// (gzip members made by zlib's own writer), pings, symbols, intervals and
// listen keys.

#include <gtest/gtest.h>

#include <chrono>

#include <zlib.h>

#include "../support/gzip_member.hpp"
#include "exchanges/bingx/websocket/private.hpp"
#include "exchanges/bingx/websocket/public.hpp"

namespace {

using namespace vorn::exchanges::bingx::websocket;

using vorn::test::support::gzip;

std::string outcome(const vorn::Result<std::string>& r) { return r ? *r : r.error().display(); }

TEST(BingxFrames, DecodingAndPings) {
    const std::string event = R"({"dataType":"BTC-USDT@trade","data":{"p":"1"}})";
    const std::pair<std::string, std::string> cases[] = {
        {event, event},
        {gzip(event), event},
        {"Pong", "\"Pong\""},
        {gzip(" pong\n"), "\"pong\""},
        {"PONG", "PONG"},
        {std::string("\x1f\x8b", 2) + "garbage", "failed to decode response: failed to decode BingX WebSocket text payload: "},
        {gzip(std::string(1, '\xff')), "failed to decode response: failed to decode BingX WebSocket text payload: "},
        {gzip(std::string(kMaxInflatedEvent + 1, ' ')), "failed to decode response: failed to decode BingX WebSocket text payload: "},
    };
    for (const auto& [in, out] : cases) {
        const std::string got = outcome(decode_event_bytes(in));
        EXPECT_EQ(got.rfind(out, 0), 0u) << got;
    }
    EXPECT_TRUE(decode_event_bytes(gzip(std::string(kMaxInflatedEvent, ' '))));
    for (const char* ping : {"Ping", "ping", "PING", " PING\n"}) EXPECT_TRUE(is_application_ping_text(ping)) << ping;
    for (const char* other : {"pingx", "ping pong", "Pong", ""}) EXPECT_FALSE(is_application_ping_text(other)) << other;

    EXPECT_EQ(outcome(normalize_data_type(" BTC-USDT@trade ")), "BTC-USDT@trade");
    EXPECT_EQ(outcome(normalize_data_type("BTC-USDT@depth5@500ms")), "BTC-USDT@depth5@500ms");
    EXPECT_EQ(outcome(normalize_data_type("BTC-USDT@trade#1")), "unsupported BingX WebSocket dataType: BTC-USDT@trade#1");
    EXPECT_EQ(outcome(normalize_data_type(" ")), "BingX WebSocket dataType must not be empty.");
    EXPECT_EQ(subscription("vorn-1", "sub", "BTC-USDT@trade").dump(),
              R"({"id":"vorn-1","reqType":"sub","dataType":"BTC-USDT@trade"})");
    std::uint64_t counter = UINT64_MAX;
    EXPECT_EQ(take_id(counter), "vorn-18446744073709551615");
    EXPECT_EQ(counter, UINT64_MAX);
}

TEST(BingxPublicSocket, SymbolsAndIntervals) {
    auto make = [](BingxPublicMarket m) {
        return *BingxPublicWebSocket::with_url_and_market("ws://127.0.0.1:9/market", std::chrono::seconds(1), m);
    };
    const auto spot = make(BingxPublicMarket::Spot);
    const auto swap = make(BingxPublicMarket::Swap);
    const auto coin = make(BingxPublicMarket::CoinSwap);
    struct Case {
        const BingxPublicWebSocket* socket;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {&spot, " btc-usdt-spot ", "BTC-USDT"},
        {&spot, "BTC-USDT-SWAP", "BingX Swap WebSocket symbol requires the matching public WebSocket URL"},
        {&swap, "BTC-USD-SWAP", "BingX CoinSwap WebSocket symbol requires the matching public WebSocket URL"},
        {&coin, "BTC-USD-SWAP", "BTC-USD"},
        {&coin, "BTC-USDT", "BingX Coin-M requires a BASE-USD symbol"},
        {&spot, "BTC-USDT-PERP", "unsupported BingX WebSocket symbol: BTC-USDT-PERP"},
        {&spot, "BTC", "unsupported BingX WebSocket symbol: BTC"},
        {&spot, "BTC--USDT", "unsupported BingX WebSocket symbol: BTC--USDT"},
        {&spot, "BT C-USDT", "unsupported BingX WebSocket symbol: BT C-USDT"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.socket->symbol_for_connection(c.in)), c.out) << c.in;

    EXPECT_EQ(outcome(normalize_interval("1m", BingxPublicMarket::Spot)), "1min");
    EXPECT_EQ(outcome(normalize_interval("1m", BingxPublicMarket::Swap)), "1m");
    EXPECT_EQ(outcome(normalize_interval("1min", BingxPublicMarket::Spot)), "1min");
    EXPECT_EQ(outcome(normalize_interval("1min", BingxPublicMarket::CoinSwap)), "unsupported BingX kline interval: 1min");
    EXPECT_EQ(outcome(normalize_interval("1M", BingxPublicMarket::Swap)), "1M");
    EXPECT_EQ(outcome(normalize_interval(" ", BingxPublicMarket::Swap)), "BingX kline interval must not be empty.");
    EXPECT_EQ(outcome(normalize_orderbook_speed(" 200ms ")), "200ms");
    EXPECT_EQ(outcome(normalize_orderbook_speed("fast")), "unsupported BingX orderbook speed: fast");
    EXPECT_EQ(normalize_orderbook_depth(15).error().display(), "unsupported BingX orderbook depth: 15");
}

TEST(BingxPrivateSocket, ListenKeys) {
    EXPECT_EQ(outcome(validate_listen_key(" abc ")), "abc");
    EXPECT_EQ(outcome(validate_listen_key("a/b")), "BingX listen key must not contain path separators.");
    EXPECT_EQ(outcome(validate_listen_key("a\\b")), "BingX listen key must not contain path separators.");
    EXPECT_EQ(outcome(validate_listen_key("\t")), "BingX listen key must not be empty.");
    EXPECT_EQ(private_stream_url(" wss://h/market/// ", "abc"), "wss://h/market?listenKey=abc");
    EXPECT_EQ(private_stream_url("wss://h/market", "a?b#c&d=e%f g"), "wss://h/market?listenKey=a%3Fb%23c%26d%3De%25f+g");

    EXPECT_EQ(outcome(extract_listen_key(*vorn::json::parse(R"({"listenKey":"k1"})"))), "k1");
    EXPECT_EQ(outcome(extract_listen_key(*vorn::json::parse(R"({"listenKey":"  "})"))),
              R"(failed to decode response: BingX listen key response did not include listenKey: Object {"listenKey": String("  ")})");
    EXPECT_EQ(outcome(extract_listen_key(*vorn::json::parse(R"({"code":0,"a":[null,true,"x\"y"]})"))),
              R"(failed to decode response: BingX listen key response did not include listenKey: Object {"code": Number(0), "a": Array [Null, Bool(true), String("x\"y")]})");

    auto bad = BingxPrivateWebSocket::with_urls_and_market(" ", "s", std::chrono::seconds(1), "http://h", "wss://h",
                                                           BingxPrivateWebSocket::Market::Spot);
    EXPECT_EQ(bad.error().display(), "BingX API key must not be empty.");
    auto swap = *BingxPrivateWebSocket::with_urls_and_market("k", "s", std::chrono::seconds(1), "http://h",
                                                             "wss://h/swap-market/", BingxPrivateWebSocket::Market::Swap);
    EXPECT_EQ(swap.stream_base_url(), "wss://h/swap-market");
    EXPECT_EQ(swap.ensure_spot_subscription().error().display(),
              "BingX swap private streams are pushed automatically and do not accept subscriptions");
}

}  // namespace
