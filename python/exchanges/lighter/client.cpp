// The LighterCredentials and LighterHttpClient classes. The HTTP class runs
// named Lighter operations, raw requests and transaction signing, each
// synchronous or awaitable (client_class.hpp), over one LighterClient; every
// call works on its own copy of the client (copies share the connection pool
// and the product table). LighterCredentials checks one account's identity
// and never shows its key.

#include <cstdint>
#include <optional>
#include <string>

#include "exchanges/lighter/auth_token.hpp"
#include "exchanges/lighter/client.hpp"
#include "exchanges/lighter/credentials.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"

namespace vorn_native {

// The body kind of a raw Lighter request: "json" or "form" in any letter case.
struct LighterContentType {
    bool json = true;
};

template <>
struct Param<LighterContentType> : TextTaken {
    static std::optional<LighterContentType> finish(std::string&& text) {
        std::string lowered = text;
        for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lowered == "json") return LighterContentType{true};
        if (lowered == "form") return LighterContentType{false};
        raise(PyExc_ValueError, "unsupported Lighter content type: " + text);
        return std::nullopt;
    }
};

// A LighterNetwork from its name; ValueError "unsupported Lighter network: {}".
std::optional<vorn::exchanges::lighter::LighterNetwork> lighter_network(std::string_view text) {
    auto network = vorn::exchanges::lighter::network_from_str(text);
    if (!network) {
        to_py_value_error(network.error());
        return std::nullopt;
    }
    return *network;
}

// A network name, checked once every argument is taken; absent: the quoted
// default.
template <>
struct Param<vorn::exchanges::lighter::LighterNetwork> : TextTaken {
    static auto finish(std::string&& text) { return lighter_network(text); }
};

