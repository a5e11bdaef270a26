// The default hosts and stream URLs of every Binance class, pinned to the
// exchange's documented values (the comments beside each default name the
// page). A test against the simulated exchange overrides every one of them,
// so only this table notices when a default drifts.

#include <gtest/gtest.h>

#include "exchanges/binance/client.hpp"
#include "exchanges/binance/websocket/equity.hpp"
#include "exchanges/binance/websocket/private.hpp"
#include "exchanges/binance/websocket/public.hpp"
#include "exchanges/binance/websocket/trading.hpp"

using namespace vorn;
using namespace vorn::exchanges::binance;

namespace {

constexpr auto kTimeout = std::chrono::seconds(5);

}  // namespace

TEST(BinanceDefaultHosts, RestHostsOfEveryMarket) {
    auto client = BinanceClient::create(std::nullopt, std::nullopt, kTimeout);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->spot_base_url, "https://api.binance.com");
    EXPECT_EQ(client->futures_base_url, "https://fapi.binance.com");
    EXPECT_EQ(client->options_base_url, "https://eapi.binance.com");
    EXPECT_EQ(client->coin_futures_base_url, "https://dapi.binance.com");
    EXPECT_EQ(client->portfolio_margin_base_url, "https://papi.binance.com");
    EXPECT_EQ(client->alpha_base_url, "https://www.binance.com");
}

TEST(BinanceDefaultHosts, StreamUrlsOfEveryProfile) {
    using websocket::public_stream::BinancePublicWebSocket;
    const std::pair<const char*, const char*> market_streams[] = {
        {"spot", "wss://stream.binance.com:9443/ws"},
        {"alpha", "wss://nbstream.binance.com/w3w/wsa/stream/stream"},
        {"coin_futures", "wss://dstream.binance.com/ws"},
        {"futures_public", "wss://fstream.binance.com/public/ws"},
        {"futures_market", "wss://fstream.binance.com/market/ws"},
        {"options_public", "wss://fstream.binance.com/public/ws"},
        {"options_market", "wss://fstream.binance.com/market/ws"},
    };
    for (const auto& [profile, url] : market_streams) {
        auto ws = BinancePublicWebSocket::with_profile_url(profile, std::nullopt, kTimeout);
        ASSERT_TRUE(ws) << profile;
        EXPECT_EQ(ws->url(), url) << profile;
    }

    using websocket::private_stream::BinancePrivateWebSocket;
    const std::pair<const char*, const char*> account_streams[] = {
        {"futures", "wss://fstream.binance.com/private"},
        {"options", "wss://fstream.binance.com/private"},
        {"margin_risk", "wss://margin-stream.binance.com"},
        {"coin_futures", "wss://dstream.binance.com"},
        {"portfolio_margin", "wss://fstream.binance.com/pm"},
    };
    auto client = BinanceClient::create(std::nullopt, std::nullopt, kTimeout);
    ASSERT_TRUE(client);
    for (const auto& [profile, url] : account_streams) {
        auto ws = BinancePrivateWebSocket::with_profile(*client, profile, std::nullopt, kTimeout);
        ASSERT_TRUE(ws) << profile;
        EXPECT_EQ(ws->base_url(), url) << profile;
    }

    using websocket::equity::BinanceEquityWebSocket;
    auto equity = BinanceEquityWebSocket::create("price", {}, {}, {}, kTimeout);
    ASSERT_TRUE(equity);
    EXPECT_EQ(equity->url(), "wss://nbstream.binance.com/equity/ws/price");
}

TEST(BinanceDefaultHosts, WebSocketApiOfEveryMarket) {
    using websocket::api::BinanceWebSocketApi;
    using Market = websocket::api::Market;
    const std::pair<Market, const char*> apis[] = {
        {Market::Spot, "wss://ws-api.binance.com:443/ws-api/v3"},
        {Market::Futures, "wss://ws-fapi.binance.com/ws-fapi/v1"},
        {Market::CoinFutures, "wss://ws-dapi.binance.com/ws-dapi/v1"},
    };
    for (const auto& [market, url] : apis) {
        auto api = BinanceWebSocketApi::create(market, std::nullopt, std::nullopt, std::nullopt, kTimeout);
        ASSERT_TRUE(api) << url;
        EXPECT_EQ((*api)->config().url(), url);
    }
}
