// The Python classes over the Hyperliquid sockets:
// HyperliquidPublicWebSocketClient and HyperliquidPrivateWebSocketClient.
// Each object holds one socket behind one async lock; every method that
// touches the socket returns an awaitable that waits for the lock, so
// operations on one object run one at a time in the order they asked for it.
// The private class also signs orders and cancels locally (static methods).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "exchanges/hyperliquid/websocket/private.hpp"
#include "exchanges/hyperliquid/websocket/public.hpp"
#include "json/value.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"
#include "product_table/python_product_table.hpp"

namespace vorn_native::hyperliquid_ws {

// A subscription argument: the bytes read as one JSON value of any kind;
// ValueError with the reader's text.
std::optional<vorn::json::Value> parse_subscription(std::string_view bytes) {
    auto parsed = vorn::json::parse_raw(bytes);
    if (!parsed) {
        PyErr_SetString(PyExc_ValueError, parsed.error().c_str());
        return std::nullopt;
    }
    return std::move(*parsed);
}

namespace {

namespace asio = boost::asio;
using vorn::Result;
using vorn::Status;
using vorn::VornError;
using vorn::exchanges::hyperliquid::websocket::HyperliquidPrivateWebSocket;
using vorn::exchanges::hyperliquid::websocket::HyperliquidPublicWebSocket;
using OptText = std::optional<std::string>;
using OptU64 = std::optional<std::uint64_t>;
using ws_class::as_done;
using ws_class::Done;
using ws_class::Guarded;
using ws_class::none_result;
using ws_class::Shared;

constexpr const char* kBusy = "Hyperliquid WebSocket client is busy; try again later.";

VornError cancelled() { return VornError::runtime("operation cancelled"); }

template <class Socket, class Start>
PyObject* spawn_done(const Shared<Socket>& guarded, Start start) {
    auto run = [start = std::move(start)](Socket& s) { return as_done(start(s)); };
    return ws_class::spawn(guarded, ws_class::locked<Done>(guarded, cancelled(), std::move(run)), none_result);
}

// An optional int argument (None or absent: none).
std::optional<OptU64> arg_opt_u64(PyObject* o, const char* name) {
    if (!o || o == Py_None) return OptU64();
    auto v = arg_u64(o, name);
    if (!v) return std::nullopt;
    return OptU64(*v);
}

// A JSON text argument read as one JSON value; ValueError with the reader's text.
std::optional<vorn::json::Value> json_text_arg(PyObject* o, const char* name) {
    auto text = arg_str(o, name);
    if (!text) return std::nullopt;
    return parse_subscription(*text);
}

std::optional<vorn::json::Value> subscription_arg(PyObject* o) {
    auto bytes = arg_bytes(o, "subscription_json");
    if (!bytes) return std::nullopt;
    if (!*bytes) {
        PyErr_SetString(PyExc_TypeError, "argument 'subscription_json' must be bytes, not None");
        return std::nullopt;
    }
    return parse_subscription(**bytes);
}

template <class Socket>
const Shared<Socket>* self_of(PyObject* self, const char* cls) {
    return ws_class::shared_of<Socket>(self, cls);
}

// Methods every socket class has: connect, close, recv, subscribe, unsubscribe, post_info.
template <class Socket>
struct Common {
    static const char* cls();
    static const Shared<Socket>* get(PyObject* self) { return self_of<Socket>(self, cls()); }

