// The KrakenHttpClient class: named Kraken operations (spot and futures),
// raw requests to either service, and spot export downloads, each
// synchronous or awaitable (client_class.hpp), over one KrakenClient. Every
// call works on its own copy of the client (copies share the connection pool
// and the product table; the nonce is process-wide).

#include <string>

#include "exchanges/kraken/client.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"

namespace vorn_native::kraken_client {

// The service of a raw request: true for spot.
struct KrakenAuth {
    bool spot = true;
};

}  // namespace vorn_native::kraken_client

namespace vorn_native {

// "spot" and "wallet" choose the spot service, "swap", "futures" and
// "contract" the futures service (any ASCII case); anything else is a
// ValueError "unsupported Kraken auth type: {}".
template <>
struct Param<kraken_client::KrakenAuth> : TextTaken {
    static std::optional<kraken_client::KrakenAuth> finish(std::string&& text) {
        std::string lower = text;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (lower == "spot" || lower == "wallet") return kraken_client::KrakenAuth{true};
        if (lower == "swap" || lower == "futures" || lower == "contract") return kraken_client::KrakenAuth{false};
        PyErr_Format(PyExc_ValueError, "unsupported Kraken auth type: %s", text.c_str());
        return std::nullopt;
    }
};

}  // namespace vorn_native

namespace vorn_native::kraken_client {
namespace {

using client_class::Op;
using vorn::exchanges::kraken::KrakenClient;
using vorn::http::HttpMethod;
using vorn::http::HttpResponse;

using Class = client_class::Class<KrakenClient, "KrakenHttpClient">;

vorn::Result<KrakenClient> make_client(std::optional<std::string> spot_api_key,
                                       std::optional<std::string> spot_api_secret,
                                       std::optional<std::string> futures_api_key,
                                       std::optional<std::string> futures_api_secret, args::HttpTimeout timeout,
                                       std::optional<std::string> spot_base_url,
                                       std::optional<std::string> futures_base_url) {
    namespace kraken = vorn::exchanges::kraken;
    return KrakenClient::with_base_urls(std::move(spot_api_key), std::move(spot_api_secret),
                                        std::move(futures_api_key), std::move(futures_api_secret), timeout.value,
                                        spot_base_url.value_or(std::string(kraken::kSpotBaseUrl)),
                                        futures_base_url.value_or(std::string(kraken::kFuturesBaseUrl)));
}

Op<HttpResponse> raw(KrakenClient c, HttpMethod method, KrakenAuth auth, std::string path, vorn::Params params,
                     std::optional<std::string> json_body, bool is_signed) {
    co_return co_await c.request_raw(method, auth.spot, std::move(path), std::move(params), std::move(json_body),
                                     is_signed);
}

Op<std::string> retrieve_spot_export(KrakenClient c, std::string id) {
    co_return co_await c.retrieve_spot_export(std::move(id));
}

PyObject* python_bytes(std::string&& bytes) {
    return PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
}

PyMethodDef methods[] = {
    VORN_NAMED_REQUESTS(Class),
    VORN_CLIENT_CALL(Class, "request_raw_json", ", method, auth, path, params=None, json_body=None, signed=False", raw,
                     python_json_http_response),
    VORN_CLIENT_CALL(Class, "retrieve_spot_export", ", id", retrieve_spot_export, python_bytes),
    VORN_SET_PRODUCT_TABLE(Class),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return client_class::add_class<Class,
                                   "(spot_api_key=None, spot_api_secret=None, futures_api_key=None, "
                                   "futures_api_secret=None, timeout=10.0, spot_base_url=None, "
                                   "futures_base_url=None)",
                                   make_client>(module, methods);
}

}  // namespace vorn_native::kraken_client
