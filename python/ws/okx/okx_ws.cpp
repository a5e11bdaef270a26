// The Python classes over the OKX sockets: OkxPublicWebSocketClient and
// OkxPrivateWebSocketClient. Each object holds one socket behind one async
// lock; every method that touches the socket returns an awaitable that waits
// for the lock, so operations on one object run one at a time in the order
// they asked for it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "exchanges/okx/websocket/private.hpp"
#include "exchanges/okx/websocket/public.hpp"
#include "json/value.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"
#include "product_table/python_product_table.hpp"

namespace vorn_native::okx_ws {
namespace {

namespace asio = boost::asio;
using vorn::Result;
using vorn::Status;
using vorn::VornError;
using vorn::exchanges::okx::websocket::optional_view;
using vorn::exchanges::okx::websocket::private_ws::OkxPrivateWebSocket;
using vorn::exchanges::okx::websocket::private_ws::OkxPrivateWebSocketArg;
using vorn::exchanges::okx::websocket::public_ws::OkxPublicWebSocket;
using OptText = std::optional<std::string>;
using ws_class::as_done;
using ws_class::Done;
using ws_class::Guarded;
using ws_class::none_result;
using ws_class::Shared;

VornError cancelled() { return VornError::runtime("operation cancelled"); }

// Waits for the object's lock, then runs `start(socket)` while holding it.
template <class Socket, class T, class Start>
asio::awaitable<Result<T>> locked(Shared<Socket> guarded, Start start) {
    return ws_class::locked<T>(std::move(guarded), cancelled(), std::move(start));
}

template <class Socket, class Start>
PyObject* spawn_done(const Shared<Socket>& guarded, Start start) {
    auto run = [start = std::move(start)](Socket& s) { return as_done(start(s)); };
    return ws_class::spawn(guarded, locked<Socket, Done>(guarded, std::move(run)), none_result);
}

// A JSON array given as text; ValueError "{prefix}{reader's message}".
std::optional<vorn::json::Array> json_array_arg(const std::string& text, const char* prefix) {
    auto parsed = vorn::json::parse_raw(text);
    if (!parsed) {
        PyErr_Format(PyExc_ValueError, "%s%s", prefix, parsed.error().c_str());
        return std::nullopt;
    }
    if (!parsed->is_array()) {
        PyErr_Format(PyExc_ValueError, "%sexpected a JSON array", prefix);
        return std::nullopt;
    }
    return std::move(parsed->as_array());
}

// --- OkxPublicWebSocketClient -------------------------------------------------

using PublicBox = ws_class::Box<OkxPublicWebSocket>;

const Shared<OkxPublicWebSocket>* public_self(PyObject* self) {
    return ws_class::shared_of<OkxPublicWebSocket>(self, "OkxPublicWebSocketClient");
}

PyObject* public_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"timeout", "base_url", nullptr};
    PyObject* timeout = nullptr;
    PyObject* base_url = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OO:OkxPublicWebSocketClient", const_cast<char**>(kwlist), &timeout,
                                     &base_url))
        return nullptr;
    auto duration = args::timeout_duration(timeout, "WebSocket");
    if (!duration) return nullptr;
    auto url = arg_opt_str(base_url, "base_url");
    if (!url) return nullptr;
    auto socket = *url ? OkxPublicWebSocket::with_url(std::move(**url), *duration) : OkxPublicWebSocket::create(*duration);
    if (!socket) return to_py_runtime_error(socket.error());
    return PublicBox::create(type, std::make_shared<Guarded<OkxPublicWebSocket>>(std::move(*socket)));
}

PyObject* public_connect(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("connect", args, nargs, kwnames, {}, 0, a)) return nullptr;
    auto g = public_self(self);
    if (!g) return nullptr;
    return spawn_done(*g, [](OkxPublicWebSocket& s) { return s.connect(); });
}

PyObject* public_close(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("close", args, nargs, kwnames, {}, 0, a)) return nullptr;
    auto g = public_self(self);
    if (!g) return nullptr;
    return spawn_done(*g, [](OkxPublicWebSocket& s) { return s.close(); });
}

