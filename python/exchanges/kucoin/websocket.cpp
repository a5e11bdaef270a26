// The Python classes over the KuCoin sockets: KucoinPublicWebSocketClient
// and KucoinPrivateWebSocketClient (classic sockets behind bullet tokens)
// and KucoinProWebSocketClient (the Pro socket and its five profiles). Each
// object holds one socket behind one async lock; every method that touches
// the socket returns an awaitable that waits for the lock, so the
// operations of one object run one at a time (ws_class.hpp).

#include <optional>
#include <string>
#include <utility>

#include "exchanges/kucoin/market_names.hpp"
#include "exchanges/kucoin/websocket/private.hpp"
#include "exchanges/kucoin/websocket/pro.hpp"
#include "exchanges/kucoin/websocket/public.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native::kucoin_ws {
namespace {

// A JSON text argument of the Pro socket, read at the call:
// ValueError "Invalid JSON: {reader's text}".
using KucoinProJson = args::JsonRawText<"Invalid JSON: ">;

using vorn::Result;
using vorn::Status;
using vorn::VornError;
using vorn::exchanges::kucoin::KucoinMarket;
using vorn::exchanges::kucoin::websocket::private_ws::KucoinPrivateWebSocket;
using vorn::exchanges::kucoin::websocket::pro::Credentials;
using vorn::exchanges::kucoin::websocket::pro::KucoinProWebSocket;
using vorn::exchanges::kucoin::websocket::public_ws::KucoinPublicWebSocket;
namespace kucoin = vorn::exchanges::kucoin;

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Public = ws_class::Class<KucoinPublicWebSocket, "KucoinPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<KucoinPrivateWebSocket, "KucoinPrivateWebSocketClient", cancelled>;
using Pro = ws_class::Class<KucoinProWebSocket, "KucoinProWebSocketClient", cancelled>;

// The arguments both classic sockets share, after the timeout and the market.
struct Common {
    std::chrono::nanoseconds timeout;
    std::string spot;
    std::string futures;
    KucoinMarket market;
};

std::optional<Common> common(PyObject* timeout_o, PyObject* spot_o, PyObject* futures_o, PyObject* market_o) {
    auto seconds = args::timeout_secs(timeout_o);
    if (!seconds) return std::nullopt;
    auto spot = arg_opt_str(spot_o, "spot_http_base_url");
    if (!spot) return std::nullopt;
    auto futures = arg_opt_str(futures_o, "futures_http_base_url");
    if (!futures) return std::nullopt;
    auto market_text = arg_opt_str(market_o, "market");
    if (!market_text) return std::nullopt;
    auto duration = positive_duration_from_secs("WebSocket", *seconds);
    if (!duration) return std::nullopt;
    auto market = kucoin_market(market_text->value_or("spot"));
    if (!market) return std::nullopt;
    return Common{*duration, spot->value_or(std::string(kucoin::kSpotBaseUrl)),
                  futures->value_or(std::string(kucoin::kFuturesBaseUrl)), *market};
}

// --- KucoinPublicWebSocketClient ---------------------------------------------

PyObject* public_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"timeout", "spot_http_base_url", "futures_http_base_url", "market", nullptr};
    PyObject *timeout_o = nullptr, *spot_o = nullptr, *futures_o = nullptr, *market_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOO:KucoinPublicWebSocketClient", const_cast<char**>(kwlist),
                                     &timeout_o, &spot_o, &futures_o, &market_o))
        return nullptr;
    auto c = common(timeout_o, spot_o, futures_o, market_o);
    if (!c) return nullptr;
    auto socket = KucoinPublicWebSocket::with_market_base_urls(c->timeout, std::move(c->spot), std::move(c->futures),
                                                               c->market);
    if (!socket) return to_py_runtime_error(socket.error());
    return Public::create(type, std::move(*socket));
}

