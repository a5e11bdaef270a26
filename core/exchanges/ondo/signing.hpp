#pragma once
// Ondo signing: a lowercase hexadecimal HMAC-SHA256 with the API secret's
// text as the key, over the timestamp, the method, the request path with its
// query and the body (REST), or over the timestamp and a fixed word (the
// stream login); the signing timestamp corrected by a learned server clock
// offset, and the reading of that offset out of a rejection's text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/crypto.hpp"
#include "error/error.hpp"
#include "http/message.hpp"

namespace vorn::exchanges::ondo::signing {

// The literal the stream login signs after its timestamp.
inline constexpr std::string_view kWebSocketLoginWord = "ondo_perps_ws_login";

// 64 lowercase hexadecimal digits of HMAC-SHA256(key, message).
std::string hmac_hex(std::string_view key, std::string_view message);

// The signature of timestamp + METHOD + path (with "?query") + body. A body
// that is not UTF-8 fails with "Ondo body must be UTF-8: {}".
Result<std::string> rest_signature(std::string_view secret, std::string_view timestamp, http::HttpMethod method,
                                   std::string_view path, std::optional<std::string_view> body);
// The same with the secret prepared once (the client keeps one per secret).
Result<std::string> rest_signature(const crypto::HmacSha256Key& key, std::string_view timestamp,
                                   http::HttpMethod method, std::string_view path,
                                   std::optional<std::string_view> body);

// The stream login's signature of timestamp + "ondo_perps_ws_login".
std::string websocket_signature(std::string_view secret, std::string_view timestamp);

// The local clock plus `offset`, in decimal milliseconds. Failures are
// VornError::Runtime: "invalid Ondo local timestamp: {}" and "invalid
// adjusted Ondo timestamp" (overflow or a time before 1970).
Result<std::string> adjusted_timestamp_ms(std::int64_t offset);

// The offset (server time - local reading - 1000 ms) that a "timestamp too
// far" rejection implies, read from the number after "current time
// unixMilli "; nothing when the text is not such a rejection or the
// arithmetic would overflow.
std::optional<std::int64_t> server_clock_offset_ms(std::string_view error_text, std::uint64_t local_ms);

}  // namespace vorn::exchanges::ondo::signing
