// Bitget sockets: the public arguments and their normalisers, the private
// login (signature against Python's hmac, accepted and refused), the private
// argument filters, and the order-entry messages of both kinds.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../support/websocket_test_server.hpp"
#include "exchanges/bitget/websocket/private.hpp"
#include "exchanges/bitget/websocket/public.hpp"
#include "exchanges/bitget/websocket/trading.hpp"
#include "http/runtime.hpp"
#include "product_table/product_table.hpp"
#include "../support/vectors.hpp"

namespace vorn::exchanges::bitget::websocket {
namespace {

using namespace std::chrono_literals;
using private_ws::BitgetPrivateWebSocket;
using private_ws::BitgetPrivateWebSocketArg;
using public_ws::BitgetPublicWebSocket;
using public_ws::BitgetWebSocketArg;
using test::support::WsFrame;
using test::support::WebSocketTestServer;

// Collapses a Result into "ok" or its error text, so one EXPECT_EQ can check successes and
// refusals in the same table; the success value itself is dropped.
template <class T>
std::string text_of(const Result<T>& r) {
    return r ? std::string("ok") : r.error().text();
}
// Same collapse for a Status, which carries no value on success.
std::string text_of(const Status& s) { return s ? std::string("ok") : s.error().text(); }

// Each row runs one normaliser and compares either its output or its error text. Instrument types
// are trimmed, upper-cased and aliased (" swap " and "mix" both become USDT-FUTURES), while
// channels are matched case-sensitively ("Ticker" is refused). Refusal texts differ: the
// instrument-type message quotes the upper-cased input ("bogus" becomes BOGUS), but the channel
// message quotes the input unchanged.
TEST(BitgetPublicSocket, Normalisers) {
    // All normalisers share the signature Result<string>(string_view), so a plain function pointer
    // lets one table drive them all.
    struct Case {
        Result<std::string> (*fn)(std::string_view);
        const char* input;
        const char* output;  // the normalised text, or the refusal
    };
    using namespace public_ws;
    const std::vector<Case> cases = {
        {normalize_inst_type, " swap ", "USDT-FUTURES"},
        {normalize_inst_type, "Spot", "SPOT"},
        {normalize_inst_type, "mix", "USDT-FUTURES"},
        {normalize_inst_type, "", "unsupported Bitget WebSocket instrument type: "},
        {normalize_inst_type, "bogus", "unsupported Bitget WebSocket instrument type: BOGUS"},
        {normalize_inst_type, "uta", "unsupported Bitget WebSocket instrument type: UTA"},
        {normalize_channel, " ticker ", "ticker"},
        {normalize_channel, "Ticker", "unsupported Bitget WebSocket channel: Ticker"},
        {normalize_channel, "candle", "unsupported Bitget WebSocket channel: candle"},
        {normalize_channel, "candle4Hutc", "unsupported Bitget WebSocket channel: candle4Hutc"},
        {normalize_channel, "candle1h", "unsupported Bitget WebSocket channel: candle1h"},
        {normalize_channel, "candle4H", "candle4H"},
        {normalize_channel, "candle12Hutc", "candle12Hutc"},
        {normalize_interval, "1min", "unsupported Bitget kline interval: 1min"},
        {normalize_inst_id, "default", "default"},
        {normalize_inst_id, "Default", "DEFAULT"},
        {normalize_inst_id, "btcusdt", "BTCUSDT"},
        {normalize_inst_id, "BTC-USDT", "unsupported Bitget instrument ID: BTC-USDT"},
        {normalize_inst_id, "BTC_USDT", "unsupported Bitget instrument ID: BTC_USDT"},
        {normalize_inst_id, " ", "Bitget instrument ID must not be empty."},
        {normalize_uta_topic, "publicTrade", "publicTrade"},
        {normalize_uta_topic, "trade", "unsupported Bitget UTA WebSocket topic: trade"},
        {normalize_uta_interval, "1min", "1min"},
        {normalize_uta_interval, "1-m", "unsupported Bitget UTA kline interval: 1-m"},
    };
    // Streaming c.input names the failing row, because the function pointer alone would not
    // identify it in the test output.
    for (const auto& c : cases) {
        auto got = c.fn(c.input);
        EXPECT_EQ(got ? *got : got.error().text(), c.output) << c.input;
    }
    // Depth 20 maps to the bare "books" channel rather than "books20", while 15 keeps its number
    // as "books15".
    EXPECT_EQ(*public_ws::orderbook_channel(20), "books");
    EXPECT_EQ(*public_ws::orderbook_channel(15), "books15");
    // A depth of zero is refused outright and never produces a channel name.
    EXPECT_EQ(text_of(public_ws::orderbook_channel(0)), "Bitget orderbook depth must be greater than zero.");
    EXPECT_EQ(*public_ws::uta_orderbook_topic(50), "books50");
    // The UTA topic accepts only depths 1, 5 and 50, so 15, which is valid on the classic socket,
    // is refused here.
    EXPECT_EQ(text_of(public_ws::uta_orderbook_topic(15)), "Bitget UTA orderbook depth must be 1, 5 or 50, got 15.");
}

// is_uta_url accepts /v3/ws/public when it ends the URL, is followed by a query, or is followed by
// "/sbe". A trailing slash or an upper-case "V3" is rejected, so the match is exact and
// case-sensitive.
TEST(BitgetPublicSocket, ArgumentsAndTheirKinds) {
    EXPECT_TRUE(public_ws::is_uta_url("wss://x/v3/ws/public?x=1"));
    EXPECT_TRUE(public_ws::is_uta_url("wss://x/v3/ws/public/sbe"));
    EXPECT_FALSE(public_ws::is_uta_url("wss://x/v3/ws/public/"));
    EXPECT_FALSE(public_ws::is_uta_url("wss://x/V3/ws/public"));

    // The two sockets differ only in URL path. That path alone decides whether arg builds classic
    // channel arguments or UTA topic arguments.
    auto classic = *BitgetPublicWebSocket::with_url("spot", "wss://example.invalid/v2/ws/public", 5s);
    auto uta = *BitgetPublicWebSocket::with_url("usdt-futures", "wss://example.invalid/v3/ws/public", 5s);
    struct Case {
        const BitgetPublicWebSocket* socket;
        const char* channel;
        const char* product_symbol;
        std::optional<std::string_view> interval;
        const char* json;  // the argument, or the refusal
    };
    // Dashed product symbols carry their own market and override the socket's default type.
    // BTC-USDC-SWAP becomes USDC-FUTURES and BTC-USD-SWAP becomes COIN-FUTURES, and base and quote
    // are joined into the instId (BTC-USDC-SWAP gives BTCUSDC). UTA arguments use lower-case
    // instType with "topic" and "symbol" keys, and only kline takes an interval.
    const std::vector<Case> cases = {
        {&classic, "books5", "btcusdt", {}, R"({"instType":"SPOT","channel":"books5","instId":"BTCUSDT"})"},
        {&classic, "ticker", "BTC-USDT-SPOT", {}, R"({"instType":"SPOT","channel":"ticker","instId":"BTCUSDT"})"},
        {&classic, "ticker", "BTC-USDC-SWAP", {}, R"({"instType":"USDC-FUTURES","channel":"ticker","instId":"BTCUSDC"})"},
        {&classic, "ticker", "BTC-USD-SWAP", {}, R"({"instType":"COIN-FUTURES","channel":"ticker","instId":"BTCUSD"})"},
        {&classic, "ticker", "X-USDC-SPOT", {}, R"({"instType":"SPOT","channel":"ticker","instId":"XUSDC"})"},
        {&classic, "auction", "BTCUSDT", {}, R"({"instType":"SPOT","channel":"auction","instId":"BTCUSDT"})"},
        {&classic, "auction", "BTC-USD-SWAP", {}, "Bitget auction channel only supports SPOT."},
        {&classic, "ticker", "BTC_USDT", {}, "unsupported Bitget instrument ID: BTC_USDT"},
        {&uta, "kline", "BTCUSDT", "1m",
         R"({"instType":"usdt-futures","topic":"kline","symbol":"BTCUSDT","interval":"1m"})"},
        {&uta, "kline", "BTCUSDT", {}, "Bitget UTA kline topic requires an interval."},
        {&uta, "ticker", "BTCUSDT", "1m", "Bitget UTA ticker topic does not take an interval."},
        {&uta, "books5", "BTC-USDT-SPOT", {}, R"({"instType":"spot","topic":"books5","symbol":"BTCUSDT"})"},
    };
    for (const auto& c : cases) {
        // The optional interval is passed through for every row; classic channels in this table
        // never use it.
        auto a = c.socket->arg(c.channel, c.product_symbol, c.interval);
        EXPECT_EQ(a ? a->to_json().dump() : a.error().text(), c.json) << c.channel << " " << c.product_symbol;
    }
    // The two factories build arguments of different shapes. subscription_payload's bool says
    // whether the target is the UTA endpoint, and a mismatch in either direction is refused.
    const auto uta_arg = *BitgetWebSocketArg::uta("SPOT", "ticker", "BTCUSDT", std::nullopt);
    const auto classic_arg = *BitgetWebSocketArg::create("SPOT", "ticker", "BTCUSDT");
    EXPECT_EQ(text_of(public_ws::subscription_payload("subscribe", false, {uta_arg})),
              "Bitget UTA topic args require the UTA V3 public WebSocket (/v3/ws/public).");
    EXPECT_EQ(text_of(public_ws::subscription_payload("subscribe", true, {classic_arg})),
              "Bitget UTA V3 public WebSocket requires topic args built with BitgetWebSocketArg::uta.");
}

// This socket's default type is usdt-futures on a classic path. The single table row maps
// PEPE-USDT-SPOT to PEPEUSDT with type spot, and that row's type wins over the socket default.
TEST(BitgetPublicSocket, ThroughAProductTable) {
    auto socket = *BitgetPublicWebSocket::with_url("usdt-futures", "wss://example.invalid/v2/ws/public", 5s);
    product_table::MarketInfo row;
    row.exchange = "bitget";
    row.exchange_symbol = "PEPEUSDT";
    row.product_symbol = "PEPE-USDT-SPOT";
    row.exchange_type = "spot";
    socket.set_product_table(product_table::ProductTable({row}));
    EXPECT_EQ(socket.arg("ticker", "PEPE-USDT-SPOT", {})->to_json().dump(),
              R"({"instType":"SPOT","channel":"ticker","instId":"PEPEUSDT"})");
    // Without "-" nothing is looked up: the stream's instrument type applies.
    EXPECT_EQ(socket.arg("ticker", "ethusdt", {})->to_json().dump(),
              R"({"instType":"USDT-FUTURES","channel":"ticker","instId":"ETHUSDT"})");
    // With a table set, a dashed symbol missing from it is refused instead of being derived from
    // its name as in the tableless test above.
    EXPECT_TRUE(text_of(socket.arg("ticker", "ETH-USDT-SWAP", {})).starts_with("Not exist exchange_symbol"));
}

// The simulated server answers "ping" with "pong" and any other frame with one subscribe
// acknowledgement. The frame and reply counts below therefore show exactly what went out.
TEST(BitgetPublicSocket, SubscriptionsOnTheWire) {
    WebSocketTestServer sim([](const WsFrame& f) -> std::vector<std::string> {
        if (f.text == "ping") return {"pong"};
        return {R"({"event":"subscribe"})"};
    });
    auto socket = *BitgetPublicWebSocket::with_url("SPOT", sim.url("/v2/ws/public"), 5s);
    // A refused argument is reported as such, connected or not; nothing is sent.
    EXPECT_EQ(text_of(http::block_on(socket.subscribe_channel("Ticker", "BTCUSDT"))),
              "unsupported Bitget WebSocket channel: Ticker");
    // A valid argument on an unconnected socket reaches the connection check and fails there.
    // Argument validation therefore runs before that check, as the previous call shows.
    EXPECT_EQ(text_of(http::block_on(socket.subscribe_ticker("BTCUSDT"))), ws::connection::kNotConnected);
    ASSERT_TRUE(http::block_on(socket.connect()));
    ASSERT_TRUE(http::block_on(socket.subscribe_channel("books5", "btcusdt")));
    ASSERT_TRUE(http::block_on(socket.subscribe_trades("BTCUSDT")));
    // Interval "1H" is appended to "candle" to give channel candle1H. Orderbook depth 20 then
    // becomes "books", as in the normaliser test.
    ASSERT_TRUE(http::block_on(socket.subscribe_klines("BTCUSDT", "1H")));
    ASSERT_TRUE(http::block_on(socket.subscribe_orderbook("BTCUSDT", 20)));
    ASSERT_TRUE(http::block_on(socket.unsubscribe("ticker", "BTCUSDT")));
    ASSERT_TRUE(http::block_on(socket.ping()));
    // These refusals come after connect, yet the exact frame count of six below shows that none of
    // them sent anything.
    EXPECT_EQ(text_of(http::block_on(socket.subscribe_klines("BTCUSDT", "1min"))), "unsupported Bitget kline interval: 1min");
    // An empty argument list is refused before anything is sent.
    EXPECT_EQ(text_of(http::block_on(socket.send_subscription("Subscribe", {}))),
              "at least one Bitget WebSocket channel is required.");
    // The operation name is checked case-sensitively, so "Subscribe" is refused even with a valid
    // argument.
    EXPECT_EQ(text_of(http::block_on(socket.send_subscription(
                  "Subscribe", {*BitgetWebSocketArg::create("SPOT", "ticker", "X")}))),
              "unsupported Bitget WebSocket operation: Subscribe");
    // Waits for six frames: four subscribes, one unsubscribe and the ping.
    const auto frames = sim.frames(6);
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0].text, R"({"op":"subscribe","args":[{"instType":"SPOT","channel":"books5","instId":"BTCUSDT"}]})");
    EXPECT_EQ(frames[1].text, R"({"op":"subscribe","args":[{"instType":"SPOT","channel":"trade","instId":"BTCUSDT"}]})");
    EXPECT_EQ(frames[2].text, R"({"op":"subscribe","args":[{"instType":"SPOT","channel":"candle1H","instId":"BTCUSDT"}]})");
    EXPECT_EQ(frames[3].text, R"({"op":"subscribe","args":[{"instType":"SPOT","channel":"books","instId":"BTCUSDT"}]})");
    EXPECT_EQ(frames[4].text, R"({"op":"unsubscribe","args":[{"instType":"SPOT","channel":"ticker","instId":"BTCUSDT"}]})");
    EXPECT_EQ(frames[5].text, "ping");
    // Replies come back in send order: five acknowledgements for the JSON frames, then the pong
    // for the ping.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(*http::block_on(socket.recv()), R"({"event":"subscribe"})");
    EXPECT_EQ(*http::block_on(socket.recv()), "pong");
    ASSERT_TRUE(http::block_on(socket.close()));
}