PyObject* public_recv(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("recv", args, nargs, kwnames, {}, 0, a)) return nullptr;
    auto g = public_self(self);
    if (!g) return nullptr;
    return ws_class::recv(*g, cancelled());
}

using SymbolOp = asio::awaitable<Status> (OkxPublicWebSocket::*)(std::string);

template <SymbolOp Op>
PyObject* public_symbol_method(const char* func, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
    auto texts = args::str_args<1>(func, args, nargs, kwnames, {"product_symbol"});
    if (!texts) return nullptr;
    auto g = public_self(self);
    if (!g) return nullptr;
    return spawn_done(*g, [symbol = std::move((*texts)[0])](OkxPublicWebSocket& s) { return (s.*Op)(symbol); });
}

#define OKX_SYMBOL_METHOD(name)                                                                          \
    PyObject* public_##name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) { \
        return public_symbol_method<&OkxPublicWebSocket::name>(#name, self, args, nargs, kwnames);       \
    }
OKX_SYMBOL_METHOD(subscribe_trades)
OKX_SYMBOL_METHOD(subscribe_ticker)
OKX_SYMBOL_METHOD(subscribe_orderbook)
OKX_SYMBOL_METHOD(subscribe_orderbook5)
#undef OKX_SYMBOL_METHOD

PyObject* public_subscribe_klines(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto texts = args::str_args<2>("subscribe_klines", args, nargs, kwnames, {"product_symbol", "interval"});
    if (!texts) return nullptr;
    auto g = public_self(self);
    if (!g) return nullptr;
    return spawn_done(*g, [symbol = std::move((*texts)[0]), interval = std::move((*texts)[1])](OkxPublicWebSocket& s) {
        return s.subscribe_klines(symbol, interval);
    });
}

template <bool Subscribe>
PyObject* public_channel(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[5];
    const char* func = Subscribe ? "subscribe_channel" : "unsubscribe_channel";
    if (!parse_args(func, args, nargs, kwnames, {"channel", "product_symbol", "inst_type", "inst_family", "sprd_id"}, 1,
                    a))
        return nullptr;
    auto channel = arg_str(a[0], "channel");
    if (!channel) return nullptr;
    auto symbol = arg_opt_str(a[1], "product_symbol");
    if (!symbol) return nullptr;
    auto inst_type = arg_opt_str(a[2], "inst_type");
    if (!inst_type) return nullptr;
    auto inst_family = arg_opt_str(a[3], "inst_family");
    if (!inst_family) return nullptr;
    auto sprd_id = arg_opt_str(a[4], "sprd_id");
    if (!sprd_id) return nullptr;
    auto g = public_self(self);
    if (!g) return nullptr;
    return spawn_done(*g, [channel = std::move(*channel), symbol = std::move(*symbol), inst_type = std::move(*inst_type),
                           inst_family = std::move(*inst_family),
                           sprd_id = std::move(*sprd_id)](OkxPublicWebSocket& s) {
        if constexpr (Subscribe) return s.subscribe_channel(channel, symbol, inst_type, inst_family, sprd_id);
        else return s.unsubscribe_channel(channel, symbol, inst_type, inst_family, sprd_id);
    });
}

template <class Socket>
PyObject* raw_subscriptions(const char* func, const Shared<Socket>* g, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
    PyObject* a[2];
    if (!parse_args(func, args, nargs, kwnames, {"op", "args_json"}, 2, a)) return nullptr;
    auto op = arg_str(a[0], "op");
    if (!op) return nullptr;
    auto text = arg_str(a[1], "args_json");
    if (!text) return nullptr;
    auto values = json_array_arg(*text, "invalid subscription JSON: ");
    if (!values) return nullptr;
    if (!g) return nullptr;
    return spawn_done(*g, [op = std::move(*op), values = std::move(*values)](Socket& s) {
        return s.subscription_args(op, values);
    });
}

PyObject* public_subscription_args(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return raw_subscriptions<OkxPublicWebSocket>("subscription_args", public_self(self), args, nargs, kwnames);
}

PyObject* public_set_product_table(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const vorn::product_table::ProductTable* table = args::product_table_arg(args, nargs, kwnames);
    if (!table) return nullptr;
    auto g = public_self(self);
    if (!g) return nullptr;
    return ws_class::if_idle(*g, "OKX WebSocket client is busy; try again later.", [&](OkxPublicWebSocket& s) {
        s.set_product_table(std::make_shared<const vorn::product_table::ProductTable>(table->clone()));
        Py_RETURN_NONE;
    });
}

