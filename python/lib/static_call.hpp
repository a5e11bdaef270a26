#pragma once
// Static methods declared as rows: the text signature (after "$self", as in
// every other row, though a static method has none) and the C++ function it
// runs, synchronously and under the interpreter lock:
//
//   Result<json::Value> sign(std::string payload, std::uint64_t nonce, bool testnet);
//   PyObject* envelope_text(json::Value&& envelope);
//
//   PyMethodDef methods[] = {
//       VORN_STATIC_CALL("sign", ", payload, nonce, testnet=False", sign, envelope_text),
//       ...
//   };
//
// The function's parameters say how each argument is read (Param<T>); it
// returns Result<T>, whose error raises (to_py_runtime_error) and whose value
// `convert` makes into the Python result. The docstring is
// "sign(payload, nonce, testnet=False)\n--\n\n", so inspect.signature works.

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/py.hpp"

namespace vorn_native::static_call {

// "name(a, b=None)\n--\n\n" from the row's name and its signature ", a, b=None" (or "").
template <Text Name, Text Sig>
struct Doc {
    static constexpr std::string_view params = Sig.view().substr(Sig.view().empty() ? 0 : 2);
    static constexpr std::string_view tail = ")\n--\n\n";
    static constexpr std::size_t size = Name.view().size() + 1 + params.size() + tail.size() + 1;
    static constexpr std::array<char, size> text = [] {
        std::array<char, size> out{};
        std::size_t n = 0;
        for (char c : Name.view()) out[n++] = c;
        out[n++] = '(';
        for (char c : params) out[n++] = c;
        for (char c : tail) out[n++] = c;
        return out;
    }();
};

// VORN_STATIC_CALL: reads the arguments, runs Fn(args...) and converts its
// value, or raises its error.
template <Text Func, Text Sig, auto Fn, auto Convert>
PyObject* form(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto values = read_args<Sig>(Func.value, typename CallOf<decltype(Fn)>::params{}, args, nargs, kwnames);
    if (!values) return nullptr;
    auto result = std::apply([](auto&... v) { return Fn(std::move(v)...); }, *values);
    if (!result) return to_py_runtime_error(result.error());
    return Convert(std::move(*result));
}

}  // namespace vorn_native::static_call

// A static method row (see the top of this file).
#define VORN_STATIC_CALL(name, sig, fn, convert)                                                           \
    {name, VORN_FASTCALL((&::vorn_native::static_call::form<name, sig, fn, convert>)),                     \
     METH_FASTCALL | METH_KEYWORDS | METH_STATIC, ::vorn_native::static_call::Doc<name, sig>::text.data()}
