// The BinanceHttpClient class: Binance REST requests by market and path, raw
// or checked, and the named public and private operations, each synchronous
// or awaitable.

#include <memory>

#include "exchanges/binance/client.hpp"
#include "http/runtime.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "product_table/python_product_table.hpp"

namespace vorn_native::binance_client {
namespace {

namespace asio = boost::asio;
using vorn::Params;
using vorn::Result;
using vorn::exchange::ValidatedResponse;
using vorn::exchanges::binance::BinanceClient;
using vorn::exchanges::binance::BinanceMarket;
using vorn::http::HttpMethod;
using vorn::http::HttpResponse;
namespace bin = vorn::exchanges::binance;

using Holder = client_class::State<BinanceClient>;
using Box = client_class::Box<BinanceClient>;

std::optional<BinanceMarket> binance_market(const std::string& text) {
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "spot" || lower == "wallet") return BinanceMarket::Spot;
    if (lower == "futures" || lower == "future" || lower == "swap") return BinanceMarket::Futures;
    if (lower == "options" || lower == "option") return BinanceMarket::Options;
    if (lower == "portfolio_margin" || lower == "pm") return BinanceMarket::PortfolioMargin;
    if (lower == "equity" || lower == "stock") return BinanceMarket::Equity;
    PyErr_SetString(PyExc_ValueError, ("unsupported Binance market: " + text).c_str());
    return std::nullopt;
}

PyObject* client_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"api_key",
                                   "api_secret",
                                   "timeout",
                                   "spot_base_url",
                                   "futures_base_url",
                                   "options_base_url",
                                   "coin_futures_base_url",
                                   "portfolio_margin_base_url",
                                   "alpha_base_url",
                                   nullptr};
    PyObject* a[9] = {};
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOOOOOOO:BinanceHttpClient", const_cast<char**>(kwlist), &a[0],
                                     &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8]))
        return nullptr;
    std::optional<std::string> texts[8];
    const char* names[] = {"api_key", "api_secret", "spot_base_url", "futures_base_url", "options_base_url",
                           "coin_futures_base_url", "portfolio_margin_base_url", "alpha_base_url"};
    const int index[] = {0, 1, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 8; ++i) {
        auto t = arg_opt_str(a[index[i]], names[i]);
        if (!t) return nullptr;
        texts[i] = std::move(*t);
    }
    auto secs = args::timeout_secs(a[2]);
    if (!secs) return nullptr;
    auto duration = positive_duration_from_secs("HTTP", *secs);
    if (!duration) return nullptr;
    auto pick = [](std::optional<std::string>& t, std::string_view def) { return t ? std::move(*t) : std::string(def); };
    auto client = BinanceClient::with_all_base_urls(std::move(texts[0]), std::move(texts[1]), *duration,
                                                    pick(texts[2], bin::kDefaultSpotBaseUrl),
                                                    pick(texts[3], bin::kDefaultFuturesBaseUrl),
                                                    pick(texts[4], bin::kDefaultOptionsBaseUrl));
    if (!client) return to_py_runtime_error(client.error());
    client->coin_futures_base_url = pick(texts[5], bin::kDefaultCoinFuturesBaseUrl);
    client->portfolio_margin_base_url = pick(texts[6], bin::kDefaultPortfolioMarginBaseUrl);
    client->alpha_base_url = pick(texts[7], bin::kDefaultAlphaBaseUrl);
    return Box::create(type, std::move(*client));
}

Holder* holder(PyObject* self) { return client_class::state_of<BinanceClient>(self, "BinanceHttpClient"); }

// ---- the client operations, each on its own copy of the client ----

asio::awaitable<Result<ValidatedResponse>> run_request(BinanceClient c, BinanceMarket m, HttpMethod method,
                                                       std::string path, Params params, bool is_signed) {
    co_return co_await c.request(m, method, std::move(path), std::move(params), is_signed);
}

asio::awaitable<Result<HttpResponse>> run_raw(BinanceClient c, BinanceMarket m, HttpMethod method, std::string path,
                                              Params params, bool is_signed) {
    co_return co_await c.request_raw(m, method, std::move(path), std::move(params), is_signed);
}

