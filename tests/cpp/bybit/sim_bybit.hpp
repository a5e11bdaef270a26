#pragma once
// A simulated Bybit v5 REST host on 127.0.0.1 for the client tests. It
// records every request, recomputes the X-BAPI-SIGN of signed ones with its
// own HMAC (OpenSSL) over timestamp + key + receive window + the query text
// or body exactly as received, serves /v5/market/time and answers everything
// else through a handler the test installs.

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "../support/recorded_request.hpp"
#include "../support/wall_clock.hpp"

namespace vorn::test::bybit_sim {

using Seen = support::RecordedRequest;

struct Reply {
    unsigned status = 200;
    std::string body = R"({"retCode":0,"retMsg":"OK","result":{},"retExtInfo":{},"time":1})";
};

inline std::string hmac_hex(const std::string& key, const std::string& message) {
    return support::hex(support::hmac_sha256(key, message));
}

class SimBybit : public support::RequestLog<Reply> {
public:
    SimBybit(std::string key = "bybit-test-key", std::string secret = "bybit-test-secret")
        : key_(std::move(key)), secret_(std::move(secret)),
          http_([this](const support::HttpRequest& req) { return serve(req); }) {}

    std::string base_url() const { return http_.base_url(); }

    // on() answers and requests() holds every request but the server-time
    // ones, which this answers: {"retCode":0,...,"time": now} unless set.
    void server_time(std::optional<Reply> reply) {
        std::lock_guard lk(mu_);
        time_reply_ = std::move(reply);
    }
    int time_requests() const { return time_requests_.load(); }

private:
    support::HttpReply serve(const support::HttpRequest& req) {
        Seen s = support::record(req);
        s.is_signed = s.headers.count("x-bapi-sign") != 0;
        if (s.is_signed) {
            const std::string payload = s.method == "GET" ? s.query : s.body;
            const std::string prehash =
                s.header("x-bapi-timestamp") + s.header("x-bapi-api-key") + s.header("x-bapi-recv-window") + payload;
            s.signature_ok = s.header("x-bapi-api-key") == key_ && s.header("x-bapi-sign-type") == "2" &&
                             hmac_hex(secret_, prehash) == s.header("x-bapi-sign");
        }
        if (s.path == "/v5/market/time") {
            std::lock_guard lk(mu_);
            ++time_requests_;
            if (time_reply_) return {time_reply_->status, time_reply_->body, {}};
            return {200, R"({"retCode":0,"retMsg":"OK","result":{},"time":)" + std::to_string(support::now_ms()) + "}",
                    {}};
        }
        Reply reply = keep(s);
        if (!s.is_signed || s.signature_ok) return {reply.status, reply.body, {{"X-Sim", "bybit"}}};
        return {200, R"({"retCode":10004,"retMsg":"error sign!","result":{}})", {}};
    }

    std::string key_;
    std::string secret_;
    std::mutex mu_;
    std::optional<Reply> time_reply_;
    std::atomic<int> time_requests_{0};
    support::HttpTestServer http_;  // last: stops serving before the state above goes
};

}  // namespace vorn::test::bybit_sim