    static PyObject* connect(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
        PyObject* a[1];
        if (!parse_args("connect", args, nargs, kwnames, {}, 0, a)) return nullptr;
        auto g = get(self);
        if (!g) return nullptr;
        return spawn_done(*g, [](Socket& s) { return s.connect(); });
    }
    static PyObject* close(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
        PyObject* a[1];
        if (!parse_args("close", args, nargs, kwnames, {}, 0, a)) return nullptr;
        auto g = get(self);
        if (!g) return nullptr;
        return spawn_done(*g, [](Socket& s) { return s.close(); });
    }
    static PyObject* recv(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
        PyObject* a[1];
        if (!parse_args("recv", args, nargs, kwnames, {}, 0, a)) return nullptr;
        auto g = get(self);
        if (!g) return nullptr;
        return ws_class::recv(*g, cancelled());
    }
    template <bool Subscribe>
    static PyObject* subscription(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
        PyObject* a[1];
        if (!parse_args(Subscribe ? "subscribe" : "unsubscribe", args, nargs, kwnames, {"subscription_json"}, 1, a))
            return nullptr;
        auto value = subscription_arg(a[0]);
        if (!value) return nullptr;
        auto g = get(self);
        if (!g) return nullptr;
        return spawn_done(*g, [v = std::move(*value)](Socket& s) {
            if constexpr (Subscribe) return s.subscribe(v);
            else return s.unsubscribe(v);
        });
    }
    template <bool Action>
    static PyObject* post(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
        PyObject* a[2];
        if (!parse_args(Action ? "post_action" : "post_info", args, nargs, kwnames, {"id", "payload"}, 2, a))
            return nullptr;
        auto id = arg_u64(a[0], "id");
        if (!id) return nullptr;
        auto payload = json_text_arg(a[1], "payload");
        if (!payload) return nullptr;
        auto g = get(self);
        if (!g) return nullptr;
        return spawn_done(*g, [id = *id, p = std::move(*payload)](Socket& s) {
            if constexpr (Action) return s.post_action(id, p);
            else return s.post_info(id, p);
        });
    }
    static PyObject* set_product_table(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
        const vorn::product_table::ProductTable* table = args::product_table_arg(args, nargs, kwnames);
        if (!table) return nullptr;
        auto g = get(self);
        if (!g) return nullptr;
        return ws_class::if_idle(*g, kBusy, [&](Socket& s) {
            s.set_product_table(table->clone());
            Py_RETURN_NONE;
        });
    }
};

template <>
const char* Common<HyperliquidPublicWebSocket>::cls() { return "HyperliquidPublicWebSocketClient"; }
template <>
const char* Common<HyperliquidPrivateWebSocket>::cls() { return "HyperliquidPrivateWebSocketClient"; }

// --- HyperliquidPublicWebSocketClient -----------------------------------------

using Pub = Common<HyperliquidPublicWebSocket>;
using PublicBox = ws_class::Box<HyperliquidPublicWebSocket>;

PyObject* public_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"testnet", "timeout", "base_url", nullptr};
    PyObject *testnet_o = nullptr, *timeout = nullptr, *base_url = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOO:HyperliquidPublicWebSocketClient", const_cast<char**>(kwlist),
                                     &testnet_o, &timeout, &base_url))
        return nullptr;
    auto testnet = arg_bool(testnet_o, "testnet", false);
    if (!testnet) return nullptr;
    auto duration = args::timeout_duration(timeout, "WebSocket");
    if (!duration) return nullptr;
    auto url = arg_opt_str(base_url, "base_url");
    if (!url) return nullptr;
    auto socket = *url ? HyperliquidPublicWebSocket::with_url(std::move(**url), *duration)
                       : HyperliquidPublicWebSocket::create(*testnet, *duration);
    if (!socket) return to_py_runtime_error(socket.error());
    return PublicBox::create(type, std::make_shared<Guarded<HyperliquidPublicWebSocket>>(std::move(*socket)));
}

using CoinOp = asio::awaitable<Status> (HyperliquidPublicWebSocket::*)(std::string);

template <CoinOp Op>
PyObject* public_coin_method(const char* func, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    auto texts = args::str_args<1>(func, args, nargs, kwnames, {"product_symbol"});
    if (!texts) return nullptr;
    auto g = Pub::get(self);
    if (!g) return nullptr;
    return spawn_done(*g, [symbol = std::move((*texts)[0])](HyperliquidPublicWebSocket& s) { return (s.*Op)(symbol); });
}

#define HL_COIN_METHOD(name)                                                                                       \
    PyObject* public_##name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {          \
        return public_coin_method<&HyperliquidPublicWebSocket::name>(#name, self, args, nargs, kwnames);          \
    }
HL_COIN_METHOD(subscribe_trades)
HL_COIN_METHOD(subscribe_bbo)
HL_COIN_METHOD(subscribe_active_asset_ctx)
HL_COIN_METHOD(subscribe_orderbook)
#undef HL_COIN_METHOD

PyObject* public_subscribe_klines(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto texts = args::str_args<2>("subscribe_klines", args, nargs, kwnames, {"product_symbol", "interval"});
    if (!texts) return nullptr;
    auto g = Pub::get(self);
    if (!g) return nullptr;
    return spawn_done(*g, [symbol = std::move((*texts)[0]), interval = std::move((*texts)[1])](HyperliquidPublicWebSocket& s) {
        return s.subscribe_klines(symbol, interval);
    });
}

