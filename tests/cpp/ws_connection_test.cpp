// WebSocketConnection against scripted servers on 127.0.0.1, written with
// Beast's synchronous API on a thread of their own.

#include <gtest/gtest.h>

#include "support/scripted_socket_server.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/detail/hybi13.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/asio/write.hpp>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "http/runtime.hpp"
#include "json/value.hpp"
#include "ws/connection/connection.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using vorn::Result;
using vorn::Status;
using vorn::VornError;
using vorn::http::block_on;
using vorn::ws::connection::WebSocketConfig;
using vorn::ws::connection::WebSocketConnection;

using Ws = websocket::stream<tcp::socket>;

using Server = vorn::test::support::ScriptedSocketServer;

// Completes the server side of the handshake, keeping the request.
Ws accept(tcp::socket& sock, http::request<http::empty_body>* request = nullptr) {
    beast::flat_buffer buf;
    http::request<http::empty_body> req;
    http::read(sock, buf, req);
    if (request) *request = req;
    Ws ws(std::move(sock));
    ws.accept(req);
    return ws;
}

std::string read_message(Ws& ws) {
    beast::flat_buffer buf;
    ws.read(buf);
    return beast::buffers_to_string(buf.data());
}

void write_text(Ws& ws, const std::string& text) {
    ws.text(true);
    ws.write(asio::buffer(text));
}

void write_binary(Ws& ws, const std::string& bytes) {
    ws.binary(true);
    ws.write(asio::buffer(bytes));
}

// Waits for a value a server script hands over, never for ever.
template <class T>
T await_value(std::future<T>& f) {
    if (f.wait_for(5s) != std::future_status::ready) {
        ADD_FAILURE() << "the server did not answer in time";
        return T{};
    }
    return f.get();
}

WebSocketConnection make_connection(const std::string& url, std::chrono::nanoseconds timeout = 2s) {
    auto config = WebSocketConfig::create(url, timeout);
    EXPECT_TRUE(config.has_value());
    return WebSocketConnection(std::move(*config));
}

void expect_error(const VornError& e, VornError::Kind kind, const std::string& text) {
    EXPECT_EQ(e.kind(), kind) << e.text();
    EXPECT_EQ(e.text(), text);
}

// Runs `op` and, if `wait` elapses first, cancels it through its slot.
template <class T>
Result<T> with_cancel_after(asio::awaitable<Result<T>> op, std::chrono::milliseconds wait, bool* cancelled) {
    using namespace asio::experimental::awaitable_operators;
    auto race = [](asio::awaitable<Result<T>> op, std::chrono::milliseconds wait,
                   bool* cancelled) -> asio::awaitable<Result<T>> {
        asio::steady_timer timer(co_await asio::this_coro::executor, wait);
        auto r = co_await (std::move(op) || timer.async_wait(asio::use_awaitable));
        if (r.index() == 1) {
            *cancelled = true;
            co_return vorn::fail(VornError::runtime("cancelled"));
        }
        *cancelled = false;
        co_return std::move(std::get<0>(r));
    };
    return block_on(race(std::move(op), wait, cancelled));
}

TEST(WsConnectionConfig, Validation) {
    struct Case {
        std::string url;
        std::chrono::nanoseconds timeout;
        const char* error;
    };
    const Case cases[] = {
        {"", 1s, "WebSocket URL must not be empty."},
        {"   \t\n", 1s, "WebSocket URL must not be empty."},
        {"", 0s, "WebSocket URL must not be empty."},
        {"wss://stream.example/ws", 0s, "WebSocket timeout must be greater than zero."},
        {"wss://stream.example/ws", -1s, "WebSocket timeout must be greater than zero."},
    };
    for (const auto& c : cases) {
        auto r = WebSocketConfig::create(c.url, c.timeout);
        ASSERT_FALSE(r.has_value()) << c.url;
        expect_error(r.error(), VornError::Kind::Message, c.error);
    }
    auto kept = WebSocketConfig::create("  wss://stream.example/ws ", 1ns);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->url(), "  wss://stream.example/ws ");
    EXPECT_EQ(kept->timeout(), 1ns);
}

