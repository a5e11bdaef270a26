// The default Kraken hosts, pinned to the values Kraken documents:
// spot REST https://api.kraken.com (https://docs.kraken.com/api-reference/),
// futures REST https://futures.kraken.com
// (https://support.kraken.com/hc/en-us/articles/360022635572-Calls-and-Returns-REST-API-),
// the spot sockets (https://docs.kraken.com/exchange/guides/websockets/introduction)
// and the futures socket (https://docs.kraken.com/api/docs/guides/futures-websockets).

#include <gtest/gtest.h>

#include "exchanges/kraken/client.hpp"
#include "exchanges/kraken/websocket/futures.hpp"
#include "exchanges/kraken/websocket/private.hpp"
#include "exchanges/kraken/websocket/public.hpp"
#include "exchanges/kraken/websocket/v1.hpp"

namespace {

using namespace std::chrono_literals;
using vorn::exchanges::kraken::KrakenClient;
namespace ws = vorn::exchanges::kraken::websocket;

TEST(KrakenDefaultEndpoints, RestHostsOfEveryConstructor) {
    auto created = KrakenClient::create(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1s);
    auto anonymous = KrakenClient::public_client(1s);
    ASSERT_TRUE(created && anonymous);
    for (const KrakenClient* c : {&*created, &*anonymous}) {
        EXPECT_EQ(c->spot_base_url(), "https://api.kraken.com");
        EXPECT_EQ(c->futures_base_url(), "https://futures.kraken.com");
    }
}

TEST(KrakenDefaultEndpoints, StreamUrlsOfEverySocket) {
    auto pub = ws::public_ws::KrakenPublicWebSocket::create(1s);
    auto priv = ws::private_ws::KrakenPrivateWebSocket::create("key", "c2VjcmV0", 1s);
    auto fut = ws::futures::KrakenFuturesWebSocket::create(1s);
    auto v1_pub = ws::v1::KrakenV1WebSocket::create(std::nullopt, std::nullopt, 1s);
    auto v1_priv = ws::v1::KrakenV1WebSocket::create("token", std::nullopt, 1s);
    ASSERT_TRUE(pub && priv && fut && v1_pub && v1_priv);
    const std::pair<std::string, const char*> urls[] = {
        {pub->url(), "wss://ws.kraken.com/v2"},
        {priv->url(), "wss://ws-auth.kraken.com/v2"},
        {fut->url(), "wss://futures.kraken.com/ws/v1"},
        {v1_pub->url(), "wss://ws.kraken.com/"},
        {v1_priv->url(), "wss://ws-auth.kraken.com/"},
    };
    for (const auto& [actual, documented] : urls) EXPECT_EQ(actual, documented);
}

}  // namespace
