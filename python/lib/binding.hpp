#pragma once
// Declaring Python classes, methods and functions.
//
// Every class, method and function carries a docstring of its name and text
// signature followed by "\n--\n\n", so that inspect.signature works:
//   VORN_DOC("request", "($self, method, base_url, path, query=None)")
//
// A request method is declared once and yields its synchronous form and its
// `_async` twin (VORN_DUAL_METHOD): the preparer converts the arguments under
// the interpreter lock and returns the C++ operation (with copies of whatever
// it needs); the converter turns its value into the Python result.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "error/error.hpp"
#include "http/message.hpp"
#include "lib/bridge.hpp"
#include "lib/py.hpp"

namespace vorn_native {

#define VORN_DOC(name, sig) name sig "\n--\n\n"

// Fast-call arguments matched to parameter names: positional first, then
// keywords. Missing optional arguments stay nullptr. Sets TypeError and
// returns false on an unknown keyword, a duplicate, too many positionals or a
// missing required argument.
bool parse_args(const char* func, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                std::initializer_list<const char*> names, std::size_t required, PyObject** out);

// Argument converters: set TypeError naming the argument and return empty on
// a wrong type.
std::optional<std::string> arg_str(PyObject* o, const char* name);
// None (or a missing argument) or a str.
std::optional<std::optional<std::string>> arg_opt_str(PyObject* o, const char* name);
std::optional<double> arg_f64(PyObject* o, const char* name);
// A bool; `fallback` for a missing argument (None is refused).
std::optional<bool> arg_bool(PyObject* o, const char* name, bool fallback);
// An int from 0 to 2**64-1; OverflowError outside that range.
std::optional<std::uint64_t> arg_u64(PyObject* o, const char* name);
// None or a sequence (list or tuple) of (str, str) pairs; a str is refused.
std::optional<vorn::Params> arg_pairs(PyObject* o, const char* name);
// None or a dict of str to str.
std::optional<vorn::http::HeaderMap> arg_headers(PyObject* o, const char* name);
// None or bytes-like / a sequence of ints 0..255; a str is refused.
std::optional<std::optional<std::string>> arg_bytes(PyObject* o, const char* name);

// Adds a class or function to the module: appends its name to __all__, then
// sets the attribute. Returns false with the Python error set.
bool add_to_module(PyObject* module, const char* name, PyObject* object);
bool add_type(PyObject* module, PyTypeObject* type);
bool add_functions(PyObject* module, PyMethodDef* defs);

// A Python object embedding one C++ value.
template <class T>
struct Boxed {
    PyObject_HEAD
    alignas(T) unsigned char storage[sizeof(T)];
    bool constructed;

    T& value() noexcept { return *std::launder(reinterpret_cast<T*>(storage)); }

    static T* get(PyObject* self) noexcept {
        auto* b = reinterpret_cast<Boxed*>(self);
        return b->constructed ? &b->value() : nullptr;
    }
    template <class... A>
    static PyObject* create(PyTypeObject* type, A&&... args) {
        PyObject* self = type->tp_alloc(type, 0);
        if (!self) return nullptr;
        auto* b = reinterpret_cast<Boxed*>(self);
        new (b->storage) T(std::forward<A>(args)...);
        b->constructed = true;
        return self;
    }
    static void dealloc(PyObject* self) {
        auto* b = reinterpret_cast<Boxed*>(self);
        PyTypeObject* type = Py_TYPE(self);
        if (b->constructed) {
            b->value().~T();
            b->constructed = false;
        }
        type->tp_free(self);
        Py_DECREF(type);
    }
};

// A new immutable heap type whose objects are `Box` (a Boxed<T>), with the
// given constructor, methods and docstring. nullptr with the Python error set
// on failure.
template <class Box>
PyTypeObject* new_boxed_type(const char* qualified, newfunc tp_new, PyMethodDef* methods, const char* doc) {
    PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(tp_new)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&Box::dealloc)},
        {Py_tp_methods, methods},
        {Py_tp_doc, const_cast<char*>(doc)},
        {0, nullptr},
    };
    PyType_Spec spec = {qualified, static_cast<int>(sizeof(Box)), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
                        slots};
    return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

// An HTTP operation ready to run, and the affinity of the client's pool.
template <class T>
struct Prepared {
    boost::asio::awaitable<vorn::Result<T>> op;
    const void* affinity = nullptr;
};

template <auto Prepare, auto Convert>
PyObject* sync_form(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto p = Prepare(self, args, nargs, kwnames, false);
    if (!p) return nullptr;
    return run_sync(std::move(p->op), Convert, p->affinity);
}

template <auto Prepare, auto Convert>
PyObject* async_form(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto p = Prepare(self, args, nargs, kwnames, true);
    if (!p) return nullptr;
    return run_async(std::move(p->op), Convert, pool_worker(p->affinity));
}

#define VORN_FASTCALL(fn) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn))

// One method-table row of a fast-call method; `sig` follows "$self" in the
// text signature (", a, b=None", or "" for none).
#define VORN_METHOD(name, fn, sig) \
    {name, VORN_FASTCALL(&fn), METH_FASTCALL | METH_KEYWORDS, VORN_DOC(name, "($self" sig ")")}

// Two method-table rows: name(sig) and name_async(sig).
#define VORN_DUAL_METHOD(name, sig, prepare, convert)                                                       \
    {name, VORN_FASTCALL((&::vorn_native::sync_form<prepare, convert>)), METH_FASTCALL | METH_KEYWORDS,     \
     VORN_DOC(name, "($self, " sig ")")},                                                                    \
    {name "_async", VORN_FASTCALL((&::vorn_native::async_form<prepare, convert>)), METH_FASTCALL | METH_KEYWORDS, \
     VORN_DOC(name "_async", "($self, " sig ")")}

}  // namespace vorn_native
