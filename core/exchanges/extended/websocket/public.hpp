#pragma once
// The Extended market-data socket: at most one stream at a time. Each
// subscribe_* selects a stream, which means connecting to that stream's URL
// (closing the connection of the previous stream first); selecting the live
// stream again changes nothing. There is no connect of its own.
//
// Not synchronised: the owner runs one operation at a time and keeps the
// socket alive until each coroutine has finished.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "error/error.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::extended::websocket {

inline constexpr const char* kNoStream = "Extended public WebSocket has no stream; call subscribe_* first.";

class ExtendedPublicWebSocket : public ws::stream::Stream {
public:
    using Duration = std::chrono::nanoseconds;
    using OptText = std::optional<std::string>;

    // The base URL is checked here (by composing a stream URL); nothing connects.
    static Result<ExtendedPublicWebSocket> create(Duration timeout);
    static Result<ExtendedPublicWebSocket> with_url(std::string base_url, Duration timeout);

    // Connects to the stream at `path` unless it is the live one.
    boost::asio::awaitable<Status> select_stream(std::string path);
    // Takes the connection out (none is left whatever the outcome), then closes it.
    boost::asio::awaitable<Status> close();

    boost::asio::awaitable<Status> subscribe_trades(OptText market);
    // A depth must be 1 when given ("?depth=1").
    boost::asio::awaitable<Status> subscribe_orderbook(OptText market, std::optional<std::uint8_t> depth);
    boost::asio::awaitable<Status> subscribe_rfq_orderbook(OptText market, std::optional<std::uint8_t> depth);
    boost::asio::awaitable<Status> subscribe_funding(OptText market);
    boost::asio::awaitable<Status> subscribe_candles(std::string market, std::string candle_type, std::string interval);
    boost::asio::awaitable<Status> subscribe_mark_price(OptText market);
    boost::asio::awaitable<Status> subscribe_index_price(OptText market);

    // One ping frame with an empty payload.
    boost::asio::awaitable<Status> ping();
    // Without a selected stream these fail with kNoStream.
    boost::asio::awaitable<Result<std::string>> recv();
    boost::asio::awaitable<Status> wait_message();

    const std::string& base_url() const noexcept { return base_url_; }

private:
    ExtendedPublicWebSocket(std::string base_url, Duration timeout)
        : base_url_(std::move(base_url)), timeout_(timeout) {}

    boost::asio::awaitable<Status> select_checked(Result<std::string> path);

    std::string base_url_;  // as given
    Duration timeout_;
};

}  // namespace vorn::exchanges::extended::websocket
