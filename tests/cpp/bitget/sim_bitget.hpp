#pragma once
// A simulated Bitget REST host on 127.0.0.1 for the client tests. It records
// every request and recomputes the ACCESS-SIGN of signed ones with its own
// HMAC (OpenSSL) and base64 over timestamp + method + path [+ "?" + query] +
// body exactly as received; a bad signature gets Bitget's error envelope in
// a 400. Everything else is answered by a handler the test installs (the
// default is the "00000" envelope).

#include <string>

#include "../support/recorded_request.hpp"

namespace vorn::test::bitget_sim {

using Seen = support::RecordedRequest;

struct Reply {
    unsigned status = 200;
    std::string body = R"({"code":"00000","msg":"success","requestTime":1700000000000,"data":{}})";
};

class SimBitget : public support::RequestLog<Reply> {
public:
    SimBitget(std::string key = "bitget-test-key", std::string secret = "bitget-test-secret",
              std::string passphrase = "bitget-pass 1")
        : key_(std::move(key)), secret_(std::move(secret)), passphrase_(std::move(passphrase)),
          http_([this](const support::HttpRequest& req) { return serve(req); }) {}

    std::string base_url() const { return http_.base_url(); }

private:
    support::HttpReply serve(const support::HttpRequest& req) {
        Seen s = support::record(req);
        s.is_signed = s.headers.count("access-sign") != 0;
        if (s.is_signed) {
            const std::string prehash = s.header("access-timestamp") + s.method + s.path +
                                        (s.query.empty() ? "" : "?" + s.query) + s.body;
            s.signature_ok = s.header("access-key") == key_ && s.header("access-passphrase") == passphrase_ &&
                             support::base64(support::hmac_sha256(secret_, prehash)) == s.header("access-sign");
        }
        const bool refused = s.is_signed && !s.signature_ok;
        Reply reply = keep(s, !refused);
        if (refused) {
            return {400, R"({"code":"40009","msg":"sign signature error","requestTime":1700000000000,"data":null})", {}};
        }
        return {reply.status, reply.body, {{"X-Sim", "bitget"}}};
    }

    std::string key_;
    std::string secret_;
    std::string passphrase_;
    support::HttpTestServer http_;  // last: stops serving before the state above goes
};

}  // namespace vorn::test::bitget_sim