// Loads the shared signing fixture; the login cases and api_secret come from it.
json::Value vectors() { return vorn::test::support::read_json_vectors("bitget_signing.json"); }

// Each fixture row pairs a timestamp with a signature computed by Python's hmac over the same
// secret.
TEST(BitgetPrivateSocket, LoginSignatureMatchesPythonHmac) {
    const json::Value v = vectors();
    for (const auto& c : v.get("ws_login")->as_array()) {
        EXPECT_EQ(*private_ws::login_signature(v.get("api_secret")->as_string(), c.get("timestamp")->as_string()),
                  c.get("signature")->as_string());
    }
    // Milliseconds are truncated, not rounded, to whole seconds: 1700000000999 and 1700000000000
    // both give "1700000000".
    EXPECT_EQ(private_ws::websocket_timestamp(1700000000999), "1700000000");
    EXPECT_EQ(private_ws::websocket_timestamp(1700000000000), "1700000000");
}

// An acknowledgement is accepted when code is 0, "0" or "00000". A code of "00", a missing code,
// an error event or a non-object is refused.
TEST(BitgetPrivateSocket, LoginAcknowledgements) {
    for (const char* ok : {R"({"event":"login","code":0})", R"({"event":"login","code":"0"})",
                           R"({"event":"login","code":"00000","msg":""})"}) {
        EXPECT_TRUE(private_ws::validate_login_ack(*json::parse(ok))) << ok;
    }
    for (const char* bad : {R"({"event":"login","code":"00"})", R"({"event":"login"})",
                            R"({"event":"error","code":30005,"msg":"Invalid sign"})", "[1]"}) {
        auto refused = private_ws::validate_login_ack(*json::parse(bad));
        ASSERT_FALSE(refused) << bad;
        // Refusals are Runtime errors, and their text embeds the re-dumped message so the caller
        // sees exactly what the server said.
        EXPECT_EQ(refused.error().kind(), VornError::Kind::Runtime);
        EXPECT_EQ(refused.error().text(), std::string("Bitget WebSocket login rejected: ") + json::parse(bad)->dump());
    }
}

