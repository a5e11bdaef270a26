// Kraken sockets on simulated hosts: the frames the exchange receives,
// request ids, the futures challenge login (against values from Python's
// hmac) with its queue of early frames, the private socket's token, the
// trading-request rules and the v1 message rules.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../support/websocket_test_server.hpp"
#include "exchanges/kraken/websocket/futures.hpp"
#include "exchanges/kraken/websocket/private.hpp"
#include "exchanges/kraken/websocket/public.hpp"
#include "exchanges/kraken/websocket/trading.hpp"
#include "exchanges/kraken/websocket/v1.hpp"
#include "http/runtime.hpp"
#include "sim_kraken.hpp"
#include "../support/vectors.hpp"

namespace vorn::exchanges::kraken::websocket {
namespace {

using namespace std::chrono_literals;
using futures::KrakenFuturesWebSocket;
using http::block_on;
using private_ws::KrakenPrivateWebSocket;
using public_ws::KrakenPublicWebSocket;
using test::support::WebSocketTestServer;
using test::support::WsFrame;
using v1::KrakenV1WebSocket;

// Folds a Result into "<ok>" or its error text, so a success and a refusal can both be checked
// with one string comparison.
template <class R>
std::string error_of(const R& r) {
    return r ? std::string("<ok>") : r.error().text();
}

// These are the same vectors the signing tests use; here they supply the futures secret and the
// expected challenge signatures.
json::Value vectors() { return vorn::test::support::read_json_vectors("kraken_signing.json"); }

// ---- public ------------------------------------------------------------------

TEST(KrakenPublicSocket, MessagesAndRequestIds) {
    WebSocketTestServer sim;
    auto s = *KrakenPublicWebSocket::with_url(sim.url("/v2"), 5s);
    // A send that fails for want of a connection still advances the id counter, so the first
    // successful subscribe below returns 2.
    EXPECT_EQ(error_of(block_on(s.recv())), "WebSocket is not connected; call connect first.");
    EXPECT_EQ(error_of(block_on(s.ping())), "WebSocket is not connected; call connect first.");  // takes id 1
    ASSERT_TRUE(block_on(s.connect()));
    // The dash form "eth-usd-spot" goes on the wire as "ETH/USD".
    EXPECT_EQ(*block_on(s.subscribe_orderbook("eth-usd-spot", 10, true)), 2u);
    // A refused depth is caught before sending and takes no id, which is why the next ping gets 3
    // and not 4.
    EXPECT_EQ(error_of(block_on(s.subscribe_orderbook("ETH/USD", 20, true))), "unsupported Kraken orderbook depth: 20");
    EXPECT_EQ(*block_on(s.ping()), 3u);
    // Symbol and trigger are trimmed, and the symbol is uppercased to "XBT/USD"; the trigger keeps
    // its lower case, since "BBO" is refused elsewhere.
    EXPECT_EQ(*block_on(s.subscribe_ticker(" xbt/usd ", " bbo ", false)), 4u);
    // "BTC-USD-spot" becomes "BTC/USD", and klines go out on the "ohlc" channel.
    EXPECT_EQ(*block_on(s.subscribe_klines("BTC-USD-spot", 60, true)), 5u);
    // A symbol without a separator such as "XBTUSD" passes through unchanged.
    EXPECT_EQ(*block_on(s.subscribe_trades("XBTUSD", false)), 6u);
    // Unsubscribe uppercases each symbol but keeps duplicates, as the frame's two "BTC/USD"
    // entries show.
    EXPECT_EQ(*block_on(s.unsubscribe_channel("ticker", {"BTC/USD", "btc/usd"})), 7u);
    // Only six frames reached the server: the ping before connect and the depth-20 subscribe never
    // left the client.
    const auto f = sim.frames(6);
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[0].path, "/v2");
    EXPECT_EQ(f[0].text,
              R"({"method":"subscribe","params":{"channel":"book","symbol":["ETH/USD"],"depth":10,"snapshot":true},"req_id":2})");
    EXPECT_EQ(f[1].text, R"({"method":"ping","req_id":3})");
    EXPECT_EQ(f[2].text,
              R"({"method":"subscribe","params":{"channel":"ticker","symbol":["XBT/USD"],"event_trigger":"bbo","snapshot":false},"req_id":4})");
    EXPECT_EQ(f[3].text,
              R"({"method":"subscribe","params":{"channel":"ohlc","symbol":["BTC/USD"],"interval":60,"snapshot":true},"req_id":5})");
    EXPECT_EQ(f[4].text, R"({"method":"subscribe","params":{"channel":"trade","symbol":["XBTUSD"],"snapshot":false},"req_id":6})");
    EXPECT_EQ(f[5].text, R"({"method":"unsubscribe","params":{"channel":"ticker","symbol":["BTC/USD","BTC/USD"]},"req_id":7})");
    // Ids carry on over a reconnect.
    ASSERT_TRUE(block_on(s.close()));
    ASSERT_TRUE(block_on(s.connect()));
    // Close does not reset the counter, so the first id after reconnecting continues from 7 to 8.
    EXPECT_EQ(*block_on(s.ping()), 8u);
}

// Each case fails validation before anything is sent, so none advances the counter and the first
// accepted subscribe after all ten still gets id 1. Method names and triggers are case-sensitive.
// "-SWAP" products are refused for spot. The last case shows the interval is checked before the
// symbol.
TEST(KrakenPublicSocket, RefusalsTakeNoId) {
    WebSocketTestServer sim;
    auto s = *KrakenPublicWebSocket::with_url(sim.url("/v2"), 5s);
    ASSERT_TRUE(block_on(s.connect()));
    struct Case {
        std::function<Result<std::uint64_t>()> run;
        const char* error;
    };
    const Case cases[] = {
        {[&] { return block_on(s.subscribe_channel("book", {})); }, "at least one Kraken WebSocket symbol is required."},
        {[&] { return block_on(s.subscribe_channel("level3", {"BTC/USD"})); }, "unsupported Kraken WebSocket channel: level3"},
        {[&] { return block_on(s.send_subscription("Subscribe", "book", {"BTC/USD"}, std::nullopt)); },
         "unsupported Kraken WebSocket method: Subscribe"},
        {[&] { return block_on(s.subscribe_trades("BTC-USD-SWAP", false)); },
         "Kraken Spot WebSocket does not support non-Spot product: BTC-USD-SWAP"},
        {[&] { return block_on(s.subscribe_trades("BTC-USD-SPOT-X", false)); },
         "unsupported Kraken WebSocket symbol: BTC-USD-SPOT-X"},
        {[&] { return block_on(s.subscribe_trades("BTC-USD", false)); }, "unsupported Kraken WebSocket symbol: BTC-USD"},
        {[&] { return block_on(s.subscribe_trades(" \t", false)); }, "Kraken WebSocket symbol must not be empty."},
        {[&] { return block_on(s.subscribe_klines("BTC/USD", 2, true)); }, "unsupported Kraken OHLC interval: 2"},
        {[&] { return block_on(s.subscribe_ticker("BTC/USD", "BBO", true)); }, "unsupported Kraken ticker event trigger: BBO"},
        {[&] { return block_on(s.subscribe_klines("BTC-USD-SWAP", 7, true)); }, "unsupported Kraken OHLC interval: 7"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.run()), c.error);
    EXPECT_EQ(*block_on(s.subscribe_trades("BTC/USD", true)), 1u);
}

// ---- futures -----------------------------------------------------------------

constexpr const char* kChallenge = "c100b894-1729-464d-ace1-52dbce11db42";

// with_credentials consumes the socket; the timeout argument sets how long connect waits for the
// challenge in the failure cases.
KrakenFuturesWebSocket futures_socket(WebSocketTestServer& sim, std::chrono::nanoseconds timeout = 5s) {
    const json::Value v = vectors();
    auto s = std::move(*KrakenFuturesWebSocket::with_url(sim.url("/ws/v1"), timeout))
                 .with_credentials("futures-key", v.get("futures_secret")->as_string());
    EXPECT_TRUE(s.has_value());
    return std::move(*s);
}

// Builds the server frame that answers a challenge request with the given message text.
std::string challenge_answer(const std::string& message) {
    return R"({"event":"challenge","message":")" + message + R"("})";
}

// The handler answers only the challenge request, sending three unrelated frames ahead of the
// challenge itself; connect must queue those frames and still finish the login.
TEST(KrakenFuturesSocket, ChallengeLoginSignsLikePythonHmacAndKeepsEarlyFrames) {
    const json::Value v = vectors();
    WebSocketTestServer sim([](const WsFrame& f) -> std::vector<std::string> {
        if (f.text.find("\"challenge\"") == std::string::npos) return {};
        return {R"({"event":"info","version":1})", R"({"feed":"heartbeat"})", "[1]", challenge_answer(kChallenge)};
    });
    auto s = futures_socket(sim);
    ASSERT_TRUE(block_on(s.connect()));
    // The first frame carries only the API key; the signed challenge is produced on the client
    // after the answer arrives.
    EXPECT_EQ(sim.frames(1)[0].text, R"({"event":"challenge","api_key":"futures-key"})");
    ASSERT_TRUE(s.challenge().has_value());
    EXPECT_EQ(s.challenge()->original, kChallenge);
    // The signature must equal the value Python's hmac gave for the same challenge and secret.
    EXPECT_EQ(s.challenge()->signed_challenge, v.get("challenges")->as_array()[0].get("signature")->as_string());
    // The early frames come first, without touching the network.
    EXPECT_EQ(*block_on(s.recv()), R"({"event":"info","version":1})");
    EXPECT_EQ(*s.try_recv(), R"({"feed":"heartbeat"})");
    ASSERT_TRUE(block_on(s.wait_message()));
    EXPECT_EQ(*block_on(s.recv()), "[1]");
    EXPECT_EQ(s.pending_frames(), 0u);

    // Private feeds (open_orders, fills) carry the key, original challenge and signature, while
    // unsubscribe and the heartbeat feed carry none.
    ASSERT_TRUE(block_on(s.subscribe("open_orders", std::nullopt)));
    ASSERT_TRUE(block_on(s.subscribe("fills", std::vector<std::string>{"BTC-USD-SWAP"})));
    ASSERT_TRUE(block_on(s.unsubscribe("book", std::vector<std::string>{"PI_XBTUSD", "ETH-USD-SWAP"})));
    ASSERT_TRUE(block_on(s.subscribe("heartbeat", std::nullopt)));
    ASSERT_TRUE(block_on(s.ping()));
    // Index 0 is the challenge request, so the four subscription frames sit at 1 to 4. The ping
    // added no text frame, which is why there are five.
    const auto f = sim.frames(5);
    ASSERT_EQ(f.size(), 5u);
    const std::string creds = R"("api_key":"futures-key","original_challenge":")" + std::string(kChallenge) +
                              R"(","signed_challenge":")" + s.challenge()->signed_challenge + "\"";
    EXPECT_EQ(f[1].text, R"({"event":"subscribe","feed":"open_orders",)" + creds + "}");
    // "BTC-USD-SWAP" maps to the native "PF_XBTUSD", with BTC written as XBT.
    EXPECT_EQ(f[2].text, R"({"event":"subscribe","feed":"fills","product_ids":["PF_XBTUSD"],)" + creds + "}");
    // A native id such as "PI_XBTUSD" is kept, while "ETH-USD-SWAP" becomes "PF_ETHUSD".
    EXPECT_EQ(f[3].text, R"({"event":"unsubscribe","feed":"book","product_ids":["PI_XBTUSD","PF_ETHUSD"]})");
    EXPECT_EQ(f[4].text, R"({"event":"subscribe","feed":"heartbeat"})");
    // The ping is a control frame counted by the server. The loop polls up to 50 × 10 ms = 0.5 s
    // for it to arrive.
    for (int i = 0; i < 50 && sim.pings() == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(sim.pings(), 1);

    // A second challenge text signs as the oracle does too.
    const auto& second = v.get("challenges")->as_array()[1];
    // Decodes the Base64 secret into raw bytes, the form sign_challenge takes.
    std::vector<std::uint8_t> secret;
    for (char c : test::support::unbase64(v.get("futures_secret")->as_string())) secret.push_back(static_cast<std::uint8_t>(c));
    EXPECT_EQ(*futures::sign_challenge(secret, second.get("challenge")->as_string()), second.get("signature")->as_string());
}

// Every failed login must leave the socket disconnected, with no queued frames and no stored
// challenge.
TEST(KrakenFuturesSocket, FailedChallengesCloseTheSession) {
    struct Case {
        std::vector<std::string> answer;
        std::chrono::nanoseconds timeout;
        const char* error;
    };
    // 101 info frames followed by the challenge is one more than the 100 early frames the login
    // will hold.
    std::vector<std::string> flood(101, R"({"event":"info"})");
    flood.push_back(challenge_answer(kChallenge));
    const Case cases[] = {
        {flood, 5s, "Kraken futures WebSocket: too many messages before challenge"},
        {{R"({"event":"challenge"})"}, 5s, "Kraken futures WebSocket: empty challenge"},
        {{R"({"event":"challenge","message":""})"}, 5s, "Kraken futures WebSocket: empty challenge"},
        {{R"({"event":"error","message":"Invalid API key"})"}, 5s, "Kraken futures WebSocket: challenge request rejected"},
        {{}, 300ms, "Kraken futures WebSocket: challenge timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        WebSocketTestServer sim([&](const WsFrame&) { return c.answer; });
        auto s = futures_socket(sim, c.timeout);
        auto r = block_on(s.connect());
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().display(), c.error);
        EXPECT_FALSE(s.is_connected());
        EXPECT_EQ(s.pending_frames(), 0u);
        EXPECT_FALSE(s.challenge().has_value());
    }
    // A frame that is not JSON ends the exchange as a decode error.
    {
        // A non-JSON frame ends the login as a Decode error and still leaves the socket
        // disconnected.
        WebSocketTestServer sim([](const WsFrame&) { return std::vector<std::string>{"not json"}; });
        auto s = futures_socket(sim);
        auto r = block_on(s.connect());
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), VornError::Kind::Decode);
        EXPECT_FALSE(s.is_connected());
    }
    // Exactly 100 early frames fit.
    std::vector<std::string> hundred(100, R"({"event":"info"})");
    hundred.push_back(challenge_answer(kChallenge));
    // With exactly 100 early frames the login succeeds and all 100 stay queued; close then clears
    // the queue and the stored challenge.
    WebSocketTestServer sim([&](const WsFrame&) { return hundred; });
    auto s = futures_socket(sim);
    ASSERT_TRUE(block_on(s.connect()));
    EXPECT_EQ(s.pending_frames(), 100u);
    ASSERT_TRUE(block_on(s.close()));
    EXPECT_EQ(s.pending_frames(), 0u);
    EXPECT_FALSE(s.challenge().has_value());
}

