// The BackpackHttpClient class: named Backpack operations and raw requests
// whose signing inputs the caller gives, each synchronous or awaitable
// (client_class.hpp), over one BackpackClient. Every call works on its own
// copy of the client (copies share the connection pool and the product table).

#include <cstdint>

#include "exchanges/backpack/client.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"

namespace vorn_native::backpack_client {

// The groups a raw request's signature covers: None, or a sequence of
// sequences of (str, str) tuples; a str is refused at either level.
struct SignaturePayload {
    std::optional<vorn::exchanges::backpack::Groups> groups;
};

}  // namespace vorn_native::backpack_client

namespace vorn_native {

template <>
struct Param<backpack_client::SignaturePayload> : Taken<backpack_client::SignaturePayload> {
    static std::optional<backpack_client::SignaturePayload> take(PyObject* o, const char* name, std::string_view) {
        backpack_client::SignaturePayload out;
        if (!o || o == Py_None) return out;
        auto refuse = [&]() -> std::optional<backpack_client::SignaturePayload> {
            PyErr_Format(PyExc_TypeError, "argument '%s': expected a sequence of sequences of (str, str) pairs, got %s",
                         name, Py_TYPE(o)->tp_name);
            return std::nullopt;
        };
        if (PyUnicode_Check(o) || PyBytes_Check(o) || !PySequence_Check(o)) return refuse();
        Ref seq = Ref::steal(PySequence_Fast(o, "expected a sequence"));
        if (!seq) return std::nullopt;
        vorn::exchanges::backpack::Groups groups;
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject* item = PySequence_Fast_GET_ITEM(seq.get(), i);
            if (item == Py_None || PyUnicode_Check(item)) return refuse();
            auto pairs = arg_pairs(item, name);
            if (!pairs) return std::nullopt;
            groups.push_back(std::move(*pairs));
        }
        out.groups = std::move(groups);
        return out;
    }
};

}  // namespace vorn_native

namespace vorn_native::backpack_client {
namespace {

using client_class::Op;
using vorn::exchanges::backpack::BackpackClient;
using vorn::http::HttpMethod;
using vorn::http::HttpResponse;

using Class = client_class::Class<BackpackClient, "BackpackHttpClient">;

vorn::Result<BackpackClient> make_client(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                         std::uint64_t window, args::HttpTimeout timeout,
                                         std::optional<std::string> base_url) {
    return BackpackClient::with_base_url(std::move(api_key), std::move(api_secret), window, timeout.value,
                                         base_url.value_or(std::string(vorn::exchanges::backpack::kDefaultBaseUrl)));
}

Op<HttpResponse> raw(BackpackClient c, HttpMethod method, std::string path, vorn::Params params, Bytes body,
                     bool is_signed, std::optional<std::string> instruction, SignaturePayload payload,
                     vorn::http::HeaderMap headers) {
    co_return co_await c.request_raw(method, std::move(path), std::move(params), std::move(body.value), is_signed,
                                     std::move(instruction), std::move(payload.groups), std::move(headers));
}

PyMethodDef methods[] = {
    VORN_SET_PRODUCT_TABLE(Class),
    VORN_CLIENT_CALL(Class, "request_raw_json",
                     ", method, path, params=None, body=None, signed=False, instruction=None, "
                     "signature_payload=None, headers=None",
                     raw, python_json_http_response),
    VORN_NAMED_REQUESTS(Class),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return client_class::add_class<Class, "(api_key=None, api_secret=None, window=5000, timeout=10.0, base_url=None)",
                                   make_client>(module, methods);
}

}  // namespace vorn_native::backpack_client
