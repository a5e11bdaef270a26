#include "exchanges/hyperliquid/websocket/public.hpp"

#include "exchanges/hyperliquid/client.hpp"
#include "exchanges/hyperliquid/websocket/post.hpp"
#include "exchanges/hyperliquid/websocket/subscriptions.hpp"

namespace vorn::exchanges::hyperliquid::websocket {

Result<HyperliquidPublicWebSocket> HyperliquidPublicWebSocket::create(bool testnet, Duration timeout) {
    return with_url(std::string(testnet ? kTestnetWsUrl : kMainnetWsUrl), timeout);
}

Result<HyperliquidPublicWebSocket> HyperliquidPublicWebSocket::with_url(std::string url, Duration timeout) {
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    return HyperliquidPublicWebSocket(std::move(config));
}

Result<std::string> HyperliquidPublicWebSocket::coin(std::string_view c) const {
    return resolve_coin(product_table_.get(), c);
}

boost::asio::awaitable<Status> HyperliquidPublicWebSocket::post_info(std::uint64_t id, json::Value body) {
    VORN_CO_TRY(message, post::payload(id, "info", std::move(body)));
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> HyperliquidPublicWebSocket::subscribe(json::Value subscription) {
    VORN_CO_TRY(message, subscription_payload("subscribe", std::move(subscription)));
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> HyperliquidPublicWebSocket::unsubscribe(json::Value subscription) {
    VORN_CO_TRY(message, subscription_payload("unsubscribe", std::move(subscription)));
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> HyperliquidPublicWebSocket::coin_stream(std::string_view type, std::string c) {
    VORN_CO_TRY(resolved, coin(c));
    VORN_CO_TRY(sub, coin_subscription(type, resolved));
    co_return co_await subscribe(std::move(sub));
}

boost::asio::awaitable<Status> HyperliquidPublicWebSocket::subscribe_trades(std::string c) {
    co_return co_await coin_stream("trades", std::move(c));
}
boost::asio::awaitable<Status> HyperliquidPublicWebSocket::subscribe_bbo(std::string c) {
    co_return co_await coin_stream("bbo", std::move(c));
}
boost::asio::awaitable<Status> HyperliquidPublicWebSocket::subscribe_active_asset_ctx(std::string c) {
    co_return co_await coin_stream("activeAssetCtx", std::move(c));
}

boost::asio::awaitable<Status> HyperliquidPublicWebSocket::subscribe_klines(std::string c, std::string interval) {
    VORN_CO_TRY(resolved, coin(c));
    VORN_CO_TRY(sub, candle_subscription(resolved, interval));
    co_return co_await subscribe(std::move(sub));
}

boost::asio::awaitable<Status> HyperliquidPublicWebSocket::subscribe_l2_book_with_optional_precision(
    std::string c, std::optional<std::uint64_t> n_sig_figs, std::optional<std::uint64_t> mantissa) {
    VORN_CO_TRY(resolved, coin(c));
    VORN_CO_TRY(sub, l2_book_subscription(resolved, n_sig_figs, mantissa));
    co_return co_await subscribe(std::move(sub));
}

boost::asio::awaitable<Status> HyperliquidPublicWebSocket::subscribe_l2_book(std::string c) {
    co_return co_await subscribe_l2_book_with_optional_precision(std::move(c), std::nullopt, std::nullopt);
}

boost::asio::awaitable<Status> HyperliquidPublicWebSocket::subscribe_l2_book_with_precision(std::string c,
                                                                                             std::uint64_t n_sig_figs,
                                                                                             std::uint64_t mantissa) {
    co_return co_await subscribe_l2_book_with_optional_precision(std::move(c), n_sig_figs, mantissa);
}

boost::asio::awaitable<Status> HyperliquidPublicWebSocket::subscribe_orderbook(std::string c) {
    co_return co_await subscribe_l2_book(std::move(c));
}

boost::asio::awaitable<Status> HyperliquidPublicWebSocket::subscribe_all_mids(std::optional<std::string> dex) {
    VORN_CO_TRY(sub, all_mids_subscription(dex ? std::optional<std::string_view>(*dex) : std::nullopt));
    co_return co_await subscribe(std::move(sub));
}

}  // namespace vorn::exchanges::hyperliquid::websocket
