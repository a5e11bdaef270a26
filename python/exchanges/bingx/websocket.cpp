// The Python classes over the BingX sockets: BingxPublicWebSocketClient and
// BingxPrivateWebSocketClient. Each object holds one socket behind one async
// lock; every method that touches the socket returns an awaitable that waits
// for the lock, so operations on one object run one at a time in the order
// they asked for it (ws_class.hpp).

#include <algorithm>
#include <cstdint>
#include <string>

#include "exchanges/bingx/client.hpp"
#include "exchanges/bingx/websocket/private.hpp"
#include "exchanges/bingx/websocket/public.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native::bingx_ws {
namespace {

using vorn::Result;
using vorn::VornError;
using vorn::exchanges::bingx::websocket::BingxPrivateWebSocket;
using vorn::exchanges::bingx::websocket::BingxPublicMarket;
using vorn::exchanges::bingx::websocket::BingxPublicWebSocket;
using Id = boost::asio::awaitable<Result<std::string>>;

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Public = ws_class::Class<BingxPublicWebSocket, "BingxPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<BingxPrivateWebSocket, "BingxPrivateWebSocketClient", cancelled>;

// "spot", "swap" or "coin_swap" in any ASCII case.
std::optional<BingxPublicMarket> read_market(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "spot") return BingxPublicMarket::Spot;
    if (lower == "swap") return BingxPublicMarket::Swap;
    if (lower == "coin_swap") return BingxPublicMarket::CoinSwap;
    return std::nullopt;
}

// --- BingxPublicWebSocketClient --------------------------------------------------

PyObject* public_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"timeout", "base_url", "market", nullptr};
    PyObject *timeout_o = nullptr, *url_o = nullptr, *market_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOO:BingxPublicWebSocketClient", const_cast<char**>(kwlist),
                                     &timeout_o, &url_o, &market_o))
        return nullptr;
    auto market_text = arg_str_or(market_o, "market", "spot");
    if (!market_text) return nullptr;
    auto endpoint = args::endpoint(timeout_o, url_o, "WebSocket");
    if (!endpoint) return nullptr;
    auto market = read_market(*market_text);
    if (!market) return raise(PyExc_ValueError, "BingX public WebSocket market must be 'spot', 'swap', or 'coin_swap'");
    auto socket = endpoint->url
                      ? BingxPublicWebSocket::with_url_and_market(std::move(*endpoint->url), endpoint->timeout, *market)
                      : BingxPublicWebSocket::create(*market, endpoint->timeout);
    if (!socket) return to_py_runtime_error(socket.error());
    return Public::create(type, std::move(*socket));
}

Id subscribe_orderbook(BingxPublicWebSocket& s, std::string product_symbol, std::uint32_t depth,
                       std::optional<std::string> speed) {
    return s.subscribe_orderbook(std::move(product_symbol), depth, speed.value_or("500ms"));
}

PyMethodDef public_methods[] = {
    VORN_WS_CONNECT(Public),
    VORN_WS_CLOSE(Public),
    VORN_WS_CALL(Public, "ping", "", &BingxPublicWebSocket::ping),
    VORN_WS_RECV(Public),
    VORN_WS_CALL(Public, "subscribe", ", data_type", &BingxPublicWebSocket::subscribe),
    VORN_WS_CALL(Public, "unsubscribe", ", data_type", &BingxPublicWebSocket::unsubscribe),
    VORN_WS_CALL(Public, "subscribe_klines", ", product_symbol, interval", &BingxPublicWebSocket::subscribe_klines),
    VORN_WS_CALL(Public, "subscribe_ticker", ", product_symbol", &BingxPublicWebSocket::subscribe_ticker),
    VORN_WS_CALL(Public, "subscribe_trades", ", product_symbol", &BingxPublicWebSocket::subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_last_price", ", product_symbol", &BingxPublicWebSocket::subscribe_last_price),
    VORN_WS_CALL(Public, "subscribe_mark_price", ", product_symbol", &BingxPublicWebSocket::subscribe_mark_price),
    VORN_WS_CALL(Public, "subscribe_book_ticker", ", product_symbol", &BingxPublicWebSocket::subscribe_book_ticker),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", product_symbol, depth=5, speed=None", subscribe_orderbook),
    VORN_END_METHODS,
};

