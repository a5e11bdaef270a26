#pragma once
// BingX request signing and the response check.
//
// A signed request carries "timestamp" and "signature" (lower-case hex
// HMAC-SHA256 with the API secret over the parameters sorted by name and
// joined as name=value with "&", nothing encoded) and the key in the header
// "X-BX-APIKEY". Without a JSON body the parameters are the query; with one
// the query pairs are moved into the body object first and the body's
// entries are what is signed.
//
// The response check reads BingX's {"code", "msg"} envelope: a code other
// than "0" is an error even inside an HTTP 200, and it wins over the status.

#include <string>

#include "crypto/crypto.hpp"
#include "error/error.hpp"
#include "kit/exchange_http_client.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::bingx {

// The text BingX expects for one JSON value: null empty, booleans "true" and
// "false", numbers as written, strings without quotes, arrays and objects as
// their compact JSON text.
std::string json_value_string(const json::Value& value);

class BingxSigner final : public exchange::RequestSigner {
public:
    BingxSigner(std::string api_key, std::string api_secret)
        : api_key_(std::move(api_key)), key_(crypto::as_bytes(api_secret)) {}
    Status sign(http::HttpRequest& request, std::uint64_t timestamp_ms) const override;

private:
    std::string api_key_;
    crypto::HmacSha256Key key_;
};

class BingxResponseValidator final : public exchange::ResponseValidator {
public:
    Result<json::Value> validate(const http::HttpResponse& response) const override;
};

}  // namespace vorn::exchanges::bingx
