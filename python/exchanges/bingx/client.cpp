// The BingxHttpClient class: named BingX operations, raw requests and the
// swap income export, each synchronous or awaitable (client_class.hpp), over
// one BingxClient. Every call works on its own copy of the client (copies
// share the connection pool and the product table).

#include "exchanges/bingx/client.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"

namespace vorn_native::bingx_client {

// A raw request's JSON body: None, or the bytes of one JSON text, read when
// the method is called.
struct JsonBody {
    std::optional<vorn::json::Value> value;
};

// Headers given as a dict, in name order.
struct Headers {
    vorn::HeaderList pairs;
};

}  // namespace vorn_native::bingx_client

namespace vorn_native {

template <>
struct Param<bingx_client::JsonBody> : Taken<bingx_client::JsonBody> {
    static std::optional<bingx_client::JsonBody> take(PyObject* o, const char* name, std::string_view) {
        auto bytes = arg_bytes(o, name);
        if (!bytes) return std::nullopt;
        auto parsed = parse_json_body(*bytes);
        if (!parsed) return std::nullopt;
        return bingx_client::JsonBody{std::move(*parsed)};
    }
};

template <>
struct Param<bingx_client::Headers> : Taken<bingx_client::Headers> {
    static std::optional<bingx_client::Headers> take(PyObject* o, const char* name, std::string_view) {
        auto map = arg_headers(o, name);
        if (!map) return std::nullopt;
        bingx_client::Headers out;
        for (auto& [k, v] : *map) out.pairs.emplace_back(k, std::move(v));
        return out;
    }
};

}  // namespace vorn_native

namespace vorn_native::bingx_client {
namespace {

using client_class::Op;
using vorn::exchanges::bingx::BingxClient;
using vorn::http::HttpMethod;
using vorn::http::HttpResponse;

using Class = client_class::Class<BingxClient, "BingxHttpClient">;

vorn::Result<BingxClient> make_client(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                      args::HttpTimeout timeout, std::optional<std::string> base_url) {
    return BingxClient::with_base_url(std::move(api_key), std::move(api_secret), timeout.value,
                                      base_url.value_or(std::string(vorn::exchanges::bingx::kDefaultBaseUrl)));
}

Op<HttpResponse> raw(BingxClient c, HttpMethod method, std::string path, vorn::Params params, bool is_signed,
                     Headers headers, JsonBody body) {
    co_return co_await c.request_raw(method, std::move(path), std::move(params), is_signed, std::move(headers.pairs),
                                     std::move(body.value));
}

Op<std::string> export_swap_income(BingxClient c, vorn::Params params) {
    co_return co_await c.export_swap_income(std::move(params));
}

PyObject* python_bytes(std::string&& bytes) {
    return PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
}

PyMethodDef methods[] = {
    VORN_CLIENT_CALL(Class, "export_swap_income", ", params=None", export_swap_income, python_bytes),
    VORN_SET_PRODUCT_TABLE(Class),
    VORN_CLIENT_CALL(Class, "request_raw_json",
                     ", method, path, params=None, signed=True, headers=None, json_body=None", raw,
                     python_json_http_response),
    VORN_NAMED_REQUESTS(Class),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return client_class::add_class<Class, "(api_key=None, api_secret=None, timeout=10.0, base_url=None)",
                                   make_client>(module, methods);
}

}  // namespace vorn_native::bingx_client
