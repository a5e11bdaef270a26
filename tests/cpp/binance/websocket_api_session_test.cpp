// The Binance WebSocket API client over a socket: its connection task, the
// bounded frame queue, time-outs and the disconnected states, against
// scripted WebSocket servers on 127.0.0.1.

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/scripted_socket_server.hpp"
#include "exchanges/binance/websocket/trading.hpp"
#include "exchanges/binance/websocket/public.hpp"
#include "http/runtime.hpp"
#include "json/value.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using namespace vorn;
using vorn::exchanges::binance::websocket::api::BinanceWebSocketApi;
using vorn::exchanges::binance::websocket::api::Market;
using Ws = websocket::stream<tcp::socket>;

constexpr const char* kDisconnected =
    "Binance WebSocket API disconnected; reconnect and reconcile orders before retrying";

// Accepts connections one after another, completes the WebSocket handshake
// and runs the script on each; keeps what the scripts record.
class Server {
public:
    using Script = std::function<void(Ws&, int)>;

    explicit Server(Script script)
        : inner_([script = std::move(script)](tcp::socket& sock, int i) {
              Ws ws(std::move(sock));
              ws.accept();
              script(ws, i);
          }) {}

    std::string url() const { return inner_.url("/ws-api/v3"); }
    int connections() const { return inner_.connections(); }
    std::vector<std::string> received() {
        std::lock_guard lk(mu_);
        return received_;
    }
    void record(std::string text) {
        std::lock_guard lk(mu_);
        received_.push_back(std::move(text));
    }

private:
    std::mutex mu_;
    std::vector<std::string> received_;
    vorn::test::support::ScriptedSocketServer inner_;  // last: stops first
};

// Answers every request with {"id": <its id>} except the silent methods. The
// first connection starts with `flood` unasked frames.
Server::Script answering(Server*& self, std::set<std::string> silent = {}, int flood = 0) {
    return [&self, silent, flood](Ws& ws, int connection) {
        ws.text(true);
        for (int i = 0; connection == 0 && i < flood; ++i)
            ws.write(asio::buffer(R"({"flood":)" + std::to_string(i) + "}"));
        for (;;) {
            beast::flat_buffer buf;
            ws.read(buf);
            std::string text = beast::buffers_to_string(buf.data());
            self->record(text);
            auto msg = json::parse(text);
            if (!msg) continue;
            if (silent.contains(msg->get("method")->as_string())) continue;
            if (msg->get("method")->as_string() == "session.logout") {
                ws.close(websocket::close_code::normal);
                return;
            }
            ws.write(asio::buffer(R"({"id":)" + msg->get("id")->number_text() + "}"));
        }
    };
}

std::shared_ptr<BinanceWebSocketApi> make(const Server& server, std::chrono::nanoseconds timeout = 5s) {
    auto c = BinanceWebSocketApi::with_url(Market::Spot, std::nullopt, std::nullopt, std::nullopt, timeout, server.url());
    EXPECT_TRUE(c);
    return *c;
}

json::Value empty() { return json::Value(json::Object{}); }

template <class T>
T run(asio::awaitable<T> op) {
    return http::block_on(std::move(op));
}

std::string err(const auto& r) { return r ? std::string("ok") : r.error().text(); }

// The received text, or the error's text.
std::string text(const Result<std::string>& r) { return r ? *r : "error: " + r.error().text(); }

}  // namespace

TEST(BinanceWsApiSession, RequestsAndAnswers) {
    Server* self = nullptr;
    Server server(answering(self));
    self = &server;
    auto api = make(server);
    EXPECT_EQ(err(run(api->request("ping", empty()))), kDisconnected);  // uses id 1
    ASSERT_TRUE(run(api->connect()));
    ASSERT_TRUE(run(api->connect()));  // live: nothing happens
    EXPECT_EQ(*run(api->request("ping", empty())), 2u);
    EXPECT_EQ(*run(api->request("time", empty())), 3u);
    EXPECT_EQ(text(run(api->recv_bytes())), R"({"id":2})");
    EXPECT_EQ(text(run(api->recv_bytes())), R"({"id":3})");
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.received()[0], R"({"id":2,"method":"ping","params":{}})");
    ASSERT_TRUE(run(api->close()));
    ASSERT_TRUE(run(api->close()));
    EXPECT_EQ(err(run(api->recv_bytes())), kDisconnected);
}