// This socket has no credentials. Feed names are matched exactly, with no trimming or case
// folding. Market feeds need a non-empty product list. Heartbeat and open_position refuse any
// list, even an empty one. Symbols must be upper-case native ids or BASE-QUOTE-SWAP.
TEST(KrakenFuturesSocket, SubscriptionRefusals) {
    WebSocketTestServer sim;
    auto s = *KrakenFuturesWebSocket::with_url(sim.url("/ws/v1"), 5s);
    ASSERT_TRUE(block_on(s.connect()));  // no credentials: nothing sent
    using Ids = std::optional<std::vector<std::string>>;
    struct Case {
        const char* feed;
        Ids ids;
        const char* error;
    };
    const Case cases[] = {
        {"Book", std::nullopt, "unsupported feed"},
        {" book", Ids{{"PF_XBTUSD"}}, "unsupported feed"},
        {"open_positions", std::nullopt, "unsupported feed"},
        {"book", std::nullopt, "public market feed requires product_ids"},
        {"book", Ids{std::vector<std::string>{}}, "product_ids cannot be empty"},
        {"heartbeat", Ids{{"PF_XBTUSD"}}, "this feed does not accept product_ids"},
        {"open_position", Ids{std::vector<std::string>{}}, "this feed does not accept product_ids"},
        {"open_orders", std::nullopt, "private feed requires credentials"},
        {"book", Ids{{"btc-usd-SWAP"}}, "use a native derivatives symbol or BASE-QUOTE-SWAP"},
        {"book", Ids{{"BTC-USD-swap"}}, "use a native derivatives symbol or BASE-QUOTE-SWAP"},
        {"book", Ids{{"pf_xbtusd"}}, "use a native derivatives symbol or BASE-QUOTE-SWAP"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(block_on(s.subscribe(c.feed, c.ids))), std::string("Kraken futures WebSocket: ") + c.error)
            << c.feed;
    }
    // Every refusal happens before sending, so the server saw no frame from this socket.
    EXPECT_TRUE(sim.frames(0).empty());

    // This socket has credentials but no completed challenge, so a private feed is refused until
    // connect has run.
    auto with_creds = futures_socket(sim);
    EXPECT_EQ(error_of(block_on(with_creds.subscribe("balances", std::nullopt))),
              "Kraken futures WebSocket: connect before subscribing to private feeds");
    struct Credentials {
        const char* key;
        const char* secret;
        const char* error;
    };
    // The key is trimmed before the empty check, the secret must decode as Base64, and an empty
    // secret has its own text.
    const Credentials refused[] = {
        {" ", "c2VjcmV0", "Kraken futures WebSocket: API key is empty"},
        {"k", "c2VjcmV0MQ", "Kraken futures WebSocket: API secret must be Base64"},
        {"k", "", "Kraken futures WebSocket: API secret is empty"},
    };
    for (const auto& c : refused) {
        auto r = std::move(*KrakenFuturesWebSocket::with_url(sim.url(), 5s)).with_credentials(c.key, c.secret);
        EXPECT_EQ(error_of(r), c.error);
    }
}

