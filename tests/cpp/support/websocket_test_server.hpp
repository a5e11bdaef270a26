#pragma once
// A WebSocket host on 127.0.0.1 for socket tests: it records each
// connection's path, every text frame and every ping it receives, and
// answers each frame with the frames a reply function gives ("<close>"
// closes the connection). Connections are served one after another.

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "scripted_socket_server.hpp"

namespace vorn::test::support {

struct WsFrame {
    std::string path;
    std::string text;
};

class WebSocketTestServer {
public:
    using Reply = std::function<std::vector<std::string>(const WsFrame&)>;

    explicit WebSocketTestServer(Reply reply = {})
        : reply_(std::move(reply)), server_([this](tcp::socket& s, int) { session(s); }) {}

    std::string url(const std::string& path = "/") const { return server_.url(path); }
    int connections() const { return server_.connections(); }
    int pings() const { return pings_.load(); }
    void set_reply(Reply r) {
        std::lock_guard lk(mu_);
        reply_ = std::move(r);
    }
    // Waits (up to 5 s) until `n` frames have arrived, then returns them all.
    std::vector<WsFrame> frames(std::size_t n) {
        std::unique_lock lk(mu_);
        cv_.wait_for(lk, std::chrono::seconds(5), [&] { return frames_.size() >= n; });
        return frames_;
    }

private:
    void session(tcp::socket& socket) {
        namespace beast = boost::beast;
        beast::flat_buffer buffer;
        beast::http::request<beast::http::string_body> req;
        beast::http::read(socket, buffer, req);
        const std::string path(req.target());
        beast::websocket::stream<tcp::socket&> ws(socket);
        ws.control_callback([this](beast::websocket::frame_type kind, beast::string_view) {
            if (kind == beast::websocket::frame_type::ping) ++pings_;
        });
        ws.accept(req);
        for (;;) {
            beast::flat_buffer in;
            ws.read(in);
            WsFrame f{path, beast::buffers_to_string(in.data())};
            Reply reply;
            {
                std::lock_guard lk(mu_);
                frames_.push_back(f);
                reply = reply_;
            }
            cv_.notify_all();
            if (!reply) continue;
            for (const auto& out : reply(f)) {
                if (out == "<close>") {
                    ws.close(beast::websocket::close_code::normal);
                    return;
                }
                ws.text(true);
                ws.write(boost::asio::buffer(out));
            }
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    Reply reply_;
    std::vector<WsFrame> frames_;
    std::atomic<int> pings_{0};
    ScriptedSocketServer server_;  // last: stops before the state above goes
};

}  // namespace vorn::test::support
