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

vorn::Result<OkxClient> make_client(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                             std::optional<std::string> passphrase, args::IfGiven<std::string> flag,
                             args::HttpTimeout timeout, std::optional<std::string> base_url) {
    return OkxClient::with_base_url(std::move(api_key), std::move(api_secret), std::move(passphrase),
                                    flag.value.value_or("0"), timeout.value,
                                    base_url.value_or(std::string(vorn::exchanges::okx::kDefaultBaseUrl)));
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

}  // namespace

bool register_module(PyObject* module) {
    return client_class::add_class<Class,
                                   "(api_key=None, api_secret=None, passphrase=None, flag=..., timeout=10.0, "
                                   "base_url=None)",
                                   make_client>(module, methods);
}

}  // namespace vorn_native::okx_client
