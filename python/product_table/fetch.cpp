// fetch_product_table and fetch_product_table_async: the product table of
// one exchange or of all, fetched live, blocking or as an awaitable.

#include <chrono>
#include <optional>
#include <string>

#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/bridge.hpp"
#include "lib/convert.hpp"
#include "product_table/python_product_table.hpp"
#include "product_table_fetch/fetch.hpp"

namespace vorn_native::product_table {

namespace fetch = vorn::product_table::fetch;

// Maps the name through fetch::exchange_from_name. On failure it returns nullopt with a ValueError
// whose message is the error's display text, kept byte for byte by py_str; the ValueError is set
// only if that str could be made.
std::optional<vorn::exchange::Exchange> exchange_from_name(std::string_view name) {
    auto exchange = fetch::exchange_from_name(name);
    if (!exchange) {
        Ref message = Ref::steal(py_str(exchange.error().display()));
        if (message) PyErr_SetObject(PyExc_ValueError, message.get());
        return std::nullopt;
    }
    return *exchange;
}

namespace {

// The parsed arguments of one fetch. exchange stays empty when no name was given and is handed
// unchanged to fetch_product_rows; options start from the environment with the caller's time-out.
struct Call {
    std::optional<vorn::exchange::Exchange> exchange;
    fetch::FetchOptions options;
};

// exchange_name and timeout, checked in the documented order: the time-out
// first, then the name.
std::optional<Call> read_call(PyObject* name_arg, PyObject* timeout_arg) {
    // Set only for a non-None name. The str conversion runs here, ahead of the time-out, while the
    // look-up of the exchange waits until after it.
    std::optional<std::optional<std::string>> name;
    if (name_arg && name_arg != Py_None) {
        auto text = arg_str(name_arg, "exchange_name");
        if (!text) return std::nullopt;
        name.emplace(std::move(*text));
    }
    auto timeout = args::timeout_duration(timeout_arg, "HTTP");
    if (!timeout) return std::nullopt;
    Call call{std::nullopt, fetch::options_from_environment(*timeout)};
    // Reached only with a valid time-out, so a bad time-out is reported before an unknown exchange
    // name.
    if (name && *name) {
        auto exchange = exchange_from_name(**name);
        if (!exchange) return std::nullopt;
        call.exchange = *exchange;
    }
    return call;
}

// Awaits the rows and builds the ProductTable from them; a fetch error is passed on unchanged, and
// no table is built.
boost::asio::awaitable<vorn::Result<vorn::product_table::ProductTable>> fetch_table(Call call) {
    auto rows = co_await fetch::fetch_product_rows(call.exchange, std::move(call.options));
    if (!rows) co_return vorn::fail(std::move(rows.error()));
    co_return vorn::product_table::ProductTable(std::move(*rows));
}

// Both modes run the same coroutine and convert the table with wrap_table. The asynchronous mode
// hands it to run_async on the bridge runtime and returns an awaitable; the other blocks in
// run_sync until the table or an error is ready.
PyObject* run(Call call, bool asynchronous) {
    auto convert = [](vorn::product_table::ProductTable table) { return wrap_table(std::move(table)); };
    if (asynchronous) return run_async(fetch_table(std::move(call)), convert, bridge_runtime());
    return run_sync(fetch_table(std::move(call)), convert);
}

PyObject* fetch_product_table(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[2] = {nullptr, nullptr};
    // No argument is required; an omitted one stays nullptr in a, and read_call takes it as
    // absent.
    if (!parse_args("fetch_product_table", args, nargs, kwnames, {"exchange_name", "timeout"}, 0, a)) return nullptr;
    auto call = read_call(a[0], a[1]);
    return call ? run(std::move(*call), false) : nullptr;
}

PyObject* fetch_product_table_async(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[2] = {nullptr, nullptr};
    if (!parse_args("fetch_product_table_async", args, nargs, kwnames, {"exchange_name", "timeout"}, 0, a)) {
        return nullptr;
    }
    auto call = read_call(a[0], a[1]);
    return call ? run(std::move(*call), true) : nullptr;
}

// For the tests against simulated exchanges: the same fetch with the base
// URLs of some sources (a dict of source name to URL) and a whole-fetch
// deadline in seconds. Not part of the module's public names.
PyObject* fetch_product_table_at(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    if (!parse_args("_fetch_product_table_at", args, nargs, kwnames,
                    {"base_urls", "exchange_name", "timeout", "deadline", "asynchronous"}, 1, a)) {
        return nullptr;
    }
    // Checked before read_call, so a wrong base_urls type is reported ahead of any name or
    // time-out error.
    if (!PyDict_Check(a[0])) {
        PyErr_SetString(PyExc_TypeError, "argument 'base_urls': expected a dict of str to str");
        return nullptr;
    }
    auto call = read_call(a[1], a[2]);
    if (!call) return nullptr;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    // PyDict_Next lends key and value. The first non-str one returns its conversion error before
    // anything runs, and each assignment replaces any entry for the same source already in the
    // options.
    while (PyDict_Next(a[0], &pos, &key, &value)) {
        auto k = arg_str(key, "base_urls");
        if (!k) return nullptr;
        auto v = arg_str(value, "base_urls");
        if (!v) return nullptr;
        call->options.base_urls[*k] = *v;
    }
    // Without a deadline, options.deadline keeps the value that options_from_environment gave it.
    if (a[3] && a[3] != Py_None) {
        auto deadline = args::timeout_duration(a[3], "Fetch");
        if (!deadline) return nullptr;
        call->options.deadline = *deadline;
    }
    auto asynchronous = arg_bool(a[4], "asynchronous", false);
    // An empty optional here means the conversion of asynchronous failed.
    if (!asynchronous) return nullptr;
    return run(std::move(*call), *asynchronous);
}

PyMethodDef functions[] = {
    {"fetch_product_table", VORN_FASTCALL(&fetch_product_table), METH_FASTCALL | METH_KEYWORDS,
     VORN_DOC("fetch_product_table", "(exchange_name=None, timeout=10.0)")},
    {"fetch_product_table_async", VORN_FASTCALL(&fetch_product_table_async), METH_FASTCALL | METH_KEYWORDS,
     VORN_DOC("fetch_product_table_async", "(exchange_name=None, timeout=10.0)")},
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef hidden_at = {"_fetch_product_table_at", VORN_FASTCALL(&fetch_product_table_at),
                         METH_FASTCALL | METH_KEYWORDS,
                         VORN_DOC("_fetch_product_table_at",
                                  "(base_urls, exchange_name=None, timeout=10.0, deadline=None, asynchronous=False)")};

}  // namespace

bool register_fetch(PyObject* module) {
    if (!add_functions(module, functions)) return false;
    Ref modname = Ref::steal(PyModule_GetNameObject(module));
    if (!modname) return false;
    // The hidden function is made apart from the public table, with the module's name as its
    // __module__. PyModule_AddObjectRef takes its own reference, and fn drops the one made here.
    Ref fn = Ref::steal(PyCMethod_New(&hidden_at, nullptr, modname.get(), nullptr));
    return fn && PyModule_AddObjectRef(module, hidden_at.ml_name, fn.get()) == 0;
}

}  // namespace vorn_native::product_table
