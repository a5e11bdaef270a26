#include "exchanges/kraken/websocket/private.hpp"

#include <algorithm>
#include <limits>

#include "error/text.hpp"
#include "exchanges/kraken/websocket/public.hpp"
#include "exchanges/kraken/websocket/trading.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kraken::websocket::private_ws {

namespace asio = boost::asio;

Status validate_credential(std::string_view label, std::string_view value) {
    if (text::blank(value)) return fail_message(fill("{} must not be empty.", label));
    return {};
}

Result<std::string> extract_token(const json::Value& data) {
    const json::Value* result = data.get("result");
    const json::Value* token = result ? result->get("token") : nullptr;
    if (!token || !token->is_string() || text::blank(token->as_string())) {
        return fail(VornError::decode("Kraken WebSocket token missing."));
    }
    return token->as_string();
}

Result<std::string> normalize_channel(std::string_view channel) {
    const std::string_view c = text::trim(channel);
    if (c != "level3" && c != "executions" && c != "balances") {
        return fail_message(fill("unsupported Kraken private WebSocket channel: {}", c));
    }
    return std::string(c);
}

Status insert_users(json::Object& extra, const std::optional<std::string>& users) {
    if (!users) return {};
    if (*users != "all") return fail_message("Kraken WebSocket users must be 'all'.");
    extra.push_back("users", json::Value("all"));
    return {};
}

Result<KrakenPrivateWebSocket> KrakenPrivateWebSocket::create(std::string api_key, std::string api_secret,
                                                              Duration timeout,
                                                              std::optional<std::string> spot_http_base_url,
                                                              std::optional<std::string> ws_url) {
    VORN_TRY_VOID(validate_credential("Kraken API key", api_key));
    VORN_TRY_VOID(validate_credential("Kraken API secret", api_secret));
    VORN_TRY(client, KrakenClient::with_base_urls(std::move(api_key), std::move(api_secret), std::nullopt, std::nullopt,
                                                  timeout, spot_http_base_url.value_or(std::string(kSpotBaseUrl)),
                                                  std::string(kFuturesBaseUrl)));
    VORN_TRY(config, ws::connection::WebSocketConfig::create(ws_url.value_or(std::string(kPrivateUrl)), timeout));
    return KrakenPrivateWebSocket(std::move(config), std::move(client));
}

std::uint64_t KrakenPrivateWebSocket::next_request_id() noexcept {
    const std::uint64_t id = next_id_;
    if (next_id_ != std::numeric_limits<std::uint64_t>::max()) ++next_id_;
    return id;
}

asio::awaitable<Result<std::string>> KrakenPrivateWebSocket::fetch_token() {
    std::string path("/0/private/GetWebSocketsToken");
    VORN_CO_TRY(answer, co_await client_.request(HttpMethod::Post, true, std::move(path), {}, std::nullopt, true));
    VORN_CO_TRY(token, extract_token(answer.data));
    token_ = token;
    co_return token;
}

asio::awaitable<Result<std::string>> KrakenPrivateWebSocket::connect() {
    VORN_CO_TRY(token, co_await fetch_token());
    VORN_CO_TRY_VOID(co_await Stream::connect());
    co_return token;
}

asio::awaitable<Result<std::uint64_t>> KrakenPrivateWebSocket::send_private_subscription(
    std::string method, std::string channel, std::optional<json::Object> extra) {
    VORN_CO_TRY(m, public_ws::normalize_method(method));
    VORN_CO_TRY(c, normalize_channel(channel));
    if (!token_) co_return fail_message("Kraken WebSocket token is missing.");
    const std::uint64_t id = next_request_id();
    json::Object params;
    params.push_back("channel", json::Value(c));
    params.push_back("token", json::Value(*token_));
    if (extra) {
        for (std::size_t i = 0; i < extra->size(); ++i) params.insert_or_assign(extra->key(i), extra->value(i));
    }
    json::Object message;
    message.push_back("method", json::Value(m));
    message.push_back("params", json::Value(std::move(params)));
    message.push_back("req_id", json::Value::from_u64(id));
    const json::Value value(std::move(message));
    VORN_CO_TRY_VOID(co_await connection().send_json(value));
    co_return id;
}

asio::awaitable<Result<std::uint64_t>> KrakenPrivateWebSocket::subscribe_executions(
    bool snap_orders, bool snap_trades, bool order_status, bool rebased, bool ratecounter,
    std::optional<std::string> users) {
    json::Object extra;
    extra.push_back("snap_orders", json::Value(snap_orders));
    extra.push_back("snap_trades", json::Value(snap_trades));
    extra.push_back("order_status", json::Value(order_status));
    extra.push_back("rebased", json::Value(rebased));
    extra.push_back("ratecounter", json::Value(ratecounter));
    VORN_CO_TRY_VOID(insert_users(extra, users));
    std::string method("subscribe"), channel("executions");
    co_return co_await send_private_subscription(std::move(method), std::move(channel), std::move(extra));
}

