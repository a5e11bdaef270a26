#pragma once
// A simulated KuCoin REST host on 127.0.0.1 for the client tests. It records
// every request and checks the key-version-2 headers the way KuCoin does,
// with its own key material and its own HMAC (OpenSSL): the signature over
// timestamp + method + path + the query as decoded from the URL + body, and
// the passphrase header as the HMAC of the passphrase. It answers through a
// handler the test installs, by default with KuCoin's success envelope.

#include "../support/http_test_server.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vorn::test {

struct KucoinRequest {
    std::string method;
    std::string target;  // path with query, as received
    std::string path;
    std::string query;  // decoded
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
    bool signature_ok = false;
    bool passphrase_ok = false;

    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string("<absent>") : it->second;
    }
    bool has(const std::string& name) const { return headers.count(name) != 0; }
};

struct KucoinAnswer {
    unsigned status = 200;
    std::string body = R"({"code":"200000","data":{}})";
};

inline std::string kucoin_b64(const std::string& mac) {
    std::string out(4 * ((mac.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(mac.data()), static_cast<int>(mac.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

inline std::string kucoin_sign(const std::string& secret, const std::string& text) {
    return kucoin_b64(support::hmac_sha256(secret, text));
}

// "+" as space and %XX as its byte, the way a server reads a query string.
inline std::string form_decode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out.push_back(' ');
        } else if (s[i] == '%' && i + 2 < s.size()) {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

class SimKucoin {
public:
    SimKucoin(std::string secret = "kc-test-secret-0001", std::string passphrase = "kc-test-pass")
        : secret_(std::move(secret)),
          passphrase_(std::move(passphrase)),
          http_([this](const support::HttpRequest& req) { return serve(req); }) {}

    std::string base_url() const { return http_.base_url(); }

    void on(std::function<KucoinAnswer(const KucoinRequest&)> handler) {
        std::lock_guard lk(mu_);
        handler_ = std::move(handler);
    }
    std::vector<KucoinRequest> requests() {
        std::lock_guard lk(mu_);
        return requests_;
    }
    KucoinRequest last() {
        std::lock_guard lk(mu_);
        return requests_.empty() ? KucoinRequest{} : requests_.back();
    }
    std::size_t count() {
        std::lock_guard lk(mu_);
        return requests_.size();
    }

private:
    support::HttpReply serve(const support::HttpRequest& req) {
        KucoinRequest rec;
        rec.method = std::string(req.method_string());
        rec.target = std::string(req.target());
        const auto q = rec.target.find('?');
        rec.path = rec.target.substr(0, q);
        rec.query = q == std::string::npos ? std::string() : form_decode(rec.target.substr(q + 1));
        rec.body = req.body();
        rec.headers = support::lower_case_headers(req);
        if (rec.has("kc-api-sign")) {
            const std::string signing_path = rec.path + (rec.query.empty() ? "" : "?" + rec.query);
            const std::string prehash = rec.header("kc-api-timestamp") + rec.method + signing_path + rec.body;
            rec.signature_ok = kucoin_sign(secret_, prehash) == rec.header("kc-api-sign");
            rec.passphrase_ok = kucoin_sign(secret_, passphrase_) == rec.header("kc-api-passphrase");
        }
        KucoinAnswer answer;
        {
            std::lock_guard lk(mu_);
            requests_.push_back(rec);
            if (handler_) answer = handler_(rec);
        }
        return {answer.status, std::move(answer.body), {}};
    }

    std::string secret_;
    std::string passphrase_;
    std::mutex mu_;
    std::function<KucoinAnswer(const KucoinRequest&)> handler_;
    std::vector<KucoinRequest> requests_;
    support::HttpTestServer http_;  // last: stops serving before the state above goes
};

}  // namespace vorn::test
