// The Binance market, equity and account streams without a socket: stream
// names and symbols, limits, control messages, equity URLs and listen keys.

#include <gtest/gtest.h>

#include "exchanges/binance/websocket/equity.hpp"
#include "exchanges/binance/websocket/private.hpp"
#include "exchanges/binance/websocket/public.hpp"
#include "http/runtime.hpp"
#include "json/value.hpp"

using namespace vorn;
using namespace vorn::exchanges::binance::websocket;
using equity::BinanceEquityWebSocket;
using public_stream::BinancePublicWebSocket;

namespace {

constexpr auto kTimeout = std::chrono::seconds(5);

BinancePublicWebSocket make_public(std::string_view profile) {
    auto ws = BinancePublicWebSocket::with_profile_url(profile, std::nullopt, kTimeout);
    EXPECT_TRUE(ws) << profile;
    return std::move(*ws);
}

std::string err(const auto& r) { return r ? std::string("ok") : r.error().text(); }

}  // namespace

TEST(BinancePublicStream, Profiles) {
    struct Case {
        const char* profile;
        const char* url_end;
        std::size_t limit;
    };
    for (const auto& c : {Case{"spot", ":9443/ws", 1024}, Case{"alpha", "/w3w/wsa/stream/stream", 1024},
                          Case{"coin_futures", "/ws", 1024}, Case{"futures_public", "/public/ws", 1024},
                          Case{"futures_market", "/market/ws", 1024}, Case{"options_public", "/public/ws", 200},
                          Case{"options_market", "/market/ws", 200}}) {
        auto ws = make_public(c.profile);
        EXPECT_TRUE(ws.url().ends_with(c.url_end)) << ws.url();
        EXPECT_TRUE(ws.url().starts_with("wss://"));
        EXPECT_EQ(ws.limit(), c.limit);
    }
    for (const char* bad : {"futures", "Spot", " spot", ""}) {
        auto r = BinancePublicWebSocket::with_profile_url(bad, std::string("ws://127.0.0.1:1/ws"), kTimeout);
        EXPECT_EQ(err(r), std::string("unsupported Binance public stream profile: ") + bad);
    }
    auto given = BinancePublicWebSocket::with_profile_url("options_market", std::string(" ws://x/y/ "), kTimeout);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->url(), " ws://x/y/ ");
    EXPECT_EQ(given->limit(), 200u);
    EXPECT_EQ(err(BinancePublicWebSocket::with_profile_url("spot", std::string(""), kTimeout)),
              "WebSocket URL must not be empty.");
}

TEST(BinancePublicStream, StreamSymbols) {
    struct Case {
        const char* profile;
        const char* product;
        const char* result;  // or the error text
    };
    const Case cases[] = {
        {"spot", "BTC-USDT-SPOT", "btcusdt"},
        {"spot", "BTCUSDT", "btcusdt"},
        {"spot", "BTC-USDT-SWAP", "Binance Spot WebSocket does not support non-Spot product: BTC-USDT-SWAP"},
        {"spot", "BTC-USDT", "Binance Spot WebSocket does not support non-Spot product: BTC-USDT"},
        {"spot", "", "product symbol must not be empty."},
        {"spot", "BTC/USDT", "unsupported Binance stream symbol: BTC/USDT"},
        {"futures_market", "BTC-USDT-SWAP", "btcusdt"},
        {"futures_market", "BTC-USDT-SPOT", "Spot product requires the spot WebSocket profile"},
        {"coin_futures", " BTCUSD_PERP ", "btcusd_perp"},
        {"options_public", "BTC-250328-80000-C", "btc-250328-80000-c"},
        {"options_public", " ", "invalid Binance option stream symbol"},
        {"options_public", "BTC-250328/C", "invalid Binance option stream symbol"},
    };
    for (const auto& c : cases) {
        auto ws = make_public(c.profile);
        EXPECT_EQ(err(ws.stream_symbol(c.product)) == "ok" ? *ws.stream_symbol(c.product) : err(ws.stream_symbol(c.product)),
                  c.result)
            << c.profile << " " << c.product;
    }
}

TEST(BinancePublicStream, ProductTableLookUp) {
    product_table::MarketInfo row;
    row.exchange = "binance";
    row.exchange_symbol = "ETHUSDC";
    row.product_symbol = "ETH-USDC-SPOT";
    row.product_type = "SPOT";
    row.exchange_type = "spot";
    auto ws = make_public("spot");
    ws.set_product_table(product_table::ProductTable({row}));
    EXPECT_EQ(*ws.stream_symbol("ETH-USDC-SPOT"), "ethusdc");
    EXPECT_EQ(*ws.stream_symbol("ETHUSDC"), "ethusdc");
    auto missing = ws.stream_symbol("BTC-USDT-SPOT");
    ASSERT_FALSE(missing);  // a table that lacks the product refuses it instead of guessing
}

