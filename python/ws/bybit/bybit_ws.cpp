// The Python classes over the Bybit sockets: BybitPublicWebSocketClient and
// BybitPrivateWebSocketClient. Each object holds one socket behind one async
// lock; every method that touches the socket returns an awaitable that waits
// for the lock, so operations on one object run one at a time in the order
// they asked for it.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "exchanges/bybit/websocket/private.hpp"
#include "exchanges/bybit/websocket/public.hpp"
#include "json/value.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"
#include "product_table/python_product_table.hpp"

namespace vorn_native::bybit_ws {
namespace {

namespace asio = boost::asio;
using vorn::Result;
using vorn::Status;
using vorn::VornError;
using vorn::exchanges::bybit::websocket::private_ws::BybitPrivateWebSocket;
using vorn::exchanges::bybit::websocket::public_ws::BybitPublicWebSocket;
using ws_class::as_done;
using ws_class::Done;
using ws_class::Guarded;
using ws_class::none_result;
using ws_class::Shared;

VornError cancelled() { return VornError::runtime("operation cancelled"); }

PyObject* id_result(std::string&& id) { return py_str(id); }

// Runs `start(socket)` under the object's lock; the awaitable resolves to None.
template <class Socket, class Start>
PyObject* spawn_done(const Shared<Socket>& guarded, Start start) {
    auto run = [start = std::move(start)](Socket& s) { return as_done(start(s)); };
    return ws_class::spawn(guarded, ws_class::locked<Done>(guarded, cancelled(), std::move(run)), none_result);
}

// Runs `start(socket)` under the object's lock; the awaitable resolves to the request id.
template <class Socket, class Start>
PyObject* spawn_id(const Shared<Socket>& guarded, Start start) {
    return ws_class::spawn(guarded, ws_class::locked<std::string>(guarded, cancelled(), std::move(start)), id_result);
}

// --- BybitPublicWebSocketClient ------------------------------------------------

using PublicBox = ws_class::Box<BybitPublicWebSocket>;

const Shared<BybitPublicWebSocket>* public_self(PyObject* self) {
    return ws_class::shared_of<BybitPublicWebSocket>(self, "BybitPublicWebSocketClient");
}

PyObject* public_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"category", "timeout", "base_url", nullptr};
    PyObject *category_o = nullptr, *timeout = nullptr, *base_url = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|OO:BybitPublicWebSocketClient", const_cast<char**>(kwlist),
                                     &category_o, &timeout, &base_url))
        return nullptr;
    auto category = arg_str(category_o, "category");
    if (!category) return nullptr;
    auto seconds = args::timeout_secs(timeout);
    if (!seconds) return nullptr;
    auto url = arg_opt_str(base_url, "base_url");
    if (!url) return nullptr;
    auto duration = positive_duration_from_secs("WebSocket", *seconds);
    if (!duration) return nullptr;
    Result<BybitPublicWebSocket> socket = vorn::fail_message("unset");
    if (*url) {
        socket = BybitPublicWebSocket::with_url(*category, std::move(**url), *duration);
    } else {
        auto normalized = vorn::exchanges::bybit::websocket::public_ws::normalize_category(*category);
        if (!normalized) return to_py_runtime_error(normalized.error());
        socket = BybitPublicWebSocket::with_url(*normalized,
                                                vorn::exchanges::bybit::websocket::public_ws::default_url(*normalized),
                                                *duration);
    }
    if (!socket) return to_py_runtime_error(socket.error());
    return PublicBox::create(type, std::make_shared<Guarded<BybitPublicWebSocket>>(std::move(*socket)));
}

PyObject* public_set_product_table(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const vorn::product_table::ProductTable* table = args::product_table_arg(args, nargs, kwnames);
    if (!table) return nullptr;
    auto g = public_self(self);
    if (!g) return nullptr;
    return ws_class::if_idle(*g, "Bybit WebSocket client is busy; try again later.", [&](BybitPublicWebSocket& s) {
        s.set_product_table(table->clone());
        Py_RETURN_NONE;
    });
}

template <class Socket, asio::awaitable<Status> (Socket::*Op)()>
PyObject* plain_done(const char* func, const Shared<Socket>* g, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args(func, args, nargs, kwnames, {}, 0, a)) return nullptr;
    if (!g) return nullptr;
    return spawn_done(*g, [](Socket& s) { return (s.*Op)(); });
}

