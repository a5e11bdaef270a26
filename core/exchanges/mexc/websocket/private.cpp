#include "exchanges/mexc/websocket/private.hpp"

#include "crypto/crypto.hpp"
#include "error/text.hpp"
#include "kit/exchange_http_client.hpp"
#include "exchanges/mexc/signing.hpp"
#include "exchanges/mexc/websocket/public.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::mexc::websocket::private_ws {

namespace asio = boost::asio;

Status validate_credential(std::string_view label, std::string_view value) {
    if (text::blank(value)) return fail_message(fill("{} must not be empty.", label));
    return {};
}

Result<std::string> private_ws_url(std::string_view base, std::string_view listen_key) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    if (base.empty()) return fail_message("MEXC WebSocket base URL must not be empty.");
    if (listen_key.empty()) return std::string(base);
    return concat(base, "?listenKey=", listen_key);
}

Result<std::string> extract_listen_key(const json::Value& answer) {
    const json::Object* object = answer.if_object();
    const json::Value* member = object ? object->find("listenKey") : nullptr;
    const std::string* key = member ? member->if_string() : nullptr;
    if (!key || text::blank(*key)) return fail(VornError::decode("MEXC listen key missing."));
    return *key;
}

Result<MexcPrivateWebSocket> MexcPrivateWebSocket::create(std::string api_key, std::string api_secret,
                                                          Duration timeout) {
    return with_urls(std::move(api_key), std::move(api_secret), std::string(kDefaultSpotHttpUrl),
                     std::string(public_ws::kDefaultPublicWsUrl), timeout);
}

Result<MexcPrivateWebSocket> MexcPrivateWebSocket::with_urls(std::string api_key, std::string api_secret,
                                                             std::string spot_http_base_url, std::string ws_base_url,
                                                             Duration timeout) {
    VORN_TRY_VOID(validate_credential("MEXC API key", api_key));
    VORN_TRY_VOID(validate_credential("MEXC API secret", api_secret));
    VORN_TRY(url, private_ws_url(ws_base_url, ""));
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    VORN_TRY(http, http::AsyncHttpClient::create(timeout));
    return MexcPrivateWebSocket(std::move(api_key), std::move(api_secret), std::move(spot_http_base_url),
                                std::move(ws_base_url), timeout, std::move(config), std::move(http));
}

Result<http::HttpRequest> MexcPrivateWebSocket::listen_key_request(http::HttpMethod method,
                                                                   std::optional<std::string_view> key) const {
    VORN_TRY(now, exchange::unix_timestamp_ms());
    http::HttpRequest request(method, spot_http_base_url_, std::string(kListenKeyPath));
    request.set_header("X-MEXC-APIKEY", api_key_);
    Params pairs;
    if (key) pairs.emplace_back("listenKey", std::string(*key));
    pairs.emplace_back("timestamp", std::to_string(now));
    VORN_TRY(signature, signing::spot_signature(api_secret_, signing::encode_params(pairs)));
    pairs.emplace_back("signature", std::move(signature));
    request.query_pairs = std::move(pairs);
    return request;
}

asio::awaitable<Result<json::Value>> MexcPrivateWebSocket::send_listen_key_request(
    http::HttpMethod method, std::optional<std::string_view> key) const {
    VORN_CO_TRY(request, listen_key_request(method, key));
    VORN_CO_TRY(response, co_await http_.execute(std::move(request)));
    co_return signing::validate_response(response);
}

asio::awaitable<Result<std::string>> MexcPrivateWebSocket::connect() {
    VORN_CO_TRY(answer, co_await send_listen_key_request(http::HttpMethod::Post, std::nullopt));
    VORN_CO_TRY(key, extract_listen_key(answer));
    // The key this one replaces is deleted, not left open at the exchange.
    if (listen_key_ && *listen_key_ != key) (void)co_await close_listen_key();
    listen_key_ = key;
    auto opened = [&]() -> asio::awaitable<Status> {
        VORN_CO_TRY(url, private_ws_url(ws_base_url_, key));
        VORN_CO_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout_));
        use(ws::connection::WebSocketConnection(std::move(config)));
        co_return co_await Stream::connect();
    };
    if (auto status = co_await opened(); !status) {
        // A key whose stream never opened is deleted too.
        (void)co_await close_listen_key();
        co_return fail(std::move(status.error()));
    }
    subscriptions_.clear();
    co_return key;
}

asio::awaitable<Result<std::string>> MexcPrivateWebSocket::keep_alive() {
    if (!listen_key_) co_return fail_message("MEXC listen key is missing.");
    VORN_CO_TRY(answer, co_await send_listen_key_request(http::HttpMethod::Put, std::string_view(*listen_key_)));
    if (auto key = extract_listen_key(answer)) co_return std::move(*key);
    co_return *listen_key_;
}

asio::awaitable<Status> MexcPrivateWebSocket::close_listen_key() {
    std::optional<std::string> key = std::move(listen_key_);
    listen_key_.reset();
    if (!key) co_return Status{};
    VORN_CO_TRY_VOID(co_await send_listen_key_request(http::HttpMethod::Delete, std::string_view(*key)));
    co_return Status{};
}

asio::awaitable<Status> MexcPrivateWebSocket::close() {
    Status closed = co_await Stream::close();
    Status deleted = co_await close_listen_key();
    if (!closed) co_return closed;
    co_return deleted;
}

asio::awaitable<Status> MexcPrivateWebSocket::ping() {
    json::Object message;
    message.push_back("method", json::Value("PING"));
    co_return co_await connection().send_json(json::Value(std::move(message)));
}

asio::awaitable<Status> MexcPrivateWebSocket::send_subscription(std::string method, std::vector<std::string> channels) {
    VORN_CO_TRY(plan, public_ws::plan_subscription(std::move(method), channels, subscriptions_, kChannelTexts));
    VORN_CO_TRY_VOID(co_await connection().send_json(plan.message));
    public_ws::apply_subscription(plan, subscriptions_);
    co_return Status{};
}

}  // namespace vorn::exchanges::mexc::websocket::private_ws