TEST(BinancePublicStream, Intervals) {
    for (const char* ok : {"1s", "1m", "3m", "5m", "15m", "30m", "1h", "2h", "4h", "6h", "8h", "12h", "1d", "3d", "1w", "1M"})
        EXPECT_TRUE(public_stream::validate_interval(ok)) << ok;
    for (const char* bad : {"1H", "2m", "", " 1m"})
        EXPECT_EQ(err(public_stream::validate_interval(bad)), std::string("unsupported Binance kline interval: ") + bad);
}

TEST(BinancePublicStream, ControlMessagesAndNames) {
    auto p = public_stream::subscription_payload("SUBSCRIBE", {"btcusdt@trade", "ethusdt@depth"}, 7);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->dump(), R"({"method":"SUBSCRIBE","params":["btcusdt@trade","ethusdt@depth"],"id":7})");
    EXPECT_EQ(err(public_stream::subscription_payload("subscribe", {"a"}, 1)),
              "unsupported Binance WebSocket method: subscribe");
    auto n = public_stream::normalize_streams({" a@trade ", "a@trade", "B@Depth"});
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, (std::vector<std::string>{"a@trade", "a@trade", "B@Depth"}));
    EXPECT_EQ(err(public_stream::normalize_streams({"a", "  "})), "WebSocket stream name must not be empty.");
}

// Every check that comes before the send runs without a socket; the send
// itself then reports the missing connection, and the id is used either way.
TEST(BinancePublicStream, ChecksBeforeSendAndIds) {
    auto run = [](auto op) { return http::block_on(std::move(op)); };
    auto ws = make_public("spot");
    EXPECT_EQ(err(run(ws.subscribe({}))), "at least one stream is required.");
    EXPECT_EQ(err(run(ws.subscribe_trades("BTC-USDT-SPOT"))), "WebSocket is not connected; call connect first.");
    EXPECT_EQ(ws.next_id(), 2u);  // the failed send took id 1
    EXPECT_EQ(err(run(ws.subscribe_klines("BTC-USDT-SPOT", "1H"))), "unsupported Binance kline interval: 1H");
    EXPECT_EQ(ws.next_id(), 3u);  // refused before an id was taken

    auto market = make_public("futures_market");
    EXPECT_EQ(err(run(market.subscribe_orderbook("BTC-USDT-SWAP"))),
              "stream btcusdt@depth requires the futures_public profile");
    auto pub = make_public("futures_public");
    EXPECT_EQ(err(run(pub.subscribe_trades("BTC-USDT-SWAP"))), "stream btcusdt@trade requires the futures_market profile");
    EXPECT_EQ(err(run(pub.unsubscribe({"btcusdt@bookTicker", "btcusdt@aggTrade"}))),
              "stream btcusdt@aggTrade requires the futures_market profile");

    auto opt = make_public("options_market");
    std::vector<std::string> many;
    for (int i = 0; i < 201; ++i) many.push_back("s" + std::to_string(i) + "@trade");
    EXPECT_EQ(err(run(opt.subscribe(many))), "Binance options_market WebSocket supports at most 200 streams.");
    many.pop_back();
    many.push_back("s0@trade");  // a repeated name counts once
    EXPECT_EQ(err(run(opt.subscribe(many))), "WebSocket is not connected; call connect first.");
}

