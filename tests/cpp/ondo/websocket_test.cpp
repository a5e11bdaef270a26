// The Ondo stream messages as a server receives them, and the private
// socket's login: accepted, refused, retried once with the server's clock,
// and held only for the session it was made on.

#include <gtest/gtest.h>

#include "../support/http_test_server.hpp"
#include "../support/websocket_test_server.hpp"
#include "crypto/crypto.hpp"
#include "encoding/encoding.hpp"
#include "kit/exchange_http_client.hpp"
#include "exchanges/ondo/websocket/private.hpp"
#include "exchanges/ondo/websocket/public.hpp"
#include "http/runtime.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::ondo::websocket {
namespace {

using test::support::WebSocketTestServer;
using test::support::WsFrame;

constexpr std::string_view kKeyId = "ondo-key-1";
constexpr std::string_view kSecret = "ondo-secret-0123456789";

std::string text_of(const Status& s) { return s ? "ok" : s.error().text(); }

bool login_signed(const json::Value& msg) {
    const json::Value* args = msg.get("args");
    if (!args) return false;
    const std::string mac = test::support::hmac_sha256(std::string(kSecret),
                                                       args->get("time")->as_string() + "ondo_perps_ws_login");
    return args->get("key")->as_string() == kKeyId &&
           args->get("sign")->as_string() == encoding::hex_lower(crypto::as_bytes(mac));
}

bool is_login(const WsFrame& f) { return f.text.starts_with(R"({"op":"login")"); }

// Accepts good logins; answers pings; "<close>" on {"op":"ping"} when asked.
WebSocketTestServer::Reply accepting() {
    return [](const WsFrame& f) -> std::vector<std::string> {
        if (!is_login(f)) return {};
        return {login_signed(*json::parse(f.text)) ? R"({"type":"loggedIn"})" : R"({"type":"error","msg":"bad sign"})"};
    };
}

Result<OndoPrivateWebSocket> private_socket(const WebSocketTestServer& host, Duration timeout = std::chrono::seconds(5)) {
    return OndoPrivateWebSocket::with_url(std::string(kKeyId), std::string(kSecret), host.url("/ws"), timeout);
}

TEST(OndoStreams, PublicMessages) {
    WebSocketTestServer host;
    auto socket = OndoPublicWebSocket::with_url(host.url("/ws"), std::chrono::seconds(5));
    ASSERT_TRUE(socket);
    EXPECT_EQ(text_of(http::block_on(socket->subscribe("tradesSpot", {"SPYUSDC-SPOT"}))),
              "WebSocket is not connected; call connect first.");
    ASSERT_TRUE(http::block_on(socket->connect()));
    EXPECT_EQ(text_of(http::block_on(socket->subscribe("trades", {}))), "unsupported Ondo public channel: trades");
    EXPECT_EQ(text_of(http::block_on(socket->subscribe("TradesSpot", {}))), "unsupported Ondo public channel: TradesSpot");
    EXPECT_EQ(text_of(http::block_on(socket->subscribe_klines("BTC-USD", "1h"))), "unsupported Ondo kline resolution: 1h");
    ASSERT_TRUE(http::block_on(socket->subscribe("tradesSpot", {"SPYUSDC-SPOT", "QQQUSDC"})));
    ASSERT_TRUE(http::block_on(socket->subscribe("tradesPerps", {"BTC-USD-SPOT"})));
    ASSERT_TRUE(http::block_on(socket->unsubscribe("depthBooksPerps", {})));
    ASSERT_TRUE(http::block_on(socket->subscribe_klines("BTC-USD", "1H")));
    ASSERT_TRUE(http::block_on(socket->ping()));
    const auto frames = host.frames(5);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0].path, "/ws");
    EXPECT_EQ(frames[0].text, R"({"op":"subscribe","channel":"tradesSpot","markets":["SPYUSDC","QQQUSDC"]})");
    EXPECT_EQ(frames[1].text, R"({"op":"subscribe","channel":"tradesPerps","markets":["BTC-USD-SPOT"]})");
    EXPECT_EQ(frames[2].text, R"({"op":"unsubscribe","channel":"depthBooksPerps"})");
    EXPECT_EQ(frames[3].text, R"({"op":"subscribe","channel":"kLinePerps","markets":["BTC-USD"],"resolution":"1H"})");
    EXPECT_EQ(frames[4].text, R"({"op":"ping"})");
    ASSERT_TRUE(http::block_on(socket->close()));
    EXPECT_FALSE(socket->is_connected());
}

