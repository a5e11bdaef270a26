// The OkxHttpClient class: named OKX operations, raw requests and the SBE
// order-book snapshot, each synchronous or awaitable (client_class.hpp), over
// one OkxClient. Every call works on its own copy of the client (copies share
// the connection pool and the product table).

#include <cstdint>

#include "exchanges/okx/client.hpp"
#include "exchanges/okx/schema_requests/sbe.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"

namespace vorn_native::okx_client {
namespace {

using client_class::Op;
using vorn::exchanges::okx::OkxClient;
using vorn::http::HttpMethod;
using vorn::http::HttpResponse;

using Class = client_class::Class<OkxClient, "OkxHttpClient">;

PyObject* client_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"api_key", "api_secret", "passphrase", "flag", "timeout", "base_url", nullptr};
    PyObject *key_o = nullptr, *secret_o = nullptr, *pass_o = nullptr, *flag_o = nullptr, *timeout_o = nullptr,
             *url_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOOOO:OkxHttpClient", const_cast<char**>(kwlist), &key_o,
                                     &secret_o, &pass_o, &flag_o, &timeout_o, &url_o))
        return nullptr;
    auto key = arg_opt_str(key_o, "api_key");
    if (!key) return nullptr;
    auto secret = arg_opt_str(secret_o, "api_secret");
    if (!secret) return nullptr;
    auto passphrase = arg_opt_str(pass_o, "passphrase");
    if (!passphrase) return nullptr;
    auto flag = arg_str_or(flag_o, "flag", "0");
    if (!flag) return nullptr;
    auto where = args::endpoint(timeout_o, url_o, "HTTP");
    if (!where) return nullptr;
    auto client = OkxClient::with_base_url(std::move(*key), std::move(*secret), std::move(*passphrase), std::move(*flag),
                                           where->timeout,
                                           where->url.value_or(std::string(vorn::exchanges::okx::kDefaultBaseUrl)));
    if (!client) return to_py_runtime_error(client.error());
    return Class::Box::create(type, std::move(*client));
}

Op<HttpResponse> raw(OkxClient c, HttpMethod method, std::string path, vorn::Params params, Bytes body,
                     bool is_signed) {
    co_return co_await c.request_raw(method, std::move(path), std::move(params), std::move(body.value), is_signed);
}

PyObject* bytes_result(std::string&& body) { return py_bytes(body); }

PyMethodDef methods[] = {
    VORN_CLIENT_CALL(Class, "request_raw_json", ", method, path, params=None, body=None, signed=True", raw,
                     python_json_http_response),
    VORN_NAMED_REQUESTS(Class),
    VORN_CLIENT_CALL(Class, "get_sbe_orderbook", ", inst_id_code",
                     vorn::exchanges::okx::schema_requests::sbe::get_sbe_orderbook, bytes_result),
    VORN_SET_PRODUCT_TABLE(Class),
    VORN_END_METHODS,
};

PyTypeObject* client_type() {
    static PyTypeObject* type = client_class::new_type<Class>(
        "vorn._native.OkxHttpClient", &client_new, methods,
        VORN_DOC("OkxHttpClient",
                 "(api_key=None, api_secret=None, passphrase=None, flag=..., timeout=10.0, base_url=None)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) { return add_type(module, client_type()); }

}  // namespace vorn_native::okx_client
