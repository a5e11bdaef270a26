#include "exchanges/backpack/websocket/public.hpp"

#include "error/text.hpp"
#include "exchanges/backpack/websocket/streams.hpp"

namespace vorn::exchanges::backpack::websocket {

Result<BackpackPublicWebSocket> BackpackPublicWebSocket::create(Duration timeout) {
    return with_url(std::string(kDefaultUrl), timeout);
}

Result<BackpackPublicWebSocket> BackpackPublicWebSocket::with_url(std::string url, Duration timeout) {
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    VORN_TRY(client, BackpackClient::public_client(kDefaultWindow, timeout));
    return BackpackPublicWebSocket(ws::connection::WebSocketConnection(std::move(config)), std::move(client));
}

Result<std::string> BackpackPublicWebSocket::stream_symbol(std::string_view product_symbol) const {
    VORN_TRY(symbol, client_.exchange_symbol(product_symbol));
    return websocket::stream_symbol(symbol);
}

boost::asio::awaitable<Status> BackpackPublicWebSocket::send(std::string_view method,
                                                             std::vector<std::string> streams) {
    VORN_CO_TRY(message, subscription_payload(method, streams, std::nullopt));
    co_return co_await connection().send_json(message);
}

namespace {

constexpr std::string_view kSubscribe = "SUBSCRIBE";
constexpr std::string_view kUnsubscribe = "UNSUBSCRIBE";

std::vector<std::string> single(std::string stream) {
    std::vector<std::string> out;
    out.push_back(std::move(stream));
    return out;
}

}  // namespace

boost::asio::awaitable<Status> BackpackPublicWebSocket::subscribe(std::vector<std::string> streams) {
    return send(kSubscribe, std::move(streams));
}

boost::asio::awaitable<Status> BackpackPublicWebSocket::unsubscribe(std::vector<std::string> streams) {
    return send(kUnsubscribe, std::move(streams));
}

boost::asio::awaitable<Status> BackpackPublicWebSocket::subscribe_depth(std::string product_symbol,
                                                                        std::optional<std::string> speed) {
    VORN_CO_TRY(symbol, stream_symbol(product_symbol));
    std::string stream = concat("depth.", symbol);
    if (speed) {
        VORN_CO_TRY(normal, validate_depth_speed(*speed));
        stream = concat("depth.", normal, ".", symbol);
    }
    auto op = subscribe(single(std::move(stream)));
    co_return co_await std::move(op);
}

boost::asio::awaitable<Status> BackpackPublicWebSocket::subscribe_klines(std::string product_symbol,
                                                                         std::string interval) {
    VORN_CO_TRY(symbol, stream_symbol(product_symbol));
    VORN_CO_TRY(normal, validate_kline_interval(interval));
    auto op = subscribe(single(concat("kline.", normal, ".", symbol)));
    co_return co_await std::move(op);
}

boost::asio::awaitable<Status> BackpackPublicWebSocket::subscribe_symbol_stream(std::string_view prefix,
                                                                                std::string product_symbol) {
    VORN_CO_TRY(symbol, stream_symbol(product_symbol));
    auto op = subscribe(single(concat(prefix, ".", symbol)));
    co_return co_await std::move(op);
}

boost::asio::awaitable<Status> BackpackPublicWebSocket::subscribe_ticker(std::string product_symbol) {
    return subscribe_symbol_stream("ticker", std::move(product_symbol));
}
boost::asio::awaitable<Status> BackpackPublicWebSocket::subscribe_trades(std::string product_symbol) {
    return subscribe_symbol_stream("trade", std::move(product_symbol));
}
boost::asio::awaitable<Status> BackpackPublicWebSocket::subscribe_mark_price(std::string product_symbol) {
    return subscribe_symbol_stream("markPrice", std::move(product_symbol));
}
boost::asio::awaitable<Status> BackpackPublicWebSocket::subscribe_book_ticker(std::string product_symbol) {
    return subscribe_symbol_stream("bookTicker", std::move(product_symbol));
}
boost::asio::awaitable<Status> BackpackPublicWebSocket::subscribe_liquidation(std::string product_symbol) {
    return subscribe_symbol_stream("liquidation", std::move(product_symbol));
}
boost::asio::awaitable<Status> BackpackPublicWebSocket::subscribe_open_interest(std::string product_symbol) {
    return subscribe_symbol_stream("openInterest", std::move(product_symbol));
}

boost::asio::awaitable<Status> BackpackPublicWebSocket::ping() { return connection().send_ping({}); }

}  // namespace vorn::exchanges::backpack::websocket
