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

PyObject* api_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"market", "api_key", "api_secret", "ed25519_seed", "timeout", "base_url", nullptr};
    PyObject* a[6] = {};
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOOOO:BinanceWebSocketApiClient", const_cast<char**>(kwlist),
                                     &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]))
        return nullptr;
    auto market_text = arg_str_or(a[0], "market", "spot");
    if (!market_text) return nullptr;
    auto api_key = arg_opt_str(a[1], "api_key");
    if (!api_key) return nullptr;
    auto api_secret = arg_opt_str(a[2], "api_secret");
    if (!api_secret) return nullptr;
    auto seed = arg_opt_str(a[3], "ed25519_seed");
    if (!seed) return nullptr;
    auto secs = args::timeout_secs(a[4]);
    if (!secs) return nullptr;
    auto base_url = arg_opt_str(a[5], "base_url");
    if (!base_url) return nullptr;

    bws::api::Market market;
    if (*market_text == "spot") market = bws::api::Market::Spot;
    else if (*market_text == "futures") market = bws::api::Market::Futures;
    else if (*market_text == "coin_futures") market = bws::api::Market::CoinFutures;
    else return raise(PyExc_ValueError, "market must be spot, futures or coin_futures");

    auto duration = positive_duration_from_secs("WebSocket", *secs);
    if (!duration) return nullptr;
    auto api = *base_url ? bws::api::BinanceWebSocketApi::with_url(market, std::move(*api_key), std::move(*api_secret),
                                                                   std::move(*seed), *duration, std::move(**base_url))
                         : bws::api::BinanceWebSocketApi::create(market, std::move(*api_key), std::move(*api_secret),
                                                                 std::move(*seed), *duration);
    if (!api) return to_py_runtime_error(api.error());
    return Api::create(type, std::move(*api));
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

PyTypeObject* api_type() {
    static PyTypeObject* type = ws_class::new_type<Api>(
        "vorn._native.BinanceWebSocketApiClient", api_new, api_methods,
        VORN_DOC("BinanceWebSocketApiClient",
                 "(market=\"spot\", api_key=None, api_secret=None, ed25519_seed=None, timeout=10.0, base_url=None)"));
    return type;
}

// ===========================================================================
// BinancePublicWebSocketClient

using PublicWs = bws::public_stream::BinancePublicWebSocket;
using Public = ws_class::Class<PublicWs, "BinancePublicWebSocketClient", cancelled>;

PyObject* public_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"timeout", "base_url", "profile", nullptr};
    PyObject* a[3] = {};
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOO:BinancePublicWebSocketClient", const_cast<char**>(kwlist),
                                     &a[0], &a[1], &a[2]))
        return nullptr;
    auto secs = args::timeout_secs(a[0]);
    if (!secs) return nullptr;
    auto base_url = arg_opt_str(a[1], "base_url");
    if (!base_url) return nullptr;
    auto profile = arg_str_or(a[2], "profile", "spot");
    if (!profile) return nullptr;
    auto duration = positive_duration_from_secs("WebSocket", *secs);
    if (!duration) return nullptr;
    auto ws = PublicWs::with_profile_url(*profile, std::move(*base_url), *duration);
    if (!ws) return to_py_runtime_error(ws.error());
    return Public::create(type, std::move(*ws));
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

PyTypeObject* public_type() {
    static PyTypeObject* type = ws_class::new_type<Public>(
        "vorn._native.BinancePublicWebSocketClient", public_new, public_methods,
        VORN_DOC("BinancePublicWebSocketClient", "(timeout=10.0, base_url=None, profile=\"spot\")"));
    return type;
}

// ===========================================================================
// BinancePrivateWebSocketClient

using PrivateWs = bws::private_stream::BinancePrivateWebSocket;
using Private = ws_class::Class<PrivateWs, "BinancePrivateWebSocketClient", cancelled>;

