/*
 * Builds the public Lighter stream from a network or a URL and sends market subscriptions over it
 * as JSON messages. The factories chain create, then with_network, then with_url, so every path
 * ends in WebSocketConfig::create with the chosen URL and timeout. Every subscription helper ends
 * in subscribe, which builds the payload with subscription_payload and sends it on the connection;
 * unsubscribe uses the same builder with a different action. Channel names are built as text
 * first, so a bad market or resolution fails before anything is sent.
 */
#include "exchanges/lighter/websocket/public.hpp"

#include "error/text.hpp"
#include "exchanges/lighter/websocket/mod.hpp"

namespace vorn::exchanges::lighter::websocket {

Result<LighterPublicWebSocket> LighterPublicWebSocket::create(bool testnet, Duration timeout) {
    return with_network(testnet ? LighterNetwork::Testnet : LighterNetwork::Mainnet, timeout);
}

Result<LighterPublicWebSocket> LighterPublicWebSocket::with_network(LighterNetwork network, Duration timeout) {
    return with_url(std::string(profile(network).ws_url), timeout);
}

Result<LighterPublicWebSocket> LighterPublicWebSocket::with_url(std::string url, Duration timeout) {
    // A config that cannot be built is returned as the error, and no connection object is made.
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    return LighterPublicWebSocket(std::move(config));
}

// The ping carries an empty payload.
boost::asio::awaitable<Status> LighterPublicWebSocket::ping() { return connection().send_ping(std::string()); }

boost::asio::awaitable<Status> LighterPublicWebSocket::subscribe(std::string channel) {
    // The third argument is std::nullopt, so the public payload never carries a token.
    VORN_CO_TRY(message, subscription_payload("subscribe", channel, std::nullopt));
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> LighterPublicWebSocket::unsubscribe(std::string channel) {
    VORN_CO_TRY(message, subscription_payload("unsubscribe", channel, std::nullopt));
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> LighterPublicWebSocket::subscribe_market(std::string_view name, std::uint64_t market) {
    // If market_channel rejects the name or market, its error is returned and nothing is sent.
    VORN_CO_TRY(channel, market_channel(name, market));
    co_return co_await subscribe(std::move(channel));
}

boost::asio::awaitable<Status> LighterPublicWebSocket::subscribe_candles(std::string_view name, std::uint64_t market,
                                                                         std::string resolution) {
    // The resolution is normalised before the channel is built, so "candle" on market 3 becomes
    // "candle/3/" followed by the normalised resolution.
    VORN_CO_TRY(normalized, normalize_resolution(resolution));
    co_return co_await subscribe(fill("{}/{}/{}", name, std::to_string(market), normalized));
}

// These wrappers return the helper's awaitable without awaiting it. The string_view names point at
// literals with static storage, so they stay valid until the lazily started coroutine runs.
boost::asio::awaitable<Status> LighterPublicWebSocket::subscribe_orderbook(std::uint64_t m) {
    return subscribe_market("order_book", m);
}
boost::asio::awaitable<Status> LighterPublicWebSocket::subscribe_ticker(std::uint64_t m) {
    return subscribe_market("ticker", m);
}
boost::asio::awaitable<Status> LighterPublicWebSocket::subscribe_trades(std::uint64_t m) {
    return subscribe_market("trade", m);
}
boost::asio::awaitable<Status> LighterPublicWebSocket::subscribe_market_stats(std::uint64_t m) {
    return subscribe_market("market_stats", m);
}
// The all-markets channels are fixed strings and skip market_channel.
boost::asio::awaitable<Status> LighterPublicWebSocket::subscribe_all_market_stats() {
    return subscribe("market_stats/all");
}
boost::asio::awaitable<Status> LighterPublicWebSocket::subscribe_spot_market_stats(std::uint64_t m) {
    return subscribe_market("spot_market_stats", m);
}
boost::asio::awaitable<Status> LighterPublicWebSocket::subscribe_all_spot_market_stats() {
    return subscribe("spot_market_stats/all");
}
boost::asio::awaitable<Status> LighterPublicWebSocket::subscribe_klines(std::uint64_t m, std::string resolution) {
    return subscribe_candles("candle", m, std::move(resolution));
}
boost::asio::awaitable<Status> LighterPublicWebSocket::subscribe_mark_price_klines(std::uint64_t m,
                                                                                  std::string resolution) {
    return subscribe_candles("mark_price_candle", m, std::move(resolution));
}
boost::asio::awaitable<Status> LighterPublicWebSocket::subscribe_height() { return subscribe("height"); }

}  // namespace vorn::exchanges::lighter::websocket
