#include "exchanges/kucoin/websocket/pro.hpp"

#include <algorithm>

#include "crypto/crypto.hpp"
#include "error/text.hpp"
#include "kit/exchange_http_client.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "exchanges/kucoin/websocket/token.hpp"
#include "text/text.hpp"
#include "url/url.hpp"
#include "ws/connection/connection.hpp"

namespace vorn::exchanges::kucoin::websocket::pro {

namespace {

using text::blank;
using ws::connection::WebSocketConfig;
using ws::connection::WebSocketConnection;

struct Profile {
    std::string_view name;
    std::string_view url;
    bool needs_credentials;
    std::string_view trade_type;  // expected of subscriptions; empty: any
};

constexpr Profile kProfiles[] = {
    {"public_spot", kPublicSpotUrl, false, "SPOT"},
    {"public_futures", kPublicFuturesUrl, false, "FUTURES"},
    {"private", kPrivateUrl, true, ""},
    {"trade", kTradeUrl, true, ""},
    {"trade_v1", kTradeV1Url, true, ""},
};

const Profile* find_profile(std::string_view name) {
    for (const auto& p : kProfiles) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

constexpr std::string_view kTradeOperations[] = {"uta.order", "uta.amend", "uta.cancel"};
constexpr std::string_view kTradeV1Operations[] = {
    "uta.order",   "uta.amend",      "uta.cancel",      "spot.order",    "spot.cancel",
    "spot.sync_order", "spot.sync_cancel", "margin.order", "margin.cancel", "futures.order",
    "futures.cancel", "futures.multi_order", "futures.multi_cancel"};
constexpr std::string_view kCancelAndAmend[] = {"uta.amend",   "uta.cancel",    "spot.cancel",
                                                "spot.sync_cancel", "margin.cancel", "futures.cancel"};

bool listed(std::span<const std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

Result<std::string> hmac_b64(std::string_view secret, std::string_view text) {
    return crypto::hmac_sha256_base64(crypto::as_bytes(secret), crypto::as_bytes(text));
}

bool string_member_is(const json::Value& v, std::string_view key, std::string_view text) {
    const json::Value* m = v.get(key);
    return m && m->is_string() && m->as_string() == text;
}

bool nonblank_string_member(const json::Value& v, std::string_view key) {
    const json::Value* m = v.get(key);
    return m && m->is_string() && !blank(m->as_string());
}

}  // namespace

Result<KucoinProWebSocket> KucoinProWebSocket::create(std::string profile, std::optional<Credentials> credentials,
                                                      std::optional<std::string> base_url, Duration timeout) {
    const Profile* p = find_profile(profile);
    if (!p) return fail_message("Unknown KuCoin Pro WS profile.");
    if (p->needs_credentials) {
        if (!credentials) return fail_message("Private KuCoin Pro WS requires key, secret and passphrase.");
        for (const std::string* text : {&credentials->api_key, &credentials->api_secret, &credentials->passphrase}) {
            VORN_TRY_VOID(validate_credential("KuCoin credential", *text));
        }
    }
    std::string url = base_url ? std::move(*base_url) : std::string(p->url);
    VORN_TRY(config, WebSocketConfig::create(url, timeout));
    KucoinProWebSocket socket(std::move(profile), std::move(credentials), std::move(url), timeout);
    socket.use(WebSocketConnection(std::move(config)));
    return socket;
}

Status KucoinProWebSocket::ensure_ready() const {
    if (!is_connected()) return fail_message("Connect and authenticate before sending KuCoin messages.");
    return {};
}

Result<std::string> KucoinProWebSocket::connect_url() const {
    if (profile_ != "trade_v1") return url_;
    const Credentials& c = *credentials_;
    VORN_TRY(now, exchange::unix_timestamp_ms());
    const std::string timestamp = std::to_string(now);
    VORN_TRY(sign, hmac_b64(c.api_secret, concat(c.api_key, timestamp)));
    VORN_TRY(passphrase, hmac_b64(c.api_secret, c.passphrase));
    auto parsed = url::parse(url_);
    if (!parsed) return fail_message(parsed.error());
    const Params pairs{{"apikey", c.api_key}, {"timestamp", timestamp}, {"sign", sign}, {"passphrase", passphrase}};
    parsed->query = url::form_encode_pairs(pairs);
    return parsed->serialize();
}

Result<json::Value> KucoinProWebSocket::login_message() const {
    const Credentials& c = *credentials_;
    VORN_TRY(now, exchange::unix_timestamp_ms());
    const std::string timestamp = std::to_string(now);
    VORN_TRY(sign, hmac_b64(c.api_secret, concat(timestamp, "POST/api/websocket/users/verify")));
    VORN_TRY(passphrase, hmac_b64(c.api_secret, c.passphrase));
    json::Object message;
    message.push_back("op", json::Value("auth"));
    message.push_back("kc-api-key", json::Value(c.api_key));
    message.push_back("kc-api-timestamp", json::Value(timestamp));
    message.push_back("kc-api-sign", json::Value(std::move(sign)));
    message.push_back("kc-api-passphrase", json::Value(std::move(passphrase)));
    return json::Value(std::move(message));
}

boost::asio::awaitable<Result<json::Value>> KucoinProWebSocket::handshake() {
    WebSocketConnection& conn = connection();
    if (profile_ == "trade_v1") {
        VORN_CO_TRY(challenge, co_await conn.recv_text());
        auto parsed = json::parse(challenge);
        if (!parsed) co_return fail(std::move(parsed.error()));
        const json::Value* session = parsed->get("sessionId");
        const json::Value* timestamp = parsed->get("timestamp");
        if (!session || !session->is_string() || !timestamp || !timestamp->is_number()) {
            co_return fail(VornError::runtime("Invalid KuCoin V1 session challenge."));
        }
        VORN_CO_TRY(answer, hmac_b64(credentials_->api_secret, challenge));
        VORN_CO_TRY_VOID(co_await conn.send_text(std::move(answer)));
        VORN_CO_TRY(reply, co_await conn.recv_json());
        if (!string_member_is(reply, "data", "welcome")) {
            co_return fail(VornError::runtime("KuCoin Pro WS authentication rejected."));
        }
        co_return reply;
    }
    json::Value value;
    if (profile_ != "trade") {
        VORN_CO_TRY(welcome, co_await conn.recv_json());
        if (!string_member_is(welcome, "message", "welcome")) {
            co_return fail(VornError::runtime("KuCoin Pro WS did not send a welcome event."));
        }
        value = std::move(welcome);
    }
    if (profile_ == "private" || profile_ == "trade") {
        VORN_CO_TRY(login, login_message());
        VORN_CO_TRY_VOID(co_await conn.send_json(login));
        VORN_CO_TRY(reply, co_await conn.recv_json());
        const json::Value* result = reply.get("result");
        const bool accepted = profile_ == "trade" ? string_member_is(reply, "data", "welcome")
                                                  : (result && result->is_bool() && result->as_bool());
        if (!accepted) co_return fail(VornError::runtime("KuCoin Pro WS authentication rejected."));
        if (profile_ == "trade") value = std::move(reply);
    }
    co_return value;
}

boost::asio::awaitable<Result<json::Value>> KucoinProWebSocket::connect() {
    ready_ = false;
    VORN_CO_TRY(url, connect_url());
    VORN_CO_TRY(config, WebSocketConfig::create(std::move(url), timeout_));
    // A new connection every time: the handshake must meet the server's
    // first frames, not data of a stream already in use.
    VORN_CO_TRY_VOID(co_await reconnect(WebSocketConnection(std::move(config))));
    auto value = co_await handshake();
    if (!value) {
        (void)co_await connection().close();
        co_return fail(std::move(value.error()));
    }
    ready_ = true;
    co_return std::move(*value);
}

boost::asio::awaitable<Status> KucoinProWebSocket::close() {
    ready_ = false;
    co_return co_await Stream::close();
}

boost::asio::awaitable<Status> KucoinProWebSocket::subscription(json::Value message, bool subscribe) {
    VORN_CO_TRY_VOID(ensure_ready());
    if (profile_.starts_with("trade")) co_return fail_message("Trade connections do not accept subscriptions.");
    json::Object* object = message.if_object();
    if (!object) co_return fail_message("Subscription must be an object.");
    const json::Value* channel = object->find("channel");
    if (!channel || !channel->is_string() || blank(channel->as_string())) {
        co_return fail_message("Subscription requires channel.");
    }
    const std::string_view expected = find_profile(profile_)->trade_type;
    const std::string& name = channel->as_string();
    std::string_view implied;
    if (name == "mark-price" || name == "funding-fee" || name == "funding-fee-all-symbols") {
        implied = "FUTURES";
    } else if (name == "callAuctionInfo") {
        implied = "SPOT";
    } else if (name == "balance") {
        const json::Value* account = object->find("accountType");
        if (!account || !account->is_string() || account->as_string().empty()) {
            co_return fail_message("Balance subscriptions require accountType.");
        }
    } else {
        const json::Value* trade_type = object->find("tradeType");
        if (!trade_type || !trade_type->is_string() || trade_type->as_string().empty()) {
            co_return fail_message("Subscription requires tradeType.");
        }
    }
    if (!expected.empty()) {
        const bool matches = !implied.empty() ? implied == expected : string_member_is(message, "tradeType", expected);
        if (!matches) co_return fail_message("tradeType does not match this public connection.");
    }
    object->insert_or_assign("action", json::Value(subscribe ? "SUBSCRIBE" : "UNSUBSCRIBE"));
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> KucoinProWebSocket::send_operation(std::string id, std::string operation,
                                                                  json::Value args) {
    VORN_CO_TRY_VOID(ensure_ready());
    const bool allowed = (profile_ == "trade" && listed(kTradeOperations, operation)) ||
                         (profile_ == "trade_v1" && listed(kTradeV1Operations, operation));
    if (!allowed) co_return fail_message("Operation is unsupported on this KuCoin trade profile.");
    const json::Value& contract = input_contracts::endpoint("kucoin", operation, true);
    VORN_CO_TRY_VOID(input_contracts::validate(args, contract, "args"));
    bool shape = !blank(id);
    if (operation == "futures.multi_order") {
        const json::Array* items = args.if_array();
        shape = shape && items && !items->empty() &&
                std::all_of(items->begin(), items->end(), [](const json::Value& v) { return v.is_object(); });
    } else {
        const json::Object* object = args.if_object();
        shape = shape && object && !object->empty();
    }
    if (!shape) co_return fail_message("Trading requires an id and nonempty documented args shape.");
    if (listed(kCancelAndAmend, operation) && !nonblank_string_member(args, "orderId") &&
        !nonblank_string_member(args, "clientOid")) {
        co_return fail_message("Cancel/amend requires orderId or clientOid.");
    }
    json::Object message;
    message.push_back("id", json::Value(std::move(id)));
    message.push_back("op", json::Value(std::move(operation)));
    message.push_back("args", std::move(args));
    co_return co_await connection().send_json(json::Value(std::move(message)));
}

boost::asio::awaitable<Status> KucoinProWebSocket::ping(std::string id) {
    VORN_CO_TRY_VOID(ensure_ready());
    json::Object message;
    message.push_back("id", json::Value(std::move(id)));
    message.push_back("op", json::Value("ping"));
    co_return co_await connection().send_json(json::Value(std::move(message)));
}

}  // namespace vorn::exchanges::kucoin::websocket::pro
