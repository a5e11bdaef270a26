// Backpack stream names and subscription messages, and the signed
// subscription of the account socket as a server receives it.

#include <gtest/gtest.h>

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "../support/scripted_socket_server.hpp"
#include "encoding/encoding.hpp"
#include "exchanges/backpack/signing.hpp"
#include "exchanges/backpack/websocket/private.hpp"
#include "exchanges/backpack/websocket/public.hpp"
#include "exchanges/backpack/websocket/streams.hpp"
#include "http/runtime.hpp"

namespace vorn::exchanges::backpack::websocket {
namespace {

constexpr std::string_view kSecret = "AwoRGB8mLTQ7QklQV15lbHN6gYiPlp2kq7K5wMfO1dw=";

std::string normal(std::string_view stream) {
    auto r = normalize_stream(stream);
    return r ? *r : "error: " + r.error().text();
}

TEST(BackpackStreams, Normalisation) {
    struct Case {
        const char* stream;
        const char* want;
    };
    const Case cases[] = {
        {"  ticker.sol_usdc  ", "ticker.SOL_USDC"},
        {"Ticker.SOL_USDC", "error: unsupported Backpack WebSocket stream: Ticker.SOL_USDC"},
        {"trade.SOLUSDC", "error: unsupported Backpack stream symbol: SOLUSDC"},
        {"trade.sol-usdc", "error: unsupported Backpack stream symbol: sol-usdc"},
        {"bookTicker.AAPL.US_USDC", "bookTicker.AAPL.US_USDC"},
        {"trade._.", "error: unsupported Backpack stream symbol: _."},
        {"kline.1m.sol_usdc", "kline.1m.SOL_USDC"},
        {"kline.1M.SOL_USDC", "error: unsupported Backpack K-line interval: 1M"},
        {"kline.1m", "error: unsupported Backpack WebSocket stream: kline.1m"},
        {"depth.SOL_USDC", "depth.SOL_USDC"},
        {"depth.200ms.sol_usdc", "depth.200ms.SOL_USDC"},
        {"depth.100ms.SOL_USDC", "error: unsupported Backpack depth speed: 100ms"},
        {"depth.200ms.", "error: Backpack stream symbol must not be empty."},
        {"stockPrice.brk.b", "stockPrice.BRK.B"},
        {"stockPrice.aapl.us", "error: unsupported Backpack stock ticker: AAPL.US (use a bare ticker such as AAPL)"},
        {"account.balanceUpdate", "account.balanceUpdate"},
        {"account.balanceUpdate.SOL_USDC", "error: unsupported Backpack WebSocket stream: account.balanceUpdate.SOL_USDC"},
        {"account.rfq.sol_usdc", "account.rfq.SOL_USDC"},
        {"account.orderUpdate", "account.orderUpdate"},
        {"account.positionUpdate.btc_usdc_perp", "account.positionUpdate.BTC_USDC_PERP"},
        {" ", "error: Backpack WebSocket stream must not be empty."},
    };
    for (const auto& c : cases) EXPECT_EQ(normal(c.stream), c.want) << c.stream;
}

TEST(BackpackStreams, SubscriptionMessages) {
    const std::array<std::string, 4> signature{"k", "sig", "1", "5000"};
    auto dump = [](const Result<json::Value>& v) { return v ? v->dump() : "error: " + v.error().text(); };
    EXPECT_EQ(dump(subscription_payload("SUBSCRIBE", {"trade.sol_usdc", "trade.sol_usdc"}, std::nullopt)),
              R"({"method":"SUBSCRIBE","params":["trade.SOL_USDC","trade.SOL_USDC"]})");
    EXPECT_EQ(dump(subscription_payload("SUBSCRIBE", {"account.orderUpdate"}, signature)),
              R"({"method":"SUBSCRIBE","params":["account.orderUpdate"],"signature":["k","sig","1","5000"]})");
    EXPECT_EQ(dump(subscription_payload("UNSUBSCRIBE", {"account.orderUpdate"}, signature)),
              R"({"method":"UNSUBSCRIBE","params":["account.orderUpdate"]})");
    EXPECT_EQ(dump(subscription_payload("subscribe", {"trade.S_U"}, std::nullopt)),
              "error: unsupported Backpack WebSocket method: subscribe");
    EXPECT_EQ(dump(subscription_payload("SUBSCRIBE", {}, std::nullopt)),
              "error: at least one Backpack WebSocket stream is required.");
}

// The account socket, against a server that reads the first frame and checks
// its signature over "instruction=subscribe&timestamp={}&window={}".
TEST(BackpackPrivateSocket, EverySubscribeIsSignedAfresh) {
    namespace beast = boost::beast;
    std::mutex mu;
    std::vector<std::string> frames;
    test::support::ScriptedSocketServer server([&](test::support::tcp::socket& sock, int) {
        beast::websocket::stream<test::support::tcp::socket&> ws(sock);
        ws.accept();
        for (int i = 0; i < 2; ++i) {
            beast::flat_buffer buffer;
            ws.read(buffer);
            std::lock_guard g(mu);
            frames.push_back(beast::buffers_to_string(buffer.data()));
        }
    });
    auto socket = BackpackPrivateWebSocket::with_url("bp-key", std::string(kSecret), 60000, server.url("/"),
                                                     std::chrono::seconds(5));
    ASSERT_TRUE(socket);
    // A refused stream fails before the session is needed.
    EXPECT_EQ(http::block_on(socket->subscribe({"trade.x"})).error().text(), "unsupported Backpack stream symbol: x");
    ASSERT_TRUE(http::block_on(socket->connect()));
    ASSERT_TRUE(http::block_on(socket->subscribe_orders(std::string("SOL-USDC-SWAP"))));
    ASSERT_TRUE(http::block_on(socket->unsubscribe({"account.orderUpdate.SOL_USDC_PERP"})));
    for (int i = 0; i < 100 && frames.size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard g(mu);
    ASSERT_EQ(frames.size(), 2u);
    const json::Value sub = *json::parse(frames[0]);
    EXPECT_EQ(sub.get("params")->dump(), R"(["account.orderUpdate.SOL_USDC_PERP"])");
    const auto& sig = sub.get("signature")->as_array();
    ASSERT_EQ(sig.size(), 4u);
    EXPECT_EQ(sig[0].as_string(), "bp-key");
    EXPECT_EQ(sig[3].as_string(), "60000");
    auto key = signing::decode_signing_key(kSecret);
    EXPECT_EQ(*signing::signature_header(*key, "subscribe", {}, sig[2].as_string(), 60000), sig[1].as_string());
    EXPECT_EQ(frames[1], R"({"method":"UNSUBSCRIBE","params":["account.orderUpdate.SOL_USDC_PERP"]})");
}

TEST(BackpackPublicSocket, ProductSymbolsAndChecksBeforeSending) {
    auto socket = BackpackPublicWebSocket::with_url("ws://127.0.0.1:9/", std::chrono::seconds(1));
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->stream_symbol("sol-usdc-spot").error().text().substr(0, 44),
              "unsupported Backpack product symbol sol-usdc");
    EXPECT_EQ(socket->stream_symbol("SOL-USDC-SPOT").value_or(""), "SOL_USDC");
    EXPECT_EQ(socket->stream_symbol("sol_usdc").value_or(""), "SOL_USDC");
    EXPECT_EQ(socket->stream_symbol("").error().text(), "Backpack stream symbol must not be empty.");
    // Checks run in order (symbol, then speed or interval) and before the session is needed.
    EXPECT_EQ(http::block_on(socket->subscribe_depth("SOL_USDC", std::string("100ms"))).error().text(),
              "unsupported Backpack depth speed: 100ms");
    EXPECT_EQ(http::block_on(socket->subscribe_klines("SOLUSDC", "2m")).error().text(),
              "unsupported Backpack stream symbol: SOLUSDC");
    EXPECT_EQ(http::block_on(socket->subscribe_klines("SOL_USDC", "2m")).error().text(),
              "unsupported Backpack K-line interval: 2m");
    EXPECT_EQ(http::block_on(socket->subscribe_ticker("SOL_USDC")).error().text(),
              "WebSocket is not connected; call connect first.");
    EXPECT_EQ(BackpackPublicWebSocket::with_url(" ", std::chrono::seconds(1)).error().text(),
              "WebSocket URL must not be empty.");
    EXPECT_EQ(BackpackPrivateWebSocket::with_url("k", "", 5000, "ws://x/", std::chrono::seconds(1)).error().text(),
              "Backpack api_key and api_secret must not be empty");
}

}  // namespace
}  // namespace vorn::exchanges::backpack::websocket