PyMethodDef public_methods[] = {
    VORN_WS_CONNECT(Public),
    VORN_WS_CALL(Public, "ping", "", &KucoinPublicWebSocket::ping),
    VORN_WS_CALL(Public, "subscribe", ", topic", &KucoinPublicWebSocket::subscribe),
    VORN_WS_CALL(Public, "unsubscribe", ", topic", &KucoinPublicWebSocket::unsubscribe),
    VORN_WS_CALL(Public, "subscribe_ticker", ", product_symbol", &KucoinPublicWebSocket::subscribe_ticker),
    VORN_WS_CALL(Public, "subscribe_trades", ", product_symbol", &KucoinPublicWebSocket::subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", product_symbol", &KucoinPublicWebSocket::subscribe_orderbook),
    VORN_WS_CALL(Public, "subscribe_klines", ", product_symbol, interval", &KucoinPublicWebSocket::subscribe_klines),
    VORN_WS_RECV(Public),
    VORN_WS_CLOSE(Public),
    VORN_END_METHODS,
};

// --- KucoinPrivateWebSocketClient --------------------------------------------

PyObject* private_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"api_key", "api_secret", "passphrase", "timeout", "spot_http_base_url",
                                   "futures_http_base_url", "market", nullptr};
    PyObject *key_o = nullptr, *secret_o = nullptr, *pass_o = nullptr, *timeout_o = nullptr, *spot_o = nullptr,
             *futures_o = nullptr, *market_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO|OOOO:KucoinPrivateWebSocketClient",
                                     const_cast<char**>(kwlist), &key_o, &secret_o, &pass_o, &timeout_o, &spot_o,
                                     &futures_o, &market_o))
        return nullptr;
    auto key = arg_str(key_o, "api_key");
    if (!key) return nullptr;
    auto secret = arg_str(secret_o, "api_secret");
    if (!secret) return nullptr;
    auto passphrase = arg_str(pass_o, "passphrase");
    if (!passphrase) return nullptr;
    auto c = common(timeout_o, spot_o, futures_o, market_o);
    if (!c) return nullptr;
    auto socket = KucoinPrivateWebSocket::with_market_base_urls(std::move(*key), std::move(*secret),
                                                                std::move(*passphrase), c->timeout, std::move(c->spot),
                                                                std::move(c->futures), c->market);
    if (!socket) return to_py_runtime_error(socket.error());
    return Private::create(type, std::move(*socket));
}

PyMethodDef private_methods[] = {
    VORN_WS_CONNECT(Private),
    VORN_WS_CALL(Private, "ping", "", &KucoinPrivateWebSocket::ping),
    VORN_WS_CALL(Private, "subscribe", ", topic", &KucoinPrivateWebSocket::subscribe),
    VORN_WS_CALL(Private, "unsubscribe", ", topic", &KucoinPrivateWebSocket::unsubscribe),
    VORN_WS_CALL(Private, "subscribe_orders", "", &KucoinPrivateWebSocket::subscribe_orders),
    VORN_WS_CALL(Private, "subscribe_balances", "", &KucoinPrivateWebSocket::subscribe_balances),
    VORN_WS_RECV(Private),
    VORN_WS_CLOSE(Private),
    VORN_END_METHODS,
};

// --- KucoinProWebSocketClient ------------------------------------------------

