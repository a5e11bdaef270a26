#pragma once
// The Aster account stream of one market: a listen key made, kept alive and
// closed by signed REST calls, and the stream at "<base>/ws/<listenKey>",
// every frame handed back as it arrived. Nothing is sent over the stream.
//
// Not synchronised: the owner runs one operation at a time and keeps the
// socket alive until each coroutine has finished.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "exchanges/aster/client.hpp"
#include "json/value.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::aster::websocket {

// The trimmed key. It becomes a path segment of the stream URL, so it must
// not be blank and must hold nothing that could leave that segment: no "/"
// or "\", no "?", "#" or "%", no white space, and not "." or "..".
Result<std::string> validate_listen_key(std::string_view listen_key);
// The base trimmed, without trailing "/", then "/ws/" and the key.
std::string private_stream_url(std::string_view base, std::string_view listen_key);
// The "listenKey" text of a create answer.
Result<std::string> extract_listen_key(const json::Value& data);

class AsterPrivateWebSocket : public ws::stream::Stream {
public:
    using Duration = std::chrono::nanoseconds;

    static Result<AsterPrivateWebSocket> create(std::optional<std::string> user_address, std::string signer_address,
                                                std::string private_key, AsterMarket market, Duration timeout);
    static Result<AsterPrivateWebSocket> with_urls(std::optional<std::string> user_address,
                                                   std::string signer_address, std::string private_key,
                                                   AsterMarket market, Duration timeout, std::string spot_base_url,
                                                   std::string futures_base_url, std::string ws_base_url);

    // A new listen key and its stream; on a live stream, the key held.
    boost::asio::awaitable<Result<std::string>> connect();
    boost::asio::awaitable<Status> connect_with_listen_key(std::string listen_key);
    boost::asio::awaitable<Status> keep_alive();
    // Forgets the key held and closes it at the exchange.
    boost::asio::awaitable<Status> close_listen_key();
    // Closes the stream and the key.
    boost::asio::awaitable<Status> close();

    const std::optional<std::string>& listen_key() const noexcept { return listen_key_; }
    const std::string& ws_base_url() const noexcept { return ws_base_url_; }
    AsterMarket market() const noexcept { return market_; }

private:
    AsterPrivateWebSocket(AsterClient client, std::string ws_base_url, Duration timeout, AsterMarket market)
        : client_(std::move(client)), ws_base_url_(std::move(ws_base_url)), timeout_(timeout), market_(market) {}
    boost::asio::awaitable<Status> close_key_at_exchange(std::string key) const;

    AsterClient client_;
    std::string ws_base_url_;
    std::optional<std::string> listen_key_;
    Duration timeout_;
    AsterMarket market_;
};

}  // namespace vorn::exchanges::aster::websocket
