#pragma once
// Bitget request signing and the answer's envelope check.
//
// A signed request carries ACCESS-KEY, ACCESS-SIGN, ACCESS-TIMESTAMP and
// ACCESS-PASSPHRASE. ACCESS-SIGN is the standard base64 of the HMAC-SHA256,
// keyed with the API secret, of timestamp + METHOD + request path + body,
// where the request path is the path followed by "?" and the query text when
// a query is sent, and the body is the exact text sent (empty without one).
// The signer reads the finished request, so what is signed is what is sent.
//
// Bitget reports failures in "code" whatever the HTTP status: only "00000"
// is success, and the whole envelope is the answer's data.

#include <cstdint>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "kit/exchange_http_client.hpp"
#include "http/message.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::bitget {

class BitgetSigner final : public exchange::RequestSigner {
public:
    BitgetSigner(std::string api_key, std::string api_secret, std::string passphrase)
        : api_key_(std::move(api_key)), api_secret_(std::move(api_secret)), passphrase_(std::move(passphrase)) {}

    // Signs the request as it stands (its query pairs and raw body) and sets
    // the four ACCESS- headers.
    Status sign(exchange::HttpRequest& request, std::uint64_t timestamp_ms) const override;

private:
    std::string api_key_;
    std::string api_secret_;
    std::string passphrase_;
};

class BitgetResponseValidator final : public exchange::ResponseValidator {
public:
    Result<json::Value> validate(const exchange::HttpResponse& response) const override;
};

namespace signing {

// The query text of the pairs, in order, form-encoded (the serialisation the
// transport sends them with).
std::string encode_params(const Params& params);
// timestamp + METHOD + path [+ "?" query] + body; the query joins the path
// with "&" when the path already carries a query of its own.
std::string prehash(std::uint64_t timestamp_ms, http::HttpMethod method, std::string_view path, std::string_view query,
                    std::string_view body);
// Base64 (44 characters) of the HMAC-SHA256 of the prehash text.
Result<std::string> sign(std::uint64_t timestamp_ms, http::HttpMethod method, std::string_view path,
                         std::string_view query, std::string_view body, std::string_view api_secret);
// The whole envelope when its "code" is "00000" and the status is 2xx; any
// other code is VornError::HttpStatus "Bitget API Error: [{code}] {msg}".
Result<json::Value> validate_response(const exchange::HttpResponse& response);

}  // namespace signing
}  // namespace vorn::exchanges::bitget
