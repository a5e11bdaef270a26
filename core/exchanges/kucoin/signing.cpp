#include "exchanges/kucoin/signing.hpp"

#include "crypto/crypto.hpp"
#include "error/text.hpp"

namespace vorn::exchanges::kucoin::signing {

Result<std::string> request_signature(std::string_view secret, std::string_view timestamp, http::HttpMethod method,
                                      std::string_view path, std::string_view body) {
    const std::string prehash = concat(timestamp, http::method_name(method), path, http::utf8_lossy(body));
    return crypto::hmac_sha256_base64(crypto::as_bytes(secret), crypto::as_bytes(prehash));
}

Result<std::string> passphrase_signature(std::string_view secret, std::string_view passphrase) {
    return crypto::hmac_sha256_base64(crypto::as_bytes(secret), crypto::as_bytes(passphrase));
}

std::string signing_path(const http::HttpRequest& request) {
    std::string out = request.path;
    bool first = true;
    for (const auto& [name, value] : request.query_pairs) {
        if (first) out.push_back(out.find('?') == std::string::npos ? '?' : '&');
        else out.push_back('&');
        first = false;
        out += name;
        out.push_back('=');
        out += value;
    }
    return out;
}

Result<json::Value> validate_response(const http::HttpResponse& response) {
    VORN_TRY(data, response.json());
    const json::Object* object = data.if_object();
    const json::Value* code = object ? object->find("code") : nullptr;
    if (code && code->is_string() && code->as_string() == "200000") {
        VORN_TRY_VOID(response.ensure_success());
        return data;
    }
    std::string code_text = "Unknown";
    if (code) code_text = code->is_string() ? code->as_string() : code->dump();
    std::string message = "Unknown error";
    if (const json::Value* msg = object ? object->find("msg") : nullptr; msg && msg->is_string()) {
        message = msg->as_string();
    }
    return fail(VornError::http_status(vorn::fill("KUCOIN API Error: [{}] {}", code_text, message), response.header_list(),
                                       response.status));
}

Result<KucoinSigner> KucoinSigner::create(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                          std::optional<std::string> passphrase) {
    KucoinSigner out;
    if (api_secret && passphrase) {
        VORN_TRY(signed_passphrase, passphrase_signature(*api_secret, *passphrase));
        out.passphrase_ = std::move(signed_passphrase);
    }
    out.api_key_ = std::move(api_key);
    out.api_secret_ = std::move(api_secret);
    return out;
}

Result<std::tuple<std::string_view, std::string_view, std::string_view>> KucoinSigner::credentials() const {
    if (!api_key_ || !api_secret_ || !passphrase_) {
        return fail_message("Signed request requires API Key, Secret, and Passphrase.");
    }
    return std::tuple<std::string_view, std::string_view, std::string_view>(*api_key_, *api_secret_, *passphrase_);
}

Status KucoinSigner::sign_at(http::HttpRequest& request, std::string_view timestamp) const {
    VORN_TRY(creds, credentials());
    auto [key, secret, passphrase] = creds;
    const auto* raw = request.raw_body();
    VORN_TRY(sig, request_signature(secret, timestamp, request.method, signing_path(request),
                                    raw ? std::string_view(raw->bytes) : std::string_view()));
    request.set_header("KC-API-KEY", std::string(key));
    request.set_header("KC-API-SIGN", std::move(sig));
    request.set_header("KC-API-TIMESTAMP", std::string(timestamp));
    request.set_header("KC-API-PASSPHRASE", std::string(passphrase));
    request.set_header("KC-API-KEY-VERSION", "2");
    if (broker_) {
        VORN_TRY(partner_sign, crypto::hmac_sha256_base64(crypto::as_bytes(broker_->key),
                                                          crypto::as_bytes(concat(timestamp, broker_->partner, key))));
        request.set_header("KC-API-PARTNER", broker_->partner);
        request.set_header("KC-API-PARTNER-SIGN", std::move(partner_sign));
        request.set_header("KC-BROKER-NAME", broker_->name);
        request.set_header("KC-API-PARTNER-VERIFY", "true");
    }
    return {};
}

}  // namespace vorn::exchanges::kucoin::signing
