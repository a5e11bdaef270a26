// The HyperliquidHttpClient class: named Hyperliquid operations and the raw
// transport, each synchronous or awaitable (client_class.hpp), over one
// HyperliquidClient. Every call works on its own copy of the client (copies
// share the connection pool, the product table and the nonces).

#include "exchanges/hyperliquid/client.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"

namespace vorn_native::hyperliquid_client {
namespace {

using client_class::Op;
using vorn::exchanges::hyperliquid::HyperliquidClient;
using vorn::http::HttpMethod;
using vorn::http::HttpResponse;

using Class = client_class::Class<HyperliquidClient, "HyperliquidHttpClient">;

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
    auto where = args::endpoint(timeout_o, endpoint_o, "HTTP", "endpoint");
    if (!where) return nullptr;
    std::string url = where->url.value_or(std::string(*testnet ? vorn::exchanges::hyperliquid::kTestnetApiUrl
                                                              : vorn::exchanges::hyperliquid::kMainnetApiUrl));
    auto client =
        HyperliquidClient::with_endpoint(*testnet, std::move(*wallet), std::move(*key), where->timeout, std::move(url));
    if (!client) return to_py_runtime_error(client.error());
    return Class::Box::create(type, std::move(*client));
}

// query_json: the info query's JSON text (None for none); action_msgpack: the
// action's MessagePack bytes of a signed exchange request.
Op<HttpResponse> raw(HyperliquidClient c, HttpMethod method, std::string path, Bytes query, Bytes action,
                     bool is_signed) {
    co_return co_await c.request_raw(method, std::move(path), query.value.value_or(std::string()),
                                     std::move(action.value), is_signed);
}

PyMethodDef methods[] = {
    VORN_CLIENT_CALL(Class, "request_raw_json", ", method, path, query_json, action_msgpack=None, signed=True", raw,
                     python_json_http_response),
    VORN_NAMED_REQUESTS(Class),
    VORN_SET_PRODUCT_TABLE(Class),
    VORN_END_METHODS,
};

PyTypeObject* client_type() {
    static PyTypeObject* type = client_class::new_type<Class>(
        "vorn._native.HyperliquidHttpClient", &client_new, methods,
        VORN_DOC("HyperliquidHttpClient",
                 "(testnet=False, wallet_address=None, private_key=None, timeout=10.0, endpoint=None)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) { return add_type(module, client_type()); }

}  // namespace vorn_native::hyperliquid_client
