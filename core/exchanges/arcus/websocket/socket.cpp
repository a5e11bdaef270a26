#include "exchanges/arcus/websocket/socket.hpp"

#include <algorithm>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/arcus/params.hpp"

namespace vorn::exchanges::arcus::websocket {

namespace {

enum class IdRule { Required, Refused, Optional };

constexpr std::pair<std::string_view, IdRule> kChannels[] = {
    {"bbo", IdRule::Required},
    {"trades", IdRule::Required},
    {"orders", IdRule::Required},
    {"candles", IdRule::Required},
    {"account", IdRule::Required},
    {"funding", IdRule::Required},
    {"positions", IdRule::Required},
    {"userFills", IdRule::Required},
    {"spotFills", IdRule::Required},
    {"l2Orderbook", IdRule::Required},
    {"spotPositions", IdRule::Required},
    {"predictedFunding", IdRule::Required},
    {"settleLoanResults", IdRule::Required},
    {"l2OrderbookUpdates", IdRule::Required},
    {"accountTransferUpdates", IdRule::Required},
    {"accountAttributeUpdates", IdRule::Required},
    {"markets", IdRule::Refused},
    {"marketAttributes", IdRule::Refused},
    {"exchangeAttributeUpdates", IdRule::Refused},
    {"lendingRates", IdRule::Refused},
    {"oraclePrices", IdRule::Optional},
};

constexpr std::string_view kReadOnly[] = {"bbo",      "mids",      "fills",      "orders",    "prices",
                                          "account",  "markets",   "interest",   "positions", "spotFills",
                                          "leverages", "ratelimit", "spotAssets", "l2orderbook", "spotPositions"};

constexpr std::string_view kActions[] = {"placeOrder",       "cancelOrder",       "modifyOrder",       "setLeverage",
                                         "scheduleCancel",   "cancelAllOrders",   "batchPlaceOrders",  "batchCancelOrders",
                                         "batchModifyOrders", "adjustIsolatedMargin"};

bool hex_string(const json::Value* v, std::size_t size) {
    const std::string* s = v ? v->if_string() : nullptr;
    return s && s->size() == size && params::all_hex(*s);
}

// A JSON number holding an unsigned 64-bit integer.
std::optional<std::uint64_t> json_u64(const json::Value* v) {
    if (!v || !v->is_number()) return std::nullopt;
    return v->as_u64();
}

// A string holding an unsigned 64-bit decimal.
std::optional<std::uint64_t> text_u64(const json::Value* v) {
    const std::string* s = v ? v->if_string() : nullptr;
    if (!s) return std::nullopt;
    auto n = exchange::parse_u64(*s);
    return n ? std::optional<std::uint64_t>(*n) : std::nullopt;
}

}  // namespace

Status validate_signed_frame(const json::Value& frame) {
    const auto m1 = [] { return fail_message("Arcus requires a complete signed trading RPC frame"); };
    const auto* top = frame.if_object();
    if (!top || top->size() != 3) return m1();
    const auto* type = frame.get("type");
    if (!type || !type->is_string() || type->as_string() != "post") return m1();
    if (!json_u64(frame.get("id"))) return m1();
    const auto* request = frame.get("request");
    const auto* inner = request ? request->if_object() : nullptr;
    if (!inner) return m1();
    for (std::size_t i = 0; i < inner->size(); ++i) {
        const std::string& k = inner->key(i);
        if (k != "type" && k != "apiKey" && k != "payload" && k != "timestamp" && k != "signature") return m1();
    }
    const auto* action = request->get("type");
    if (!action || !action->is_string() ||
        std::find(std::begin(kActions), std::end(kActions), action->as_string()) == std::end(kActions)) {
        return m1();
    }
    const auto* payload = request->get("payload");
    if (!payload || !payload->is_object()) return m1();
    const auto* address = payload->get("address");
    if (!address || !address->is_string() || !params::is_address(address->as_string())) return m1();
    if (!hex_string(request->get("apiKey"), 64)) return m1();
    if (!hex_string(request->get("signature"), 128)) return m1();
    const auto t = text_u64(request->get("timestamp"));
    if (!t) return m1();
    if (const auto* ts = payload->get("timestamp")) {
        if (json_u64(ts) != t) return fail_message("Arcus payload timestamp differs from signed envelope");
    }
    if (const auto* ct = payload->get("clientTime")) {
        if (text_u64(ct) != t) return fail_message("Arcus clientTime differs from signed envelope");
    }
    for (std::string_view list : {"orders", "cancels", "modifies"}) {
        const auto* items = payload->get(list);
        if (!items) continue;
        if (!items->is_array() || items->as_array().empty()) return m1();
        for (const auto& item : items->as_array()) {
            auto time = json_u64(item.get("timestamp"));
            if (!time) time = text_u64(item.get("clientTime"));
            if (time != t) return m1();
            if (!hex_string(item.get("signature"), 128)) return m1();
        }
    }
    return {};
}

Result<ArcusWebSocket> ArcusWebSocket::create(bool testnet, std::chrono::nanoseconds timeout) {
    return with_url(std::string(testnet ? kTestnetUrl : kMainnetUrl), timeout);
}

Result<ArcusWebSocket> ArcusWebSocket::with_url(std::string url, std::chrono::nanoseconds timeout) {
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    return ArcusWebSocket(ws::connection::WebSocketConnection(std::move(config)));
}

boost::asio::awaitable<Status> ArcusWebSocket::send_subscription(std::string_view kind, std::string channel,
                                                                 std::optional<std::string> id) {
    const auto it = std::find_if(std::begin(kChannels), std::end(kChannels),
                                 [&](const auto& c) { return c.first == channel; });
    if (it == std::end(kChannels)) co_return fail_message(fill("unknown Arcus WS channel: {}", channel));
    if (it->second == IdRule::Required && (!id || id->empty())) {
        co_return fail_message(fill("Arcus {} subscription requires an id", channel));
    }
    if (it->second == IdRule::Refused && id) co_return fail_message(fill("Arcus {} does not use an id", channel));
    json::Object frame;
    frame.push_back("type", json::Value(kind));
    frame.push_back("channel", json::Value(std::move(channel)));
    if (id) frame.push_back("id", json::Value(std::move(*id)));
    co_return co_await connection().send_json(json::Value(std::move(frame)));
}

boost::asio::awaitable<Status> ArcusWebSocket::get_request(std::uint64_t id, std::string method, json::Value payload) {
    if (std::find(std::begin(kReadOnly), std::end(kReadOnly), method) == std::end(kReadOnly) || !payload.is_object()) {
        co_return fail_message("Arcus invalid read-only RPC method or payload");
    }
    json::Object request;
    request.push_back("type", json::Value(std::move(method)));
    request.push_back("payload", std::move(payload));
    json::Object frame;
    frame.push_back("type", json::Value("get"));
    frame.push_back("id", json::Value::from_u64(id));
    frame.push_back("request", json::Value(std::move(request)));
    co_return co_await connection().send_json(json::Value(std::move(frame)));
}

boost::asio::awaitable<Status> ArcusWebSocket::post_request(json::Value frame) {
    VORN_CO_TRY_VOID(validate_signed_frame(frame));
    co_return co_await connection().send_json(frame);
}

boost::asio::awaitable<Status> ArcusWebSocket::ping() { co_return co_await connection().send_ping(std::string()); }

}  // namespace vorn::exchanges::arcus::websocket
