#include "exchanges/bitget/websocket/private.hpp"

#include "crypto/crypto.hpp"
#include "error/text.hpp"
#include "kit/exchange_http_client.hpp"
#include "exchanges/bitget/websocket/trading.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bitget::websocket::private_ws {

namespace {

bool letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

Status validate_credential(std::string_view name, std::string_view value) {
    if (text::blank(value)) return fail_message(fill("{} must not be empty.", name));
    return {};
}

std::string websocket_timestamp(std::uint64_t timestamp_ms) { return std::to_string(timestamp_ms / 1000); }

Result<std::string> login_signature(std::string_view api_secret, std::string_view timestamp) {
    const std::string text = concat(timestamp, "GET", "/user/verify");
    return crypto::hmac_sha256_base64(crypto::as_bytes(api_secret), crypto::as_bytes(text));
}

Status validate_login_ack(const json::Value& reply) {
    const json::Value* event = reply.get("event");
    const json::Value* code = reply.get("code");
    std::optional<std::string> code_text;
    if (code && code->is_number()) code_text = code->number_text();
    if (code && code->is_string()) code_text = code->as_string();
    const bool accepted = event && event->is_string() && event->as_string() == "login" &&
                          (code_text == "0" || code_text == "00000");
    if (!accepted) return fail(VornError::runtime(fill("Bitget WebSocket login rejected: {}", reply.dump())));
    return {};
}

Result<std::string> normalize_inst_type(std::string_view text) {
    std::string t = text::ascii_upper(text::trim(text));
    if (t == "SPOT" || t == "MARGIN" || t == "USDT-FUTURES" || t == "COIN-FUTURES" || t == "USDC-FUTURES" || t == "UTA") {
        return t;
    }
    if (t == "MIX" || t == "SWAP" || t == "FUTURES") return std::string("USDT-FUTURES");
    return fail_message(fill("unsupported Bitget WebSocket instrument type: {}", t));
}

Result<std::string> normalize_channel(std::string_view text) {
    const std::string_view t = text::trim(text);
    if (t.empty()) return fail_message("Bitget private WebSocket channel must not be empty.");
    for (char c : t) {
        if (!letter(c) && !digit(c) && c != '_' && c != '-') {
            return fail_message(fill("unsupported Bitget private WebSocket channel: {}", t));
        }
    }
    return std::string(t);
}

Result<std::string> normalize_inst_id(std::string_view text) {
    const std::string_view t = text::trim(text);
    if (t.empty()) return fail_message("Bitget instrument ID must not be empty.");
    for (char c : t) {
        if (!letter(c) && !digit(c)) return fail_message(fill("unsupported Bitget instrument ID: {}", t));
    }
    if (text::ascii_iequals(t, "default")) return std::string("default");
    return text::ascii_upper(t);
}

Result<std::string> normalize_coin(std::string_view text) {
    const std::string_view t = text::trim(text);
    if (t.empty()) return fail_message("Bitget coin must not be empty.");
    for (char c : t) {
        if (!letter(c)) return fail_message(fill("unsupported Bitget coin: {}", t));
    }
    if (text::ascii_iequals(t, "default")) return std::string("default");
    return text::ascii_upper(t);
}

bool is_uta_inst_type(std::string_view text) noexcept {
    const std::string_view t = text::trim(text);
    return text::ascii_iequals(t, "UTA");
}

Result<BitgetPrivateWebSocketArg> BitgetPrivateWebSocketArg::with_filters(std::string_view inst_type,
                                                                          std::string_view channel,
                                                                          std::optional<std::string_view> inst_id,
                                                                          std::optional<std::string_view> coin) {
    BitgetPrivateWebSocketArg arg;
    VORN_TRY(type, normalize_inst_type(inst_type));
    VORN_TRY(name, normalize_channel(channel));
    if (inst_id) {
        VORN_TRY(id, normalize_inst_id(*inst_id));
        arg.inst_id_ = std::move(id);
    }
    if (coin) {
        VORN_TRY(c, normalize_coin(*coin));
        arg.coin_ = std::move(c);
    }
    const bool has_id = arg.inst_id_.has_value();
    const bool has_coin = arg.coin_.has_value();
    if (type == "UTA") {
        if (has_id || has_coin) {
            return fail_message(
                "Bitget UTA private topics cover all products and do not support instId or coin filters.");
        }
    } else if (name == "orders" && type == "SPOT" && !has_id) {
        return fail_message("Bitget spot orders channel requires an instId or default.");
    } else if (name == "equity" && (type == "SPOT" || has_id || has_coin)) {
        return fail_message("Bitget equity channel supports futures instrument types without filters.");
    } else if (name == "account" && arg.coin_ != "default") {
        return fail_message("Bitget classic account channel requires coin=default.");
    } else if (name == "positions" && (type == "SPOT" || arg.inst_id_ != "default" || has_coin)) {
        return fail_message("Bitget futures positions channel requires instId=default and does not support a coin filter.");
    }
    arg.inst_type_ = std::move(type);
    arg.channel_ = std::move(name);
    return arg;
}

json::Value BitgetPrivateWebSocketArg::to_json() const {
    json::Object out;
    if (inst_type_ == "UTA") {
        out.push_back("instType", json::Value("UTA"));
        out.push_back("topic", json::Value(channel_));
        return json::Value(std::move(out));
    }
    out.push_back("instType", json::Value(inst_type_));
    out.push_back("channel", json::Value(channel_));
    if (inst_id_) out.push_back("instId", json::Value(*inst_id_));
    if (coin_) out.push_back("coin", json::Value(*coin_));
    return json::Value(std::move(out));
}

Result<json::Value> subscription_payload(std::string_view op, bool uta_v3,
                                         const std::vector<BitgetPrivateWebSocketArg>& args) {
    json::Array list;
    for (const auto& arg : args) {
        const bool uta = arg.inst_type() == "UTA";
        if (uta_v3 && !uta) return fail_message("Bitget UTA V3 private WebSocket only accepts instType=UTA topics.");
        if (!uta_v3 && uta) {
            return fail_message("Bitget instType=UTA topics require the UTA V3 private WebSocket (/v3/ws/private).");
        }
        list.push_back(arg.to_json());
    }
    json::Object message;
    message.push_back("op", json::Value(op));
    message.push_back("args", json::Value(std::move(list)));
    return json::Value(std::move(message));
}

bool is_uta_url(std::string_view url) noexcept { return url.substr(0, url.find('?')).ends_with("/v3/ws/private"); }

Result<BitgetPrivateWebSocket> BitgetPrivateWebSocket::create(std::string api_key, std::string api_secret,
                                                              std::string passphrase, Duration timeout) {
    return with_url(std::move(api_key), std::move(api_secret), std::move(passphrase), std::string(kPrivateUrl), timeout);
}

Result<BitgetPrivateWebSocket> BitgetPrivateWebSocket::with_url(std::string api_key, std::string api_secret,
                                                                std::string passphrase, std::string url,
                                                                Duration timeout) {
    VORN_TRY_VOID(validate_credential("Bitget API key", api_key));
    VORN_TRY_VOID(validate_credential("Bitget API secret", api_secret));
    VORN_TRY_VOID(validate_credential("Bitget passphrase", passphrase));
    const bool uta = is_uta_url(url);
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    return BitgetPrivateWebSocket(std::move(config), std::move(api_key), std::move(api_secret), std::move(passphrase),
                                  uta);
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::connect() {
    VORN_CO_TRY_VOID(co_await Stream::connect());
    co_return co_await login();
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::login() {
    logged_in_ = false;
    VORN_CO_TRY(now, exchange::unix_timestamp_ms());
    const std::string timestamp = websocket_timestamp(now);
    VORN_CO_TRY(signature, login_signature(api_secret_, timestamp));
    json::Object credentials;
    credentials.push_back("apiKey", json::Value(api_key_));
    credentials.push_back("passphrase", json::Value(passphrase_));
    credentials.push_back("timestamp", json::Value(timestamp));
    credentials.push_back("sign", json::Value(std::move(signature)));
    json::Array args;
    args.push_back(json::Value(std::move(credentials)));
    json::Object message;
    message.push_back("op", json::Value("login"));
    message.push_back("args", json::Value(std::move(args)));
    VORN_CO_TRY_VOID(co_await connection().send_json(json::Value(std::move(message))));
    VORN_CO_TRY(reply, co_await connection().recv_json());
    VORN_CO_TRY_VOID(validate_login_ack(reply));
    logged_in_ = true;
    co_return Status{};
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::close() {
    logged_in_ = false;
    return Stream::close();
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::ping() { return connection().send_text("ping"); }

boost::asio::awaitable<Status> BitgetPrivateWebSocket::send_subscription(std::string op,
                                                                         std::vector<BitgetPrivateWebSocketArg> args) {
    if (args.empty()) co_return fail_message("at least one Bitget private WebSocket channel is required.");
    if (op != "subscribe" && op != "unsubscribe") {
        co_return fail_message(fill("unsupported Bitget WebSocket operation: {}", op));
    }
    VORN_CO_TRY(message, subscription_payload(op, uta_v3_, args));
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::unsubscribe(std::vector<BitgetPrivateWebSocketArg> args) {
    co_return co_await send_subscription("unsubscribe", std::move(args));
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::subscribe_channel(std::string inst_type, std::string channel) {
    co_return co_await subscribe_filtered(std::move(inst_type), std::move(channel), std::nullopt, std::nullopt);
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::subscribe_channel_with_inst_id(std::string inst_type,
                                                                                      std::string channel,
                                                                                      std::string inst_id) {
    co_return co_await subscribe_filtered(std::move(inst_type), std::move(channel), std::move(inst_id), std::nullopt);
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::subscribe_channel_with_coin(std::string inst_type,
                                                                                   std::string channel,
                                                                                   std::string coin) {
    co_return co_await subscribe_filtered(std::move(inst_type), std::move(channel), std::nullopt, std::move(coin));
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::subscribe_channel_with_inst_id_and_coin(std::string inst_type,
                                                                                               std::string channel,
                                                                                               std::string inst_id,
                                                                                               std::string coin) {
    co_return co_await subscribe_filtered(std::move(inst_type), std::move(channel), std::move(inst_id), std::move(coin));
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::subscribe_filtered(std::string inst_type, std::string channel,
                                                                          std::optional<std::string> inst_id,
                                                                          std::optional<std::string> coin) {
    VORN_CO_TRY(arg, BitgetPrivateWebSocketArg::with_filters(inst_type, channel, inst_id, coin));
    std::vector<BitgetPrivateWebSocketArg> list;
    list.push_back(std::move(arg));
    co_return co_await send_subscription("subscribe", std::move(list));
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::unsubscribe_channel(std::string inst_type, std::string channel,
                                                                           std::optional<std::string> inst_id,
                                                                           std::optional<std::string> coin) {
    VORN_CO_TRY(arg, BitgetPrivateWebSocketArg::with_filters(inst_type, channel, inst_id, coin));
    std::vector<BitgetPrivateWebSocketArg> list;
    list.push_back(std::move(arg));
    co_return co_await unsubscribe(std::move(list));
}

std::string BitgetPrivateWebSocket::default_inst_type(const std::optional<std::string>& given) const {
    if (given) return *given;
    return uta_v3_ ? "UTA" : "USDT-FUTURES";
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::topic(std::optional<std::string> inst_type,
                                                             std::optional<std::string> filter,
                                                             std::string_view channel, std::string_view uta_topic,
                                                             bool coin) {
    const std::string type = default_inst_type(inst_type);
    std::optional<std::string> inst_id;
    std::optional<std::string> coin_filter;
    std::string name(channel);
    if (filter) {
        (coin ? coin_filter : inst_id) = std::move(filter);
    } else if (is_uta_inst_type(type)) {
        name = std::string(uta_topic);
    } else {
        (coin ? coin_filter : inst_id) = std::string("default");
    }
    co_return co_await subscribe_filtered(type, std::move(name), std::move(inst_id), std::move(coin_filter));
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::subscribe_orders(std::optional<std::string> inst_type,
                                                                        std::optional<std::string> inst_id) {
    co_return co_await topic(std::move(inst_type), std::move(inst_id), "orders", "order", false);
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::subscribe_fills(std::optional<std::string> inst_type,
                                                                       std::optional<std::string> inst_id) {
    co_return co_await topic(std::move(inst_type), std::move(inst_id), "fill", "fill", false);
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::subscribe_positions(std::optional<std::string> inst_type,
                                                                           std::optional<std::string> inst_id) {
    co_return co_await topic(std::move(inst_type), std::move(inst_id), "positions", "position", false);
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::subscribe_account(std::optional<std::string> inst_type,
                                                                         std::optional<std::string> coin) {
    co_return co_await topic(std::move(inst_type), std::move(coin), "account", "account", true);
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::subscribe_equity(std::optional<std::string> inst_type) {
    const std::string type = default_inst_type(inst_type);
    if (is_uta_inst_type(type)) {
        co_return fail_message("Bitget UTA has no equity topic; subscribe to the UTA account topic instead.");
    }
    co_return co_await subscribe_filtered(type, "equity", std::nullopt, std::nullopt);
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::send_reality_orderbook(std::string op, std::string symbol) {
    if (!uta_v3_ || !logged_in_) {
        co_return fail_message("Bitget Reality orderbook requires an authenticated UTA V3 private WebSocket.");
    }
    VORN_CO_TRY(normalized, normalize_inst_id(symbol));
    json::Object arg;
    arg.push_back("instType", json::Value("UTA"));
    arg.push_back("topic", json::Value("reality-orderbook"));
    arg.push_back("symbol", json::Value(std::move(normalized)));
    json::Array args;
    args.push_back(json::Value(std::move(arg)));
    json::Object message;
    message.push_back("op", json::Value(op));
    message.push_back("args", json::Value(std::move(args)));
    co_return co_await connection().send_json(json::Value(std::move(message)));
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::trade_request(std::string id, std::string topic,
                                                                     std::optional<std::string> category,
                                                                     json::Value args,
                                                                     std::optional<std::uint64_t> request_time) {
    std::optional<std::string_view> category_view;
    if (category) category_view = *category;
    VORN_CO_TRY(message, trading::uta(id, topic, category_view, args, request_time));
    if (!uta_v3_ || !logged_in_) co_return fail_message("Bitget UTA trading requires a logged-in V3 private connection.");
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> BitgetPrivateWebSocket::classic_trade_request(std::string id, std::string inst_type,
                                                                             std::string inst_id, std::string channel,
                                                                             json::Value params) {
    VORN_CO_TRY(message, trading::classic(id, inst_type, inst_id, channel, params));
    if (uta_v3_ || !logged_in_) {
        co_return fail_message("Bitget classic trading requires a logged-in V2 private connection.");
    }
    co_return co_await connection().send_json(message);
}

}  // namespace vorn::exchanges::bitget::websocket::private_ws
