#include "exchanges/mexc/signing.hpp"

#include "crypto/crypto.hpp"
#include "error/text.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::mexc::signing {

std::string encode_params(const Params& pairs) { return url::form_encode_pairs(pairs); }

std::string json_value_string(const json::Value& value) {
    if (const std::string* s = value.if_string()) return *s;
    return value.dump();
}

Result<std::string> spot_signature(std::string_view secret, std::string_view text) {
    return crypto::hmac_sha256_hex(crypto::as_bytes(secret), crypto::as_bytes(text));
}

Result<std::string> contract_signature(std::string_view api_key, std::string_view secret,
                                       std::string_view request_time, std::string_view parameter_text) {
    const std::string message = concat(api_key, request_time, parameter_text);
    return crypto::hmac_sha256_hex(crypto::as_bytes(secret), crypto::as_bytes(message));
}

namespace {

std::string text_or_unknown(const json::Value& value) {
    if (const std::string* s = value.if_string()) return *s;
    return "Unknown error";
}

}  // namespace

Result<json::Value> validate_response(const http::HttpResponse& response) {
    VORN_TRY(data, response.json());
    VORN_TRY_VOID(response.ensure_success());
    const json::Object* object = data.if_object();
    if (!object) return data;
    const json::Value* code = object->find("code");
    const json::Value* success_member = object->find("success");
    const bool* success = success_member ? success_member->if_bool() : nullptr;
    bool good = true;
    if (code) {
        const std::string code_text = json_value_string(*code);
        const bool code_good = code_text == "0" || code_text == "200";
        good = code_good && (!success || *success);
    } else if (success) {
        good = *success;
    }
    if (good) return data;
    std::string message = "Unknown error";
    if (const json::Value* msg = object->find("msg")) {
        message = text_or_unknown(*msg);
    } else if (const json::Value* alt = object->find("message")) {
        message = text_or_unknown(*alt);
    }
    const std::string code_text = code ? json_value_string(*code) : std::string("null");
    return fail(VornError::http_status(fill("MEXC API Error: [{}] {}", code_text, message), response.header_list(),
                                       response.status));
}

}  // namespace vorn::exchanges::mexc::signing
