#pragma once
// A simulated Kraken REST host on 127.0.0.1 for the client tests: spot and
// futures paths on one listener. It records every request and checks each
// signature the way Kraken does, with its own key material and OpenSSL:
// API-Sign over path + SHA-256(nonce + body) (the nonce taken from the body,
// or from API-Nonce on the header-signed funding paths, whose signed path
// keeps its query), Authent over SHA-256(params + nonce + path without
// "/derivatives"). Answers come from a handler the test installs.

#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include "../support/recorded_request.hpp"

namespace vorn::test::kraken_sim {

// Kraken's published example secret (spot) and a futures secret of our own.
inline constexpr const char* kSpotKey = "spot-key";
inline constexpr const char* kSpotSecret =
    "kQH5HW/8p1uGOVjbgWA7FunAmGO8lsSUXNsu3eow76sz84Q18fWxnyRzBHCd3pd5nE9qa99HAZtuZuj6F1huXg==";
inline constexpr const char* kFuturesKey = "futures-key";
inline constexpr const char* kFuturesSecret =
    "CzBVep/E6Q4zWH2ix+wRNluApcrvFDleg6jN8hc8YYar0PUaP2SJrtP4HUJnjLHW+yBFao+02f4jSG2St9wBJg==";

inline std::string sha256(const std::string& data) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
    return std::string(reinterpret_cast<const char*>(d), sizeof d);
}

inline std::string hmac512_b64(const std::string& key, const std::string& message) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha512(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), mac, &len);
    return support::base64(std::string(reinterpret_cast<const char*>(mac), len));
}

inline std::string spot_sign(const std::string& secret, const std::string& path, const std::string& nonce,
                             const std::string& body) {
    return hmac512_b64(support::unbase64(secret), path + sha256(nonce + body));
}

inline std::string futures_sign(const std::string& secret, std::string path, const std::string& data,
                                const std::string& nonce) {
    if (path.rfind("/derivatives", 0) == 0) path = path.substr(12);
    return hmac512_b64(support::unbase64(secret), sha256(data + nonce + path));
}

using Seen = support::RecordedRequest;

struct Reply {
    unsigned status = 200;
    std::string body = R"({"error":[],"result":{}})";
    std::vector<std::pair<std::string, std::string>> headers;
};

// The nonce of a spot form body ("nonce=..." first) or JSON body.
inline std::string body_nonce(const std::string& body) {
    if (body.rfind("nonce=", 0) == 0) return body.substr(6, body.find('&') - 6);
    const auto at = body.find("\"nonce\":");
    if (at == std::string::npos) return {};
    std::size_t i = at + 8, j = i;
    while (j < body.size() && body[j] >= '0' && body[j] <= '9') ++j;
    return body.substr(i, j - i);
}

class SimKraken : public support::RequestLog<Reply> {
public:
    SimKraken() : http_([this](const support::HttpRequest& req) { return serve(req); }) {}

    std::string base_url() const { return http_.base_url(); }

private:
    support::HttpReply serve(const support::HttpRequest& req) {
        Seen s = support::record(req);
        if (s.headers.count("api-sign")) {
            s.is_signed = true;
            if (s.headers.count("api-nonce")) {
                s.signature_ok = s.header("api-key") == kSpotKey &&
                                 spot_sign(kSpotSecret, s.target, s.header("api-nonce"), s.body) == s.header("api-sign");
            } else {
                s.signature_ok = s.header("api-key") == kSpotKey &&
                                 spot_sign(kSpotSecret, s.path, body_nonce(s.body), s.body) == s.header("api-sign");
            }
        } else if (s.headers.count("authent")) {
            s.is_signed = true;
            const std::string data = s.method == "POST" ? s.body : s.query;
            s.signature_ok = s.header("apikey") == kFuturesKey &&
                             futures_sign(kFuturesSecret, s.path, data, s.header("nonce")) == s.header("authent");
        }
        const bool refused = s.is_signed && !s.signature_ok;
        Reply reply = keep(s, !refused);
        if (refused) return {200, R"({"error":["EAPI:Invalid signature"]})", {}};
        return {reply.status, reply.body, reply.headers};
    }

    support::HttpTestServer http_;  // last: stops serving before the state above goes
};

}  // namespace vorn::test::kraken_sim
