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

vorn::Result<BybitClient> make_client(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                      std::uint64_t recv_window, bool sync_server_time, args::HttpTimeout timeout,
                                      std::optional<std::string> base_url) {
    return BybitClient::with_base_url(std::move(api_key), std::move(api_secret), recv_window, sync_server_time,
                                      timeout.value,
                                      base_url.value_or(std::string(vorn::exchanges::bybit::kDefaultBaseUrl)));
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

}  // namespace

bool register_module(PyObject* module) {
    return client_class::add_class<Class,
                                   "(api_key=None, api_secret=None, recv_window=5000, sync_server_time=True, "
                                   "timeout=10.0, base_url=None)",
                                   make_client>(module, methods);
}

}  // namespace vorn_native::bybit_client