// Each call fixes one more field, so the refusal order shows the check order: key, secret,
// passphrase, then URL. Whitespace-only values such as " " or "\t" count as empty.
TEST(BitgetPrivateSocket, ConstructionChecksInOrder) {
    EXPECT_EQ(text_of(BitgetPrivateWebSocket::with_url(" ", " ", " ", "", 0s)), "Bitget API key must not be empty.");
    EXPECT_EQ(text_of(BitgetPrivateWebSocket::with_url("k", "\t", " ", "", 0s)), "Bitget API secret must not be empty.");
    EXPECT_EQ(text_of(BitgetPrivateWebSocket::with_url("k", "s", " ", "", 0s)), "Bitget passphrase must not be empty.");
    EXPECT_EQ(text_of(BitgetPrivateWebSocket::with_url("k", "s", "p", " ", 1s)), "WebSocket URL must not be empty.");
    // uta_v3 is set only for an exact, case-sensitive /v3/ws/private path, optionally followed by
    // a query. create, with its default endpoint, is not UTA.
    EXPECT_TRUE(BitgetPrivateWebSocket::with_url("k", "s", "p", "wss://x/v3/ws/private?x=1", 1s)->uta_v3());
    EXPECT_FALSE(BitgetPrivateWebSocket::with_url("k", "s", "p", "wss://x/v3/ws/private/", 1s)->uta_v3());
    EXPECT_FALSE(BitgetPrivateWebSocket::with_url("k", "s", "p", "wss://x/V3/WS/PRIVATE", 1s)->uta_v3());
    EXPECT_FALSE(BitgetPrivateWebSocket::create("k", "s", "p", 1s)->uta_v3());
}