PyMethodDef public_methods[] = {
    VORN_METHOD("connect", public_connect, ""),
    VORN_METHOD("close", public_close, ""),
    VORN_METHOD("recv", public_recv, ""),
    VORN_METHOD("subscribe_trades", public_subscribe_trades, ", product_symbol"),
    VORN_METHOD("subscribe_ticker", public_subscribe_ticker, ", product_symbol"),
    VORN_METHOD("subscribe_orderbook", public_subscribe_orderbook, ", product_symbol"),
    VORN_METHOD("subscribe_orderbook5", public_subscribe_orderbook5, ", product_symbol"),
    VORN_METHOD("subscribe_klines", public_subscribe_klines, ", product_symbol, interval"),
    VORN_METHOD("subscribe_channel", public_channel<true>,
               ", channel, product_symbol=None, inst_type=None, inst_family=None, sprd_id=None"),
    VORN_METHOD("unsubscribe_channel", public_channel<false>,
               ", channel, product_symbol=None, inst_type=None, inst_family=None, sprd_id=None"),
    VORN_METHOD("subscription_args", public_subscription_args, ", op, args_json"),
    VORN_METHOD("set_product_table", public_set_product_table, ", table"),
    {nullptr, nullptr, 0, nullptr},
};

// --- OkxPrivateWebSocketClient ------------------------------------------------

using PrivateBox = ws_class::Box<OkxPrivateWebSocket>;

const Shared<OkxPrivateWebSocket>* private_self(PyObject* self) {
    return ws_class::shared_of<OkxPrivateWebSocket>(self, "OkxPrivateWebSocketClient");
}

PyObject* private_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"api_key", "api_secret", "passphrase", "timeout", "base_url", nullptr};
    PyObject *key_o = nullptr, *secret_o = nullptr, *pass_o = nullptr, *timeout = nullptr, *base_url = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO|OO:OkxPrivateWebSocketClient", const_cast<char**>(kwlist),
                                     &key_o, &secret_o, &pass_o, &timeout, &base_url))
        return nullptr;
    auto key = arg_str(key_o, "api_key");
    if (!key) return nullptr;
    auto secret = arg_str(secret_o, "api_secret");
    if (!secret) return nullptr;
    auto passphrase = arg_str(pass_o, "passphrase");
    if (!passphrase) return nullptr;
    auto url = arg_opt_str(base_url, "base_url");
    if (!url) return nullptr;
    auto duration = args::timeout_duration(timeout, "WebSocket");
    if (!duration) return nullptr;
    auto socket = *url ? OkxPrivateWebSocket::with_url(std::move(*key), std::move(*secret), std::move(*passphrase),
                                                       std::move(**url), *duration)
                       : OkxPrivateWebSocket::create(std::move(*key), std::move(*secret), std::move(*passphrase),
                                                     *duration);
    if (!socket) return to_py_runtime_error(socket.error());
    return PrivateBox::create(type, std::make_shared<Guarded<OkxPrivateWebSocket>>(std::move(*socket)));
}

using PlainOp = asio::awaitable<Status> (OkxPrivateWebSocket::*)();

template <PlainOp Op>
PyObject* private_plain(const char* func, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args(func, args, nargs, kwnames, {}, 0, a)) return nullptr;
    auto g = private_self(self);
    if (!g) return nullptr;
    return spawn_done(*g, [](OkxPrivateWebSocket& s) { return (s.*Op)(); });
}

PyObject* private_connect(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return private_plain<&OkxPrivateWebSocket::connect>("connect", self, args, nargs, kwnames);
}
PyObject* private_login(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return private_plain<&OkxPrivateWebSocket::login>("login", self, args, nargs, kwnames);
}
PyObject* private_close(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return private_plain<&OkxPrivateWebSocket::close>("close", self, args, nargs, kwnames);
}

PyObject* private_recv(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("recv", args, nargs, kwnames, {}, 0, a)) return nullptr;
    auto g = private_self(self);
    if (!g) return nullptr;
    return ws_class::recv(*g, cancelled());
}