TEST(OndoStreams, PrivateConstruction) {
    struct Case {
        std::optional<std::string> key, secret;
        std::string url;
        const char* want;
    };
    const Case cases[] = {
        {"k", std::nullopt, "ws://h", "Ondo private WebSocket requires API key ID and secret together"},
        {std::nullopt, "s", "", "Ondo private WebSocket requires API key ID and secret together"},
        {std::nullopt, std::nullopt, "", "Ondo private WebSocket requires API key credentials"},
        {" ", "\t", "ws://h", "Ondo private WebSocket credentials must not be empty"},
        {"k", "s", " ", "WebSocket URL must not be empty."},
    };
    for (const auto& c : cases) {
        auto r = OndoPrivateWebSocket::with_url(c.key, c.secret, c.url, std::chrono::seconds(1));
        EXPECT_EQ(r ? "ok" : r.error().text(), c.want);
    }
}

TEST(OndoStreams, LoginThenAccountChannelsAndTheDeadManSwitch) {
    WebSocketTestServer host(accepting());
    auto socket = private_socket(host);
    ASSERT_TRUE(socket);
    // No login yet: refused before the channel is looked at, nothing sent.
    EXPECT_EQ(text_of(http::block_on(socket->subscribe("nope", {}))),
              "Ondo private WebSocket is not authenticated; call connect first");
    EXPECT_EQ(text_of(http::block_on(socket->subscribe_cancel_all_orders_after(30))),
              "Ondo private WebSocket is not authenticated; call connect first");
    ASSERT_TRUE(http::block_on(socket->connect())) ;
    ASSERT_TRUE(socket->authenticated());
    ASSERT_TRUE(http::block_on(socket->connect()));  // logged in on an open session: nothing sent
    EXPECT_EQ(text_of(http::block_on(socket->subscribe("nope", {}))), "unsupported Ondo private channel: nope");
    EXPECT_EQ(text_of(http::block_on(socket->subscribe("ordersSummariesPerps", {}))),
              "Ondo ordersSummariesPerps requires at least one market");
    EXPECT_EQ(text_of(http::block_on(socket->subscribe_cancel_all_orders_after(0))),
              "Ondo dead-man timeout_seconds must be positive");
    ASSERT_TRUE(http::block_on(socket->subscribe("ordersSummariesPerps", {"BTC-USD"})));
    ASSERT_TRUE(http::block_on(socket->subscribe("fillsPerps", {})));
    ASSERT_TRUE(http::block_on(socket->subscribe_cancel_all_orders_after(30)));
    const auto frames = host.frames(4);
    ASSERT_EQ(frames.size(), 4u);
    const json::Value login = *json::parse(frames[0].text);
    EXPECT_TRUE(login_signed(login));
    EXPECT_EQ(frames[0].text.find(R"({"op":"login","args":{"key":"ondo-key-1","time":")"), 0u);
    EXPECT_EQ(frames[1].text, R"({"op":"subscribe","channel":"ordersSummariesPerps","markets":["BTC-USD"]})");
    EXPECT_EQ(frames[2].text, R"({"op":"subscribe","channel":"fillsPerps"})");
    EXPECT_EQ(frames[3].text, R"({"op":"subscribe","channel":"cancelAllOrdersAfterPerps","timeout_seconds":30})");
    EXPECT_EQ(host.connections(), 1);
    ASSERT_TRUE(http::block_on(socket->close()));
    EXPECT_EQ(text_of(http::block_on(socket->subscribe_cancel_all_orders_after(30))),
              "Ondo private WebSocket is not authenticated; call connect first");
}

TEST(OndoStreams, ALoginRejectedForItsClockIsRetriedOnceOnANewSession) {
    const std::int64_t ahead = 3'600'000;
    WebSocketTestServer host([&](const WsFrame& f) -> std::vector<std::string> {
        if (!is_login(f)) return {};
        const auto t = std::stoll(json::parse(f.text)->get("args")->get("time")->as_string());
        const std::int64_t server = static_cast<std::int64_t>(*exchange::unix_timestamp_ms()) + ahead;
        if (std::llabs(server - t) > 5000) {
            return {R"({"type":"error","msg":"timestamp too far, current time unixMilli )" + std::to_string(server) + "\"}"};
        }
        return {R"({"type":"loggedIn"})"};
    });
    auto socket = private_socket(host);
    ASSERT_TRUE(http::block_on(socket->connect()));
    EXPECT_TRUE(socket->authenticated());
    EXPECT_EQ(host.connections(), 2);
    EXPECT_GT(socket->clock_offset_ms(), ahead - 2000);
    const auto frames = host.frames(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(login_signed(*json::parse(frames[1].text)));
}

TEST(OndoStreams, ARefusedLoginClosesTheSession) {
    struct Case {
        std::string reply;
        int connections;
    };
    const Case cases[] = {
        {R"({"type":"error","msg":"bad sign"})", 1},
        {R"({"type":"ok"})", 1},
        // A second clock rejection is not retried again.
        {R"({"type":"error","msg":"timestamp too far: current time unixMilli 99999999999999"})", 2},
    };
    for (const auto& c : cases) {
        WebSocketTestServer host([&](const WsFrame& f) -> std::vector<std::string> {
            return is_login(f) ? std::vector<std::string>{c.reply} : std::vector<std::string>{};
        });
        auto socket = private_socket(host);
        auto r = http::block_on(socket->connect());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), VornError::Kind::Runtime);
        EXPECT_EQ(r.error().text(), "Ondo WebSocket login failed: " + c.reply);
        EXPECT_FALSE(socket->is_connected());
        EXPECT_FALSE(socket->authenticated());
        EXPECT_EQ(host.connections(), c.connections);
    }
}