// --- BingxPrivateWebSocketClient -------------------------------------------------

PyObject* private_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"api_key", "api_secret", "timeout", "http_base_url", "ws_base_url", "market",
                                   nullptr};
    PyObject *key_o = nullptr, *secret_o = nullptr, *timeout_o = nullptr, *http_o = nullptr, *ws_o = nullptr,
             *market_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|OOOO:BingxPrivateWebSocketClient", const_cast<char**>(kwlist),
                                     &key_o, &secret_o, &timeout_o, &http_o, &ws_o, &market_o))
        return nullptr;
    args::PrivateSocket a(key_o, secret_o, timeout_o, http_o, ws_o, "http_base_url");
    if (!a.read_credentials() || !a.read_timeout_type() || !a.read_urls()) return nullptr;
    auto market_text = arg_str_or(market_o, "market", "spot");
    if (!market_text) return nullptr;
    if (!a.read_timeout_value()) return nullptr;
    auto market = read_market(*market_text);
    if (!market) return raise(PyExc_ValueError, "BingX private WebSocket market must be 'spot', 'swap', or 'coin_swap'");
    namespace ws = vorn::exchanges::bingx::websocket;
    auto socket = BingxPrivateWebSocket::with_urls_and_market(
        std::move(a.api_key), std::move(a.api_secret), a.timeout,
        a.http_url.value_or(std::string(vorn::exchanges::bingx::kDefaultBaseUrl)),
        a.ws_url.value_or(std::string(ws::default_stream_url(*market))),
        *market == BingxPublicMarket::Spot ? BingxPrivateWebSocket::Market::Spot : BingxPrivateWebSocket::Market::Swap);
    if (!socket) return to_py_runtime_error(socket.error());
    return Private::create(type, std::move(*socket));
}

std::optional<std::string> stored_listen_key(BingxPrivateWebSocket& s) { return s.listen_key(); }

PyMethodDef private_methods[] = {
    VORN_WS_CALL(Private, "connect", "", &BingxPrivateWebSocket::connect),
    VORN_WS_CALL(Private, "connect_with_listen_key", ", listen_key", &BingxPrivateWebSocket::connect_with_listen_key),
    VORN_WS_CALL(Private, "keep_alive", "", &BingxPrivateWebSocket::keep_alive),
    VORN_WS_CLOSE(Private),
    VORN_WS_CALL(Private, "ping", "", &BingxPrivateWebSocket::ping),
    VORN_WS_CALL(Private, "subscribe", ", data_type", &BingxPrivateWebSocket::subscribe),
    VORN_WS_CALL(Private, "unsubscribe", ", data_type", &BingxPrivateWebSocket::unsubscribe),
    VORN_WS_CALL(Private, "subscribe_orders", "", &BingxPrivateWebSocket::subscribe_orders),
    VORN_WS_IDLE(Private, "listen_key", "", stored_listen_key, "BingX WebSocket client is busy; try again later."),
    VORN_WS_RECV(Private),
    VORN_END_METHODS,
};

PyTypeObject* public_type() {
    static PyTypeObject* type = ws_class::new_type<Public>(
        "vorn._native.BingxPublicWebSocketClient", &public_new, public_methods,
        VORN_DOC("BingxPublicWebSocketClient", "(timeout=10.0, base_url=None, market=\"spot\")"));
    return type;
}

PyTypeObject* private_type() {
    static PyTypeObject* type = ws_class::new_type<Private>(
        "vorn._native.BingxPrivateWebSocketClient", &private_new, private_methods,
        VORN_DOC("BingxPrivateWebSocketClient",
                 "(api_key, api_secret, timeout=10.0, http_base_url=None, ws_base_url=None, market=\"spot\")"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) { return add_type(module, public_type()) && add_type(module, private_type()); }

}  // namespace vorn_native::bingx_ws