// with_filters takes the instrument type, channel, instId and coin. The type is trimmed and
// aliased as on the public side. Here "Default" is lower-cased to "default", whereas the public
// normalize_inst_id upper-cases it. "Orders" escapes the spot orders rule because channel names
// are matched case-sensitively. The coin filter is upper-cased on the fill channel ("usdt" becomes
// USDT).
TEST(BitgetPrivateSocket, ArgumentFilters) {
    struct Case {
        const char* inst_type;
        const char* channel;
        std::optional<std::string_view> inst_id;
        std::optional<std::string_view> coin;
        const char* json;  // or the refusal
    };
    const std::vector<Case> cases = {
        {" swap ", "orders", {}, {}, R"({"instType":"USDT-FUTURES","channel":"orders"})"},
        {"spot", "orders", {}, {}, "Bitget spot orders channel requires an instId or default."},
        {"spot", "orders", "Default", {}, R"({"instType":"SPOT","channel":"orders","instId":"default"})"},
        {"spot", "Orders", {}, {}, R"({"instType":"SPOT","channel":"Orders"})"},
        {"UTA", "order", {}, {}, R"({"instType":"UTA","topic":"order"})"},
        {"uta", "order", "BTCUSDT", {}, "Bitget UTA private topics cover all products and do not support instId or coin filters."},
        {"usdt-futures", "account", {}, "usdt", "Bitget classic account channel requires coin=default."},
        {"usdt-futures", "account", {}, "DEFAULT", R"({"instType":"USDT-FUTURES","channel":"account","coin":"default"})"},
        {"usdt-futures", "account", {}, "1INCH", "unsupported Bitget coin: 1INCH"},
        {"spot", "equity", {}, {}, "Bitget equity channel supports futures instrument types without filters."},
        {"usdt-futures", "positions", "BTCUSDT", {},
         "Bitget futures positions channel requires instId=default and does not support a coin filter."},
        {"usdt-futures", "positions", "default", "default",
         "Bitget futures positions channel requires instId=default and does not support a coin filter."},
        {"usdt-futures", "fill", "btc-usdt", {}, "unsupported Bitget instrument ID: btc-usdt"},
        {"usdt-futures", "fill!", {}, {}, "unsupported Bitget private WebSocket channel: fill!"},
        {"usdt-futures", " ", {}, {}, "Bitget private WebSocket channel must not be empty."},
        {"usdt-futures", "fill", {}, "usdt", R"({"instType":"USDT-FUTURES","channel":"fill","coin":"USDT"})"},
    };
    for (const auto& c : cases) {
        auto a = BitgetPrivateWebSocketArg::with_filters(c.inst_type, c.channel, c.inst_id, c.coin);
        EXPECT_EQ(a ? a->to_json().dump() : a.error().text(), c.json) << c.inst_type << " " << c.channel;
    }
    // The bool passed to subscription_payload says whether the connection is UTA V3. Each kind of
    // argument is refused on the other kind of connection.
    const auto uta = *BitgetPrivateWebSocketArg::with_filters("uta", "order", {}, {});
    const auto spot = *BitgetPrivateWebSocketArg::with_filters("spot", "fill", {}, {});
    EXPECT_EQ(text_of(private_ws::subscription_payload("subscribe", false, {uta})),
              "Bitget instType=UTA topics require the UTA V3 private WebSocket (/v3/ws/private).");
    EXPECT_EQ(text_of(private_ws::subscription_payload("subscribe", true, {spot})),
              "Bitget UTA V3 private WebSocket only accepts instType=UTA topics.");
}