asio::awaitable<Result<std::uint64_t>> KrakenPrivateWebSocket::unsubscribe_executions() {
    std::string method("unsubscribe"), channel("executions");
    co_return co_await send_private_subscription(std::move(method), std::move(channel), std::nullopt);
}

asio::awaitable<Result<std::uint64_t>> KrakenPrivateWebSocket::subscribe_balances(bool snapshot, bool rebased,
                                                                                 std::optional<std::string> users) {
    json::Object extra;
    extra.push_back("snapshot", json::Value(snapshot));
    extra.push_back("rebased", json::Value(rebased));
    VORN_CO_TRY_VOID(insert_users(extra, users));
    std::string method("subscribe"), channel("balances");
    co_return co_await send_private_subscription(std::move(method), std::move(channel), std::move(extra));
}

asio::awaitable<Result<std::uint64_t>> KrakenPrivateWebSocket::unsubscribe_balances() {
    std::string method("unsubscribe"), channel("balances");
    co_return co_await send_private_subscription(std::move(method), std::move(channel), std::nullopt);
}

asio::awaitable<Result<std::uint64_t>> KrakenPrivateWebSocket::level3_subscription(std::string method,
                                                                                  std::vector<std::string> symbols,
                                                                                  std::uint32_t depth,
                                                                                  std::optional<bool> snapshot) {
    if ((depth != 10 && depth != 100 && depth != 1000) || symbols.empty() || symbols.size() > 200) {
        co_return fail_message("Kraken L3 requires 1..=200 symbols and depth 10, 100 or 1000");
    }
    std::vector<std::string> pairs;
    pairs.reserve(symbols.size());
    for (const auto& s : symbols) {
        VORN_CO_TRY(pair, public_ws::normalize_symbol(s));
        pairs.push_back(std::move(pair));
    }
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::string& p = pairs[i];
        const bool one_slash = std::count(p.begin(), p.end(), '/') == 1 && p.front() != '/' && p.back() != '/';
        if (!one_slash || std::find(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(i), p) !=
                              pairs.begin() + static_cast<std::ptrdiff_t>(i)) {
            co_return fail_message("Kraken L3 requires distinct BASE/QUOTE pairs");
        }
    }
    json::Array list;
    for (auto& p : pairs) list.emplace_back(std::move(p));
    json::Object extra;
    extra.push_back("symbol", json::Value(std::move(list)));
    extra.push_back("depth", json::Value::from_u64(depth));
    if (snapshot) extra.push_back("snapshot", json::Value(*snapshot));
    std::string channel("level3");
    co_return co_await send_private_subscription(std::move(method), std::move(channel), std::move(extra));
}

asio::awaitable<Result<std::uint64_t>> KrakenPrivateWebSocket::subscribe_level3(std::vector<std::string> symbols,
                                                                               std::uint32_t depth, bool snapshot) {
    std::string method("subscribe");
    co_return co_await level3_subscription(std::move(method), std::move(symbols), depth, snapshot);
}

asio::awaitable<Result<std::uint64_t>> KrakenPrivateWebSocket::unsubscribe_level3(std::vector<std::string> symbols,
                                                                                 std::uint32_t depth) {
    std::string method("unsubscribe");
    co_return co_await level3_subscription(std::move(method), std::move(symbols), depth, std::nullopt);
}

asio::awaitable<Result<std::uint64_t>> KrakenPrivateWebSocket::ping() {
    const std::uint64_t id = next_request_id();
    json::Object message;
    message.push_back("method", json::Value("ping"));
    message.push_back("req_id", json::Value::from_u64(id));
    const json::Value value(std::move(message));
    VORN_CO_TRY_VOID(co_await connection().send_json(value));
    co_return id;
}

asio::awaitable<Result<std::uint64_t>> KrakenPrivateWebSocket::trade_request(std::string method, json::Value params) {
    VORN_CO_TRY_VOID(trading::validate(method, params));
    if (!token_) co_return fail_message("Kraken WebSocket token is missing; connect first");
    params.as_object().insert_or_assign("token", json::Value(*token_));
    const std::uint64_t id = next_request_id();
    json::Object message;
    message.push_back("method", json::Value(std::move(method)));
    message.push_back("params", std::move(params));
    message.push_back("req_id", json::Value::from_u64(id));
    const json::Value value(std::move(message));
    VORN_CO_TRY_VOID(co_await connection().send_json(value));
    co_return id;
}

}  // namespace vorn::exchanges::kraken::websocket::private_ws
