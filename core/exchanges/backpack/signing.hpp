#pragma once
// Backpack request signing: an Ed25519 signature (RFC 8032) over a canonical
// text of the instruction, each signing group's pairs sorted by name, the
// millisecond timestamp and the receive window, sent as standard base64; and
// the check that turns an answer into JSON data.

#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/crypto.hpp"
#include "error/error.hpp"
#include "kit/exchange_http_client.hpp"
#include "exchanges/backpack/params.hpp"

namespace vorn::exchanges::backpack::signing {

// The Ed25519 key of an API secret: standard base64 with canonical padding
// of a 32-byte seed. Failures: "invalid Backpack API secret: {}" with the
// codec's reason, which gives an offset but never a character of the secret,
// and "Backpack API secret must decode to 32 bytes, got {}".
Result<crypto::Ed25519Key> decode_signing_key(std::string_view secret);

// application/x-www-form-urlencoded text of the pairs in the order given.
std::string encode_params(const Params& pairs);

// "instruction={}" with no groups; otherwise one "instruction={}&{pairs}"
// part per group (its pairs sorted by name, bytewise and stable), joined by
// "&"; then "&timestamp={}&window={}".
std::string signature_message(std::string_view instruction, const Groups& groups, std::string_view timestamp,
                              std::uint64_t window);

// The base64 Ed25519 signature of the signature message (88 characters).
Result<std::string> signature_header(const crypto::Ed25519Key& key, std::string_view instruction,
                                     const Groups& groups, std::string_view timestamp, std::uint64_t window);

// A status outside 200..299 fails, with the answer's JSON as its data when
// the body is JSON; an accepted body is its JSON, or the body text as a JSON
// string when it is not JSON (an empty body gives ""); only a body that is
// not UTF-8 fails.
class ResponseCheck final : public exchange::ResponseValidator {
public:
    Result<json::Value> validate(const http::HttpResponse& response) const override;
};

}  // namespace vorn::exchanges::backpack::signing