PyObject* pro_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"profile", "api_key", "api_secret", "passphrase", "timeout", "base_url", nullptr};
    PyObject *profile_o = nullptr, *key_o = nullptr, *secret_o = nullptr, *pass_o = nullptr, *timeout_o = nullptr,
             *url_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOOOO:KucoinProWebSocketClient", const_cast<char**>(kwlist),
                                     &profile_o, &key_o, &secret_o, &pass_o, &timeout_o, &url_o))
        return nullptr;
    auto profile = arg_str_or(profile_o, "profile", "public_spot");
    if (!profile) return nullptr;
    auto key = arg_opt_str(key_o, "api_key");
    if (!key) return nullptr;
    auto secret = arg_opt_str(secret_o, "api_secret");
    if (!secret) return nullptr;
    auto passphrase = arg_opt_str(pass_o, "passphrase");
    if (!passphrase) return nullptr;
    auto seconds = args::timeout_secs(timeout_o);
    if (!seconds) return nullptr;
    auto base_url = arg_opt_str(url_o, "base_url");
    if (!base_url) return nullptr;
    const int given = int(key->has_value()) + int(secret->has_value()) + int(passphrase->has_value());
    if (given != 0 && given != 3) return raise(PyExc_ValueError, "Supply all three KuCoin credentials together.");
    auto duration = positive_duration_from_secs("WebSocket", *seconds);
    if (!duration) return nullptr;
    std::optional<Credentials> credentials;
    if (given == 3) credentials = Credentials{std::move(**key), std::move(**secret), std::move(**passphrase)};
    auto socket = KucoinProWebSocket::create(std::move(*profile), std::move(credentials), std::move(*base_url), *duration);
    if (!socket) return to_py_runtime_error(socket.error());
    return Pro::create(type, std::move(*socket));
}

// connect(): the handshake's value as compact JSON text.
boost::asio::awaitable<Result<std::string>> pro_connect(KucoinProWebSocket& socket) {
    auto value = co_await socket.connect();
    if (!value) co_return vorn::fail(std::move(value.error()));
    co_return value->dump();
}

boost::asio::awaitable<Status> pro_subscription(KucoinProWebSocket& socket, KucoinProJson message, bool subscribe) {
    return socket.subscription(std::move(message.value), subscribe);
}

boost::asio::awaitable<Status> pro_send_operation(KucoinProWebSocket& socket, std::string id, std::string operation,
                                                  KucoinProJson args) {
    return socket.send_operation(std::move(id), std::move(operation), std::move(args.value));
}

bool pro_is_connected(KucoinProWebSocket& socket) { return socket.is_connected(); }
std::string pro_url(KucoinProWebSocket& socket) { return socket.url(); }

PyMethodDef pro_methods[] = {
    VORN_WS_IDLE(Pro, "is_connected", "", pro_is_connected, "KuCoin Pro WS is busy."),
    VORN_WS_IDLE(Pro, "url", "", pro_url, "KuCoin Pro WS is busy."),
    VORN_WS_CALL(Pro, "connect", "", pro_connect),
    VORN_WS_CLOSE(Pro),
    VORN_WS_RECV(Pro),
    VORN_WS_CALL(Pro, "subscription", ", message, subscribe", pro_subscription),
    VORN_WS_CALL(Pro, "send_operation", ", id, operation, args", pro_send_operation),
    VORN_WS_CALL(Pro, "ping", ", id", &KucoinProWebSocket::ping),
    VORN_END_METHODS,
};

PyTypeObject* public_type() {
    static PyTypeObject* type = ws_class::new_type<Public>(
        "vorn._native.KucoinPublicWebSocketClient", &public_new, public_methods,
        VORN_DOC("KucoinPublicWebSocketClient",
                 "(timeout=10.0, spot_http_base_url=None, futures_http_base_url=None, market=None)"));
    return type;
}

PyTypeObject* private_type() {
    static PyTypeObject* type = ws_class::new_type<Private>(
        "vorn._native.KucoinPrivateWebSocketClient", &private_new, private_methods,
        VORN_DOC("KucoinPrivateWebSocketClient",
                 "(api_key, api_secret, passphrase, timeout=10.0, spot_http_base_url=None, "
                 "futures_http_base_url=None, market=None)"));
    return type;
}

PyTypeObject* pro_type() {
    static PyTypeObject* type = ws_class::new_type<Pro>(
        "vorn._native.KucoinProWebSocketClient", &pro_new, pro_methods,
        VORN_DOC("KucoinProWebSocketClient",
                 "(profile=\"public_spot\", api_key=None, api_secret=None, passphrase=None, timeout=10.0, "
                 "base_url=None)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) {
    return add_type(module, public_type()) && add_type(module, pro_type()) && add_type(module, private_type());
}

}  // namespace vorn_native::kucoin_ws
