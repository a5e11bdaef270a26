// The Binance WebSocket classes: the WebSocket API (signed requests over one
// socket), public market streams, private account streams and equity
// streams. Every socket method returns an awaitable; the stream classes hold
// their stream behind one async lock for the whole of each operation.

#include <cstdint>
#include <memory>

#include "exchanges/binance/client.hpp"
#include "exchanges/binance/websocket/api.hpp"
#include "exchanges/binance/websocket/equity.hpp"
#include "exchanges/binance/websocket/private_stream.hpp"
#include "exchanges/binance/websocket/public_stream.hpp"
#include "json/value.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"
#include "product_table/python_product_table.hpp"
#include "exchanges/schema/text.hpp"

namespace vorn_native::binance_ws {
namespace {

namespace asio = boost::asio;
namespace bws = vorn::exchanges::binance::websocket;
namespace bin = vorn::exchanges::binance;
using vorn::Result;
using vorn::Status;
using vorn::VornError;

using Unit = ws_class::Done;
using ws_class::Guarded;
using ws_class::if_idle;
using ws_class::spawn;

template <class Obj>
using Handle = ws_class::Shared<Obj>;

PyObject* to_none(Unit u) { return ws_class::none_result(u); }
PyObject* to_int(std::uint64_t v) { return PyLong_FromUnsignedLongLong(v); }
PyObject* to_str(std::string&& s) { return py_str(s); }

asio::awaitable<Result<Unit>> as_unit(asio::awaitable<Status> op) { return ws_class::as_done(std::move(op)); }

// What a wait for the lock reports when its awaitable is cancelled.
const VornError kCancelled = VornError::transport("WebSocket operation cancelled.");

// Waits for the lock, runs the operation while holding it, releases it.
template <class Obj, class T, class F>
asio::awaitable<Result<T>> locked(Handle<Obj> h, F f) {
    return ws_class::locked<T>(std::move(h), kCancelled, std::move(f));
}

template <class Obj>
Handle<Obj>* handle_of(PyObject* self, const char* cls) {
    return ws_class::shared_of<Obj>(self, cls);
}

#define VORN_FN(fname) PyObject* fname(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

bool no_args(const char* func, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return parse_args(func, args, nargs, kwnames, {}, 0, nullptr);
}

// ===========================================================================
// BinanceWebSocketApiClient

using ApiPtr = std::shared_ptr<bws::api::BinanceWebSocketApi>;
using ApiBox = Boxed<ApiPtr>;

PyObject* api_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"market", "api_key", "api_secret", "ed25519_seed", "timeout", "base_url", nullptr};
    PyObject* a[6] = {};
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOOOO:BinanceWebSocketApiClient", const_cast<char**>(kwlist),
                                     &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]))
        return nullptr;
    std::string market_text = "spot";
    if (a[0]) {
        auto m = arg_str(a[0], "market");
        if (!m) return nullptr;
        market_text = std::move(*m);
    }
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
    if (market_text == "spot") market = bws::api::Market::Spot;
    else if (market_text == "futures") market = bws::api::Market::Futures;
    else if (market_text == "coin_futures") market = bws::api::Market::CoinFutures;
    else return raise(PyExc_ValueError, "market must be spot, futures or coin_futures");

    auto duration = positive_duration_from_secs("WebSocket", *secs);
    if (!duration) return nullptr;
    auto api = *base_url ? bws::api::BinanceWebSocketApi::with_url(market, std::move(*api_key), std::move(*api_secret),
                                                                   std::move(*seed), *duration, std::move(**base_url))
                         : bws::api::BinanceWebSocketApi::create(market, std::move(*api_key), std::move(*api_secret),
                                                                 std::move(*seed), *duration);
    if (!api) return to_py_runtime_error(api.error());
    return ApiBox::create(type, std::move(*api));
}

