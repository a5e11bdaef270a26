// The fetch of all exchanges at once: failures dropped, the text when none
// delivers, the deadline, and cancellation stopping every step.

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>

#include <future>
#include <thread>

#include "fake_sources.hpp"

using namespace vorn::test::listings;
using namespace std::chrono_literals;
using vorn::product_table::fetch::Exchange;

namespace {

using Lines = std::vector<std::string>;

void arcus_lists_one(Fake& fake) {
    fake.json("arcus", "get_markets", R"({"markets":[{"marketId":"BTC-PERP","status":"ONLINE","baseAsset":"BTC",
      "quoteAsset":"USD"}]})");
}

void kucoin_lists_one(Fake& fake) {
    fake.json("kucoin", "get_spot_instrument_info", R"({"code":"200000","data":[{"symbol":"BTC-USDT",
      "baseCurrency":"BTC","quoteCurrency":"USDT","minFunds":null}]})");
    fake.json("kucoin", "get_futures_contracts", R"({"code":"200000","data":[{"symbol":"XBTUSDTM",
      "baseCurrency":"XBT","quoteCurrency":"USDT","expireDate":null,"type":"FFWCSX","multiplier":0.001}]})");
}

TEST(ProductTableFetch, AllExchangesKeepTheRowsOfThoseThatDelivered) {
    auto fake = std::make_shared<Fake>();
    arcus_lists_one(*fake);
    kucoin_lists_one(*fake);
    // Every other exchange fails: no fixture, or a malformed listing.
    fake->json("ondo", "get_markets", R"({"result":{"perps":{"tradingPairs":[{}]}}})");
    auto rows = fetch(std::nullopt, fake->options());
    ASSERT_TRUE(rows) << rows.error().display();
    auto got = lines(*rows);
    // Each exchange's rows stay together and in its own order; the groups come as they finish.
    const Lines arcus{"arcus|BTC-PERP|BTC-USD-SWAP|swap|PERPETUAL|0|0|0|BTC|USD|0|1"};
    const Lines kucoin{"kucoin|BTC-USDT|BTC-USDT-SPOT|spot|spot|0|0|0|BTC|USDT|0|1",
                       "kucoin|XBTUSDTM|BTC-USDT-SWAP|swap|FFWCSX|0|0|0|BTC|USDT|0|0.001"};
    Lines arcus_first = arcus;
    arcus_first.insert(arcus_first.end(), kucoin.begin(), kucoin.end());
    Lines kucoin_first = kucoin;
    kucoin_first.insert(kucoin_first.end(), arcus.begin(), arcus.end());
    EXPECT_TRUE(got == arcus_first || got == kucoin_first);
    // Every exchange was asked.
    std::set<std::string> sources;
    for (const auto& key : fake->asked()) sources.insert(key.substr(0, key.find(' ')));
    EXPECT_EQ(sources, (std::set<std::string>{"arcus", "aster", "backpack", "binance", "bingx", "bitget", "bybit",
                                              "extended", "hyperliquid", "kraken", "kucoin", "lighter", "mexc", "okx",
                                              "ondo"}));
}

TEST(ProductTableFetch, NothingDeliveredFailsWithOneText) {
    auto fake = std::make_shared<Fake>();
    // Arcus answers with an empty list: delivering nothing counts as failing.
    fake->json("arcus", "get_markets", R"({"markets":[]})");
    auto rows = fetch(std::nullopt, fake->options());
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().display(), "runtime error: Failed to fetch product tables from any exchange");
    // One exchange listing nothing is an empty result, not an error.
    auto one = fetch(Exchange::Arcus, fake->options());
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->empty());
}

TEST(ProductTableFetch, OneExchangeRequestedFailsWithItsOwnError) {
    auto fake = std::make_shared<Fake>();
    fake->error("kucoin", "get_spot_instrument_info", vorn::VornError::http_status("bad gateway", {}, 502));
    auto rows = fetch(Exchange::Kucoin, fake->options());
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().kind(), vorn::VornError::Kind::HttpStatus);
    EXPECT_EQ(rows.error().display(), "HTTP request failed with status 502: bad gateway");
}

TEST(ProductTableFetch, ExchangeNames) {
    EXPECT_EQ(*vorn::product_table::fetch::exchange_from_name("okx"), Exchange::Okx);
    EXPECT_EQ(*vorn::product_table::fetch::exchange_from_name("arcus"), Exchange::Arcus);
    for (std::string_view bad : {"Binance", "", " okx", "binance_coinm", "lighter_robinhood"}) {
        auto e = vorn::product_table::fetch::exchange_from_name(bad);
        ASSERT_FALSE(e);
        EXPECT_EQ(e.error().display(), "Invalid exchange_name: " + std::string(bad));
    }
}

TEST(ProductTableFetch, TheDeadlineEndsStalledExchanges) {
    auto fake = std::make_shared<Fake>();
    arcus_lists_one(*fake);
    kucoin_lists_one(*fake);
    fake->delay("kucoin", 1h);
    const auto start = std::chrono::steady_clock::now();
    auto rows = fetch(std::nullopt, fake->options(500ms));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().exchange, "arcus");
    EXPECT_LT(took, 5s);
    // The stalled step was stopped, not left waiting.
    for (int i = 0; i < 200 && fake->waiting() > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(fake->waiting(), 0);

    auto single = fetch(Exchange::Kucoin, fake->options(300ms));
    ASSERT_FALSE(single);
    EXPECT_EQ(single.error().display(), "runtime error: Product table fetch from kucoin did not finish within 0.3 seconds");
}

TEST(ProductTableFetch, CancellingTheFetchStopsEveryStep) {
    auto fake = std::make_shared<Fake>();
    for (const char* source : {"arcus", "aster", "backpack", "binance", "bingx", "bitget", "bybit", "extended",
                               "hyperliquid", "kraken", "kucoin", "lighter", "mexc", "okx", "ondo"}) {
        fake->delay(source, 1h);
    }
    auto& worker = vorn::http::shared_runtime().pick();
    auto strand = boost::asio::make_strand(worker.context());
    boost::asio::cancellation_signal signal;
    std::promise<bool> finished;
    boost::asio::co_spawn(strand, fetch_product_rows(std::nullopt, fake->options(1h)),
                          boost::asio::bind_cancellation_slot(
                              signal.slot(), [&](std::exception_ptr, vorn::Result<Rows> r) { finished.set_value(!r); }));
    for (int i = 0; i < 500 && fake->waiting() < 15; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(fake->waiting(), 15);
    boost::asio::post(strand, [&] { signal.emit(boost::asio::cancellation_type::terminal); });
    auto done = finished.get_future();
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(done.get());
    for (int i = 0; i < 500 && fake->waiting() > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(fake->waiting(), 0);
}

}  // namespace
