// The BybitHttpClient class: named Bybit operations and raw requests, each
// synchronous or awaitable (client_class.hpp), over one BybitClient. Every
// call works on its own copy of the client (copies share the connection
// pool, the server-time offset and the product table).

#include <cstdint>

#include "exchanges/bybit/client.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"

namespace vorn_native::bybit_client {
namespace {

using client_class::Op;
using vorn::exchanges::bybit::BybitClient;
using vorn::http::HttpMethod;
using vorn::http::HttpResponse;

using Class = client_class::Class<BybitClient, "BybitHttpClient">;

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
    auto recv_window = arg_u64_or(window_o, "recv_window", 5000);
    if (!recv_window) return nullptr;
    auto sync = arg_bool(sync_o, "sync_server_time", true);
    if (!sync) return nullptr;
    auto where = args::endpoint(timeout_o, url_o, "HTTP");
    if (!where) return nullptr;
    auto client = BybitClient::with_base_url(std::move(*key), std::move(*secret), *recv_window, *sync, where->timeout,
                                             where->url.value_or(std::string(vorn::exchanges::bybit::kDefaultBaseUrl)));
    if (!client) return to_py_runtime_error(client.error());
    return Class::Box::create(type, std::move(*client));
}

Op<HttpResponse> raw(BybitClient c, HttpMethod method, std::string path, vorn::Params params, Bytes body,
                     bool is_signed) {
    co_return co_await c.request_raw(method, std::move(path), std::move(params), std::move(body.value), is_signed);
}

PyMethodDef methods[] = {
    VORN_CLIENT_CALL(Class, "request_raw_json", ", method, path, params=None, body=None, signed=True", raw,
                     python_json_http_response),
    VORN_NAMED_REQUESTS(Class),
    VORN_SET_PRODUCT_TABLE(Class),
    VORN_END_METHODS,
};

PyTypeObject* client_type() {
    static PyTypeObject* type = client_class::new_type<Class>(
        "vorn._native.BybitHttpClient", &client_new, methods,
        VORN_DOC("BybitHttpClient",
                 "(api_key=None, api_secret=None, recv_window=5000, sync_server_time=True, timeout=10.0, base_url=None)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) { return add_type(module, client_type()); }

}  // namespace vorn_native::bybit_client
