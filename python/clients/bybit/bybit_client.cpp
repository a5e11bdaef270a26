// The BybitHttpClient class: named Bybit operations and raw requests, each
// synchronous or awaitable, over one BybitClient. Every call works on its own
// copy of the client (copies share the connection pool, the server-time
// offset and the product table).

#include <cstdint>

#include "exchanges/bybit/client.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "product_table/python_product_table.hpp"

namespace vorn_native::bybit_client {
namespace {

namespace asio = boost::asio;
using vorn::Result;
using vorn::exchange::ValidatedResponse;
using vorn::exchanges::bybit::BybitClient;
using vorn::http::HttpMethod;
using vorn::http::HttpResponse;

using State = client_class::State<BybitClient>;
using Box = client_class::Box<BybitClient>;
using SharedBorrow = client_class::SyncBorrow<BybitClient>;

State* state_of(PyObject* self) { return client_class::state_of<BybitClient>(self, "BybitHttpClient"); }

PyObject* client_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"api_key", "api_secret", "recv_window", "sync_server_time", "timeout", "base_url",
                                   nullptr};
    PyObject *key_o = nullptr, *secret_o = nullptr, *window_o = nullptr, *sync_o = nullptr, *timeout_o = nullptr,
             *url_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOOOO:BybitHttpClient", const_cast<char**>(kwlist), &key_o,
                                     &secret_o, &window_o, &sync_o, &timeout_o, &url_o))
        return nullptr;
    auto key = arg_opt_str(key_o, "api_key");
    if (!key) return nullptr;
    auto secret = arg_opt_str(secret_o, "api_secret");
    if (!secret) return nullptr;
    std::uint64_t recv_window = 5000;
    if (window_o) {
        auto w = arg_u64(window_o, "recv_window");
        if (!w) return nullptr;
        recv_window = *w;
    }
    auto sync = arg_bool(sync_o, "sync_server_time", true);
    if (!sync) return nullptr;
    auto seconds = args::timeout_secs(timeout_o);
    if (!seconds) return nullptr;
    auto base_url = arg_opt_str(url_o, "base_url");
    if (!base_url) return nullptr;
    auto duration = positive_duration_from_secs("HTTP", *seconds);
    if (!duration) return nullptr;
    auto client = BybitClient::with_base_url(
        std::move(*key), std::move(*secret), recv_window, *sync, *duration,
        base_url->value_or(std::string(vorn::exchanges::bybit::kDefaultBaseUrl)));
    if (!client) return to_py_runtime_error(client.error());
    return Box::create(type, std::move(*client));
}

// The operations, each owning its copy of the client.
asio::awaitable<Result<ValidatedResponse>> run_public(BybitClient c, std::string name, vorn::Params params) {
    co_return co_await c.public_request(std::move(name), std::move(params));
}
asio::awaitable<Result<ValidatedResponse>> run_private(BybitClient c, std::string name, vorn::Params params) {
    co_return co_await c.private_request(std::move(name), std::move(params));
}
asio::awaitable<Result<HttpResponse>> run_raw(BybitClient c, HttpMethod method, std::string path, vorn::Params params,
                                              std::optional<std::string> body, bool is_signed) {
    co_return co_await c.request_raw(method, std::move(path), std::move(params), std::move(body), is_signed);
}

template <auto Run>
std::optional<asio::awaitable<Result<ValidatedResponse>>> prepare_named(const char* func, State* s,
                                                                        PyObject* const* args, Py_ssize_t nargs,
                                                                        PyObject* kwnames) {
    auto call = client_class::named_call_args(func, args, nargs, kwnames);
    if (!call) return std::nullopt;
    return Run(s->client.clone(), std::move(call->name), std::move(call->params));
}