TEST(WsConnection, NothingWorksBeforeConnect) {
    auto conn = make_connection("ws://127.0.0.1:9/");
    const std::string not_connected = "WebSocket is not connected; call connect first.";
    EXPECT_FALSE(conn.is_connected());
    expect_error(conn.stream_mut().error(), VornError::Kind::Message, not_connected);
    expect_error(block_on(conn.send_text("x")).error(), VornError::Kind::Message, not_connected);
    expect_error(block_on(conn.send_json(vorn::json::Value())).error(), VornError::Kind::Message, not_connected);
    expect_error(block_on(conn.send_ping("")).error(), VornError::Kind::Message, not_connected);
    expect_error(block_on(conn.recv_bytes()).error(), VornError::Kind::Message, not_connected);
    expect_error(block_on(conn.recv_text()).error(), VornError::Kind::Message, not_connected);
    expect_error(block_on(conn.recv_json()).error(), VornError::Kind::Message, not_connected);
    EXPECT_TRUE(block_on(conn.close()).has_value());
}

TEST(WsConnection, BadRequestsFailBeforeAnyNetworkActivity) {
    Server server([](tcp::socket&, int) {});
    struct Case {
        std::string url;
        vorn::HeaderList headers;
        std::string error;
    };
    const std::string url = server.url();
    const Case cases[] = {
        {"http://127.0.0.1/", {}, "invalid WebSocket request: URL scheme not supported"},
        {"stream.example/ws", {}, "invalid WebSocket request: relative URL without a base"},
        {"ws://127.0.0.1:99999/", {}, "invalid WebSocket request: invalid port number"},
        {url, {{"Bad Name", "v"}}, "invalid WebSocket header name Bad Name: invalid HTTP header name"},
        {url, {{"", "v"}}, "invalid WebSocket header name : invalid HTTP header name"},
        {url, {{"X-Ok", "v"}, {"X-Line", "a\nb"}},
         "invalid WebSocket header value for X-Line: failed to parse header value"},
        {url, {{"X-Del", "a\x7f"}}, "invalid WebSocket header value for X-Del: failed to parse header value"},
        {url, {{"X-Nul", std::string("a\0b", 3)}},
         "invalid WebSocket header value for X-Nul: failed to parse header value"},
    };
    for (const auto& c : cases) {
        auto conn = make_connection(c.url);
        auto r = block_on(conn.connect_with_headers(c.headers));
        ASSERT_FALSE(r.has_value()) << c.error;
        expect_error(r.error(), VornError::Kind::Message, c.error);
        EXPECT_FALSE(conn.is_connected());
    }
    EXPECT_EQ(server.connections(), 0);
}

TEST(WsConnection, HandshakeHeadersAndMessageRoundTrips) {
    std::promise<http::request<http::empty_body>> seen;
    std::promise<std::vector<std::string>> received;
    Server server([&](tcp::socket& sock, int) {
        http::request<http::empty_body> req;
        Ws ws = accept(sock, &req);
        seen.set_value(req);
        std::vector<std::string> got;
        got.push_back(read_message(ws));  // text
        got.push_back(read_message(ws));  // JSON
        got.push_back(read_message(ws));  // 16-bit length
        got.push_back(read_message(ws));  // 64-bit length
        received.set_value(got);
        write_text(ws, "hello");
        write_text(ws, R"({"b":1,"a":[0.50,true,null]})");
        write_binary(ws, std::string("\x00\x01\xfe\xff", 4));
        write_binary(ws, "caf\xc3\xa9");
        read_message(ws);  // until the client goes away
    });
    auto future_seen = seen.get_future();
    auto future_received = received.get_future();

    auto conn = make_connection(server.url("/stream?streams=btcusdt@trade"));
    ASSERT_TRUE(block_on(conn.connect_with_headers({{"X-Api-Key", "key-1"},
                                                    {"User-Agent", "first"},
                                                    {"user-agent", "second"},
                                                    {"X-Tabbed", "a\tb"},
                                                    {"X-High", "caf\xc3\xa9"}}))
                    .has_value());
    EXPECT_TRUE(conn.is_connected());
    EXPECT_TRUE(conn.stream_mut().has_value());

    auto req = await_value(future_seen);
    EXPECT_EQ(req.target(), "/stream?streams=btcusdt@trade");
    EXPECT_EQ(req[http::field::host], "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(req["X-Api-Key"], "key-1");
    EXPECT_EQ(req[http::field::user_agent], "second");
    EXPECT_EQ(req.count(http::field::user_agent), 1u);
    EXPECT_EQ(req["X-Tabbed"], "a\tb");
    EXPECT_EQ(req["X-High"], "caf\xc3\xa9");

    // Connected already: no second handshake, whatever the headers.
    ASSERT_TRUE(block_on(conn.connect_with_headers({{"X-Other", "1"}})).has_value());
    EXPECT_EQ(server.connections(), 1);

    ASSERT_TRUE(block_on(conn.send_text("plain text")).has_value());
    auto object = vorn::json::parse(R"({"op":"subscribe","args":["t"],"px":0.50})");
    ASSERT_TRUE(object.has_value());
    ASSERT_TRUE(block_on(conn.send_json(*object)).has_value());
    const std::string medium(300, 'm'), large(70000, 'L');
    ASSERT_TRUE(block_on(conn.send_text(medium)).has_value());
    ASSERT_TRUE(block_on(conn.send_text(large)).has_value());
    EXPECT_EQ(await_value(future_received),
              (std::vector<std::string>{"plain text", R"({"op":"subscribe","args":["t"],"px":0.50})", medium, large}));

    EXPECT_EQ(block_on(conn.recv_text()).value(), "hello");
    auto value = block_on(conn.recv_json());
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->dump(), R"({"b":1,"a":[0.50,true,null]})");
    EXPECT_EQ(block_on(conn.recv_bytes()).value(), std::string("\x00\x01\xfe\xff", 4));
    EXPECT_EQ(block_on(conn.recv_text()).value(), "caf\xc3\xa9");
    EXPECT_TRUE(block_on(conn.close()).has_value());
}

