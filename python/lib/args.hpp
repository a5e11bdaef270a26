#pragma once
// Argument converters the exchange classes share beyond the binding layer's
// own: lists of texts, the time-out, whole argument lists of texts, the
// product table of set_product_table, the Param readers of HTTP methods,
// lists of texts, product tables and JSON texts for declared calls, and the
// readers of constructor arguments (the time-out; arguments whose checks
// come earlier or later than their place).

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "product_table/python_product_table.hpp"

namespace vorn_native::args {

// A sequence of str; a plain str (or bytes) is refused.
inline std::optional<std::vector<std::string>> str_list(PyObject* o, const char* name) {
    if (!o || PyUnicode_Check(o) || PyBytes_Check(o) || !PySequence_Check(o)) {
        PyErr_Format(PyExc_TypeError, "argument '%s': expected a sequence of str, got %s", name,
                     o ? Py_TYPE(o)->tp_name : "None");
        return std::nullopt;
    }
    Py_ssize_t n = PySequence_Size(o);
    if (n < 0) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        Ref item = Ref::steal(PySequence_GetItem(o, i));
        if (!item) return std::nullopt;
        auto s = arg_str(item.get(), name);
        if (!s) return std::nullopt;
        out.push_back(std::move(*s));
    }
    return out;
}

// A sequence of int, each from 0 to 2**64-1; a plain str (or bytes) is refused.
inline std::optional<std::vector<std::uint64_t>> u64_list(PyObject* o, const char* name) {
    if (!o || PyUnicode_Check(o) || PyBytes_Check(o) || !PySequence_Check(o)) {
        PyErr_Format(PyExc_TypeError, "argument '%s': expected a sequence of int, got %s", name,
                     o ? Py_TYPE(o)->tp_name : "None");
        return std::nullopt;
    }
    Py_ssize_t n = PySequence_Size(o);
    if (n < 0) return std::nullopt;
    std::vector<std::uint64_t> out;
    out.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        Ref item = Ref::steal(PySequence_GetItem(o, i));
        if (!item) return std::nullopt;
        auto v = arg_u64(item.get(), name);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

// The timeout argument: absent is 10.0 seconds; None and non-numbers are refused.
inline std::optional<double> timeout_secs(PyObject* o, const char* name = "timeout") {
    if (!o) return 10.0;
    return arg_f64(o, name);
}

// The timeout argument as a positive duration; ValueError naming `label`
// ("WebSocket", "HTTP") when it is not.
inline std::optional<std::chrono::nanoseconds> timeout_duration(PyObject* o, std::string_view label) {
    auto secs = timeout_secs(o);
    if (!secs) return std::nullopt;
    return positive_duration_from_secs(label, *secs);
}

// ---- readers of constructor arguments ----

// The timeout argument, read in two steps: its type where it stands (a
// number; absent: 10.0 seconds), its value with the finish steps (a positive
// duration, else ValueError "{Label} timeout must be a positive finite
// number.").
template <Text Label>
struct Timeout {
    std::chrono::nanoseconds value;
};
using HttpTimeout = Timeout<"HTTP">;
using WsTimeout = Timeout<"WebSocket">;

// The timeout argument's seconds alone, for a constructor that checks the
// value itself at its own place (positive_duration).
struct Seconds {
    double value;
};

// An argument that may be left out, whose default the constructor supplies
// (written "..." in the signature); when given, read as T.
template <class T>
struct IfGiven {
    std::optional<T> value;
};

// T read whole in its take step: its value is checked before the next
// argument's type.
template <class T>
struct Now : T {
    Now(T&& value) : T(std::move(value)) {}
};

// T read whole among the finish steps: its type is checked after every other
// argument's.
template <class T>
struct Late : T {
    Late(T&& value) : T(std::move(value)) {}
};

// A method whose arguments are N required str, converted in order (the first
// refused one raises).
template <std::size_t N>
std::optional<std::array<std::string, N>> str_args(const char* func, PyObject* const* args, Py_ssize_t nargs,
                                                   PyObject* kwnames, std::initializer_list<const char*> names) {
    static_assert(N > 0);
    PyObject* a[N];
    if (names.size() != N) {
        PyErr_Format(PyExc_SystemError, "%s: %zu argument names for %zu arguments", func, names.size(), N);
        return std::nullopt;
    }
    if (!parse_args(func, args, nargs, kwnames, names, N, a)) return std::nullopt;
    std::array<std::string, N> out;
    std::size_t i = 0;
    for (const char* name : names) {
        auto text = arg_str(a[i], name);
        if (!text) return std::nullopt;
        out[i++] = std::move(*text);
    }
    return out;
}

// set_product_table(table): the table object's own table, else nullptr with
// the Python error set.
inline const vorn::product_table::ProductTable* product_table_arg(PyObject* const* args, Py_ssize_t nargs,
                                                                  PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("set_product_table", args, nargs, kwnames, {"table"}, 1, a)) return nullptr;
    return product_table::table_from_py(a[0]);
}

