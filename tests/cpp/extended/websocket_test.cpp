// The Extended streams: URL composition and its refusals, and the stream
// objects against a stream host on 127.0.0.1 that records each connection's
// path and handshake headers and greets every connection with one frame
// naming its path: selection, reselection, reconnection after the server
// ended a stream, a failed selection, and the private stream's key header.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "../support/scripted_socket_server.hpp"
#include "exchanges/extended/websocket/private.hpp"
#include "exchanges/extended/websocket/public.hpp"
#include "exchanges/extended/websocket/stream.hpp"
#include "http/runtime.hpp"

namespace vorn::exchanges::extended::websocket {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// One record per connection. Header names are lower-cased when recorded, so lookups do not depend
// on how the client capitalises them.
struct Handshake {
    std::string path;
    std::map<std::string, std::string> headers;  // lower-case names
};

// Serves one connection at a time: records the handshake, sends
// {"stream": path}, then reads until the client goes; with `drop_next` it
// closes the connection right after the greeting instead.
class StreamHost {
public:
    // Has no trailing slash; one test appends "/" to check that the stream URL collapses it.
    std::string base() const { return "ws://127.0.0.1:" + std::to_string(server_.port()); }
    // Returns a copy taken under the lock, because the server thread appends to the list while
    // tests read it.
    std::vector<Handshake> handshakes() {
        std::lock_guard lk(mu_);
        return handshakes_;
    }
    // Both flags are cleared with exchange(false) when a connection uses them, so each affects
    // only the next connection.
    std::atomic<bool> drop_next{false};
    std::atomic<bool> refuse_next{false};  // answer the next handshake with 404

private:
    // Reads the HTTP upgrade request before anything else, so refused handshakes are recorded and
    // counted as well.
    void serve(tcp::socket sock) {
        namespace http = boost::beast::http;
        boost::beast::flat_buffer buf;
        http::request<http::empty_body> req;
        http::read(sock, buf, req);
        Handshake h{std::string(req.target()), {}};
        for (const auto& field : req) {
            std::string name(field.name_string());
            // The cast to unsigned char keeps negative char values out of std::tolower.
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            h.headers[name] = std::string(field.value());
        }
        {
            std::lock_guard lk(mu_);
            handshakes_.push_back(h);
        }
        // Answers 404 without upgrading, so the client sees a failed WebSocket handshake.
        if (refuse_next.exchange(false)) {
            http::response<http::string_body> res{http::status::not_found, req.version()};
            res.prepare_payload();
            http::write(sock, res);
            return;
        }
        // Accepts with the request already read, because http::read has consumed it from the
        // socket.
        boost::beast::websocket::stream<tcp::socket> ws(std::move(sock));
        ws.accept(req);
        ws.text(true);
        // The greeting echoes the full target, including any query, so a test can tell which
        // stream its recv came from.
        ws.write(asio::buffer(R"({"stream":")" + h.path + R"("})"));
        // Sends a normal close, then reads once so the closing handshake completes; the error from
        // that read is ignored.
        if (drop_next.exchange(false)) {
            ws.close(boost::beast::websocket::close_code::normal);
            boost::beast::flat_buffer rest;
            boost::system::error_code ec;
            ws.read(rest, ec);
            return;
        }
        // Each read without an error code throws when the client goes, which is how this loop
        // ends.
        for (;;) {
            boost::beast::flat_buffer in;
            ws.read(in);
        }
    }

