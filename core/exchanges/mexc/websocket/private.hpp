#pragma once
// The MEXC private spot socket: the account's deals, orders and balances over
// a listen key. The socket asks the spot REST interface for the key (POST
// /api/v3/userDataStream), prolongs it (PUT) and deletes it (DELETE),
// signing those requests itself, and opens the stream with the key in the
// URL. A key that a new connect replaces, or that a failed connect leaves
// behind, is deleted at the exchange rather than left open.
//
// Not synchronised: the owner runs one operation at a time.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "exchanges/mexc/websocket/public.hpp"
#include "http/client.hpp"
#include "http/message.hpp"
#include "json/value.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::mexc::websocket::private_ws {

using Duration = std::chrono::nanoseconds;

// The listen-key host and the stream: https://mexcdevelop.github.io/apidocs/spot_v3_en/#websocket-user-data-streams
// (REST "https://api.mexc.com", stream wss://wbs-api.mexc.com/ws?listenKey=...).
inline constexpr std::string_view kDefaultSpotHttpUrl = "https://api.mexc.com";
inline constexpr std::string_view kListenKeyPath = "/api/v3/userDataStream";
inline constexpr std::string_view kDealsChannel = "spot@private.deals.v3.api.pb";
inline constexpr std::string_view kOrdersChannel = "spot@private.orders.v3.api.pb";
inline constexpr std::string_view kAccountChannel = "spot@private.account.v3.api.pb";
// The public socket's channel rule, with this socket's own texts.
inline constexpr public_ws::ChannelTexts kChannelTexts{"at least one MEXC private WebSocket channel is required.",
                                                       "MEXC private WebSocket channel must not be empty.",
                                                       "unsupported MEXC private WebSocket channel: {}"};

// "{label} must not be empty." for a blank value.
Status validate_credential(std::string_view label, std::string_view value);
// base (trailing "/" removed) + "?listenKey=" + key; the base alone for an empty key.
Result<std::string> private_ws_url(std::string_view base, std::string_view listen_key);
// The "listenKey" text of an answer, else VornError::Decode "MEXC listen key missing.".
Result<std::string> extract_listen_key(const json::Value& answer);

class MexcPrivateWebSocket : public ws::stream::Stream {
public:
    static Result<MexcPrivateWebSocket> create(std::string api_key, std::string api_secret, Duration timeout);
    static Result<MexcPrivateWebSocket> with_urls(std::string api_key, std::string api_secret,
                                                  std::string spot_http_base_url, std::string ws_base_url,
                                                  Duration timeout);

    // A new listen key, then the stream on it; returns the key.
    boost::asio::awaitable<Result<std::string>> connect();
    boost::asio::awaitable<Result<std::string>> keep_alive();
    boost::asio::awaitable<Status> close_listen_key();
    boost::asio::awaitable<Status> close();
    boost::asio::awaitable<Status> ping();
    boost::asio::awaitable<Status> send_subscription(std::string method, std::vector<std::string> channels);
    boost::asio::awaitable<Status> subscribe(std::vector<std::string> channels) {
        return send_subscription("SUBSCRIPTION", std::move(channels));
    }
    boost::asio::awaitable<Status> unsubscribe(std::vector<std::string> channels) {
        return send_subscription("UNSUBSCRIPTION", std::move(channels));
    }
    boost::asio::awaitable<Status> subscribe_deals() { return subscribe({std::string(kDealsChannel)}); }
    boost::asio::awaitable<Status> subscribe_orders() { return subscribe({std::string(kOrdersChannel)}); }
    boost::asio::awaitable<Status> subscribe_account() { return subscribe({std::string(kAccountChannel)}); }

    std::optional<std::string> listen_key() const { return listen_key_; }

    // The signed listen-key request (exposed for tests).
    Result<http::HttpRequest> listen_key_request(http::HttpMethod method, std::optional<std::string_view> key) const;

private:
    MexcPrivateWebSocket(std::string api_key, std::string api_secret, std::string spot_http_base_url,
                         std::string ws_base_url, Duration timeout, ws::connection::WebSocketConfig config,
                         http::AsyncHttpClient http)
        : Stream(ws::connection::WebSocketConnection(std::move(config))),
          http_(std::move(http)),
          api_key_(std::move(api_key)),
          api_secret_(std::move(api_secret)),
          spot_http_base_url_(std::move(spot_http_base_url)),
          ws_base_url_(std::move(ws_base_url)),
          timeout_(timeout) {}
    // Sends a listen-key request and applies MEXC's response check (an error
    // object inside a 2xx answer fails too).
    boost::asio::awaitable<Result<json::Value>> send_listen_key_request(http::HttpMethod method,
                                                                        std::optional<std::string_view> key) const;

    http::AsyncHttpClient http_;
    std::string api_key_;
    std::string api_secret_;
    std::string spot_http_base_url_;
    std::string ws_base_url_;
    Duration timeout_;
    std::optional<std::string> listen_key_;
    std::set<std::string> subscriptions_;
};

}  // namespace vorn::exchanges::mexc::websocket::private_ws
