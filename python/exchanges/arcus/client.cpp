// The ArcusHttpClient class: named Arcus perpetuals operations, synchronous
// or awaitable (client_class.hpp), and the signing of socket trading frames,
// over one ArcusClient. Every call works on its own copy of the client.

#include <cstdint>

#include "exchanges/arcus/client.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"

namespace vorn_native::arcus_client {
namespace {

using client_class::Op;
using vorn::exchanges::arcus::ArcusClient;

using Class = client_class::Class<ArcusClient, "ArcusHttpClient">;

PyObject* client_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"api_key", "api_secret", "address", "account_index", "testnet",
                                   "timeout", "base_url", nullptr};
    PyObject *key_o = nullptr, *secret_o = nullptr, *address_o = nullptr, *index_o = nullptr, *testnet_o = nullptr,
             *timeout_o = nullptr, *url_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOOOOO:ArcusHttpClient", const_cast<char**>(kwlist), &key_o,
                                     &secret_o, &address_o, &index_o, &testnet_o, &timeout_o, &url_o))
        return nullptr;
    auto key = arg_opt_str(key_o, "api_key");
    if (!key) return nullptr;
    auto secret = arg_opt_str(secret_o, "api_secret");
    if (!secret) return nullptr;
    auto address = arg_opt_str(address_o, "address");
    if (!address) return nullptr;
    std::uint64_t index = 0;
    if (index_o) {
        auto v = arg_u64(index_o, "account_index");
        if (!v) return nullptr;
        if (*v > 255) {
            PyErr_SetString(PyExc_OverflowError, "argument 'account_index': out of range integral type conversion attempted");
            return nullptr;
        }
        index = *v;
    }
    auto testnet = arg_bool(testnet_o, "testnet", false);
    if (!testnet) return nullptr;
    auto seconds = args::timeout_secs(timeout_o);
    if (!seconds) return nullptr;
    auto base_url = arg_opt_str(url_o, "base_url");
    if (!base_url) return nullptr;
    auto duration = positive_duration_from_secs("HTTP", *seconds);
    if (!duration) return nullptr;
    auto client = ArcusClient::create(std::move(*key), std::move(*secret), std::move(*address),
                                      static_cast<std::uint8_t>(index), *testnet, *duration);
    if (!client) return to_py_runtime_error(client.error());
    if (*base_url) {
        client = ArcusClient::with_base_url(std::move(*client), std::move(**base_url));
        if (!client) return to_py_runtime_error(client.error());
    }
    return Class::Box::create(type, std::move(*client));
}

Op<vorn::json::Value> sign_frame(ArcusClient c, std::uint64_t id, std::string method_name, vorn::Params params) {
    co_return co_await c.sign_websocket_request(id, std::move(method_name), std::move(params));
}

PyObject* frame_text(vorn::json::Value&& frame) {
    const std::string text = frame.dump();
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyMethodDef methods[] = {
    VORN_NAMED_REQUESTS(Class),
    VORN_CLIENT_CALL(Class, "sign_websocket_request", ", id, method_name, params", sign_frame, frame_text),
    VORN_END_METHODS,
};

PyTypeObject* client_type() {
    static PyTypeObject* type = client_class::new_type<Class>(
        "vorn._native.ArcusHttpClient", &client_new, methods,
        VORN_DOC("ArcusHttpClient",
                 "(api_key=None, api_secret=None, address=None, account_index=0, testnet=False, timeout=10.0, "
                 "base_url=None)"));
    return type;
}

}  // namespace

bool register_module(PyObject* module) { return add_type(module, client_type()); }

}  // namespace vorn_native::arcus_client