// ---- private -----------------------------------------------------------------

struct PrivateHosts {
    // The REST host serves the signed token request and the WebSocket server takes the stream;
    // socket() points the client at both.
    test::kraken_sim::SimKraken rest;
    WebSocketTestServer ws;

    KrakenPrivateWebSocket socket() {
        auto s = KrakenPrivateWebSocket::create(test::kraken_sim::kSpotKey, test::kraken_sim::kSpotSecret, 5s,
                                                rest.base_url(), ws.url("/v2"));
        EXPECT_TRUE(s.has_value());
        return std::move(*s);
    }
};

TEST(KrakenPrivateSocket, TokenFetchAndSubscriptions) {
    PrivateHosts hosts;
    int fetched = 0;
    // Each token fetch bumps the counter, so the first connect gets "tok1" and a later one "tok2".
    hosts.rest.on([&](const test::kraken_sim::Seen&) {
        ++fetched;
        return test::kraken_sim::Reply{200, R"({"error":[],"result":{"token":"tok)" + std::to_string(fetched) +
                                                R"(","expires":900}})"};
    });
    auto s = hosts.socket();
    // The users value is compared case-sensitively and is checked before the token, so "ALL" fails
    // even though no token exists yet.
    EXPECT_EQ(error_of(block_on(s.subscribe_balances(true, true, "ALL"))), "Kraken WebSocket users must be 'all'.");
    EXPECT_EQ(error_of(block_on(s.unsubscribe_executions())), "Kraken WebSocket token is missing.");
    // The trading path has its own missing-token text, different from the subscription one.
    EXPECT_EQ(error_of(block_on(s.trade_request("cancel_all", *json::parse("{}")))),
              "Kraken WebSocket token is missing; connect first");
    EXPECT_EQ(*block_on(s.connect()), "tok1");
    const auto token_request = hosts.rest.requests().back();
    EXPECT_EQ(token_request.path, "/0/private/GetWebSocketsToken");
    // The simulated host recomputed API-Sign with its own copy of the secret and found it
    // matching.
    EXPECT_TRUE(token_request.signature_ok);

    // The frame shows the booleans landing as snap_orders, snap_trades, order_status, rebased and
    // ratecounter, in that order; the nullopt adds no field.
    EXPECT_EQ(*block_on(s.subscribe_executions(true, false, true, true, false, std::nullopt)), 1u);
    EXPECT_EQ(*block_on(s.subscribe_balances(true, false, "all")), 2u);
    // The dash form becomes "BTC/USD" in the level3 symbol list.
    EXPECT_EQ(*block_on(s.subscribe_level3({"BTC-USD-SPOT"}, 10, true)), 3u);
    EXPECT_EQ(*block_on(s.unsubscribe_level3({"BTC/USD"}, 100)), 4u);
    EXPECT_EQ(*block_on(s.ping()), 5u);
    // The caller's fields are kept in order, and the token is appended after them inside params.
    EXPECT_EQ(*block_on(s.trade_request("add_order", *json::parse(R"({"order_type":"limit","side":"buy",)"
                                                                   R"("order_qty":1.5,"symbol":"BTC/USD","limit_price":100})"))),
              6u);
    const auto f = hosts.ws.frames(6);
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[0].text,
              R"({"method":"subscribe","params":{"channel":"executions","token":"tok1","snap_orders":true,"snap_trades":false,)"
              R"("order_status":true,"rebased":true,"ratecounter":false},"req_id":1})");
    EXPECT_EQ(f[1].text,
              R"({"method":"subscribe","params":{"channel":"balances","token":"tok1","snapshot":true,"rebased":false,"users":"all"},"req_id":2})");
    EXPECT_EQ(f[2].text,
              R"({"method":"subscribe","params":{"channel":"level3","token":"tok1","symbol":["BTC/USD"],"depth":10,"snapshot":true},"req_id":3})");
    EXPECT_EQ(f[3].text,
              R"({"method":"unsubscribe","params":{"channel":"level3","token":"tok1","symbol":["BTC/USD"],"depth":100},"req_id":4})");
    EXPECT_EQ(f[4].text, R"({"method":"ping","req_id":5})");
    EXPECT_EQ(f[5].text,
              R"({"method":"add_order","params":{"order_type":"limit","side":"buy","order_qty":1.5,"symbol":"BTC/USD",)"
              R"("limit_price":100,"token":"tok1"},"req_id":6})");

    // A reconnect fetches a new token; the ids carry on.
    ASSERT_TRUE(block_on(s.close()));
    // Close keeps the old token, and the next connect replaces it with a fresh fetch.
    EXPECT_EQ(*s.token(), "tok1");
    EXPECT_EQ(*block_on(s.connect()), "tok2");
    EXPECT_EQ(*block_on(s.unsubscribe_balances()), 7u);
    // The seventh frame is the unsubscribe, and it must carry the new token.
    EXPECT_NE(hosts.ws.frames(7).back().text.find("\"token\":\"tok2\""), std::string::npos);
}

