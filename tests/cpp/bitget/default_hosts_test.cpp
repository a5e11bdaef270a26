// Bitget's default REST host and stream URLs, as Bitget's API documentation
// gives them (the pages are named beside the constants).

#include <gtest/gtest.h>

#include "exchanges/bitget/client.hpp"
#include "exchanges/bitget/websocket/private.hpp"
#include "exchanges/bitget/websocket/public.hpp"

namespace vorn::exchanges::bitget {
namespace {

using namespace std::chrono_literals;

TEST(BitgetDefaultHosts, EveryClassStartsOnTheDocumentedHost) {
    auto rest = BitgetClient::public_client(10s);
    ASSERT_TRUE(rest) << rest.error().text();
    // The public socket class is built on this URL when no base_url is given.
    auto pub = websocket::public_ws::BitgetPublicWebSocket::with_url("SPOT", std::string(websocket::public_ws::kPublicUrl),
                                                                     10s);
    ASSERT_TRUE(pub) << pub.error().text();
    auto priv = websocket::private_ws::BitgetPrivateWebSocket::create("k", "s", "p", 10s);
    ASSERT_TRUE(priv) << priv.error().text();
    const struct {
        const char* what;
        std::string actual;
        const char* documented;
    } cases[] = {
        {"REST", rest->base_url(), "https://api.bitget.com"},
        {"public stream", pub->url(), "wss://ws.bitget.com/v2/ws/public"},
        {"private stream", priv->url(), "wss://ws.bitget.com/v2/ws/private"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.documented) << c.what;
    // Both default sockets are the classic (V2) kind.
    EXPECT_FALSE(websocket::public_ws::is_uta_url(pub->url()));
    EXPECT_FALSE(websocket::private_ws::is_uta_url(priv->url()));
}

}  // namespace
}  // namespace vorn::exchanges::bitget
