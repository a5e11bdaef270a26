#pragma once
// The Binance WebSocket API: requests (orders, queries, session logon) as JSON
// text frames with locally allocated ids, signed with HMAC-SHA256 or Ed25519
// where the method needs it, over one long-lived socket owned by a background
// connection task. Responses are not matched to requests: every frame the
// exchange sends is queued and handed out as raw bytes by recv_bytes, and the
// caller pairs them with the ids that request returned.
//
// All operations take the client by shared reference and may run
// concurrently; keep the client alive until each awaited operation is done.

#include <array>
#include <atomic>
#include <span>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "crypto/crypto.hpp"
#include "error/error.hpp"
#include "exchanges/binance/websocket/trading_schema.hpp"
#include "json/value.hpp"
#include "ws/connection/connection.hpp"

namespace vorn::exchanges::binance::websocket::api {

using Market = BinanceWebSocketApiMarket;
using Duration = std::chrono::nanoseconds;

// "spot", "futures", "coin_futures".
std::string_view market_name(Market market) noexcept;
std::string_view default_url(Market market) noexcept;

// The signing credential: the HMAC secret text, or an Ed25519 key.
struct HmacSecret {
    std::string secret;
};
using ApiSigner = std::variant<HmacSecret, crypto::Ed25519Key>;

// The signed text: keys in byte order, "key=value" joined by '&', strings
// without quotes, numbers as written, booleans as true/false.
Result<std::string> signature_payload(const json::Object& params);

// "Binance WebSocket API disconnected; reconnect and reconcile orders before retrying".
VornError disconnected();

struct Session;

class BinanceWebSocketApi {
public:
    static Result<std::shared_ptr<BinanceWebSocketApi>> create(Market market, std::optional<std::string> api_key,
                                                              std::optional<std::string> api_secret,
                                                              std::optional<std::string> ed25519_seed,
                                                              Duration timeout);
    // `url` is the whole socket URL.
    static Result<std::shared_ptr<BinanceWebSocketApi>> with_url(Market market, std::optional<std::string> api_key,
                                                                std::optional<std::string> api_secret,
                                                                std::optional<std::string> ed25519_seed,
                                                                Duration timeout, std::string url);
    ~BinanceWebSocketApi();

    // Validates, signs and numbers one request frame; consumes an id on success.
    Result<json::Value> prepare(std::string_view method, json::Value params) const;

    boost::asio::awaitable<Status> connect() const;
    // The id once the frame has been written.
    boost::asio::awaitable<Result<std::uint64_t>> request(std::string method, json::Value params) const;
    boost::asio::awaitable<Result<std::string>> recv_bytes() const;
    // Waits, within the time-out, until recv_bytes would return at once, and
    // takes nothing; fails as recv_bytes would.
    boost::asio::awaitable<Status> wait_message() const;
    // The next received frame if one is already queued and no other receive
    // or connect is under way; nothing otherwise (an error that ended the
    // session is left for recv_bytes to report). Does not wait.
    std::optional<std::string> try_recv() const;
    boost::asio::awaitable<Status> close() const;

    Market market() const noexcept { return market_; }
    const ws::connection::WebSocketConfig& config() const noexcept { return config_; }
    // The id the next request will take.
    std::uint64_t peek_next_id() const noexcept { return next_id_.load(); }

    struct State;

private:
    BinanceWebSocketApi(ws::connection::WebSocketConfig config, std::optional<ApiSigner> signer,
                        std::optional<std::string> api_key, Market market);

    boost::asio::awaitable<Result<std::shared_ptr<Session>>> current() const;
    boost::asio::awaitable<Result<std::optional<std::string>>> next_frame(bool take) const;

    ws::connection::WebSocketConfig config_;
    std::optional<ApiSigner> signer_;
    std::optional<std::string> api_key_;
    std::unique_ptr<State> state_;
    mutable std::atomic<std::uint64_t> next_id_{1};
    Market market_;
};

}  // namespace vorn::exchanges::binance::websocket::api
