// The HyperliquidHttpClient class: named Hyperliquid operations and the raw
// transport, each synchronous or awaitable, over one HyperliquidClient.
// Every call works on its own copy of the client (copies share the
// connection pool, the product table and the nonces).

#include <cstdint>

#include "exchanges/hyperliquid/client.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "product_table/python_product_table.hpp"

namespace vorn_native::hyperliquid_client {
namespace {

namespace asio = boost::asio;
using vorn::Result;
using vorn::exchange::ValidatedResponse;
using vorn::exchanges::hyperliquid::HyperliquidClient;
using vorn::http::HttpMethod;
using vorn::http::HttpResponse;

using State = client_class::State<HyperliquidClient>;
using Box = client_class::Box<HyperliquidClient>;
using SharedBorrow = client_class::SyncBorrow<HyperliquidClient>;

State* state_of(PyObject* self) { return client_class::state_of<HyperliquidClient>(self, "HyperliquidHttpClient"); }

PyObject* client_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"testnet", "wallet_address", "private_key", "timeout", "endpoint", nullptr};
    PyObject *testnet_o = nullptr, *wallet_o = nullptr, *key_o = nullptr, *timeout_o = nullptr, *endpoint_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOOO:HyperliquidHttpClient", const_cast<char**>(kwlist),
                                     &testnet_o, &wallet_o, &key_o, &timeout_o, &endpoint_o))
        return nullptr;
    auto testnet = arg_bool(testnet_o, "testnet", false);
    if (!testnet) return nullptr;
    auto wallet = arg_opt_str(wallet_o, "wallet_address");
    if (!wallet) return nullptr;
    auto key = arg_opt_str(key_o, "private_key");
    if (!key) return nullptr;
    auto seconds = args::timeout_secs(timeout_o);
    if (!seconds) return nullptr;
    auto endpoint = arg_opt_str(endpoint_o, "endpoint");
    if (!endpoint) return nullptr;
    auto duration = positive_duration_from_secs("HTTP", *seconds);
    if (!duration) return nullptr;
    std::string url = endpoint->value_or(std::string(*testnet ? vorn::exchanges::hyperliquid::kTestnetApiUrl
                                                              : vorn::exchanges::hyperliquid::kMainnetApiUrl));
    auto client = HyperliquidClient::with_endpoint(*testnet, std::move(*wallet), std::move(*key), *duration, std::move(url));
    if (!client) return to_py_runtime_error(client.error());
    return Box::create(type, std::move(*client));
}

asio::awaitable<Result<ValidatedResponse>> run_public(HyperliquidClient c, std::string name, vorn::Params params) {
    co_return co_await c.public_request(std::move(name), std::move(params));
}
asio::awaitable<Result<ValidatedResponse>> run_private(HyperliquidClient c, std::string name, vorn::Params params) {
    co_return co_await c.private_request(std::move(name), std::move(params));
}
asio::awaitable<Result<HttpResponse>> run_raw(HyperliquidClient c, HttpMethod method, std::string path, std::string query,
                                              std::optional<std::string> action, bool is_signed) {
    co_return co_await c.request_raw(method, std::move(path), std::move(query), std::move(action), is_signed);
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
    if (!parse_args(func, args, nargs, kwnames, {"method", "path", "query_json", "action_msgpack", "signed"}, 3, a))
        return std::nullopt;
    auto method_text = arg_str(a[0], "method");
    if (!method_text) return std::nullopt;
    auto path = arg_str(a[1], "path");
    if (!path) return std::nullopt;
    auto query = arg_bytes(a[2], "query_json");
    if (!query) return std::nullopt;
    auto action = arg_bytes(a[3], "action_msgpack");
    if (!action) return std::nullopt;
    auto is_signed = arg_bool(a[4], "signed", true);
    if (!is_signed) return std::nullopt;
    HyperliquidClient copy = s->client.clone();
    auto method = http_method(*method_text);
    if (!method) return std::nullopt;
    return run_raw(std::move(copy), *method, std::move(*path), query->value_or(std::string()), std::move(*action),
                   *is_signed);
}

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

#define HYPERLIQUID_DUAL(name, prepare, convert)                                                                \
    PyObject* name##_sync(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {          \
        return sync_call<prepare, convert>(#name, self, args, nargs, kwnames);                                  \
    }                                                                                                           \
    PyObject* name##_async(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {         \
        return async_call<prepare, convert>(#name "_async", self, args, nargs, kwnames);                        \
    }

HYPERLIQUID_DUAL(request_raw_json, prepare_raw, python_json_http_response)
HYPERLIQUID_DUAL(public_request_json, prepare_named<run_public>, python_validated_json_response)
HYPERLIQUID_DUAL(private_request_json, prepare_named<run_private>, python_validated_json_response)
#undef HYPERLIQUID_DUAL

PyObject* set_product_table(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    State* s = state_of(self);
    if (!s) return nullptr;
    const vorn::product_table::ProductTable* table = args::product_table_arg(args, nargs, kwnames);
    if (!table) return nullptr;
    if (s->borrows.load() != 0) return raise(PyExc_RuntimeError, "Already borrowed");
    s->client.set_product_table(table->clone());
    Py_RETURN_NONE;
}

#define RAW_SIG ", method, path, query_json, action_msgpack=None, signed=True"
PyMethodDef methods[] = {
    VORN_METHOD("request_raw_json", request_raw_json_sync, RAW_SIG),
    VORN_METHOD("request_raw_json_async", request_raw_json_async, RAW_SIG),
    VORN_METHOD("public_request_json", public_request_json_sync, ", method_name, params=None"),
    VORN_METHOD("public_request_json_async", public_request_json_async, ", method_name, params=None"),
    VORN_METHOD("private_request_json", private_request_json_sync, ", method_name, params=None"),
    VORN_METHOD("private_request_json_async", private_request_json_async, ", method_name, params=None"),
    VORN_METHOD("set_product_table", set_product_table, ", table"),
    {nullptr, nullptr, 0, nullptr},
};
#undef RAW_SIG

PyTypeObject* client_type() {
    static PyTypeObject* type = nullptr;
    if (!type)
        type = new_boxed_type<Box>(
            "vorn._native.HyperliquidHttpClient", &client_new, methods,
            VORN_DOC("HyperliquidHttpClient", "(testnet=False, wallet_address=None, private_key=None, timeout=10.0, endpoint=None)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) { return add_type(module, client_type()); }

}  // namespace vorn_native::hyperliquid_client
