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

vorn::Result<HyperliquidClient> make_client(bool testnet, std::optional<std::string> wallet_address,
                                            std::optional<std::string> private_key, args::HttpTimeout timeout,
                                            std::optional<std::string> endpoint) {
    namespace hl = vorn::exchanges::hyperliquid;
    std::string url = endpoint.value_or(std::string(testnet ? hl::kTestnetApiUrl : hl::kMainnetApiUrl));
    return HyperliquidClient::with_endpoint(testnet, std::move(wallet_address), std::move(private_key), timeout.value,
                                            std::move(url));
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

}  // namespace

bool register_module(PyObject* module) {
    return client_class::add_class<Class,
                                   "(testnet=False, wallet_address=None, private_key=None, timeout=10.0, "
                                   "endpoint=None)",
                                   make_client>(module, methods);
}

}  // namespace vorn_native::hyperliquid_client
