#pragma once
// The Kraken futures feed socket: public market feeds by product id and,
// with an API key and secret, private account feeds. Private feeds need a
// signed challenge: with credentials, connect asks the server for a
// challenge text, signs it (base64 HMAC-SHA512, keyed with the decoded
// secret, of the challenge's SHA-256) and keeps both for the subscription
// messages. Frames that arrive while connect waits for the challenge are
// kept (at most 100) and handed out first by recv.
//
// Every refusal reads "Kraken futures WebSocket: {}".
//
// Not synchronised: the owner runs one operation at a time and keeps the
// socket alive until each coroutine has finished.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::kraken::websocket::futures {

using Duration = std::chrono::nanoseconds;

// https://docs.kraken.com/api/docs/guides/futures-websockets
inline constexpr std::string_view kFuturesUrl = "wss://futures.kraken.com/ws/v1";
inline constexpr std::size_t kMaxPendingFrames = 100;

// "Kraken futures WebSocket: {}".
VornError invalid(std::string_view detail);
// BASE-QUOTE-SWAP becomes PF_BASEQUOTE (BTC written XBT); the result must be
// a native id: PF_, PI_, FI_ or FF_, then capitals, digits and "_".
Result<std::string> normalize_product(std::string_view product);
// The signed challenge: base64 HMAC-SHA512 of SHA-256(challenge).
Result<std::string> sign_challenge(const std::vector<std::uint8_t>& secret, std::string_view challenge);

struct Challenge {
    std::string original;
    std::string signed_challenge;
};

class KrakenFuturesWebSocket : public ws::stream::Stream {
public:
    static Result<KrakenFuturesWebSocket> create(Duration timeout);
    static Result<KrakenFuturesWebSocket> with_url(std::string url, Duration timeout);
    // The key is kept as given; the secret must be padded standard base64 of
    // at least one byte.
    Result<KrakenFuturesWebSocket> with_credentials(std::string api_key, std::string_view api_secret) &&;

    // Opens the session; with credentials, runs the challenge exchange
    // within the time-out (a failed exchange closes the session).
    boost::asio::awaitable<Status> connect();
    // Forgets the challenge and the kept frames, then closes.
    boost::asio::awaitable<Status> close();

    boost::asio::awaitable<Status> subscription(bool subscribe, std::string feed,
                                                std::optional<std::vector<std::string>> product_ids);
    boost::asio::awaitable<Status> subscribe(std::string feed, std::optional<std::vector<std::string>> product_ids) {
        return subscription(true, std::move(feed), std::move(product_ids));
    }
    boost::asio::awaitable<Status> unsubscribe(std::string feed, std::optional<std::vector<std::string>> product_ids) {
        return subscription(false, std::move(feed), std::move(product_ids));
    }
    // A WebSocket ping control frame with an empty payload.
    boost::asio::awaitable<Status> ping();

    // Kept frames first, then the connection's.
    boost::asio::awaitable<Result<std::string>> recv();
    std::optional<std::string> try_recv();
    boost::asio::awaitable<Status> wait_message();

    const std::optional<Challenge>& challenge() const noexcept { return challenge_; }
    std::size_t pending_frames() const noexcept { return pending_.size(); }

private:
    struct Credentials {
        std::string api_key;
        std::vector<std::uint8_t> secret;
    };

    KrakenFuturesWebSocket(ws::connection::WebSocketConfig config, Duration timeout)
        : Stream(ws::connection::WebSocketConnection(std::move(config))), timeout_(timeout) {}

    boost::asio::awaitable<Result<Challenge>> challenge_exchange();

    std::deque<std::string> pending_;
    std::optional<Credentials> credentials_;
    std::optional<Challenge> challenge_;
    Duration timeout_;
};

}  // namespace vorn::exchanges::kraken::websocket::futures
