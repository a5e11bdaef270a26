#pragma once
// The MEXC futures (contract) socket: public channels by contract symbol and,
// with an API key and secret, a login (hex HMAC-SHA256 of key + reqTime)
// that opens the private pushes, narrowed by "personal.filter". Frames that
// arrive while connect waits for the login acknowledgement are kept (at
// most 100) and handed out first by recv.
//
// Every refusal reads "MEXC: {}".
//
// Not synchronised: the owner runs one operation at a time and keeps the
// socket alive until each coroutine has finished.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "json/value.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::mexc::websocket::futures {

using Duration = std::chrono::nanoseconds;

// https://www.mexc.com/api-docs/futures/websocket-api ("Native ws endpoint").
inline constexpr std::string_view kDefaultFuturesWsUrl = "wss://contract.mexc.com/edge";
inline constexpr std::size_t kMaxPendingEvents = 100;

// BTC_USDT as given; BTC-USDT-SWAP becomes BTC_USDT. The result must hold
// "_" and only A-Z, 0-9 and "_".
Result<std::string> normalize_symbol(std::string_view symbol);
// The login signature: hex HMAC-SHA256, keyed with the secret, of key + reqTime.
Result<std::string> login_signature(std::string_view api_key, std::string_view api_secret, std::string_view req_time);

class MexcFuturesWebSocket : public ws::stream::Stream {
public:
    static Result<MexcFuturesWebSocket> create(Duration timeout);
    static Result<MexcFuturesWebSocket> with_url(std::string url, Duration timeout);
    Result<MexcFuturesWebSocket> with_credentials(std::string api_key, std::string api_secret) &&;

    // Opens the session; with credentials, logs in and waits (within the
    // time-out) for the acknowledgement. A failed login closes the session.
    boost::asio::awaitable<Status> connect();
    boost::asio::awaitable<Status> close();
    boost::asio::awaitable<Status> subscription(bool subscribe, std::string channel, std::optional<std::string> symbol,
                                                std::optional<std::string> interval, std::optional<std::string> step);
    boost::asio::awaitable<Status> subscribe(std::string channel, std::optional<std::string> symbol,
                                             std::optional<std::string> interval, std::optional<std::string> step) {
        return subscription(true, std::move(channel), std::move(symbol), std::move(interval), std::move(step));
    }
    boost::asio::awaitable<Status> unsubscribe(std::string channel, std::optional<std::string> symbol,
                                               std::optional<std::string> interval, std::optional<std::string> step) {
        return subscription(false, std::move(channel), std::move(symbol), std::move(interval), std::move(step));
    }
    boost::asio::awaitable<Status> set_private_filters(json::Value filters);
    // The exchange's own ping: the text {"method":"ping"}.
    boost::asio::awaitable<Status> ping();
    boost::asio::awaitable<Result<std::string>> recv();
    std::optional<std::string> try_recv();
    boost::asio::awaitable<Status> wait_message();

    bool logged_in() const noexcept { return logged_in_; }

private:
    MexcFuturesWebSocket(ws::connection::WebSocketConfig config, Duration timeout)
        : Stream(ws::connection::WebSocketConnection(std::move(config))), timeout_(timeout) {}
    boost::asio::awaitable<Status> wait_for_login();

    std::optional<std::pair<std::string, std::string>> credentials_;
    std::deque<std::string> pending_;
    Duration timeout_;
    bool logged_in_ = false;
};

}  // namespace vorn::exchanges::mexc::websocket::futures
