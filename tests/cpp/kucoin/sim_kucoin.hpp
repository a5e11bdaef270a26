#pragma once
// A simulated KuCoin REST host on 127.0.0.1 for the client tests. It records
// every request and checks the key-version-2 headers the way KuCoin does,
// with its own key material and its own HMAC (OpenSSL): the signature over
// timestamp + method + path + the query as decoded from the URL + body, and
// the passphrase header as the HMAC of the passphrase. It answers through a
// handler the test installs, by default with KuCoin's success envelope.

#include "../support/recorded_request.hpp"

#include <string>
#include <utility>

namespace vorn::test {

using KucoinRequest = support::RecordedRequest;

struct KucoinAnswer {
    unsigned status = 200;
    std::string body = R"({"code":"200000","data":{}})";
};

inline std::string kucoin_sign(const std::string& secret, const std::string& text) {
    return support::base64(support::hmac_sha256(secret, text));
}

class SimKucoin : public support::RequestLog<KucoinAnswer> {
public:
    SimKucoin(std::string secret = "kc-test-secret-0001", std::string passphrase = "kc-test-pass")
        : secret_(std::move(secret)),
          passphrase_(std::move(passphrase)),
          http_([this](const support::HttpRequest& req) { return serve(req); }) {}

    std::string base_url() const { return http_.base_url(); }

private:
    support::HttpReply serve(const support::HttpRequest& req) {
        KucoinRequest rec = support::record(req);
        if (rec.has("kc-api-sign")) {
            rec.is_signed = true;
            const std::string query = support::form_decode(rec.query);
            const std::string signing_path = rec.path + (query.empty() ? "" : "?" + query);
            const std::string prehash = rec.header("kc-api-timestamp") + rec.method + signing_path + rec.body;
            rec.signature_ok = kucoin_sign(secret_, prehash) == rec.header("kc-api-sign");
            rec.passphrase_ok = kucoin_sign(secret_, passphrase_) == rec.header("kc-api-passphrase");
        }
        KucoinAnswer answer = keep(rec);
        return {answer.status, std::move(answer.body), {}};
    }

    std::string secret_;
    std::string passphrase_;
    support::HttpTestServer http_;  // last: stops serving before the state above goes
};

}  // namespace vorn::test