TEST(WsConnection, PingsAreAnsweredAndPongsSkipped) {
    struct Seen {
        std::vector<std::string> pongs, pings;
        std::string message;
    };
    std::promise<Seen> seen;
    Server server([&](tcp::socket& sock, int) {
        Ws ws = accept(sock);
        Seen s;
        ws.control_callback([&](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::pong) s.pongs.emplace_back(payload);
            if (kind == websocket::frame_type::ping) s.pings.emplace_back(payload);
        });
        ws.ping("a");
        ws.ping("b");
        ws.pong("unasked");
        write_text(ws, "after pings");
        s.message = read_message(ws);
        seen.set_value(s);
        read_message(ws);
    });
    auto future_seen = seen.get_future();
    auto conn = make_connection(server.url());
    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());
    EXPECT_EQ(block_on(conn.recv_bytes()).value(), "after pings");
    ASSERT_TRUE(block_on(conn.send_ping("hb")).has_value());
    ASSERT_TRUE(block_on(conn.send_text("done")).has_value());
    auto s = await_value(future_seen);
    EXPECT_EQ(s.pongs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s.pings, (std::vector<std::string>{"hb"}));
    EXPECT_EQ(s.message, "done");

    auto too_long = block_on(conn.send_ping(std::string(126, 'p')));
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error().kind(), VornError::Kind::Transport);
    EXPECT_TRUE(conn.is_connected());
}

// A ping flood queues no pong per ping: one pong waits at most, answering the
// latest ping, so far fewer pongs go out than pings came in and the last one
// carries the last ping's payload.
TEST(WsConnection, PingFloodKeepsOnePongPending) {
    constexpr int kPings = 20000;
    std::promise<std::vector<std::string>> seen;
    Server server([&](tcp::socket& sock, int) {
        Ws ws = accept(sock);
        std::vector<std::string> pongs;
        ws.control_callback([&](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::pong) pongs.emplace_back(payload);
        });
        for (int i = 0; i < kPings; ++i) ws.ping(websocket::ping_data(std::to_string(i)));
        write_text(ws, "done");
        read_message(ws);  // the client's "bye", behind its pongs
        seen.set_value(pongs);
        read_message(ws);
    });
    auto pongs_seen = seen.get_future();
    auto conn = make_connection(server.url());
    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());
    EXPECT_EQ(block_on(conn.recv_bytes()).value(), "done");
    ASSERT_TRUE(block_on(conn.send_text("bye")).has_value());
    const auto pongs = await_value(pongs_seen);
    ASSERT_FALSE(pongs.empty());
    EXPECT_LT(pongs.size(), static_cast<std::size_t>(kPings / 10));
    EXPECT_EQ(pongs.back(), std::to_string(kPings - 1));
}

TEST(WsConnection, CloseFrameFromPeerDisconnects) {
    Server server([](tcp::socket& sock, int) {
        Ws ws = accept(sock);
        ws.close(websocket::close_code::normal);
    });
    auto conn = make_connection(server.url());
    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());
    expect_error(block_on(conn.recv_bytes()).error(), VornError::Kind::Transport, "WebSocket connection closed.");
    EXPECT_FALSE(conn.is_connected());
    expect_error(block_on(conn.recv_bytes()).error(), VornError::Kind::Message,
                 "WebSocket is not connected; call connect first.");
    EXPECT_TRUE(block_on(conn.close()).has_value());
}

