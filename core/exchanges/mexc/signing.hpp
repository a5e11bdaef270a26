#pragma once
// MEXC request signatures and the response check.
//
// Spot (/api/v3): the query, form-encoded in order with `timestamp` last,
// signed with HMAC-SHA256 (lower-case hex) and sent with a `signature` pair
// and the key in "X-MEXC-APIKEY". Contract (/api/v1/...): HMAC-SHA256 of
// api_key + request time + parameter text (the sorted query of a GET or
// DELETE, the body text otherwise), in "ApiKey", "Request-Time" and
// "Signature".

#include <string>
#include <string_view>

#include "error/error.hpp"
#include "kit/exchange_http_client.hpp"
#include "http/message.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::mexc::signing {

// application/x-www-form-urlencoded text of the pairs in the order given.
std::string encode_params(const Params& pairs);

// A JSON string's text; any other value as compact JSON.
std::string json_value_string(const json::Value& value);

// Lower-case hex HMAC-SHA256 of the text, keyed with the secret.
Result<std::string> spot_signature(std::string_view secret, std::string_view text);
// Lower-case hex HMAC-SHA256 of api_key + request_time + parameter text.
Result<std::string> contract_signature(std::string_view api_key, std::string_view secret,
                                       std::string_view request_time, std::string_view parameter_text);

// The body as JSON (a decode failure first), the HTTP status, then MEXC's
// "code"/"success" members: a refusal is VornError::HttpStatus with the body
// text "MEXC API Error: [{code}] {message}", also inside an HTTP 200.
Result<json::Value> validate_response(const http::HttpResponse& response);

}  // namespace vorn::exchanges::mexc::signing
