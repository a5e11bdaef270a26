#pragma once
// KuCoin key-version-2 signing and the KuCoin answer check: the exchange's
// RequestSigner and ResponseValidator, and the texts they are made of.
//
//   KC-API-SIGN       base64 HMAC-SHA256(secret, timestamp + METHOD + path?raw-query + body)
//   KC-API-PASSPHRASE base64 HMAC-SHA256(secret, passphrase), made once
//   broker mode adds KC-API-PARTNER, KC-API-PARTNER-SIGN (base64
//   HMAC-SHA256(partner key, timestamp + partner + api key)), KC-BROKER-NAME
//   and KC-API-PARTNER-VERIFY: true.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "error/error.hpp"
#include "kit/exchange_http_client.hpp"
#include "http/message.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::kucoin::signing {

// base64 HMAC-SHA256 keyed with the secret over timestamp + method + the
// signing path (path and unencoded query) + the body read as UTF-8.
Result<std::string> request_signature(std::string_view secret, std::string_view timestamp, http::HttpMethod method,
                                      std::string_view path, std::string_view body);
// The passphrase as KC-API-PASSPHRASE carries it.
Result<std::string> passphrase_signature(std::string_view secret, std::string_view passphrase);
// The signing path of a built request: its path, then "?" (or "&" when the
// path has a query of its own) and the query pairs as name=value with no
// encoding, joined by "&".
std::string signing_path(const http::HttpRequest& request);

// The whole parsed body when "code" is the JSON string "200000" and the
// status is 2xx; else "KUCOIN API Error: [{code}] {msg}" as an HTTP status
// error with the response's status.
Result<json::Value> validate_response(const http::HttpResponse& response);

// The partner settings of broker mode.
struct BrokerAuth {
    std::string partner;
    std::string key;
    std::string name;
};

class KucoinSigner final : public exchange::RequestSigner {
public:
    // The passphrase is signed here, once, when both a secret and a
    // passphrase are given; the caller's passphrase is not kept.
    static Result<KucoinSigner> create(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                       std::optional<std::string> passphrase);

    // A copy with other broker settings (none: broker mode off).
    KucoinSigner with_broker(std::optional<BrokerAuth> broker) const {
        KucoinSigner out = *this;
        out.broker_ = std::move(broker);
        return out;
    }
    const std::optional<BrokerAuth>& broker() const noexcept { return broker_; }

    // (API key, secret, signed passphrase), or "Signed request requires API
    // Key, Secret, and Passphrase." when one is missing.
    Result<std::tuple<std::string_view, std::string_view, std::string_view>> credentials() const;

    // Signs with this timestamp text.
    Status sign_at(http::HttpRequest& request, std::string_view timestamp) const;
    Status sign(http::HttpRequest& request, std::uint64_t timestamp_ms) const override {
        return sign_at(request, std::to_string(timestamp_ms));
    }

private:
    std::optional<std::string> api_key_;
    std::optional<std::string> api_secret_;
    std::optional<std::string> passphrase_;  // signed form
    std::optional<BrokerAuth> broker_;
};

class KucoinResponseValidator final : public exchange::ResponseValidator {
public:
    Result<json::Value> validate(const http::HttpResponse& response) const override {
        return validate_response(response);
    }
};

}  // namespace vorn::exchanges::kucoin::signing
