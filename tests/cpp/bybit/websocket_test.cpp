// Bybit sockets on a simulated stream host: the frames the exchange
// receives, request ids, topic limits, authentication and its answers, and
// order commands on the trade endpoint.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kit/exchange_http_client.hpp"
#include "exchanges/bybit/client.hpp"
#include "exchanges/bybit/websocket/private.hpp"
#include "exchanges/bybit/websocket/public.hpp"
#include "http/runtime.hpp"
#include "json/value.hpp"
#include "sim_bybit.hpp"
#include "sim_bybit_ws.hpp"
#include "../support/vectors.hpp"

namespace vorn::exchanges::bybit::websocket {
namespace {

using namespace std::chrono_literals;
using http::block_on;
using private_ws::BybitPrivateWebSocket;
using public_ws::BybitPublicWebSocket;
using test::bybit_sim::Frame;
using test::bybit_sim::SimBybitWs;

template <class R>
std::string error_of(const R& r) {
    return r ? std::string("<ok>") : r.error().text();
}

BybitPublicWebSocket public_socket(SimBybitWs& sim, std::string_view category) {
    auto s = BybitPublicWebSocket::with_url(category, sim.url("/v5/public/" + std::string(category)), 5s);
    EXPECT_TRUE(s.has_value());
    return std::move(*s);
}

std::vector<std::string> topics(std::string_view prefix, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(std::string(prefix) + std::to_string(i));
    return out;
}

// The default hosts of every class, as Bybit documents them: the REST origin
// (https://bybit-exchange.github.io/docs/v5/guide) and the public stream of
// each category and the private stream
// (https://bybit-exchange.github.io/docs/v5/ws/connect). The trade endpoint
// has no default; callers pass it.
TEST(BybitDefaultHosts, RestAndEveryStream) {
    auto rest = BybitClient::create(std::nullopt, std::nullopt, 5000, false, 5s);
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(rest->base_url(), "https://api.bybit.com");
    const std::pair<const char*, const char*> streams[] = {
        {"spot", "wss://stream.bybit.com/v5/public/spot"},       {"linear", "wss://stream.bybit.com/v5/public/linear"},
        {"inverse", "wss://stream.bybit.com/v5/public/inverse"}, {"option", "wss://stream.bybit.com/v5/public/option"},
        {"spread", "wss://stream.bybit.com/v5/public/spread"},   {"rfq", "wss://stream.bybit.com/v5/public/rfq"},
    };
    for (const auto& [category, url] : streams) {
        auto s = BybitPublicWebSocket::with_url(category, public_ws::default_url(category), 5s);
        ASSERT_TRUE(s.has_value()) << category;
        EXPECT_EQ(s->url(), url) << category;
    }
    auto p = BybitPrivateWebSocket::create("k", "s", 5s);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->url(), "wss://stream.bybit.com/v5/private");
}

TEST(BybitPublicSocket, SubscribeFramesAndRequestIds) {
    SimBybitWs sim;
    auto s = public_socket(sim, "spot");
    ASSERT_TRUE(block_on(s.connect()));
    EXPECT_EQ(*block_on(s.subscribe({"tickers.BTCUSDT"})), "1");
    EXPECT_EQ(*block_on(s.subscribe({"  tickers.btcusdt "})), "2");
    EXPECT_EQ(*block_on(s.ping()), "3");
    EXPECT_EQ(*block_on(s.unsubscribe({"tickers.BTCUSDT"})), "4");
    const auto f = sim.frames(4);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].path, "/v5/public/spot");
    EXPECT_EQ(f[0].text, R"({"req_id":"1","op":"subscribe","args":["tickers.BTCUSDT"]})");
    EXPECT_EQ(f[1].text, R"({"req_id":"2","op":"subscribe","args":["tickers.btcusdt"]})");
    EXPECT_EQ(f[2].text, R"({"req_id":"3","op":"ping"})");
    EXPECT_EQ(f[3].text, R"({"req_id":"4","op":"unsubscribe","args":["tickers.BTCUSDT"]})");
    EXPECT_EQ(s.subscribed_topics(), (std::set<std::string>{"tickers.btcusdt"}));
}