// The peer vanishes without a close frame: the receive says so, the stream is
// dropped and the next connect opens a new session that works.
TEST(WsConnection, EndOfStreamWithoutCloseThenReconnect) {
    Server server([](tcp::socket& sock, int index) {
        Ws ws = accept(sock);
        write_text(ws, index == 0 ? "first session" : "second session");
        if (index == 0) return;  // socket closed, no close frame
        read_message(ws);
    });
    auto conn = make_connection(server.url());
    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());
    EXPECT_EQ(block_on(conn.recv_bytes()).value(), "first session");
    expect_error(block_on(conn.recv_bytes()).error(), VornError::Kind::Transport, "WebSocket connection closed.");
    EXPECT_FALSE(conn.is_connected());

    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(block_on(conn.recv_bytes()).value(), "second session");
}

// The peer answers and closes at once; a send on the closed stream fails as
// a send, and must not throw away the answer that already arrived.
TEST(WsConnection, SendAfterPeerClosedKeepsReceivedMessages) {
    Server server([](tcp::socket& sock, int) {
        Ws ws = accept(sock);
        write_text(ws, "ack");
        ws.close(websocket::close_code::normal);
    });
    auto conn = make_connection(server.url());
    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    while (conn.is_connected() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(5ms);
    expect_error(block_on(conn.send_text("late")).error(), VornError::Kind::Transport,
                 "WebSocket send failed: connection closed");
    EXPECT_EQ(block_on(conn.recv_bytes()).value(), "ack");
    expect_error(block_on(conn.recv_bytes()).error(), VornError::Kind::Transport, "WebSocket connection closed.");
}

// A peer that drops an idle session is noticed without any receive, so that
// connect does not report the dead socket as live.
TEST(WsConnection, IdlePeerDropCountsAsDisconnected) {
    Server server([](tcp::socket& sock, int index) {
        Ws ws = accept(sock);
        if (index == 0) return;
        write_text(ws, "fresh");
        read_message(ws);
    });
    auto conn = make_connection(server.url());
    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    while (conn.is_connected() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(conn.is_connected());

    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(block_on(conn.recv_bytes()).value(), "fresh");
}

// Neither a time-out nor a cancelled receive harms the session: the message
// that arrives afterwards goes to the next receive.
TEST(WsConnection, ReceiveTimeoutAndCancellationKeepTheSession) {
    std::promise<void> go;
    auto go_future = go.get_future();
    Server server([&](tcp::socket& sock, int) {
        Ws ws = accept(sock);
        if (go_future.wait_for(10s) != std::future_status::ready) return;
        write_text(ws, "late");
        read_message(ws);
    });
    auto conn = make_connection(server.url(), 200ms);
    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());

    const auto start = std::chrono::steady_clock::now();
    expect_error(block_on(conn.recv_bytes()).error(), VornError::Kind::Transport, "WebSocket receive timed out.");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 190ms);
    EXPECT_LT(waited, 2s);
    EXPECT_TRUE(conn.is_connected());

    bool cancelled = false;
    auto r = with_cancel_after(conn.recv_bytes(), 50ms, &cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(r.has_value());
    EXPECT_TRUE(conn.is_connected());

    go.set_value();
    EXPECT_EQ(block_on(conn.recv_bytes()).value(), "late");
}

TEST(WsConnection, ConnectTimeoutNamesTheUrlWithoutSecrets) {
    std::promise<void> release;
    auto released = release.get_future();
    Server server([&](tcp::socket&, int) { released.wait_for(10s); });  // accepts, never answers
    auto conn = make_connection(server.url("/ws/PATHKEY?listenKey=SECRETKEY&signature=abc"), 300ms);
    const auto start = std::chrono::steady_clock::now();
    auto r = block_on(conn.connect_with_headers({}));
    const auto waited = std::chrono::steady_clock::now() - start;
    release.set_value();
    ASSERT_FALSE(r.has_value());
    expect_error(r.error(), VornError::Kind::Transport,
                 "WebSocket connect timed out: ws://127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(r.error().display().find("SECRETKEY"), std::string::npos);
    EXPECT_EQ(r.error().display().find("PATHKEY"), std::string::npos);
    EXPECT_LT(waited, 3s);
    EXPECT_FALSE(conn.is_connected());
}

TEST(WsConnection, ConnectRefusedIsATransportFailure) {
    unsigned short port = 0;
    {
        asio::io_context ctx;
        tcp::acceptor probe(ctx, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        port = probe.local_endpoint().port();
    }
    auto conn = make_connection("ws://127.0.0.1:" + std::to_string(port) + "/?token=SECRET");
    auto r = block_on(conn.connect_with_headers({}));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), VornError::Kind::Transport);
    EXPECT_EQ(r.error().text().rfind("WebSocket connect failed: ", 0), 0u) << r.error().text();
    EXPECT_EQ(r.error().text().find("SECRET"), std::string::npos);
    EXPECT_FALSE(conn.is_connected());
}

// A self-signed certificate for 127.0.0.1, made fresh for the test.
struct TestCertificate {
    std::string cert_pem, key_pem;
};

TestCertificate make_self_signed() {
    TestCertificate out;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(b, &data);
    out.cert_pem.assign(data, static_cast<std::size_t>(n));
    BIO_free(b);
    b = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
    n = BIO_get_mem_data(b, &data);
    out.key_pem.assign(data, static_cast<std::size_t>(n));
    BIO_free(b);
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

TEST(WsConnection, UntrustedTlsCertificateIsRefused) {
    const TestCertificate tc = make_self_signed();
    ASSERT_FALSE(tc.cert_pem.empty());
    ssl::context server_ctx(ssl::context::tls_server);
    server_ctx.use_certificate_chain(asio::buffer(tc.cert_pem));
    server_ctx.use_private_key(asio::buffer(tc.key_pem), ssl::context::pem);
    std::atomic<bool> upgraded{false};
    Server server([&](tcp::socket& sock, int) {
        websocket::stream<ssl::stream<tcp::socket>> ws(std::move(sock), server_ctx);
        boost::system::error_code ec;
        ws.next_layer().handshake(ssl::stream_base::server, ec);
        if (ec) return;
        ws.accept(ec);
        if (!ec) upgraded = true;
    });
    auto conn = make_connection("wss://127.0.0.1:" + std::to_string(server.port()) + "/ws");
    auto r = block_on(conn.connect_with_headers({}));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), VornError::Kind::Transport);
    EXPECT_EQ(r.error().text().rfind("WebSocket connect failed: ", 0), 0u) << r.error().text();
    EXPECT_NE(r.error().text().find("certificate verify failed"), std::string::npos) << r.error().text();
    EXPECT_FALSE(conn.is_connected());
    server.stop();
    EXPECT_FALSE(upgraded);
}

