#pragma once
// The public Lighter stream: market channels, every frame handed back as it
// arrived.
//
// Not synchronised: the owner runs one operation at a time and keeps the
// session alive until each coroutine has finished.

#include <chrono>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "exchanges/lighter/chains.hpp"
#include "ws/connection/connection.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::lighter::websocket {

using Duration = std::chrono::nanoseconds;

class LighterPublicWebSocket : public ws::stream::Stream {
public:
    // Mainnet's stream, or testnet's when the flag is set.
    static Result<LighterPublicWebSocket> create(bool testnet, Duration timeout);
    static Result<LighterPublicWebSocket> with_network(LighterNetwork network, Duration timeout);
    static Result<LighterPublicWebSocket> with_url(std::string url, Duration timeout);


    boost::asio::awaitable<Status> ping();
    boost::asio::awaitable<Status> subscribe(std::string channel);
    boost::asio::awaitable<Status> unsubscribe(std::string channel);

    boost::asio::awaitable<Status> subscribe_orderbook(std::uint64_t market_index);
    boost::asio::awaitable<Status> subscribe_ticker(std::uint64_t market_index);
    boost::asio::awaitable<Status> subscribe_trades(std::uint64_t market_index);
    boost::asio::awaitable<Status> subscribe_market_stats(std::uint64_t market_index);
    boost::asio::awaitable<Status> subscribe_all_market_stats();
    boost::asio::awaitable<Status> subscribe_spot_market_stats(std::uint64_t market_index);
    boost::asio::awaitable<Status> subscribe_all_spot_market_stats();
    boost::asio::awaitable<Status> subscribe_klines(std::uint64_t market_index, std::string resolution);
    boost::asio::awaitable<Status> subscribe_mark_price_klines(std::uint64_t market_index, std::string resolution);
    boost::asio::awaitable<Status> subscribe_height();



private:
    explicit LighterPublicWebSocket(ws::connection::WebSocketConfig config)
        : Stream(ws::connection::WebSocketConnection(std::move(config))) {}
    boost::asio::awaitable<Status> subscribe_market(std::string_view name, std::uint64_t market_index);
    boost::asio::awaitable<Status> subscribe_candles(std::string_view name, std::uint64_t market_index,
                                                     std::string resolution);

};

}  // namespace vorn::exchanges::lighter::websocket
