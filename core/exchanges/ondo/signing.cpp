#include "exchanges/ondo/signing.hpp"

#include <limits>

#include "error/text.hpp"
#include "kit/exchange_http_client.hpp"

namespace vorn::exchanges::ondo::signing {

namespace {

constexpr std::uint64_t kMaxI64 = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

}  // namespace

std::string hmac_hex(std::string_view key, std::string_view message) {
    // HMAC-SHA256 takes a key of any length and never fails on text input.
    auto digest = crypto::hmac_sha256_hex(crypto::as_bytes(key), crypto::as_bytes(message));
    return digest ? std::move(*digest) : std::string();
}

Result<std::string> rest_signature(std::string_view secret, std::string_view timestamp, http::HttpMethod method,
                                   std::string_view path, std::optional<std::string_view> body) {
    return rest_signature(crypto::HmacSha256Key(secret), timestamp, method, path, body);
}

Result<std::string> rest_signature(const crypto::HmacSha256Key& key, std::string_view timestamp,
                                   http::HttpMethod method, std::string_view path,
                                   std::optional<std::string_view> body) {
    if (body) {
        if (std::string fault = http::utf8_error(*body); !fault.empty()) {
            return fail_message(fill("Ondo body must be UTF-8: {}", fault));
        }
    }
    std::string text;
    text.reserve(timestamp.size() + 8 + path.size() + (body ? body->size() : 0));
    text += timestamp;
    text += http::method_name(method);
    text += path;
    if (body) text += *body;
    return key.sign_hex(crypto::as_bytes(text));
}

std::string websocket_signature(std::string_view secret, std::string_view timestamp) {
    return hmac_hex(secret, concat(timestamp, kWebSocketLoginWord));
}

Result<std::string> adjusted_timestamp_ms(std::int64_t offset) {
    VORN_TRY(now, exchange::unix_timestamp_ms());
    if (now > kMaxI64) {
        return fail(VornError::runtime(
            fill("invalid Ondo local timestamp: {}", "out of range integral type conversion attempted")));
    }
    std::int64_t sum = 0;
    if (__builtin_add_overflow(static_cast<std::int64_t>(now), offset, &sum) || sum < 0) {
        return fail(VornError::runtime("invalid adjusted Ondo timestamp"));
    }
    return std::to_string(sum);
}

std::optional<std::int64_t> server_clock_offset_ms(std::string_view error_text, std::uint64_t local_ms) {
    constexpr std::string_view kRejection = "timestamp too far";
    constexpr std::string_view kMarker = "current time unixMilli ";
    if (error_text.find(kRejection) == std::string_view::npos) return std::nullopt;
    const std::size_t at = error_text.find(kMarker);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t i = at + kMarker.size();
    std::int64_t server = 0;
    std::size_t digits = 0;
    for (; i < error_text.size() && error_text[i] >= '0' && error_text[i] <= '9'; ++i, ++digits) {
        if (__builtin_mul_overflow(server, 10, &server) ||
            __builtin_add_overflow(server, static_cast<std::int64_t>(error_text[i] - '0'), &server)) {
            return std::nullopt;
        }
    }
    if (digits == 0 || local_ms > kMaxI64) return std::nullopt;
    std::int64_t offset = 0;
    if (__builtin_sub_overflow(server, static_cast<std::int64_t>(local_ms), &offset) ||
        __builtin_sub_overflow(offset, std::int64_t{1000}, &offset)) {
        return std::nullopt;
    }
    return offset;
}

}  // namespace vorn::exchanges::ondo::signing