TEST(BybitPublicSocket, RefusalsCarryTheirTexts) {
    SimBybitWs sim;
    auto linear = public_socket(sim, "linear");
    auto spread = public_socket(sim, "spread");
    auto option = public_socket(sim, "option");
    auto rfq = public_socket(sim, "rfq");
    struct Case {
        BybitPublicWebSocket* socket;
        std::function<Result<std::string>(BybitPublicWebSocket&)> run;
        const char* error;
    };
    const std::vector<Case> cases = {
        {&linear, [](auto& s) { return block_on(s.subscribe({"tickers.BTC_USDT"})); },
         "unsupported Bybit WebSocket topic: tickers.BTC_USDT"},
        {&linear, [](auto& s) { return block_on(s.subscribe({"  "})); }, "Bybit WebSocket topic must not be empty."},
        {&linear, [](auto& s) { return block_on(s.send_topics("list", {})); },
         "at least one Bybit WebSocket topic is required."},
        {&linear, [](auto& s) { return block_on(s.send_topics("list", {"a"})); },
         "unsupported Bybit WebSocket operation: list"},
        {&linear, [](auto& s) { return block_on(s.subscribe_ticker("a/b")); }, "unsupported Bybit symbol: a/b"},
        {&option, [](auto& s) { return block_on(s.subscribe_orderbook("x x", 1)); },
         "unsupported Bybit orderbook depth 1 for option WebSocket category."},
        {&rfq, [](auto& s) { return block_on(s.subscribe_orderbook("BTCUSDT", 25)); },
         "unsupported Bybit orderbook depth 25 for rfq WebSocket category."},
        {&spread, [](auto& s) { return block_on(s.subscribe_orderbook("S", 50)); },
         "unsupported Bybit orderbook depth 50 for spread WebSocket category."},
        {&spread, [](auto& s) { return block_on(s.subscribe_klines("S", "nope")); },
         "Bybit spread WebSocket does not provide kline streams."},
        {&linear, [](auto& s) { return block_on(s.subscribe_klines("BTCUSDT", "1H")); }, "timeframe not supported"},
        {&linear, [](auto& s) { return block_on(s.subscribe({"tickers.BTCUSDT"})); },
         "WebSocket is not connected; call connect first."},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.run(*c.socket)), c.error);
    // The refused and the failed requests: only the failed send used an id.
    EXPECT_EQ(linear.next_request_id(), "2");
    EXPECT_TRUE(linear.subscribed_topics().empty());

    EXPECT_EQ(error_of(BybitPublicWebSocket::with_url(" SPOT ", "", 5s)), "WebSocket URL must not be empty.");
    EXPECT_EQ(error_of(BybitPublicWebSocket::with_url("future", "ws://x", 5s)),
              "unsupported Bybit WebSocket category: future");
    EXPECT_EQ(BybitPublicWebSocket::with_url(" SPOT ", "ws://x", 5s)->category(), "spot");
    EXPECT_EQ(public_ws::default_url("linear"), "wss://stream.bybit.com/v5/public/linear");
}

TEST(BybitPublicSocket, SpotCountsTopicsPerRequestAndArgsAreBounded) {
    SimBybitWs sim;
    auto spot = public_socket(sim, "spot");
    ASSERT_TRUE(block_on(spot.connect()));
    EXPECT_EQ(error_of(block_on(spot.subscribe(topics("tickers.A", 11)))),
              "Bybit Spot WebSocket subscription requests support at most 10 topics.");
    // Duplicates count: ten copies of one topic and one more.
    EXPECT_EQ(error_of(block_on(spot.subscribe(std::vector<std::string>(11, "tickers.A")))),
              "Bybit Spot WebSocket subscription requests support at most 10 topics.");
    EXPECT_EQ(*block_on(spot.unsubscribe(topics("tickers.A", 11))), "1");
    // The compact args text may hold 21000 bytes: ["...","..."].
    // 200 topics of 100 letters, the last one padded: exactly 21000 bytes.
    std::vector<std::string> big(200, std::string(100, 'a'));
    big.back() += std::string(399, 'b');
    const std::size_t exact = json::Value(json::Array(big.begin(), big.end())).dump().size();
    ASSERT_EQ(exact, 21000u);
    SimBybitWs other;  // the simulated host serves one connection at a time
    auto linear = public_socket(other, "linear");
    ASSERT_TRUE(block_on(linear.connect()));
    EXPECT_TRUE(block_on(linear.unsubscribe(big)).has_value());
    big.back() += "c";
    EXPECT_EQ(error_of(block_on(linear.unsubscribe(big))),
              "Bybit WebSocket subscription args must not exceed 21,000 characters.");
    EXPECT_EQ(sim.frames(1).size(), 1u);
    EXPECT_EQ(other.frames(1).size(), 1u);
}

