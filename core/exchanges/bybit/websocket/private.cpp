#include "exchanges/bybit/websocket/private.hpp"

#include <limits>

#include "crypto/crypto.hpp"
#include "error/text.hpp"
#include "kit/exchange_http_client.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bybit::websocket::private_ws {

namespace {

constexpr std::string_view kTradeOps[] = {"order.create",       "order.amend",       "order.cancel",
                                          "order.create-batch", "order.amend-batch", "order.cancel-batch"};

bool zero_code(const json::Value& code) {
    if (code.is_string()) return code.as_string() == "0";
    return code.is_number() && code.number_text() == "0";
}

}  // namespace

Status validate_credential(std::string_view name, std::string_view value) {
    if (text::blank(value)) return fail_message(fill("{} must not be empty.", name));
    return {};
}

Result<std::string> auth_signature(std::string_view api_secret, std::uint64_t expires_ms) {
    const std::string text = concat("GET/realtime", std::to_string(expires_ms));
    return crypto::hmac_sha256_hex(crypto::as_bytes(api_secret), crypto::as_bytes(text));
}

Status validate_auth_ack(const json::Value& answer) {
    bool accepted = false;
    const json::Value* op = answer.get("op");
    if (op && op->is_string() && op->as_string() == "auth") {
        const json::Value* success = answer.get("success");
        if (success && success->is_bool()) {
            accepted = success->as_bool();
        } else {
            const json::Value* code = answer.get("retCode");
            if (!code) code = answer.get("ret_code");
            if (!code) code = answer.get("code");
            accepted = code && zero_code(*code);
        }
    }
    if (!accepted) return fail(VornError::runtime(fill("Bybit WebSocket auth rejected: {}", answer.dump())));
    return {};
}

Result<std::string> normalize_topic(std::string_view topic) {
    const std::string_view t = text::trim(topic);
    if (t.empty()) return fail_message("Bybit private WebSocket topic must not be empty.");
    for (char c : t) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
        if (!ok) return fail_message(fill("unsupported Bybit private WebSocket topic: {}", t));
    }
    return std::string(t);
}

bool is_trade_url(std::string_view url) noexcept { return url.substr(0, url.find('?')).ends_with("/v5/trade"); }

Result<BybitPrivateWebSocket> BybitPrivateWebSocket::create(std::string api_key, std::string api_secret,
                                                            Duration timeout) {
    return with_url(std::move(api_key), std::move(api_secret), std::string(kPrivateUrl), timeout);
}

Result<BybitPrivateWebSocket> BybitPrivateWebSocket::with_url(std::string api_key, std::string api_secret,
                                                              std::string url, Duration timeout) {
    VORN_TRY_VOID(validate_credential("Bybit API key", api_key));
    VORN_TRY_VOID(validate_credential("Bybit API secret", api_secret));
    const bool trade = is_trade_url(url);
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    return BybitPrivateWebSocket(std::move(config), std::move(api_key), std::move(api_secret), trade);
}

std::string BybitPrivateWebSocket::next_request_id() {
    std::string id = std::to_string(request_counter_);
    if (request_counter_ != std::numeric_limits<std::uint64_t>::max()) ++request_counter_;
    return id;
}

boost::asio::awaitable<Status> BybitPrivateWebSocket::connect() {
    VORN_CO_TRY_VOID(co_await Stream::connect());
    co_return co_await auth();
}

boost::asio::awaitable<Status> BybitPrivateWebSocket::auth() {
    authenticated_ = false;
    VORN_CO_TRY(now, exchange::unix_timestamp_ms());
    const std::uint64_t expires = now + 1000;
    VORN_CO_TRY(signature, auth_signature(api_secret_, expires));
    json::Array args;
    args.emplace_back(api_key_);
    args.push_back(json::Value::from_u64(expires));
    args.emplace_back(std::move(signature));
    json::Object message;
    message.push_back(trade_mode_ ? "reqId" : "req_id", json::Value(next_request_id()));
    message.push_back("op", json::Value("auth"));
    message.push_back("args", json::Value(std::move(args)));
    VORN_CO_TRY_VOID(co_await connection().send_json(json::Value(std::move(message))));
    VORN_CO_TRY(answer, co_await connection().recv_json());
    VORN_CO_TRY_VOID(validate_auth_ack(answer));
    authenticated_ = true;
    co_return Status{};
}

