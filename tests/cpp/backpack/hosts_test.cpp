// The default Backpack hosts, as https://docs.backpack.exchange/ documents
// them: a drift here fails only on the first real call, never against the
// simulated exchange.

#include <gtest/gtest.h>

#include <chrono>

#include "exchanges/backpack/client.hpp"
#include "exchanges/backpack/websocket/private.hpp"
#include "exchanges/backpack/websocket/public.hpp"

namespace vorn::exchanges::backpack {
namespace {

constexpr auto kTimeout = std::chrono::seconds(1);
// 32 zero bytes: any valid key will do.
const std::string kSecret = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

TEST(BackpackHosts, RestAndStreams) {
    EXPECT_EQ(BackpackClient::public_client(5000, kTimeout)->base_url(), "https://api.backpack.exchange");
    EXPECT_EQ(BackpackClient::create("key", kSecret, 5000, kTimeout)->base_url(), "https://api.backpack.exchange");
    EXPECT_EQ(websocket::BackpackPublicWebSocket::create(kTimeout)->url(), "wss://ws.backpack.exchange");
    auto account = websocket::BackpackPrivateWebSocket::create("key", kSecret, 5000, kTimeout);
    ASSERT_TRUE(account) << account.error().display();
    EXPECT_EQ(account->url(), "wss://ws.backpack.exchange");
}

}  // namespace
}  // namespace vorn::exchanges::backpack