PyObject* public_subscribe_l2_book(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[3];
    if (!parse_args("subscribe_l2_book", args, nargs, kwnames, {"product_symbol", "n_sig_figs", "mantissa"}, 1, a))
        return nullptr;
    auto symbol = arg_str(a[0], "product_symbol");
    if (!symbol) return nullptr;
    auto sig = arg_opt_u64(a[1], "n_sig_figs");
    if (!sig) return nullptr;
    auto mantissa = arg_opt_u64(a[2], "mantissa");
    if (!mantissa) return nullptr;
    auto g = Pub::get(self);
    if (!g) return nullptr;
    return spawn_done(*g, [symbol = std::move(*symbol), sig = *sig, mantissa = *mantissa](HyperliquidPublicWebSocket& s) {
        if (!sig && !mantissa) return s.subscribe_l2_book(symbol);
        if (sig && mantissa) return s.subscribe_l2_book_with_precision(symbol, *sig, *mantissa);
        return s.subscribe_l2_book_with_optional_precision(symbol, sig, mantissa);
    });
}

PyObject* public_subscribe_all_mids(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("subscribe_all_mids", args, nargs, kwnames, {"dex"}, 0, a)) return nullptr;
    auto dex = arg_opt_str(a[0], "dex");
    if (!dex) return nullptr;
    auto g = Pub::get(self);
    if (!g) return nullptr;
    return spawn_done(*g, [dex = std::move(*dex)](HyperliquidPublicWebSocket& s) { return s.subscribe_all_mids(dex); });
}

PyMethodDef public_methods[] = {
    VORN_METHOD("connect", Pub::connect, ""),
    VORN_METHOD("close", Pub::close, ""),
    VORN_METHOD("recv", Pub::recv, ""),
    VORN_METHOD("post_info", Pub::post<false>, ", id, payload"),
    VORN_METHOD("subscribe", Pub::subscription<true>, ", subscription_json"),
    VORN_METHOD("unsubscribe", Pub::subscription<false>, ", subscription_json"),
    VORN_METHOD("subscribe_trades", public_subscribe_trades, ", product_symbol"),
    VORN_METHOD("subscribe_bbo", public_subscribe_bbo, ", product_symbol"),
    VORN_METHOD("subscribe_active_asset_ctx", public_subscribe_active_asset_ctx, ", product_symbol"),
    VORN_METHOD("subscribe_klines", public_subscribe_klines, ", product_symbol, interval"),
    VORN_METHOD("subscribe_l2_book", public_subscribe_l2_book, ", product_symbol, n_sig_figs=None, mantissa=None"),
    VORN_METHOD("subscribe_orderbook", public_subscribe_orderbook, ", product_symbol"),
    VORN_METHOD("subscribe_all_mids", public_subscribe_all_mids, ", dex=None"),
    VORN_METHOD("set_product_table", Pub::set_product_table, ", table"),
    {nullptr, nullptr, 0, nullptr},
};

// --- HyperliquidPrivateWebSocketClient ----------------------------------------

using Priv = Common<HyperliquidPrivateWebSocket>;
using PrivateBox = ws_class::Box<HyperliquidPrivateWebSocket>;

PyObject* private_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"user", "testnet", "timeout", "base_url", nullptr};
    PyObject *user_o = nullptr, *testnet_o = nullptr, *timeout = nullptr, *base_url = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|OOO:HyperliquidPrivateWebSocketClient", const_cast<char**>(kwlist),
                                     &user_o, &testnet_o, &timeout, &base_url))
        return nullptr;
    auto user = arg_str(user_o, "user");
    if (!user) return nullptr;
    auto testnet = arg_bool(testnet_o, "testnet", false);
    if (!testnet) return nullptr;
    auto url = arg_opt_str(base_url, "base_url");
    if (!url) return nullptr;
    auto duration = args::timeout_duration(timeout, "WebSocket");
    if (!duration) return nullptr;
    auto socket = *url ? HyperliquidPrivateWebSocket::with_url(std::move(**url), *user, *duration)
                       : HyperliquidPrivateWebSocket::create(*user, *testnet, *duration);
    if (!socket) return to_py_runtime_error(socket.error());
    return PrivateBox::create(type, std::make_shared<Guarded<HyperliquidPrivateWebSocket>>(std::move(*socket)));
}

