#pragma once
// The Python HTTP client classes. A client class is its constructor and a
// table of rows; each row names a method's text signature and the C++ call it
// runs, and yields the synchronous method and its `_async` twin:
//
//   using Class = client_class::Class<OkxClient, "OkxHttpClient">;
//
//   // The call: the client (a copy: the operation outlives the Python call)
//   // and the method's parameters, in order, each read by Param<T>.
//   Op<HttpResponse> raw(OkxClient c, HttpMethod method, std::string path, Params params,
//                        Bytes body, bool is_signed) {
//       co_return co_await c.request_raw(method, std::move(path), ...);
//   }
//
//   PyMethodDef methods[] = {
//       VORN_CLIENT_CALL(Class, "request_raw_json", ", method, path, params=None, body=None, signed=True",
//                        raw, python_json_http_response),
//       VORN_NAMED_REQUESTS(Class),
//       VORN_SET_PRODUCT_TABLE(Class),
//       VORN_END_METHODS,
//   };
//   // The constructor: its signature once, its arguments read as a row's (constructor.hpp).
//   Result<OkxClient> make(std::optional<std::string> api_key, ..., args::HttpTimeout timeout, ...);
//   client_class::add_class<Class, "(api_key=None, ..., timeout=10.0, base_url=None)", make>(module, methods);
//
// Both forms read the arguments under the interpreter lock and run on the
// worker that drives the client's connection pool (pool_worker). The
// synchronous form counts itself as a borrow of the object for the whole
// call (set_product_table refuses to run meanwhile) and waits with the lock
// released; the `_async` form hands the operation to the asyncio bridge.
// (The borrow starts once the arguments are read: until the call releases
// the interpreter lock, nothing else can run set_product_table.)

#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "error/error.hpp"
#include "kit/exchange_http_client.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/bridge.hpp"
#include "lib/constructor.hpp"
#include "lib/convert.hpp"
#include "lib/py.hpp"

namespace vorn_native::client_class {

// What a row's call returns: the operation, not yet started.
template <class T>
using Op = boost::asio::awaitable<vorn::Result<T>>;

template <class Client>
struct State {
    explicit State(Client c) : client(std::move(c)) {}
    Client client;
    // Synchronous calls in flight; set_product_table refuses to run meanwhile.
    std::atomic<int> borrows{0};
};

// Counts one synchronous call for as long as it lives.
template <class Client>
class SyncBorrow {
public:
    explicit SyncBorrow(State<Client>* s) noexcept : s_(s) { s_->borrows.fetch_add(1); }
    ~SyncBorrow() { s_->borrows.fetch_sub(1); }
    SyncBorrow(const SyncBorrow&) = delete;
    SyncBorrow& operator=(const SyncBorrow&) = delete;

private:
    State<Client>* s_;
};

// A Python client class over `Client`, named `Name` (the class name of the
// error texts). `sender` is the client a call of either form runs on; a
// class that keeps one per form (HttpClient) hides it.
template <class Client, Text Name>
struct Class {
    using client_type = Client;
    using State = client_class::State<Client>;
    using Box = Boxed<State>;
    static constexpr auto py_name = Name;
    static constexpr const char* name = Name.value;

    // A new object of `type` holding `client`.
    static PyObject* create(PyTypeObject* type, Client client) { return Box::create(type, std::move(client)); }

