#include "exchanges/bybit/signing.hpp"

#include "crypto/crypto.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "http/message.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::bybit {

Status BybitSigner::sign(exchange::HttpRequest& request, std::uint64_t timestamp_ms) const {
    std::string payload;
    if (request.method == http::HttpMethod::Get) {
        payload = url::form_encode_pairs(request.query_pairs);
    } else if (const auto* raw = request.raw_body()) {
        payload = http::utf8_lossy(raw->bytes);
    }
    const std::string text = signing::prehash(timestamp_ms, api_key_, recv_window_, payload);
    VORN_TRY(sig, hmac_key_.sign_hex(crypto::as_bytes(text)));
    request.set_header("X-BAPI-API-KEY", api_key_);
    request.set_header("X-BAPI-SIGN", std::move(sig));
    request.set_header("X-BAPI-SIGN-TYPE", "2");
    request.set_header("X-BAPI-TIMESTAMP", std::to_string(timestamp_ms));
    request.set_header("X-BAPI-RECV-WINDOW", std::to_string(recv_window_));
    return {};
}

Result<json::Value> BybitResponseValidator::validate(const exchange::HttpResponse& response) const {
    return signing::validate_response(response);
}

namespace signing {

std::string prehash(std::uint64_t timestamp_ms, std::string_view api_key, std::uint64_t recv_window,
                    std::string_view payload) {
    return concat(std::to_string(timestamp_ms), api_key, std::to_string(recv_window), payload);
}

Result<std::string> signature(std::string_view api_secret, std::string_view prehash) {
    return crypto::hmac_sha256_hex(crypto::as_bytes(api_secret), crypto::as_bytes(prehash));
}

Result<json::Value> validate_response(const exchange::HttpResponse& response) {
    VORN_TRY(body, response.json());
    std::string code = "0";
    if (const json::Object* object = body.if_object()) {
        if (const json::Value* rc = object->find("retCode")) code = rc->is_string() ? rc->as_string() : rc->dump();
    }
    if (code != "0") {
        const json::Value* msg = body.get("retMsg");
        const std::string_view text = msg && msg->is_string() ? std::string_view(msg->as_string()) : "Unknown error";
        return fail(VornError::http_status(fill("Bybit API Error: [{}] {}", code, text), response.header_list(),
                                           response.status));
    }
    VORN_TRY_VOID(response.ensure_success());
    return body;
}

namespace {

// An unsigned JSON number, or a text of digits with an optional "+".
std::optional<std::uint64_t> unsigned_value(const json::Value* v) {
    if (!v) return std::nullopt;
    if (v->is_number()) return v->as_u64();
    if (v->is_string()) {
        auto n = exchange::parse_u64(v->as_string());
        if (n) return *n;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> extract_server_time_ms(const json::Value& body) {
    if (auto t = unsigned_value(body.get("time"))) return t;
    const json::Value* result = body.get("result");
    if (!result || !result->is_object()) return std::nullopt;
    if (auto ns = unsigned_value(result->get("timeNano"))) return *ns / 1'000'000;
    if (auto s = unsigned_value(result->get("timeSecond"))) return *s * 1000;
    return std::nullopt;
}

}  // namespace signing
}  // namespace vorn::exchanges::bybit