TEST(BybitPublicSocket, OptionCountsDistinctTopicsUntilTheNextConnect) {
    SimBybitWs sim;
    auto option = public_socket(sim, "option");
    ASSERT_TRUE(block_on(option.connect()));
    for (int batch = 0; batch < 20; ++batch) {
        std::vector<std::string> t;
        for (int i = 0; i < 100; ++i) {
            if (batch * 100 + i < 1999) t.push_back("tickers.T" + std::to_string(batch * 100 + i));
        }
        if (!t.empty()) ASSERT_TRUE(block_on(option.subscribe(t)).has_value());
    }
    ASSERT_EQ(option.subscribed_topics().size(), 1999u);
    EXPECT_EQ(error_of(block_on(option.subscribe({"tickers.N1", "tickers.N2"}))),
              "Bybit Options WebSocket connections support at most 2000 topics.");
    EXPECT_TRUE(block_on(option.subscribe({"tickers.T5", "tickers.N1"})).has_value());  // T5 is counted already
    EXPECT_EQ(error_of(block_on(option.subscribe({"tickers.N2"}))),
              "Bybit Options WebSocket connections support at most 2000 topics.");
    EXPECT_TRUE(block_on(option.unsubscribe({"tickers.T0"})).has_value());
    EXPECT_TRUE(block_on(option.subscribe({"tickers.N2"})).has_value());
    ASSERT_TRUE(block_on(option.close()));
    EXPECT_EQ(option.subscribed_topics().size(), 2000u);  // close keeps the set
    ASSERT_TRUE(block_on(option.connect()));
    EXPECT_TRUE(option.subscribed_topics().empty());  // a new connection starts from zero
    EXPECT_TRUE(block_on(option.subscribe({"tickers.N3"})).has_value());
}

TEST(BybitPublicSocket, ShortcutTopicsAndProductSymbols) {
    SimBybitWs sim, option_sim, spread_sim;  // the simulated host serves one connection at a time
    auto spot = public_socket(sim, "spot");
    auto option = public_socket(option_sim, "option");
    auto spread = public_socket(spread_sim, "spread");
    ASSERT_TRUE(block_on(spot.connect()));
    ASSERT_TRUE(block_on(option.connect()));
    ASSERT_TRUE(block_on(spread.connect()));
    ASSERT_TRUE(block_on(spot.subscribe_ticker("btc-usdt-spot")));
    ASSERT_TRUE(block_on(spot.subscribe_orderbook("ETHUSDT", 50)));
    ASSERT_TRUE(block_on(spot.subscribe_klines("SOL-USDT-SPOT", "1h")));
    ASSERT_TRUE(block_on(option.subscribe_trades("BTC-27DEC24-100000-C")));
    ASSERT_TRUE(block_on(spread.subscribe_orderbook("sol_usdt/x", 25)));
    product_table::MarketInfo row;
    row.exchange = "bybit";
    row.exchange_symbol = "PEPEUSDT";
    row.product_symbol = "1000PEPE-USDT-SPOT";
    spot.set_product_table(product_table::ProductTable({row}));
    ASSERT_TRUE(block_on(spot.subscribe_trades("1000PEPE-USDT-SPOT")));
    EXPECT_EQ(error_of(block_on(spot.subscribe_ticker("DOGE-USDT-SPOT"))),
              "Not exist exchange_symbol for product_symbol: DOGE-USDT-SPOT, exchange: bybit, product_type: None, "
              "exchange_symbol: None");
    std::vector<std::string> args;
    for (auto* host : {&sim, &option_sim, &spread_sim}) {
        for (const auto& f : host->frames(host == &sim ? 4 : 1)) {
            args.push_back(json::parse(f.text)->get("args")->as_array()[0].as_string());
        }
    }
    EXPECT_EQ(args, (std::vector<std::string>{"tickers.BTCUSDT", "orderbook.50.ETHUSDT", "kline.60.SOLUSDT",
                                              "publicTrade.PEPEUSDT", "publicTrade.BTC", "orderbook.25.SOL_USDT/X"}));
}

