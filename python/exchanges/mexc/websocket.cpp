// The Python classes over the MEXC sockets: MexcFuturesWebSocketClient,
// MexcPublicWebSocketClient and MexcPrivateWebSocketClient. Each object holds one socket behind one async lock; every method returns an
// awaitable that waits for the lock, so operations on one object run one at
// a time in the order they asked for it (ws_class.hpp).

#include <string>
#include <utility>

#include "exchanges/mexc/websocket/futures.hpp"
#include "exchanges/mexc/websocket/private.hpp"
#include "exchanges/mexc/websocket/public.hpp"
#include "json/value.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native::mexc_ws {
namespace {

// Private filters, read as one JSON value when the method is called; the
// reader's message is the ValueError's whole text.
using Filters = args::JsonRawText<"">;

using vorn::VornError;
using vorn::exchanges::mexc::websocket::futures::MexcFuturesWebSocket;
using vorn::exchanges::mexc::websocket::public_ws::MexcPublicWebSocket;
using vorn::exchanges::mexc::websocket::private_ws::MexcPrivateWebSocket;

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Futures = ws_class::Class<MexcFuturesWebSocket, "MexcFuturesWebSocketClient", cancelled>;
using Public = ws_class::Class<MexcPublicWebSocket, "MexcPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<MexcPrivateWebSocket, "MexcPrivateWebSocketClient", cancelled>;
using Awaited = boost::asio::awaitable<vorn::Status>;

PyObject* futures_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"timeout", "base_url", "api_key", "api_secret", nullptr};
    PyObject *timeout_o = nullptr, *url_o = nullptr, *key_o = nullptr, *secret_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOO:MexcFuturesWebSocketClient", const_cast<char**>(kwlist),
                                     &timeout_o, &url_o, &key_o, &secret_o))
        return nullptr;
    auto where = args::endpoint(timeout_o, url_o, "WebSocket");
    if (!where) return nullptr;
    auto key = arg_opt_str(key_o, "api_key");
    if (!key) return nullptr;
    auto secret = arg_opt_str(secret_o, "api_secret");
    if (!secret) return nullptr;
    auto socket = where->url ? MexcFuturesWebSocket::with_url(std::move(*where->url), where->timeout)
                             : MexcFuturesWebSocket::create(where->timeout);
    if (!socket) return to_py_runtime_error(socket.error());
    if (key->has_value() != secret->has_value()) return raise(PyExc_ValueError, "provide both api_key and api_secret");
    if (*key) {
        socket = std::move(*socket).with_credentials(std::move(**key), std::move(**secret));
        if (!socket) return to_py_runtime_error(socket.error());
    }
    return Futures::create(type, std::move(*socket));
}

boost::asio::awaitable<vorn::Status> set_private_filters(MexcFuturesWebSocket& s, Filters filters) {
    return s.set_private_filters(std::move(filters.value));
}

PyMethodDef futures_methods[] = {
    VORN_WS_CONNECT(Futures),
    VORN_WS_CLOSE(Futures),
    VORN_WS_CALL(Futures, "ping", "", &MexcFuturesWebSocket::ping),
    VORN_WS_CALL(Futures, "subscribe", ", channel, product_symbol=None, interval=None, step=None",
                 &MexcFuturesWebSocket::subscribe),
    VORN_WS_CALL(Futures, "unsubscribe", ", channel, product_symbol=None, interval=None, step=None",
                 &MexcFuturesWebSocket::unsubscribe),
    VORN_WS_CALL(Futures, "set_private_filters", ", filters", set_private_filters),
    VORN_WS_RECV(Futures),
    VORN_END_METHODS,
};

PyTypeObject* futures_type() {
    static PyTypeObject* type = ws_class::new_type<Futures>(
        "vorn._native.MexcFuturesWebSocketClient", &futures_new, futures_methods,
        VORN_DOC("MexcFuturesWebSocketClient", "(timeout=10.0, base_url=None, api_key=None, api_secret=None)"));
    return type;
}

// --- MexcPublicWebSocketClient ---------------------------------------------------

PyObject* public_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"timeout", "base_url", nullptr};
    PyObject *timeout_o = nullptr, *url_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OO:MexcPublicWebSocketClient", const_cast<char**>(kwlist),
                                     &timeout_o, &url_o))
        return nullptr;
    auto where = args::endpoint(timeout_o, url_o, "WebSocket");
    if (!where) return nullptr;
    auto socket = where->url ? MexcPublicWebSocket::with_url(std::move(*where->url), where->timeout)
                             : MexcPublicWebSocket::create(where->timeout);
    if (!socket) return to_py_runtime_error(socket.error());
    return Public::create(type, std::move(*socket));
}

// An absent speed is "100ms".
std::string speed_or_default(std::optional<std::string> speed) { return speed.value_or("100ms"); }

