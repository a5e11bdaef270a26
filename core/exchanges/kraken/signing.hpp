#pragma once
// Kraken REST authentication and error reporting.
//
// Spot ("/0/private/..."): API-Sign is the base64 HMAC-SHA512, keyed with the
// base64-decoded secret, of the request path followed by the raw SHA-256 of
// nonce + POST data (the exact body: the urlencoded form that starts with the
// nonce pair, or the compact JSON that carries it). The header-signed funding
// endpoints sign the same way over the path with its query.
//
// Futures: Authent is the base64 HMAC-SHA512, keyed with the decoded secret,
// of the raw SHA-256 of params text + nonce + path, the path without a
// leading "/derivatives" and without its query.
//
// Nonces are nanoseconds since 1970, strictly increasing across the whole
// process: one atomic shared by every client, spot and futures alike.
//
// Kraken reports failures inside HTTP 200 answers: a non-empty "error"
// (spot) or "result": "error" (futures).

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "kit/exchange_http_client.hpp"
#include "http/message.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::kraken::signing {

// The last nonce handed out in this process (0 before the first).
extern std::atomic<std::uint64_t> LAST_NONCE;

// The next nonce: the larger of the clock in nanoseconds and the last nonce
// plus one. "Kraken nonce overflow" (VornError::Runtime) when the last nonce
// is the largest 64-bit value.
Result<std::uint64_t> next_nonce();
// The same step on any cell, with the clock reading given.
Result<std::uint64_t> next_nonce_after(std::atomic<std::uint64_t>& last, std::uint64_t now_ns);

// The pairs urlencoded in order, a space written "%20".
std::string encode_params(const Params& pairs);

// Base64 HMAC-SHA512 signatures (88 characters). A secret that is not padded
// standard base64 fails with "invalid Kraken API secret: {}" (the decoder's
// reason, which names no character of the secret).
Result<std::string> spot_signature(std::string_view path, std::string_view nonce, std::string_view post_data,
                                   std::string_view secret);
Result<std::string> futures_signature(std::string_view path, std::string_view post_data, std::string_view nonce,
                                      std::string_view secret);

// A JSON string's text; an array's elements joined by ", "; any other value
// as compact JSON.
std::string json_value_string(const json::Value& value);

// The failure a Kraken answer reports, if any.
std::optional<std::string> kraken_error_message(const json::Value& document);

// ensure_success, the body as JSON, then the Kraken failure fields: one found
// is VornError::HttpStatus with the message as its body. The whole document
// on success.
Result<json::Value> validate_response(const http::HttpResponse& response);

class KrakenResponseValidator final : public exchange::ResponseValidator {
public:
    Result<json::Value> validate(const http::HttpResponse& response) const override {
        return validate_response(response);
    }
};

}  // namespace vorn::exchanges::kraken::signing