// The login belongs to its session: after the session is lost, the
// dead-man switch is refused until a new connect has logged in again.
TEST(OndoStreams, ADroppedSessionNeedsANewLoginBeforeTheDeadManSwitch) {
    WebSocketTestServer host([](const WsFrame& f) -> std::vector<std::string> {
        if (is_login(f)) return {R"({"type":"loggedIn"})"};
        if (f.text == R"({"op":"ping"})") return {"<close>"};
        return {};
    });
    auto socket = private_socket(host);
    ASSERT_TRUE(http::block_on(socket->connect()));
    ASSERT_TRUE(http::block_on(socket->ping()));
    // The server ends the session; the socket notices it.
    auto gone = http::block_on(socket->recv());
    ASSERT_FALSE(gone);
    EXPECT_FALSE(socket->is_connected());
    EXPECT_EQ(text_of(http::block_on(socket->subscribe_cancel_all_orders_after(30))),
              "Ondo private WebSocket is not authenticated; call connect first");
    ASSERT_TRUE(http::block_on(socket->connect()));
    ASSERT_TRUE(http::block_on(socket->subscribe_cancel_all_orders_after(30)));
    const auto frames = host.frames(4);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_TRUE(is_login(frames[0]));
    EXPECT_TRUE(is_login(frames[2]));
    EXPECT_EQ(frames[3].text, R"({"op":"subscribe","channel":"cancelAllOrdersAfterPerps","timeout_seconds":30})");
    EXPECT_EQ(host.connections(), 2);
}

// A re-login that never completes leaves the socket logged out: the next
// connect logs in for real instead of reporting the old login.
TEST(OndoStreams, AnUnfinishedReloginLeavesTheSocketLoggedOut) {
    std::atomic<int> logins{0};
    WebSocketTestServer host([&](const WsFrame& f) -> std::vector<std::string> {
        if (is_login(f)) {
            // The second login gets no answer.
            if (++logins == 2) return {};
            return {R"({"type":"loggedIn"})"};
        }
        if (f.text == R"({"op":"ping"})") return {"<close>"};
        return {};
    });
    auto socket = private_socket(host, std::chrono::milliseconds(800));
    ASSERT_TRUE(http::block_on(socket->connect()));
    ASSERT_TRUE(http::block_on(socket->ping()));
    ASSERT_FALSE(http::block_on(socket->recv()));
    auto relogin = http::block_on(socket->connect());
    ASSERT_FALSE(relogin);
    EXPECT_EQ(relogin.error().text(), "WebSocket receive timed out.");
    EXPECT_TRUE(socket->is_connected());
    EXPECT_FALSE(socket->authenticated());
    EXPECT_EQ(text_of(http::block_on(socket->subscribe_cancel_all_orders_after(30))),
              "Ondo private WebSocket is not authenticated; call connect first");
    ASSERT_TRUE(http::block_on(socket->connect()));
    EXPECT_TRUE(socket->authenticated());
    EXPECT_EQ(logins.load(), 3);
    EXPECT_EQ(host.connections(), 3);
}

}  // namespace
}  // namespace vorn::exchanges::ondo::websocket