TEST(WsConnection, DecodeFailuresLeaveTheSessionUsable) {
    Server server([](tcp::socket& sock, int) {
        Ws ws = accept(sock);
        write_binary(ws, "\xff\xfe");
        write_binary(ws, "\xff\xfe");
        write_text(ws, "not json");
        write_text(ws, "[1]");
        read_message(ws);
    });
    auto conn = make_connection(server.url());
    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());
    EXPECT_EQ(block_on(conn.recv_bytes()).value(), "\xff\xfe");
    auto text = block_on(conn.recv_text());
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().kind(), VornError::Kind::Decode);
    EXPECT_EQ(text.error().text().rfind("failed to decode WebSocket binary text: ", 0), 0u) << text.error().text();
    auto json = block_on(conn.recv_json());
    ASSERT_FALSE(json.has_value());
    EXPECT_EQ(json.error().kind(), VornError::Kind::Decode);
    EXPECT_EQ(json.error().text().rfind("failed to decode WebSocket JSON: ", 0), 0u) << json.error().text();
    EXPECT_TRUE(conn.is_connected());
    EXPECT_EQ(block_on(conn.recv_json())->dump(), "[1]");
}

TEST(WsConnection, CloseSendsACloseFrameAndDisconnects) {
    std::promise<std::string> outcome;
    Server server([&](tcp::socket& sock, int) {
        Ws ws = accept(sock);
        // Our side does not wait for the peer's answer, so the server may see
        // a reset after the frame; the frame itself is what counts.
        bool got_close = false;
        ws.control_callback([&](websocket::frame_type kind, beast::string_view) {
            got_close = got_close || kind == websocket::frame_type::close;
        });
        beast::flat_buffer buf;
        boost::system::error_code ec;
        ws.read(buf, ec);
        outcome.set_value(got_close ? "close frame" : ec.message());
    });
    auto future_outcome = outcome.get_future();
    auto conn = make_connection(server.url());
    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());
    EXPECT_TRUE(block_on(conn.close()).has_value());
    EXPECT_FALSE(conn.is_connected());
    EXPECT_EQ(await_value(future_outcome), "close frame");
    EXPECT_TRUE(block_on(conn.close()).has_value());
    expect_error(block_on(conn.send_text("x")).error(), VornError::Kind::Message,
                 "WebSocket is not connected; call connect first.");
}