template <class Socket, asio::awaitable<Result<std::string>> (Socket::*Op)()>
PyObject* plain_id(const char* func, const Shared<Socket>* g, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args(func, args, nargs, kwnames, {}, 0, a)) return nullptr;
    if (!g) return nullptr;
    return spawn_id(*g, [](Socket& s) { return (s.*Op)(); });
}

template <class Socket, asio::awaitable<Result<std::string>> (Socket::*Op)(std::vector<std::string>)>
PyObject* topics_id(const char* func, const Shared<Socket>* g, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args(func, args, nargs, kwnames, {"topics"}, 1, a)) return nullptr;
    auto topics = args::str_list(a[0], "topics");
    if (!topics) return nullptr;
    if (!g) return nullptr;
    return spawn_id(*g, [topics = std::move(*topics)](Socket& s) { return (s.*Op)(topics); });
}

template <class Socket>
PyObject* receive(const char* func, const Shared<Socket>* g, PyObject* const* args, Py_ssize_t nargs,
                  PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args(func, args, nargs, kwnames, {}, 0, a)) return nullptr;
    if (!g) return nullptr;
    return ws_class::recv(*g, cancelled());
}

#define PUBLIC_METHOD(name, body)                                                                          \
    PyObject* public_##name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) { \
        return body;                                                                                       \
    }
PUBLIC_METHOD(connect, (plain_done<BybitPublicWebSocket, &BybitPublicWebSocket::connect>("connect", public_self(self), args, nargs, kwnames)))
PUBLIC_METHOD(close, (plain_done<BybitPublicWebSocket, &BybitPublicWebSocket::close>("close", public_self(self), args, nargs, kwnames)))
PUBLIC_METHOD(ping, (plain_id<BybitPublicWebSocket, &BybitPublicWebSocket::ping>("ping", public_self(self), args, nargs, kwnames)))
PUBLIC_METHOD(subscribe, (topics_id<BybitPublicWebSocket, &BybitPublicWebSocket::subscribe>("subscribe", public_self(self), args, nargs, kwnames)))
PUBLIC_METHOD(unsubscribe, (topics_id<BybitPublicWebSocket, &BybitPublicWebSocket::unsubscribe>("unsubscribe", public_self(self), args, nargs, kwnames)))
PUBLIC_METHOD(recv, (receive<BybitPublicWebSocket>("recv", public_self(self), args, nargs, kwnames)))
#undef PUBLIC_METHOD

using SymbolOp = asio::awaitable<Result<std::string>> (BybitPublicWebSocket::*)(std::string);

template <SymbolOp Op>
PyObject* public_symbol_method(const char* func, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
    auto texts = args::str_args<1>(func, args, nargs, kwnames, {"product_symbol"});
    if (!texts) return nullptr;
    auto g = public_self(self);
    if (!g) return nullptr;
    return spawn_id(*g, [symbol = std::move((*texts)[0])](BybitPublicWebSocket& s) { return (s.*Op)(symbol); });
}

PyObject* public_subscribe_trades(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return public_symbol_method<&BybitPublicWebSocket::subscribe_trades>("subscribe_trades", self, args, nargs, kwnames);
}
PyObject* public_subscribe_ticker(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return public_symbol_method<&BybitPublicWebSocket::subscribe_ticker>("subscribe_ticker", self, args, nargs, kwnames);
}

PyObject* public_subscribe_orderbook(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[2];
    if (!parse_args("subscribe_orderbook", args, nargs, kwnames, {"product_symbol", "depth"}, 1, a)) return nullptr;
    auto symbol = arg_str(a[0], "product_symbol");
    if (!symbol) return nullptr;
    std::uint64_t depth = 1;
    if (a[1]) {
        auto d = arg_u64(a[1], "depth");
        if (!d) return nullptr;
        if (*d > std::numeric_limits<std::uint32_t>::max()) {
            return raise(PyExc_OverflowError, "depth does not fit an unsigned 32-bit integer");
        }
        depth = *d;
    }
    auto g = public_self(self);
    if (!g) return nullptr;
    return spawn_id(*g, [symbol = std::move(*symbol), depth](BybitPublicWebSocket& s) {
        return s.subscribe_orderbook(symbol, static_cast<std::uint32_t>(depth));
    });
}

