#pragma once
// One Binance account-data stream: a listen key obtained through the REST
// client, the stream URL that carries it, keep-alive and close of the key on
// request. Nothing runs on a timer. The socket exists once connect has a key;
// the receives are ws::stream::Stream's.
//
// The object has no lock of its own: its owner runs one operation at a time,
// REST requests included.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "exchanges/binance/client.hpp"
#include "json/value.hpp"
#include "ws/connection/connection.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::binance::websocket::private_stream {

using Duration = std::chrono::nanoseconds;

// Trimmed, without trailing '/'; "Binance private WebSocket base URL must not be empty.".
Result<std::string> normalize_base_url(std::string_view url);
// "{base}/ws/{key}".
std::string private_stream_url(std::string_view base, std::string_view key);
// The non-blank string "listenKey" of a create response, untrimmed.
Result<std::string> extract_listen_key(const json::Value& data);
// Trimmed key of ASCII letters, digits, '-' and '_'.
Result<std::string> validate_listen_key(std::string_view key);
// The default stream base of a profile, or nullptr for an unknown one.
const char* default_base_url(std::string_view profile) noexcept;

class BinancePrivateWebSocket : public ws::stream::Stream {
public:
    static Result<BinancePrivateWebSocket> with_profile(BinanceClient client, std::string_view profile,
                                                        std::optional<std::string> base_url, Duration timeout);

    boost::asio::awaitable<Result<std::string>> connect();
    boost::asio::awaitable<Status> keep_alive();
    boost::asio::awaitable<Status> close_listen_key();
    // Closes the socket, then the listen key.
    boost::asio::awaitable<Status> close();

    std::optional<std::string> listen_key() const { return listen_key_; }
    const std::string& base_url() const noexcept { return base_url_; }
    const BinanceClient& client() const noexcept { return client_; }

private:
    BinancePrivateWebSocket(BinanceClient client, std::string base_url, std::string profile, Duration timeout)
        : client_(std::move(client)), base_url_(std::move(base_url)), profile_(std::move(profile)),
          timeout_(timeout) {}

    boost::asio::awaitable<Result<ValidatedResponse>> listen_key_operation(int which);

    BinanceClient client_;
    std::string base_url_;
    std::string profile_;
    std::optional<std::string> listen_key_;
    Duration timeout_;
};

}  // namespace vorn::exchanges::binance::websocket::private_stream