namespace lighter_client {
namespace {

using client_class::Op;
using vorn::Result;
using vorn::exchanges::lighter::ClientCredentials;
using vorn::exchanges::lighter::LighterClient;
using vorn::exchanges::lighter::LighterCredentials;
using vorn::exchanges::lighter::LighterNetwork;
using vorn::exchanges::lighter::LighterSignedTransaction;
using vorn::http::HeaderMap;
using vorn::http::HttpMethod;
using vorn::http::HttpResponse;

// ---- LighterCredentials ------------------------------------------------------

using CredentialsBox = Boxed<LighterCredentials>;

struct CredentialsClass {
    using Box = CredentialsBox;
    static constexpr auto py_name = Text("LighterCredentials");
    static PyObject* create(PyTypeObject* type, LighterCredentials c) { return Box::create(type, std::move(c)); }
};

PyTypeObject* credentials_type();

Result<LighterCredentials> make_credentials(std::uint64_t account_index, std::uint64_t api_key_index,
                                            std::string api_private_key) {
    return as_value_error(LighterCredentials::create(account_index, api_key_index, std::move(api_private_key)));
}

PyObject* credentials_from_env(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1] = {nullptr};
    if (!parse_args("from_env", args, nargs, kwnames, {"network"}, 0, a)) return nullptr;
    auto name = arg_str_or(a[0], "network", "mainnet");
    if (!name) return nullptr;
    auto network = lighter_network(*name);
    if (!network) return nullptr;
    auto credentials = LighterCredentials::from_env(*network);
    if (!credentials) return to_py_value_error(credentials.error());
    return CredentialsBox::create(credentials_type(), std::move(*credentials));
}

const LighterCredentials* credentials_of(PyObject* self) {
    const LighterCredentials* c = CredentialsBox::get(self);
    if (!c) PyErr_SetString(PyExc_RuntimeError, "LighterCredentials is not initialised");
    return c;
}

PyObject* credentials_account_index(PyObject* self, void*) {
    const auto* c = credentials_of(self);
    return c ? PyLong_FromUnsignedLongLong(c->account_index) : nullptr;
}
PyObject* credentials_api_key_index(PyObject* self, void*) {
    const auto* c = credentials_of(self);
    return c ? PyLong_FromUnsignedLongLong(c->api_key_index) : nullptr;
}
PyObject* credentials_api_private_key(PyObject* self, void*) {
    const auto* c = credentials_of(self);
    return c ? py_str(c->api_private_key) : nullptr;
}

// The key is never part of the text form.
PyObject* credentials_repr(PyObject* self) {
    const auto* c = credentials_of(self);
    if (!c) return nullptr;
    return py_str("LighterCredentials(account_index=" + std::to_string(c->account_index) +
                  ", api_key_index=" + std::to_string(c->api_key_index) + ", api_private_key='[REDACTED]')");
}

PyGetSetDef credentials_getset[] = {
    {"account_index", credentials_account_index, nullptr, nullptr, nullptr},
    {"api_key_index", credentials_api_key_index, nullptr, nullptr, nullptr},
    {"api_private_key", credentials_api_private_key, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef credentials_methods[] = {
    {"from_env", VORN_FASTCALL(&credentials_from_env), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     VORN_DOC("from_env", "(network=\"mainnet\")")},
    VORN_END_METHODS,
};

PyTypeObject* credentials_type() {
    static PyTypeObject* type = new_class<CredentialsClass, "(account_index, api_key_index, api_private_key)",
                                          make_credentials>(
        credentials_methods, {{Py_tp_getset, credentials_getset}, {Py_tp_repr, reinterpret_cast<void*>(&credentials_repr)}});
    return type;
}

// ---- LighterHttpClient -------------------------------------------------------

using Class = client_class::Class<LighterClient, "LighterHttpClient">;

PyTypeObject* client_type();

Result<LighterClient> make_client(args::HttpTimeout timeout, std::optional<std::string> base_url,
                                  std::optional<std::uint64_t> account_index,
                                  std::optional<std::uint64_t> api_key_index,
                                  std::optional<std::string> api_private_key, LighterNetwork network,
                                  std::optional<std::uint64_t> chain_id, std::optional<std::string> explorer_base_url) {
    ClientCredentials credentials{account_index, api_key_index, std::move(api_private_key)};
    Result<LighterClient> client = vorn::fail_message("");
    if (!base_url) {
        if (chain_id) return vorn::fail_message("Lighter chain_id is only valid with a custom base_url.");
        client = LighterClient::with_network_and_credentials(timeout.value, network, std::move(credentials));
    } else if (chain_id) {
        client = LighterClient::with_base_url_credentials_and_chain_id(timeout.value, std::move(*base_url), *chain_id,
                                                                       std::move(credentials));
    } else {
        client = LighterClient::with_base_url_and_credentials(timeout.value, std::move(*base_url),
                                                              std::move(credentials));
    }
    if (!client || !explorer_base_url) return client;
    return as_value_error(LighterClient::with_explorer_base_url(std::move(*client), std::move(*explorer_base_url)));
}

PyObject* client_from_env(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[2] = {nullptr, nullptr};
    if (!parse_args("from_env", args, nargs, kwnames, {"timeout", "network"}, 0, a)) return nullptr;
    auto seconds = args::timeout_secs(a[0]);
    if (!seconds) return nullptr;
    auto network_name = arg_str_or(a[1], "network", "mainnet");
    if (!network_name) return nullptr;
    auto duration = positive_duration_from_secs("HTTP", *seconds);
    if (!duration) return nullptr;
    auto network = lighter_network(*network_name);
    if (!network) return nullptr;
    auto client = LighterClient::with_env_credentials(*duration, *network);
    if (!client) return to_py_runtime_error(client.error());
    return Class::Box::create(client_type(), std::move(*client));
}

PyObject* client_network(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (!parse_args("network", args, nargs, kwnames, nullptr, 0, 0, nullptr)) return nullptr;
    auto* s = Class::state(self);
    if (!s) return nullptr;
    if (!s->client.network()) Py_RETURN_NONE;
    return py_str(std::string(vorn::exchanges::lighter::profile(*s->client.network()).name));
}

PyObject* client_base_url(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (!parse_args("base_url", args, nargs, kwnames, nullptr, 0, 0, nullptr)) return nullptr;
    auto* s = Class::state(self);
    if (!s) return nullptr;
    return py_str(s->client.base_url());
}

PyObject* client_chain_id(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (!parse_args("chain_id", args, nargs, kwnames, nullptr, 0, 0, nullptr)) return nullptr;
    auto* s = Class::state(self);
    if (!s) return nullptr;
    if (!s->client.chain_id()) Py_RETURN_NONE;
    return PyLong_FromUnsignedLongLong(*s->client.chain_id());
}

Op<HttpResponse> raw(LighterClient c, HttpMethod method, std::string path, vorn::Params params, vorn::Params body,
                     bool is_signed, HeaderMap headers, LighterContentType content_type) {
    co_return co_await c.request_raw(method, std::move(path), std::move(params), std::move(body), is_signed,
                                     std::move(headers), content_type.json);
}

Op<LighterSignedTransaction> sign(LighterClient c, std::string method_name, vorn::Params params) {
    co_return co_await c.sign_request(std::move(method_name), std::move(params));
}

// (tx_type, tx_info, tx_hash, None).
PyObject* signed_tuple(LighterSignedTransaction&& tx) {
    Ref type = Ref::steal(PyLong_FromUnsignedLongLong(tx.tx_type));
    Ref info = Ref::steal(py_str(tx.tx_info));
    Ref hash = Ref::steal(py_str(tx.tx_hash));
    if (!type || !info || !hash) return nullptr;
    return PyTuple_Pack(4, type.get(), info.get(), hash.get(), Py_None);
}

Op<std::string> token_async(LighterClient c, std::optional<std::uint64_t> deadline,
                            std::optional<std::uint64_t> key_index) {
    co_return lighter_auth::token(c, deadline, key_index);
}

PyObject* text_result(std::string&& text) { return py_str(text); }

// create_auth_token(deadline=None, api_key_index=None): made at once, with
// the interpreter lock held (no network).
PyObject* create_auth_token(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto* s = Class::state(self);
    if (!s) return nullptr;
    auto a = lighter_auth::token_args(args, nargs, kwnames);
    if (!a) return nullptr;
    auto token = lighter_auth::token(s->client, a->deadline, a->key_index);
    if (!token) return to_py_runtime_error(token.error());
    return py_str(*token);
}

Op<std::optional<std::string>> check(LighterClient c) { co_return co_await c.check_client(); }

PyObject* problem_result(std::optional<std::string>&& problem) {
    if (!problem) Py_RETURN_NONE;
    return py_str(*problem);
}

PyMethodDef methods[] = {
    {"from_env", VORN_FASTCALL(&client_from_env), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     VORN_DOC("from_env", "(timeout=10.0, network=\"mainnet\")")},
    VORN_METHOD("network", client_network, ""),
    VORN_METHOD("base_url", client_base_url, ""),
    VORN_METHOD("chain_id", client_chain_id, ""),
    VORN_SET_PRODUCT_TABLE(Class),
    VORN_CLIENT_CALL(Class, "request_raw_json",
                     ", method, path, params=None, body=None, signed=False, headers=None, content_type=\"json\"", raw,
                     python_json_http_response),
    VORN_CLIENT_CALL(Class, "sign_request", ", method_name, params=None", sign, signed_tuple),
    VORN_METHOD("create_auth_token", create_auth_token, ", deadline=None, api_key_index=None"),
    {"create_auth_token_async",
     VORN_FASTCALL((&client_class::async_form<Class, "create_auth_token_async", ", deadline=None, api_key_index=None",
                                              token_async, text_result>)),
     METH_FASTCALL | METH_KEYWORDS, VORN_DOC("create_auth_token_async", "($self, deadline=None, api_key_index=None)")},
    VORN_CLIENT_CALL(Class, "check_client", "", check, problem_result),
    VORN_NAMED_REQUESTS(Class),
    VORN_END_METHODS,
};

PyTypeObject* client_type() {
    static PyTypeObject* type = client_class::new_type<
        Class,
        "(timeout=10.0, base_url=None, account_index=None, api_key_index=None, api_private_key=None, "
        "network=\"mainnet\", chain_id=None, explorer_base_url=None)",
        make_client>(methods);
    return type;
}

}  // namespace

bool register_module(PyObject* module) {
    PyTypeObject* credentials = credentials_type();
    if (!credentials || !add_type(module, credentials)) return false;
    PyTypeObject* client = client_type();
    return client && add_type(module, client);
}

}  // namespace lighter_client
}  // namespace vorn_native
