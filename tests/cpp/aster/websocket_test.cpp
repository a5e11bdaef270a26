// The Aster sockets: the public subscription messages with their ids and the
// 200-stream limit of a futures connection, on the shared WebSocket test
// host; the private stream's listen key made, kept alive and closed on the
// wire of a simulated REST host, and its stream URL.

#include <gtest/gtest.h>

#include "../support/recorded_request.hpp"
#include "../support/websocket_test_server.hpp"
#include "exchanges/aster/websocket/private.hpp"
#include "exchanges/aster/websocket/public.hpp"
#include "http/runtime.hpp"

namespace vorn::exchanges::aster::websocket {
namespace {

using test::support::WebSocketTestServer;
using test::support::WsFrame;

constexpr std::string_view kKey = "0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
constexpr std::string_view kSigner = "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23";
constexpr std::string_view kUser = "0x63DD5aCC6b1aa0f563956C0e534DD30B6dcF7C4e";

template <class T>
Result<T> run(boost::asio::awaitable<Result<T>> op) {
    return http::block_on(std::move(op));
}

AsterPublicWebSocket public_for(const WebSocketTestServer& host, AsterMarket market) {
    return std::move(*AsterPublicWebSocket::with_url(market, host.url("/ws"), std::chrono::seconds(5)));
}

std::vector<std::string> names(std::string_view prefix, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(std::string(prefix) + std::to_string(i) + "@trade");
    return out;
}

TEST(AsterPublicWebSocketTest, MessagesIdsAndTheFuturesStreamLimit) {
    WebSocketTestServer host;
    auto s = public_for(host, AsterMarket::Futures);
    ASSERT_TRUE(run(s.connect()));
    auto id = run(s.subscribe({" btcusdt@trade "}));
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, 1u);
    EXPECT_EQ(*run(s.subscribe_trades("BTC-USDT-SWAP")), 2u);
    EXPECT_EQ(*run(s.subscribe_mark_price("BTCUSDT", true)), 3u);
    EXPECT_EQ(*run(s.list_subscriptions()), 4u);
    auto frames = host.frames(4);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].text, R"({"method":"SUBSCRIBE","params":["btcusdt@trade"],"id":1})");
    EXPECT_EQ(frames[1].text, R"({"method":"SUBSCRIBE","params":["btcusdt@aggTrade"],"id":2})");
    EXPECT_EQ(frames[2].text, R"({"method":"SUBSCRIBE","params":["btcusdt@markPrice@1s"],"id":3})");
    EXPECT_EQ(frames[3].text, R"({"method":"LIST_SUBSCRIPTIONS","id":4})");

    // 3 streams held: 197 more fill the connection, one more is refused and nothing is sent.
    ASSERT_TRUE(run(s.subscribe(names("a", 197))));
    auto over = run(s.subscribe({"extra@trade"}));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text(), "Aster futures WebSocket connections support at most 200 streams.");
    EXPECT_TRUE(run(s.subscribe({"a0@trade", "a0@trade"})));  // held already, counted once
    ASSERT_TRUE(run(s.unsubscribe({"a0@trade"})));
    EXPECT_TRUE(run(s.subscribe({"extra@trade"})));
    auto all = host.frames(8);
    ASSERT_EQ(all.size(), 8u);  // the refused subscription used no id
    EXPECT_EQ(all[5].text, R"({"method":"SUBSCRIBE","params":["a0@trade","a0@trade"],"id":6})");
    EXPECT_EQ(all[7].text, R"({"method":"SUBSCRIBE","params":["extra@trade"],"id":8})");
}

TEST(AsterPublicWebSocketTest, RefusalsBeforeAnythingIsSent) {
    WebSocketTestServer host;
    auto spot = public_for(host, AsterMarket::Spot);
    ASSERT_TRUE(run(spot.connect()));
    struct Case {
        std::function<boost::asio::awaitable<Result<std::uint64_t>>()> call;
        std::string message;
    };
    const Case cases[] = {
        {[&] { return spot.subscribe({}); }, "at least one stream is required."},
        {[&] { return spot.subscribe({"  "}); }, "WebSocket stream name must not be empty."},
        {[&] { return spot.subscribe_klines("BTCUSDT", "1H"); }, "unsupported Aster kline interval: 1H"},
        {[&] { return spot.subscribe_mark_price("BTCUSDT", false); },
         "Aster mark price streams are only supported on futures WebSocket streams."},
        {[&] { return spot.subscribe_trades("BTC/USDT"); }, "unsupported Aster stream symbol: BTC/USDT"},
        {[&] { return spot.subscribe_trades("BTC-USDT"); }, "unsupported Aster stream symbol: BTC-USDT"},
        {[&] { return spot.subscribe_trades("   "); }, "product symbol must not be empty."},
    };
    for (const auto& k : cases) {
        auto r = run(k.call());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), k.message);
    }
    std::vector<std::string> many = names("s", 500);
    EXPECT_EQ(*run(spot.subscribe(many)), 1u);  // ids used only by what was sent; spot has no limit
    EXPECT_EQ(*run(spot.subscribe_trades("BTCUSDT")), 2u);
    EXPECT_EQ(host.frames(2)[1].text, R"({"method":"SUBSCRIBE","params":["btcusdt@trade"],"id":2})");
    EXPECT_EQ(*run(spot.subscribe_klines("ETHUSDT", "1M")), 3u);
}

