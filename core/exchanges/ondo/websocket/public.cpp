#include "exchanges/ondo/websocket/public.hpp"

#include <algorithm>
#include <array>

#include "error/text.hpp"

namespace vorn::exchanges::ondo::websocket {

namespace {

constexpr std::array<std::string_view, 8> kPublicChannels = {
    "tradesSpot",      "tradesPerps",     "topOfBooksSpot",  "topOfBooksPerps",
    "depthBooksSpot",  "depthBooksPerps", "markPricesPerps", "fundingRatesPerps"};

constexpr std::array<std::string_view, 7> kResolutions = {"1", "5", "15", "1H", "4H", "1D", "1W"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

json::Value subscription_message(std::string_view op, std::string_view channel,
                                 const std::vector<std::string>& markets) {
    json::Object message;
    message.push_back("op", json::Value(op));
    message.push_back("channel", json::Value(channel));
    if (!markets.empty()) {
        message.push_back("markets", json::Value(json::string_array(markets)));
    }
    return json::Value(std::move(message));
}

Result<OndoPublicWebSocket> OndoPublicWebSocket::create(Duration timeout) {
    return with_url(std::string(kDefaultUrl), timeout);
}

Result<OndoPublicWebSocket> OndoPublicWebSocket::with_url(std::string url, Duration timeout) {
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    return OndoPublicWebSocket(ws::connection::WebSocketConnection(std::move(config)));
}

boost::asio::awaitable<Status> OndoPublicWebSocket::subscription(std::string_view op, std::string channel,
                                                                 std::vector<std::string> markets) {
    if (!listed(kPublicChannels, channel)) co_return fail_message(fill("unsupported Ondo public channel: {}", channel));
    if (channel.ends_with("Spot")) {
        for (auto& market : markets) {
            if (market.ends_with("-SPOT")) market.resize(market.size() - 5);
        }
    }
    co_return co_await connection().send_json(subscription_message(op, channel, markets));
}

boost::asio::awaitable<Status> OndoPublicWebSocket::subscribe(std::string channel, std::vector<std::string> markets) {
    return subscription("subscribe", std::move(channel), std::move(markets));
}

boost::asio::awaitable<Status> OndoPublicWebSocket::unsubscribe(std::string channel,
                                                                std::vector<std::string> markets) {
    return subscription("unsubscribe", std::move(channel), std::move(markets));
}

boost::asio::awaitable<Status> OndoPublicWebSocket::subscribe_klines(std::string market, std::string resolution) {
    if (!listed(kResolutions, resolution)) {
        co_return fail_message(fill("unsupported Ondo kline resolution: {}", resolution));
    }
    json::Value message = subscription_message("subscribe", "kLinePerps", {market});
    message.as_object().push_back("resolution", json::Value(std::move(resolution)));
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> OndoPublicWebSocket::ping() {
    static const json::Value message = [] {
        json::Object object;
        object.push_back("op", json::Value("ping"));
        return json::Value(std::move(object));
    }();
    return connection().send_json(message);
}

}  // namespace vorn::exchanges::ondo::websocket
