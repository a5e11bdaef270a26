// The generic HttpClient class: plain HTTPS requests with no signing and no
// status check, synchronous or awaitable (client_class.hpp).

#include "http/client.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"

namespace vorn_native::http_client {
namespace {

using vorn::http::AsyncHttpClient;
using vorn::http::BlockingHttpClient;
using vorn::http::HeaderMap;
using vorn::http::HttpMethod;
using vorn::http::HttpRequest;
using vorn::http::HttpResponse;

struct Clients {
    AsyncHttpClient async_client;
    BlockingHttpClient blocking_client;
};

struct Class : client_class::Class<Clients, "HttpClient"> {
    // Each form keeps its own pool: synchronous calls the blocking client's,
    // awaitables the asynchronous client's.
    static const AsyncHttpClient& sender(const State& s, bool is_async) noexcept {
        return is_async ? s.client.async_client : s.client.blocking_client.inner();
    }
};

vorn::Result<Clients> make_client(double timeout) {
    auto duration = positive_duration("HTTP", timeout);
    if (!duration) return vorn::fail(std::move(duration.error()));
    auto async_client = AsyncHttpClient::create(*duration);
    if (!async_client) return vorn::fail(std::move(async_client.error()));
    auto blocking_client = BlockingHttpClient::create(*duration);
    if (!blocking_client) return vorn::fail(std::move(blocking_client.error()));
    return Clients{std::move(*async_client), std::move(*blocking_client)};
}

client_class::Op<HttpResponse> send(const AsyncHttpClient& client, HttpMethod method, std::string base_url,
                                    std::string path, vorn::Params query, HeaderMap headers, Bytes body) {
    HttpRequest request(method, std::move(base_url), std::move(path));
    request.query_pairs = std::move(query);
    request.headers = std::move(headers);
    if (body.value) request.set_raw(std::move(*body.value));
    return client.execute(std::move(request));
}

#define VORN_REQUEST_SIG ", method, base_url, path, query=None, headers=None, body=None"

PyMethodDef methods[] = {
    VORN_CLIENT_CALL(Class, "request", VORN_REQUEST_SIG, send, python_http_response),
    VORN_CLIENT_CALL(Class, "request_json", VORN_REQUEST_SIG, send, python_json_http_response),
    VORN_END_METHODS,
};

PyTypeObject* client_type() {
    static PyTypeObject* type = client_class::new_type<Class, "(timeout=10.0)", make_client>(methods);
    return type;
}

}  // namespace

bool register_module(PyObject* module) { return add_type(module, client_type()); }

}  // namespace vorn_native::http_client
