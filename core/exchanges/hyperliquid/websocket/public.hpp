#pragma once
// The Hyperliquid market-data socket: subscriptions, info requests over the
// socket, and every frame handed back as it arrived (connect, close and the
// receives are ws::stream::Stream's).
//
// Not synchronised: the owner runs one operation at a time and keeps the
// socket alive until each coroutine has finished.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "kit/symbols.hpp"
#include "json/value.hpp"
#include "ws/connection/connection.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::hyperliquid::websocket {

using Duration = std::chrono::nanoseconds;

class HyperliquidPublicWebSocket : public ws::stream::Stream {
public:
    static Result<HyperliquidPublicWebSocket> create(bool testnet, Duration timeout);
    static Result<HyperliquidPublicWebSocket> with_url(std::string url, Duration timeout);

    void set_product_table(product_table::ProductTable table) { product_table_.set(std::move(table)); }
    // A product symbol or raw coin as the exchange's coin.
    Result<std::string> coin(std::string_view coin) const;

    boost::asio::awaitable<Status> post_info(std::uint64_t id, json::Value payload);
    boost::asio::awaitable<Status> subscribe(json::Value subscription);
    boost::asio::awaitable<Status> unsubscribe(json::Value subscription);
    boost::asio::awaitable<Status> subscribe_trades(std::string coin);
    boost::asio::awaitable<Status> subscribe_bbo(std::string coin);
    boost::asio::awaitable<Status> subscribe_active_asset_ctx(std::string coin);
    boost::asio::awaitable<Status> subscribe_klines(std::string coin, std::string interval);
    boost::asio::awaitable<Status> subscribe_l2_book(std::string coin);
    boost::asio::awaitable<Status> subscribe_l2_book_with_precision(std::string coin, std::uint64_t n_sig_figs,
                                                                    std::uint64_t mantissa);
    boost::asio::awaitable<Status> subscribe_l2_book_with_optional_precision(std::string coin,
                                                                             std::optional<std::uint64_t> n_sig_figs,
                                                                             std::optional<std::uint64_t> mantissa);
    boost::asio::awaitable<Status> subscribe_orderbook(std::string coin);
    boost::asio::awaitable<Status> subscribe_all_mids(std::optional<std::string> dex);

private:
    explicit HyperliquidPublicWebSocket(ws::connection::WebSocketConfig config)
        : Stream(ws::connection::WebSocketConnection(std::move(config))) {}
    boost::asio::awaitable<Status> coin_stream(std::string_view type, std::string coin);

    exchange::ProductTableSlot product_table_;
};

}  // namespace vorn::exchanges::hyperliquid::websocket
