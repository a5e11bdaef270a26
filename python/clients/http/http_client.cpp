// The generic HttpClient class: plain HTTPS requests with no signing and no
// status check, synchronous or awaitable.

#include "http/client.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"

namespace vorn_native::http_client {
namespace {

using vorn::http::AsyncHttpClient;
using vorn::http::BlockingHttpClient;
using vorn::http::HttpRequest;
using vorn::http::HttpResponse;

struct Client {
    AsyncHttpClient async_client;
    BlockingHttpClient blocking_client;
};
using Box = Boxed<Client>;

PyTypeObject* client_type();

PyObject* client_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"timeout", nullptr};
    double timeout = 10.0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|d:HttpClient", const_cast<char**>(kwlist), &timeout)) return nullptr;
    auto duration = positive_duration_from_secs("HTTP", timeout);
    if (!duration) return nullptr;
    auto async_client = AsyncHttpClient::create(*duration);
    if (!async_client) return to_py_runtime_error(async_client.error());
    auto blocking_client = BlockingHttpClient::create(*duration);
    if (!blocking_client) return to_py_runtime_error(blocking_client.error());
    return Box::create(type, Client{std::move(*async_client), std::move(*blocking_client)});
}

// request(method, base_url, path, query=None, headers=None, body=None)
std::optional<HttpRequest> request_from_args(const char* func, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[6];
    if (!parse_args(func, args, nargs, kwnames, {"method", "base_url", "path", "query", "headers", "body"}, 3, a))
        return std::nullopt;
    auto method_text = arg_str(a[0], "method");
    if (!method_text) return std::nullopt;
    auto base_url = arg_str(a[1], "base_url");
    if (!base_url) return std::nullopt;
    auto path = arg_str(a[2], "path");
    if (!path) return std::nullopt;
    auto query = arg_pairs(a[3], "query");
    if (!query) return std::nullopt;
    auto headers = arg_headers(a[4], "headers");
    if (!headers) return std::nullopt;
    auto body = arg_bytes(a[5], "body");
    if (!body) return std::nullopt;
    auto method = http_method(*method_text);
    if (!method) return std::nullopt;
    HttpRequest request(*method, std::move(*base_url), std::move(*path));
    request.query_pairs = std::move(*query);
    request.headers = std::move(*headers);
    if (*body) request.set_raw(std::move(**body));
    return request;
}

std::optional<Prepared<HttpResponse>> prepare(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                              PyObject* kwnames, bool is_async) {
    Client* c = Box::get(self);
    if (!c) {
        PyErr_SetString(PyExc_RuntimeError, "HttpClient is not initialised");
        return std::nullopt;
    }
    auto request = request_from_args(is_async ? "request_async" : "request", args, nargs, kwnames);
    if (!request) return std::nullopt;
    // Each form keeps its own pool: synchronous calls the blocking client's,
    // awaitables the asynchronous client's.
    const AsyncHttpClient& sender = is_async ? c->async_client : c->blocking_client.inner();
    return Prepared<HttpResponse>{sender.execute(std::move(*request)), sender.affinity()};
}

PyMethodDef methods[] = {
    VORN_DUAL_METHOD("request", "method, base_url, path, query=None, headers=None, body=None", prepare,
                     python_http_response),
    VORN_DUAL_METHOD("request_json", "method, base_url, path, query=None, headers=None, body=None", prepare,
                     python_json_http_response),
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject* client_type() {
    static PyTypeObject* type = nullptr;
    if (type) return type;
    type = [] {
        PyType_Slot slots[] = {
            {Py_tp_new, reinterpret_cast<void*>(&client_new)},
            {Py_tp_dealloc, reinterpret_cast<void*>(&Box::dealloc)},
            {Py_tp_methods, methods},
            {Py_tp_doc, const_cast<char*>(VORN_DOC("HttpClient", "(timeout=10.0)"))},
            {0, nullptr},
        };
        PyType_Spec spec = {"vorn._native.HttpClient", static_cast<int>(sizeof(Box)), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};
        return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    }();
    return type;
}

}  // namespace

bool register_module(PyObject* module) { return add_type(module, client_type()); }

}  // namespace vorn_native::http_client
