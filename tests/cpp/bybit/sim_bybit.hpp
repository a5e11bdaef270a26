#pragma once
// A simulated Bybit v5 REST host on 127.0.0.1 for the client tests. It
// records every request, recomputes the X-BAPI-SIGN of signed ones with its
// own HMAC (OpenSSL) over timestamp + key + receive window + the query text
// or body exactly as received, serves /v5/market/time and answers everything
// else through a handler the test installs.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../support/http_test_server.hpp"

namespace vorn::test::bybit_sim {

struct Seen {
    std::string method;
    std::string path;
    std::string query;  // after "?", as received
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
    bool is_signed = false;
    bool signature_ok = false;

    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct Reply {
    unsigned status = 200;
    std::string body = R"({"retCode":0,"retMsg":"OK","result":{},"retExtInfo":{},"time":1})";
};

inline std::string hmac_hex(const std::string& key, const std::string& message) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : support::hmac_sha256(key, message)) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

class SimBybit {
public:
    SimBybit(std::string key = "bybit-test-key", std::string secret = "bybit-test-secret")
        : key_(std::move(key)), secret_(std::move(secret)),
          http_([this](const support::HttpRequest& req) { return serve(req); }) {}

    std::string base_url() const { return http_.base_url(); }

    // Answers every request but the server time.
    void on(std::function<Reply(const Seen&)> handler) {
        std::lock_guard lk(mu_);
        handler_ = std::move(handler);
    }
    // The answer to /v5/market/time; none: {"retCode":0,...,"time": now}.
    void server_time(std::optional<Reply> reply) {
        std::lock_guard lk(mu_);
        time_reply_ = std::move(reply);
    }
    // Every request except the server-time ones.
    std::vector<Seen> requests() {
        std::lock_guard lk(mu_);
        return requests_;
    }
    int time_requests() const { return time_requests_.load(); }

private:
    support::HttpReply serve(const support::HttpRequest& req) {
        Seen s;
        s.method = std::string(req.method_string());
        const std::string target(req.target());
        const auto q = target.find('?');
        s.path = target.substr(0, q);
        if (q != std::string::npos) s.query = target.substr(q + 1);
        s.body = req.body();
        s.headers = support::lower_case_headers(req);
        s.is_signed = s.headers.count("x-bapi-sign") != 0;
        if (s.is_signed) {
            const std::string payload = s.method == "GET" ? s.query : s.body;
            const std::string prehash =
                s.header("x-bapi-timestamp") + s.header("x-bapi-api-key") + s.header("x-bapi-recv-window") + payload;
            s.signature_ok = s.header("x-bapi-api-key") == key_ && s.header("x-bapi-sign-type") == "2" &&
                             hmac_hex(secret_, prehash) == s.header("x-bapi-sign");
        }
        std::lock_guard lk(mu_);
        if (s.path == "/v5/market/time") {
            ++time_requests_;
            if (time_reply_) return {time_reply_->status, time_reply_->body, {}};
            return {200, R"({"retCode":0,"retMsg":"OK","result":{},"time":)" + std::to_string(now_ms()) + "}", {}};
        }
        requests_.push_back(s);
        Reply reply = handler_ ? handler_(s) : Reply{};
        if (!s.is_signed || s.signature_ok) return {reply.status, reply.body, {{"X-Sim", "bybit"}}};
        return {200, R"({"retCode":10004,"retMsg":"error sign!","result":{}})", {}};
    }

    static long long now_ms() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    std::string key_;
    std::string secret_;
    std::mutex mu_;
    std::function<Reply(const Seen&)> handler_;
    std::optional<Reply> time_reply_;
    std::vector<Seen> requests_;
    std::atomic<int> time_requests_{0};
    support::HttpTestServer http_;  // last: stops serving before the state above goes
};

}  // namespace vorn::test::bybit_sim
