#pragma once
// The Backpack account socket: every SUBSCRIBE carries a fresh signature of
// instruction "subscribe" made with the account's Ed25519 key (one
// signature for all the streams of the call); UNSUBSCRIBE is never signed.
// The socket authenticates per subscription, not at the handshake.
//
// Close and the receives are ws::stream::Stream's; connect on a live socket
// closes the session and opens a new one. Not synchronised: the owner runs one operation at a time and keeps the
// socket alive until each coroutine has finished.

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

class BackpackPrivateWebSocket : public ws::stream::Stream {
public:
    using Duration = std::chrono::nanoseconds;

    // The URL and time-out are checked first, then the credentials and window.
    static Result<BackpackPrivateWebSocket> create(std::string api_key, std::string api_secret, std::uint64_t window,
                                                   Duration timeout);
    static Result<BackpackPrivateWebSocket> with_url(std::string api_key, std::string api_secret,
                                                     std::uint64_t window, std::string url, Duration timeout);

    // A new session, in place of a live one.
    boost::asio::awaitable<Status> connect() { return reconnect(); }

    void set_product_table(product_table::ProductTable table) { client_.set_product_table(std::move(table)); }
    Result<std::string> stream_symbol(std::string_view product_symbol) const;

    boost::asio::awaitable<Status> subscribe(std::vector<std::string> streams);
    boost::asio::awaitable<Status> unsubscribe(std::vector<std::string> streams);
    // "account.{name}", or "account.{name}.{symbol}" for one product.
    boost::asio::awaitable<Status> subscribe_account_stream(std::string_view name,
                                                            std::optional<std::string> product_symbol);
    boost::asio::awaitable<Status> subscribe_orders(std::optional<std::string> product_symbol);
    boost::asio::awaitable<Status> subscribe_positions(std::optional<std::string> product_symbol);
    boost::asio::awaitable<Status> subscribe_rfq(std::optional<std::string> product_symbol);
    boost::asio::awaitable<Status> ping();

private:
    BackpackPrivateWebSocket(ws::connection::WebSocketConnection connection, BackpackClient client)
        : Stream(std::move(connection)), client_(std::move(client)) {}

    BackpackClient client_;
};

}  // namespace vorn::exchanges::backpack::websocket
