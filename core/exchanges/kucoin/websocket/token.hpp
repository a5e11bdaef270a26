#pragma once
// KuCoin's classic sockets have no fixed address: before every connection
// the socket asks the REST interface for a bullet token, whose answer names
// the socket endpoint (and the interval at which the server expects a ping).
// This file holds what the public and private sockets share: the token
// answer, the socket URL, topic and symbol checks, and the socket itself.
//
// The token and the signed passphrase travel in socket URLs and request
// headers only: no error text carries them (connection errors show the URL
// without its query).

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "exchanges/kucoin/client.hpp"
#include "json/value.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::kucoin::websocket {

using Duration = std::chrono::nanoseconds;

struct KucoinBulletToken {
    std::string token;
    std::string endpoint;                      // the first instance server's endpoint
    std::optional<std::uint64_t> ping_interval_ms;  // its "pingInterval", when a positive integer
};

// The token answer (its "data" member, else the answer itself):
// "KuCoin bullet token missing." / "KuCoin WebSocket endpoint missing."
// (decode errors) when they are absent or blank.
Result<KucoinBulletToken> extract_bullet_token(const json::Value& reply);
// The endpoint with its query replaced by token and connectId.
Result<std::string> websocket_url(std::string_view endpoint, std::string_view token, std::string_view connect_id);
// "{label} must not be empty." / "{label} must not contain whitespace."
Status validate_token(std::string_view label, std::string_view value);
// "{label} must not be empty." for a value that is blank.
Status validate_credential(std::string_view label, std::string_view value);
// Trimmed; ASCII letters, digits and , - / : _ only.
Result<std::string> normalize_topic(std::string_view topic);
// A product symbol as the market's KuCoin symbol: BTC-USDT (spot) or
// XBTUSDTM (futures); letters are upper-cased before any mapping.
Result<std::string> normalize_symbol(std::string_view symbol, bool futures);
// "XBT" for BTC, the asset otherwise.
std::string kucoin_contract_asset(std::string_view asset);

// One classic socket: its REST client (for the token only), the market, and
// a message counter that survives reconnections.
class KucoinTokenSocket : public ws::stream::Stream {
public:
    // A live connection: nothing to do. Otherwise a new token, a new connect
    // id and a new connection; on failure the socket keeps what it had.
    boost::asio::awaitable<Status> connect();
    // Sends a ping message; returns its id.
    boost::asio::awaitable<Result<std::string>> ping();
    // The next message id: "vorn-{n}" (it stops at the largest value).
    std::string next_id();
    KucoinMarket market() const noexcept { return market_; }
    // The server's ping interval from the last token answer.
    std::optional<std::uint64_t> ping_interval_ms() const noexcept { return ping_interval_ms_; }

protected:
    KucoinTokenSocket(KucoinClient client, Duration timeout, KucoinMarket market, bool is_private)
        : client_(std::move(client)), timeout_(timeout), market_(market), private_(is_private) {}

    // "subscribe" or "unsubscribe" with the checked topic; returns the id.
    boost::asio::awaitable<Result<std::string>> send_topic(std::string type, std::string topic);

private:
    KucoinClient client_;
    Duration timeout_;
    std::uint64_t id_counter_ = 1;
    KucoinMarket market_;
    bool private_;
    std::optional<std::uint64_t> ping_interval_ms_;
};

}  // namespace vorn::exchanges::kucoin::websocket
