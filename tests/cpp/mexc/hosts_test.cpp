// The default hosts and stream URLs of every MEXC class, pinned to MEXC's
// documentation (the pages are named beside the constants). The simulated
// exchange shares our beliefs, so only this table catches a wrong host.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "exchanges/mexc/client.hpp"
#include "exchanges/mexc/websocket/futures.hpp"
#include "exchanges/mexc/websocket/private.hpp"
#include "exchanges/mexc/websocket/public.hpp"

namespace vorn::exchanges::mexc {
namespace {

constexpr std::chrono::seconds kTimeout{1};

TEST(MexcHosts, EveryClassDefaultsToTheDocumentedEndpoint) {
    auto rest = MexcClient::create({}, {}, kTimeout);
    auto market = MexcClient::public_client(kTimeout);
    auto spot_ws = websocket::public_ws::MexcPublicWebSocket::create(kTimeout);
    auto futures_ws = websocket::futures::MexcFuturesWebSocket::create(kTimeout);
    auto private_ws = websocket::private_ws::MexcPrivateWebSocket::create("k", "s", kTimeout);
    ASSERT_TRUE(rest && market && spot_ws && futures_ws && private_ws);
    auto listen_key = private_ws->listen_key_request(http::HttpMethod::Post, std::nullopt);
    ASSERT_TRUE(listen_key);

    struct Case {
        const char* what;
        std::string have;
        const char* documented;
    };
    const Case cases[] = {
        {"spot REST", rest->spot_base_url(), "https://api.mexc.com"},
        {"contract REST", rest->contract_base_url(), "https://api.mexc.com"},
        {"product-table spot REST", market->spot_base_url(), "https://api.mexc.com"},
        {"product-table contract REST", market->contract_base_url(), "https://api.mexc.com"},
        {"public spot stream", spot_ws->url(), "wss://wbs-api.mexc.com/ws"},
        {"futures stream", futures_ws->url(), "wss://contract.mexc.com/edge"},
        {"private spot stream", private_ws->url(), "wss://wbs-api.mexc.com/ws"},
        {"private listen-key REST", listen_key->base_url, "https://api.mexc.com"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.have, c.documented) << c.what;
}

}  // namespace
}  // namespace vorn::exchanges::mexc
