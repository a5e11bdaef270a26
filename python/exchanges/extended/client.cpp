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

vorn::Result<ExtendedClient> make_client(std::optional<std::string> api_key,
                                         std::optional<std::string> stark_private_key,
                                         std::optional<std::string> stark_public_key,
                                         std::optional<std::uint64_t> vault_number,
                                         std::optional<std::string> client_id, args::HttpTimeout timeout,
                                         std::optional<std::string> base_url,
                                         args::IfGiven<std::string> user_agent) {
    namespace extended = vorn::exchanges::extended;
    return ExtendedClient::with_base_url_and_stark(
        std::move(api_key), std::move(stark_private_key), std::move(stark_public_key), vault_number,
        std::move(client_id), timeout.value, base_url.value_or(std::string(extended::kDefaultBaseUrl)),
        user_agent.value.value_or(std::string(extended::kDefaultUserAgent)));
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

}  // namespace

bool register_module(PyObject* module) {
    return client_class::add_class<Class,
                                   "(api_key=None, stark_private_key=None, stark_public_key=None, "
                                   "vault_number=None, client_id=None, timeout=10.0, base_url=None, user_agent=...)",
                                   make_client>(module, methods);
}

}  // namespace vorn_native::extended_client
