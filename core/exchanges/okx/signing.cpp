#include "exchanges/okx/signing.hpp"

#include "crypto/crypto.hpp"

namespace vorn::exchanges::okx::signing {

namespace {

void encode_component(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (unsigned char c : s) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
}

std::string_view kind_name(json::Type t) {
    switch (t) {
        case json::Type::Null: return "null";
        case json::Type::Bool: return "bool";
        case json::Type::Number: return "number";
        case json::Type::String: return "string";
        case json::Type::Array: return "array";
        case json::Type::Object: return "object";
    }
    return "unknown";
}

}  // namespace

std::string query_text(const Params& query) {
    std::string out;
    for (const auto& [name, value] : query) {
        if (value.empty()) continue;
        if (!out.empty()) out.push_back('&');
        encode_component(out, name);
        out.push_back('=');
        encode_component(out, value);
    }
    return out;
}

Result<std::string> signature(std::string_view secret, std::string_view timestamp, std::string_view method,
                              std::string_view request_path, std::string_view body) {
    std::string prehash;
    prehash.reserve(timestamp.size() + method.size() + request_path.size() + body.size());
    prehash += timestamp;
    prehash += method;
    prehash += request_path;
    prehash += body;
    return crypto::hmac_sha256_base64(crypto::as_bytes(secret), crypto::as_bytes(prehash));
}

Result<std::tuple<std::string_view, std::string_view, std::string_view>> OkxSigner::credentials() const {
    if (!api_key_ || !secret_key_ || !passphrase_) {
        return fail_message("Signed request requires API Key and Secret and Passphrase.");
    }
    return std::tuple<std::string_view, std::string_view, std::string_view>(*api_key_, *secret_key_, *passphrase_);
}

Status OkxSigner::sign_at(http::HttpRequest& request, std::string_view timestamp) const {
    VORN_TRY(creds, credentials());
    auto [key, secret, passphrase] = creds;
    const auto* raw = request.raw_body();
    VORN_TRY(sig, signature(secret, timestamp, http::method_name(request.method), request.path,
                            raw ? std::string_view(raw->bytes) : std::string_view()));
    request.set_header("OK-ACCESS-KEY", std::string(key));
    request.set_header("OK-ACCESS-SIGN", std::move(sig));
    request.set_header("OK-ACCESS-TIMESTAMP", std::string(timestamp));
    request.set_header("OK-ACCESS-PASSPHRASE", std::string(passphrase));
    return {};
}

std::string json_value_string(const json::Value& value) {
    if (const auto* s = value.if_string()) return *s;
    return value.dump();
}

Result<json::Value> validate_response(const http::HttpResponse& response) {
    VORN_TRY(data, response.json());
    const auto* object = data.if_object();
    if (object == nullptr) {
        return fail(VornError::http_status("Unexpected response type: " + std::string(kind_name(data.type())),
                                           response.header_list(), response.status));
    }
    const json::Value* code_value = object->find("code");
    std::string code = code_value ? json_value_string(*code_value) : std::string("0");
    if (code != "0") {
        const json::Value* msg_value = object->find("msg");
        std::string message = msg_value ? json_value_string(*msg_value) : std::string("Unknown error");
        if (const json::Value* items = object->find("data")) {
            if (const auto* array = items->if_array(); array && !array->empty()) {
                if (const auto* first = array->front().if_object()) {
                    if (const auto* s_code = first->find("sCode")) {
                        if (auto text = json_value_string(*s_code); !text.empty()) code = std::move(text);
                    }
                    if (const auto* s_msg = first->find("sMsg")) {
                        if (auto text = json_value_string(*s_msg); !text.empty()) message = std::move(text);
                    }
                }
            }
        }
        return fail(VornError::http_status("OKX API Error: [" + code + "] " + message, response.header_list(),
                                           response.status));
    }
    VORN_TRY_VOID(response.ensure_success());
    return data;
}

}  // namespace vorn::exchanges::okx::signing
