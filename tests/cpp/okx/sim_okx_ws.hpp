#pragma once
// A simulated OKX stream host on 127.0.0.1: one listener serving every path
// (/ws/v5/public, /ws/v5/private, /ws/v5/business), one connection at a time.
// It records each connection's path and every text frame it receives, checks
// login signatures with the secret it was given (OpenSSL HMAC, independent of
// the client's signing code) and answers logins as the test tells it.

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/scripted_socket_server.hpp"
#include "json/value.hpp"
#include "sim_okx.hpp"

namespace vorn::test {

struct SimFrame {
    std::string path;  // the endpoint the frame arrived on
    std::string text;
};

class SimOkxWs {
public:
    enum class Login { Accept, AcceptNumericCode, Reject, OtherFrameFirst };
    // What the server does right after it has recorded a non-login frame.
    using OnFrame = std::function<void(boost::beast::websocket::stream<boost::asio::ip::tcp::socket>&,
                                       const SimFrame&)>;

    explicit SimOkxWs(std::string secret = "sim-secret") : secret_(std::move(secret)) {}

    std::string url(const std::string& path) const {
        return server_.url(path);
    }

    void set_login(Login mode) { login_.store(mode); }
    void set_on_frame(OnFrame f) {
        std::lock_guard lk(mu_);
        on_frame_ = std::move(f);
    }

    // Waits (up to 5 s) until `n` frames have arrived, then returns them all.
    std::vector<SimFrame> frames(std::size_t n) {
        std::unique_lock lk(mu_);
        cv_.wait_for(lk, std::chrono::seconds(5), [&] { return frames_.size() >= n; });
        return frames_;
    }
    std::vector<std::string> paths() {
        std::lock_guard lk(mu_);
        return paths_;
    }
    // Login frames whose signature matched the secret and whose timestamp was
    // within a minute of the server's clock.
    int good_logins() const { return good_logins_.load(); }

private:
    using Ws = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;

    void serve(boost::asio::ip::tcp::socket sock) {
        namespace http = boost::beast::http;
        boost::beast::flat_buffer buf;
        http::request<http::empty_body> req;
        http::read(sock, buf, req);
        const std::string path(req.target());
        {
            std::lock_guard lk(mu_);
            paths_.push_back(path);
        }
        Ws ws(std::move(sock));
        ws.accept(req);
        for (;;) {
            boost::beast::flat_buffer in;
            ws.read(in);
            SimFrame frame{path, boost::beast::buffers_to_string(in.data())};
            OnFrame hook;
            {
                std::lock_guard lk(mu_);
                frames_.push_back(frame);
                hook = on_frame_;
            }
            cv_.notify_all();
            auto parsed = json::parse(frame.text);
            const json::Value* op = parsed ? parsed->get("op") : nullptr;
            if (op && op->is_string() && op->as_string() == "login") {
                answer_login(ws, *parsed);
            } else if (hook) {
                hook(ws, frame);
            }
        }
    }

    void answer_login(Ws& ws, const json::Value& message) {
        const json::Value& arg = message.get("args")->as_array().at(0);
        const std::string ts = arg.get("timestamp")->as_string();
        const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        const bool fresh = ts.size() == 10 && std::llabs(std::stoll(ts) - now) <= 60;
        if (fresh && arg.get("sign")->as_string() == sim_hmac_base64(secret_, ts + "GET/users/self/verify"))
            ++good_logins_;
        ws.text(true);
        switch (login_.load()) {
            case Login::Accept:
                ws.write(boost::asio::buffer(std::string(R"({"event":"login","code":"0","msg":"","connId":"a4d3ae55"})")));
                break;
            case Login::AcceptNumericCode:
                ws.write(boost::asio::buffer(std::string(R"({"event":"login","code":0,"msg":""})")));
                break;
            case Login::Reject:
                ws.write(boost::asio::buffer(std::string(R"({"event":"error","code":"60009","msg":"Login failed."})")));
                break;
            case Login::OtherFrameFirst:
                ws.write(boost::asio::buffer(std::string(R"({"event":"notice","code":"64008","msg":"upgrade"})")));
                ws.write(boost::asio::buffer(std::string(R"({"event":"login","code":"0","msg":""})")));
                break;
        }
    }

    std::string secret_;
    std::atomic<Login> login_{Login::Accept};
    std::atomic<int> good_logins_{0};
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<SimFrame> frames_;
    std::vector<std::string> paths_;
    OnFrame on_frame_;
    // Last: its thread serves with the members above and is stopped first.
    support::ScriptedSocketServer server_{
        [this](boost::asio::ip::tcp::socket& sock, int) { serve(std::move(sock)); }};
};

}  // namespace vorn::test