TEST(BybitPublicSocket, ReceivesFramesAndSurvivesADrop) {
    SimBybitWs sim([](const Frame& f) -> std::vector<std::string> {
        if (f.text.find("\"ping\"") != std::string::npos) return {R"({"op":"pong"})", "<close>"};
        return {R"({"success":true,"op":"subscribe"})", R"({"topic":"tickers.BTCUSDT","data":{}})"};
    });
    auto s = public_socket(sim, "linear");
    ASSERT_TRUE(block_on(s.connect()));
    ASSERT_TRUE(block_on(s.subscribe({"tickers.BTCUSDT"})));
    EXPECT_EQ(*block_on(s.recv()), R"({"success":true,"op":"subscribe"})");
    EXPECT_EQ(*block_on(s.recv()), R"({"topic":"tickers.BTCUSDT","data":{}})");
    ASSERT_TRUE(block_on(s.ping()));
    EXPECT_EQ(*block_on(s.recv()), R"({"op":"pong"})");
    EXPECT_EQ(error_of(block_on(s.recv())), "WebSocket connection closed.");
    ASSERT_TRUE(block_on(s.connect()));
    EXPECT_EQ(*block_on(s.subscribe({"tickers.ETHUSDT"})), "3");
    EXPECT_EQ(sim.connections(), 2);
}

// ---- private and trade sockets ----

json::Value vectors() { return vorn::test::support::read_json_vectors("bybit_signing.json"); }

TEST(BybitPrivateSocket, AuthSignatureMatchesPythonHmac) {
    const json::Value v = vectors();
    for (const auto& c : v.get("ws_auth")->as_array()) {
        EXPECT_EQ(*private_ws::auth_signature(v.get("api_secret")->as_string(), *c.get("expires")->as_u64()),
                  c.get("signature")->as_string());
    }
}

TEST(BybitPrivateSocket, AcknowledgementShapes) {
    struct Case {
        const char* answer;
        bool accepted;
    };
    for (const auto& c : std::vector<Case>{
             {R"({"op":"auth","success":true,"retCode":10004})", true},
             {R"({"op":"auth","success":false,"retCode":0})", false},
             {R"({"op":"auth","retCode":0})", true},
             {R"({"op":"auth","ret_code":"0"})", true},
             {R"({"op":"auth","code":0})", true},
             {R"({"op":"auth","success":"yes","retCode":0})", true},
             {R"({"op":"auth","retCode":10004,"code":0})", false},
             {R"({"op":"auth"})", false},
             {R"({"op":"pong","success":true})", false},
             {R"([1])", false},
         }) {
        auto st = private_ws::validate_auth_ack(*json::parse(c.answer));
        EXPECT_EQ(st.has_value(), c.accepted) << c.answer;
        if (!c.accepted) {
            EXPECT_EQ(st.error().kind(), VornError::Kind::Runtime);
            EXPECT_EQ(st.error().text(), "Bybit WebSocket auth rejected: " + json::parse(c.answer)->dump());
            EXPECT_EQ(st.error().display(), "runtime error: Bybit WebSocket auth rejected: " + json::parse(c.answer)->dump());
        }
    }
}