Awaited subscribe_trades(MexcPublicWebSocket& s, std::string symbol, std::optional<std::string> speed) {
    return s.subscribe_trades(std::move(symbol), speed_or_default(std::move(speed)));
}
Awaited subscribe_orderbook(MexcPublicWebSocket& s, std::string symbol, std::optional<std::string> speed) {
    return s.subscribe_orderbook(std::move(symbol), speed_or_default(std::move(speed)));
}
Awaited subscribe_book_ticker(MexcPublicWebSocket& s, std::string symbol, std::optional<std::string> speed) {
    return s.subscribe_book_ticker(std::move(symbol), speed_or_default(std::move(speed)));
}

PyMethodDef public_methods[] = {
    VORN_WS_CONNECT(Public),
    VORN_WS_CLOSE(Public),
    VORN_WS_CALL(Public, "ping", "", &MexcPublicWebSocket::ping),
    VORN_WS_CALL(Public, "subscribe", ", channels", &MexcPublicWebSocket::subscribe),
    VORN_WS_CALL(Public, "unsubscribe", ", channels", &MexcPublicWebSocket::unsubscribe),
    VORN_WS_CALL(Public, "subscribe_trades", ", product_symbol, speed=None", subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", product_symbol, speed=None", subscribe_orderbook),
    VORN_WS_CALL(Public, "subscribe_partial_orderbook", ", product_symbol, levels=5",
                 &MexcPublicWebSocket::subscribe_partial_orderbook),
    VORN_WS_CALL(Public, "subscribe_book_ticker", ", product_symbol, speed=None", subscribe_book_ticker),
    VORN_WS_CALL(Public, "subscribe_klines", ", product_symbol, interval", &MexcPublicWebSocket::subscribe_klines),
    VORN_WS_RECV(Public),
    VORN_END_METHODS,
};

PyTypeObject* public_type() {
    static PyTypeObject* type = ws_class::new_type<Public>("vorn._native.MexcPublicWebSocketClient", &public_new,
                                                           public_methods,
                                                           VORN_DOC("MexcPublicWebSocketClient", "(timeout=10.0, base_url=None)"));
    return type;
}

// --- MexcPrivateWebSocketClient --------------------------------------------------

PyObject* private_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"api_key", "api_secret", "timeout", "spot_http_base_url", "ws_base_url", nullptr};
    PyObject *key_o = nullptr, *secret_o = nullptr, *timeout_o = nullptr, *http_o = nullptr, *ws_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|OOO:MexcPrivateWebSocketClient", const_cast<char**>(kwlist),
                                     &key_o, &secret_o, &timeout_o, &http_o, &ws_o))
        return nullptr;
    args::PrivateSocket a(key_o, secret_o, timeout_o, http_o, ws_o, "spot_http_base_url");
    if (!a.read_credentials() || !a.read_timeout() || !a.read_urls()) return nullptr;
    namespace priv = vorn::exchanges::mexc::websocket::private_ws;
    namespace pub = vorn::exchanges::mexc::websocket::public_ws;
    auto socket = (a.http_url || a.ws_url)
                      ? MexcPrivateWebSocket::with_urls(std::move(a.api_key), std::move(a.api_secret),
                                                        a.http_url.value_or(std::string(priv::kDefaultSpotHttpUrl)),
                                                        a.ws_url.value_or(std::string(pub::kDefaultPublicWsUrl)),
                                                        a.timeout)
                      : MexcPrivateWebSocket::create(std::move(a.api_key), std::move(a.api_secret), a.timeout);
    if (!socket) return to_py_runtime_error(socket.error());
    return Private::create(type, std::move(*socket));
}

PyMethodDef private_methods[] = {
    VORN_WS_CONNECT(Private),
    VORN_WS_CALL(Private, "keep_alive", "", &MexcPrivateWebSocket::keep_alive),
    VORN_WS_CALL(Private, "close_listen_key", "", &MexcPrivateWebSocket::close_listen_key),
    VORN_WS_CLOSE(Private),
    VORN_WS_CALL(Private, "ping", "", &MexcPrivateWebSocket::ping),
    VORN_WS_CALL(Private, "subscribe", ", channels", &MexcPrivateWebSocket::subscribe),
    VORN_WS_CALL(Private, "unsubscribe", ", channels", &MexcPrivateWebSocket::unsubscribe),
    VORN_WS_CALL(Private, "subscribe_account", "", &MexcPrivateWebSocket::subscribe_account),
    VORN_WS_CALL(Private, "subscribe_deals", "", &MexcPrivateWebSocket::subscribe_deals),
    VORN_WS_CALL(Private, "subscribe_orders", "", &MexcPrivateWebSocket::subscribe_orders),
    VORN_WS_IDLE(Private, "listen_key", "", &MexcPrivateWebSocket::listen_key,
                 "MEXC WebSocket client is busy; try again later."),
    VORN_WS_RECV(Private),
    VORN_END_METHODS,
};

PyTypeObject* private_type() {
    static PyTypeObject* type = ws_class::new_type<Private>(
        "vorn._native.MexcPrivateWebSocketClient", &private_new, private_methods,
        VORN_DOC("MexcPrivateWebSocketClient",
                 "(api_key, api_secret, timeout=10.0, spot_http_base_url=None, ws_base_url=None)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) {
    return add_type(module, futures_type()) && add_type(module, public_type()) && add_type(module, private_type());
}

}  // namespace vorn_native::mexc_ws
