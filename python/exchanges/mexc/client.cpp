// The MexcHttpClient class: named MEXC operations (spot and contract) and raw
// requests to either API, each synchronous or awaitable (client_class.hpp),
// over one MexcClient. Every call works on its own copy of the client
// (copies share the connection pool, the server-time offset and the
// product table).

#include <string>

#include "exchanges/mexc/client.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"

namespace vorn_native::mexc_client {

// The API of a raw request: true for spot.
struct MexcApi {
    bool spot = true;
};

}  // namespace vorn_native::mexc_client

namespace vorn_native {

// "spot" chooses the spot API, "swap", "futures" and "contract" the contract
// API (any ASCII case); anything else is a ValueError "unsupported MEXC API: {}".
template <>
struct Param<mexc_client::MexcApi> : TextTaken {
    static std::optional<mexc_client::MexcApi> finish(std::string&& text) {
        std::string lower = text;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (lower == "spot") return mexc_client::MexcApi{true};
        if (lower == "swap" || lower == "futures" || lower == "contract") return mexc_client::MexcApi{false};
        PyErr_Format(PyExc_ValueError, "unsupported MEXC API: %s", text.c_str());
        return std::nullopt;
    }
};

}  // namespace vorn_native

namespace vorn_native::mexc_client {
namespace {

using client_class::Op;
using vorn::exchanges::mexc::MexcClient;
using vorn::http::HttpMethod;
using vorn::http::HttpResponse;

using Class = client_class::Class<MexcClient, "MexcHttpClient">;

// The contract URL's type is checked after the timeout's value.
vorn::Result<MexcClient> make_client(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                     args::HttpTimeout timeout, std::optional<std::string> base_url,
                                     args::Late<std::optional<std::string>> contract_base_url) {
    namespace mexc = vorn::exchanges::mexc;
    return MexcClient::with_base_urls(std::move(api_key), std::move(api_secret), timeout.value,
                                      base_url.value_or(std::string(mexc::kSpotBaseUrl)),
                                      contract_base_url.value_or(std::string(mexc::kContractBaseUrl)));
}

Op<HttpResponse> raw(MexcClient c, HttpMethod method, MexcApi api, std::string path, vorn::Params params, Bytes body,
                     bool is_signed) {
    co_return co_await c.request_raw(method, api.spot, std::move(path), std::move(params), std::move(body.value),
                                     is_signed);
}

PyMethodDef methods[] = {
    VORN_SET_PRODUCT_TABLE(Class),
    VORN_CLIENT_CALL(Class, "request_raw_json", ", method, api, path, params=None, body=None, signed=True", raw,
                     python_json_http_response),
    VORN_NAMED_REQUESTS(Class),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return client_class::add_class<Class,
                                   "(api_key=None, api_secret=None, timeout=10.0, base_url=None, "
                                   "contract_base_url=None)",
                                   make_client>(module, methods);
}

}  // namespace vorn_native::mexc_client
