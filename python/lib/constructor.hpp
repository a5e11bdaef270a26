#pragma once
// Declared constructors. A class's constructor is its text signature, stated
// once, and a `make` function whose parameters, in order, say how each
// argument is read (Param<T>); the signature gives the keyword names, the
// defaults and the docstring, and a mismatch does not compile:
//
//   vorn::Result<OkxClient> make(std::optional<std::string> api_key, ..., args::HttpTimeout timeout,
//                                std::optional<std::string> base_url);
//   client_class::add_class<Class, "(api_key=None, ..., timeout=10.0, base_url=None)", make>(module, methods);
//
// The arguments are matched to the names as Python's own argument parser
// does (PyArg_ParseTupleAndKeywords, with its texts for an unknown keyword,
// a duplicate, a missing argument or too many), then read as a method's are:
// every argument's take step in order, then every finish step in order (see
// Param; args::Now and args::Late move one argument's checks), then `make`
// runs. Its error is raised as to_py_runtime_error raises it: a Message as
// ValueError, anything else as RuntimeError.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <tuple>
#include <utility>

#include "error/error.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/py.hpp"

namespace vorn_native {

namespace constructor_detail {

// The format of PyArg_ParseTupleAndKeywords for the parameters of `S` of the
// class `Name`: "O" each, "|" before the first optional one, ":Name".
template <class S, Text Name>
struct Format {
    static constexpr std::size_t size = S::size + (S::required < S::size ? 1 : 0) + 1 + Name.view().size() + 1;
    static constexpr std::array<char, size> value = [] {
        std::array<char, size> out{};
        std::size_t n = 0;
        for (std::size_t i = 0; i < S::size; ++i) {
            if (i == S::required) out[n++] = '|';
            out[n++] = 'O';
        }
        out[n++] = ':';
        for (char c : Name.view()) out[n++] = c;
        return out;
    }();
    static constexpr std::array<const char*, S::size + 1> keywords = [] {
        std::array<const char*, S::size + 1> out{};
        for (std::size_t i = 0; i < S::size; ++i) out[i] = S::names[i];
        return out;
    }();
};

template <class S, Text Name, std::size_t... I>
bool match(PyObject* args, PyObject* kwargs, PyObject** out, std::index_sequence<I...>) {
    using F = Format<S, Name>;
    return PyArg_ParseTupleAndKeywords(args, kwargs, F::value.data(), const_cast<char**>(F::keywords.data()),
                                       &out[I]...) != 0;
}

template <class S, class... A>
std::optional<std::tuple<A...>> read(PyObject* const* a, Types<A...>) {
    return read_values<S, A...>(a, std::index_sequence_for<A...>{});
}

}  // namespace constructor_detail

// The tp_new of class C (C::py_name, C::create(type, value)) over `Make`.
template <class C, Text Sig, auto Make>
PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    using S = ConstructorSignature<Sig>;
    PyObject* a[S::size + 1] = {};
    if (!constructor_detail::match<S, C::py_name>(args, kwargs, a, std::make_index_sequence<S::size>{}))
        return nullptr;
    auto values = constructor_detail::read<S>(a, typename CallOf<decltype(Make)>::params{});
    if (!values) return nullptr;
    auto made = std::apply([](auto&... v) { return Make(std::move(v)...); }, *values);
    if (!made) return to_py_runtime_error(made.error());
    return C::create(type, std::move(*made));
}

// The type object of class C (C::Box, C::py_name, C::create): its name
// "vorn._native.{py_name}", its constructor over `Make` and the docstring
// "{py_name}{Sig}" with the separator.
template <class C, Text Sig, auto Make>
PyTypeObject* new_class(PyMethodDef* methods, std::initializer_list<PyType_Slot> more = {}) {
    return new_boxed_type<typename C::Box>(Joined<"vorn._native.", C::py_name>::c_str(), &construct<C, Sig, Make>,
                                           methods, Joined<C::py_name, Sig, "\n--\n\n">::c_str(), more);
}

// Adds class C, whose constructor `Make` reads the arguments of the text
// signature `Sig`, to `module`: the one row that declares a class.
template <class C, Text Sig, auto Make>
bool add_class(PyObject* module, PyMethodDef* methods) {
    return add_type(module, new_class<C, Sig, Make>(methods));
}

// `result`, with an error of any kind made the Message of its display text,
// which the constructor raises as ValueError.
template <class T>
vorn::Result<T> as_value_error(vorn::Result<T> result) {
    if (!result) return vorn::fail_message(result.error().display());
    return result;
}

}  // namespace vorn_native