// Builds the login reply. The refusal is an "error" event with string code 30005, whose dump
// reappears verbatim in the connect error below.
std::string login_reply(bool accept) {
    return accept ? R"({"event":"login","code":"0","msg":""})" : R"({"event":"error","code":"30005","msg":"Invalid sign"})";
}

// The server answers login frames only, so every other call here gets no reply and only the
// captured frames show what was sent.
TEST(BitgetPrivateSocket, LogsInSubscribesAndTrades) {
    WebSocketTestServer sim([](const WsFrame& f) -> std::vector<std::string> {
        if (f.text.find(R"("op":"login")") != std::string::npos) return {login_reply(true)};
        return {};
    });
    auto socket = *BitgetPrivateWebSocket::with_url("key", "secret", "pass", sim.url("/v3/ws/private"), 5s);
    // Order entry checks its message before the socket.
    EXPECT_EQ(text_of(http::block_on(socket.trade_request("1", "place-order", std::nullopt, *json::parse("[{}]"), {}))),
              "Bitget WebSocket: category is required for placing orders");
    // A well-formed cancel-order gets past message checks and is then refused for lacking a
    // logged-in V3 connection.
    EXPECT_EQ(text_of(http::block_on(socket.trade_request(
                  "1", "cancel-order", std::string("spot"), *json::parse(R"([{"orderId":"1"}])"), {}))),
              "Bitget UTA trading requires a logged-in V3 private connection.");
    EXPECT_EQ(text_of(http::block_on(socket.send_reality_orderbook("subscribe", "x-y"))),
              "Bitget Reality orderbook requires an authenticated UTA V3 private WebSocket.");
    // connect sends the login frame and returns only after an accepting acknowledgement, so
    // logged_in is already true on the next line.
    ASSERT_TRUE(http::block_on(socket.connect()));
    EXPECT_TRUE(socket.logged_in());
    // On a V3 connection, no instrument type means UTA. Orders map to topic "order" and positions
    // to "position", and " uta " is trimmed.
    ASSERT_TRUE(http::block_on(socket.subscribe_orders(std::nullopt, std::nullopt)));
    ASSERT_TRUE(http::block_on(socket.subscribe_positions(std::string(" uta "), std::nullopt)));
    // The equity channel exists only on classic connections, so it is refused here and nothing is
    // sent.
    EXPECT_EQ(text_of(http::block_on(socket.subscribe_equity(std::nullopt))),
              "Bitget UTA has no equity topic; subscribe to the UTA account topic instead.");
    // The lower-case symbol is upper-cased into the "symbol" key of the reality-orderbook topic.
    ASSERT_TRUE(http::block_on(socket.send_reality_orderbook("subscribe", "btcusdt")));
    // The requestTime in milliseconds is written as the string "1700000000000" after category, as
    // frame 4 shows.
    ASSERT_TRUE(http::block_on(socket.trade_request("1", "place-order", std::string("usdt-futures"),
                                                    *json::parse(R"([{"symbol":"BTCUSDT","orderType":"limit","qty":"0.01","price":"60000","side":"buy"}])"),
                                                    1700000000000)));
    // Classic order entry is refused on this V3 connection and, as the frame count shows, sends
    // nothing.
    EXPECT_EQ(text_of(http::block_on(socket.classic_trade_request("2", "SPOT", "BTCUSDT", "place-order",
                                                                   *json::parse(R"({"orderType":"market","side":"buy","size":"10","force":"gtc"})")))),
              "Bitget classic trading requires a logged-in V2 private connection.");
    // Five frames: login, two subscribes, reality orderbook and the trade; every refused call
    // above added none.
    const auto frames = sim.frames(5);
    ASSERT_EQ(frames.size(), 5u);
    const auto login = *json::parse(frames[0].text);
    const auto& args = login.get("args")->as_array()[0];
    EXPECT_EQ(login.get("op")->as_string(), "login");
    EXPECT_EQ(args.get("apiKey")->as_string(), "key");
    EXPECT_EQ(args.get("passphrase")->as_string(), "pass");
    // The timestamp is read back from the frame because the test does not control the clock. Its
    // ten digits mean whole seconds, and the sign is recomputed over that same value.
    const std::string ts = args.get("timestamp")->as_string();
    EXPECT_EQ(ts.size(), 10u);
    EXPECT_EQ(args.get("sign")->as_string(), *private_ws::login_signature("secret", ts));
    EXPECT_EQ(frames[1].text, R"({"op":"subscribe","args":[{"instType":"UTA","topic":"order"}]})");
    EXPECT_EQ(frames[2].text, R"({"op":"subscribe","args":[{"instType":"UTA","topic":"position"}]})");
    EXPECT_EQ(frames[3].text, R"({"op":"subscribe","args":[{"instType":"UTA","topic":"reality-orderbook","symbol":"BTCUSDT"}]})");
    EXPECT_EQ(frames[4].text,
              R"({"op":"trade","id":"1","topic":"place-order","args":[{"symbol":"BTCUSDT","orderType":"limit","qty":"0.01","price":"60000","side":"buy"}],"category":"usdt-futures","requestTime":"1700000000000"})");
    // Closing clears the logged-in state.
    ASSERT_TRUE(http::block_on(socket.close()));
    EXPECT_FALSE(socket.logged_in());
}