asio::awaitable<Result<Unit>> api_connect_op(ApiPtr api) { co_return co_await as_unit(api->connect()); }
asio::awaitable<Result<Unit>> api_close_op(ApiPtr api) { co_return co_await as_unit(api->close()); }
asio::awaitable<Result<Unit>> api_wait_op(ApiPtr api) { co_return co_await as_unit(api->wait_frame()); }
asio::awaitable<Result<std::uint64_t>> api_request_op(ApiPtr api, std::string method, vorn::json::Value params) {
    co_return co_await api->request(std::move(method), std::move(params));
}

ApiPtr* api_of(PyObject* self) {
    auto* p = ApiBox::get(self);
    if (!p) PyErr_SetString(PyExc_RuntimeError, "BinanceWebSocketApiClient is not initialised");
    return p;
}

VORN_FN(api_connect) {
    auto* api = api_of(self);
    if (!api || !no_args("connect", args, nargs, kwnames)) return nullptr;
    return spawn(*api, api_connect_op(*api), to_none);
}
VORN_FN(api_close) {
    auto* api = api_of(self);
    if (!api || !no_args("close", args, nargs, kwnames)) return nullptr;
    return spawn(*api, api_close_op(*api), to_none);
}
VORN_FN(api_recv) {
    auto* api = api_of(self);
    if (!api || !no_args("recv", args, nargs, kwnames)) return nullptr;
    // No object lock here: the client's own frame queue orders its receives.
    class FromApi final : public receive::Source {
    public:
        explicit FromApi(ApiPtr api) : api_(std::move(api)) {}
        std::optional<std::string> try_take() override { return api_->try_recv(); }
        PyObject* wait() override { return ws_class::spawn_wait(api_, api_wait_op(api_), to_none); }

    private:
        ApiPtr api_;
    };
    return receive::awaitable(std::make_unique<FromApi>(*api));
}
VORN_FN(api_request) {
    auto* api = api_of(self);
    if (!api) return nullptr;
    PyObject* a[2];
    if (!parse_args("request", args, nargs, kwnames, {"method", "params_json"}, 2, a)) return nullptr;
    auto method = arg_str(a[0], "method");
    if (!method) return nullptr;
    auto text = arg_str(a[1], "params_json");
    if (!text) return nullptr;
    auto params = vorn::json::parse(*text);
    if (!params) return raise(PyExc_ValueError, params.error().text());
    return spawn(*api, api_request_op(*api, std::move(*method), std::move(*params)), to_int);
}

PyMethodDef api_methods[] = {
    VORN_METHOD("connect", api_connect, ""),
    VORN_METHOD("request", api_request, ", method, params_json"),
    VORN_METHOD("recv", api_recv, ""),
    VORN_METHOD("close", api_close, ""),
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject* api_type() {
    static PyTypeObject* type = new_boxed_type<ApiBox>(
        "vorn._native.BinanceWebSocketApiClient", api_new, api_methods,
        VORN_DOC("BinanceWebSocketApiClient",
                 "(market=\"spot\", api_key=None, api_secret=None, ed25519_seed=None, timeout=10.0, base_url=None)"));
    return type;
}

// ===========================================================================
// BinancePublicWebSocketClient

using PublicWs = bws::public_stream::BinancePublicWebSocket;
using PublicBox = ws_class::Box<PublicWs>;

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
    std::string profile = "spot";
    if (a[2]) {
        auto p = arg_str(a[2], "profile");
        if (!p) return nullptr;
        profile = std::move(*p);
    }
    auto duration = positive_duration_from_secs("WebSocket", *secs);
    if (!duration) return nullptr;
    auto ws = PublicWs::with_profile_url(profile, std::move(*base_url), *duration);
    if (!ws) return to_py_runtime_error(ws.error());
    return PublicBox::create(type, std::make_shared<Guarded<PublicWs>>(std::move(*ws)));
}

Handle<PublicWs>* public_of(PyObject* self) { return handle_of<PublicWs>(self, "BinancePublicWebSocketClient"); }

VORN_FN(public_url) {
    auto* h = public_of(self);
    if (!h || !no_args("url", args, nargs, kwnames)) return nullptr;
    return if_idle(*h, "Binance WebSocket client is busy", [](PublicWs& ws) { return py_str(ws.url()); });
}

