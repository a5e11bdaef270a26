// The KucoinHttpClient class: named KuCoin operations and raw requests by
// method, market and path, each synchronous or awaitable (client_class.hpp),
// broker settings and the product table, over one KucoinClient. Every call
// works on its own copy of the client.

#include "exchanges/kucoin/client.hpp"
#include "exchanges/kucoin/market_names.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"

namespace vorn_native::kucoin_client {
namespace {

using client_class::Op;
using vorn::exchanges::kucoin::KucoinClient;
using vorn::exchanges::kucoin::KucoinMarket;
using vorn::http::HttpMethod;
using vorn::http::HttpResponse;
namespace kucoin = vorn::exchanges::kucoin;

using Class = client_class::Class<KucoinClient, "KucoinHttpClient">;

vorn::Result<KucoinClient> make_client(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                       std::optional<std::string> passphrase, args::HttpTimeout timeout,
                                       std::optional<std::string> spot_base_url,
                                       std::optional<std::string> futures_base_url) {
    return KucoinClient::with_base_urls(std::move(api_key), std::move(api_secret), std::move(passphrase),
                                        timeout.value, spot_base_url.value_or(std::string(kucoin::kSpotBaseUrl)),
                                        futures_base_url.value_or(std::string(kucoin::kFuturesBaseUrl)));
}

// configure_broker(base_url, partner=None, key=None, name=None): the held
// client's broker settings; "Already borrowed" while a synchronous call runs.
PyObject* configure_broker(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto* s = Class::state(self);
    if (!s) return nullptr;
    PyObject* a[4] = {};
    if (!parse_args("configure_broker", args, nargs, kwnames, {"base_url", "partner", "key", "name"}, 1, a)) {
        return nullptr;
    }
    auto base_url = arg_str(a[0], "base_url");
    if (!base_url) return nullptr;
    auto partner = arg_opt_str(a[1], "partner");
    if (!partner) return nullptr;
    auto key = arg_opt_str(a[2], "key");
    if (!key) return nullptr;
    auto name = arg_opt_str(a[3], "name");
    if (!name) return nullptr;
    if (s->borrows.load() != 0) return raise(PyExc_RuntimeError, "Already borrowed");
    auto done = s->client.configure_broker(std::move(*base_url), std::move(*partner), std::move(*key), std::move(*name));
    if (!done) return to_py_runtime_error(done.error());
    Py_RETURN_NONE;
}

Op<HttpResponse> raw(KucoinClient c, HttpMethod method, KucoinMarket market, std::string path, vorn::Params params,
                     Bytes body, bool is_signed) {
    co_return co_await c.request_raw(method, market, std::move(path), std::move(params), std::move(body.value),
                                     is_signed);
}

PyMethodDef methods[] = {
    VORN_SET_PRODUCT_TABLE(Class),
    VORN_METHOD("configure_broker", configure_broker, ", base_url, partner=None, key=None, name=None"),
    VORN_CLIENT_CALL(Class, "request_raw_json", ", method, market, path, params=None, body=None, signed=True", raw,
                     python_json_http_response),
    VORN_NAMED_REQUESTS(Class),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return client_class::add_class<Class,
                                   "(api_key=None, api_secret=None, passphrase=None, timeout=10.0, "
                                   "spot_base_url=None, futures_base_url=None)",
                                   make_client>(module, methods);
}

}  // namespace vorn_native::kucoin_client
