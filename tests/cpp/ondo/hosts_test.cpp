// The default Ondo hosts, as the venue's API documentation shows them
// (docs.ondoperps.xyz): a drift here fails only on the first real call,
// never against the simulated exchange.

#include <gtest/gtest.h>

#include <chrono>

#include "exchanges/ondo/client.hpp"
#include "exchanges/ondo/websocket/private.hpp"
#include "exchanges/ondo/websocket/public.hpp"

namespace vorn::exchanges::ondo {
namespace {

constexpr auto kTimeout = std::chrono::seconds(1);

TEST(OndoHosts, RestAndStreams) {
    EXPECT_EQ(OndoClient::public_client(kTimeout)->base_url(), "https://api.ondoperps.xyz");
    EXPECT_EQ(OndoClient::create("ondoKeyId_1", "ondoApiSecret_1", kTimeout)->base_url(), "https://api.ondoperps.xyz");
    EXPECT_EQ(websocket::OndoPublicWebSocket::create(kTimeout)->url(), "wss://api.ondoperps.xyz/ws");
    auto account = websocket::OndoPrivateWebSocket::create("ondoKeyId_1", "ondoApiSecret_1", kTimeout);
    ASSERT_TRUE(account) << account.error().display();
    EXPECT_EQ(account->url(), "wss://api.ondoperps.xyz/ws");
}

}  // namespace
}  // namespace vorn::exchanges::ondo