asio::awaitable<Result<HttpResponse>> run_raw_auto(BinanceClient c, HttpMethod method, std::string path, Params params,
                                                   bool is_signed) {
    co_return co_await c.request_raw_auto(method, std::move(path), std::move(params), is_signed);
}

asio::awaitable<Result<ValidatedResponse>> run_named(BinanceClient c, bool is_public, std::string name, Params params) {
    if (is_public) co_return co_await c.public_request(std::move(name), std::move(params));
    co_return co_await c.private_request(std::move(name), std::move(params));
}

// request / request_raw_json: (method, market, path, params=None, signed=True)
template <class T, auto Run>
std::optional<asio::awaitable<Result<T>>> prepare_market(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                         PyObject* kwnames, const char* func) {
    Holder* h = holder(self);
    if (!h) return std::nullopt;
    PyObject* a[5];
    if (!parse_args(func, args, nargs, kwnames, {"method", "market", "path", "params", "signed"}, 3, a))
        return std::nullopt;
    auto method_text = arg_str(a[0], "method");
    if (!method_text) return std::nullopt;
    auto market_text = arg_str(a[1], "market");
    if (!market_text) return std::nullopt;
    auto path = arg_str(a[2], "path");
    if (!path) return std::nullopt;
    auto params = arg_pairs(a[3], "params");
    if (!params) return std::nullopt;
    auto is_signed = arg_bool(a[4], "signed", true);
    if (!is_signed) return std::nullopt;
    auto method = http_method(*method_text);
    if (!method) return std::nullopt;
    auto market = binance_market(*market_text);
    if (!market) return std::nullopt;
    return Run(h->client, *market, *method, std::move(*path), std::move(*params), *is_signed);
}

std::optional<asio::awaitable<Result<HttpResponse>>> prepare_auto(PyObject* self, PyObject* const* args,
                                                                  Py_ssize_t nargs, PyObject* kwnames,
                                                                  const char* func) {
    Holder* h = holder(self);
    if (!h) return std::nullopt;
    PyObject* a[4];
    if (!parse_args(func, args, nargs, kwnames, {"method", "path", "params", "signed"}, 2, a)) return std::nullopt;
    auto method_text = arg_str(a[0], "method");
    if (!method_text) return std::nullopt;
    auto path = arg_str(a[1], "path");
    if (!path) return std::nullopt;
    auto params = arg_pairs(a[2], "params");
    if (!params) return std::nullopt;
    auto is_signed = arg_bool(a[3], "signed", true);
    if (!is_signed) return std::nullopt;
    auto method = http_method(*method_text);
    if (!method) return std::nullopt;
    return run_raw_auto(h->client, *method, std::move(*path), std::move(*params), *is_signed);
}

std::optional<asio::awaitable<Result<ValidatedResponse>>> prepare_named(PyObject* self, PyObject* const* args,
                                                                        Py_ssize_t nargs, PyObject* kwnames,
                                                                        const char* func, bool is_public) {
    Holder* h = holder(self);
    if (!h) return std::nullopt;
    auto call = client_class::named_call_args(func, args, nargs, kwnames);
    if (!call) return std::nullopt;
    return run_named(h->client, is_public, std::move(call->name), std::move(call->params));
}

// A synchronous call keeps its borrow of the object until it returns. Both
// forms run on the worker of the client's connection pool.
template <class T, class Convert>
PyObject* sync_call(PyObject* self, std::optional<asio::awaitable<Result<T>>> op, Convert convert) {
    if (!op) return nullptr;
    Holder* h = Box::get(self);
    client_class::SyncBorrow<BinanceClient> borrow(h);
    return run_sync(std::move(*op), convert, h->client.affinity());
}

template <class T, class Convert>
PyObject* async_call(PyObject* self, std::optional<asio::awaitable<Result<T>>> op, Convert convert) {
    if (!op) return nullptr;
    return run_async(std::move(*op), convert, pool_worker(Box::get(self)->client.affinity()));
}

#define VORN_BINANCE_FN(fname) PyObject* fname(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

