// The Binance WebSocket classes: the WebSocket API (signed requests over one
// socket), public market streams, private account streams and equity
// streams. Every socket method returns an awaitable; the stream classes hold
// their stream behind one async lock for the whole of each operation, the
// WebSocket API orders its own (ws_class.hpp).

#include <cstdint>
#include <memory>

#include "exchanges/binance/client.hpp"
#include "exchanges/binance/websocket/trading.hpp"
#include "exchanges/binance/websocket/equity.hpp"
#include "exchanges/binance/websocket/private.hpp"
#include "exchanges/binance/websocket/public.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"
#include "text/text.hpp"

namespace vorn_native {

// The market of the WebSocket API: "spot", "futures" or "coin_futures";
// ValueError "market must be spot, futures or coin_futures" for any other.
template <>
struct Param<vorn::exchanges::binance::websocket::api::Market> : TextTaken {
    static std::optional<vorn::exchanges::binance::websocket::api::Market> finish(std::string&& text) {
        using vorn::exchanges::binance::websocket::api::Market;
        if (text == "spot") return Market::Spot;
        if (text == "futures") return Market::Futures;
        if (text == "coin_futures") return Market::CoinFutures;
        raise(PyExc_ValueError, "market must be spot, futures or coin_futures");
        return std::nullopt;
    }
};

}  // namespace vorn_native

