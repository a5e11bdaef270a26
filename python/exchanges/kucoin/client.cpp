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

PyObject* client_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"api_key", "api_secret", "passphrase", "timeout", "spot_base_url",
                                   "futures_base_url", nullptr};
    PyObject *key_o = nullptr, *secret_o = nullptr, *pass_o = nullptr, *timeout_o = nullptr, *spot_o = nullptr,
             *futures_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOOOO:KucoinHttpClient", const_cast<char**>(kwlist), &key_o,
                                     &secret_o, &pass_o, &timeout_o, &spot_o, &futures_o))
        return nullptr;
    auto key = arg_opt_str(key_o, "api_key");
    if (!key) return nullptr;
    auto secret = arg_opt_str(secret_o, "api_secret");
    if (!secret) return nullptr;
    auto passphrase = arg_opt_str(pass_o, "passphrase");
    if (!passphrase) return nullptr;
    auto seconds = args::timeout_secs(timeout_o);
    if (!seconds) return nullptr;
    auto spot = arg_opt_str(spot_o, "spot_base_url");
    if (!spot) return nullptr;
    auto futures = arg_opt_str(futures_o, "futures_base_url");
    if (!futures) return nullptr;
    auto duration = positive_duration_from_secs("HTTP", *seconds);
    if (!duration) return nullptr;
    auto client = KucoinClient::with_base_urls(std::move(*key), std::move(*secret), std::move(*passphrase), *duration,
                                               spot->value_or(std::string(kucoin::kSpotBaseUrl)),
                                               futures->value_or(std::string(kucoin::kFuturesBaseUrl)));
    if (!client) return to_py_runtime_error(client.error());
    return Class::Box::create(type, std::move(*client));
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

PyTypeObject* client_type() {
    static PyTypeObject* type = client_class::new_type<Class>(
        "vorn._native.KucoinHttpClient", &client_new, methods,
        VORN_DOC("KucoinHttpClient",
                 "(api_key=None, api_secret=None, passphrase=None, timeout=10.0, spot_base_url=None, "
                 "futures_base_url=None)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) { return add_type(module, client_type()); }

}  // namespace vorn_native::kucoin_client