TEST(BinanceEquityStream, Urls) {
    struct Case {
        const char* stream;
        std::optional<std::string> symbol, interval, key;
        const char* result;  // path after the base, or the error text
    };
    const Case cases[] = {
        {"quote", "AAPL-USD-EQUITY", {}, {}, "/ws/AAPL@quote"},
        {"quote", "AAPL", {}, {}, "/ws/AAPL@quote"},
        {"quote", "AAPL-EQUITY", {}, {}, "/ws/AAPL-EQUITY@quote"},
        {"quote", "AAPL-USDT", {}, {}, "Binance Equity WebSocket requires an Equity product symbol: AAPL-USDT"},
        {"quote", {}, {}, {}, "Binance Equity product_symbol is required."},
        {"quote", "AAPL", "1m", {}, "Binance Equity quote stream does not accept interval."},
        {"kline", "AAPL", "1m", {}, "/ws/AAPL@kline_1m"},
        {"klines", "AAPL", "1m", {}, "/ws/AAPL@kline_1m"},
        {"kline", "AAPL", {}, {}, "Binance Equity interval is required."},
        {"kline", {}, "1 m", {}, "invalid Binance Equity WebSocket interval: 1 m"},
        {"kline", "AAPL", "1m", "k", "Binance Equity kline stream does not accept listen_key."},
        {"price", {}, {}, {}, "/ws/price"},
        {"calendar", {}, {}, {}, "/ws/calendar"},
        {"price", "AAPL", {}, {}, "Binance Equity price stream does not accept product_symbol."},
        {"trading_status", "TSLA", {}, {}, "/ws/TSLA@tradingStatus"},
        {"tradability", "TSLA", {}, {}, "/ws/TSLA@tradability"},
        {"order_report", {}, {}, "  key-1_A  ", "/ws/key-1_A@orderReport"},
        {"orderReport", {}, {}, {}, "Binance Equity listen_key is required."},
        // A listen key is a credential: never echoed.
        {"orderReport", {}, {}, "secret/key",
         "invalid Binance Equity WebSocket listen_key: expected one or more letters, digits, \"-\", \".\" or \"_\""},
        {"orderReport", {}, {}, "  ", "invalid Binance Equity WebSocket listen_key: expected one or more letters, digits, \"-\", \".\" or \"_\""},
        {"Quote", "AAPL", {}, {}, "unsupported Binance Equity WebSocket stream: Quote"},
    };
    for (const auto& c : cases) {
        auto r = BinanceEquityWebSocket::with_base_url(c.stream, c.symbol, c.interval, c.key, kTimeout, "ws://h/equity");
        std::string got = r ? r->url().substr(std::string("ws://h/equity").size()) : r.error().text();
        EXPECT_EQ(got, c.result) << c.stream;
    }
    auto def = BinanceEquityWebSocket::create("price", {}, {}, {}, kTimeout);
    ASSERT_TRUE(def);
    EXPECT_EQ(def->url(), std::string(equity::kDefaultBaseUrl) + "/ws/price");
    for (const char* base : {"ws://h/equity///", "  ws://h/equity  "}) {
        auto r = BinanceEquityWebSocket::with_base_url("price", {}, {}, {}, kTimeout, base);
        EXPECT_EQ(r->url(), "ws://h/equity/ws/price");
    }
    EXPECT_EQ(err(BinanceEquityWebSocket::with_base_url("price", {}, {}, {}, kTimeout, "///")),
              "Binance Equity WebSocket base URL must not be empty.");
}

TEST(BinancePrivateStream, ListenKeyHelpers) {
    using namespace private_stream;
    EXPECT_EQ(*normalize_base_url("  wss://h/private/// "), "wss://h/private");
    EXPECT_EQ(err(normalize_base_url(" // ")), "Binance private WebSocket base URL must not be empty.");
    EXPECT_EQ(private_stream_url("wss://h/pm//", "abc"), "wss://h/pm/ws/abc");

    auto key = [](const char* json) { return extract_listen_key(*json::parse(json)); };
    EXPECT_EQ(*key(R"({"listenKey":" k1 "})"), " k1 ");
    for (const char* bad : {R"({"listenKey":123})", R"({"listenKey":""})", R"({"listenKey":"  "})", R"({})", "[]"}) {
        auto r = key(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().kind(), VornError::Kind::Decode);
        EXPECT_TRUE(r.error().text().starts_with("Binance listen key response did not include listenKey: ")) << r.error().text();
    }
    EXPECT_EQ(*validate_listen_key(" ab-C_9 "), "ab-C_9");
    EXPECT_EQ(err(validate_listen_key("  ")), "Binance listen key must not be empty.");
    for (const char* bad : {"a/b", "a?b", "a b", "a.b"})
        EXPECT_EQ(err(validate_listen_key(bad)), "Binance listen key must not contain path separators.") << bad;
}

TEST(BinancePrivateStream, ProfilesAndStateWithoutRequests) {
    using namespace private_stream;
    auto client = exchanges::binance::BinanceClient::create(std::string("k"), std::string("s"), kTimeout);
    ASSERT_TRUE(client);
    EXPECT_EQ(err(BinancePrivateWebSocket::with_profile(*client, "spot", std::nullopt, kTimeout)),
              "unsupported Binance private stream profile: spot");
    EXPECT_EQ(err(BinancePrivateWebSocket::with_profile(*client, "futures", std::string(" / "), kTimeout)),
              "Binance private WebSocket base URL must not be empty.");
    auto ws = BinancePrivateWebSocket::with_profile(*client, "futures", std::nullopt, kTimeout);
    ASSERT_TRUE(ws);
    EXPECT_EQ(ws->base_url(), "wss://fstream.binance.com/private");
    EXPECT_EQ(err(http::block_on(ws->keep_alive())), "Binance listen key is not available; call connect first.");
    EXPECT_TRUE(http::block_on(ws->close_listen_key()));
    EXPECT_TRUE(http::block_on(ws->close()));
    EXPECT_EQ(err(http::block_on(ws->recv())), "WebSocket is not connected; call connect first.");
}