TEST(BybitPrivateSocket, ConstructionChecks) {
    EXPECT_EQ(error_of(BybitPrivateWebSocket::create("  ", "s", 5s)), "Bybit API key must not be empty.");
    EXPECT_EQ(error_of(BybitPrivateWebSocket::create("k", "", 5s)), "Bybit API secret must not be empty.");
    EXPECT_EQ(error_of(BybitPrivateWebSocket::with_url("k", "s", " ", 5s)), "WebSocket URL must not be empty.");
    EXPECT_EQ(BybitPrivateWebSocket::create("k", "s", 5s)->url(), "wss://stream.bybit.com/v5/private");
    EXPECT_TRUE(private_ws::is_trade_url("wss://h/v5/trade"));
    EXPECT_TRUE(private_ws::is_trade_url("wss://h/v5/trade?x=/v5/private"));
    EXPECT_FALSE(private_ws::is_trade_url("wss://h/v5/trade/"));
    EXPECT_FALSE(private_ws::is_trade_url("wss://h/v5/private?u=/v5/trade"));
}

// Accepts or refuses authentication, checking the signature with its own HMAC.
SimBybitWs::Reply authenticator(bool accept) {
    return [accept](const Frame& f) -> std::vector<std::string> {
        auto m = json::parse(f.text);
        if (!m || m->get("op")->as_string() != "auth") return {};
        const auto& args = m->get("args")->as_array();
        const bool good = test::bybit_sim::hmac_hex("sec ret", "GET/realtime" + args[1].number_text()) ==
                          args[2].as_string();
        if (accept && good) return {R"({"success":true,"ret_msg":"","op":"auth","conn_id":"c1"})"};
        return {R"({"success":false,"ret_msg":"Params Error","op":"auth","conn_id":"c1"})"};
    };
}

TEST(BybitPrivateSocket, PrivateStreamAuthenticatesAndSubscribes) {
    SimBybitWs sim(authenticator(true));
    auto s = *BybitPrivateWebSocket::with_url(" key ", "sec ret", sim.url("/v5/private"), 5s);
    EXPECT_FALSE(s.authenticated());
    const auto before = exchange::unix_timestamp_ms().value();
    ASSERT_TRUE(block_on(s.connect())) << error_of(block_on(s.ping()));
    EXPECT_TRUE(s.authenticated());
    EXPECT_EQ(*block_on(s.subscribe_orders()), "2");
    EXPECT_EQ(*block_on(s.subscribe({"order.spot", " execution "})), "3");
    EXPECT_EQ(error_of(block_on(s.subscribe({"order-spot"}))), "unsupported Bybit private WebSocket topic: order-spot");
    EXPECT_EQ(error_of(block_on(s.unsubscribe({}))), "at least one Bybit private WebSocket topic is required.");
    EXPECT_EQ(error_of(block_on(s.send_trade_order("order.create", *json::parse(R"({"symbol":"BTCUSDT"})")))),
              "Bybit trade WebSocket must be connected and authenticated.");
    const auto f = sim.frames(3);
    auto auth = *json::parse(f[0].text);
    EXPECT_EQ(auth.as_object().key(0), "req_id");
    EXPECT_EQ(auth.get("req_id")->as_string(), "1");
    const auto& args = auth.get("args")->as_array();
    EXPECT_EQ(args[0].as_string(), " key ");  // sent as given
    EXPECT_TRUE(args[1].is_number());
    EXPECT_GE(*args[1].as_u64(), before + 1000);
    EXPECT_LE(*args[1].as_u64(), before + 6000);
    EXPECT_EQ(args[2].as_string().size(), 64u);
    EXPECT_EQ(f[1].text, R"({"req_id":"2","op":"subscribe","args":["order"]})");
    EXPECT_EQ(f[2].text, R"({"req_id":"3","op":"subscribe","args":["order.spot","execution"]})");
    ASSERT_TRUE(block_on(s.close()));
    EXPECT_FALSE(s.authenticated());
}