// A token of blanks counts as missing: connect fails with a decode error and no stream is opened.
TEST(KrakenPrivateSocket, RefusalsAndTokenFailures) {
    PrivateHosts hosts;
    std::string answer = R"({"error":[],"result":{"token":"   "}})";
    hosts.rest.on([&](const test::kraken_sim::Seen&) { return test::kraken_sim::Reply{200, answer}; });
    auto s = hosts.socket();
    auto missing = block_on(s.connect());
    EXPECT_EQ(missing.error().display(), "failed to decode response: Kraken WebSocket token missing.");
    EXPECT_FALSE(s.is_connected());
    answer = R"({"error":["EAPI:Invalid nonce"]})";
    // The REST error array text passes through unchanged.
    EXPECT_EQ(error_of(block_on(s.fetch_token())), "EAPI:Invalid nonce");
    answer = R"({"error":[],"result":{"token":"t"}})";
    // fetch_token stores a token without opening a stream, so the subscribe after it fails as not
    // connected and uses up id 1.
    ASSERT_TRUE(block_on(s.fetch_token()));  // a token, no stream yet
    EXPECT_EQ(error_of(block_on(s.subscribe_balances(true, true, std::nullopt))),
              "WebSocket is not connected; call connect first.");
    ASSERT_TRUE(block_on(s.connect()));
    // Level 3 allows 1 to 200 symbols and depths of 10, 100 or 1000; an empty list, depth 25 and
    // 201 symbols all break that rule.
    const std::string l3 = "Kraken L3 requires 1..=200 symbols and depth 10, 100 or 1000";
    EXPECT_EQ(error_of(block_on(s.subscribe_level3({}, 10, true))), l3);
    EXPECT_EQ(error_of(block_on(s.subscribe_level3({"BTC/USD"}, 25, true))), l3);
    EXPECT_EQ(error_of(block_on(s.subscribe_level3(std::vector<std::string>(201, "BTC/USD"), 10, true))), l3);
    // Symbols are compared after uppercasing, so "btc/usd" duplicates "BTC/USD". A bare "XBTUSD"
    // fails with the same text.
    EXPECT_EQ(error_of(block_on(s.subscribe_level3({"btc/usd", "BTC/USD"}, 10, true))),
              "Kraken L3 requires distinct BASE/QUOTE pairs");
    EXPECT_EQ(error_of(block_on(s.subscribe_level3({"XBTUSD"}, 10, true))), "Kraken L3 requires distinct BASE/QUOTE pairs");
    EXPECT_EQ(error_of(block_on(s.subscribe_level3({"BTC-USD-SWAP"}, 10, true))),
              "Kraken Spot WebSocket does not support non-Spot product: BTC-USD-SWAP");
    EXPECT_EQ(error_of(block_on(s.trade_request("edit_order", *json::parse("{}")))),
              "Kraken Spot WebSocket: unsupported trading method");
    EXPECT_EQ(*block_on(s.ping()), 2u);  // the send that failed before connect took id 1

    // create trims the key before checking it and also refuses an empty secret or a blank
    // WebSocket URL.
    EXPECT_EQ(error_of(KrakenPrivateWebSocket::create(" ", "s", 5s)), "Kraken API key must not be empty.");
    EXPECT_EQ(error_of(KrakenPrivateWebSocket::create("k", "", 5s)), "Kraken API secret must not be empty.");
    EXPECT_EQ(error_of(KrakenPrivateWebSocket::create("k", "s", 5s, std::nullopt, " ")), "WebSocket URL must not be empty.");
}

