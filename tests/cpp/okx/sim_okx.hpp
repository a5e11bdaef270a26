#pragma once
// A simulated OKX REST server on 127.0.0.1 for the client tests. It records
// every request, checks the OK-ACCESS-* signature with the secret it was
// given (its own HMAC, computed here with OpenSSL) and answers through a
// handler the test installs.

#include "../support/recorded_request.hpp"

#include <string>
#include <utility>

namespace vorn::test {

using SimRequest = support::RecordedRequest;

struct SimAnswer {
    unsigned status = 200;
    std::string body = R"({"code":"0","msg":"","data":[]})";
};

inline std::string sim_hmac_base64(const std::string& key, const std::string& message) {
    return support::base64(support::hmac_sha256(key, message));
}

class SimOkx : public support::RequestLog<SimAnswer> {
public:
    explicit SimOkx(std::string secret)
        : secret_(std::move(secret)), http_([this](const support::HttpRequest& req) { return serve(req); }) {}

    std::string base_url() const { return http_.base_url(); }

private:
    support::HttpReply serve(const support::HttpRequest& req) {
        SimRequest rec = support::record(req);
        rec.is_signed = rec.headers.count("ok-access-sign") != 0;
        if (rec.is_signed) {
            const std::string prehash = rec.header("ok-access-timestamp") + rec.method + rec.target + rec.body;
            rec.signature_ok = sim_hmac_base64(secret_, prehash) == rec.header("ok-access-sign");
        }
        SimAnswer answer = keep(rec);
        return {answer.status, std::move(answer.body), {}};
    }

    std::string secret_;
    support::HttpTestServer http_;  // last: stops serving before the state above goes
};

}  // namespace vorn::test
