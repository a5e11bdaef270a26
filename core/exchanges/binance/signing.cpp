#include "exchanges/binance/signing.hpp"

#include <limits>

#include "crypto/crypto.hpp"
#include "kit/numbers.hpp"
#include "exchanges/binance/params.hpp"
#include "kit/schema/schema.hpp"

namespace vorn::exchanges::binance {

std::uint64_t TimeOffset::adjust(std::uint64_t now_ms) {
    const auto off = load();
    if (!off) return now_ms;
    // Saturating signed sum without overflow: now fits u64, offset is i64.
    if (*off >= 0) {
        const auto add = static_cast<std::uint64_t>(*off);
        if (now_ms > std::numeric_limits<std::uint64_t>::max() - add) return std::numeric_limits<std::uint64_t>::max();
        return now_ms + add;
    }
    const std::uint64_t sub = static_cast<std::uint64_t>(-(*off + 1)) + 1;
    return now_ms > sub ? now_ms - sub : 0;
}

bool is_json_body_signed_path(std::string_view path) noexcept {
    return path == "/sapi/v1/fiat/deposit" || path == "/sapi/v2/fiat/withdraw";
}

namespace {

bool has_name(const Params& pairs, std::string_view name) {
    for (const auto& p : pairs) {
        if (p.first == name) return true;
    }
    return false;
}

}  // namespace

Status BinanceSigner::sign(exchange::HttpRequest& request, std::uint64_t now_ms) const {
    const std::uint64_t timestamp = offset_->adjust(now_ms);

    Params* list = nullptr;
    if (request.body_empty()) {
        list = &request.query_pairs;
    } else if (auto* form = request.form_body()) {
        list = &form->pairs;
    } else if (request.json_body() && is_json_body_signed_path(request.path)) {
        list = &request.query_pairs;
    } else {
        return fail_message("Binance signed requests require query or form parameters.");
    }

    if (!has_name(*list, "timestamp")) list->emplace_back("timestamp", std::to_string(timestamp));
    if (!has_name(*list, "recvWindow")) list->emplace_back("recvWindow", "5000");
    const bool keep_brackets = request.path == kBracketPath;
    const std::string payload = schema::form(*list, keep_brackets);
    VORN_TRY(signature, hmac_key_.sign_hex(crypto::as_bytes(payload)));
    list->emplace_back("signature", std::move(signature));
    if (keep_brackets) {
        // The exchange verifies this path against the literal-bracket text, so
        // the body goes out exactly as it was signed.
        std::string body = schema::form(*list, true);
        request.set_raw(std::move(body));
        request.set_header("Content-Type", "application/x-www-form-urlencoded");
    }
    request.set_header("X-MBX-APIKEY", api_key_);
    return {};
}

namespace {

// Binance's own success answers: mining reports "code": 0, C2C, Pay, fiat,
// gift cards and alpha report "code": "000000" with "success": true.
bool is_success_code(std::string_view code, const json::Object& obj) {
    if (code == "200") return true;
    if (code == "0" || code == "000000") {
        const auto* success = obj.find("success");
        return !(success && success->is_bool() && !success->as_bool());
    }
    return false;
}

}  // namespace

Result<json::Value> BinanceResponseValidator::validate(const exchange::HttpResponse& response) const {
    VORN_TRY(value, response.json());
    if (const auto* obj = value.if_object()) {
        if (const auto* code_value = obj->find("code")) {
            const std::string code = signing::json_value_string(*code_value);
            if (!is_success_code(code, *obj)) {
                const auto* msg_value = obj->find("msg");
                const std::string msg = msg_value && msg_value->is_string() ? msg_value->as_string() : "Unknown error";
                std::string text = "BINANCE API Error: [" + code + "] " + msg;
                const auto* data = obj->find("data");
                if (data && data->is_object() &&
                    (data->as_object().contains("cancelResult") || data->as_object().contains("newOrderResult"))) {
                    return fail(VornError::http_status_with_data(std::move(text), response.header_list(), *data,
                                                                 response.status));
                }
                return fail(VornError::http_status(std::move(text), response.header_list(), response.status));
            }
        }
    }
    VORN_TRY_VOID(response.ensure_success());
    return value;
}

namespace signing {

std::string json_value_string(const json::Value& v) {
    if (const auto* s = v.if_string()) return *s;
    return v.dump();
}

std::optional<std::uint64_t> extract_server_time_ms(const json::Value& v) {
    const auto* t = v.get("serverTime");
    if (!t) return std::nullopt;
    if (t->is_number()) return t->as_u64();
    if (const auto* s = t->if_string()) {
        auto parsed = exchange::parse_u64(*s);
        if (parsed) return *parsed;
    }
    return std::nullopt;
}

Result<exchange::ValidatedResponse> check_catalog_answer(exchange::HttpResponse response) {
    VORN_TRY_VOID(response.ensure_success());
    VORN_TRY(data, response.json());
    bool refused = false;
    if (const auto* obj = data.if_object()) {
        if (const auto* success = obj->find("success"); success && success->is_bool() && !success->as_bool()) {
            refused = true;
        }
        if (const auto* code = obj->find("code")) {
            const std::string text = json_value_string(*code);
            if (code->is_null() || (text != "0" && text != "200" && text != "000000")) refused = true;
        }
    }
    if (refused) {
        return fail(VornError::http_status_with_data("BINANCE API Error: " + data.dump(), response.header_list(), data,
                                                     response.status));
    }
    return exchange::ValidatedResponse{response.status, std::move(response.headers), std::move(data)};
}

}  // namespace signing
}  // namespace vorn::exchanges::binance
