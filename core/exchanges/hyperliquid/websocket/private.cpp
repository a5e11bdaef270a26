#include "exchanges/hyperliquid/websocket/private.hpp"

#include "crypto/crypto.hpp"
#include "exchanges/hyperliquid/client.hpp"
#include "exchanges/hyperliquid/signing.hpp"
#include "exchanges/hyperliquid/trade.hpp"
#include "exchanges/hyperliquid/websocket/post.hpp"
#include "exchanges/hyperliquid/websocket/subscriptions.hpp"

namespace vorn::exchanges::hyperliquid::websocket {

namespace private_ws {

Result<json::Value> signed_action(msgpack::OrderedValue action, std::uint64_t nonce, std::string_view private_key,
                                  bool testnet, std::optional<std::string_view> vault_address,
                                  std::optional<std::uint64_t> expires_after) {
    const std::string bytes = msgpack::encode_msgpack(action);
    VORN_TRY(key, signing::parse_private_key(private_key));
    auto signature = signing::hyperliquid_signature(bytes, nonce, vault_address, expires_after, testnet, key);
    crypto::secure_wipe(key);
    if (!signature) return fail(std::move(signature.error()));
    json::Object envelope;
    envelope.push_back("action", action.to_json());
    envelope.push_back("nonce", json::Value::from_u64(nonce));
    envelope.push_back("signature", signature->to_json());
    if (vault_address) envelope.push_back("vaultAddress", json::Value(*vault_address));
    if (expires_after) envelope.push_back("expiresAfter", json::Value::from_u64(*expires_after));
    json::Value out(std::move(envelope));
    VORN_TRY_VOID(post::payload(0, "action", out));
    return out;
}

}  // namespace private_ws

Result<HyperliquidPrivateWebSocket> HyperliquidPrivateWebSocket::create(std::string_view user, bool testnet,
                                                                        Duration timeout) {
    return with_url(std::string(testnet ? kTestnetWsUrl : kMainnetWsUrl), user, timeout);
}

Result<HyperliquidPrivateWebSocket> HyperliquidPrivateWebSocket::with_url(std::string url, std::string_view user,
                                                                          Duration timeout) {
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    VORN_TRY(normal, normalize_user(user));
    return HyperliquidPrivateWebSocket(std::move(config), std::move(normal));
}

Result<json::Value> HyperliquidPrivateWebSocket::sign_order(std::string_view orders, std::string_view grouping,
                                                            std::uint64_t nonce, std::string_view private_key,
                                                            bool testnet, std::optional<std::string_view> vault_address,
                                                            std::optional<std::uint64_t> expires_after) {
    if (grouping != "positionTpsl" && grouping != "normalTpsl" && grouping != "na") {
        return fail_message("invalid order grouping");
    }
    auto value = msgpack::parse_json(orders);
    if (!value) return fail_message(std::move(value.error()));
    const msgpack::OrderedArray* items = value->if_array();
    if (!items) return fail_message("orders must be an array");
    if (items->empty()) return fail_message("orders must not be empty");
    msgpack::OrderedArray wire;
    wire.reserve(items->size());
    for (const auto& item : *items) {
        VORN_TRY(order, trade::normalize_wire_order(item));
        wire.push_back(std::move(order));
    }
    msgpack::OrderedValue action(msgpack::OrderedMap{{"type", msgpack::OrderedValue("order")},
                                                     {"orders", msgpack::OrderedValue(std::move(wire))},
                                                     {"grouping", msgpack::OrderedValue(grouping)}});
    return private_ws::signed_action(std::move(action), nonce, private_key, testnet, vault_address, expires_after);
}

Result<json::Value> HyperliquidPrivateWebSocket::sign_cancel(std::string_view cancels, std::uint64_t nonce,
                                                             std::string_view private_key, bool testnet,
                                                             std::optional<std::string_view> vault_address,
                                                             std::optional<std::uint64_t> expires_after) {
    auto value = json::parse_raw(cancels);
    if (!value) return fail_message(std::move(value.error()));
    const json::Array* items = value->if_array();
    if (!items || items->empty()) return fail_message("cancels must be a nonempty array");
    msgpack::OrderedArray list;
    list.reserve(items->size());
    for (const auto& item : *items) {
        const json::Object* o = item.if_object();
        if (!o || o->size() != 2) return fail_message("cancel requires only a and o");
        std::uint64_t ao[2];
        const char* keys[2] = {"a", "o"};
        for (int k = 0; k < 2; ++k) {
            const json::Value* v = o->find(keys[k]);
            auto n = v ? v->as_u64() : std::nullopt;
            if (!n) return fail_message(std::string("cancel ") + keys[k] + " must be unsigned");
            ao[k] = *n;
        }
        list.push_back(msgpack::OrderedValue(msgpack::OrderedMap{{"a", msgpack::OrderedValue::from_u64(ao[0])},
                                                                 {"o", msgpack::OrderedValue::from_u64(ao[1])}}));
    }
    msgpack::OrderedValue action(msgpack::OrderedMap{{"type", msgpack::OrderedValue("cancel")},
                                                     {"cancels", msgpack::OrderedValue(std::move(list))}});
    return private_ws::signed_action(std::move(action), nonce, private_key, testnet, vault_address, expires_after);
}

boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::subscribe(json::Value subscription) {
    VORN_CO_TRY(message, subscription_payload("subscribe", std::move(subscription)));
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::unsubscribe(json::Value subscription) {
    VORN_CO_TRY(message, subscription_payload("unsubscribe", std::move(subscription)));
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::post_info(std::uint64_t id, json::Value body) {
    VORN_CO_TRY(message, post::payload(id, "info", std::move(body)));
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::post_action(std::uint64_t id, json::Value body) {
    VORN_CO_TRY(message, post::payload(id, "action", std::move(body)));
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::user_stream(std::string_view type,
                                                                        std::optional<std::string> dex,
                                                                        bool subscribe_it) {
    VORN_CO_TRY(sub, user_subscription(type, user_, dex ? std::optional<std::string_view>(*dex) : std::nullopt));
    if (subscribe_it) co_return co_await subscribe(std::move(sub));
    co_return co_await unsubscribe(std::move(sub));
}

boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::subscribe_user_subscription(std::string type) {
    co_return co_await user_stream(type, std::nullopt, true);
}
boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::subscribe_user_subscription_for_dex(
    std::string type, std::optional<std::string> dex) {
    co_return co_await user_stream(type, std::move(dex), true);
}
boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::unsubscribe_user_subscription(std::string type,
                                                                                          std::optional<std::string> dex) {
    co_return co_await user_stream(type, std::move(dex), false);
}
boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::subscribe_notifications() {
    co_return co_await user_stream("notification", std::nullopt, true);
}
boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::subscribe_web_data3() {
    co_return co_await user_stream("webData3", std::nullopt, true);
}
boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::subscribe_clearinghouse_state(std::optional<std::string> dex) {
    co_return co_await user_stream("clearinghouseState", std::move(dex), true);
}
boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::subscribe_open_orders(std::optional<std::string> dex) {
    co_return co_await user_stream("openOrders", std::move(dex), true);
}
boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::subscribe_order_updates() {
    co_return co_await user_stream("orderUpdates", std::nullopt, true);
}
boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::subscribe_user_events() {
    co_return co_await user_stream("userEvents", std::nullopt, true);
}
boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::subscribe_user_fills() {
    co_return co_await subscribe_user_fills_with_aggregate_by_time(false);
}
boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::subscribe_user_fills_with_aggregate_by_time(bool aggregate) {
    VORN_CO_TRY(sub, user_subscription("userFills", user_, std::nullopt));
    if (aggregate) sub.as_object().push_back("aggregateByTime", json::Value(true));
    co_return co_await subscribe(std::move(sub));
}
boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::subscribe_user_fundings() {
    co_return co_await user_stream("userFundings", std::nullopt, true);
}
boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::subscribe_user_non_funding_ledger_updates() {
    co_return co_await user_stream("userNonFundingLedgerUpdates", std::nullopt, true);
}
boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::subscribe_twap_states(std::optional<std::string> dex) {
    co_return co_await user_stream("twapStates", std::move(dex), true);
}
boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::subscribe_user_twap_slice_fills() {
    co_return co_await user_stream("userTwapSliceFills", std::nullopt, true);
}
boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::subscribe_user_twap_history() {
    co_return co_await user_stream("userTwapHistory", std::nullopt, true);
}

boost::asio::awaitable<Status> HyperliquidPrivateWebSocket::subscribe_active_asset_data(std::string product_symbol) {
    VORN_CO_TRY(c, resolve_coin(product_table_.get(), product_symbol));
    VORN_CO_TRY(sub, coin_subscription("activeAssetData", c));
    sub.as_object().push_back("user", json::Value(user_));
    co_return co_await subscribe(std::move(sub));
}

}  // namespace vorn::exchanges::hyperliquid::websocket