    // Guards handshakes_ only; the flags are atomics.
    std::mutex mu_;
    std::vector<Handshake> handshakes_;
    // Last: its thread serves with the members above and is stopped first.
    test::support::ScriptedSocketServer server_{[this](tcp::socket& sock, int) { serve(std::move(sock)); }};
};

// Each stream call returns an awaitable; http::block_on runs it so tests can check the result
// directly.
template <class Op>
auto run(Op op) {
    return http::block_on(std::move(op));
}

// Like error_of in the signing test: "ok" or the error text.
std::string outcome(const Status& s) { return s ? "ok" : s.error().text(); }

// Every stream path sits under this prefix, between the base URL and the stream name.
constexpr const char* kPrefix = "/stream.extended.exchange/v1/";

TEST(ExtendedStreamUrls, CompositionAndRefusals) {
    // Redundant slashes on either side of the join collapse to one.
    EXPECT_EQ(*stream_url("wss://h.test", "publicTrades"), "wss://h.test/stream.extended.exchange/v1/publicTrades");
    EXPECT_EQ(*stream_url("ws://h.test///", "//account"), "ws://h.test/stream.extended.exchange/v1/account");
    for (const char* bad : {"WSS://h", "https://h", " wss://h", "wss://", "wss:/", ""}) {
        EXPECT_EQ(stream_url(bad, "x").error().text(), "Extended WebSocket base URL must use ws:// or wss://.") << bad;
    }
    EXPECT_EQ(*normalize_market(" BTC-USD "), "BTC-USD");
    // Markets are trimmed. Slashes, dots, inner spaces and non-ASCII characters are refused, and
    // the error quotes the trimmed text.
    for (const char* bad : {"", "  ", "BTC/USD", "BTC.USD", "a b", "é"}) {
        auto r = normalize_market(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_TRUE(r.error().text().starts_with("invalid Extended WebSocket market: ")) << bad;
    }
    EXPECT_EQ(normalize_market(" a/b ").error().text(), "invalid Extended WebSocket market: a/b");
    // Candle types are trimmed but case-sensitive. Intervals must appear exactly in the accepted
    // list, so P1D and lower-case forms fail.
    EXPECT_EQ(*normalize_candle_type(" trades "), "trades");
    EXPECT_EQ(normalize_candle_type("Trades").error().text(), "unsupported Extended candle type: Trades");
    for (const char* ok : {"PT1M", "PT8H", "PT24H", "P7D", "P30D"}) EXPECT_TRUE(normalize_candle_interval(ok)) << ok;
    for (const char* bad : {"P1D", "pt1h", "1h"}) {
        EXPECT_EQ(normalize_candle_interval(bad).error().text(), std::string("unsupported Extended candle interval: ") + bad);
    }

    // Construction checks the base URL and connects nothing.
    EXPECT_TRUE(ExtendedPublicWebSocket::create(std::chrono::seconds(1)));
    EXPECT_EQ(ExtendedPublicWebSocket::with_url("https://h", std::chrono::seconds(1)).error().text(),
              "Extended WebSocket base URL must use ws:// or wss://.");
    EXPECT_EQ(ExtendedPrivateWebSocket::with_url("   ", "https://h", std::chrono::seconds(1)).error().text(),
              "Extended API key must not be empty.");
    EXPECT_EQ(ExtendedPrivateWebSocket::with_url("k", "https://h", std::chrono::seconds(1)).error().text(),
              "Extended WebSocket base URL must use ws:// or wss://.");
    EXPECT_EQ(ExtendedPrivateWebSocket::create("k", std::chrono::nanoseconds(0)).error().text(),
              "WebSocket timeout must be greater than zero.");
    // The public object builds a configuration only when a stream is selected.
    auto tiny = ExtendedPublicWebSocket::with_url("ws://127.0.0.1:1", std::chrono::nanoseconds(0));
    ASSERT_TRUE(tiny);
    EXPECT_EQ(outcome(run(tiny->subscribe_trades(std::nullopt))), "WebSocket timeout must be greater than zero.");
}

TEST(ExtendedPublicStream, SelectsOneStreamAtATime) {
    StreamHost host;
    auto ws = *ExtendedPublicWebSocket::with_url(host.base() + "/", std::chrono::seconds(5));
    // Before any selection, ping and recv report kNoStream, while close succeeds as a no-op.
    EXPECT_FALSE(ws.is_connected());
    EXPECT_EQ(outcome(run(ws.ping())), kNoStream);
    EXPECT_EQ(run(ws.recv()).error().text(), kNoStream);
    EXPECT_EQ(outcome(run(ws.close())), "ok");

    ASSERT_EQ(outcome(run(ws.subscribe_trades(std::nullopt))), "ok");
    EXPECT_TRUE(ws.is_connected());
    EXPECT_EQ(*run(ws.recv()), std::string(R"({"stream":")") + kPrefix + R"(publicTrades"})");
    // The public stream sends the user-agent header and no API key.
    EXPECT_EQ(host.handshakes().back().headers.at("user-agent"), "vorn-core/0.1");
    EXPECT_FALSE(host.handshakes().back().headers.contains("x-api-key"));

    // The live stream again: nothing new.
    ASSERT_EQ(outcome(run(ws.subscribe_trades(std::nullopt))), "ok");
    EXPECT_EQ(host.handshakes().size(), 1u);
    // Refused parts leave the stream as it is.
    EXPECT_EQ(outcome(run(ws.subscribe_orderbook("BTC-USD", 2))), "Extended order book depth must be 1 when specified.");
    EXPECT_EQ(outcome(run(ws.subscribe_orderbook("BTC-USD", 0))), "Extended order book depth must be 1 when specified.");
    EXPECT_EQ(outcome(run(ws.subscribe_rfq_orderbook(std::nullopt, 5))), "Extended RFQ depth must be 1 when specified.");
    EXPECT_EQ(outcome(run(ws.subscribe_trades("BTC.USD"))), "invalid Extended WebSocket market: BTC.USD");
    EXPECT_EQ(outcome(run(ws.subscribe_candles("BTC-USD", "trades", "P1D"))), "unsupported Extended candle interval: P1D");
    EXPECT_TRUE(ws.is_connected());
    EXPECT_EQ(host.handshakes().size(), 1u);

    // Each selection opens a new connection to its own path. Query strings such as depth and
    // interval become part of that path, market and candle type are trimmed, and url() reports the
    // full URL of the live stream.
    struct Case {
        std::function<boost::asio::awaitable<Status>()> select;
        std::string path;
    } cases[] = {
        {[&] { return ws.subscribe_orderbook(" BTC-USD ", 1); }, "orderbooks/BTC-USD?depth=1"},
        {[&] { return ws.subscribe_rfq_orderbook(std::nullopt, 1); }, "orderbooks/rfq?depth=1"},
        {[&] { return ws.subscribe_funding("ETH-USD"); }, "funding/ETH-USD"},
        {[&] { return ws.subscribe_candles("BTC-USD", " trades ", "PT1H"); }, "candles/BTC-USD/trades?interval=PT1H"},
        {[&] { return ws.subscribe_mark_price(std::nullopt); }, "prices/mark"},
        {[&] { return ws.subscribe_index_price("SOL-USD"); }, "prices/index/SOL-USD"},
        {[&] { return ws.subscribe_trades("BTC-USD"); }, "publicTrades/BTC-USD"},
    };
    for (auto& c : cases) {
        ASSERT_EQ(outcome(run(c.select())), "ok") << c.path;
        EXPECT_EQ(host.handshakes().back().path, kPrefix + c.path);
        EXPECT_EQ(*run(ws.recv()), R"({"stream":")" + std::string(kPrefix) + c.path + R"("})");
        EXPECT_EQ(ws.url(), host.base() + kPrefix + c.path);
    }
    // One connection for publicTrades plus one for each of the seven cases.
    EXPECT_EQ(host.handshakes().size(), 8u);
    EXPECT_EQ(outcome(run(ws.ping())), "ok");
    EXPECT_EQ(outcome(run(ws.close())), "ok");
    // After close, ping reports kNoStream again, as before the first selection.
    EXPECT_FALSE(ws.is_connected());
    EXPECT_EQ(outcome(run(ws.ping())), kNoStream);
}

TEST(ExtendedPublicStream, ReconnectsAfterTheServerEndedAndLosesTheStreamOnAFailedSelection) {
    StreamHost host;
    auto ws = *ExtendedPublicWebSocket::with_url(host.base(), std::chrono::seconds(5));
    // The server closes right after the greeting: the first recv returns the greeting and the
    // second reports the closed connection.
    host.drop_next = true;
    ASSERT_EQ(outcome(run(ws.subscribe_funding(std::nullopt))), "ok");
    ASSERT_TRUE(run(ws.recv()));
    EXPECT_EQ(run(ws.recv()).error().text(), "WebSocket connection closed.");
    EXPECT_FALSE(ws.is_connected());
    // After the server has ended it, the same stream is not treated as live, so selecting it
    // reconnects.
    ASSERT_EQ(outcome(run(ws.subscribe_funding(std::nullopt))), "ok");  // the same stream connects again
    EXPECT_EQ(host.handshakes().size(), 2u);
    EXPECT_TRUE(ws.is_connected());

    // A selection whose connection fails has already closed the old stream.
    host.refuse_next = true;
    EXPECT_TRUE(outcome(run(ws.subscribe_trades(std::nullopt))).starts_with("WebSocket connect failed: "));
    EXPECT_FALSE(ws.is_connected());
    EXPECT_EQ(outcome(run(ws.ping())), kNoStream);
    ASSERT_EQ(outcome(run(ws.subscribe_trades(std::nullopt))), "ok");
    EXPECT_EQ(host.handshakes().size(), 4u);
}

TEST(ExtendedPrivateStream, ConnectsWithTheKey) {
    StreamHost host;
    // The key is trimmed, so "  key-7 " is sent as x-api-key: key-7.
    auto ws = *ExtendedPrivateWebSocket::with_url("  key-7 ", host.base(), std::chrono::seconds(5));
    EXPECT_FALSE(ws.is_connected());
    // Before connect, the private object gives its own not-connected message, and close is a no-op
    // that succeeds.
    EXPECT_EQ(run(ws.recv()).error().text(), "WebSocket is not connected; call connect first.");
    EXPECT_EQ(outcome(run(ws.ping())), "WebSocket is not connected; call connect first.");
    EXPECT_EQ(outcome(run(ws.close())), "ok");
    ASSERT_EQ(outcome(run(ws.subscribe_account())), "ok");
    const Handshake h = host.handshakes().back();
    EXPECT_EQ(h.path, std::string(kPrefix) + "account");
    EXPECT_EQ(h.headers.at("x-api-key"), "key-7");
    EXPECT_EQ(h.headers.at("user-agent"), "vorn-core/0.1");
    EXPECT_EQ(*run(ws.recv()), std::string(R"({"stream":")") + kPrefix + R"(account"})");
    EXPECT_EQ(outcome(run(ws.ping())), "ok");
    // connect while connected opens nothing new; after close it connects again, making two
    // handshakes.
    EXPECT_EQ(outcome(run(ws.connect())), "ok");  // already connected
    EXPECT_EQ(host.handshakes().size(), 1u);
    EXPECT_EQ(outcome(run(ws.close())), "ok");
    EXPECT_FALSE(ws.is_connected());
    ASSERT_EQ(outcome(run(ws.connect())), "ok");
    EXPECT_EQ(host.handshakes().size(), 2u);
}

}  // namespace
}  // namespace vorn::exchanges::extended::websocket
