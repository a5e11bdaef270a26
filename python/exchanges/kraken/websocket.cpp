// The Python classes over the Kraken sockets: KrakenV1WebSocketClient,
// KrakenFuturesWebSocketClient, KrakenPublicWebSocketClient and
// KrakenPrivateWebSocketClient. Each object holds one socket behind one async
// lock; every method that touches the socket returns an awaitable that waits
// for the lock, so operations on one object run one at a time in the order
// they asked for it (ws_class.hpp).

#include <cstdint>
#include <string>
#include <utility>

#include "exchanges/kraken/websocket/futures.hpp"
#include "exchanges/kraken/websocket/private.hpp"
#include "exchanges/kraken/websocket/public.hpp"
#include "exchanges/kraken/websocket/v1.hpp"
#include "json/value.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native::kraken_ws {
namespace {

// A v1 message, read as one JSON value when the method is called.
using V1Message = args::JsonRawText<"Invalid JSON: ">;

using vorn::Result;
using vorn::VornError;
using vorn::exchanges::kraken::websocket::futures::KrakenFuturesWebSocket;
using vorn::exchanges::kraken::websocket::private_ws::KrakenPrivateWebSocket;
using vorn::exchanges::kraken::websocket::public_ws::KrakenPublicWebSocket;
using vorn::exchanges::kraken::websocket::v1::KrakenV1WebSocket;
using Id = boost::asio::awaitable<Result<std::uint64_t>>;

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using V1 = ws_class::Class<KrakenV1WebSocket, "KrakenV1WebSocketClient", cancelled>;
using Futures = ws_class::Class<KrakenFuturesWebSocket, "KrakenFuturesWebSocketClient", cancelled>;
using Public = ws_class::Class<KrakenPublicWebSocket, "KrakenPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<KrakenPrivateWebSocket, "KrakenPrivateWebSocketClient", cancelled>;

// --- KrakenV1WebSocketClient ---------------------------------------------------

PyObject* v1_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"token", "timeout", "base_url", nullptr};
    PyObject *token_o = nullptr, *timeout_o = nullptr, *url_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOO:KrakenV1WebSocketClient", const_cast<char**>(kwlist), &token_o,
                                     &timeout_o, &url_o))
        return nullptr;
    auto token = arg_opt_str(token_o, "token");
    if (!token) return nullptr;
    auto duration = args::timeout_duration(timeout_o, "WebSocket");
    if (!duration) return nullptr;
    auto url = arg_opt_str(url_o, "base_url");
    if (!url) return nullptr;
    auto socket = KrakenV1WebSocket::create(std::move(*token), std::move(*url), *duration);
    if (!socket) return to_py_runtime_error(socket.error());
    return V1::create(type, std::move(*socket));
}

boost::asio::awaitable<vorn::Status> send_message(KrakenV1WebSocket& s, V1Message message, bool all_symbols) {
    return s.send_message(std::move(message.value), all_symbols);
}

const std::string& v1_url(KrakenV1WebSocket& s) { return s.url(); }
bool v1_is_connected(KrakenV1WebSocket& s) { return s.is_connected(); }

PyMethodDef v1_methods[] = {
    VORN_WS_IDLE(V1, "url", "", v1_url, "Kraken V1 WS is busy."),
    VORN_WS_IDLE(V1, "is_connected", "", v1_is_connected, "Kraken V1 WS is busy."),
    VORN_WS_CONNECT(V1),
    VORN_WS_CALL(V1, "send_message", ", message, all_symbols=False", send_message),
    VORN_WS_RECV(V1),
    VORN_WS_CLOSE(V1),
    VORN_END_METHODS,
};

// --- KrakenFuturesWebSocketClient ----------------------------------------------

