// The Python classes over the Aster sockets: AsterPublicWebSocketClient and
// AsterPrivateWebSocketClient. Each object holds one socket behind one async
// lock; every method that touches the socket returns an awaitable that waits
// for the lock, so operations on one object run one at a time in the order
// they asked for it (ws_class.hpp).

#include <optional>
#include <string>

#include "exchanges/aster/aster_market.hpp"
#include "exchanges/aster/websocket/private.hpp"
#include "exchanges/aster/websocket/public.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native::aster_ws {
namespace {

using vorn::VornError;
using vorn::exchanges::aster::AsterMarket;
using vorn::exchanges::aster::kFuturesBaseUrl;
using vorn::exchanges::aster::kFuturesStreamUrl;
using vorn::exchanges::aster::kSpotBaseUrl;
using vorn::exchanges::aster::kSpotStreamUrl;
using vorn::exchanges::aster::websocket::AsterPrivateWebSocket;
using vorn::exchanges::aster::websocket::AsterPublicWebSocket;

constexpr Text kBusy = "Aster WebSocket client is busy; try again later.";

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Public = ws_class::Class<AsterPublicWebSocket, "AsterPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<AsterPrivateWebSocket, "AsterPrivateWebSocketClient", cancelled>;
using S = AsterPublicWebSocket;
using P = AsterPrivateWebSocket;

// The market argument: "futures" when absent.
std::optional<AsterMarket> market_arg(PyObject* o) {
    auto text = arg_opt_str(o, "market");
    if (!text) return std::nullopt;
    return aster_market(text->value_or("futures"));
}

PyObject* public_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"market", "timeout", "base_url", nullptr};
    PyObject *market_o = nullptr, *timeout = nullptr, *base_url = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOO:AsterPublicWebSocketClient", const_cast<char**>(kwlist),
                                     &market_o, &timeout, &base_url))
        return nullptr;
    if (market_o && market_o != Py_None && !PyUnicode_Check(market_o)) {
        return raise(PyExc_TypeError, "argument 'market' must be str");
    }
    auto where = args::endpoint(timeout, base_url, "WebSocket");
    if (!where) return nullptr;
    auto market = market_arg(market_o);
    if (!market) return nullptr;
    auto socket = where->url ? AsterPublicWebSocket::with_url(*market, std::move(*where->url), where->timeout)
                             : AsterPublicWebSocket::create(*market, where->timeout);
    if (!socket) return to_py_runtime_error(socket.error());
    return Public::create(type, std::move(*socket));
}

PyMethodDef public_methods[] = {
    VORN_WS_CONNECT(Public),
    VORN_WS_CLOSE(Public),
    VORN_WS_RECV(Public),
    VORN_WS_CALL(Public, "subscribe", ", streams", &S::subscribe),
    VORN_WS_CALL(Public, "unsubscribe", ", streams", &S::unsubscribe),
    VORN_WS_CALL(Public, "list_subscriptions", "", &S::list_subscriptions),
    VORN_WS_CALL(Public, "subscribe_trades", ", product_symbol", &S::subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_agg_trades", ", product_symbol", &S::subscribe_agg_trades),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", product_symbol", &S::subscribe_orderbook),
    VORN_WS_CALL(Public, "subscribe_book_ticker", ", product_symbol", &S::subscribe_book_ticker),
    VORN_WS_CALL(Public, "subscribe_ticker", ", product_symbol", &S::subscribe_ticker),
    VORN_WS_CALL(Public, "subscribe_klines", ", product_symbol, interval", &S::subscribe_klines),
    VORN_WS_CALL(Public, "subscribe_mark_price", ", product_symbol, fast=False", &S::subscribe_mark_price),
    VORN_WS_SET_PRODUCT_TABLE(Public, kBusy),
    VORN_END_METHODS,
};

PyObject* private_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"signer_address", "private_key",         "user_address", "market", "timeout",
                                   "spot_http_base_url", "futures_http_base_url", "ws_base_url", nullptr};
    PyObject* o[8] = {};
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|OOOOOO:AsterPrivateWebSocketClient", const_cast<char**>(kwlist),
                                     &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7]))
        return nullptr;
    auto signer = arg_str(o[0], "signer_address");
    if (!signer) return nullptr;
    auto key = arg_str(o[1], "private_key");
    if (!key) return nullptr;
    auto user = arg_opt_str(o[2], "user_address");
    if (!user) return nullptr;
    if (o[3] && o[3] != Py_None && !PyUnicode_Check(o[3])) return raise(PyExc_TypeError, "argument 'market' must be str");
    auto spot = arg_opt_str(o[5], "spot_http_base_url");
    if (!spot) return nullptr;
    auto futures = arg_opt_str(o[6], "futures_http_base_url");
    if (!futures) return nullptr;
    auto ws = arg_opt_str(o[7], "ws_base_url");
    if (!ws) return nullptr;
    auto duration = args::timeout_duration(o[4], "WebSocket");
    if (!duration) return nullptr;
    auto market = market_arg(o[3]);
    if (!market) return nullptr;
    auto socket = (!*spot && !*futures && !*ws)
                      ? AsterPrivateWebSocket::create(std::move(*user), std::move(*signer), std::move(*key), *market,
                                                      *duration)
                      : AsterPrivateWebSocket::with_urls(
                            std::move(*user), std::move(*signer), std::move(*key), *market, *duration,
                            spot->value_or(std::string(kSpotBaseUrl)), futures->value_or(std::string(kFuturesBaseUrl)),
                            ws->value_or(std::string(*market == AsterMarket::Spot ? kSpotStreamUrl : kFuturesStreamUrl)));
    if (!socket) return to_py_runtime_error(socket.error());
    return Private::create(type, std::move(*socket));
}

PyMethodDef private_methods[] = {
    VORN_WS_CALL(Private, "connect", "", &P::connect),
    VORN_WS_CALL(Private, "connect_with_listen_key", ", listen_key", &P::connect_with_listen_key),
    VORN_WS_CALL(Private, "keep_alive", "", &P::keep_alive),
    VORN_WS_CALL(Private, "close_listen_key", "", &P::close_listen_key),
    VORN_WS_CLOSE(Private),
    VORN_WS_RECV(Private),
    VORN_WS_IDLE(Private, "listen_key", "", &P::listen_key, kBusy),
    VORN_END_METHODS,
};

PyTypeObject* public_type() {
    static PyTypeObject* type = ws_class::new_type<Public>(
        "vorn._native.AsterPublicWebSocketClient", &public_new, public_methods,
        VORN_DOC("AsterPublicWebSocketClient", "(market=\"futures\", timeout=10.0, base_url=None)"));
    return type;
}

PyTypeObject* private_type() {
    static PyTypeObject* type = ws_class::new_type<Private>(
        "vorn._native.AsterPrivateWebSocketClient", &private_new, private_methods,
        VORN_DOC("AsterPrivateWebSocketClient",
                 "(signer_address, private_key, user_address=None, market=\"futures\", timeout=10.0, "
                 "spot_http_base_url=None, futures_http_base_url=None, ws_base_url=None)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) { return add_type(module, public_type()) && add_type(module, private_type()); }

}  // namespace vorn_native::aster_ws