// ---- trading requests --------------------------------------------------------

TEST(KrakenTradingRequests, RulesAndTexts) {
    // Every entry in strings must pass trading::validate. Every refusal must fail with its text
    // after the "Kraken Spot WebSocket: " prefix.
    struct Case {
        const char* method;
        const char* params;
        const char* error;  // nullptr: accepted
    };
    // order() appends fields after a limit buy that has no price. A repeated key overrides the
    // earlier one, as the order_qty and symbol refusals show.
    const char* limit = R"("order_type":"limit","side":"buy","symbol":"BTC/USD","order_qty":1)";
    const auto order = [&](std::string more) { return "{" + std::string(limit) + more + "}"; };
    // order_qty is 15, so display_qty must lie in 15/15 = 1 to 15: 1 and 15 pass, 0.9 and 16 fail.
    const std::string iceberg = R"({"order_type":"iceberg","side":"buy","symbol":"B/U","order_qty":15,"limit_price":1,"display_qty":)";
    const std::string stop = R"({"order_type":"stop-loss","side":"sell","symbol":"B/U","order_qty":1,"triggers":)";
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"cancel_all", "{}"},
        {"add_order", order(R"(,"limit_price":100)")},
        {"add_order", order(R"(,"limit_price":100,"order_userref":-2147483648,"time_in_force":"gtd","expire_time":"t")")},
        {"add_order", R"({"order_type":"market","side":"buy","symbol":"B/U","cash_order_qty":5})"},
        {"add_order", R"({"order_type":"trailing-stop-limit","side":"buy","symbol":"B/U","order_qty":1,"limit_price":-5,)"
                      R"("triggers":{"price":1,"price_type":"pct"}})"},
        {"add_order", iceberg + "1}"},
        {"add_order", iceberg + "15}"},
        {"add_order", stop + R"({"price":100}})"},
        {"add_order", stop + R"({"price":-1,"price_type":"pct"}})"},
        {"add_order", order(R"(,"limit_price":1,"conditional":{"order_type":"stop-loss","trigger_price":5})")},
        {"amend_order", R"({"order_id":"X","order_qty":2})"},
        {"cancel_order", R"({"order_userref":[1,-2]})"},
        {"cancel_after", R"({"timeout":86399})"},
        {"batch_cancel", R"({"orders":["a"],"cl_ord_id":["b"]})"},
        {"batch_add", R"({"symbol":"B/U","orders":[{"order_type":"market","side":"buy","order_qty":1},)"
                      R"({"order_type":"limit","side":"sell","order_qty":1,"limit_price":2}]})"},
    };
    for (const auto& [method, params] : strings) {
        auto st = trading::validate(method, *json::parse(params));
        EXPECT_TRUE(st.has_value()) << method << " " << params << ": " << error_of(st);
    }
    // Sixty ids pass cancel_order, while batch_cancel with 51 orders exceeds the limit of 50.
    std::string sixty = R"({"order_id":[)";
    for (int i = 0; i < 60; ++i) sixty += std::string(i ? "," : "") + "\"o\"";
    sixty += "]}";
    EXPECT_TRUE(trading::validate("cancel_order", *json::parse(sixty)));
    std::string fifty_one = R"({"orders":[)";
    for (int i = 0; i < 51; ++i) fifty_one += std::string(i ? "," : "") + "\"o\"";
    fifty_one += "]}";

    // cancel_after accepts whole numbers 0 to 86399, so 86400, -1 and 10.5 all fail. batch_add
    // needs 2 to 15 orders, each an object that does not repeat batch-level fields. A numeric
    // order_id counts as missing.
    const std::vector<std::tuple<std::string, std::string, std::string>> refusals = {
        {"cancel_all", R"({"symbol":"B/U"})", "unsupported or deprecated trading parameter"},
        {"nope", "[]", "params must be a JSON object"},
        {"edit_order", "{}", "unsupported trading method"},
        {"cancel_all_orders_after", "{}", "unsupported trading method"},
        {"add_order", order(R"(,"order_qty":"1.5")"), "quantity must be a positive JSON number"},
        {"add_order", R"({"order_type":"limit","side":"buy","symbol":"B","order_qty":0})", "quantity must be a positive JSON number"},
        {"add_order", order(""), "limit_price is required"},
        {"add_order", R"({"order_type":"market","side":"buy","symbol":"B","order_qty":1,"limit_price":0})",
         "limit_price must be positive for non-trailing orders"},
        {"add_order", iceberg + "0.9}", "display_qty must be between order_qty/15 and order_qty"},
        {"add_order", iceberg + "16}", "display_qty must be between order_qty/15 and order_qty"},
        {"add_order", stop + R"({"price":-1}})", "static trigger price must be positive"},
        {"add_order", R"({"order_type":"stop-loss","side":"sell","symbol":"B","order_qty":1})", "triggered orders require triggers"},
        {"add_order", stop + R"({"price":1,"reference":"mark"}})", "unsupported reference"},
        {"add_order", order(",\"limit_price\":1,\"triggers\":{}"), "triggers require a triggered order type"},
        {"add_order", order(R"(,"limit_price":1,"time_in_force":"gtd")"), "expire_time is required"},
        {"add_order", order(R"(,"limit_price":1,"post_only":true,"time_in_force":"fok")"), "post_only is incompatible with ioc/fok"},
        {"add_order", order(R"(,"limit_price":1,"cl_ord_id":"c","order_userref":1)"),
         "cl_ord_id and order_userref are mutually exclusive"},
        {"add_order", order(R"(,"limit_price":1,"order_userref":2147483648)"), "order_userref must be int32"},
        {"add_order", order(R"(,"limit_price":1,"symbol":"")"), "symbol cannot be empty"},
        {"add_order", order(R"(,"limit_price":1,"time_in_force":"GTC")"), "unsupported time_in_force"},
        {"add_order", order(R"(,"limit_price":1,"post_only":"true")"), "boolean fields require JSON booleans"},
        {"add_order", order(R"(,"limit_price":"1")"), "price must be a JSON number"},
        {"add_order", R"({"order_type":"limit","side":"long","symbol":"B","order_qty":1})", "side must be buy or sell"},
        {"add_order", R"({"order_type":"limit","side":"buy","order_qty":1,"limit_price":1})", "symbol is required"},
        {"add_order", R"({"order_type":"market","side":"buy","symbol":"B","order_qty":1,"cash_order_qty":1})",
         "provide exactly one of order_qty, cash_order_qty"},
        {"add_order", R"({"order_type":"market","side":"sell","symbol":"B","cash_order_qty":1})",
         "cash_order_qty requires a buy market order without margin"},
        {"add_order", order(R"(,"limit_price":1,"conditional":{"order_type":"market"})"), "unsupported order_type"},
        {"add_order", order(R"(,"limit_price":1,"conditional":[])"), "conditional must be an object"},
        {"batch_add", R"({"symbol":"B","orders":[{"order_type":"market","side":"buy","order_qty":1}]})",
         "batch_add requires 2..=15 orders"},
        {"batch_add", R"({"symbol":"B","orders":[{"order_type":"market","side":"buy","order_qty":1,"symbol":"B"},1]})",
         "batch order cannot override batch-level parameters"},
        {"batch_add", R"({"symbol":"B","orders":[1,2]})", "batch order must be an object"},
        {"cancel_order", "{}", "cancel list is empty or exceeds batch limit 50"},
        {"cancel_order", R"({"order_id":["A"],"cl_ord_id":["B"]})", "provide exactly one of order_id, cl_ord_id, order_userref"},
        {"cancel_order", R"({"order_userref":[1,2147483648]})", "invalid cancel identifier type"},
        {"cancel_order", R"({"order_id":[]})", "cancel identifiers must be nonempty arrays"},
        {"batch_cancel", fifty_one, "cancel list is empty or exceeds batch limit 50"},
        {"cancel_after", R"({"timeout":86400})", "timeout must be an integer from 0 to 86399"},
        {"cancel_after", R"({"timeout":-1})", "timeout must be an integer from 0 to 86399"},
        {"cancel_after", R"({"timeout":10.5})", "timeout must be an integer from 0 to 86399"},
        {"amend_order", R"({"order_id":"X","deadline":"t"})", "amend requires a quantity or price change"},
        {"amend_order", R"({"order_id":1,"order_qty":1})", "order_id is required"},
    };
    for (const auto& [method, params, error] : refusals) {
        EXPECT_EQ(error_of(trading::validate(method, *json::parse(params))), "Kraken Spot WebSocket: " + error)
            << method << " " << params;
    }
}

