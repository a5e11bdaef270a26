#include "exchanges/hyperliquid/websocket/post.hpp"

#include <algorithm>

#include "error/text.hpp"
#include "exchanges/hyperliquid/websocket/subscriptions.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::hyperliquid::websocket::post {
namespace {

VornError refused(std::string_view reason) { return VornError::message(fill("Hyperliquid WebSocket: {}", reason)); }

constexpr std::string_view kActions[] = {"noop", "order", "cancel", "modify", "twapOrder", "twapCancel", "borrowLend",
                                         "batchModify", "cancelByCloid", "scheduleCancel", "updateLeverage",
                                         "usdClassTransfer", "userSetAbstraction", "agentSetAbstraction",
                                         "updateIsolatedMargin", "reserveRequestWeight"};
constexpr std::string_view kEnvelope[] = {"signature", "vaultAddress", "expiresAfter", "nonce", "action"};

// "0x" and 1 to 64 hexadecimal digits, padded to 64: the exchange's own SDK
// writes r and s without leading zeros.
bool pad_word(json::Value* v) {
    std::string* s = v && v->is_string() ? &v->as_string() : nullptr;
    if (!s || s->size() < 3 || s->size() > 66 || (*s)[0] != '0' || (*s)[1] != 'x') return false;
    for (std::size_t i = 2; i < s->size(); ++i) {
        const char c = (*s)[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    s->insert(2, 66 - s->size(), '0');
    return true;
}

}  // namespace

Result<json::Value> payload(std::uint64_t id, std::string_view request_type, json::Value body) {
    json::Object* o = body.if_object();
    if (!o) return fail(refused("payload must be an object"));
    if (request_type == "info") {
        const json::Value* type = o->find("type");
        if (!type || !type->is_string() || text::trim(type->as_string()).empty()) {
            return fail(refused("info type is required"));
        }
        if (type->as_string() == "explorer") return fail(refused("explorer requests are not supported over WebSocket"));
    } else {
        for (std::size_t i = 0; i < o->size(); ++i) {
            if (std::find(std::begin(kEnvelope), std::end(kEnvelope), o->key(i)) == std::end(kEnvelope)) {
                return fail(refused("unsupported signed action envelope field"));
            }
        }
        const json::Value* action = o->find("action");
        if (!action || !action->is_object()) return fail(refused("action must be an object"));
        const json::Value* type = action->get("type");
        if (!type || !type->is_string()) return fail(refused("action type is required"));
        if (std::find(std::begin(kActions), std::end(kActions), type->as_string()) == std::end(kActions)) {
            return fail(refused("unsupported trading or risk action"));
        }
        const json::Value* nonce = o->find("nonce");
        if (!nonce || !nonce->as_u64()) return fail(refused("nonce must be an unsigned integer"));
        json::Value* signature = o->find("signature");
        if (!signature || !signature->is_object()) return fail(refused("signed action signature is required"));
        if (!pad_word(signature->get("r")) || !pad_word(signature->get("s"))) {
            return fail(refused("signature r and s must be 32-byte hex values"));
        }
        const json::Value* v = signature->get("v");
        const auto vv = v ? v->as_u64() : std::nullopt;
        if (!vv || (*vv != 27 && *vv != 28)) return fail(refused("signature v must be 27 or 28"));
        if (const json::Value* vault = o->find("vaultAddress"); vault && !vault->is_null()) {
            if (!vault->is_string()) return fail(refused("invalid vaultAddress"));
            VORN_TRY_VOID(normalize_user(vault->as_string()));
        }
        if (const json::Value* expires = o->find("expiresAfter"); expires && !expires->is_null() && !expires->as_u64()) {
            return fail(refused("expiresAfter must be an unsigned integer"));
        }
    }
    json::Object request;
    request.push_back("type", json::Value(request_type));
    request.push_back("payload", std::move(body));
    json::Object message;
    message.push_back("method", json::Value("post"));
    message.push_back("id", json::Value::from_u64(id));
    message.push_back("request", json::Value(std::move(request)));
    return json::Value(std::move(message));
}

}  // namespace vorn::exchanges::hyperliquid::websocket::post
