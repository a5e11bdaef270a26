#pragma once
// The BingX public market-data socket (spot, swap or coin-margined swap):
// numbered subscribe and unsubscribe requests whose data types follow the
// market's rules, and received frames inflated and stripped of the
// exchange's pings (events.hpp).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "exchanges/bingx/websocket/events.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::bingx::websocket {

enum class BingxPublicMarket { Spot, Swap, CoinSwap };
std::string_view market_name(BingxPublicMarket market) noexcept;

// Each market's data service, which with a listen key also carries its
// account streams.
// https://github.com/BingX-API/api-ai-skills/blob/main/skills/references/websocket.md
inline constexpr std::string_view kSpotStreamUrl = "wss://open-api-ws.bingx.com/market";
// https://github.com/BingX-API/api-ai-skills/blob/main/skills/references/websocket.md
inline constexpr std::string_view kSwapStreamUrl = "wss://open-api-swap.bingx.com/swap-market";
// https://github.com/BingX-API/api-ai-skills/blob/main/skills/references/websocket.md
inline constexpr std::string_view kCoinSwapStreamUrl = "wss://open-api-cswap-ws.bingx.com/market";
std::string_view default_stream_url(BingxPublicMarket market) noexcept;

Result<std::string> normalize_interval(std::string_view interval, BingxPublicMarket market);
Result<std::uint32_t> normalize_orderbook_depth(std::uint32_t depth);
Result<std::string> normalize_orderbook_speed(std::string_view speed);

class BingxPublicWebSocket : public ws::stream::Stream {
public:
    using Id = boost::asio::awaitable<Result<std::string>>;

    static Result<BingxPublicWebSocket> create(BingxPublicMarket market, std::chrono::nanoseconds timeout);
    static Result<BingxPublicWebSocket> with_url_and_market(std::string url, std::chrono::nanoseconds timeout,
                                                            BingxPublicMarket market);

    BingxPublicMarket market() const noexcept { return market_; }

    // With the header "Accept-Encoding: gzip"; on a live socket the session
    // is closed and a new one opened.
    boost::asio::awaitable<Status> connect();
    // The text frame "Ping".
    boost::asio::awaitable<Status> ping();
    std::optional<std::string> try_recv();
    boost::asio::awaitable<Status> wait_message();
    boost::asio::awaitable<Result<std::string>> recv();

    Id send_subscription(std::string req_type, std::string data_type);
    Id subscribe(std::string data_type);
    Id unsubscribe(std::string data_type);
    Id subscribe_klines(std::string product_symbol, std::string interval);
    Id subscribe_ticker(std::string product_symbol);
    Id subscribe_trades(std::string product_symbol);
    Id subscribe_last_price(std::string product_symbol);
    Id subscribe_mark_price(std::string product_symbol);
    Id subscribe_book_ticker(std::string product_symbol);
    Id subscribe_orderbook(std::string product_symbol, std::uint32_t depth, std::string speed);

    std::string next_id() { return take_id(counter_); }
    Result<std::string> symbol_for_connection(std::string_view product_symbol) const;

private:
    BingxPublicWebSocket(ws::connection::WebSocketConnection connection, BingxPublicMarket market)
        : Stream(std::move(connection)), market_(market) {}
    Id typed(Result<std::string> data_type);

    BingxPublicMarket market_;
    std::uint64_t counter_ = 1;
    EventQueue events_;
};

}  // namespace vorn::exchanges::bingx::websocket