VORN_BINANCE_FN(request) {
    return sync_call(self, prepare_market<ValidatedResponse, run_request>(self, args, nargs, kwnames, "request"),
                     python_validated_response);
}
VORN_BINANCE_FN(request_async) {
    return async_call(self, prepare_market<ValidatedResponse, run_request>(self, args, nargs, kwnames, "request_async"),
                      python_validated_response);
}
VORN_BINANCE_FN(request_raw_json) {
    return sync_call(self, prepare_market<HttpResponse, run_raw>(self, args, nargs, kwnames, "request_raw_json"),
                     python_json_http_response);
}
VORN_BINANCE_FN(request_raw_json_async) {
    return async_call(self, prepare_market<HttpResponse, run_raw>(self, args, nargs, kwnames, "request_raw_json_async"),
                      python_json_http_response);
}
VORN_BINANCE_FN(request_raw_auto_json) {
    return sync_call(self, prepare_auto(self, args, nargs, kwnames, "request_raw_auto_json"), python_json_http_response);
}
VORN_BINANCE_FN(request_raw_auto_json_async) {
    return async_call(self, prepare_auto(self, args, nargs, kwnames, "request_raw_auto_json_async"),
                      python_json_http_response);
}
VORN_BINANCE_FN(public_request_json) {
    return sync_call(self, prepare_named(self, args, nargs, kwnames, "public_request_json", true),
                     python_validated_json_response);
}
VORN_BINANCE_FN(public_request_json_async) {
    return async_call(self, prepare_named(self, args, nargs, kwnames, "public_request_json_async", true),
                      python_validated_json_response);
}
VORN_BINANCE_FN(private_request_json) {
    return sync_call(self, prepare_named(self, args, nargs, kwnames, "private_request_json", false),
                     python_validated_json_response);
}
VORN_BINANCE_FN(private_request_json_async) {
    return async_call(self, prepare_named(self, args, nargs, kwnames, "private_request_json_async", false),
                      python_validated_json_response);
}

VORN_BINANCE_FN(set_product_table) {
    Holder* h = holder(self);
    if (!h) return nullptr;
    const vorn::product_table::ProductTable* table = args::product_table_arg(args, nargs, kwnames);
    if (!table) return nullptr;
    if (h->borrows.load() != 0) return raise(PyExc_RuntimeError, "Already borrowed");
    h->client.set_product_table(table->clone());
    Py_RETURN_NONE;
}

PyMethodDef methods[] = {
    VORN_METHOD("set_product_table", set_product_table, ", table"),
    VORN_METHOD("request", request, ", method, market, path, params=None, signed=True"),
    VORN_METHOD("request_async", request_async, ", method, market, path, params=None, signed=True"),
    VORN_METHOD("request_raw_json", request_raw_json, ", method, market, path, params=None, signed=True"),
    VORN_METHOD("request_raw_auto_json", request_raw_auto_json, ", method, path, params=None, signed=True"),
    VORN_METHOD("request_raw_json_async", request_raw_json_async, ", method, market, path, params=None, signed=True"),
    VORN_METHOD("request_raw_auto_json_async", request_raw_auto_json_async, ", method, path, params=None, signed=True"),
    VORN_METHOD("public_request_json", public_request_json, ", method_name, params=None"),
    VORN_METHOD("public_request_json_async", public_request_json_async, ", method_name, params=None"),
    VORN_METHOD("private_request_json", private_request_json, ", method_name, params=None"),
    VORN_METHOD("private_request_json_async", private_request_json_async, ", method_name, params=None"),
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject* client_type() {
    static PyTypeObject* type = new_boxed_type<Box>(
        "vorn._native.BinanceHttpClient", client_new, methods,
        VORN_DOC("BinanceHttpClient",
                 "(api_key=None, api_secret=None, timeout=10.0, spot_base_url=None, futures_base_url=None, "
                 "options_base_url=None, coin_futures_base_url=None, portfolio_margin_base_url=None, "
                 "alpha_base_url=None)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) { return add_type(module, client_type()); }

}  // namespace vorn_native::binance_client