// A REST host for the listen-key calls: a POST makes the key "lk1".
struct Rest : test::support::QueuedHost {
    Rest()
        : QueuedHost([](const test::support::RecordedRequest& r) {
              return test::support::HttpReply{200, r.method == "POST" ? R"({"listenKey":"lk1"})" : "{}", {}};
          }) {}
    // "METHOD path caller-pairs" of each request, the signing pairs left out.
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        for (const auto& r : received()) {
            std::string caller = r.body.substr(0, r.body.find("nonce="));
            if (!caller.empty() && caller.back() == '&') caller.pop_back();
            out.push_back(r.method + " " + r.path + " " + caller);
        }
        return out;
    }
};

Result<AsterPrivateWebSocket> private_for(const Rest& rest, AsterMarket market, std::string ws_base) {
    return AsterPrivateWebSocket::with_urls(std::string(kUser), std::string(kSigner), std::string(kKey), market,
                                            std::chrono::seconds(5), rest.base_url(), rest.base_url(), std::move(ws_base));
}

TEST(AsterPrivateWebSocketTest, ListenKeyCreatedKeptAliveAndClosedOnTheWire) {
    Rest rest;
    WebSocketTestServer host;
    for (auto market : {AsterMarket::Futures, AsterMarket::Spot}) {
        auto s = std::move(*private_for(rest, market, host.url("/") + "//"));
        auto key = run(s.connect());
        ASSERT_TRUE(key) << key.error().display();
        EXPECT_EQ(*key, "lk1");
        EXPECT_EQ(s.url(), host.url("/ws/lk1"));
        EXPECT_EQ(*run(s.connect()), "lk1");  // live: nothing sent
        ASSERT_TRUE(run(s.keep_alive()));
        ASSERT_TRUE(run(s.close()));
        EXPECT_FALSE(s.listen_key());
        auto after = run(s.keep_alive());
        ASSERT_FALSE(after);
        EXPECT_EQ(after.error().text(), "Aster listen key is not available; call connect first.");
    }
    EXPECT_EQ(rest.calls(), (std::vector<std::string>{
                                "POST /fapi/v3/listenKey ", "PUT /fapi/v3/listenKey ", "DELETE /fapi/v3/listenKey ",
                                "POST /api/v3/listenKey ", "PUT /api/v3/listenKey listenKey=lk1",
                                "DELETE /api/v3/listenKey listenKey=lk1"}));
}

TEST(AsterPrivateWebSocketTest, AFailedConnectClosesTheKeyItMade) {
    Rest rest;
    auto s = std::move(*private_for(rest, AsterMarket::Spot, "ws://127.0.0.1:1"));
    auto key = run(s.connect());
    ASSERT_FALSE(key);
    EXPECT_FALSE(s.listen_key());
    EXPECT_EQ(rest.calls(), (std::vector<std::string>{"POST /api/v3/listenKey ", "DELETE /api/v3/listenKey listenKey=lk1"}));
}

TEST(AsterPrivateWebSocketTest, ListenKeysThatWouldLeaveTheirPathSegmentAreRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {"  ", "Aster listen key must not be empty."},
        {"a/b", "Aster listen key must not contain path separators."},
        {"a\\b", "Aster listen key must not contain path separators."},
        {"a?b", "Aster listen key must not contain \"?\", \"#\", \"%\", white space or dot segments."},
        {"a#b", "Aster listen key must not contain \"?\", \"#\", \"%\", white space or dot segments."},
        {"a%2Fb", "Aster listen key must not contain \"?\", \"#\", \"%\", white space or dot segments."},
        {"a b", "Aster listen key must not contain \"?\", \"#\", \"%\", white space or dot segments."},
        {"a\xC2\xA0" "b", "Aster listen key must not contain \"?\", \"#\", \"%\", white space or dot segments."},
        {"..", "Aster listen key must not contain \"?\", \"#\", \"%\", white space or dot segments."},
        {".", "Aster listen key must not contain \"?\", \"#\", \"%\", white space or dot segments."},
    };
    for (const auto& [key, message] : cases) {
        auto r = validate_listen_key(key);
        ASSERT_FALSE(r) << key;
        EXPECT_EQ(r.error().text(), message);
    }
    EXPECT_EQ(*validate_listen_key(" abc.DEF-123_x "), "abc.DEF-123_x");
    EXPECT_EQ(private_stream_url(" wss://h/// ", "k"), "wss://h/ws/k");
}

TEST(AsterPrivateWebSocketTest, ConstructionRefusals) {
    using O = std::optional<std::string>;
    auto make = [](O user, std::string signer, std::string key, AsterMarket market, std::string ws) {
        return AsterPrivateWebSocket::with_urls(std::move(user), std::move(signer), std::move(key), market,
                                                std::chrono::seconds(1), "https://s", "https://f", std::move(ws));
    };
    EXPECT_EQ(make({}, "0x1", "  ", AsterMarket::Spot, "wss://w").error().text(),
              "Aster signer_address must be a 0x-prefixed 20-byte hexadecimal address.");
    EXPECT_EQ(make({}, std::string(kSigner), "  ", AsterMarket::Spot, "wss://w").error().text(),
              "Aster private key must not be empty.");
    EXPECT_EQ(make({}, std::string(kSigner), std::string(kKey), AsterMarket::Futures, "wss://w").error().text(),
              "Aster user address is required for futures private WebSocket streams.");
    EXPECT_TRUE(make({}, std::string(kSigner), std::string(kKey), AsterMarket::Spot, "wss://w"));
    EXPECT_EQ(make({}, std::string(kSigner), std::string(kKey), AsterMarket::Spot, " /// ").error().text(),
              "Aster private WebSocket base URL must not be empty.");
    EXPECT_EQ(extract_listen_key(*json::parse(R"({"code":-1,"msg":"x"})")).error().kind(), VornError::Kind::Decode);
}

}  // namespace
}  // namespace vorn::exchanges::aster::websocket