VORN_FN(public_set_product_table) {
    auto* h = public_of(self);
    if (!h) return nullptr;
    const vorn::product_table::ProductTable* table = args::product_table_arg(args, nargs, kwnames);
    if (!table) return nullptr;
    return if_idle(*h, "Binance WebSocket client is busy; try again later.", [&](PublicWs& ws) {
        ws.set_product_table(table->clone());
        Py_RETURN_NONE;
    });
}

VORN_FN(public_connect) {
    auto* h = public_of(self);
    if (!h || !no_args("connect", args, nargs, kwnames)) return nullptr;
    return spawn(*h, locked<PublicWs, Unit>(*h, [](PublicWs& ws) { return as_unit(ws.connect()); }), to_none);
}
VORN_FN(public_close) {
    auto* h = public_of(self);
    if (!h || !no_args("close", args, nargs, kwnames)) return nullptr;
    return spawn(*h, locked<PublicWs, Unit>(*h, [](PublicWs& ws) { return as_unit(ws.close()); }), to_none);
}
VORN_FN(public_recv) {
    auto* h = public_of(self);
    if (!h || !no_args("recv", args, nargs, kwnames)) return nullptr;
    return ws_class::recv(*h, kCancelled);
}

template <bool Subscribe>
VORN_FN(public_streams) {
    auto* h = public_of(self);
    if (!h) return nullptr;
    PyObject* a[1];
    if (!parse_args(Subscribe ? "subscribe" : "unsubscribe", args, nargs, kwnames, {"streams"}, 1, a)) return nullptr;
    auto streams = args::str_list(a[0], "streams");
    if (!streams) return nullptr;
    return spawn(*h, locked<PublicWs, std::uint64_t>(*h,
                                                     [s = std::move(*streams)](PublicWs& ws) mutable {
                                                         return Subscribe ? ws.subscribe(std::move(s))
                                                                          : ws.unsubscribe(std::move(s));
                                                     }),
                     to_int);
}

using TypedSub = asio::awaitable<Result<std::uint64_t>> (PublicWs::*)(std::string);

template <TypedSub Op>
PyObject* typed_subscription(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                             const char* func) {
    auto* h = public_of(self);
    if (!h) return nullptr;
    auto texts = args::str_args<1>(func, args, nargs, kwnames, {"product_symbol"});
    if (!texts) return nullptr;
    return spawn(*h, locked<PublicWs, std::uint64_t>(
                         *h, [s = std::move((*texts)[0])](PublicWs& ws) mutable { return (ws.*Op)(std::move(s)); }),
                     to_int);
}

VORN_FN(public_subscribe_trades) {
    return typed_subscription<&PublicWs::subscribe_trades>(self, args, nargs, kwnames, "subscribe_trades");
}
VORN_FN(public_subscribe_agg_trades) {
    return typed_subscription<&PublicWs::subscribe_agg_trades>(self, args, nargs, kwnames, "subscribe_agg_trades");
}
VORN_FN(public_subscribe_orderbook) {
    return typed_subscription<&PublicWs::subscribe_orderbook>(self, args, nargs, kwnames, "subscribe_orderbook");
}
VORN_FN(public_subscribe_ticker) {
    return typed_subscription<&PublicWs::subscribe_ticker>(self, args, nargs, kwnames, "subscribe_ticker");
}
VORN_FN(public_subscribe_klines) {
    auto* h = public_of(self);
    if (!h) return nullptr;
    auto texts = args::str_args<2>("subscribe_klines", args, nargs, kwnames, {"product_symbol", "interval"});
    if (!texts) return nullptr;
    return spawn(*h, locked<PublicWs, std::uint64_t>(*h,
                                                     [s = std::move((*texts)[0]), i = std::move((*texts)[1])](
                                                         PublicWs& ws) mutable {
                                                         return ws.subscribe_klines(std::move(s), std::move(i));
                                                     }),
                     to_int);
}