TEST(BinanceWsApiSession, ConcurrentRequestsGetDistinctIds) {
    Server* self = nullptr;
    Server server(answering(self));
    self = &server;
    auto api = make(server);
    ASSERT_TRUE(run(api->connect()));
    std::vector<std::thread> threads;
    std::mutex mu;
    std::set<std::uint64_t> ids;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                auto id = run(api->request("ping", empty()));
                ASSERT_TRUE(id);
                std::lock_guard lk(mu);
                ids.insert(*id);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ids.size(), 100u);
    std::set<std::string> answers;
    for (int i = 0; i < 100; ++i) answers.insert(text(run(api->recv_bytes())));
    EXPECT_FALSE(answers.begin()->starts_with("error"));
    EXPECT_EQ(answers.size(), 100u);
    ASSERT_TRUE(run(api->close()));
}

TEST(BinanceWsApiSession, ReceiveTimesOutAndTheConnectionStays) {
    Server* self = nullptr;
    Server server(answering(self, {"ping"}));
    self = &server;
    auto api = make(server, 200ms);
    ASSERT_TRUE(run(api->connect()));
    ASSERT_TRUE(run(api->request("ping", empty())));
    auto r = run(api->recv_bytes());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "Binance WebSocket API receive timed out");
    EXPECT_EQ(r.error().kind(), VornError::Kind::Transport);
    std::this_thread::sleep_for(500ms);  // the task's own idle waits time out too
    auto id = run(api->request("time", empty()));
    ASSERT_TRUE(id);
    EXPECT_EQ(text(run(api->recv_bytes())), R"({"id":)" + std::to_string(*id) + "}");
    EXPECT_EQ(server.connections(), 1);
}

TEST(BinanceWsApiSession, FullFrameQueueEndsTheSession) {
    Server* self = nullptr;
    Server server(answering(self, {}, 1100));
    self = &server;
    auto api = make(server);
    ASSERT_TRUE(run(api->connect()));
    std::this_thread::sleep_for(500ms);
    int frames = 0;
    for (;;) {
        auto r = run(api->recv_bytes());
        if (!r) {
            EXPECT_EQ(r.error().text(), kDisconnected);
            break;
        }
        EXPECT_EQ(*r, R"({"flood":)" + std::to_string(frames) + "}");
        ++frames;
    }
    EXPECT_EQ(frames, 1024);
    EXPECT_EQ(err(run(api->request("ping", empty()))), kDisconnected);
    // A new connect replaces the stale session and keeps the ids going.
    ASSERT_TRUE(run(api->connect()));
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(*run(api->request("ping", empty())), 2u);
}

// Unread frames are bounded by their bytes too: five frames of 20 MiB end the
// session at the fourth (the three before it still arrive), as 1,025 small
// ones would.
TEST(BinanceWsApiSession, FrameQueueBytesEndTheSession) {
    const std::string big(20 << 20, 'x');
    std::promise<void> written;
    Server server([&big, &written](Ws& ws, int) {
        ws.binary(true);
        boost::system::error_code ec;
        for (int i = 0; i < 5 && !ec; ++i) ws.write(asio::buffer(std::to_string(i) + big), ec);
        written.set_value();
        beast::flat_buffer buf;
        while (!ec) ws.read(buf, ec);
    });
    auto api = make(server);
    ASSERT_TRUE(run(api->connect()));
    // Once the last frame is out (or the client gave up on the socket), the
    // client has taken in at least four of them: nothing is read before.
    ASSERT_EQ(written.get_future().wait_for(60s), std::future_status::ready);
    int frames = 0;
    for (;;) {
        auto r = run(api->recv_bytes());
        if (!r) {
            EXPECT_EQ(r.error().text(), kDisconnected);
            break;
        }
        EXPECT_EQ(*r, std::to_string(frames) + big);
        ++frames;
    }
    EXPECT_EQ(frames, 3);
}

