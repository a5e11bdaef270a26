#pragma once
// A small simulated Binance REST host for the client tests: an HTTP/1.1
// server on 127.0.0.1 that records every request, verifies the signature of
// signed ones with the secret it was given, and answers through a handler.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/recorded_request.hpp"

namespace vorn::test::binance_sim {

struct SimRequest {
    std::string method;
    std::string path;
    std::string query;  // after "?", as sent
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
    bool has_signature = false;
    bool signature_ok = false;
    // The text that was signed: query or body up to "&signature=".
    std::string signed_text;
};

struct SimReply {
    unsigned status = 200;
    std::string body = "{}";
    std::vector<std::pair<std::string, std::string>> headers;
};

inline std::string sim_hmac_hex(const std::string& key, const std::string& msg) {
    return support::hex(support::hmac_sha256(key, msg));
}

class SimServer {
public:
    // Answers a request, or nothing to let the default answer it (server time
    // on the four time paths, "{}" elsewhere).
    using Handler = std::function<std::optional<SimReply>(const SimRequest&)>;

    explicit SimServer(std::string secret = {}, Handler handler = {})
        : secret_(std::move(secret)), handler_(std::move(handler)), http_([this](const support::HttpRequest& req) {
              SimRequest rec = record(req);
              SimReply reply = answer(rec);
              {
                  std::lock_guard lk(mu_);
                  requests_.push_back(rec);
              }
              return support::HttpReply{reply.status, std::move(reply.body), std::move(reply.headers)};
          }) {}

    std::string base_url() const { return http_.base_url(); }
    void set_handler(Handler h) {
        std::lock_guard lk(mu_);
        handler_ = std::move(h);
    }
    std::vector<SimRequest> requests() const {
        std::lock_guard lk(mu_);
        return requests_;
    }
    void clear() {
        std::lock_guard lk(mu_);
        requests_.clear();
    }
    std::atomic<std::int64_t> server_time_ms{1700000000000};

private:
    SimRequest record(const support::HttpRequest& req) {
        SimRequest r;
        r.method = std::string(req.method_string());
        std::string target(req.target());
        const auto q = target.find('?');
        r.path = target.substr(0, q);
        if (q != std::string::npos) r.query = target.substr(q + 1);
        r.body = req.body();
        r.headers = support::lower_case_headers(req);
        for (const std::string* text : {&r.query, &r.body}) {
            const auto at = text->find("&signature=");
            if (at == std::string::npos) continue;
            r.has_signature = true;
            r.signed_text = text->substr(0, at);
            const std::string sig = text->substr(at + 11);
            r.signature_ok = !secret_.empty() && sig == sim_hmac_hex(secret_, r.signed_text);
        }
        return r;
    }

    SimReply answer(const SimRequest& r) {
        Handler h;
        {
            std::lock_guard lk(mu_);
            h = handler_;
        }
        if (h) {
            if (auto reply = h(r)) return std::move(*reply);
        }
        if (r.path == "/api/v3/time" || r.path == "/fapi/v1/time" || r.path == "/dapi/v1/time" ||
            r.path == "/eapi/v1/time") {
            return {200, "{\"serverTime\":" + std::to_string(server_time_ms.load()) + "}", {}};
        }
        return {};
    }

    std::string secret_;
    Handler handler_;
    mutable std::mutex mu_;
    std::vector<SimRequest> requests_;
    support::HttpTestServer http_;  // last: stops serving before the state above goes
};

}  // namespace vorn::test::binance_sim
