#pragma once
// Bybit v5 request signing and response checking.
//
// A signed request carries X-BAPI-API-KEY, X-BAPI-TIMESTAMP,
// X-BAPI-RECV-WINDOW, X-BAPI-SIGN-TYPE "2" and X-BAPI-SIGN: the lower-case hex
// HMAC-SHA256, keyed with the API secret, of timestamp + API key + receive
// window + payload, where the payload is the sent query text of a GET and the
// exact body text of any other method.
//
// Bybit reports failures in "retCode" whatever the HTTP status: an answer
// whose retCode is not 0 is an error even when it comes with status 200.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/crypto.hpp"
#include "error/error.hpp"
#include "kit/exchange_http_client.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::bybit {

class BybitSigner final : public exchange::RequestSigner {
public:
    BybitSigner(std::string api_key, std::string api_secret, std::uint64_t recv_window)
        : api_key_(std::move(api_key)), hmac_key_(api_secret), recv_window_(recv_window) {}

    // Signs the request as it stands: its query pairs for a GET (already in
    // the order they are sent), its raw body otherwise.
    Status sign(exchange::HttpRequest& request, std::uint64_t timestamp_ms) const override;

private:
    std::string api_key_;
    crypto::HmacSha256Key hmac_key_;
    std::uint64_t recv_window_;
};

class BybitResponseValidator final : public exchange::ResponseValidator {
public:
    Result<json::Value> validate(const exchange::HttpResponse& response) const override;
};

namespace signing {

// The text that is signed.
std::string prehash(std::uint64_t timestamp_ms, std::string_view api_key, std::uint64_t recv_window,
                    std::string_view payload);
// Lower-case hex HMAC-SHA256 of the prehash text.
Result<std::string> signature(std::string_view api_secret, std::string_view prehash);

// The answer's JSON, or the error it stands for: a retCode other than "0"
// (a string as it is, any other value as its compact JSON) is
// VornError::HttpStatus "Bybit API Error: [{code}] {retMsg}"; then the HTTP
// status must be 2xx.
Result<json::Value> validate_response(const exchange::HttpResponse& response);

// Server time in milliseconds from a /v5/market/time answer: top-level
// "time" (ms), else result.timeNano (ns), else result.timeSecond (s); each an
// unsigned number or a text of digits.
std::optional<std::uint64_t> extract_server_time_ms(const json::Value& body);

}  // namespace signing
}  // namespace vorn::exchanges::bybit