PyObject* private_subscription_args(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return raw_subscriptions<OkxPrivateWebSocket>("subscription_args", private_self(self), args, nargs, kwnames);
}

PyObject* private_send_operation(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[5];
    if (!parse_args("send_operation", args, nargs, kwnames, {"id", "op", "args_json", "exp_time", "all_symbols"}, 3, a))
        return nullptr;
    auto id = arg_str(a[0], "id");
    if (!id) return nullptr;
    auto op = arg_str(a[1], "op");
    if (!op) return nullptr;
    auto text = arg_str(a[2], "args_json");
    if (!text) return nullptr;
    std::optional<std::uint64_t> expiry;
    if (a[3] && a[3] != Py_None) {
        auto v = arg_u64(a[3], "exp_time");
        if (!v) return nullptr;
        expiry = *v;
    }
    auto all_symbols = arg_bool(a[4], "all_symbols", false);
    if (!all_symbols) return nullptr;
    auto values = json_array_arg(*text, "invalid operation JSON: ");
    if (!values) return nullptr;
    auto g = private_self(self);
    if (!g) return nullptr;
    return spawn_done(*g, [id = std::move(*id), op = std::move(*op), values = std::move(*values), expiry,
                           all_symbols = *all_symbols](OkxPrivateWebSocket& s) {
        return s.send_operation(id, op, values, expiry, all_symbols);
    });
}

// The argument is built before the lock is awaited, so a refused text fails
// without waiting behind a pending receive.
Result<OkxPrivateWebSocketArg> private_channel_arg(const std::string& channel, const OptText& inst_type,
                                                   const OptText& inst_id, const OptText& ccy,
                                                   const OptText& inst_family, const OptText& sprd_id) {
    VORN_TRY(arg, OkxPrivateWebSocketArg::with_filters(channel, optional_view(inst_type), optional_view(inst_family),
                                                       optional_view(inst_id), optional_view(ccy)));
    if (sprd_id) return OkxPrivateWebSocketArg::and_sprd_id(std::move(arg), *sprd_id);
    return arg;
}

asio::awaitable<Result<Done>> private_channel_op(Shared<OkxPrivateWebSocket> g, bool subscribe,
                                                 Result<OkxPrivateWebSocketArg> arg) {
    if (!arg) co_return vorn::fail(std::move(arg.error()));
    std::vector<OkxPrivateWebSocketArg> list;
    list.push_back(std::move(*arg));
    // Named rather than a temporary inside the co_await: g++ 12 destroys such
    // temporaries twice.
    auto start = [subscribe, list = std::move(list)](OkxPrivateWebSocket& s) mutable {
        if (subscribe) return as_done(s.subscribe(std::move(list)));
        return as_done(s.unsubscribe(std::move(list)));
    };
    co_return co_await locked<OkxPrivateWebSocket, Done>(std::move(g), std::move(start));
}

template <bool Subscribe>
PyObject* private_channel(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[6];
    const char* func = Subscribe ? "subscribe_channel" : "unsubscribe_channel";
    if (!parse_args(func, args, nargs, kwnames, {"channel", "inst_type", "inst_id", "ccy", "inst_family", "sprd_id"}, 1,
                    a))
        return nullptr;
    auto channel = arg_str(a[0], "channel");
    if (!channel) return nullptr;
    std::optional<OptText> opts[5];
    const char* names[5] = {"inst_type", "inst_id", "ccy", "inst_family", "sprd_id"};
    for (int i = 0; i < 5; ++i) {
        opts[i] = arg_opt_str(a[i + 1], names[i]);
        if (!opts[i]) return nullptr;
    }
    auto g = private_self(self);
    if (!g) return nullptr;
    // Built here, checked when awaited: a refused text fails without waiting
    // behind a pending receive.
    auto arg = private_channel_arg(*channel, *opts[0], *opts[1], *opts[2], *opts[3], *opts[4]);
    return ws_class::spawn(*g, private_channel_op(*g, Subscribe, std::move(arg)), none_result);
}

