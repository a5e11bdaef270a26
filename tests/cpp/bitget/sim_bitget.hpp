#pragma once
// A simulated Bitget REST host on 127.0.0.1 for the client tests. It records
// every request and recomputes the ACCESS-SIGN of signed ones with its own
// HMAC (OpenSSL) and base64 over timestamp + method + path [+ "?" + query] +
// body exactly as received; a bad signature gets Bitget's error envelope in
// a 400. Everything else is answered by a handler the test installs (the
// default is the "00000" envelope).

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "../support/http_test_server.hpp"

namespace vorn::test::bitget_sim {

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
        return it == headers.end() ? std::string("<absent>") : it->second;
    }
};

struct Reply {
    unsigned status = 200;
    std::string body = R"({"code":"00000","msg":"success","requestTime":1700000000000,"data":{}})";
};

inline std::string base64(const std::string& raw) {
    std::string out(4 * ((raw.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

class SimBitget {
public:
    SimBitget(std::string key = "bitget-test-key", std::string secret = "bitget-test-secret",
              std::string passphrase = "bitget-pass 1")
        : key_(std::move(key)), secret_(std::move(secret)), passphrase_(std::move(passphrase)),
          http_([this](const support::HttpRequest& req) { return serve(req); }) {}

    std::string base_url() const { return http_.base_url(); }

    void on(std::function<Reply(const Seen&)> handler) {
        std::lock_guard lk(mu_);
        handler_ = std::move(handler);
    }
    std::vector<Seen> requests() {
        std::lock_guard lk(mu_);
        return requests_;
    }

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
        s.is_signed = s.headers.count("access-sign") != 0;
        if (s.is_signed) {
            const std::string prehash = s.header("access-timestamp") + s.method + s.path +
                                        (s.query.empty() ? "" : "?" + s.query) + s.body;
            s.signature_ok = s.header("access-key") == key_ && s.header("access-passphrase") == passphrase_ &&
                             base64(support::hmac_sha256(secret_, prehash)) == s.header("access-sign");
        }
        std::lock_guard lk(mu_);
        requests_.push_back(s);
        if (s.is_signed && !s.signature_ok) {
            return {400, R"({"code":"40009","msg":"sign signature error","requestTime":1700000000000,"data":null})", {}};
        }
        Reply reply = handler_ ? handler_(s) : Reply{};
        return {reply.status, reply.body, {{"X-Sim", "bitget"}}};
    }

    std::string key_;
    std::string secret_;
    std::string passphrase_;
    std::mutex mu_;
    std::function<Reply(const Seen&)> handler_;
    std::vector<Seen> requests_;
    support::HttpTestServer http_;  // last: stops serving before the state above goes
};

}  // namespace vorn::test::bitget_sim
