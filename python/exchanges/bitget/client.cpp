// The BitgetHttpClient class: named Bitget operations and raw requests, each
// synchronous or awaitable (client_class.hpp), over one BitgetClient. Every
// call works on its own copy of the client (copies share the connection
// pool and the product table).

#include "exchanges/bitget/client.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"

namespace vorn_native::bitget_client {
namespace {

using client_class::Op;
using vorn::exchanges::bitget::BitgetClient;
using vorn::http::HttpMethod;
using vorn::http::HttpResponse;

using Class = client_class::Class<BitgetClient, "BitgetHttpClient">;

vorn::Result<BitgetClient> make_client(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                       std::optional<std::string> passphrase, args::HttpTimeout timeout,
                                       std::optional<std::string> base_url) {
    return BitgetClient::with_base_url(std::move(api_key), std::move(api_secret), std::move(passphrase),
                                       timeout.value,
                                       base_url.value_or(std::string(vorn::exchanges::bitget::kDefaultBaseUrl)));
}

Op<HttpResponse> raw(BitgetClient c, HttpMethod method, std::string path, vorn::Params params, Bytes body,
                     bool is_signed) {
    co_return co_await c.request_raw(method, std::move(path), std::move(params), std::move(body.value), is_signed);
}

PyMethodDef methods[] = {
    VORN_SET_PRODUCT_TABLE(Class),
    VORN_CLIENT_CALL(Class, "request_raw_json", ", method, path, params=None, body=None, signed=True", raw,
                     python_json_http_response),
    VORN_NAMED_REQUESTS(Class),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return client_class::add_class<Class,
                                   "(api_key=None, api_secret=None, passphrase=None, timeout=10.0, base_url=None)",
                                   make_client>(module, methods);
}

}  // namespace vorn_native::bitget_client