PyObject* futures_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"timeout", "base_url", "api_key", "api_secret", nullptr};
    PyObject *timeout_o = nullptr, *url_o = nullptr, *key_o = nullptr, *secret_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOO:KrakenFuturesWebSocketClient", const_cast<char**>(kwlist),
                                     &timeout_o, &url_o, &key_o, &secret_o))
        return nullptr;
    auto duration = args::timeout_duration(timeout_o, "WebSocket");
    if (!duration) return nullptr;
    auto url = arg_opt_str(url_o, "base_url");
    if (!url) return nullptr;
    auto key = arg_opt_str(key_o, "api_key");
    if (!key) return nullptr;
    auto secret = arg_opt_str(secret_o, "api_secret");
    if (!secret) return nullptr;
    auto socket = *url ? KrakenFuturesWebSocket::with_url(std::move(**url), *duration)
                       : KrakenFuturesWebSocket::create(*duration);
    if (!socket) return to_py_runtime_error(socket.error());
    if (key->has_value() != secret->has_value()) {
        return raise(PyExc_ValueError, "provide both api_key and api_secret");
    }
    if (*key) {
        socket = std::move(*socket).with_credentials(std::move(**key), **secret);
        if (!socket) return to_py_runtime_error(socket.error());
    }
    return Futures::create(type, std::move(*socket));
}

PyMethodDef futures_methods[] = {
    VORN_WS_CONNECT(Futures),
    VORN_WS_CALL(Futures, "subscribe", ", feed, product_ids=None", &KrakenFuturesWebSocket::subscribe),
    VORN_WS_CALL(Futures, "unsubscribe", ", feed, product_ids=None", &KrakenFuturesWebSocket::unsubscribe),
    VORN_WS_CALL(Futures, "ping", "", &KrakenFuturesWebSocket::ping),
    VORN_WS_RECV(Futures),
    VORN_WS_CLOSE(Futures),
    VORN_END_METHODS,
};

// --- KrakenPublicWebSocketClient -----------------------------------------------

PyObject* public_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"timeout", "base_url", nullptr};
    PyObject *timeout_o = nullptr, *url_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OO:KrakenPublicWebSocketClient", const_cast<char**>(kwlist),
                                     &timeout_o, &url_o))
        return nullptr;
    auto duration = args::timeout_duration(timeout_o, "WebSocket");
    if (!duration) return nullptr;
    auto url = arg_opt_str(url_o, "base_url");
    if (!url) return nullptr;
    auto socket = *url ? KrakenPublicWebSocket::with_url(std::move(**url), *duration)
                       : KrakenPublicWebSocket::create(*duration);
    if (!socket) return to_py_runtime_error(socket.error());
    return Public::create(type, std::move(*socket));
}

PyMethodDef public_methods[] = {
    VORN_WS_CONNECT(Public),
    VORN_WS_CALL(Public, "subscribe_klines", ", product_symbol, interval=1, snapshot=True",
                 &KrakenPublicWebSocket::subscribe_klines),
    VORN_WS_CALL(Public, "subscribe_ticker", ", product_symbol, event_trigger=None, snapshot=True",
                 &KrakenPublicWebSocket::subscribe_ticker),
    VORN_WS_CALL(Public, "subscribe_trades", ", product_symbol, snapshot=False", &KrakenPublicWebSocket::subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", product_symbol, depth=10, snapshot=True",
                 &KrakenPublicWebSocket::subscribe_orderbook),
    VORN_WS_CALL(Public, "subscribe_channel", ", channel, product_symbols", &KrakenPublicWebSocket::subscribe_channel),
    VORN_WS_CALL(Public, "unsubscribe_channel", ", channel, product_symbols",
                 &KrakenPublicWebSocket::unsubscribe_channel),
    VORN_WS_CALL(Public, "ping", "", &KrakenPublicWebSocket::ping),
    VORN_WS_RECV(Public),
    VORN_WS_CLOSE(Public),
    VORN_END_METHODS,
};

// --- KrakenPrivateWebSocketClient ----------------------------------------------