// Peers that stop reading keep a small fixed receive buffer, so writes stall
// soon and for good.
constexpr int kSmallReceiveBuffer = 64 * 1024;

// A peer that stops reading: a send that cannot finish in time breaks the
// stream (part of a frame may be out), so the session counts as disconnected.
TEST(WsConnection, SendTimeoutDropsTheSession) {
    std::promise<void> release;
    auto released = release.get_future();
    Server server([&](tcp::socket& sock, int) {
        Ws ws = accept(sock);
        released.wait_for(10s);
    }, kSmallReceiveBuffer);
    auto conn = make_connection(server.url(), 300ms);
    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());
    const std::string big(1 << 20, 'x');
    Status last;
    for (int i = 0; i < 200 && last.has_value(); ++i) last = block_on(conn.send_text(big));
    release.set_value();
    ASSERT_FALSE(last.has_value());
    expect_error(last.error(), VornError::Kind::Transport, "WebSocket send timed out.");
    EXPECT_FALSE(conn.is_connected());
}

// A send given up by its caller still finishes in the background; a close
// that cannot get past it in time still leaves the connection disconnected.
TEST(WsConnection, CloseTimeoutStillDisconnects) {
    std::promise<void> release;
    auto released = release.get_future();
    Server server([&](tcp::socket& sock, int) {
        Ws ws = accept(sock);
        released.wait_for(10s);
    }, kSmallReceiveBuffer);
    auto conn = make_connection(server.url(), 300ms);
    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());
    const std::string big(1 << 20, 'x');
    // Fill the socket buffers until the write left behind by a cancelled send
    // makes no progress: three cancellations in a row (a write that is only
    // slow on a busy machine finishes between them and the filling goes on).
    int cancelled_in_a_row = 0;
    for (int i = 0; i < 400 && cancelled_in_a_row < 3; ++i) {
        bool cancelled = false;
        auto r = with_cancel_after(conn.send_text(big), 100ms, &cancelled);
        if (!cancelled) ASSERT_TRUE(r.has_value()) << r.error().text();
        cancelled_in_a_row = cancelled ? cancelled_in_a_row + 1 : 0;
    }
    ASSERT_EQ(cancelled_in_a_row, 3);
    EXPECT_TRUE(conn.is_connected());
    auto r = block_on(conn.close());
    release.set_value();
    ASSERT_FALSE(r.has_value());
    expect_error(r.error(), VornError::Kind::Transport, "WebSocket close timed out.");
    EXPECT_FALSE(conn.is_connected());
}

// ---------------------------------------------------------------------------
// Servers that speak raw bytes: frames the Beast server would never send, and
// frames glued to the handshake answer.

// One unmasked server frame.
std::string frame(std::uint8_t first_byte, const std::string& payload, bool masked = false) {
    std::string f(1, static_cast<char>(first_byte));
    const std::size_t n = payload.size();
    const char mask_bit = masked ? static_cast<char>(0x80) : 0;
    if (n < 126) {
        f.push_back(static_cast<char>(mask_bit | n));
    } else if (n <= 0xFFFF) {
        f.push_back(static_cast<char>(mask_bit | 126));
        f.push_back(static_cast<char>(n >> 8));
        f.push_back(static_cast<char>(n & 0xFF));
    } else {
        f.push_back(static_cast<char>(mask_bit | 127));
        for (int shift = 56; shift >= 0; shift -= 8) f.push_back(static_cast<char>((std::uint64_t{n} >> shift) & 0xFF));
    }
    if (masked) f.append(4, '\0');  // a zero mask leaves the payload as it is
    return f + payload;
}

constexpr std::uint8_t kFin = 0x80;

std::string accept_key(beast::string_view key) {
    websocket::detail::sec_ws_accept_type accept;
    websocket::detail::make_sec_ws_accept(accept, key);
    return std::string(accept.data(), accept.size());
}

// Answers the handshake with `head(key)` followed by `rest` in one write, then
// waits for the client to go.
Server raw_server(std::function<std::string(const std::string&)> head, std::string rest) {
    return Server([head = std::move(head), rest = std::move(rest)](tcp::socket& sock, int) {
        beast::flat_buffer buf;
        http::request<http::empty_body> req;
        http::read(sock, buf, req);
        asio::write(sock, asio::buffer(head(std::string(req[http::field::sec_websocket_key])) + rest));
        char sink[512];
        boost::system::error_code ec;
        while (!ec) sock.read_some(asio::buffer(sink), ec);
    });
}

