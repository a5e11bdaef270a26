#include "lib/binding.hpp"

#include <cstring>
#include <vector>

namespace vorn_native {

bool parse_args(const char* func, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                std::initializer_list<const char*> names, std::size_t required, PyObject** out) {
    return parse_args(func, args, nargs, kwnames, names.begin(), names.size(), required, out);
}

bool parse_args(const char* func, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                const char* const* names, std::size_t n, std::size_t required, PyObject** out) {
    // memset, not a loop: GCC makes the loop a `rep stos`, whose start-up
    // cost dominated calls such as recv() that take no argument.
    if (n) std::memset(out, 0, n * sizeof *out);
    if (static_cast<std::size_t>(nargs) > n) {
        PyErr_Format(PyExc_TypeError, "%s() takes at most %zu positional arguments (%zd given)", func, n, nargs);
        return false;
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        const char* kname = PyUnicode_AsUTF8(key);
        if (!kname) return false;
        std::size_t idx = n;
        for (std::size_t i = 0; i < n; ++i) {
            if (std::strcmp(names[i], kname) == 0) {
                idx = i;
                break;
            }
        }
        if (idx == n) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%s'", func, kname);
            return false;
        }
        if (out[idx]) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", func, kname);
            return false;
        }
        out[idx] = args[nargs + k];
    }
    for (std::size_t i = 0; i < required && i < n; ++i) {
        if (!out[i]) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %zu)", func, names[i], i + 1);
            return false;
        }
    }
    return true;
}

namespace {
void type_error(const char* name, const char* expected, PyObject* got) {
    PyErr_Format(PyExc_TypeError, "argument '%s': expected %s, got %s", name, expected, Py_TYPE(got)->tp_name);
}
}  // namespace

std::optional<std::string> arg_str(PyObject* o, const char* name) {
    if (!o || !PyUnicode_Check(o)) {
        type_error(name, "str", o ? o : Py_None);
        return std::nullopt;
    }
    Py_ssize_t len = 0;
    const char* s = PyUnicode_AsUTF8AndSize(o, &len);
    if (!s) return std::nullopt;
    return std::string(s, static_cast<std::size_t>(len));
}

std::optional<std::optional<std::string>> arg_opt_str(PyObject* o, const char* name) {
    if (!o || o == Py_None) return std::optional<std::string>();
    auto s = arg_str(o, name);
    if (!s) return std::nullopt;
    return std::optional<std::string>(std::move(*s));
}

std::optional<std::string> arg_str_or(PyObject* o, const char* name, std::string_view fallback) {
    if (!o) return std::string(fallback);
    return arg_str(o, name);
}

std::optional<bool> arg_bool(PyObject* o, const char* name, bool fallback) {
    if (!o) return fallback;
    if (!PyBool_Check(o)) {
        type_error(name, "bool", o);
        return std::nullopt;
    }
    return o == Py_True;
}

std::optional<std::uint64_t> arg_u64(PyObject* o, const char* name) {
    if (!o || !PyLong_Check(o)) {
        type_error(name, "int", o ? o : Py_None);
        return std::nullopt;
    }
    const unsigned long long v = PyLong_AsUnsignedLongLong(o);
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::nullopt;
    return static_cast<std::uint64_t>(v);
}

std::optional<std::uint64_t> arg_u64_or(PyObject* o, const char* name, std::uint64_t fallback) {
    if (!o) return fallback;
    return arg_u64(o, name);
}

std::optional<std::optional<std::uint64_t>> arg_opt_u64(PyObject* o, const char* name) {
    if (!o || o == Py_None) return std::optional<std::uint64_t>();
    auto v = arg_u64(o, name);
    if (!v) return std::nullopt;
    return std::optional<std::uint64_t>(*v);
}

std::optional<double> arg_f64(PyObject* o, const char* name) {
    if (!o || o == Py_None || !(PyFloat_Check(o) || PyLong_Check(o) || PyNumber_Check(o))) {
        type_error(name, "float", o ? o : Py_None);
        return std::nullopt;
    }
    double d = PyFloat_AsDouble(o);
    if (d == -1.0 && PyErr_Occurred()) return std::nullopt;
    return d;
}

// Any sequence (a list, a tuple, a deque, ...) but a str; a mapping or a
// bare iterator is no sequence.
std::optional<vorn::Params> arg_pairs(PyObject* o, const char* name) {
    vorn::Params out;
    if (!o || o == Py_None) return out;
    if (PyUnicode_Check(o) || !PySequence_Check(o)) {
        type_error(name, "a sequence of (str, str) pairs", o);
        return std::nullopt;
    }
    Ref seq = Ref::steal(PySequence_Fast(o, "expected a sequence"));
    if (!seq) return std::nullopt;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
    out.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PySequence_Fast_GET_ITEM(seq.get(), i);
        if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2 || !PyUnicode_Check(PyTuple_GET_ITEM(item, 0)) ||
            !PyUnicode_Check(PyTuple_GET_ITEM(item, 1))) {
            type_error(name, "a sequence of (str, str) pairs", o);
            return std::nullopt;
        }
        Py_ssize_t kl = 0, vl = 0;
        const char* k = PyUnicode_AsUTF8AndSize(PyTuple_GET_ITEM(item, 0), &kl);
        if (!k) return std::nullopt;
        const char* v = PyUnicode_AsUTF8AndSize(PyTuple_GET_ITEM(item, 1), &vl);
        if (!v) return std::nullopt;
        out.emplace_back(std::string(k, static_cast<std::size_t>(kl)), std::string(v, static_cast<std::size_t>(vl)));
    }
    return out;
}

