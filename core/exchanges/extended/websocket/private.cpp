#include "exchanges/extended/websocket/private.hpp"

#include "exchanges/extended/websocket/stream.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::extended::websocket {

using ws::connection::WebSocketConfig;
using ws::connection::WebSocketConnection;

Result<ExtendedPrivateWebSocket> ExtendedPrivateWebSocket::create(std::string api_key, Duration timeout) {
    return with_url(std::move(api_key), std::string(kDefaultBaseUrl), timeout);
}

Result<ExtendedPrivateWebSocket> ExtendedPrivateWebSocket::with_url(std::string api_key, std::string base_url,
                                                                   Duration timeout) {
    const std::string_view key = text::trim(api_key);
    if (key.empty()) return fail_message("Extended API key must not be empty.");
    VORN_TRY(url, stream_url(base_url, "account"));
    VORN_TRY(config, WebSocketConfig::create(std::move(url), timeout));
    return ExtendedPrivateWebSocket(WebSocketConnection(std::move(config)), std::string(key));
}

boost::asio::awaitable<Status> ExtendedPrivateWebSocket::connect() {
    return connection().connect_with_headers(
        {{"User-Agent", std::string(kUserAgent)}, {"X-Api-Key", api_key_}});
}

boost::asio::awaitable<Status> ExtendedPrivateWebSocket::ping() { return connection().send_ping(""); }

}  // namespace vorn::exchanges::extended::websocket