// A JSON value given as text; ValueError with the reader's text.
struct JsonText {
    vorn::json::Value value;
};

// A JSON value given as text, read as written (json::parse_raw); ValueError
// "{Prefix}{reader's message}".
template <Text Prefix>
struct JsonRawText {
    vorn::json::Value value;
};

// A JSON array given as text; ValueError "{Prefix}{reader's message}", or
// "{Prefix}expected a JSON array".
template <Text Prefix>
struct JsonArrayText {
    vorn::json::Array values;
};

// `text` read as written (json::parse_raw), or nullopt with ValueError
// "{prefix}{reader's message}".
inline std::optional<vorn::json::Value> raw_json(const std::string& text, const char* prefix) {
    auto parsed = vorn::json::parse_raw(text);
    if (!parsed) {
        PyErr_Format(PyExc_ValueError, "%s%s", prefix, parsed.error().c_str());
        return std::nullopt;
    }
    return std::move(*parsed);
}

}  // namespace vorn_native::args

namespace vorn_native {

// An HTTP method name, checked once every argument is taken.
template <>
struct Param<vorn::http::HttpMethod> : TextTaken {
    static auto finish(std::string&& text) { return http_method(text); }
};

// A sequence of str (args::str_list).
template <>
struct Param<std::vector<std::string>> : Taken<std::vector<std::string>> {
    static auto take(PyObject* o, const char* name, std::string_view) { return args::str_list(o, name); }
};

// None (or absent) or a sequence of str.
template <>
struct Param<std::optional<std::vector<std::string>>> : Taken<std::optional<std::vector<std::string>>> {
    static std::optional<std::optional<std::vector<std::string>>> take(PyObject* o, const char* name, std::string_view) {
        if (!o || o == Py_None) return std::optional<std::vector<std::string>>();
        auto list = args::str_list(o, name);
        if (!list) return std::nullopt;
        return std::optional<std::vector<std::string>>(std::move(*list));
    }
};

// An int from 0 to 2**32-1 (OverflowError outside); absent: the signature's
// default.
template <>
struct Param<std::uint32_t> : Taken<std::uint32_t> {
    static std::optional<std::uint32_t> take(PyObject* o, const char* name, std::string_view def) {
        if (!o) {
            std::uint32_t v = 0;
            for (char c : def) v = v * 10 + static_cast<std::uint32_t>(c - '0');
            return v;
        }
        auto v = arg_u64(o, name);
        if (!v) return std::nullopt;
        if (*v > 0xFFFFFFFFu) {
            PyErr_Format(PyExc_OverflowError, "argument '%s' does not fit an unsigned 32-bit integer", name);
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(*v);
    }
};

template <Text Label>
struct Param<args::Timeout<Label>> {
    using raw = double;
    static std::optional<double> take(PyObject* o, const char* name, std::string_view) {
        return args::timeout_secs(o, name);
    }
    static std::optional<args::Timeout<Label>> finish(double&& seconds) {
        auto duration = positive_duration_from_secs(Label.view(), seconds);
        if (!duration) return std::nullopt;
        return args::Timeout<Label>{*duration};
    }
    static constexpr bool fits(std::string_view def) { return def == "10.0"; }
};

template <>
struct Param<args::Seconds> : Taken<args::Seconds> {
    static std::optional<args::Seconds> take(PyObject* o, const char* name, std::string_view def) {
        auto seconds = Param<args::HttpTimeout>::take(o, name, def);
        if (!seconds) return std::nullopt;
        return args::Seconds{*seconds};
    }
    static constexpr bool fits(std::string_view def) { return def == "10.0"; }
};

template <class T>
struct Param<args::IfGiven<T>> : Taken<args::IfGiven<T>> {
    static std::optional<args::IfGiven<T>> take(PyObject* o, const char* name, std::string_view) {
        if (!o) return args::IfGiven<T>{};
        auto value = read_whole<T>(o, name, {});
        if (!value) return std::nullopt;
        return args::IfGiven<T>{std::move(*value)};
    }
    static constexpr bool fits(std::string_view def) { return def == "..."; }
};

template <class T>
struct Param<args::Now<T>> : Taken<args::Now<T>> {
    static std::optional<args::Now<T>> take(PyObject* o, const char* name, std::string_view def) {
        auto value = read_whole<T>(o, name, def);
        if (!value) return std::nullopt;
        return args::Now<T>(std::move(*value));
    }
    static constexpr bool fits(std::string_view def) { return fits_default<T>(def); }
};

template <class T>
struct Param<args::Late<T>> {
    // The argument as given, read by the finish step.
    struct raw {
        PyObject* object;
        const char* name;
        std::string_view def;
    };
    static std::optional<raw> take(PyObject* o, const char* name, std::string_view def) { return raw{o, name, def}; }
    static std::optional<args::Late<T>> finish(raw&& given) {
        auto value = read_whole<T>(given.object, given.name, given.def);
        if (!value) return std::nullopt;
        return args::Late<T>(std::move(*value));
    }
    static constexpr bool fits(std::string_view def) { return fits_default<T>(def); }
};

// An int from 0 to 255 (OverflowError outside); absent: the default.
template <>
struct Param<std::uint8_t> : Taken<std::uint8_t> {
    static std::optional<std::uint8_t> take(PyObject* o, const char* name, std::string_view def) {
        auto v = Param<std::uint64_t>::take(o, name, def);
        if (!v) return std::nullopt;
        if (*v > 255) {
            PyErr_Format(PyExc_OverflowError, "argument '%s': out of range integral type conversion attempted", name);
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(*v);
    }
    static constexpr bool fits(std::string_view def) { return Param<std::uint64_t>::fits(def); }
};

// A sequence of int (args::u64_list).
template <>
struct Param<std::vector<std::uint64_t>> : Taken<std::vector<std::uint64_t>> {
    static auto take(PyObject* o, const char* name, std::string_view) { return args::u64_list(o, name); }
};

// A ProductTable object: its own table, which lives as long as the object
// (the caller copies what it keeps).
template <>
struct Param<const vorn::product_table::ProductTable*> : Taken<const vorn::product_table::ProductTable*> {
    static std::optional<const vorn::product_table::ProductTable*> take(PyObject* o, const char*, std::string_view) {
        const vorn::product_table::ProductTable* table = product_table::table_from_py(o);
        if (!table) return std::nullopt;
        return table;
    }
};

template <>
struct Param<args::JsonText> : TextTaken {
    static std::optional<args::JsonText> finish(std::string&& text) {
        auto parsed = vorn::json::parse(text);
        if (!parsed) {
            raise(PyExc_ValueError, parsed.error().text());
            return std::nullopt;
        }
        return args::JsonText{std::move(*parsed)};
    }
};

template <Text Prefix>
struct Param<args::JsonRawText<Prefix>> : TextTaken {
    static std::optional<args::JsonRawText<Prefix>> finish(std::string&& text) {
        auto parsed = args::raw_json(text, Prefix.value);
        if (!parsed) return std::nullopt;
        return args::JsonRawText<Prefix>{std::move(*parsed)};
    }
};

template <Text Prefix>
struct Param<args::JsonArrayText<Prefix>> : TextTaken {
    static std::optional<args::JsonArrayText<Prefix>> finish(std::string&& text) {
        auto parsed = args::raw_json(text, Prefix.value);
        if (!parsed) return std::nullopt;
        if (!parsed->is_array()) {
            PyErr_Format(PyExc_ValueError, "%sexpected a JSON array", Prefix.value);
            return std::nullopt;
        }
        return args::JsonArrayText<Prefix>{std::move(parsed->as_array())};
    }
};

}  // namespace vorn_native