std::optional<asio::awaitable<Result<HttpResponse>>> prepare_raw(const char* func, State* s, PyObject* const* args,
                                                                 Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[5];
    if (!parse_args(func, args, nargs, kwnames, {"method", "path", "params", "body", "signed"}, 2, a))
        return std::nullopt;
    auto method_text = arg_str(a[0], "method");
    if (!method_text) return std::nullopt;
    auto path = arg_str(a[1], "path");
    if (!path) return std::nullopt;
    auto params = arg_pairs(a[2], "params");
    if (!params) return std::nullopt;
    auto body = arg_bytes(a[3], "body");
    if (!body) return std::nullopt;
    auto is_signed = arg_bool(a[4], "signed", true);
    if (!is_signed) return std::nullopt;
    BybitClient copy = s->client.clone();
    auto method = http_method(*method_text);
    if (!method) return std::nullopt;
    return run_raw(std::move(copy), *method, std::move(*path), std::move(*params), std::move(*body), *is_signed);
}

// Synchronous form: a shared borrow of the object for the whole call.
template <auto Prepare, auto Convert>
PyObject* sync_call(const char* func, PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    State* s = state_of(self);
    if (!s) return nullptr;
    SharedBorrow borrow(s);
    auto op = Prepare(func, s, args, nargs, kwnames);
    if (!op) return nullptr;
    return run_sync(std::move(*op), Convert, s->client.affinity());
}

template <auto Prepare, auto Convert>
PyObject* async_call(const char* func, PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    State* s = state_of(self);
    if (!s) return nullptr;
    auto op = Prepare(func, s, args, nargs, kwnames);
    if (!op) return nullptr;
    return run_async(std::move(*op), Convert, pool_worker(s->client.affinity()));
}

#define BYBIT_DUAL(name, prepare, convert)                                                                      \
    PyObject* name##_sync(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {          \
        return sync_call<prepare, convert>(#name, self, args, nargs, kwnames);                                  \
    }                                                                                                           \
    PyObject* name##_async(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {         \
        return async_call<prepare, convert>(#name "_async", self, args, nargs, kwnames);                        \
    }

BYBIT_DUAL(request_raw_json, prepare_raw, python_json_http_response)
BYBIT_DUAL(public_request_json, prepare_named<run_public>, python_validated_json_response)
BYBIT_DUAL(private_request_json, prepare_named<run_private>, python_validated_json_response)
#undef BYBIT_DUAL

PyObject* set_product_table(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    State* s = state_of(self);
    if (!s) return nullptr;
    PyObject* a[1];
    if (!parse_args("set_product_table", args, nargs, kwnames, {"table"}, 1, a)) return nullptr;
    if (s->borrows.load() != 0) return raise(PyExc_RuntimeError, "Already borrowed");
    const vorn::product_table::ProductTable* table = product_table::table_from_py(a[0]);
    if (!table) return nullptr;
    s->client.set_product_table(table->clone());
    Py_RETURN_NONE;
}

PyMethodDef methods[] = {
    VORN_METHOD("request_raw_json", request_raw_json_sync, ", method, path, params=None, body=None, signed=True"),
    VORN_METHOD("request_raw_json_async", request_raw_json_async, ", method, path, params=None, body=None, signed=True"),
    VORN_METHOD("public_request_json", public_request_json_sync, ", method_name, params=None"),
    VORN_METHOD("public_request_json_async", public_request_json_async, ", method_name, params=None"),
    VORN_METHOD("private_request_json", private_request_json_sync, ", method_name, params=None"),
    VORN_METHOD("private_request_json_async", private_request_json_async, ", method_name, params=None"),
    VORN_METHOD("set_product_table", set_product_table, ", table"),
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject* client_type() {
    static PyTypeObject* type = nullptr;
    if (!type)
        type = new_boxed_type<Box>(
            "vorn._native.BybitHttpClient", &client_new, methods,
            VORN_DOC("BybitHttpClient",
                     "(api_key=None, api_secret=None, recv_window=5000, sync_server_time=True, timeout=10.0, base_url=None)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) { return add_type(module, client_type()); }

}  // namespace vorn_native::bybit_client
