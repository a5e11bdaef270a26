// The default stream and explorer of every Lighter network, as the exchange
// documents them (the REST hosts are pinned through the Python class): a
// wrong default passes every simulated test and fails on the first real call.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "exchanges/lighter/client.hpp"
#include "exchanges/lighter/websocket/private.hpp"
#include "exchanges/lighter/websocket/public.hpp"
#include "sim_host.hpp"

namespace vorn::exchanges::lighter {
namespace {

constexpr auto kTimeout = std::chrono::seconds(5);

TEST(LighterDefaults, StreamsAndExplorerPerNetwork) {
    struct Case {
        LighterNetwork network;
        const char* stream;
        std::optional<std::string> explorer;
    };
    const Case cases[] = {
        {LighterNetwork::Mainnet, "wss://mainnet.zklighter.elliot.ai/stream", "https://explorer.elliot.ai/api"},
        {LighterNetwork::Testnet, "wss://api.testnet.lighter.xyz/stream", std::nullopt},
        {LighterNetwork::Robinhood, "wss://api.rh.lighter.xyz/stream", std::nullopt},
        {LighterNetwork::RobinhoodTestnet, "wss://api.rh-testnet.lighter.xyz/stream", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string name(profile(c.network).name);
        auto client = LighterClient::with_network(kTimeout, c.network);
        ASSERT_TRUE(client) << name;
        EXPECT_EQ(client->explorer_base_url(), c.explorer) << name;
        auto public_socket = websocket::LighterPublicWebSocket::with_network(c.network, kTimeout);
        ASSERT_TRUE(public_socket) << name;
        EXPECT_EQ(public_socket->url(), c.stream) << name;
        auto private_socket =
            websocket::LighterPrivateWebSocket::with_network(5, 3, test::kKey3, c.network, kTimeout);
        ASSERT_TRUE(private_socket) << name;
        EXPECT_EQ(private_socket->url(), c.stream) << name;
    }
    // The testnet flag of the socket constructors picks the same stream.
    EXPECT_EQ(websocket::LighterPublicWebSocket::create(true, kTimeout)->url(), "wss://api.testnet.lighter.xyz/stream");
    EXPECT_EQ(websocket::LighterPublicWebSocket::create(false, kTimeout)->url(), "wss://mainnet.zklighter.elliot.ai/stream");
}

}  // namespace
}  // namespace vorn::exchanges::lighter
