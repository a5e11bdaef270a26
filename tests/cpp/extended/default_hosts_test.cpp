// Extended's default REST host, its test-network domain and its stream URLs,
// as Extended's own SDK configures them (the source is named beside the
// constants).

#include <gtest/gtest.h>

#include "exchanges/extended/client.hpp"
#include "exchanges/extended/websocket/private.hpp"
#include "exchanges/extended/websocket/public.hpp"
#include "exchanges/extended/websocket/stream.hpp"

namespace vorn::exchanges::extended {
namespace {

using namespace std::chrono_literals;

TEST(ExtendedDefaultHosts, EveryClassStartsOnTheDocumentedHost) {
    auto rest = ExtendedClient::public_client(10s);
    ASSERT_TRUE(rest) << rest.error().text();
    auto testnet = ExtendedClient::with_base_url(std::nullopt, 10s, "https://api.starknet.sepolia.extended.exchange",
                                                 std::string(kDefaultUserAgent));
    ASSERT_TRUE(testnet) << testnet.error().text();
    auto pub = websocket::ExtendedPublicWebSocket::create(10s);
    ASSERT_TRUE(pub) << pub.error().text();
    auto trades = websocket::stream_url(pub->base_url(), "publicTrades");
    ASSERT_TRUE(trades) << trades.error().text();
    auto priv = websocket::ExtendedPrivateWebSocket::create("k", 10s);
    ASSERT_TRUE(priv) << priv.error().text();
    const struct {
        const char* what;
        std::string actual;
        const char* documented;
    } cases[] = {
        {"REST", rest->base_url(), "https://api.starknet.extended.exchange"},
        {"REST chain", rest->domain().chain_id, "SN_MAIN"},
        {"testnet REST chain", testnet->domain().chain_id, "SN_SEPOLIA"},
        {"public stream base", pub->base_url(), "wss://api.starknet.extended.exchange"},
        {"public stream", *trades, "wss://api.starknet.extended.exchange/stream.extended.exchange/v1/publicTrades"},
        {"account stream", priv->url(), "wss://api.starknet.extended.exchange/stream.extended.exchange/v1/account"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.documented) << c.what;
}

}  // namespace
}  // namespace vorn::exchanges::extended
