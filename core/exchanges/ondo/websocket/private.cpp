#include "exchanges/ondo/websocket/private.hpp"

#include <algorithm>
#include <array>

#include "error/text.hpp"
#include "kit/exchange_http_client.hpp"
#include "exchanges/ondo/signing.hpp"
#include "exchanges/ondo/websocket/public.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::ondo::websocket {

namespace {

constexpr std::array<std::string_view, 11> kPrivateChannels = {
    "deposits",         "withdrawals",          "fillsPerps",           "ordersPerps",
    "balancePerps",     "positionsPerps",       "liquidationPerps",     "marginTransfersPerps",
    "ordersSummariesPerps", "fundingPaymentsPerps", "liquidationAnnouncementsPerps"};

json::Value login_message(std::string_view key, std::string_view timestamp, std::string signature) {
    json::Object args;
    args.push_back("key", json::Value(key));
    args.push_back("time", json::Value(timestamp));
    args.push_back("sign", json::Value(std::move(signature)));
    json::Object message;
    message.push_back("op", json::Value("login"));
    message.push_back("args", json::Value(std::move(args)));
    return json::Value(std::move(message));
}

bool is_text(const json::Value& reply, std::string_view member, std::string_view text) {
    const json::Value* v = reply.get(member);
    return v && v->is_string() && v->as_string() == text;
}

}  // namespace

Result<OndoPrivateWebSocket> OndoPrivateWebSocket::create(std::optional<std::string> api_key_id,
                                                          std::optional<std::string> api_secret, Duration timeout) {
    return with_url(std::move(api_key_id), std::move(api_secret), std::string(kDefaultUrl), timeout);
}

Result<OndoPrivateWebSocket> OndoPrivateWebSocket::with_url(std::optional<std::string> api_key_id,
                                                            std::optional<std::string> api_secret, std::string url,
                                                            Duration timeout) {
    if (api_key_id.has_value() != api_secret.has_value()) {
        return fail_message("Ondo private WebSocket requires API key ID and secret together");
    }
    if (!api_key_id) return fail_message("Ondo private WebSocket requires API key credentials");
    if (text::blank(*api_key_id) || text::blank(*api_secret)) {
        return fail_message("Ondo private WebSocket credentials must not be empty");
    }
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    return OndoPrivateWebSocket(ws::connection::WebSocketConnection(std::move(config)), std::move(*api_key_id),
                                std::move(*api_secret));
}

boost::asio::awaitable<Status> OndoPrivateWebSocket::connect() {
    if (authenticated()) co_return Status{};
    // Whatever session is open has not logged in (a login that failed or was
    // cancelled half-way): it is replaced, and its login state with it.
    authenticated_ = false;
    VORN_CO_TRY_VOID(co_await reconnect());
    for (int attempt = 0; attempt < 2; ++attempt) {
        VORN_CO_TRY(timestamp, signing::adjusted_timestamp_ms(offset_));
        const json::Value message =
            login_message(api_key_id_, timestamp, signing::websocket_signature(api_secret_, timestamp));
        VORN_CO_TRY_VOID(co_await connection().send_json(message));
        VORN_CO_TRY(reply, co_await connection().recv_json());
        if (is_text(reply, "type", "loggedIn")) {
            authenticated_ = true;
            co_return Status{};
        }
        if (attempt == 0 && is_text(reply, "type", "error")) {
            const json::Value* msg = reply.get("msg");
            auto now = exchange::unix_timestamp_ms();
            if (msg && msg->is_string() && now) {
                if (auto offset = signing::server_clock_offset_ms(msg->as_string(), *now)) {
                    offset_ = *offset;
                    VORN_CO_TRY_VOID(co_await Stream::close());
                    VORN_CO_TRY_VOID(co_await Stream::connect());
                    continue;
                }
            }
        }
        VORN_CO_TRY_VOID(co_await Stream::close());
        co_return fail(VornError::runtime(fill("Ondo WebSocket login failed: {}", reply.dump())));
    }
    co_return Status{};  // not reached: the second attempt returns
}

boost::asio::awaitable<Status> OndoPrivateWebSocket::close() {
    authenticated_ = false;
    co_return co_await Stream::close();
}

Status OndoPrivateWebSocket::ensure_authenticated() const {
    if (!authenticated()) return fail_message("Ondo private WebSocket is not authenticated; call connect first");
    return {};
}

boost::asio::awaitable<Status> OndoPrivateWebSocket::subscribe(std::string channel,
                                                               std::vector<std::string> markets) {
    VORN_CO_TRY_VOID(ensure_authenticated());
    if (std::find(kPrivateChannels.begin(), kPrivateChannels.end(), channel) == kPrivateChannels.end()) {
        co_return fail_message(fill("unsupported Ondo private channel: {}", channel));
    }
    if (channel == "ordersSummariesPerps" && markets.empty()) {
        co_return fail_message("Ondo ordersSummariesPerps requires at least one market");
    }
    co_return co_await connection().send_json(subscription_message("subscribe", channel, markets));
}

boost::asio::awaitable<Status> OndoPrivateWebSocket::subscribe_cancel_all_orders_after(std::uint64_t timeout_seconds) {
    VORN_CO_TRY_VOID(ensure_authenticated());
    if (timeout_seconds == 0) co_return fail_message("Ondo dead-man timeout_seconds must be positive");
    json::Object message;
    message.push_back("op", json::Value("subscribe"));
    message.push_back("channel", json::Value("cancelAllOrdersAfterPerps"));
    message.push_back("timeout_seconds", json::Value::from_u64(timeout_seconds));
    co_return co_await connection().send_json(json::Value(std::move(message)));
}

boost::asio::awaitable<Status> OndoPrivateWebSocket::ping() {
    json::Object message;
    message.push_back("op", json::Value("ping"));
    co_return co_await connection().send_json(json::Value(std::move(message)));
}

}  // namespace vorn::exchanges::ondo::websocket