// The lambda captures accept by reference, so flipping it between connect and login changes what
// the server answers.
TEST(BitgetPrivateSocket, ClassicSubscriptionsAndARefusedLogin) {
    bool accept = false;
    WebSocketTestServer sim([&](const WsFrame& f) -> std::vector<std::string> {
        if (f.text.find(R"("op":"login")") != std::string::npos) return {login_reply(accept)};
        return {};
    });
    auto socket = *BitgetPrivateWebSocket::with_url("key", "secret", "pass", sim.url("/v2/ws/private"), 5s);
    // A refused login makes connect fail as a whole, even though the socket itself opened.
    auto refused = http::block_on(socket.connect());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), VornError::Kind::Runtime);
    EXPECT_EQ(refused.error().text(),
              R"(Bitget WebSocket login rejected: {"event":"error","code":"30005","msg":"Invalid sign"})");
    EXPECT_FALSE(socket.logged_in());
    EXPECT_TRUE(socket.is_connected());  // the session stays open for another login
    accept = true;
    // login can be retried on the open session without reconnecting.
    ASSERT_TRUE(http::block_on(socket.login()));
    // On a classic connection, subscribe_orders with no type defaults to USDT-FUTURES with instId
    // "default". Fills default to instId "default", account to coin "default", and equity to
    // USDT-FUTURES.
    ASSERT_TRUE(http::block_on(socket.subscribe_orders(std::nullopt, std::nullopt)));
    ASSERT_TRUE(http::block_on(socket.subscribe_fills(std::string("SPOT"), std::nullopt)));
    ASSERT_TRUE(http::block_on(socket.subscribe_account(std::string("SPOT"), std::nullopt)));
    ASSERT_TRUE(http::block_on(socket.subscribe_equity(std::nullopt)));
    // UTA topics are refused on the V2 connection before anything is sent.
    EXPECT_EQ(text_of(http::block_on(socket.unsubscribe_channel("UTA", "order", std::nullopt, std::nullopt))),
              "Bitget instType=UTA topics require the UTA V3 private WebSocket (/v3/ws/private).");
    ASSERT_TRUE(http::block_on(socket.unsubscribe_channel("spot", "orders", std::string("default"), std::nullopt)));
    ASSERT_TRUE(http::block_on(socket.classic_trade_request(
        "2", "SPOT", "BTCUSDT", "place-order", *json::parse(R"({"orderType":"market","side":"buy","size":"10","force":"gtc"})"))));
    ASSERT_TRUE(http::block_on(socket.ping()));
    // Nine frames: the refused and the accepted login, four subscribes, the unsubscribe, the
    // classic trade and the ping. The first two are not compared here.
    const auto frames = sim.frames(9);
    ASSERT_EQ(frames.size(), 9u);
    EXPECT_EQ(frames[2].text, R"({"op":"subscribe","args":[{"instType":"USDT-FUTURES","channel":"orders","instId":"default"}]})");
    EXPECT_EQ(frames[3].text, R"({"op":"subscribe","args":[{"instType":"SPOT","channel":"fill","instId":"default"}]})");
    EXPECT_EQ(frames[4].text, R"({"op":"subscribe","args":[{"instType":"SPOT","channel":"account","coin":"default"}]})");
    EXPECT_EQ(frames[5].text, R"({"op":"subscribe","args":[{"instType":"USDT-FUTURES","channel":"equity"}]})");
    EXPECT_EQ(frames[6].text, R"({"op":"unsubscribe","args":[{"instType":"SPOT","channel":"orders","instId":"default"}]})");
    // The classic trade puts id, instType, instId and channel inside each argument, with the order
    // fields nested under "params"; the UTA form keeps id and topic at the top level instead.
    EXPECT_EQ(frames[7].text,
              R"({"op":"trade","args":[{"id":"2","instType":"SPOT","instId":"BTCUSDT","channel":"place-order","params":{"orderType":"market","side":"buy","size":"10","force":"gtc"}}]})");
    EXPECT_EQ(frames[8].text, "ping");
}

