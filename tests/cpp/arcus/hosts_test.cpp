// The default Arcus hosts of each network. The perpetuals REST and socket
// hosts are the venue's documented ones (docs.arcus.xyz); the spot router
// and the chain's JSON-RPC hosts have no public page, so this pins them
// against drift only.

#include <gtest/gtest.h>

#include <chrono>

#include "exchanges/arcus/client.hpp"
#include "exchanges/arcus/spot.hpp"
#include "exchanges/arcus/websocket/socket.hpp"

namespace vorn::exchanges::arcus {
namespace {

constexpr auto kTimeout = std::chrono::seconds(1);

TEST(ArcusHosts, EachClassOnEachNetwork) {
    struct Case {
        bool testnet;
        const char* rest;
        const char* socket;
        const char* router;
        const char* rpc;
    } cases[] = {
        {false, "https://api.arcus.xyz", "wss://api.arcus.xyz/v1/ws", "https://swap.arcus.xyz",
         "https://rpc.arcus.xyz"},
        {true, "https://api.testnet.arcus.xyz", "wss://api.testnet.arcus.xyz/v1/ws", "https://swap.testnet.arcus.xyz",
         "https://rpc.testnet.arcus.xyz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.testnet ? "testnet" : "mainnet");
        EXPECT_EQ(ArcusClient::create(std::nullopt, std::nullopt, std::nullopt, 0, c.testnet, kTimeout)->base_url(),
                  c.rest);
        EXPECT_EQ(websocket::ArcusWebSocket::create(c.testnet, kTimeout)->url(), c.socket);
        auto spot = spot::ArcusSpotClient::create(std::nullopt, c.testnet, kTimeout);
        ASSERT_TRUE(spot) << spot.error().display();
        EXPECT_EQ(spot->base_url(), c.router);
        EXPECT_EQ(spot->rpc_url(), c.rpc);
    }
    EXPECT_EQ(ArcusClient::public_client(kTimeout)->base_url(), "https://api.arcus.xyz");
}

}  // namespace
}  // namespace vorn::exchanges::arcus