TEST(BybitPrivateSocket, RefusedAuthenticationLeavesTheConnectionOpen) {
    SimBybitWs sim(authenticator(false));
    auto s = *BybitPrivateWebSocket::with_url("k", "sec ret", sim.url("/v5/private"), 5s);
    auto st = block_on(s.connect());
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().kind(), VornError::Kind::Runtime);
    EXPECT_EQ(st.error().text(),
              R"(Bybit WebSocket auth rejected: {"success":false,"ret_msg":"Params Error","op":"auth","conn_id":"c1"})");
    EXPECT_FALSE(s.authenticated());
    EXPECT_TRUE(s.is_connected());
    sim.set_reply(authenticator(true));
    ASSERT_TRUE(block_on(s.auth()));
    EXPECT_TRUE(s.authenticated());
}

TEST(BybitPrivateSocket, TradeEndpointSendsOrderCommands) {
    SimBybitWs sim(authenticator(true));
    auto s = *BybitPrivateWebSocket::with_url("k", "sec ret", sim.url("/v5/trade"), 5s);
    EXPECT_TRUE(s.trade_mode());
    EXPECT_EQ(error_of(block_on(s.send_trade_order("order.create", *json::parse(R"({"symbol":"BTCUSDT"})")))),
              "Bybit trade WebSocket must be connected and authenticated.");
    ASSERT_TRUE(block_on(s.connect()));
    EXPECT_EQ(error_of(block_on(s.subscribe_orders())),
              "Bybit trade WebSocket does not support topic subscriptions; use the private stream for order updates.");
    EXPECT_EQ(error_of(block_on(s.unsubscribe({"order"}))), "Bybit trade WebSocket does not support topic subscriptions.");
    EXPECT_EQ(error_of(block_on(s.send_trade_order("order.Create", json::Value(json::Object{})))),
              "unsupported Bybit trade operation: order.Create");
    EXPECT_EQ(error_of(block_on(s.send_trade_order("order.cancel", *json::parse("[]")))),
              "Bybit trade order args must be a JSON object.");
    const auto before = exchange::unix_timestamp_ms().value();
    EXPECT_EQ(*block_on(s.send_trade_order("order.create", *json::parse(
                                                               R"({"category":"linear","symbol":"BTCUSDT","qty":"0.01"})"))),
              "2");
    EXPECT_EQ(*block_on(s.ping()), "3");
    const auto f = sim.frames(3);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_TRUE(f[0].text.starts_with(R"({"reqId":"1","op":"auth","args":["k",)")) << f[0].text;
    auto order = *json::parse(f[1].text);
    EXPECT_EQ(order.as_object().key(0), "reqId");
    EXPECT_EQ(order.get("reqId")->as_string(), "2");
    const auto& header = order.get("header")->as_object();
    ASSERT_EQ(header.size(), 1u);
    const std::string& ts = header.find("X-BAPI-TIMESTAMP")->as_string();
    EXPECT_NEAR(std::stod(ts), static_cast<double>(before), 5000);
    EXPECT_EQ(order.get("op")->as_string(), "order.create");
    EXPECT_EQ(order.get("args")->dump(), R"([{"category":"linear","symbol":"BTCUSDT","qty":"0.01"}])");
    EXPECT_EQ(f[2].text, R"({"req_id":"3","op":"ping"})");  // ping keeps "req_id" on the trade endpoint
}

}  // namespace
}  // namespace vorn::exchanges::bybit::websocket

namespace vorn::exchanges::bybit::websocket {
namespace {

TEST(BybitPrivateSocket, TradeContractsComeBeforeTheAuthenticationTest) {
    auto s = *BybitPrivateWebSocket::with_url("k", "s", "ws://127.0.0.1:9/v5/trade", 5s);
    EXPECT_EQ(error_of(block_on(s.send_trade_order("order.create", *json::parse(R"({"qty":"abc"})")))),
              "qty requires a plain decimal string");
    EXPECT_EQ(error_of(block_on(s.send_trade_order("order.amend-batch",
                                                   *json::parse(R"({"request":[{"price":"1e2"}]})")))),
              "price requires a plain decimal string");
    EXPECT_EQ(error_of(block_on(s.send_trade_order("order.cancel", *json::parse(R"({"qty":"abc"})")))),
              "Bybit trade WebSocket must be connected and authenticated.");
}

}  // namespace
}  // namespace vorn::exchanges::bybit::websocket
