#pragma once
// The KuCoin classic account socket of one market: the account's own order
// and balance events, behind a bullet token requested with the account's
// signed credentials.

#include "exchanges/kucoin/websocket/token.hpp"

namespace vorn::exchanges::kucoin::websocket::private_ws {

class KucoinPrivateWebSocket : public KucoinTokenSocket {
public:
    // Blank credentials ("KuCoin API key", "KuCoin API secret", "KuCoin API
    // passphrase") and the broker market are refused, in KuCoin's order.
    static Result<KucoinPrivateWebSocket> with_market_base_urls(std::string api_key, std::string api_secret,
                                                                std::string passphrase, Duration timeout,
                                                                std::string spot_http_base_url,
                                                                std::string futures_http_base_url,
                                                                KucoinMarket market);

    boost::asio::awaitable<Result<std::string>> subscribe(std::string topic);
    boost::asio::awaitable<Result<std::string>> unsubscribe(std::string topic);
    boost::asio::awaitable<Result<std::string>> subscribe_orders();
    boost::asio::awaitable<Result<std::string>> subscribe_balances();

private:
    using KucoinTokenSocket::KucoinTokenSocket;
};

}  // namespace vorn::exchanges::kucoin::websocket::private_ws
