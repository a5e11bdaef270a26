#include "exchanges/bingx/websocket/private.hpp"

#include "error/text.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::bingx::websocket {

namespace {

// The debug notation of a JSON value: Null, Bool(true), Number(5),
// String("text"), Array [..], Object {"key": value, ..}.
void debug_to(std::string& out, const json::Value& v) {
    switch (v.type()) {
        case json::Type::Null: out += "Null"; return;
        case json::Type::Bool: out += v.as_bool() ? "Bool(true)" : "Bool(false)"; return;
        case json::Type::Number: out += concat("Number(", v.number_text(), ")"); return;
        case json::Type::String: out += concat("String(", json::Value(v.as_string()).dump(), ")"); return;
        case json::Type::Array: {
            out += "Array [";
            bool first = true;
            for (const auto& e : v.as_array()) {
                if (!first) out += ", ";
                first = false;
                debug_to(out, e);
            }
            out += "]";
            return;
        }
        case json::Type::Object: {
            out += "Object {";
            bool first = true;
            v.as_object().for_each([&](const std::string& key, const json::Value& value) {
                if (!first) out += ", ";
                first = false;
                out += json::Value(key).dump();
                out += ": ";
                debug_to(out, value);
            });
            out += "}";
            return;
        }
    }
}

}  // namespace

Result<std::string> extract_listen_key(const json::Value& data) {
    if (const json::Object* o = data.if_object()) {
        if (const json::Value* key = o->find("listenKey"); key && key->is_string() && !text::blank(key->as_string())) {
            return key->as_string();
        }
    }
    std::string shown;
    debug_to(shown, data);
    return fail(VornError::decode(concat("BingX listen key response did not include listenKey: ", shown)));
}

Result<std::string> validate_listen_key(std::string_view key) {
    const std::string_view t = text::trim(key);
    if (t.empty()) return fail_message("BingX listen key must not be empty.");
    if (t.find('/') != std::string_view::npos || t.find('\\') != std::string_view::npos) {
        return fail_message("BingX listen key must not contain path separators.");
    }
    return std::string(t);
}

std::string private_stream_url(std::string_view base_url, std::string_view listen_key) {
    std::string_view base = text::trim(base_url);
    while (base.ends_with('/')) base.remove_suffix(1);
    // Encoded, so that no character of the key can end the query or start
    // another parameter or a fragment.
    return concat(base, "?listenKey=", url::form_encode(listen_key));
}

Result<BingxPrivateWebSocket> BingxPrivateWebSocket::with_urls_and_market(std::string api_key, std::string api_secret,
                                                                          std::chrono::nanoseconds timeout,
                                                                          std::string http_base_url,
                                                                          std::string ws_base_url, Market market) {
    if (text::blank(api_key)) return fail_message("BingX API key must not be empty.");
    if (text::blank(api_secret)) return fail_message("BingX API secret must not be empty.");
    VORN_TRY(client, BingxClient::with_base_url(std::move(api_key), std::move(api_secret), timeout,
                                                std::move(http_base_url)));
    std::string_view base = text::trim(ws_base_url);
    while (base.ends_with('/')) base.remove_suffix(1);
    if (base.empty()) return fail_message("BingX private WebSocket base URL must not be empty.");
    return BingxPrivateWebSocket(std::move(client), std::string(base), timeout, market == Market::Swap);
}

boost::asio::awaitable<Status> BingxPrivateWebSocket::delete_key(std::string key) const {
    Params params;
    params.emplace_back("listen_key", std::move(key));
    auto deleted = co_await client_.private_request("close_listen_key", std::move(params));
    if (!deleted) co_return fail(std::move(deleted.error()));
    co_return Status{};
}