std::optional<vorn::http::HeaderMap> arg_headers(PyObject* o, const char* name) {
    vorn::http::HeaderMap out;
    if (!o || o == Py_None) return out;
    if (!PyDict_Check(o)) {
        type_error(name, "a dict of str to str", o);
        return std::nullopt;
    }
    PyObject *k, *v;
    Py_ssize_t pos = 0;
    while (PyDict_Next(o, &pos, &k, &v)) {
        if (!PyUnicode_Check(k) || !PyUnicode_Check(v)) {
            type_error(name, "a dict of str to str", o);
            return std::nullopt;
        }
        Py_ssize_t kl = 0, vl = 0;
        const char* ks = PyUnicode_AsUTF8AndSize(k, &kl);
        if (!ks) return std::nullopt;
        const char* vs = PyUnicode_AsUTF8AndSize(v, &vl);
        if (!vs) return std::nullopt;
        out.insert_or_assign(std::string(ks, static_cast<std::size_t>(kl)), std::string(vs, static_cast<std::size_t>(vl)));
    }
    return out;
}

std::optional<std::optional<std::string>> arg_bytes(PyObject* o, const char* name) {
    if (!o || o == Py_None) return std::optional<std::string>();
    if (PyUnicode_Check(o)) {
        type_error(name, "bytes or a sequence of integers 0..255", o);
        return std::nullopt;
    }
    if (PyObject_CheckBuffer(o)) {
        Py_buffer view;
        if (PyObject_GetBuffer(o, &view, PyBUF_SIMPLE) < 0) return std::nullopt;
        std::string out(static_cast<const char*>(view.buf), static_cast<std::size_t>(view.len));
        PyBuffer_Release(&view);
        return std::optional<std::string>(std::move(out));
    }
    if (!PyList_Check(o) && !PyTuple_Check(o)) {
        type_error(name, "bytes or a sequence of integers 0..255", o);
        return std::nullopt;
    }
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(o);
    std::string out;
    out.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PySequence_Fast_GET_ITEM(o, i);
        long v = PyLong_Check(item) ? PyLong_AsLong(item) : -1;
        if (v < 0 || v > 255) {
            PyErr_Clear();
            type_error(name, "bytes or a sequence of integers 0..255", o);
            return std::nullopt;
        }
        out.push_back(static_cast<char>(v));
    }
    return std::optional<std::string>(std::move(out));
}

bool add_to_module(PyObject* module, const char* name, PyObject* object) {
    PyObject* all = PyObject_GetAttrString(module, "__all__");
    if (!all) {
        PyErr_Clear();
        all = PyList_New(0);
        if (!all || PyObject_SetAttrString(module, "__all__", all) < 0) {
            Py_XDECREF(all);
            return false;
        }
    }
    Ref all_ref = Ref::steal(all);
    Ref pyname = Ref::steal(PyUnicode_FromString(name));
    if (!pyname || PyList_Append(all, pyname.get()) < 0) return false;
    return PyObject_SetAttrString(module, name, object) == 0;
}

bool add_type(PyObject* module, PyTypeObject* type) {
    if (!type) return false;
    const char* dot = std::strrchr(type->tp_name, '.');
    return add_to_module(module, dot ? dot + 1 : type->tp_name, reinterpret_cast<PyObject*>(type));
}

bool add_functions(PyObject* module, PyMethodDef* defs) {
    Ref modname = Ref::steal(PyModule_GetNameObject(module));
    if (!modname) return false;
    for (PyMethodDef* d = defs; d->ml_name; ++d) {
        Ref fn = Ref::steal(PyCMethod_New(d, nullptr, modname.get(), nullptr));
        if (!fn || !add_to_module(module, d->ml_name, fn.get())) return false;
    }
    return true;
}

}  // namespace vorn_native

namespace vorn_native {
namespace {
// The reading of text signatures, checked where it is compiled.
using Sample = Signature<", method, path, params=None, signed=True">;
static_assert(Sample::size == 4 && Sample::required == 2);
static_assert(std::string_view(Sample::names[3]) == "signed" && Sample::defaults[3] == "True");
static_assert(Sample::defaults[0].empty() && Sample::defaults[2] == "None");
static_assert(Signature<"">::size == 0 && Signature<"">::required == 0);
using Built = ConstructorSignature<"(stream, timeout=10.0, market=\"spot\", flag=..., base_url=None)">;
static_assert(Built::size == 5 && Built::required == 1);
static_assert(std::string_view(Built::names[0]) == "stream" && std::string_view(Built::names[4]) == "base_url");
static_assert(Built::defaults[1] == "10.0" && Built::defaults[2] == "\"spot\"" && Built::defaults[3] == "...");
static_assert(quoted_default(Built::defaults[2]) == "spot" && quoted_default(Built::defaults[3]).empty());
static_assert(ConstructorSignature<"()">::size == 0);
}  // namespace
}  // namespace vorn_native
