// The ExtendedHttpClient class: named Extended operations and raw requests,
// each synchronous or awaitable (client_class.hpp), over one ExtendedClient.
// Every call works on its own copy of the client (copies share the
// connection pool and the product table). Module start-up adds the class
// itself, right before the Extended socket classes.

#include <cstdint>

#include "exchanges/extended/client.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"

namespace vorn_native::extended_client {
namespace {

using client_class::Op;
using vorn::exchanges::extended::ExtendedClient;
using vorn::http::HeaderMap;
using vorn::http::HttpMethod;
using vorn::http::HttpResponse;

using Class = client_class::Class<ExtendedClient, "ExtendedHttpClient">;

PyObject* client_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"api_key", "stark_private_key", "stark_public_key", "vault_number", "client_id",
                                   "timeout", "base_url", "user_agent", nullptr};
    PyObject *key_o = nullptr, *private_o = nullptr, *public_o = nullptr, *vault_o = nullptr, *client_id_o = nullptr,
             *timeout_o = nullptr, *url_o = nullptr, *agent_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOOOOOO:ExtendedHttpClient", const_cast<char**>(kwlist), &key_o,
                                     &private_o, &public_o, &vault_o, &client_id_o, &timeout_o, &url_o, &agent_o))
        return nullptr;
    auto key = arg_opt_str(key_o, "api_key");
    if (!key) return nullptr;
    auto private_key = arg_opt_str(private_o, "stark_private_key");
    if (!private_key) return nullptr;
    auto public_key = arg_opt_str(public_o, "stark_public_key");
    if (!public_key) return nullptr;
    auto vault = arg_opt_u64(vault_o, "vault_number");
    if (!vault) return nullptr;
    auto client_id = arg_opt_str(client_id_o, "client_id");
    if (!client_id) return nullptr;
    auto seconds = args::timeout_secs(timeout_o);
    if (!seconds) return nullptr;
    auto base_url = arg_opt_str(url_o, "base_url");
    if (!base_url) return nullptr;
    auto user_agent = arg_str_or(agent_o, "user_agent", vorn::exchanges::extended::kDefaultUserAgent);
    if (!user_agent) return nullptr;
    auto duration = positive_duration_from_secs("HTTP", *seconds);
    if (!duration) return nullptr;
    auto client = ExtendedClient::with_base_url_and_stark(
        std::move(*key), std::move(*private_key), std::move(*public_key), *vault, std::move(*client_id), *duration,
        base_url->value_or(std::string(vorn::exchanges::extended::kDefaultBaseUrl)), std::move(*user_agent));
    if (!client) return to_py_runtime_error(client.error());
    return Class::Box::create(type, std::move(*client));
}

Op<HttpResponse> raw(ExtendedClient c, HttpMethod method, std::string path, vorn::Params params, Bytes body,
                     bool is_signed, HeaderMap headers) {
    co_return co_await c.request_raw(method, std::move(path), std::move(params), std::move(body.value), is_signed,
                                     std::move(headers));
}

PyMethodDef methods[] = {
    VORN_SET_PRODUCT_TABLE(Class),
    VORN_CLIENT_CALL(Class, "request_raw_json", ", method, path, params=None, body=None, signed=False, headers=None",
                     raw, python_json_http_response),
    VORN_NAMED_REQUESTS(Class),
    VORN_END_METHODS,
};

PyTypeObject* client_type() {
    static PyTypeObject* type = client_class::new_type<Class>(
        "vorn._native.ExtendedHttpClient", &client_new, methods,
        VORN_DOC("ExtendedHttpClient",
                 "(api_key=None, stark_private_key=None, stark_public_key=None, vault_number=None, client_id=None, "
                 "timeout=10.0, base_url=None, user_agent=...)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) { return add_type(module, client_type()); }

}  // namespace vorn_native::extended_client
