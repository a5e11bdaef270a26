#include "exchanges/backpack/websocket/private.hpp"

#include "error/text.hpp"
#include "exchanges/backpack/websocket/streams.hpp"

namespace vorn::exchanges::backpack::websocket {

namespace {

constexpr std::string_view kSubscribe = "SUBSCRIBE";
constexpr std::string_view kUnsubscribe = "UNSUBSCRIBE";

}  // namespace

Result<BackpackPrivateWebSocket> BackpackPrivateWebSocket::create(std::string api_key, std::string api_secret,
                                                                  std::uint64_t window, Duration timeout) {
    return with_url(std::move(api_key), std::move(api_secret), window, std::string(kDefaultUrl), timeout);
}

Result<BackpackPrivateWebSocket> BackpackPrivateWebSocket::with_url(std::string api_key, std::string api_secret,
                                                                    std::uint64_t window, std::string url,
                                                                    Duration timeout) {
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    VORN_TRY(client, BackpackClient::create(std::move(api_key), std::move(api_secret), window, timeout));
    return BackpackPrivateWebSocket(ws::connection::WebSocketConnection(std::move(config)), std::move(client));
}

Result<std::string> BackpackPrivateWebSocket::stream_symbol(std::string_view product_symbol) const {
    VORN_TRY(symbol, client_.exchange_symbol(product_symbol));
    return websocket::stream_symbol(symbol);
}

boost::asio::awaitable<Status> BackpackPrivateWebSocket::subscribe(std::vector<std::string> streams) {
    VORN_CO_TRY(now, exchange::unix_timestamp_ms());
    VORN_CO_TRY(signature, client_.websocket_signature(std::to_string(now)));
    VORN_CO_TRY(message, subscription_payload(kSubscribe, streams, signature));
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> BackpackPrivateWebSocket::unsubscribe(std::vector<std::string> streams) {
    VORN_CO_TRY(message, subscription_payload(kUnsubscribe, streams, std::nullopt));
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> BackpackPrivateWebSocket::subscribe_account_stream(
    std::string_view name, std::optional<std::string> product_symbol) {
    std::string stream = concat("account.", name);
    if (product_symbol) {
        VORN_CO_TRY(symbol, stream_symbol(*product_symbol));
        stream = concat(stream, ".", symbol);
    }
    std::vector<std::string> streams;
    streams.push_back(std::move(stream));
    auto op = subscribe(std::move(streams));
    co_return co_await std::move(op);
}

boost::asio::awaitable<Status> BackpackPrivateWebSocket::subscribe_orders(std::optional<std::string> product_symbol) {
    return subscribe_account_stream("orderUpdate", std::move(product_symbol));
}
boost::asio::awaitable<Status> BackpackPrivateWebSocket::subscribe_positions(
    std::optional<std::string> product_symbol) {
    return subscribe_account_stream("positionUpdate", std::move(product_symbol));
}
boost::asio::awaitable<Status> BackpackPrivateWebSocket::subscribe_rfq(std::optional<std::string> product_symbol) {
    return subscribe_account_stream("rfqUpdate", std::move(product_symbol));
}

boost::asio::awaitable<Status> BackpackPrivateWebSocket::ping() { return connection().send_ping({}); }

}  // namespace vorn::exchanges::backpack::websocket