namespace vorn_native::binance_ws {
namespace {

namespace bws = vorn::exchanges::binance::websocket;
namespace bin = vorn::exchanges::binance;
using vorn::VornError;

// What a wait for the lock reports when its awaitable is cancelled.
VornError cancelled() { return VornError::transport("WebSocket operation cancelled."); }

// ===========================================================================
// BinanceWebSocketApiClient: no lock of the object's; the client's own frame
// queue orders its receives.

using ApiWs = bws::api::BinanceWebSocketApi;
using Api = ws_class::Class<ApiWs, "BinanceWebSocketApiClient", cancelled, ws_class::Unlocked>;

auto make_api(bws::api::Market market, std::optional<std::string> api_key, std::optional<std::string> api_secret,
              std::optional<std::string> ed25519_seed, args::WsTimeout timeout,
              std::optional<std::string> base_url) {
    return base_url ? ApiWs::with_url(market, std::move(api_key), std::move(api_secret), std::move(ed25519_seed),
                                      timeout.value, std::move(*base_url))
                    : ApiWs::create(market, std::move(api_key), std::move(api_secret), std::move(ed25519_seed),
                                    timeout.value);
}

boost::asio::awaitable<vorn::Result<std::uint64_t>> api_request(ApiWs& api, std::string method, args::JsonText params) {
    return api.request(std::move(method), std::move(params.value));
}

PyMethodDef api_methods[] = {
    VORN_WS_CONNECT(Api),
    VORN_WS_CALL(Api, "request", ", method, params_json", api_request),
    VORN_WS_RECV(Api),
    VORN_WS_CLOSE(Api),
    VORN_END_METHODS,
};

// ===========================================================================
// BinancePublicWebSocketClient

using PublicWs = bws::public_stream::BinancePublicWebSocket;
using Public = ws_class::Class<PublicWs, "BinancePublicWebSocketClient", cancelled>;

vorn::Result<PublicWs> make_public(args::WsTimeout timeout, std::optional<std::string> base_url, std::string profile) {
    return PublicWs::with_profile_url(profile, std::move(base_url), timeout.value);
}

PyMethodDef public_methods[] = {
    VORN_WS_IDLE(Public, "url", "", &PublicWs::url, "Binance WebSocket client is busy"),
    VORN_WS_SET_PRODUCT_TABLE(Public, "Binance WebSocket client is busy; try again later."),
    VORN_WS_CONNECT(Public),
    VORN_WS_CLOSE(Public),
    VORN_WS_CALL(Public, "subscribe", ", streams", &PublicWs::subscribe),
    VORN_WS_CALL(Public, "unsubscribe", ", streams", &PublicWs::unsubscribe),
    VORN_WS_CALL(Public, "subscribe_trades", ", product_symbol", &PublicWs::subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_agg_trades", ", product_symbol", &PublicWs::subscribe_agg_trades),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", product_symbol", &PublicWs::subscribe_orderbook),
    VORN_WS_CALL(Public, "subscribe_ticker", ", product_symbol", &PublicWs::subscribe_ticker),
    VORN_WS_CALL(Public, "subscribe_klines", ", product_symbol, interval", &PublicWs::subscribe_klines),
    VORN_WS_RECV(Public),
    VORN_END_METHODS,
};

// ===========================================================================
// BinancePrivateWebSocketClient

using PrivateWs = bws::private_stream::BinancePrivateWebSocket;
using Private = ws_class::Class<PrivateWs, "BinancePrivateWebSocketClient", cancelled>;

vorn::Result<PrivateWs> make_private(std::string api_key, std::string api_secret, args::WsTimeout timeout,
                                     std::optional<std::string> spot_http_base_url,
                                     std::optional<std::string> futures_http_base_url,
                                     std::optional<std::string> ws_base_url, std::string profile,
                                     std::optional<std::string> coin_futures_http_base_url,
                                     std::optional<std::string> options_http_base_url,
                                     std::optional<std::string> portfolio_margin_http_base_url) {
    namespace text = vorn::text;
    if (text::blank(api_key) || text::blank(api_secret))
        return vorn::fail_message("Binance API key and secret must not be empty.");
    auto client = bin::BinanceClient::with_all_base_urls(
        std::move(api_key), std::move(api_secret), timeout.value,
        spot_http_base_url.value_or(std::string(bin::kDefaultSpotBaseUrl)),
        futures_http_base_url.value_or(std::string(bin::kDefaultFuturesBaseUrl)),
        options_http_base_url.value_or(std::string(bin::kDefaultOptionsBaseUrl)));
    if (!client) return vorn::fail(std::move(client.error()));
    if (coin_futures_http_base_url) client->coin_futures_base_url = std::move(*coin_futures_http_base_url);
    if (portfolio_margin_http_base_url) client->portfolio_margin_base_url = std::move(*portfolio_margin_http_base_url);
    return PrivateWs::with_profile(std::move(*client), profile, std::move(ws_base_url), timeout.value);
}

PyMethodDef private_methods[] = {
    VORN_WS_CONNECT(Private),
    VORN_WS_CALL(Private, "keep_alive", "", &PrivateWs::keep_alive),
    VORN_WS_IDLE(Private, "listen_key", "", &PrivateWs::listen_key,
                 "Binance WebSocket client is busy; try again later."),
    VORN_WS_CALL(Private, "close_listen_key", "", &PrivateWs::close_listen_key),
    VORN_WS_RECV(Private),
    VORN_WS_CLOSE(Private),
    VORN_END_METHODS,
};

// ===========================================================================
// BinanceEquityWebSocketClient

using EquityWs = bws::equity::BinanceEquityWebSocket;
using Equity = ws_class::Class<EquityWs, "BinanceEquityWebSocketClient", cancelled>;

vorn::Result<EquityWs> make_equity(std::string stream, std::optional<std::string> product_symbol,
                                   std::optional<std::string> interval, std::optional<std::string> listen_key,
                                   args::WsTimeout timeout, std::optional<std::string> base_url) {
    return base_url ? EquityWs::with_base_url(stream, std::move(product_symbol), std::move(interval),
                                              std::move(listen_key), timeout.value, *base_url)
                    : EquityWs::create(stream, std::move(product_symbol), std::move(interval), std::move(listen_key),
                                       timeout.value);
}

PyMethodDef equity_methods[] = {
    VORN_WS_IDLE(Equity, "url", "", &EquityWs::url, "Binance Equity WebSocket client is busy; try again later."),
    VORN_WS_CONNECT(Equity),
    VORN_WS_RECV(Equity),
    VORN_WS_CLOSE(Equity),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return ws_class::add_class<Api,
                               "(market=\"spot\", api_key=None, api_secret=None, ed25519_seed=None, timeout=10.0, "
                               "base_url=None)",
                               make_api>(module, api_methods) &&
           ws_class::add_class<Public, "(timeout=10.0, base_url=None, profile=\"spot\")",
                               make_public>(module, public_methods) &&
           ws_class::add_class<Private,
                               "(api_key, api_secret, timeout=10.0, spot_http_base_url=None, "
                               "futures_http_base_url=None, ws_base_url=None, profile=\"futures\", "
                               "coin_futures_http_base_url=None, options_http_base_url=None, "
                               "portfolio_margin_http_base_url=None)",
                               make_private>(module, private_methods) &&
           ws_class::add_class<Equity,
                               "(stream, product_symbol=None, interval=None, listen_key=None, timeout=10.0, "
                               "base_url=None)",
                               make_equity>(module, equity_methods);
}

}  // namespace vorn_native::binance_ws
