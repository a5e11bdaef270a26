#pragma once
// The Hyperliquid account socket, bound to one user address: the user
// streams (the address travels in each subscription; no login), info
// requests and signed actions over the socket, and local signing of order
// and cancel actions into envelopes the socket's post rules accept. Connect,
// close and the receives are ws::stream::Stream's.
//
// Not synchronised: the owner runs one operation at a time and keeps the
// socket alive until each coroutine has finished.

#include <chrono>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "kit/symbols.hpp"
#include "exchanges/hyperliquid/msgpack.hpp"
#include "json/value.hpp"
#include "ws/connection/connection.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::hyperliquid::websocket {

namespace private_ws {

// {"action", "nonce", "signature", ["vaultAddress"], ["expiresAfter"]} of an
// action signed locally, checked by the socket's action rules.
Result<json::Value> signed_action(msgpack::OrderedValue action, std::uint64_t nonce, std::string_view private_key,
                                  bool testnet, std::optional<std::string_view> vault_address,
                                  std::optional<std::uint64_t> expires_after);

}  // namespace private_ws

class HyperliquidPrivateWebSocket : public ws::stream::Stream {
public:
    using Duration = std::chrono::nanoseconds;

    static Result<HyperliquidPrivateWebSocket> create(std::string_view user, bool testnet, Duration timeout);
    static Result<HyperliquidPrivateWebSocket> with_url(std::string url, std::string_view user, Duration timeout);

    const std::string& user() const noexcept { return user_; }
    void set_product_table(product_table::ProductTable table) { product_table_.set(std::move(table)); }

    static Result<json::Value> sign_order(std::string_view orders, std::string_view grouping, std::uint64_t nonce,
                                          std::string_view private_key, bool testnet,
                                          std::optional<std::string_view> vault_address,
                                          std::optional<std::uint64_t> expires_after);
    static Result<json::Value> sign_cancel(std::string_view cancels, std::uint64_t nonce, std::string_view private_key,
                                           bool testnet, std::optional<std::string_view> vault_address,
                                           std::optional<std::uint64_t> expires_after);

    boost::asio::awaitable<Status> subscribe(json::Value subscription);
    boost::asio::awaitable<Status> unsubscribe(json::Value subscription);
    boost::asio::awaitable<Status> post_info(std::uint64_t id, json::Value payload);
    boost::asio::awaitable<Status> post_action(std::uint64_t id, json::Value payload);

    boost::asio::awaitable<Status> subscribe_user_subscription(std::string type);
    boost::asio::awaitable<Status> subscribe_user_subscription_for_dex(std::string type, std::optional<std::string> dex);
    boost::asio::awaitable<Status> unsubscribe_user_subscription(std::string type, std::optional<std::string> dex);
    boost::asio::awaitable<Status> subscribe_notifications();
    boost::asio::awaitable<Status> subscribe_web_data3();
    boost::asio::awaitable<Status> subscribe_clearinghouse_state(std::optional<std::string> dex);
    boost::asio::awaitable<Status> subscribe_open_orders(std::optional<std::string> dex);
    boost::asio::awaitable<Status> subscribe_order_updates();
    boost::asio::awaitable<Status> subscribe_user_events();
    boost::asio::awaitable<Status> subscribe_user_fills();
    boost::asio::awaitable<Status> subscribe_user_fills_with_aggregate_by_time(bool aggregate_by_time);
    boost::asio::awaitable<Status> subscribe_user_fundings();
    boost::asio::awaitable<Status> subscribe_user_non_funding_ledger_updates();
    boost::asio::awaitable<Status> subscribe_twap_states(std::optional<std::string> dex);
    boost::asio::awaitable<Status> subscribe_user_twap_slice_fills();
    boost::asio::awaitable<Status> subscribe_user_twap_history();
    boost::asio::awaitable<Status> subscribe_active_asset_data(std::string product_symbol);

private:
    HyperliquidPrivateWebSocket(ws::connection::WebSocketConfig config, std::string user)
        : Stream(ws::connection::WebSocketConnection(std::move(config))), user_(std::move(user)) {}
    boost::asio::awaitable<Status> user_stream(std::string_view type, std::optional<std::string> dex, bool subscribe_it);

    std::string user_;
    exchange::ProductTableSlot product_table_;
};

}  // namespace vorn::exchanges::hyperliquid::websocket
