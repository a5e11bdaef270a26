#include "exchanges/kucoin/websocket/private.hpp"

namespace vorn::exchanges::kucoin::websocket::private_ws {

Result<KucoinPrivateWebSocket> KucoinPrivateWebSocket::with_market_base_urls(
    std::string api_key, std::string api_secret, std::string passphrase, Duration timeout,
    std::string spot_http_base_url, std::string futures_http_base_url, KucoinMarket market) {
    VORN_TRY_VOID(validate_credential("KuCoin API key", api_key));
    if (market == KucoinMarket::Broker) return fail_message("Broker management has no Classic WebSocket market");
    VORN_TRY_VOID(validate_credential("KuCoin API secret", api_secret));
    VORN_TRY_VOID(validate_credential("KuCoin API passphrase", passphrase));
    VORN_TRY(client, KucoinClient::with_base_urls(std::move(api_key), std::move(api_secret), std::move(passphrase),
                                                  timeout, std::move(spot_http_base_url),
                                                  std::move(futures_http_base_url)));
    return KucoinPrivateWebSocket(std::move(client), timeout, market, true);
}

boost::asio::awaitable<Result<std::string>> KucoinPrivateWebSocket::subscribe(std::string topic) {
    return send_topic("subscribe", std::move(topic));
}

boost::asio::awaitable<Result<std::string>> KucoinPrivateWebSocket::unsubscribe(std::string topic) {
    return send_topic("unsubscribe", std::move(topic));
}

boost::asio::awaitable<Result<std::string>> KucoinPrivateWebSocket::subscribe_orders() {
    return subscribe(market() == KucoinMarket::Futures ? "/contractMarket/tradeOrders" : "/spotMarket/tradeOrders");
}

boost::asio::awaitable<Result<std::string>> KucoinPrivateWebSocket::subscribe_balances() {
    return subscribe(market() == KucoinMarket::Futures ? "/contractAccount/wallet" : "/account/balance");
}

}  // namespace vorn::exchanges::kucoin::websocket::private_ws