// sign_order / sign_cancel: static, synchronous, the envelope as compact JSON text.
template <bool Order>
PyObject* private_sign(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[7] = {};
    const bool ok = Order ? parse_args("sign_order", args, nargs, kwnames,
                                       {"orders", "grouping", "nonce", "private_key", "testnet", "vault_address", "expires_after"},
                                       4, a)
                          : parse_args("sign_cancel", args, nargs, kwnames,
                                       {"cancels", "nonce", "private_key", "testnet", "vault_address", "expires_after"}, 3, a);
    if (!ok) return nullptr;
    PyObject** rest = Order ? a + 2 : a + 1;
    auto items = arg_str(a[0], Order ? "orders" : "cancels");
    if (!items) return nullptr;
    std::optional<std::string> grouping;
    if (Order) {
        grouping = arg_str(a[1], "grouping");
        if (!grouping) return nullptr;
    }
    auto nonce = arg_u64(rest[0], "nonce");
    if (!nonce) return nullptr;
    auto key = arg_str(rest[1], "private_key");
    if (!key) return nullptr;
    auto testnet = arg_bool(rest[2], "testnet", false);
    if (!testnet) return nullptr;
    auto vault = arg_opt_str(rest[3], "vault_address");
    if (!vault) return nullptr;
    auto expires = arg_opt_u64(rest[4], "expires_after");
    if (!expires) return nullptr;
    std::optional<std::string_view> vault_view = *vault ? std::optional<std::string_view>(**vault) : std::nullopt;
    auto envelope = Order ? HyperliquidPrivateWebSocket::sign_order(*items, *grouping, *nonce, *key, *testnet, vault_view, *expires)
                          : HyperliquidPrivateWebSocket::sign_cancel(*items, *nonce, *key, *testnet, vault_view, *expires);
    if (!envelope) return to_py_runtime_error(envelope.error());
    return py_str(envelope->dump());
}

PyObject* private_user(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("user", args, nargs, kwnames, {}, 0, a)) return nullptr;
    auto g = Priv::get(self);
    if (!g) return nullptr;
    return ws_class::if_idle(*g, kBusy, [](HyperliquidPrivateWebSocket& s) { return py_str(s.user()); });
}

using PlainOp = asio::awaitable<Status> (HyperliquidPrivateWebSocket::*)();
using DexOp = asio::awaitable<Status> (HyperliquidPrivateWebSocket::*)(OptText);

template <PlainOp Op>
PyObject* private_plain(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("subscribe", args, nargs, kwnames, {}, 0, a)) return nullptr;
    auto g = Priv::get(self);
    if (!g) return nullptr;
    return spawn_done(*g, [](HyperliquidPrivateWebSocket& s) { return (s.*Op)(); });
}

template <DexOp Op>
PyObject* private_dex(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("subscribe", args, nargs, kwnames, {"dex"}, 0, a)) return nullptr;
    auto dex = arg_opt_str(a[0], "dex");
    if (!dex) return nullptr;
    auto g = Priv::get(self);
    if (!g) return nullptr;
    return spawn_done(*g, [dex = std::move(*dex)](HyperliquidPrivateWebSocket& s) { return (s.*Op)(dex); });
}

template <bool Subscribe>
PyObject* private_user_subscription(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[2];
    if (!parse_args(Subscribe ? "subscribe_user_subscription" : "unsubscribe_user_subscription", args, nargs, kwnames,
                    {"subscription_type", "dex"}, 1, a))
        return nullptr;
    auto type = arg_str(a[0], "subscription_type");
    if (!type) return nullptr;
    auto dex = arg_opt_str(a[1], "dex");
    if (!dex) return nullptr;
    auto g = Priv::get(self);
    if (!g) return nullptr;
    return spawn_done(*g, [type = std::move(*type), dex = std::move(*dex)](HyperliquidPrivateWebSocket& s) {
        if constexpr (Subscribe) return s.subscribe_user_subscription_for_dex(type, dex);
        else return s.unsubscribe_user_subscription(type, dex);
    });
}

PyObject* private_subscribe_user_fills(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("subscribe_user_fills", args, nargs, kwnames, {"aggregate_by_time"}, 0, a)) return nullptr;
    auto flag = arg_bool(a[0] == Py_None ? nullptr : a[0], "aggregate_by_time", false);
    if (!flag) return nullptr;
    auto g = Priv::get(self);
    if (!g) return nullptr;
    return spawn_done(*g, [flag = *flag](HyperliquidPrivateWebSocket& s) {
        return s.subscribe_user_fills_with_aggregate_by_time(flag);
    });
}