TEST(BinanceWsApiSession, PeerCloseDeliversQueuedFramesThenTheError) {
    Server* self = nullptr;
    Server server(answering(self));
    self = &server;
    auto api = make(server);
    ASSERT_TRUE(run(api->connect()));
    ASSERT_TRUE(run(api->request("ping", empty())));
    (void)run(api->request("session.logout", empty()));  // the server closes instead of answering
    EXPECT_EQ(text(run(api->recv_bytes())), R"({"id":1})");
    auto closed = run(api->recv_bytes());
    ASSERT_FALSE(closed);
    // The socket's own error comes after the answers that arrived before it,
    // also when the logout's send completed just as the peer closed.
    EXPECT_EQ(closed.error().text(), "WebSocket connection closed.");
    EXPECT_EQ(err(run(api->recv_bytes())), kDisconnected);
    EXPECT_EQ(err(run(api->request("ping", empty()))), kDisconnected);
}

TEST(BinanceWsApiSession, CancelledReceiveTakesNothing) {
    Server* self = nullptr;
    Server server(answering(self, {"ping"}));
    self = &server;
    auto api = make(server);
    ASSERT_TRUE(run(api->connect()));
    asio::cancellation_signal signal;
    std::promise<Result<std::string>> done;
    auto strand = http::shared_runtime().pick().make_strand();
    asio::co_spawn(strand, api->recv_bytes(),
                   asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr, Result<std::string> r) {
                       done.set_value(std::move(r));
                   }));
    std::this_thread::sleep_for(100ms);
    asio::post(strand, [&] { signal.emit(asio::cancellation_type::terminal); });
    auto cancelled = done.get_future().get();
    ASSERT_FALSE(cancelled);
    auto id = run(api->request("time", empty()));
    ASSERT_TRUE(id);
    EXPECT_EQ(text(run(api->recv_bytes())), R"({"id":)" + std::to_string(*id) + "}");
}

// The market stream's subscription count against a live server: a reconnect
// starts from zero, a connect on the live stream keeps the count.
TEST(BinancePublicStreamSession, LimitCountsStreamsOfTheCurrentConnection) {
    Server* self = nullptr;
    Server server([&self](Ws& ws, int) {
        for (;;) {
            beast::flat_buffer buf;
            ws.read(buf);
            self->record(beast::buffers_to_string(buf.data()));
        }
    });
    self = &server;
    using vorn::exchanges::binance::websocket::public_stream::BinancePublicWebSocket;
    auto ws = BinancePublicWebSocket::with_profile_url("options_public", server.url(), 5s);
    ASSERT_TRUE(ws);
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) names.push_back("s" + std::to_string(i) + "@depth");
    ASSERT_TRUE(run(ws->connect()));
    EXPECT_EQ(*run(ws->subscribe(names)), 1u);
    EXPECT_EQ(*run(ws->subscribe({"s0@depth"})), 2u);  // already subscribed: still 200
    const std::string full = "Binance options_public WebSocket supports at most 200 streams.";
    EXPECT_EQ(err(run(ws->subscribe({"x@depth"}))), full);
    ASSERT_TRUE(run(ws->connect()));  // live: same stream, same subscriptions
    EXPECT_EQ(err(run(ws->subscribe({"x@depth"}))), full);
    // (a refusal over the limit takes no id)
    EXPECT_EQ(*run(ws->unsubscribe({"s1@depth"})), 3u);
    EXPECT_EQ(*run(ws->subscribe({"x@depth"})), 4u);
    ASSERT_TRUE(run(ws->close()));
    ASSERT_TRUE(run(ws->connect()));  // a fresh stream starts empty
    std::vector<std::string> fresh;
    for (int i = 0; i < 200; ++i) fresh.push_back("f" + std::to_string(i) + "@depth");
    EXPECT_EQ(*run(ws->subscribe(fresh)), 5u);
    for (int i = 0; i < 100 && server.received().size() < 5; ++i) std::this_thread::sleep_for(10ms);
    auto got = server.received();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[2], R"({"method":"UNSUBSCRIBE","params":["s1@depth"],"id":3})");
}
