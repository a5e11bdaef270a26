#pragma once
// OKX request signing and the OKX answer check: the exchange's RequestSigner
// and ResponseValidator, and the texts they are made of.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "error/error.hpp"
#include "kit/exchange_http_client.hpp"
#include "http/message.hpp"
#include "json/value.hpp"
#include "time/time.hpp"

namespace vorn::exchanges::okx::signing {

// UTC time of a Unix millisecond count as YYYY-MM-DDTHH:MM:SS.mmmZ (the year
// grows past four digits when it has to): the OK-ACCESS-TIMESTAMP text.
inline std::string iso_timestamp(std::uint64_t unix_ms) { return vorn::time::format_timestamp_iso(unix_ms); }

// The query text of the pairs whose value is not empty: name=value joined by
// "&", both sides percent-encoded (letters, digits and "-._~" kept, every
// other byte as %XX), so the URL parser passes it through unchanged and the
// text that is signed is the text that is sent.
std::string query_text(const Params& query);

// The OKX signature: base64 HMAC-SHA256 keyed with the secret over the plain
// concatenation of timestamp, method name, request path (with its query
// text) and body. REST requests and the socket login sign this way.
Result<std::string> signature(std::string_view secret, std::string_view timestamp, std::string_view method,
                              std::string_view request_path, std::string_view body);

// A JSON string's content; any other value's compact JSON text.
std::string json_value_string(const json::Value& value);

// The JSON data of an accepted answer, or the error carrying OKX's code and
// message (also under HTTP status 200).
Result<json::Value> validate_response(const http::HttpResponse& response);

// Signs a built OKX request in place: the OK-ACCESS-* headers over the
// request's method, path (the query is part of it) and raw body.
class OkxSigner final : public exchange::RequestSigner {
public:
    OkxSigner(std::optional<std::string> api_key, std::optional<std::string> secret_key,
              std::optional<std::string> passphrase)
        : api_key_(std::move(api_key)), secret_key_(std::move(secret_key)), passphrase_(std::move(passphrase)) {}

    // (API key, secret, passphrase) when all three are given (empty texts
    // count), else "Signed request requires API Key and Secret and Passphrase."
    Result<std::tuple<std::string_view, std::string_view, std::string_view>> credentials() const;

    // With the timestamp text as given.
    Status sign_at(http::HttpRequest& request, std::string_view timestamp) const;
    Status sign(http::HttpRequest& request, std::uint64_t timestamp_ms) const override {
        return sign_at(request, iso_timestamp(timestamp_ms));
    }

private:
    std::optional<std::string> api_key_;
    std::optional<std::string> secret_key_;
    std::optional<std::string> passphrase_;
};

// validate_response as the client's ResponseValidator.
class OkxResponseValidator final : public exchange::ResponseValidator {
public:
    Result<json::Value> validate(const http::HttpResponse& response) const override {
        return validate_response(response);
    }
};

}  // namespace vorn::exchanges::okx::signing