PyObject* private_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"api_key", "api_secret", "timeout", "spot_http_base_url", "ws_base_url", nullptr};
    PyObject *key_o = nullptr, *secret_o = nullptr, *timeout_o = nullptr, *http_o = nullptr, *ws_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|OOO:KrakenPrivateWebSocketClient", const_cast<char**>(kwlist),
                                     &key_o, &secret_o, &timeout_o, &http_o, &ws_o))
        return nullptr;
    args::PrivateSocket a(key_o, secret_o, timeout_o, http_o, ws_o, "spot_http_base_url");
    if (!a.read_credentials() || !a.read_urls() || !a.read_timeout()) return nullptr;
    auto socket = KrakenPrivateWebSocket::create(std::move(a.api_key), std::move(a.api_secret), a.timeout,
                                                 std::move(a.http_url), std::move(a.ws_url));
    if (!socket) return to_py_runtime_error(socket.error());
    return Private::create(type, std::move(*socket));
}

const std::optional<std::string>& private_token(KrakenPrivateWebSocket& s) { return s.token(); }

Id trade_request(KrakenPrivateWebSocket& s, std::string method, args::JsonText params) {
    return s.trade_request(std::move(method), std::move(params.value));
}

PyMethodDef private_methods[] = {
    VORN_WS_CONNECT(Private),
    VORN_WS_CALL(Private, "fetch_token", "", &KrakenPrivateWebSocket::fetch_token),
    VORN_WS_IDLE(Private, "token", "", private_token, "Kraken WebSocket client is busy; try again later."),
    VORN_WS_CALL(Private, "subscribe_executions",
                 ", snap_orders=True, snap_trades=False, order_status=True, rebased=True, ratecounter=False, users=None",
                 &KrakenPrivateWebSocket::subscribe_executions),
    VORN_WS_CALL(Private, "unsubscribe_executions", "", &KrakenPrivateWebSocket::unsubscribe_executions),
    VORN_WS_CALL(Private, "subscribe_balances", ", snapshot=True, rebased=True, users=None",
                 &KrakenPrivateWebSocket::subscribe_balances),
    VORN_WS_CALL(Private, "unsubscribe_balances", "", &KrakenPrivateWebSocket::unsubscribe_balances),
    VORN_WS_CALL(Private, "subscribe_level3", ", product_symbols, depth=10, snapshot=True",
                 &KrakenPrivateWebSocket::subscribe_level3),
    VORN_WS_CALL(Private, "unsubscribe_level3", ", product_symbols, depth=10", &KrakenPrivateWebSocket::unsubscribe_level3),
    VORN_WS_CALL(Private, "ping", "", &KrakenPrivateWebSocket::ping),
    VORN_WS_CALL(Private, "trade_request", ", method, params", trade_request),
    VORN_WS_RECV(Private),
    VORN_WS_CLOSE(Private),
    VORN_END_METHODS,
};

PyTypeObject* v1_type() {
    static PyTypeObject* type = ws_class::new_type<V1>("vorn._native.KrakenV1WebSocketClient", &v1_new, v1_methods,
                                                       VORN_DOC("KrakenV1WebSocketClient",
                                                                "(token=None, timeout=10.0, base_url=None)"));
    return type;
}

PyTypeObject* futures_type() {
    static PyTypeObject* type = ws_class::new_type<Futures>(
        "vorn._native.KrakenFuturesWebSocketClient", &futures_new, futures_methods,
        VORN_DOC("KrakenFuturesWebSocketClient", "(timeout=10.0, base_url=None, api_key=None, api_secret=None)"));
    return type;
}

PyTypeObject* public_type() {
    static PyTypeObject* type = ws_class::new_type<Public>("vorn._native.KrakenPublicWebSocketClient", &public_new,
                                                           public_methods,
                                                           VORN_DOC("KrakenPublicWebSocketClient",
                                                                    "(timeout=10.0, base_url=None)"));
    return type;
}

PyTypeObject* private_type() {
    static PyTypeObject* type = ws_class::new_type<Private>(
        "vorn._native.KrakenPrivateWebSocketClient", &private_new, private_methods,
        VORN_DOC("KrakenPrivateWebSocketClient",
                 "(api_key, api_secret, timeout=10.0, spot_http_base_url=None, ws_base_url=None)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) {
    return add_type(module, v1_type()) && add_type(module, futures_type()) && add_type(module, public_type()) &&
           add_type(module, private_type());
}

}  // namespace vorn_native::kraken_ws
