// The OndoHttpClient class: named Ondo operations and raw requests, each
// synchronous or awaitable (client_class.hpp), over one OndoClient. Every
// call works on its own copy of the client (copies share the connection
// pool, the product table and the learned server clock offset).

#include "exchanges/ondo/client.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"

namespace vorn_native::ondo_client {
namespace {

using client_class::Op;
using vorn::exchanges::ondo::OndoClient;
using vorn::http::HttpMethod;
using vorn::http::HttpResponse;

using Class = client_class::Class<OndoClient, "OndoHttpClient">;

vorn::Result<OndoClient> make_client(std::optional<std::string> api_key_id, std::optional<std::string> api_secret,
                                     args::HttpTimeout timeout, std::optional<std::string> base_url) {
    return OndoClient::with_base_url(std::move(api_key_id), std::move(api_secret), timeout.value,
                                     base_url.value_or(std::string(vorn::exchanges::ondo::kDefaultBaseUrl)));
}

Op<HttpResponse> raw(OndoClient c, HttpMethod method, std::string path, vorn::Params params, Bytes body,
                     bool is_signed, vorn::http::HeaderMap headers) {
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

}  // namespace

bool register_module(PyObject* module) {
    return client_class::add_class<Class, "(api_key_id=None, api_secret=None, timeout=10.0, base_url=None)",
                                   make_client>(module, methods);
}

}  // namespace vorn_native::ondo_client