std::string switching(const std::string& key) {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: " + accept_key(key) + "\r\n\r\n";
}

TEST(WsConnectionFrames, HandshakeAcceptValueMatchesTheRfcExample) {
    // RFC 6455 section 1.3.
    EXPECT_EQ(accept_key("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

// Frames glued to the handshake answer, a fragmented message with a ping in
// the middle, and 16- and 64-bit lengths.
TEST(WsConnectionFrames, FramesBehindTheHandshakeAndFragments) {
    const std::string medium(300, 'm');
    const std::string large(70000, 'L');
    Server server = raw_server(switching, frame(0x01, "hel") + frame(kFin | 0x09, "p") + frame(kFin | 0x00, "lo") +
                                              frame(kFin | 0x02, medium) + frame(kFin | 0x01, large) +
                                              frame(kFin | 0x0A, "unasked") + frame(kFin | 0x01, "") +
                                              frame(kFin | 0x08, ""));
    auto conn = make_connection(server.url());
    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());
    EXPECT_EQ(block_on(conn.recv_text()).value(), "hello");
    EXPECT_EQ(block_on(conn.recv_bytes()).value(), medium);
    EXPECT_EQ(block_on(conn.recv_bytes()).value(), large);
    EXPECT_EQ(block_on(conn.recv_bytes()).value(), "");
    expect_error(block_on(conn.recv_bytes()).error(), VornError::Kind::Transport, "WebSocket connection closed.");
    EXPECT_FALSE(conn.is_connected());
}

TEST(WsConnectionFrames, ProtocolViolationsEndTheSession) {
    struct Case {
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {frame(kFin | 0x01, "masked", true), "the server masked a frame"},
        {frame(kFin | 0x40 | 0x01, "compressed?"), "reserved bits are set"},
        {frame(kFin | 0x03, "x"), "unknown opcode"},
        {frame(0x09, "p"), "fragmented control frame"},
        {frame(kFin | 0x09, std::string(126, 'p')), "control frame too big"},
        {frame(kFin | 0x00, "tail"), "continuation frame without a message"},
        {frame(0x01, "a") + frame(kFin | 0x01, "b"), "new message inside a fragmented one"},
        {frame(kFin | 0x01, "caf\xc3"), "invalid UTF-8 in a text message"},
        // A header announcing 1 TiB: refused before any of it is awaited.
        {std::string("\x82\x7f\x00\x00\x01\x00\x00\x00\x00\x00", 10), "message too big"},
    };
    for (const auto& c : cases) {
        Server server = raw_server(switching, frame(kFin | 0x01, "before") + c.bytes);
        auto conn = make_connection(server.url());
        ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value()) << c.reason;
        EXPECT_EQ(block_on(conn.recv_bytes()).value(), "before");
        expect_error(block_on(conn.recv_bytes()).error(), VornError::Kind::Transport,
                     std::string("WebSocket receive failed: WebSocket protocol error: ") + c.reason);
        EXPECT_FALSE(conn.is_connected()) << c.reason;
    }
}

// Sends the texts "0" to "count - 1", then closes the session (`then_close`)
// or waits for the client to go.
Server numbered_server(int count, bool then_close) {
    return Server([count, then_close](tcp::socket& sock, int) {
        Ws ws = accept(sock);
        for (int i = 0; i < count; ++i) write_text(ws, std::to_string(i));
        if (then_close) ws.close(websocket::close_code::normal);
        else read_message(ws);
    });
}

// Background reading stops while many messages wait and resumes as they are
// taken, without losing or reordering any.
TEST(WsConnectionFrames, ReadAheadPausesAndResumesInOrder) {
    constexpr int kCount = 2000;
    Server server = numbered_server(kCount, false);
    auto conn = make_connection(server.url());
    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());
    std::this_thread::sleep_for(100ms);
    for (int i = 0; i < kCount; ++i) {
        auto m = block_on(conn.recv_text());
        ASSERT_TRUE(m.has_value()) << i << ": " << m.error().text();
        ASSERT_EQ(*m, std::to_string(i));
    }
}