PyObject* public_subscribe_klines(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto texts = args::str_args<2>("subscribe_klines", args, nargs, kwnames, {"product_symbol", "interval"});
    if (!texts) return nullptr;
    auto g = public_self(self);
    if (!g) return nullptr;
    return spawn_id(*g, [symbol = std::move((*texts)[0]), interval = std::move((*texts)[1])](BybitPublicWebSocket& s) {
        return s.subscribe_klines(symbol, interval);
    });
}

PyMethodDef public_methods[] = {
    VORN_METHOD("set_product_table", public_set_product_table, ", table"),
    VORN_METHOD("connect", public_connect, ""),
    VORN_METHOD("close", public_close, ""),
    VORN_METHOD("subscribe", public_subscribe, ", topics"),
    VORN_METHOD("unsubscribe", public_unsubscribe, ", topics"),
    VORN_METHOD("ping", public_ping, ""),
    VORN_METHOD("subscribe_trades", public_subscribe_trades, ", product_symbol"),
    VORN_METHOD("subscribe_ticker", public_subscribe_ticker, ", product_symbol"),
    VORN_METHOD("subscribe_orderbook", public_subscribe_orderbook, ", product_symbol, depth=1"),
    VORN_METHOD("subscribe_klines", public_subscribe_klines, ", product_symbol, interval"),
    VORN_METHOD("recv", public_recv, ""),
    {nullptr, nullptr, 0, nullptr},
};

// --- BybitPrivateWebSocketClient -----------------------------------------------

using PrivateBox = ws_class::Box<BybitPrivateWebSocket>;

const Shared<BybitPrivateWebSocket>* private_self(PyObject* self) {
    return ws_class::shared_of<BybitPrivateWebSocket>(self, "BybitPrivateWebSocketClient");
}

PyObject* private_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"api_key", "api_secret", "timeout", "base_url", nullptr};
    PyObject *key_o = nullptr, *secret_o = nullptr, *timeout = nullptr, *base_url = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|OO:BybitPrivateWebSocketClient", const_cast<char**>(kwlist),
                                     &key_o, &secret_o, &timeout, &base_url))
        return nullptr;
    auto key = arg_str(key_o, "api_key");
    if (!key) return nullptr;
    auto secret = arg_str(secret_o, "api_secret");
    if (!secret) return nullptr;
    auto seconds = args::timeout_secs(timeout);
    if (!seconds) return nullptr;
    auto url = arg_opt_str(base_url, "base_url");
    if (!url) return nullptr;
    auto duration = positive_duration_from_secs("WebSocket", *seconds);
    if (!duration) return nullptr;
    auto socket = *url ? BybitPrivateWebSocket::with_url(std::move(*key), std::move(*secret), std::move(**url), *duration)
                       : BybitPrivateWebSocket::create(std::move(*key), std::move(*secret), *duration);
    if (!socket) return to_py_runtime_error(socket.error());
    return PrivateBox::create(type, std::make_shared<Guarded<BybitPrivateWebSocket>>(std::move(*socket)));
}

#define PRIVATE_METHOD(name, body)                                                                          \
    PyObject* private_##name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) { \
        return body;                                                                                        \
    }