PyObject* private_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"api_key",
                                   "api_secret",
                                   "timeout",
                                   "spot_http_base_url",
                                   "futures_http_base_url",
                                   "ws_base_url",
                                   "profile",
                                   "coin_futures_http_base_url",
                                   "options_http_base_url",
                                   "portfolio_margin_http_base_url",
                                   nullptr};
    PyObject* a[10] = {};
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|OOOOOOOO:BinancePrivateWebSocketClient",
                                     const_cast<char**>(kwlist), &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6],
                                     &a[7], &a[8], &a[9]))
        return nullptr;
    auto api_key = arg_str(a[0], "api_key");
    if (!api_key) return nullptr;
    auto api_secret = arg_str(a[1], "api_secret");
    if (!api_secret) return nullptr;
    auto secs = args::timeout_secs(a[2]);
    if (!secs) return nullptr;
    auto spot = arg_opt_str(a[3], "spot_http_base_url");
    if (!spot) return nullptr;
    auto futures = arg_opt_str(a[4], "futures_http_base_url");
    if (!futures) return nullptr;
    auto ws_base = arg_opt_str(a[5], "ws_base_url");
    if (!ws_base) return nullptr;
    auto profile = arg_str_or(a[6], "profile", "futures");
    if (!profile) return nullptr;
    auto coin = arg_opt_str(a[7], "coin_futures_http_base_url");
    if (!coin) return nullptr;
    auto options = arg_opt_str(a[8], "options_http_base_url");
    if (!options) return nullptr;
    auto pm = arg_opt_str(a[9], "portfolio_margin_http_base_url");
    if (!pm) return nullptr;

    auto duration = positive_duration_from_secs("WebSocket", *secs);
    if (!duration) return nullptr;
    if (vorn::text::blank(*api_key) || vorn::text::blank(*api_secret))
        return raise(PyExc_ValueError, "Binance API key and secret must not be empty.");
    auto pick = [](std::optional<std::string>& t, std::string_view def) { return t ? std::move(*t) : std::string(def); };
    auto client = bin::BinanceClient::with_all_base_urls(std::move(*api_key), std::move(*api_secret), *duration,
                                                         pick(*spot, bin::kDefaultSpotBaseUrl),
                                                         pick(*futures, bin::kDefaultFuturesBaseUrl),
                                                         pick(*options, bin::kDefaultOptionsBaseUrl));
    if (!client) return to_py_runtime_error(client.error());
    if (*coin) client->coin_futures_base_url = std::move(**coin);
    if (*pm) client->portfolio_margin_base_url = std::move(**pm);
    auto ws = PrivateWs::with_profile(std::move(*client), *profile, std::move(*ws_base), *duration);
    if (!ws) return to_py_runtime_error(ws.error());
    return Private::create(type, std::move(*ws));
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

PyTypeObject* private_type() {
    static PyTypeObject* type = ws_class::new_type<Private>(
        "vorn._native.BinancePrivateWebSocketClient", private_new, private_methods,
        VORN_DOC("BinancePrivateWebSocketClient",
                 "(api_key, api_secret, timeout=10.0, spot_http_base_url=None, futures_http_base_url=None, "
                 "ws_base_url=None, profile=\"futures\", coin_futures_http_base_url=None, options_http_base_url=None, "
                 "portfolio_margin_http_base_url=None)"));
    return type;
}

// ===========================================================================
// BinanceEquityWebSocketClient

using EquityWs = bws::equity::BinanceEquityWebSocket;
using Equity = ws_class::Class<EquityWs, "BinanceEquityWebSocketClient", cancelled>;

PyObject* equity_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"stream", "product_symbol", "interval", "listen_key", "timeout", "base_url", nullptr};
    PyObject* a[6] = {};
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|OOOOO:BinanceEquityWebSocketClient", const_cast<char**>(kwlist),
                                     &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]))
        return nullptr;
    auto stream = arg_str(a[0], "stream");
    if (!stream) return nullptr;
    auto symbol = arg_opt_str(a[1], "product_symbol");
    if (!symbol) return nullptr;
    auto interval = arg_opt_str(a[2], "interval");
    if (!interval) return nullptr;
    auto key = arg_opt_str(a[3], "listen_key");
    if (!key) return nullptr;
    auto where = args::endpoint(a[4], a[5], "WebSocket");
    if (!where) return nullptr;
    auto ws = where->url ? EquityWs::with_base_url(*stream, std::move(*symbol), std::move(*interval), std::move(*key),
                                                   where->timeout, *where->url)
                         : EquityWs::create(*stream, std::move(*symbol), std::move(*interval), std::move(*key),
                                            where->timeout);
    if (!ws) return to_py_runtime_error(ws.error());
    return Equity::create(type, std::move(*ws));
}

PyMethodDef equity_methods[] = {
    VORN_WS_IDLE(Equity, "url", "", &EquityWs::url, "Binance Equity WebSocket client is busy; try again later."),
    VORN_WS_CONNECT(Equity),
    VORN_WS_RECV(Equity),
    VORN_WS_CLOSE(Equity),
    VORN_END_METHODS,
};

PyTypeObject* equity_type() {
    static PyTypeObject* type = ws_class::new_type<Equity>(
        "vorn._native.BinanceEquityWebSocketClient", equity_new, equity_methods,
        VORN_DOC("BinanceEquityWebSocketClient",
                 "(stream, product_symbol=None, interval=None, listen_key=None, timeout=10.0, base_url=None)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) {
    return add_type(module, api_type()) && add_type(module, public_type()) && add_type(module, private_type()) &&
           add_type(module, equity_type());
}

}  // namespace vorn_native::binance_ws