// ---- v1 ----------------------------------------------------------------------

TEST(KrakenV1Socket, UrlsAndMessageRules) {
    // With no token the public URL is used, with a token the authenticated one, and an explicit
    // URL overrides both; a blank token is refused.
    auto pub = *KrakenV1WebSocket::create(std::nullopt, std::nullopt, 5s);
    auto priv = *KrakenV1WebSocket::create("sess", std::nullopt, 5s);
    EXPECT_EQ(pub.url(), "wss://ws.kraken.com/");
    EXPECT_EQ(priv.url(), "wss://ws-auth.kraken.com/");
    EXPECT_EQ(KrakenV1WebSocket::create("sess", "ws://127.0.0.1:1/x", 5s)->url(), "ws://127.0.0.1:1/x");
    EXPECT_EQ(error_of(KrakenV1WebSocket::create(" ", std::nullopt, 5s)), "Kraken WS token must not be empty.");

    // prepare returns the message that would be sent, or the refusal text. Event names are
    // case-sensitive. all_symbols=true is required for cancelAll and refused on anything else. The
    // token is appended, or written over a caller's token in its existing position. Private
    // subscriptions get the token inside the subscription object.
    struct Case {
        bool with_token;
        const char* message;
        bool all_symbols;
        const char* result;  // the message sent, or the refusal
    };
    const Case cases[] = {
        {false, R"({"event":"ping","reqid":1})", false, R"({"event":"ping","reqid":1})"},
        {false, R"({"event":"Ping"})", false, "Unsupported Kraken V1 event."},
        {false, "[]", false, "Request must be an object."},
        {true, R"({"event":"cancelAll"})", false, "Only account-wide cancellations require all_symbols=true."},
        {true, R"({"event":"cancelAll"})", true, R"({"event":"cancelAll","token":"sess"})"},
        {true, R"({"event":"addOrder","ordertype":"limit","type":"buy","pair":"XBT/USD","volume":"1"})", true,
         "Only account-wide cancellations require all_symbols=true."},
        {false, R"({"event":"addOrder","ordertype":"limit","type":"buy","pair":"XBT/USD","volume":"1"})", false,
         "Trading requires a private session token."},
        {true, R"({"event":"addOrder","ordertype":"limit","type":"buy","volume":"1"})", false, "addOrder requires pair."},
        {true, R"({"token":"old","event":"addOrder","ordertype":"limit","type":"buy","pair":"XBT/USD","volume":"1","price":"+1.5%"})",
         false,
         R"({"token":"sess","event":"addOrder","ordertype":"limit","type":"buy","pair":"XBT/USD","volume":"1","price":"+1.5%"})"},
        {true, R"({"event":"addOrder","ordertype":"limit","type":"buy","pair":"XBT/USD","volume":"1","price":"abc"})", false,
         "price requires a plain decimal string"},
        {true, R"({"event":"cancelOrder","txid":[]})", false, "cancelOrder requires nonempty txid."},
        {true, R"({"event":"amendOrder","txid":" ","order_qty":"1"})", false, "An order identifier is required."},
        {true, R"({"event":"editOrder","orderid":"O1"})", false, R"({"event":"editOrder","orderid":"O1","token":"sess"})"},
        {true, R"({"event":"cancelAllOrdersAfter","timeout":-1})", true, "timeout must be a nonnegative integer."},
        {false, R"({"event":"subscribe","subscription":{"name":"*"}})", false, "Wildcard applies only to unsubscribe."},
        {false, R"({"event":"unsubscribe","subscription":{"name":"*"}})", false,
         R"({"event":"unsubscribe","subscription":{"name":"*"}})"},
        {true, R"({"event":"subscribe","subscription":{"name":"ownTrades"}})", false,
         R"({"event":"subscribe","subscription":{"name":"ownTrades","token":"sess"}})"},
        {false, R"({"event":"subscribe","subscription":{"name":"ownTrades"}})", false,
         "Private subscriptions require a session token."},
        {true, R"({"event":"subscribe","pair":["XBT/USD"],"subscription":{"name":"book"}})", false,
         "Use a public V1 connection for market subscriptions."},
        {false, R"({"event":"subscribe","subscription":{"name":"candles"}})", false, "Unknown V1 subscription name."},
        {false, R"({"event":"subscribe","subscription":"book"})", false, "subscription must be an object."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const KrakenV1WebSocket& s = c.with_token ? priv : pub;
        auto r = s.prepare(*json::parse(c.message), c.all_symbols);
        EXPECT_EQ(r ? r->dump() : r.error().text(), c.result);
    }
}

// The refused cancelAll never reaches the wire, so only two frames arrive: the token is added to
// cancelAll, while ping goes out as given.
TEST(KrakenV1Socket, SendsOnTheWire) {
    WebSocketTestServer sim;
    auto s = *KrakenV1WebSocket::create("sess", sim.url("/"), 5s);
    EXPECT_EQ(error_of(block_on(s.send_message(*json::parse(R"({"event":"ping"})"), false))),
              "WebSocket is not connected; call connect first.");
    ASSERT_TRUE(block_on(s.connect()));
    EXPECT_TRUE(s.is_connected());
    ASSERT_TRUE(block_on(s.send_message(*json::parse(R"({"event":"cancelAll"})"), true)));
    EXPECT_EQ(error_of(block_on(s.send_message(*json::parse(R"({"event":"cancelAll"})"), false))),
              "Only account-wide cancellations require all_symbols=true.");
    ASSERT_TRUE(block_on(s.send_message(*json::parse(R"({"event":"ping"})"), false)));
    const auto f = sim.frames(2);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].text, R"({"event":"cancelAll","token":"sess"})");
    EXPECT_EQ(f[1].text, R"({"event":"ping"})");
}

}  // namespace
}  // namespace vorn::exchanges::kraken::websocket