// trading::uta builds a UTA trade message or refuses it with the "Bitget WebSocket: " prefix. Ids
// of up to 40 characters from letters, digits and - . : / _ pass, while a space or a non-ASCII
// letter is refused. Per-topic limits also apply: batch-place takes at most 20 arguments, but
// batch-modify accepts 21.
TEST(BitgetTradingMessages, UnifiedAccountChecks) {
    struct Case {
        const char* id;
        const char* topic;
        std::optional<std::string_view> category;
        const char* args;
        std::optional<std::uint64_t> request_time;
        const char* inner;  // the refusal after "Bitget WebSocket: ", or "ok"
    };
    // Forty characters is the longest id accepted; the 41-character case follows the table.
    const std::string forty(40, 'a');
    const std::string place = R"([{"symbol":"BTCUSDT","orderType":"market","qty":"1","side":"buy"}])";
    // Builds a JSON array of n copies of one entry, used to probe the argument-count limits.
    auto many = [](int n, const char* entry) {
        std::string out = "[";
        for (int i = 0; i < n; ++i) out += (i ? "," : "") + std::string(entry);
        return out + "]";
    };
    const std::string p20 = many(20, R"({"symbol":"BTCUSDT","orderType":"market","qty":"1","side":"buy"})");
    const std::string p21 = many(21, R"({"symbol":"BTCUSDT","orderType":"market","qty":"1","side":"buy"})");
    const std::string m21 = many(21, R"({"orderId":"1","qty":"1"})");
    // Category must already be lower case: "USDT-FUTURES" is refused on category even though its
    // args "{}" would fail too, so category is checked first. requestTime is allowed only on
    // place-order, and receiveWindow needs it and must lie between 10 and 60000. qty must be a
    // positive decimal string ("0" and "inf" are refused, "1e-3" passes). requestId must be a JSON
    // integer of at most 18 digits, so 10^18, with 19 digits, is refused.
    const std::vector<Case> cases = {
        {forty.c_str(), "place-order", "spot", place.c_str(), {}, "ok"},
        {"a1-.:/_Z", "place-order", "spot", place.c_str(), {}, "ok"},
        {"a b", "place-order", "spot", place.c_str(), {}, "invalid request or client order identifier"},
        {"ü", "place-order", "spot", place.c_str(), {}, "invalid request or client order identifier"},
        {"1", "place-order", "USDT-FUTURES", "{}", {}, "invalid lowercase category"},
        {"1", "place", "spot", place.c_str(), {}, "unsupported trading topic"},
        {"1", "place-order", "spot", "{}", {}, "args must be an array"},
        {"1", "place-order", "spot", "[]", {}, "invalid number of trading arguments"},
        {"1", "batch-place", "spot", p20.c_str(), {}, "ok"},
        {"1", "batch-place", "spot", p21.c_str(), {}, "invalid number of trading arguments"},
        {"1", "batch-modify", {}, m21.c_str(), {}, "ok"},
        {"1", "place-order", {}, place.c_str(), {}, "category is required for placing orders"},
        {"1", "cancel-order", {}, R"([{"orderId":"1"}])", 5, "requestTime is only supported for place-order"},
        {"1", "batch-cancel", "spot", R"([{"orderId":"1"}])", 5, "batch-cancel does not accept category"},
        {"1", "batch-cancel", {}, R"([{"orderId":"1"},{"clientOid":"a"}])", {}, "batch-cancel must use only one identifier type throughout"},
        {"1", "batch-cancel", {}, R"([{"orderId":"1","clientOid":"a"}])", {}, "batch-cancel must use only one identifier type throughout"},
        {"1", "batch-cancel", {}, R"([{"clientOid":"a"},{"clientOid":"b"}])", {}, "ok"},
        {"1", "place-order", "spot", R"([{"symbol":"BTCUSDT","orderType":"limit","qty":"1","side":"buy"}])", {}, "price must be a non-empty string"},
        {"1", "place-order", "spot", R"([{"symbol":"BTCUSDT","orderType":"market","qty":"0","side":"buy"}])", {}, "qty must be a positive decimal string"},
        {"1", "place-order", "spot", R"([{"symbol":"BTCUSDT","orderType":"market","qty":"inf","side":"buy"}])", {}, "qty must be a positive decimal string"},
        {"1", "place-order", "spot", R"([{"symbol":"BTCUSDT","orderType":"market","qty":1,"side":"buy"}])", {}, "qty must be a non-empty string"},
        {"1", "place-order", "spot", R"([{"symbol":"BTCUSDT","orderType":"market","qty":"1e-3","side":"buy"}])", {}, "ok"},
        {"1", "place-order", "spot", R"([{"symbol":"BTCUSDT","orderType":"market","qty":"1","side":"BUY"}])", {}, "invalid side"},
        {"1", "place-order", "spot", R"([{"symbol":"BTCUSDT","orderType":"market","qty":"1","side":"buy","reduceOnly":"YES"}])", {}, "ok"},
        {"1", "place-order", "spot", R"([{"symbol":"BTCUSDT","orderType":"market","qty":"1","side":"buy","tpOrderType":"limit"}])", {}, "takeprofit must be a non-empty string"},
        {"1", "place-order", "spot", R"([{"symbol":"BTCUSDT","orderType":"market","qty":"1","side":"buy","tpOrderType":"limit","takeprofit":"5"}])", {}, "tpLimitPrice must be a non-empty string"},
        {"1", "place-order", "spot", R"([{"symbol":"BTCUSDT","orderType":"market","qty":"1","side":"buy","receiveWindow":"5000"}])", 1, "ok"},
        {"1", "place-order", "spot", R"([{"symbol":"BTCUSDT","orderType":"market","qty":"1","side":"buy","receiveWindow":"9"}])", 1, "receiveWindow requires requestTime and a value between 10 and 60000"},
        {"1", "place-order", "spot", R"([{"symbol":"BTCUSDT","orderType":"market","qty":"1","side":"buy","receiveWindow":"60001"}])", 1, "receiveWindow requires requestTime and a value between 10 and 60000"},
        {"1", "place-order", "spot", R"([{"symbol":"BTCUSDT","orderType":"market","qty":"1","side":"buy","receiveWindow":"5000"}])", {}, "receiveWindow requires requestTime and a value between 10 and 60000"},
        {"1", "batch-place", "spot", R"([{"symbol":"BTCUSDT","orderType":"market","qty":"1","side":"buy","marginMode":"crossed"}])", {}, "unsupported batch-place field"},
        {"1", "modify-order", {}, R"([{"orderId":"1","requestId":123,"qty":"1"}])", {}, "ok"},
        {"1", "modify-order", {}, R"([{"orderId":"1","requestId":"123","qty":"1"}])", {}, "requestId must be an integer of at most 18 digits"},
        {"1", "modify-order", {}, R"([{"orderId":"1","requestId":1000000000000000000,"qty":"1"}])", {}, "requestId must be an integer of at most 18 digits"},
        {"1", "modify-order", "coin-futures", R"([{"orderId":"1","qty":"1"}])", {}, "COIN-M does not support order modification"},
        {"1", "modify-order", {}, R"([{"orderId":"1"}])", {}, "modification requires qty or price"},
        {"1", "cancel-order", {}, R"([{"symbol":"BTCUSDT"}])", {}, "unsupported field symbol"},
        {"1", "cancel-order", {}, R"([{"clientOid":"a b"}])", {}, "invalid request or client order identifier"},
        {"1", "cancel-order", {}, R"([1])", {}, "each argument must be an object"},
    };
    // Each row's expected text is "ok" or the shared prefix followed by the row's inner message.
    for (const auto& c : cases) {
        auto got = trading::uta(c.id, c.topic, c.category, *json::parse(c.args), c.request_time);
        const std::string expected = std::string(c.inner) == "ok" ? "ok" : std::string("Bitget WebSocket: ") + c.inner;
        EXPECT_EQ(text_of(got), expected) << c.topic << " " << c.args;
    }
    // One character over the forty-character limit.
    EXPECT_EQ(text_of(trading::uta(std::string(41, 'a'), "place-order", "spot", *json::parse(place), {})),
              "Bitget WebSocket: invalid request or client order identifier");
    // Without requestTime no such key appears, and category follows args in the dumped message.
    EXPECT_EQ(trading::uta("1", "place-order", "usdt-futures",
                           *json::parse(R"([{"symbol":"BTCUSDT","orderType":"limit","qty":"0.01","price":"60000","side":"buy"}])"),
                           {})
                  ->dump(),
              R"({"op":"trade","id":"1","topic":"place-order","args":[{"symbol":"BTCUSDT","orderType":"limit","qty":"0.01","price":"60000","side":"buy"}],"category":"usdt-futures"})");
}