// Messages taken without waiting, from a thread outside the runtime: every
// one arrives once and in order, reading resumes after the read-ahead bound
// with nobody waiting in a receive, and the end of the stream is left to the
// receive that reports it.
TEST(WsConnectionFrames, TakingWithoutWaitingKeepsOrderAndResumesReading) {
    constexpr int kCount = 3000;
    Server server = numbered_server(kCount, true);
    auto conn = make_connection(server.url());
    EXPECT_FALSE(conn.try_recv_bytes().has_value());  // not connected
    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    int next = 0;
    while (next < kCount && std::chrono::steady_clock::now() < give_up) {
        auto m = conn.try_recv_bytes();
        if (!m) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        ASSERT_EQ(*m, std::to_string(next));
        ++next;
    }
    ASSERT_EQ(next, kCount) << "reading stalled";
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(conn.try_recv_bytes().has_value());  // the close is next
    expect_error(block_on(conn.recv_bytes()).error(), VornError::Kind::Transport, "WebSocket connection closed.");
    EXPECT_FALSE(conn.is_connected());
}

// Taking without waiting and waiting receives mixed: nothing lost or
// reordered between the two.
TEST(WsConnectionFrames, TakingAndWaitingMixInOrder) {
    constexpr int kCount = 2000;
    Server server = numbered_server(kCount, false);
    auto conn = make_connection(server.url());
    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());
    for (int i = 0; i < kCount; ++i) {
        std::optional<std::string> m;
        if (i % 3 != 0) m = conn.try_recv_bytes();
        if (!m) {
            auto r = block_on(conn.recv_bytes());
            ASSERT_TRUE(r.has_value()) << i << ": " << r.error().text();
            m = std::move(*r);
        }
        ASSERT_EQ(*m, std::to_string(i));
    }
}

// Waiting for a message takes nothing; it fails as a receive would (not
// connected, time-out, end of the stream), and it takes the end as a receive
// does.
TEST(WsConnectionFrames, WaitingForAMessageTakesNothing) {
    std::promise<void> go;
    auto go_future = go.get_future();
    Server server([&](tcp::socket& sock, int) {
        Ws ws = accept(sock);
        if (go_future.wait_for(10s) != std::future_status::ready) return;
        write_text(ws, "one");
        ws.close(websocket::close_code::normal);
    });
    auto conn = make_connection(server.url(), 200ms);
    expect_error(block_on(conn.wait_message()).error(), VornError::Kind::Message,
                 "WebSocket is not connected; call connect first.");
    ASSERT_TRUE(block_on(conn.connect_with_headers({})).has_value());
    expect_error(block_on(conn.wait_message()).error(), VornError::Kind::Transport, "WebSocket receive timed out.");
    go.set_value();
    ASSERT_TRUE(block_on(conn.wait_message()).has_value());
    ASSERT_TRUE(block_on(conn.wait_message()).has_value());  // still there
    EXPECT_EQ(conn.try_recv_bytes(), std::optional<std::string>("one"));
    expect_error(block_on(conn.wait_message()).error(), VornError::Kind::Transport, "WebSocket connection closed.");
    EXPECT_FALSE(conn.is_connected());
}

TEST(WsConnectionFrames, HandshakeAnswersThatAreRefused) {
    struct Case {
        std::function<std::string(const std::string&)> head;
        const char* error;
    };
    const Case cases[] = {
        {[](const std::string&) { return std::string("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"); },
         "WebSocket connect failed: HTTP error: 403 Forbidden"},
        {[](const std::string&) {
             return std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
         },
         "WebSocket connect failed: invalid Sec-WebSocket-Accept header"},
        {[](const std::string& key) {
             return "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                    accept_key(key) + "\r\n\r\n";
         },
         "WebSocket connect failed: missing or invalid Upgrade header"},
        {[](const std::string& key) {
             return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: keep-alive\r\n"
                    "Sec-WebSocket-Accept: " + accept_key(key) + "\r\n\r\n";
         },
         "WebSocket connect failed: missing or invalid Connection header"},
        {[](const std::string& key) {
             return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Extensions: permessage-deflate\r\nSec-WebSocket-Accept: " + accept_key(key) +
                    "\r\n\r\n";
         },
         "WebSocket connect failed: the server chose an extension that was not offered"},
    };
    for (const auto& c : cases) {
        Server server = raw_server(c.head, "");
        auto conn = make_connection(server.url());
        auto r = block_on(conn.connect_with_headers({}));
        ASSERT_FALSE(r.has_value()) << c.error;
        expect_error(r.error(), VornError::Kind::Transport, c.error);
        EXPECT_FALSE(conn.is_connected());
    }
}

}  // namespace
