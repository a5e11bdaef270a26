// The AsterHttpClient class: named Aster operations and raw requests, each
// synchronous or awaitable (client_class.hpp), over one AsterClient. Every
// call works on its own copy of the client; the copies share the connection
// pool, the nonce counter and the product table.

#include "exchanges/aster/client.hpp"
#include "exchanges/aster/aster_market.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"

namespace vorn_native::aster_client {
namespace {

using client_class::Op;
using vorn::exchanges::aster::AsterClient;
using vorn::exchanges::aster::AsterMarket;
using vorn::http::HttpMethod;
using vorn::http::HttpResponse;

using Class = client_class::Class<AsterClient, "AsterHttpClient">;

vorn::Result<AsterClient> make_client(std::optional<std::string> user_address,
                                      std::optional<std::string> signer_address,
                                      std::optional<std::string> private_key, args::HttpTimeout timeout,
                                      std::optional<std::string> spot_base_url,
                                      std::optional<std::string> futures_base_url,
                                      std::optional<std::string> prediction_base_url) {
    namespace aster = vorn::exchanges::aster;
    auto client = AsterClient::with_base_urls(std::move(user_address), std::move(signer_address),
                                              std::move(private_key), timeout.value,
                                              spot_base_url.value_or(std::string(aster::kSpotBaseUrl)),
                                              futures_base_url.value_or(std::string(aster::kFuturesBaseUrl)));
    if (client && prediction_base_url) return std::move(*client).with_prediction_base_url(*prediction_base_url);
    return client;
}

Op<HttpResponse> raw(AsterClient c, HttpMethod method, AsterMarket market, std::string path, vorn::Params params,
                     bool is_signed) {
    co_return co_await c.request_raw(method, market, std::move(path), std::move(params), is_signed);
}

Op<HttpResponse> raw_auto(AsterClient c, HttpMethod method, std::string path, vorn::Params params, bool is_signed) {
    co_return co_await c.request_raw_auto(method, std::move(path), std::move(params), is_signed);
}

// reserve_nonce(): the next nonce of this object's sequence, for use outside
// its own signing.
PyObject* reserve_nonce(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (!parse_args("reserve_nonce", args, nargs, kwnames, nullptr, 0, 0, nullptr)) return nullptr;
    auto* s = Class::state(self);
    if (!s) return nullptr;
    auto nonce = s->client.reserve_nonce();
    if (!nonce) return to_py_runtime_error(nonce.error());
    return PyLong_FromUnsignedLongLong(*nonce);
}

// set_auxiliary_base_urls(chain, announcements): the chain and announcement
// services; the object is unchanged when either is blank.
PyObject* set_auxiliary_base_urls(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto* s = Class::state(self);
    if (!s) return nullptr;
    PyObject* a[2] = {};
    if (!parse_args("set_auxiliary_base_urls", args, nargs, kwnames, {"chain", "announcements"}, 2, a)) return nullptr;
    auto chain = arg_str(a[0], "chain");
    if (!chain) return nullptr;
    auto announcements = arg_str(a[1], "announcements");
    if (!announcements) return nullptr;
    if (s->borrows.load() != 0) return raise(PyExc_RuntimeError, "Already borrowed");
    auto replaced = s->client.clone().with_auxiliary_base_urls(*chain, *announcements);
    if (!replaced) return to_py_runtime_error(replaced.error());
    s->client = std::move(*replaced);
    Py_RETURN_NONE;
}

PyMethodDef methods[] = {
    {"reserve_nonce", VORN_FASTCALL(&reserve_nonce), METH_FASTCALL | METH_KEYWORDS,
     VORN_DOC("reserve_nonce", "($self)")},
    VORN_CLIENT_CALL(Class, "request_raw_json", ", method, market, path, params=None, signed=True", raw,
                     python_json_http_response),
    VORN_CLIENT_CALL(Class, "request_raw_auto_json", ", method, path, params=None, signed=True", raw_auto,
                     python_json_http_response),
    VORN_NAMED_REQUESTS(Class),
    VORN_SET_PRODUCT_TABLE(Class),
    {"set_auxiliary_base_urls", VORN_FASTCALL(&set_auxiliary_base_urls), METH_FASTCALL | METH_KEYWORDS,
     VORN_DOC("set_auxiliary_base_urls", "($self, chain, announcements)")},
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return client_class::add_class<Class,
                                   "(user_address=None, signer_address=None, private_key=None, timeout=10.0, "
                                   "spot_base_url=None, futures_base_url=None, prediction_base_url=None)",
                                   make_client>(module, methods);
}

}  // namespace vorn_native::aster_client