// trading::classic takes id, instrument type, symbol, channel and params. The type must be upper
// case exactly ("spot" is refused) and params must be an object. Spot refuses marginCoin, while
// USDT-FUTURES requires it. force is required on place-order, and cancel-order needs orderId or
// clientOid.
TEST(BitgetTradingMessages, ClassicChecks) {
    struct Case {
        const char* inst_type;
        const char* channel;
        const char* params;
        const char* inner;
    };
    const std::vector<Case> cases = {
        {"SPOT", "place-order", R"({"orderType":"market","side":"buy","size":"10","force":"gtc"})", "ok"},
        {"spot", "place-order", R"({"orderType":"market","side":"buy","size":"10","force":"gtc"})", "invalid instrument type or symbol"},
        {"SPOT", "place-order", "[]", "params must be an object"},
        {"SPOT", "modify-order", "{}", "unsupported classic trading channel"},
        {"SPOT", "place-order", R"({"orderType":"market","side":"buy","size":"10","force":"gtc","marginCoin":"USDT"})",
         "unsupported field marginCoin"},
        {"USDT-FUTURES", "place-order", R"({"orderType":"market","side":"buy","size":"10","force":"gtc"})",
         "marginCoin must be a non-empty string"},
        {"USDT-FUTURES", "place-order",
         R"({"orderType":"limit","side":"buy","size":"10","force":"gtc","marginCoin":"USDT","marginMode":"crossed","price":"5","tradeSide":"open"})",
         "ok"},
        {"SPOT", "place-order", R"({"orderType":"market","side":"buy","size":"10"})", "force must be a non-empty string"},
        {"SPOT", "cancel-order", R"({"orderId":"1"})", "ok"},
        {"SPOT", "cancel-order", R"({})", "orderId or clientOid is required"},
    };
    for (const auto& c : cases) {
        // Every row uses id "2" and symbol BTCUSDT, so only type, channel and params vary.
        auto got = trading::classic("2", c.inst_type, "BTCUSDT", c.channel, *json::parse(c.params));
        const std::string expected = std::string(c.inner) == "ok" ? "ok" : std::string("Bitget WebSocket: ") + c.inner;
        EXPECT_EQ(text_of(got), expected) << c.inst_type << " " << c.params;
    }
    // A blank symbol is refused with the same message as a bad instrument type.
    EXPECT_EQ(text_of(trading::classic("2", "SPOT", " ", "place-order", *json::parse("{}"))),
              "Bitget WebSocket: invalid instrument type or symbol");
}

}  // namespace
}  // namespace vorn::exchanges::bitget::websocket
