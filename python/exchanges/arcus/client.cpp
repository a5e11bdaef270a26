// The ArcusHttpClient class: named Arcus perpetuals operations, synchronous
// or awaitable (client_class.hpp), and the signing of socket trading frames,
// over one ArcusClient; and the ArcusSpotHttpClient class: the swap router,
// wallet queries and signed quotes over one ArcusSpotClient. Every call works
// on its own copy of the client.

#include <cstdint>

#include "exchanges/arcus/client.hpp"
#include "exchanges/arcus/spot.hpp"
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

vorn::Result<ArcusClient> make_client(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                      std::optional<std::string> address, std::uint8_t account_index, bool testnet,
                                      args::HttpTimeout timeout, std::optional<std::string> base_url) {
    auto client = ArcusClient::create(std::move(api_key), std::move(api_secret), std::move(address), account_index,
                                      testnet, timeout.value);
    if (client && base_url) client = ArcusClient::with_base_url(std::move(*client), std::move(*base_url));
    return client;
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

// --- ArcusSpotHttpClient ----------------------------------------------------

using vorn::exchanges::arcus::spot::ArcusSpotClient;
using Spot = client_class::Class<ArcusSpotClient, "ArcusSpotHttpClient">;

vorn::Result<ArcusSpotClient> make_spot(std::optional<std::string> api_key, bool testnet, args::HttpTimeout timeout,
                                        std::optional<std::string> base_url,
                                        std::optional<std::string> wallet_address,
                                        std::optional<std::string> rpc_url) {
    auto client = ArcusSpotClient::create(std::move(api_key), testnet, timeout.value);
    if (client && base_url) client = ArcusSpotClient::with_base_url(std::move(*client), *base_url);
    if (client && wallet_address)
        client = ArcusSpotClient::with_wallet_address(std::move(*client), std::move(*wallet_address));
    if (client && rpc_url) client = ArcusSpotClient::with_rpc_url(std::move(*client), std::move(*rpc_url));
    return client;
}

// build_signed_quote_json: local, under the interpreter lock.
PyObject* build_signed_quote(PyObject* self, PyObject* args, PyObject* kwargs) {
    auto* s = Spot::state(self);
    if (!s) return nullptr;
    static const char* kwlist[] = {"quote_json", "taker", "signature", "permits_json", "route_tag",
                                   "builder_fee_bps", nullptr};
    PyObject *quote_o = nullptr, *taker_o = nullptr, *signature_o = nullptr, *permits_o = nullptr,
             *tag_o = nullptr, *fee_o = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO|OOO:build_signed_quote_json", const_cast<char**>(kwlist),
                                     &quote_o, &taker_o, &signature_o, &permits_o, &tag_o, &fee_o))
        return nullptr;
    auto quote_text = arg_str(quote_o, "quote_json");
    if (!quote_text) return nullptr;
    auto taker = arg_str(taker_o, "taker");
    if (!taker) return nullptr;
    auto signature = arg_str(signature_o, "signature");
    if (!signature) return nullptr;
    auto permits_text = arg_opt_str(permits_o, "permits_json");
    if (!permits_text) return nullptr;
    auto tag = arg_opt_str(tag_o, "route_tag");
    if (!tag) return nullptr;
    std::optional<std::uint16_t> fee;
    if (fee_o && fee_o != Py_None) {
        auto v = arg_u64(fee_o, "builder_fee_bps");
        if (!v) return nullptr;
        if (*v > 65535) {
            PyErr_SetString(PyExc_OverflowError, "argument 'builder_fee_bps': out of range integral type conversion attempted");
            return nullptr;
        }
        fee = static_cast<std::uint16_t>(*v);
    }
    auto quote = vorn::json::parse_raw(*quote_text);
    if (!quote) return PyErr_Format(PyExc_ValueError, "invalid Arcus quote JSON: %s", quote.error().c_str());
    std::optional<vorn::json::Value> permits;
    if (*permits_text) {
        auto parsed = vorn::json::parse_raw(**permits_text);
        if (!parsed) return PyErr_Format(PyExc_ValueError, "invalid Arcus permits JSON: %s", parsed.error().c_str());
        permits = std::move(*parsed);
    }
    auto built = s->client.build_signed_quote_with_fee(std::move(*quote), *taker, *signature, std::move(permits),
                                                       std::move(*tag), fee);
    if (!built) return to_py_runtime_error(built.error());
    return json_value_to_py(*built);
}

PyMethodDef spot_methods[] = {
    VORN_NAMED_REQUESTS(Spot),
    {"build_signed_quote_json", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&build_signed_quote)),
     METH_VARARGS | METH_KEYWORDS,
     VORN_DOC("build_signed_quote_json",
              "($self, quote_json, taker, signature, permits_json=None, route_tag=None, builder_fee_bps=None)")},
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return client_class::add_class<Class,
                                   "(api_key=None, api_secret=None, address=None, account_index=0, testnet=False, "
                                   "timeout=10.0, base_url=None)",
                                   make_client>(module, methods) &&
           client_class::add_class<Spot,
                                   "(api_key=None, testnet=False, timeout=10.0, base_url=None, wallet_address=None, "
                                   "rpc_url=None)",
                                   make_spot>(module, spot_methods);
}

}  // namespace vorn_native::arcus_client