boost::asio::awaitable<Status> BybitPrivateWebSocket::close() {
    authenticated_ = false;
    return Stream::close();
}

boost::asio::awaitable<Result<std::string>> BybitPrivateWebSocket::ping() {
    const std::string id = next_request_id();
    json::Object message;
    message.push_back("req_id", json::Value(id));
    message.push_back("op", json::Value("ping"));
    VORN_CO_TRY_VOID(co_await connection().send_json(json::Value(std::move(message))));
    co_return id;
}

boost::asio::awaitable<Result<std::string>> BybitPrivateWebSocket::send_topics(std::string op,
                                                                               std::vector<std::string> topics) {
    if (topics.empty()) co_return fail_message("at least one Bybit private WebSocket topic is required.");
    if (op != "subscribe" && op != "unsubscribe") co_return fail_message(fill("unsupported Bybit WebSocket operation: {}", op));
    json::Array args;
    for (const auto& t : topics) {
        VORN_CO_TRY(normalized, normalize_topic(t));
        args.emplace_back(std::move(normalized));
    }
    const std::string id = next_request_id();
    json::Object message;
    message.push_back("req_id", json::Value(id));
    message.push_back("op", json::Value(op));
    message.push_back("args", json::Value(std::move(args)));
    VORN_CO_TRY_VOID(co_await connection().send_json(json::Value(std::move(message))));
    co_return id;
}

boost::asio::awaitable<Result<std::string>> BybitPrivateWebSocket::subscribe(std::vector<std::string> topics) {
    if (trade_mode_) {
        co_return fail_message(
            "Bybit trade WebSocket does not support topic subscriptions; use the private stream for order updates.");
    }
    co_return co_await send_topics("subscribe", std::move(topics));
}

boost::asio::awaitable<Result<std::string>> BybitPrivateWebSocket::unsubscribe(std::vector<std::string> topics) {
    if (trade_mode_) co_return fail_message("Bybit trade WebSocket does not support topic subscriptions.");
    co_return co_await send_topics("unsubscribe", std::move(topics));
}

boost::asio::awaitable<Result<std::string>> BybitPrivateWebSocket::send_trade_order(std::string op, json::Value args) {
    VORN_CO_TRY_VOID(input_contracts::validate(args, input_contracts::endpoint("bybit", op, true), "args"));
    if (!trade_mode_ || !authenticated_) co_return fail_message("Bybit trade WebSocket must be connected and authenticated.");
    bool known = false;
    for (auto t : kTradeOps) known = known || t == op;
    if (!known) co_return fail_message(fill("unsupported Bybit trade operation: {}", op));
    if (!args.is_object()) co_return fail_message("Bybit trade order args must be a JSON object.");
    const std::string id = next_request_id();
    VORN_CO_TRY(now, exchange::unix_timestamp_ms());
    json::Object header;
    header.push_back("X-BAPI-TIMESTAMP", json::Value(std::to_string(now)));
    json::Array list;
    list.push_back(std::move(args));
    json::Object message;
    message.push_back("reqId", json::Value(id));
    message.push_back("header", json::Value(std::move(header)));
    message.push_back("op", json::Value(op));
    message.push_back("args", json::Value(std::move(list)));
    VORN_CO_TRY_VOID(co_await connection().send_json(json::Value(std::move(message))));
    co_return id;
}

}  // namespace vorn::exchanges::bybit::websocket::private_ws