PyMethodDef public_methods[] = {
    VORN_METHOD("url", public_url, ""),
    VORN_METHOD("set_product_table", public_set_product_table, ", table"),
    VORN_METHOD("connect", public_connect, ""),
    VORN_METHOD("close", public_close, ""),
    VORN_METHOD("subscribe", public_streams<true>, ", streams"),
    VORN_METHOD("unsubscribe", public_streams<false>, ", streams"),
    VORN_METHOD("subscribe_trades", public_subscribe_trades, ", product_symbol"),
    VORN_METHOD("subscribe_agg_trades", public_subscribe_agg_trades, ", product_symbol"),
    VORN_METHOD("subscribe_orderbook", public_subscribe_orderbook, ", product_symbol"),
    VORN_METHOD("subscribe_ticker", public_subscribe_ticker, ", product_symbol"),
    VORN_METHOD("subscribe_klines", public_subscribe_klines, ", product_symbol, interval"),
    VORN_METHOD("recv", public_recv, ""),
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject* public_type() {
    static PyTypeObject* type = new_boxed_type<PublicBox>(
        "vorn._native.BinancePublicWebSocketClient", public_new, public_methods,
        VORN_DOC("BinancePublicWebSocketClient", "(timeout=10.0, base_url=None, profile=\"spot\")"));
    return type;
}

// ===========================================================================
// BinancePrivateWebSocketClient

using PrivateWs = bws::private_stream::BinancePrivateWebSocket;
using PrivateBox = ws_class::Box<PrivateWs>;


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
    std::string profile = "futures";
    if (a[6]) {
        auto p = arg_str(a[6], "profile");
        if (!p) return nullptr;
        profile = std::move(*p);
    }
    auto coin = arg_opt_str(a[7], "coin_futures_http_base_url");
    if (!coin) return nullptr;
    auto options = arg_opt_str(a[8], "options_http_base_url");
    if (!options) return nullptr;
    auto pm = arg_opt_str(a[9], "portfolio_margin_http_base_url");
    if (!pm) return nullptr;

    auto duration = positive_duration_from_secs("WebSocket", *secs);
    if (!duration) return nullptr;
    if (vorn::exchanges::schema::text::blank(*api_key) || vorn::exchanges::schema::text::blank(*api_secret))
        return raise(PyExc_ValueError, "Binance API key and secret must not be empty.");
    auto pick = [](std::optional<std::string>& t, std::string_view def) { return t ? std::move(*t) : std::string(def); };
    auto client = bin::BinanceClient::with_all_base_urls(std::move(*api_key), std::move(*api_secret), *duration,
                                                         pick(*spot, bin::kDefaultSpotBaseUrl),
                                                         pick(*futures, bin::kDefaultFuturesBaseUrl),
                                                         pick(*options, bin::kDefaultOptionsBaseUrl));
    if (!client) return to_py_runtime_error(client.error());
    if (*coin) client->coin_futures_base_url = std::move(**coin);
    if (*pm) client->portfolio_margin_base_url = std::move(**pm);
    auto ws = PrivateWs::with_profile(std::move(*client), profile, std::move(*ws_base), *duration);
    if (!ws) return to_py_runtime_error(ws.error());
    return PrivateBox::create(type, std::make_shared<Guarded<PrivateWs>>(std::move(*ws)));
}

Handle<PrivateWs>* private_of(PyObject* self) { return handle_of<PrivateWs>(self, "BinancePrivateWebSocketClient"); }