boost::asio::awaitable<Status> BingxPrivateWebSocket::open(std::string key, bool owned) {
    VORN_CO_TRY(checked, validate_listen_key(key));
    VORN_CO_TRY(config, ws::connection::WebSocketConfig::create(private_stream_url(ws_base_url_, checked), timeout_));
    ws::connection::WebSocketConnection connection(std::move(config));
    HeaderList headers;
    headers.emplace_back("Accept-Encoding", "gzip");
    VORN_CO_TRY_VOID(co_await connection.connect_with_headers(std::move(headers)));
    use(std::move(connection));
    std::optional<std::string> abandoned;
    if (listen_key_ && key_owned_ && *listen_key_ != checked) abandoned = std::move(listen_key_);
    listen_key_ = std::move(checked);
    key_owned_ = owned;
    // The key this socket obtained earlier is no longer used: delete it. The
    // new stream is up either way, so the outcome is not reported.
    if (abandoned) (void)co_await delete_key(std::move(*abandoned));
    co_return Status{};
}

BingxPrivateWebSocket::Id BingxPrivateWebSocket::connect() {
    if (is_connected() && listen_key_) co_return *listen_key_;
    VORN_CO_TRY(reply, co_await client_.private_request("get_listen_key", {}));
    VORN_CO_TRY(key, extract_listen_key(reply.data));
    auto opened = co_await open(key, true);
    if (!opened) {
        // The key was issued for this connect alone: delete it rather than
        // leave it open. The connect's own error is what is reported.
        (void)co_await delete_key(key);
        co_return fail(std::move(opened.error()));
    }
    co_return key;
}

boost::asio::awaitable<Status> BingxPrivateWebSocket::connect_with_listen_key(std::string listen_key) {
    return open(std::move(listen_key), false);
}

BingxPrivateWebSocket::Id BingxPrivateWebSocket::keep_alive() {
    if (!listen_key_) co_return fail_message("BingX listen key is not available; call connect first.");
    const std::string key = *listen_key_;
    Params params;
    params.emplace_back("listen_key", key);
    VORN_CO_TRY_VOID(co_await client_.private_request("keep_alive_listen_key", std::move(params)));
    co_return key;
}

boost::asio::awaitable<Status> BingxPrivateWebSocket::close() {
    Status closed;
    if (has_connection()) closed = co_await connection().close();
    drop_connection();
    std::optional<std::string> key = std::move(listen_key_);
    listen_key_.reset();
    key_owned_ = false;
    Status deleted;
    if (key) deleted = co_await delete_key(std::move(*key));
    if (!closed) co_return closed;
    co_return deleted;
}

boost::asio::awaitable<Status> BingxPrivateWebSocket::ping() {
    if (!has_connection()) co_return fail_message(ws::connection::kNotConnected);
    co_return co_await connection().send_text("Ping");
}

Status BingxPrivateWebSocket::ensure_spot_subscription() const {
    if (swap_) return fail_message("BingX swap private streams are pushed automatically and do not accept subscriptions");
    return {};
}

BingxPrivateWebSocket::Id BingxPrivateWebSocket::send_subscription(std::string req_type, std::string data_type) {
    if (req_type != "sub" && req_type != "unsub") {
        co_return fail_message(concat("unsupported BingX WebSocket reqType: ", req_type));
    }
    std::string id = take_id(counter_);
    VORN_CO_TRY(normalized, normalize_data_type(data_type));
    if (!has_connection()) co_return fail_message(ws::connection::kNotConnected);
    VORN_CO_TRY_VOID(co_await connection().send_json(subscription(id, req_type, normalized)));
    co_return id;
}

BingxPrivateWebSocket::Id BingxPrivateWebSocket::subscribe(std::string data_type) {
    VORN_CO_TRY_VOID(ensure_spot_subscription());
    co_return co_await send_subscription("sub", std::move(data_type));
}

BingxPrivateWebSocket::Id BingxPrivateWebSocket::unsubscribe(std::string data_type) {
    VORN_CO_TRY_VOID(ensure_spot_subscription());
    co_return co_await send_subscription("unsub", std::move(data_type));
}

std::optional<std::string> BingxPrivateWebSocket::try_recv() {
    return events_.try_take();
}

boost::asio::awaitable<Status> BingxPrivateWebSocket::wait_message() {
    if (!has_connection()) co_return fail_message(ws::connection::kNotConnected);
    co_return co_await events_.wait(connection());
}

boost::asio::awaitable<Result<std::string>> BingxPrivateWebSocket::recv() {
    VORN_CO_TRY_VOID(co_await wait_message());
    co_return *events_.try_take();
}

}  // namespace vorn::exchanges::bingx::websocket
