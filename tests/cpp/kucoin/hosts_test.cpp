// The default KuCoin REST bases as the exchange documents them; the
// token-based sockets ask the same spot and futures bases for their bullet
// tokens (the Pro socket URLs are pinned through the Python class). A wrong
// default passes every simulated test and fails on the first real call.

#include <gtest/gtest.h>

#include "exchanges/kucoin/client.hpp"

namespace vorn::exchanges::kucoin {
namespace {

using namespace std::chrono_literals;

TEST(KucoinDefaults, RestBasesPerMarket) {
    auto client = KucoinClient::public_client(5s);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->base_url(KucoinMarket::Spot), "https://api.kucoin.com");
    EXPECT_EQ(client->base_url(KucoinMarket::Futures), "https://api-futures.kucoin.com");
    EXPECT_EQ(client->base_url(KucoinMarket::Broker), "https://api-broker.kucoin.com");
}

}  // namespace
}  // namespace vorn::exchanges::kucoin
