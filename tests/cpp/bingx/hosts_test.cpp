// The default BingX hosts and stream URLs, as the exchange documents them
// (the pages are named beside the constants): a drift here fails only on
// the first real call, never against the simulated exchange.

#include <gtest/gtest.h>

#include <chrono>

#include "exchanges/bingx/families.hpp"
#include "exchanges/bingx/websocket/public.hpp"

namespace {

using namespace vorn::exchanges::bingx;
using websocket::BingxPublicMarket;

constexpr auto kTimeout = std::chrono::seconds(1);

TEST(BingxHosts, RestClients) {
    EXPECT_EQ(BingxClient::create("k", "s", kTimeout)->base_url(), "https://open-api.bingx.com");
    EXPECT_EQ(BingxClient::public_client(kTimeout)->base_url(), "https://open-api.bingx.com");

    // The analytics kline query leaves the default host for the data service.
    const auto* lindorm = catalog_table().find("post_api_lindorm_v1_ai_kline_query");
    ASSERT_NE(lindorm, nullptr);
    auto plan = BingxClient::create("k", "s", kTimeout)
                    ->catalog_plan(*lindorm, BingxParams::from_pairs({{"indicatorType", "global_ls_ratio"},
                                                                      {"access_token", "t"},
                                                                      {"proxy_user", "u"}}));
    ASSERT_TRUE(plan) << plan.error().display();
    EXPECT_EQ(plan->base_url, "https://ox-bigdata-api.houtai.io");
}

TEST(BingxHosts, StreamsOfEachMarket) {
    struct Case {
        BingxPublicMarket market;
        const char* url;
    } cases[] = {
        {BingxPublicMarket::Spot, "wss://open-api-ws.bingx.com/market"},
        {BingxPublicMarket::Swap, "wss://open-api-swap.bingx.com/swap-market"},
        {BingxPublicMarket::CoinSwap, "wss://open-api-cswap-ws.bingx.com/market"},
    };
    for (const auto& c : cases) {
        // The public socket, and the private socket's stream base (the
        // Python private class starts from the same default).
        EXPECT_EQ(websocket::BingxPublicWebSocket::create(c.market, kTimeout)->url(), c.url);
        EXPECT_EQ(websocket::default_stream_url(c.market), c.url);
    }
}

}  // namespace
