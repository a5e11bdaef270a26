#pragma once
// The Backpack market-data socket: SUBSCRIBE and UNSUBSCRIBE messages for
// the public streams; every frame is handed back as it arrived. Product
// symbols are mapped by a credential-less client (product table, or its
// fallback forms), then checked as stream symbols.
//
// Close and the receives are ws::stream::Stream's; connect on a live socket
// closes the session and opens a new one. Not synchronised: the owner runs
// one operation at a time and keeps the socket alive until each coroutine
// has finished.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "exchanges/backpack/client.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::backpack::websocket {

using Duration = std::chrono::nanoseconds;

class BackpackPublicWebSocket : public ws::stream::Stream {
public:
    static Result<BackpackPublicWebSocket> create(Duration timeout);
    static Result<BackpackPublicWebSocket> with_url(std::string url, Duration timeout);

    // A new session, in place of a live one.
    boost::asio::awaitable<Status> connect() { return reconnect(); }

    void set_product_table(product_table::ProductTable table) { client_.set_product_table(std::move(table)); }
    // The Backpack stream symbol of a product symbol.
    Result<std::string> stream_symbol(std::string_view product_symbol) const;

    boost::asio::awaitable<Status> subscribe(std::vector<std::string> streams);
    boost::asio::awaitable<Status> unsubscribe(std::vector<std::string> streams);
    // "depth.{symbol}", or "depth.{speed}.{symbol}" with a speed.
    boost::asio::awaitable<Status> subscribe_depth(std::string product_symbol, std::optional<std::string> speed);
    boost::asio::awaitable<Status> subscribe_klines(std::string product_symbol, std::string interval);
    // "{prefix}.{symbol}"
    boost::asio::awaitable<Status> subscribe_symbol_stream(std::string_view prefix, std::string product_symbol);
    boost::asio::awaitable<Status> subscribe_ticker(std::string product_symbol);
    boost::asio::awaitable<Status> subscribe_trades(std::string product_symbol);
    boost::asio::awaitable<Status> subscribe_mark_price(std::string product_symbol);
    boost::asio::awaitable<Status> subscribe_book_ticker(std::string product_symbol);
    boost::asio::awaitable<Status> subscribe_liquidation(std::string product_symbol);
    boost::asio::awaitable<Status> subscribe_open_interest(std::string product_symbol);
    // One ping frame with an empty payload.
    boost::asio::awaitable<Status> ping();

private:
    BackpackPublicWebSocket(ws::connection::WebSocketConnection connection, BackpackClient client)
        : Stream(std::move(connection)), client_(std::move(client)) {}

    boost::asio::awaitable<Status> send(std::string_view method, std::vector<std::string> streams);

    BackpackClient client_;
};

}  // namespace vorn::exchanges::backpack::websocket