PyObject* private_subscribe_orders(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[3];
    if (!parse_args("subscribe_orders", args, nargs, kwnames, {"inst_type", "inst_id", "inst_family"}, 0, a))
        return nullptr;
    auto inst_type = arg_opt_str(a[0], "inst_type");
    if (!inst_type) return nullptr;
    auto inst_id = arg_opt_str(a[1], "inst_id");
    if (!inst_id) return nullptr;
    auto inst_family = arg_opt_str(a[2], "inst_family");
    if (!inst_family) return nullptr;
    auto g = private_self(self);
    if (!g) return nullptr;
    return spawn_done(*g, [t = std::move(*inst_type), i = std::move(*inst_id),
                           f = std::move(*inst_family)](OkxPrivateWebSocket& s) { return s.subscribe_orders(t, i, f); });
}

PyObject* private_subscribe_account(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("subscribe_account", args, nargs, kwnames, {"ccy"}, 0, a)) return nullptr;
    auto ccy = arg_opt_str(a[0], "ccy");
    if (!ccy) return nullptr;
    auto g = private_self(self);
    if (!g) return nullptr;
    return spawn_done(*g, [c = std::move(*ccy)](OkxPrivateWebSocket& s) { return s.subscribe_account(c); });
}

PyObject* private_subscribe_positions(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("subscribe_positions", args, nargs, kwnames, {"inst_type"}, 0, a)) return nullptr;
    auto inst_type = arg_opt_str(a[0], "inst_type");
    if (!inst_type) return nullptr;
    auto g = private_self(self);
    if (!g) return nullptr;
    return spawn_done(*g, [t = std::move(*inst_type)](OkxPrivateWebSocket& s) { return s.subscribe_positions(t); });
}

PyObject* private_is_logged_in(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("is_logged_in", args, nargs, kwnames, {}, 0, a)) return nullptr;
    auto g = private_self(self);
    if (!g) return nullptr;
    return ws_class::if_idle(*g, "OKX WebSocket client is busy.", [](OkxPrivateWebSocket& s) {
        return PyBool_FromLong(s.is_logged_in() ? 1 : 0);
    });
}

PyMethodDef private_methods[] = {
    VORN_METHOD("connect", private_connect, ""),
    VORN_METHOD("login", private_login, ""),
    VORN_METHOD("close", private_close, ""),
    VORN_METHOD("subscription_args", private_subscription_args, ", op, args_json"),
    VORN_METHOD("send_operation", private_send_operation, ", id, op, args_json, exp_time=None, all_symbols=False"),
    VORN_METHOD("subscribe_channel", private_channel<true>,
               ", channel, inst_type=None, inst_id=None, ccy=None, inst_family=None, sprd_id=None"),
    VORN_METHOD("unsubscribe_channel", private_channel<false>,
               ", channel, inst_type=None, inst_id=None, ccy=None, inst_family=None, sprd_id=None"),
    VORN_METHOD("subscribe_orders", private_subscribe_orders, ", inst_type=None, inst_id=None, inst_family=None"),
    VORN_METHOD("subscribe_account", private_subscribe_account, ", ccy=None"),
    VORN_METHOD("subscribe_positions", private_subscribe_positions, ", inst_type=None"),
    VORN_METHOD("is_logged_in", private_is_logged_in, ""),
    VORN_METHOD("recv", private_recv, ""),
    {nullptr, nullptr, 0, nullptr},
};


PyTypeObject* public_type() {
    static PyTypeObject* type = nullptr;
    if (!type)
        type = new_boxed_type<PublicBox>("vorn._native.OkxPublicWebSocketClient", &public_new, public_methods,
                                          VORN_DOC("OkxPublicWebSocketClient", "(timeout=10.0, base_url=None)"));
    return type;
}

PyTypeObject* private_type() {
    static PyTypeObject* type = nullptr;
    if (!type)
        type = new_boxed_type<PrivateBox>(
            "vorn._native.OkxPrivateWebSocketClient", &private_new, private_methods,
            VORN_DOC("OkxPrivateWebSocketClient", "(api_key, api_secret, passphrase, timeout=10.0, base_url=None)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) {
    PyTypeObject* pub = public_type();
    if (!pub || !add_type(module, pub)) return false;
    PyTypeObject* priv = private_type();
    return priv && add_type(module, priv);
}

}  // namespace vorn_native::okx_ws