PRIVATE_METHOD(connect, (plain_done<BybitPrivateWebSocket, &BybitPrivateWebSocket::connect>("connect", private_self(self), args, nargs, kwnames)))
PRIVATE_METHOD(auth, (plain_done<BybitPrivateWebSocket, &BybitPrivateWebSocket::auth>("auth", private_self(self), args, nargs, kwnames)))
PRIVATE_METHOD(close, (plain_done<BybitPrivateWebSocket, &BybitPrivateWebSocket::close>("close", private_self(self), args, nargs, kwnames)))
PRIVATE_METHOD(ping, (plain_id<BybitPrivateWebSocket, &BybitPrivateWebSocket::ping>("ping", private_self(self), args, nargs, kwnames)))
PRIVATE_METHOD(subscribe, (topics_id<BybitPrivateWebSocket, &BybitPrivateWebSocket::subscribe>("subscribe", private_self(self), args, nargs, kwnames)))
PRIVATE_METHOD(unsubscribe, (topics_id<BybitPrivateWebSocket, &BybitPrivateWebSocket::unsubscribe>("unsubscribe", private_self(self), args, nargs, kwnames)))
PRIVATE_METHOD(subscribe_orders, (plain_id<BybitPrivateWebSocket, &BybitPrivateWebSocket::subscribe_orders>("subscribe_orders", private_self(self), args, nargs, kwnames)))
PRIVATE_METHOD(subscribe_executions, (plain_id<BybitPrivateWebSocket, &BybitPrivateWebSocket::subscribe_executions>("subscribe_executions", private_self(self), args, nargs, kwnames)))
PRIVATE_METHOD(subscribe_positions, (plain_id<BybitPrivateWebSocket, &BybitPrivateWebSocket::subscribe_positions>("subscribe_positions", private_self(self), args, nargs, kwnames)))
PRIVATE_METHOD(subscribe_wallet, (plain_id<BybitPrivateWebSocket, &BybitPrivateWebSocket::subscribe_wallet>("subscribe_wallet", private_self(self), args, nargs, kwnames)))
PRIVATE_METHOD(recv, (receive<BybitPrivateWebSocket>("recv", private_self(self), args, nargs, kwnames)))
#undef PRIVATE_METHOD

PyObject* private_send_trade_order(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto texts = args::str_args<2>("send_trade_order", args, nargs, kwnames, {"op", "args_json"});
    if (!texts) return nullptr;
    auto parsed = vorn::json::parse_raw((*texts)[1]);
    if (!parsed) {
        PyErr_Format(PyExc_ValueError, "invalid Bybit trade args JSON: %s", parsed.error().c_str());
        return nullptr;
    }
    auto g = private_self(self);
    if (!g) return nullptr;
    return spawn_id(*g, [op = std::move((*texts)[0]), value = std::move(*parsed)](BybitPrivateWebSocket& s) {
        return s.send_trade_order(op, value);
    });
}

PyObject* private_is_authenticated(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("is_authenticated", args, nargs, kwnames, {}, 0, a)) return nullptr;
    auto g = private_self(self);
    if (!g) return nullptr;
    return ws_class::if_idle(*g, "Bybit WebSocket client is busy.", [](BybitPrivateWebSocket& s) {
        return PyBool_FromLong(s.authenticated() ? 1 : 0);
    });
}

PyMethodDef private_methods[] = {
    VORN_METHOD("connect", private_connect, ""),
    VORN_METHOD("auth", private_auth, ""),
    VORN_METHOD("close", private_close, ""),
    VORN_METHOD("ping", private_ping, ""),
    VORN_METHOD("subscribe", private_subscribe, ", topics"),
    VORN_METHOD("unsubscribe", private_unsubscribe, ", topics"),
    VORN_METHOD("subscribe_orders", private_subscribe_orders, ""),
    VORN_METHOD("subscribe_executions", private_subscribe_executions, ""),
    VORN_METHOD("subscribe_positions", private_subscribe_positions, ""),
    VORN_METHOD("subscribe_wallet", private_subscribe_wallet, ""),
    VORN_METHOD("send_trade_order", private_send_trade_order, ", op, args_json"),
    VORN_METHOD("is_authenticated", private_is_authenticated, ""),
    VORN_METHOD("recv", private_recv, ""),
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject* public_type() {
    static PyTypeObject* type = nullptr;
    if (!type)
        type = new_boxed_type<PublicBox>("vorn._native.BybitPublicWebSocketClient", &public_new, public_methods,
                                          VORN_DOC("BybitPublicWebSocketClient", "(category, timeout=10.0, base_url=None)"));
    return type;
}

PyTypeObject* private_type() {
    static PyTypeObject* type = nullptr;
    if (!type)
        type = new_boxed_type<PrivateBox>(
            "vorn._native.BybitPrivateWebSocketClient", &private_new, private_methods,
            VORN_DOC("BybitPrivateWebSocketClient", "(api_key, api_secret, timeout=10.0, base_url=None)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) {
    PyTypeObject* pub = public_type();
    if (!pub || !add_type(module, pub)) return false;
    PyTypeObject* priv = private_type();
    return priv && add_type(module, priv);
}

}  // namespace vorn_native::bybit_ws
