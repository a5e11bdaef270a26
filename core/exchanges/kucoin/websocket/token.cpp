#include "exchanges/kucoin/websocket/token.hpp"

#include <algorithm>
#include <limits>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "text/text.hpp"
#include "url/url.hpp"
#include "ws/connection/connection.hpp"

namespace vorn::exchanges::kucoin::websocket {

namespace {

using text::blank;
using text::trim;

bool has_space(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 1;
        if (trim(s.substr(i, n)).empty()) return true;
        i += n;
    }
    return false;
}

const json::Value* nonblank_string(const json::Value* v) {
    return v && v->is_string() && !blank(v->as_string()) ? v : nullptr;
}

}  // namespace

Result<KucoinBulletToken> extract_bullet_token(const json::Value& reply) {
    const json::Value* data = reply.get("data");
    const json::Value& body = data ? *data : reply;
    const json::Value* token = nonblank_string(body.get("token"));
    if (!token) return fail(VornError::decode("KuCoin bullet token missing."));
    const json::Value* servers = body.get("instanceServers");
    const json::Value* first = servers && servers->is_array() && !servers->as_array().empty()
                                   ? &servers->as_array().front()
                                   : nullptr;
    const json::Value* endpoint = first ? nonblank_string(first->get("endpoint")) : nullptr;
    if (!endpoint) return fail(VornError::decode("KuCoin WebSocket endpoint missing."));
    KucoinBulletToken out{token->as_string(), endpoint->as_string(), std::nullopt};
    if (const json::Value* interval = first->get("pingInterval")) {
        if (auto ms = interval->as_u64(); ms && *ms > 0) out.ping_interval_ms = *ms;
    }
    return out;
}

Status validate_token(std::string_view label, std::string_view value) {
    if (blank(value)) return fail_message(concat(label, " must not be empty."));
    if (has_space(value)) return fail_message(concat(label, " must not contain whitespace."));
    return {};
}

Status validate_credential(std::string_view label, std::string_view value) {
    if (blank(value)) return fail_message(concat(label, " must not be empty."));
    return {};
}

Result<std::string> websocket_url(std::string_view endpoint, std::string_view token, std::string_view connect_id) {
    const std::string_view trimmed = trim(endpoint);
    VORN_TRY_VOID(validate_token("KuCoin WebSocket endpoint", trimmed));
    VORN_TRY_VOID(validate_token("KuCoin bullet token", token));
    VORN_TRY_VOID(validate_token("KuCoin connect id", connect_id));
    auto parsed = url::parse(trimmed);
    if (!parsed) return fail_message(concat("invalid KuCoin endpoint: ", parsed.error()));
    parsed->query = concat("token=", url::form_encode(token), "&connectId=", url::form_encode(connect_id));
    return parsed->serialize();
}

Result<std::string> normalize_topic(std::string_view topic) {
    const std::string_view trimmed = trim(topic);
    if (trimmed.empty()) return fail_message("KuCoin WebSocket topic must not be empty.");
    const bool ok = std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ',' || c == '-' ||
               c == '/' || c == ':' || c == '_';
    });
    if (!ok) return fail_message(concat("unsupported KuCoin WebSocket topic: ", trimmed));
    return std::string(trimmed);
}

std::string kucoin_contract_asset(std::string_view asset) {
    if (asset == "BTC" || asset == "btc") return "XBT";
    return std::string(asset);
}

Result<std::string> normalize_symbol(std::string_view symbol, bool futures) {
    const std::string_view s = trim(symbol);
    if (s.empty()) return fail_message("KuCoin WebSocket symbol must not be empty.");
    auto unsupported = [&] { return fail_message(concat("unsupported KuCoin WebSocket symbol: ", s)); };
    auto other_market = [&](std::string_view market) {
        return fail_message(vorn::fill("KuCoin {} WebSocket does not support product: {}", market, s));
    };
    if (s.find('-') == std::string_view::npos) {
        const bool ok = std::all_of(s.begin(), s.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        });
        if (!ok) return unsupported();
        return text::ascii_upper(s);
    }
    std::vector<std::string_view> parts;
    std::string_view rest = s;
    while (true) {
        const auto dash = rest.find('-');
        parts.push_back(rest.substr(0, dash));
        if (dash == std::string_view::npos) break;
        rest.remove_prefix(dash + 1);
    }
    if (parts[0].empty() || parts[1].empty()) return unsupported();
    const std::string base = text::ascii_upper(parts[0]);
    const std::string quote = text::ascii_upper(parts[1]);
    if (parts.size() == 2) {
        if (futures) return other_market("Futures");
        return concat(base, "-", quote);
    }
    const bool spot_kind = text::ascii_iequals(parts[2], "spot");
    if (!futures) {
        if (!spot_kind) return other_market("Spot");
        return concat(base, "-", quote);
    }
    if (spot_kind) return other_market("Futures");
    // The base is upper-cased before the BTC -> XBT mapping, so any letter
    // case names the same contract.
    return concat(kucoin_contract_asset(base), quote, "M");
}

std::string KucoinTokenSocket::next_id() {
    std::string id = concat("vorn-", std::to_string(id_counter_));
    if (id_counter_ != std::numeric_limits<std::uint64_t>::max()) ++id_counter_;
    return id;
}

boost::asio::awaitable<Status> KucoinTokenSocket::connect() {
    if (is_connected()) co_return Status{};
    const std::string_view path = private_ ? "/api/v1/bullet-private" : "/api/v1/bullet-public";
    auto reply = co_await client_.request(HttpMethod::Post, market_, std::string(path), {}, std::nullopt, private_);
    if (!reply) co_return fail(std::move(reply.error()));
    VORN_CO_TRY(token, extract_bullet_token(reply->data));
    const std::string connect_id = next_id();
    VORN_CO_TRY(url, websocket_url(token.endpoint, token.token, connect_id));
    VORN_CO_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout_));
    ws::connection::WebSocketConnection connection(std::move(config));
    VORN_CO_TRY_VOID(co_await connection.connect_with_headers({}));
    use(std::move(connection));
    ping_interval_ms_ = token.ping_interval_ms;
    co_return Status{};
}

boost::asio::awaitable<Result<std::string>> KucoinTokenSocket::send_topic(std::string type, std::string topic) {
    if (type != "subscribe" && type != "unsubscribe") {
        co_return fail_message(concat("unsupported KuCoin WebSocket message type: ", type));
    }
    std::string id = next_id();
    VORN_CO_TRY(checked, normalize_topic(topic));
    if (!has_connection()) co_return fail_message(ws::connection::kNotConnected);
    json::Object message;
    message.push_back("id", json::Value(id));
    message.push_back("type", json::Value(std::move(type)));
    message.push_back("topic", json::Value(std::move(checked)));
    message.push_back("privateChannel", json::Value(private_));
    message.push_back("response", json::Value(true));
    VORN_CO_TRY_VOID(co_await connection().send_json(json::Value(std::move(message))));
    co_return id;
}

boost::asio::awaitable<Result<std::string>> KucoinTokenSocket::ping() {
    std::string id = next_id();
    if (!has_connection()) co_return fail_message(ws::connection::kNotConnected);
    json::Object message;
    message.push_back("id", json::Value(id));
    message.push_back("type", json::Value("ping"));
    VORN_CO_TRY_VOID(co_await connection().send_json(json::Value(std::move(message))));
    co_return id;
}

}  // namespace vorn::exchanges::kucoin::websocket