    // The object's state, or RuntimeError "{name} is not initialised".
    static State* state(PyObject* self) {
        State* s = Box::get(self);
        if (!s) PyErr_Format(PyExc_RuntimeError, "%s is not initialised", name);
        return s;
    }
    static const Client& sender(const State& s, bool /*is_async*/) noexcept { return s.client; }
};

// The type object of a client class whose constructor `Make` reads the
// arguments of the text signature `Sig` (constructor.hpp).
template <class C, Text Sig, auto Make>
PyTypeObject* new_type(PyMethodDef* methods) {
    return new_class<C, Sig, Make>(methods);
}

// add_class<C, Sig, Make>(module, methods) adds the class to the module (constructor.hpp).
using vorn_native::add_class;

// The operation of one call of `Fn` with the arguments of the method `func`,
// or nullopt with the Python error set.
template <Text Sig, auto Fn, class Sender>
auto prepare(const char* func, const Sender& sender, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
    -> std::optional<ResultOf<Fn>> {
    auto values = read_args<Sig>(func, ArgsOf<Fn>{}, args, nargs, kwnames);
    if (!values) return std::nullopt;
    return apply_call<Fn>(sender, std::move(*values));
}

template <class C, Text Func, Text Sig, auto Fn, auto Convert>
PyObject* sync_form(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto* s = C::state(self);
    if (!s) return nullptr;
    const auto& sender = C::sender(*s, false);
    auto op = prepare<Sig, Fn>(Func.value, sender, args, nargs, kwnames);
    if (!op) return nullptr;
    SyncBorrow<typename C::client_type> borrow(s);
    return run_sync(std::move(*op), Convert, sender.affinity());
}

template <class C, Text Func, Text Sig, auto Fn, auto Convert>
PyObject* async_form(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto* s = C::state(self);
    if (!s) return nullptr;
    const auto& sender = C::sender(*s, true);
    auto op = prepare<Sig, Fn>(Func.value, sender, args, nargs, kwnames);
    if (!op) return nullptr;
    return run_async(std::move(*op), Convert, pool_worker(sender.affinity()));
}

// ---- the operations every exchange client offers ----

template <class Client>
Op<vorn::exchange::ValidatedResponse> public_request(Client c, std::string method_name, vorn::Params params) {
    co_return co_await c.public_request(std::move(method_name), std::move(params));
}

template <class Client>
Op<vorn::exchange::ValidatedResponse> private_request(Client c, std::string method_name, vorn::Params params) {
    co_return co_await c.private_request(std::move(method_name), std::move(params));
}

// set_product_table(table): the client's copies made from now on map symbols
// through a copy of `table`. RuntimeError "Already borrowed" while a
// synchronous call is in flight.
template <class C>
PyObject* set_product_table(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto* s = C::state(self);
    if (!s) return nullptr;
    const vorn::product_table::ProductTable* table = args::product_table_arg(args, nargs, kwnames);
    if (!table) return nullptr;
    if (s->borrows.load() != 0) return raise(PyExc_RuntimeError, "Already borrowed");
    s->client.set_product_table(table->clone());
    Py_RETURN_NONE;
}

}  // namespace vorn_native::client_class

// Two method-table rows of class C: name(sig) and name_async(sig), both
// running `fn` (see the top of this file); `convert` makes the Python result.
#define VORN_CLIENT_CALL(C, name, sig, fn, convert)                                                            \
    {name,                                                                                                     \
     VORN_FASTCALL((&::vorn_native::client_class::sync_form<C, name, sig, fn, convert>)),                      \
     METH_FASTCALL | METH_KEYWORDS, VORN_DOC(name, "($self" sig ")")},                                         \
    {name "_async",                                                                                            \
     VORN_FASTCALL((&::vorn_native::client_class::async_form<C, name "_async", sig, fn, convert>)),            \
     METH_FASTCALL | METH_KEYWORDS, VORN_DOC(name "_async", "($self" sig ")")}

// public_request_json(method_name, params=None) and private_request_json,
// each with its _async twin: the named operations of the exchange, answered
// with (status, headers, data).
#define VORN_NAMED_REQUESTS(C)                                                                                 \
    VORN_CLIENT_CALL(C, "public_request_json", ", method_name, params=None",                                   \
                     ::vorn_native::client_class::public_request<C::client_type>,                              \
                     ::vorn_native::python_validated_json_response),                                           \
    VORN_CLIENT_CALL(C, "private_request_json", ", method_name, params=None",                                  \
                     ::vorn_native::client_class::private_request<C::client_type>,                             \
                     ::vorn_native::python_validated_json_response)

#define VORN_SET_PRODUCT_TABLE(C)                                                                              \
    {"set_product_table", VORN_FASTCALL((&::vorn_native::client_class::set_product_table<C>)),                 \
     METH_FASTCALL | METH_KEYWORDS, VORN_DOC("set_product_table", "($self, table)")}
