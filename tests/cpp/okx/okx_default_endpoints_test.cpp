// The default OKX hosts, pinned to the values OKX documents
// (https://www.okx.com/docs-v5/en/#overview-production-trading-services):
// REST https://www.okx.com, streams on wss://ws.okx.com:8443.

#include <gtest/gtest.h>

#include "exchanges/okx/client.hpp"
#include "exchanges/okx/websocket/private.hpp"
#include "exchanges/okx/websocket/public.hpp"
#include "http/runtime.hpp"

namespace {

using namespace std::chrono_literals;
using vorn::http::block_on;
using vorn::exchanges::okx::OkxClient;
namespace okxws = vorn::exchanges::okx::websocket;
using okxws::private_ws::OkxPrivateWebSocket;
using okxws::private_ws::OkxPrivateWebSocketArg;
using okxws::public_ws::OkxPublicWebSocket;

constexpr const char* kNotConnected = "WebSocket is not connected; call connect first.";

TEST(OkxDefaultEndpoints, RestHostOfEveryConstructor) {
    auto created = OkxClient::create(std::nullopt, std::nullopt, std::nullopt, "0", 1s);
    auto anonymous = OkxClient::public_client(1s);
    ASSERT_TRUE(created && anonymous);
    EXPECT_EQ(created->base_url(), "https://www.okx.com");
    EXPECT_EQ(anonymous->base_url(), "https://www.okx.com");
}

// Each socket starts on its own endpoint and moves to the business endpoint
// for a business channel; a socket that was never connected switches its URL
// and then reports the missing stream, so the URLs show without a network.
TEST(OkxDefaultEndpoints, StreamUrlsOfEverySocket) {
    auto pub = OkxPublicWebSocket::create(1s);
    ASSERT_TRUE(pub);
    EXPECT_EQ(pub->url(), "wss://ws.okx.com:8443/ws/v5/public");
    auto sent = block_on(pub->subscribe_klines("BTC-USDT-SPOT", "1H"));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().text(), kNotConnected);
    EXPECT_EQ(pub->url(), "wss://ws.okx.com:8443/ws/v5/business");

    auto priv = OkxPrivateWebSocket::create("k", "s", "p", 1s);
    ASSERT_TRUE(priv);
    EXPECT_EQ(priv->url(), "wss://ws.okx.com:8443/ws/v5/private");
    auto algo = OkxPrivateWebSocketArg::with_filters("orders-algo", "SPOT", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(algo);
    auto subscribed = block_on(priv->subscribe({*algo}));
    ASSERT_FALSE(subscribed);
    EXPECT_EQ(subscribed.error().text(), kNotConnected);
    EXPECT_EQ(priv->url(), "wss://ws.okx.com:8443/ws/v5/business");
}

}  // namespace
