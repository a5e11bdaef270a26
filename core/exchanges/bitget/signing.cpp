#include "exchanges/bitget/signing.hpp"

#include "crypto/crypto.hpp"
#include "error/text.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::bitget {

Status BitgetSigner::sign(exchange::HttpRequest& request, std::uint64_t timestamp_ms) const {
    const std::string query = signing::encode_params(request.query_pairs);
    std::string body;
    if (const auto* raw = request.raw_body()) body = http::utf8_lossy(raw->bytes);
    VORN_TRY(signature, signing::sign(timestamp_ms, request.method, request.path, query, body, api_secret_));
    request.set_header("ACCESS-KEY", api_key_);
    request.set_header("ACCESS-SIGN", std::move(signature));
    request.set_header("ACCESS-TIMESTAMP", std::to_string(timestamp_ms));
    request.set_header("ACCESS-PASSPHRASE", passphrase_);
    return {};
}

Result<json::Value> BitgetResponseValidator::validate(const exchange::HttpResponse& response) const {
    return signing::validate_response(response);
}

namespace signing {

std::string encode_params(const Params& params) { return url::form_encode_pairs(params); }

std::string prehash(std::uint64_t timestamp_ms, http::HttpMethod method, std::string_view path, std::string_view query,
                    std::string_view body) {
    std::string text = std::to_string(timestamp_ms);
    text += http::method_name(method);
    text += path;
    if (!query.empty()) {
        text += path.find('?') == std::string_view::npos ? '?' : '&';
        text += query;
    }
    text += body;
    return text;
}

Result<std::string> sign(std::uint64_t timestamp_ms, http::HttpMethod method, std::string_view path,
                         std::string_view query, std::string_view body, std::string_view api_secret) {
    const std::string text = prehash(timestamp_ms, method, path, query, body);
    return crypto::hmac_sha256_base64(crypto::as_bytes(api_secret), crypto::as_bytes(text));
}

namespace {

// A member's text: a JSON string as it is, any other value as compact JSON.
std::string code_text(const json::Value& body) {
    const json::Object* object = body.if_object();
    const json::Value* code = object ? object->find("code") : nullptr;
    if (!code) return {};
    if (const std::string* s = code->if_string()) return *s;
    return code->dump();
}

std::string_view message_text(const json::Value& body) {
    const json::Object* object = body.if_object();
    if (!object) return "Unknown error";
    const json::Value* msg = object->find("msg");
    if (!msg) msg = object->find("message");
    const std::string* text = msg ? msg->if_string() : nullptr;
    return text ? std::string_view(*text) : std::string_view("Unknown error");
}

}  // namespace

Result<json::Value> validate_response(const exchange::HttpResponse& response) {
    VORN_TRY(body, response.json());
    const std::string code = code_text(body);
    if (code != "00000") {
        return fail(VornError::http_status(fill("Bitget API Error: [{}] {}", code, message_text(body)),
                                           response.header_list(), response.status));
    }
    VORN_TRY_VOID(response.ensure_success());
    return body;
}

}  // namespace signing
}  // namespace vorn::exchanges::bitget