VORN_FN(private_connect) {
    auto* h = private_of(self);
    if (!h || !no_args("connect", args, nargs, kwnames)) return nullptr;
    return spawn(*h, locked<PrivateWs, std::string>(*h, [](PrivateWs& ws) { return ws.connect(); }), to_str);
}
VORN_FN(private_keep_alive) {
    auto* h = private_of(self);
    if (!h || !no_args("keep_alive", args, nargs, kwnames)) return nullptr;
    return spawn(*h, locked<PrivateWs, Unit>(*h, [](PrivateWs& ws) { return as_unit(ws.keep_alive()); }), to_none);
}
VORN_FN(private_listen_key) {
    auto* h = private_of(self);
    if (!h || !no_args("listen_key", args, nargs, kwnames)) return nullptr;
    return if_idle(*h, "Binance WebSocket client is busy; try again later.", [](PrivateWs& ws) -> PyObject* {
        auto key = ws.listen_key();
        if (!key) Py_RETURN_NONE;
        return py_str(*key);
    });
}
VORN_FN(private_close_listen_key) {
    auto* h = private_of(self);
    if (!h || !no_args("close_listen_key", args, nargs, kwnames)) return nullptr;
    return spawn(*h, locked<PrivateWs, Unit>(*h, [](PrivateWs& ws) { return as_unit(ws.close_listen_key()); }),
                     to_none);
}
VORN_FN(private_recv) {
    auto* h = private_of(self);
    if (!h || !no_args("recv", args, nargs, kwnames)) return nullptr;
    return ws_class::recv(*h, kCancelled);
}
VORN_FN(private_close) {
    auto* h = private_of(self);
    if (!h || !no_args("close", args, nargs, kwnames)) return nullptr;
    return spawn(*h, locked<PrivateWs, Unit>(*h, [](PrivateWs& ws) { return as_unit(ws.close()); }), to_none);
}

PyMethodDef private_methods[] = {
    VORN_METHOD("connect", private_connect, ""),
    VORN_METHOD("keep_alive", private_keep_alive, ""),
    VORN_METHOD("listen_key", private_listen_key, ""),
    VORN_METHOD("close_listen_key", private_close_listen_key, ""),
    VORN_METHOD("recv", private_recv, ""),
    VORN_METHOD("close", private_close, ""),
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject* private_type() {
    static PyTypeObject* type = new_boxed_type<PrivateBox>(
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
using EquityBox = ws_class::Box<EquityWs>;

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
    auto secs = args::timeout_secs(a[4]);
    if (!secs) return nullptr;
    auto base_url = arg_opt_str(a[5], "base_url");
    if (!base_url) return nullptr;
    auto duration = positive_duration_from_secs("WebSocket", *secs);
    if (!duration) return nullptr;
    auto ws = *base_url ? EquityWs::with_base_url(*stream, std::move(*symbol), std::move(*interval), std::move(*key),
                                                  *duration, **base_url)
                        : EquityWs::create(*stream, std::move(*symbol), std::move(*interval), std::move(*key),
                                           *duration);
    if (!ws) return to_py_runtime_error(ws.error());
    return EquityBox::create(type, std::make_shared<Guarded<EquityWs>>(std::move(*ws)));
}

Handle<EquityWs>* equity_of(PyObject* self) { return handle_of<EquityWs>(self, "BinanceEquityWebSocketClient"); }

VORN_FN(equity_url) {
    auto* h = equity_of(self);
    if (!h || !no_args("url", args, nargs, kwnames)) return nullptr;
    return if_idle(*h, "Binance Equity WebSocket client is busy; try again later.",
                   [](EquityWs& ws) { return py_str(ws.url()); });
}
VORN_FN(equity_connect) {
    auto* h = equity_of(self);
    if (!h || !no_args("connect", args, nargs, kwnames)) return nullptr;
    return spawn(
        *h, locked<EquityWs, Unit>(*h, [](EquityWs& ws) { return as_unit(ws.connection().connect_with_headers({})); }),
        to_none);
}
VORN_FN(equity_recv) {
    auto* h = equity_of(self);
    if (!h || !no_args("recv", args, nargs, kwnames)) return nullptr;
    return ws_class::recv(*h, kCancelled);
}
VORN_FN(equity_close) {
    auto* h = equity_of(self);
    if (!h || !no_args("close", args, nargs, kwnames)) return nullptr;
    return spawn(*h, locked<EquityWs, Unit>(*h, [](EquityWs& ws) { return as_unit(ws.connection().close()); }),
                     to_none);
}

PyMethodDef equity_methods[] = {
    VORN_METHOD("url", equity_url, ""),
    VORN_METHOD("connect", equity_connect, ""),
    VORN_METHOD("recv", equity_recv, ""),
    VORN_METHOD("close", equity_close, ""),
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject* equity_type() {
    static PyTypeObject* type = new_boxed_type<EquityBox>(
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
