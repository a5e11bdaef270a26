// The default hosts and stream URLs of every Aster class, pinned to Aster's
// documentation (the pages are named beside the constants). The simulated
// exchange shares our beliefs, so only this table catches a wrong host.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "exchanges/aster/client.hpp"
#include "exchanges/aster/websocket/private.hpp"
#include "exchanges/aster/websocket/public.hpp"

namespace vorn::exchanges::aster {
namespace {

constexpr std::chrono::seconds kTimeout{1};
constexpr std::string_view kKey = "0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
constexpr std::string_view kSigner = "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23";  // of kKey
constexpr std::string_view kUser = "0x63DD5aCC6b1aa0f563956C0e534DD30B6dcF7C4e";

TEST(AsterHosts, EveryClassDefaultsToTheDocumentedEndpoint) {
    auto rest = AsterClient::create({}, std::string(kSigner), std::string(kKey), kTimeout);
    auto market = AsterClient::public_client(kTimeout);
    auto testnet = AsterClient::with_base_urls({}, {}, {}, kTimeout, "https://sapi.asterdex-testnet.com",
                                               "https://fapi.asterdex-testnet.com");
    auto futures_ws = websocket::AsterPublicWebSocket::create(AsterMarket::Futures, kTimeout);
    auto spot_ws = websocket::AsterPublicWebSocket::create(AsterMarket::Spot, kTimeout);
    auto futures_user = websocket::AsterPrivateWebSocket::create(
        std::string(kUser), std::string(kSigner), std::string(kKey), AsterMarket::Futures, kTimeout);
    auto spot_user = websocket::AsterPrivateWebSocket::create(
        {}, std::string(kSigner), std::string(kKey), AsterMarket::Spot, kTimeout);
    ASSERT_TRUE(rest) << rest.error().text();
    ASSERT_TRUE(market) << market.error().text();
    ASSERT_TRUE(testnet) << testnet.error().text();
    ASSERT_TRUE(futures_ws) << futures_ws.error().text();
    ASSERT_TRUE(spot_ws) << spot_ws.error().text();
    ASSERT_TRUE(futures_user) << futures_user.error().text();
    ASSERT_TRUE(spot_user) << spot_user.error().text();

    struct Case {
        const char* what;
        std::string have;
        const char* documented;
    };
    const Case cases[] = {
        {"spot REST", rest->spot_base_url(), "https://sapi.asterdex.com"},
        {"futures REST", rest->futures_base_url(), "https://fapi.asterdex.com"},
        {"prediction REST", rest->prediction_base_url(), "https://papi.asterdex.com"},
        {"chain REST (/aster-chain/)", rest->chain_base_url(), "https://chainapi.asterdex.com"},
        {"announcements (/bapi/composite/)", rest->announcements_base_url(), "https://www.asterdex.com"},
        {"product-table spot REST", market->spot_base_url(), "https://sapi.asterdex.com"},
        {"product-table futures REST", market->futures_base_url(), "https://fapi.asterdex.com"},
        {"testnet prediction REST", testnet->prediction_base_url(), "https://papi.asterdex-testnet.com"},
        {"futures market stream", futures_ws->url(), "wss://fstream.asterdex.com/ws"},
        {"spot market stream", spot_ws->url(), "wss://sstream.asterdex.com/ws"},
        {"futures user stream base", futures_user->ws_base_url(), "wss://fstream.asterdex.com"},
        {"spot user stream base", spot_user->ws_base_url(), "wss://sstream.asterdex.com"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.have, c.documented) << c.what;
}

}  // namespace
}  // namespace vorn::exchanges::aster
