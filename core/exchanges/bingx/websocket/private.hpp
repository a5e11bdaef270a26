#pragma once
// The BingX private account socket. The stream is opened at the stream base
// URL with "?listenKey=" and a listen key that the REST interface hands out
// (get_listen_key), keeps alive (keep_alive_listen_key) and deletes
// (close_listen_key). A spot socket subscribes to its channels; swap account
// events are pushed without subscription, so a swap socket refuses them.
//
// A listen key this socket obtained and then stops using (a reconnect after
// the stream ended, or a connect that failed after the key was issued) is
// deleted over REST rather than left open.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "exchanges/bingx/client.hpp"
#include "exchanges/bingx/websocket/events.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::bingx::websocket {

// The key in the data of the REST reply, or a Decode error.
Result<std::string> extract_listen_key(const json::Value& data);
// The trimmed key; blank keys and path separators refused.
Result<std::string> validate_listen_key(std::string_view key);
// "{base}?listenKey={key}", the key form-encoded.
std::string private_stream_url(std::string_view base_url, std::string_view listen_key);

class BingxPrivateWebSocket : public ws::stream::Stream {
public:
    using Id = boost::asio::awaitable<Result<std::string>>;
    enum class Market { Spot, Swap };

    static Result<BingxPrivateWebSocket> with_urls_and_market(std::string api_key, std::string api_secret,
                                                              std::chrono::nanoseconds timeout,
                                                              std::string http_base_url, std::string ws_base_url,
                                                              Market market);

    const std::optional<std::string>& listen_key() const noexcept { return listen_key_; }
    const std::string& stream_base_url() const noexcept { return ws_base_url_; }
    bool is_swap() const noexcept { return swap_; }

    // Obtains a listen key and connects with it, unless connected already;
    // the key in use.
    Id connect();
    boost::asio::awaitable<Status> connect_with_listen_key(std::string listen_key);
    Id keep_alive();
    // Closes the stream and deletes the listen key.
    boost::asio::awaitable<Status> close();
    boost::asio::awaitable<Status> ping();
    Id subscribe(std::string data_type);
    Id unsubscribe(std::string data_type);
    Id subscribe_orders() { return subscribe("spot.executionReport"); }
    Id send_subscription(std::string req_type, std::string data_type);
    Status ensure_spot_subscription() const;

    std::optional<std::string> try_recv();
    boost::asio::awaitable<Status> wait_message();
    boost::asio::awaitable<Result<std::string>> recv();

private:
    BingxPrivateWebSocket(BingxClient client, std::string ws_base_url, std::chrono::nanoseconds timeout, bool swap)
        : client_(std::move(client)), ws_base_url_(std::move(ws_base_url)), timeout_(timeout), swap_(swap) {}
    // Connects with the key; on success the key replaces the stored one.
    boost::asio::awaitable<Status> open(std::string key, bool owned);
    // Deletes a key over REST; its outcome.
    boost::asio::awaitable<Status> delete_key(std::string key) const;

    BingxClient client_;
    std::string ws_base_url_;
    std::chrono::nanoseconds timeout_;
    bool swap_;
    std::optional<std::string> listen_key_;
    bool key_owned_ = false;  // obtained by connect(), not given by the caller
    std::uint64_t counter_ = 1;
    EventQueue events_;
};

}  // namespace vorn::exchanges::bingx::websocket