PyObject* private_subscribe_active_asset_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto texts = args::str_args<1>("subscribe_active_asset_data", args, nargs, kwnames, {"product_symbol"});
    if (!texts) return nullptr;
    auto g = Priv::get(self);
    if (!g) return nullptr;
    return spawn_done(*g, [symbol = std::move((*texts)[0])](HyperliquidPrivateWebSocket& s) {
        return s.subscribe_active_asset_data(symbol);
    });
}

#define HL_STATIC(name, fn, sig) {name, VORN_FASTCALL(&fn), METH_FASTCALL | METH_KEYWORDS | METH_STATIC, VORN_DOC(name, sig)}
using P = HyperliquidPrivateWebSocket;
PyMethodDef private_methods[] = {
    HL_STATIC("sign_order", private_sign<true>,
              "(orders, grouping, nonce, private_key, testnet=False, vault_address=None, expires_after=None)"),
    HL_STATIC("sign_cancel", private_sign<false>,
              "(cancels, nonce, private_key, testnet=False, vault_address=None, expires_after=None)"),
    VORN_METHOD("user", private_user, ""),
    VORN_METHOD("set_product_table", Priv::set_product_table, ", table"),
    VORN_METHOD("connect", Priv::connect, ""),
    VORN_METHOD("post_info", Priv::post<false>, ", id, payload"),
    VORN_METHOD("post_action", Priv::post<true>, ", id, payload"),
    VORN_METHOD("close", Priv::close, ""),
    VORN_METHOD("subscribe", Priv::subscription<true>, ", subscription_json"),
    VORN_METHOD("unsubscribe", Priv::subscription<false>, ", subscription_json"),
    VORN_METHOD("subscribe_user_subscription", private_user_subscription<true>, ", subscription_type, dex=None"),
    VORN_METHOD("unsubscribe_user_subscription", private_user_subscription<false>, ", subscription_type, dex=None"),
    VORN_METHOD("subscribe_notifications", private_plain<&P::subscribe_notifications>, ""),
    VORN_METHOD("subscribe_web_data3", private_plain<&P::subscribe_web_data3>, ""),
    VORN_METHOD("subscribe_clearinghouse_state", private_dex<&P::subscribe_clearinghouse_state>, ", dex=None"),
    VORN_METHOD("subscribe_open_orders", private_dex<&P::subscribe_open_orders>, ", dex=None"),
    VORN_METHOD("subscribe_order_updates", private_plain<&P::subscribe_order_updates>, ""),
    VORN_METHOD("subscribe_user_events", private_plain<&P::subscribe_user_events>, ""),
    VORN_METHOD("subscribe_user_fills", private_subscribe_user_fills, ", aggregate_by_time=None"),
    VORN_METHOD("subscribe_user_fundings", private_plain<&P::subscribe_user_fundings>, ""),
    VORN_METHOD("subscribe_user_non_funding_ledger_updates", private_plain<&P::subscribe_user_non_funding_ledger_updates>, ""),
    VORN_METHOD("subscribe_twap_states", private_dex<&P::subscribe_twap_states>, ", dex=None"),
    VORN_METHOD("subscribe_user_twap_slice_fills", private_plain<&P::subscribe_user_twap_slice_fills>, ""),
    VORN_METHOD("subscribe_user_twap_history", private_plain<&P::subscribe_user_twap_history>, ""),
    VORN_METHOD("subscribe_active_asset_data", private_subscribe_active_asset_data, ", product_symbol"),
    VORN_METHOD("recv", Priv::recv, ""),
    {nullptr, nullptr, 0, nullptr},
};
#undef HL_STATIC

PyTypeObject* public_type() {
    static PyTypeObject* type = nullptr;
    if (!type)
        type = new_boxed_type<PublicBox>("vorn._native.HyperliquidPublicWebSocketClient", &public_new, public_methods,
                                          VORN_DOC("HyperliquidPublicWebSocketClient", "(testnet=False, timeout=10.0, base_url=None)"));
    return type;
}

PyTypeObject* private_type() {
    static PyTypeObject* type = nullptr;
    if (!type)
        type = new_boxed_type<PrivateBox>(
            "vorn._native.HyperliquidPrivateWebSocketClient", &private_new, private_methods,
            VORN_DOC("HyperliquidPrivateWebSocketClient", "(user, testnet=False, timeout=10.0, base_url=None)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) {
    PyTypeObject* pub = public_type();
    if (!pub || !add_type(module, pub)) return false;
    PyTypeObject* priv = private_type();
    return priv && add_type(module, priv);
}

}  // namespace vorn_native::hyperliquid_ws
