#pragma once
// The OKX market-data socket. Public and business channels live on two
// endpoints that need separate connections: a socket built by create() moves
// itself to the endpoint a request needs while it has no active
// subscriptions; a socket built on a caller-given URL stays there.
//
// Connect, close and the receives are RoutedStream's. Not synchronised: the
// owner runs one operation at a time and keeps the socket alive until each
// coroutine has finished.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "exchanges/okx/websocket/websocket.hpp"
#include "json/value.hpp"
#include "product_table/product_table.hpp"
#include "ws/connection/connection.hpp"

namespace vorn::exchanges::okx::websocket::public_ws {

using Duration = std::chrono::nanoseconds;
using OptText = std::optional<std::string>;

// A channel name, trimmed, case kept.
Result<std::string> normalize_channel(std::string_view text);
// One of the 27 kline bar sizes ("1s" ... "3Mutc"), trimmed, case-sensitive.
Result<std::string> normalize_interval(std::string_view text);

// One subscription argument; every present field holds its normalised form.
struct OkxWebSocketArg {
    std::string channel;
    OptText inst_type;
    OptText inst_family;
    OptText inst_id;
    OptText sprd_id;

    static Result<OkxWebSocketArg> with_filters(std::string_view channel, std::optional<std::string_view> inst_type,
                                                std::optional<std::string_view> inst_family,
                                                std::optional<std::string_view> inst_id);
    static Result<OkxWebSocketArg> and_sprd_id(OkxWebSocketArg arg, std::string_view sprd_id);
    // {"channel", "instType", "instFamily", "instId", "sprdId"}, present fields only.
    json::Value to_json() const;
};

enum class OkxSubscriptionRoute { Public, Business };

// The endpoint a whole list needs; an empty list needs Public.
Result<OkxSubscriptionRoute> subscription_route(const std::vector<OkxWebSocketArg>& args);

class OkxPublicWebSocket : public RoutedStream<OkxSubscriptionRoute> {
public:
    static Result<OkxPublicWebSocket> create(Duration timeout);
    // A fixed URL: no endpoint switching.
    static Result<OkxPublicWebSocket> with_url(std::string url, Duration timeout);
    // Self-routing between the given public and business URLs (local servers).
    static Result<OkxPublicWebSocket> with_endpoints(Endpoints endpoints, Duration timeout);

    void set_product_table(std::shared_ptr<const product_table::ProductTable> table) noexcept;
    void set_product_table(product_table::ProductTable table) {
        set_product_table(std::make_shared<const product_table::ProductTable>(std::move(table)));
    }

    // The OKX instrument id of a product symbol (product table first when set
    // and the symbol has a "-", else the fallback form).
    Result<std::string> exchange_symbol(std::string_view product_symbol) const;
    Result<OkxWebSocketArg> channel_arg(std::string_view channel, std::optional<std::string_view> product_symbol,
                                        std::optional<std::string_view> inst_type,
                                        std::optional<std::string_view> inst_family,
                                        std::optional<std::string_view> sprd_id) const;

    boost::asio::awaitable<Status> subscribe(std::vector<OkxWebSocketArg> args);
    boost::asio::awaitable<Status> unsubscribe(std::vector<OkxWebSocketArg> args);
    boost::asio::awaitable<Status> subscribe_channel(std::string channel, OptText product_symbol, OptText inst_type,
                                                     OptText inst_family, OptText sprd_id);
    boost::asio::awaitable<Status> unsubscribe_channel(std::string channel, OptText product_symbol, OptText inst_type,
                                                       OptText inst_family, OptText sprd_id);
    boost::asio::awaitable<Status> subscribe_channel_for_symbol(std::string channel, std::string product_symbol);
    boost::asio::awaitable<Status> unsubscribe_channel_for_symbol(std::string channel, std::string product_symbol);
    boost::asio::awaitable<Status> subscribe_trades(std::string product_symbol);
    boost::asio::awaitable<Status> subscribe_ticker(std::string product_symbol);
    boost::asio::awaitable<Status> subscribe_orderbook(std::string product_symbol);
    boost::asio::awaitable<Status> subscribe_orderbook5(std::string product_symbol);
    boost::asio::awaitable<Status> subscribe_klines(std::string product_symbol, std::string interval);
    // A caller-given list, checked and routed, then sent exactly as given.
    boost::asio::awaitable<Status> subscription_args(std::string op, json::Array values);

    Status validate_subscription_route(const std::vector<OkxWebSocketArg>& args) const;
    boost::asio::awaitable<Status> prepare_subscription_route(const std::vector<OkxWebSocketArg>& args);
    boost::asio::awaitable<Status> send_subscription(std::string op, const std::vector<OkxWebSocketArg>& args);

private:
    OkxPublicWebSocket(ws::connection::WebSocketConfig config, Duration timeout,
                       std::optional<OkxSubscriptionRoute> route, Endpoints endpoints);

    std::shared_ptr<const product_table::ProductTable> product_table_;
};

}  // namespace vorn::exchanges::okx::websocket::public_ws
