#pragma once
// Argument converters the exchange classes share beyond the binding layer's
// own: lists of texts, the time-out, the arguments of private socket classes,
// whole argument lists of texts, the product table of set_product_table, and
// the Param readers of HTTP methods, lists of texts, product tables and JSON
// texts for declared calls.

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
inline std::optional<double> timeout_secs(PyObject* o) {
    if (!o) return 10.0;
    return arg_f64(o, "timeout");
}

// The timeout argument as a positive duration; ValueError naming `label`
// ("WebSocket", "HTTP") when it is not.
inline std::optional<std::chrono::nanoseconds> timeout_duration(PyObject* o, std::string_view label) {
    auto secs = timeout_secs(o);
    if (!secs) return std::nullopt;
    return positive_duration_from_secs(label, *secs);
}

// The timeout and optional URL arguments of a client or socket class.
struct Endpoint {
    std::chrono::nanoseconds timeout;
    std::optional<std::string> url;
};

// Checked in this order: the timeout's type, the URL's type (`url_name` in
// the message), then the timeout's value (ValueError naming `label`).
inline std::optional<Endpoint> endpoint(PyObject* timeout, PyObject* url, std::string_view label,
                                        const char* url_name = "base_url") {
    auto secs = timeout_secs(timeout);
    if (!secs) return std::nullopt;
    auto text = arg_opt_str(url, url_name);
    if (!text) return std::nullopt;
    auto duration = positive_duration_from_secs(label, *secs);
    if (!duration) return std::nullopt;
    return Endpoint{*duration, std::move(*text)};
}

// The api_key, api_secret, timeout and two optional URL arguments of a
// private socket class. Each class calls the steps in its own order, which
// decides the error a caller sees when two arguments are wrong; a step
// returns false with the Python error set.
class PrivateSocket {
public:
    PrivateSocket(PyObject* key, PyObject* secret, PyObject* timeout_arg, PyObject* http, PyObject* ws,
                  const char* http_name)
        : key_(key), secret_(secret), timeout_(timeout_arg), http_(http), ws_(ws), http_name_(http_name) {}

    // "api_key", then "api_secret", each a str.
    bool read_credentials() {
        return take(api_key, arg_str(key_, "api_key")) && take(api_secret, arg_str(secret_, "api_secret"));
    }

    // The timeout's type (timeout_secs), then its value: a positive duration,
    // else ValueError naming "WebSocket".
    bool read_timeout() { return read_timeout_type() && read_timeout_value(); }
    bool read_timeout_type() { return take(secs_, timeout_secs(timeout_)); }
    // After read_timeout_type.
    bool read_timeout_value() { return take(timeout, positive_duration_from_secs("WebSocket", secs_)); }

    // The HTTP URL (named `http_name`), then "ws_base_url": each None (or
    // absent) or a str.
    bool read_urls() {
        return take(http_url, arg_opt_str(http_, http_name_)) && take(ws_url, arg_opt_str(ws_, "ws_base_url"));
    }

    std::string api_key;
    std::string api_secret;
    std::chrono::nanoseconds timeout{};
    std::optional<std::string> http_url;
    std::optional<std::string> ws_url;

private:
    PyObject* key_;
    PyObject* secret_;
    PyObject* timeout_;
    PyObject* http_;
    PyObject* ws_;
    const char* http_name_;
    double secs_ = 0;

    template <class T>
    static bool take(T& out, std::optional<T>&& read) {
        if (!read) return false;
        out = std::move(*read);
        return true;
    }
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
