// The Python classes over the Ondo streams: OndoPublicWebSocketClient and
// OndoPrivateWebSocketClient. Each object holds one socket behind one async
// lock; every method that touches the socket returns an awaitable that waits
// for the lock, so operations on one object run one at a time in the order
// they asked for it (ws_class.hpp). The private connect holds the lock
// through the whole login, its one retry included.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchanges/ondo/websocket/private.hpp"
#include "exchanges/ondo/websocket/public.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native::ondo_ws {
namespace {

using vorn::VornError;
using vorn::exchanges::ondo::websocket::OndoPrivateWebSocket;
using vorn::exchanges::ondo::websocket::OndoPublicWebSocket;
using Markets = std::optional<std::vector<std::string>>;

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Public = ws_class::Class<OndoPublicWebSocket, "OndoPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<OndoPrivateWebSocket, "OndoPrivateWebSocketClient", cancelled>;

#define VORN_ONDO_BUSY "Ondo WebSocket is busy."

// --- OndoPublicWebSocketClient ------------------------------------------------

PyObject* public_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"timeout", "base_url", nullptr};
    PyObject* timeout = nullptr;
    PyObject* base_url = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OO:OndoPublicWebSocketClient", const_cast<char**>(kwlist),
                                     &timeout, &base_url))
        return nullptr;
    auto where = args::endpoint(timeout, base_url, "WebSocket");
    if (!where) return nullptr;
    auto socket = where->url ? OndoPublicWebSocket::with_url(std::move(*where->url), where->timeout)
                             : OndoPublicWebSocket::create(where->timeout);
    if (!socket) return to_py_runtime_error(socket.error());
    return Public::create(type, std::move(*socket));
}

bool public_is_connected(OndoPublicWebSocket& s) { return s.is_connected(); }

auto public_subscribe(OndoPublicWebSocket& s, std::string channel, Markets markets) {
    return s.subscribe(std::move(channel), std::move(markets).value_or(std::vector<std::string>{}));
}

auto public_unsubscribe(OndoPublicWebSocket& s, std::string channel, Markets markets) {
    return s.unsubscribe(std::move(channel), std::move(markets).value_or(std::vector<std::string>{}));
}

PyMethodDef public_methods[] = {
    VORN_WS_IDLE(Public, "is_connected", "", public_is_connected, VORN_ONDO_BUSY),
    VORN_WS_CONNECT(Public),
    VORN_WS_CLOSE(Public),
    VORN_WS_CALL(Public, "ping", "", &OndoPublicWebSocket::ping),
    VORN_WS_CALL(Public, "subscribe", ", channel, markets=None", public_subscribe),
    VORN_WS_CALL(Public, "unsubscribe", ", channel, markets=None", public_unsubscribe),
    VORN_WS_CALL(Public, "subscribe_klines", ", market, resolution", &OndoPublicWebSocket::subscribe_klines),
    VORN_WS_RECV(Public),
    VORN_END_METHODS,
};

// --- OndoPrivateWebSocketClient -----------------------------------------------

PyObject* private_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"api_key_id", "api_secret", "timeout", "base_url", nullptr};
    PyObject *key_o = nullptr, *secret_o = nullptr, *timeout = nullptr, *base_url = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOO:OndoPrivateWebSocketClient", const_cast<char**>(kwlist),
                                     &key_o, &secret_o, &timeout, &base_url))
        return nullptr;
    auto key = arg_opt_str(key_o, "api_key_id");
    if (!key) return nullptr;
    auto secret = arg_opt_str(secret_o, "api_secret");
    if (!secret) return nullptr;
    auto where = args::endpoint(timeout, base_url, "WebSocket");
    if (!where) return nullptr;
    auto socket = where->url ? OndoPrivateWebSocket::with_url(std::move(*key), std::move(*secret),
                                                              std::move(*where->url), where->timeout)
                             : OndoPrivateWebSocket::create(std::move(*key), std::move(*secret), where->timeout);
    if (!socket) return to_py_runtime_error(socket.error());
    return Private::create(type, std::move(*socket));
}

bool private_is_connected(OndoPrivateWebSocket& s) { return s.is_connected(); }

auto private_subscribe(OndoPrivateWebSocket& s, std::string channel, Markets markets) {
    return s.subscribe(std::move(channel), std::move(markets).value_or(std::vector<std::string>{}));
}

PyMethodDef private_methods[] = {
    VORN_WS_IDLE(Private, "is_connected", "", private_is_connected, VORN_ONDO_BUSY),
    VORN_WS_CONNECT(Private),
    VORN_WS_CLOSE(Private),
    VORN_WS_CALL(Private, "ping", "", &OndoPrivateWebSocket::ping),
    VORN_WS_CALL(Private, "subscribe", ", channel, markets=None", private_subscribe),
    VORN_WS_CALL(Private, "subscribe_cancel_all_orders_after", ", timeout_seconds",
                 &OndoPrivateWebSocket::subscribe_cancel_all_orders_after),
    VORN_WS_RECV(Private),
    VORN_END_METHODS,
};

PyTypeObject* public_type() {
    static PyTypeObject* type =
        ws_class::new_type<Public>("vorn._native.OndoPublicWebSocketClient", &public_new, public_methods,
                                   VORN_DOC("OndoPublicWebSocketClient", "(timeout=10.0, base_url=None)"));
    return type;
}

PyTypeObject* private_type() {
    static PyTypeObject* type = ws_class::new_type<Private>(
        "vorn._native.OndoPrivateWebSocketClient", &private_new, private_methods,
        VORN_DOC("OndoPrivateWebSocketClient", "(api_key_id=None, api_secret=None, timeout=10.0, base_url=None)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) { return add_type(module, public_type()) && add_type(module, private_type()); }

}  // namespace vorn_native::ondo_ws
