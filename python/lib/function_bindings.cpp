// The module-level functions of vorn._native. Each converts its arguments,
// runs one core operation under the interpreter lock and converts the result;
// none keeps state. Core errors become ValueError, except the clock's, which
// become RuntimeError.

#include <climits>
#include <cstdint>
#include <string>

#include "address/address.hpp"
#include "decimal/decimal.hpp"
#include "kit/exchange_http_client.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "order_side/order_side.hpp"
#include "sanitization/sanitization.hpp"
#include "time/time.hpp"
#include "timeframe/timeframe.hpp"

namespace vorn_native::function_bindings {

namespace {

// ValueError with the error's exact text.
PyObject* value_error(const vorn::VornError& error) {
    Ref message = Ref::steal(py_str(error.display()));
    if (message) PyErr_SetObject(PyExc_ValueError, message.get());
    return nullptr;
}

// The single str argument of a one-parameter function.
std::optional<std::string> one_str(const char* func, const char* name, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args(func, args, nargs, kwnames, {name}, 1, a)) return std::nullopt;
    return arg_str(a[0], name);
}

std::optional<vorn::OrderSide> parsed_side(PyObject* arg, const char* name) {
    auto text = arg_str(arg, name);
    if (!text) return std::nullopt;
    auto side = vorn::OrderSide::parse(*text);
    if (!side) {
        value_error(side.error());
        return std::nullopt;
    }
    return *side;
}

PyObject* exchange_names(PyObject*, PyObject*) {
    const auto& names = vorn::exchange::exchange_names();
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(names.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < names.size(); ++i) {
        PyObject* s = py_str(names[i]);
        if (!s) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), s);
    }
    return list.release();
}

PyObject* order_side_parse(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("order_side_parse", args, nargs, kwnames, {"value"}, 1, a)) return nullptr;
    auto side = parsed_side(a[0], "value");
    if (!side) return nullptr;
    return py_str(side->is_buy() ? "BUY" : "SELL");
}

PyObject* order_side_to_exchange(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[2];
    if (!parse_args("order_side_to_exchange", args, nargs, kwnames, {"side", "exchange"}, 2, a)) return nullptr;
    auto side_text = arg_str(a[0], "side");
    if (!side_text) return nullptr;
    auto exchange = arg_str(a[1], "exchange");
    if (!exchange) return nullptr;
    auto side = vorn::OrderSide::parse(*side_text);
    if (!side) return value_error(side.error());
    auto text = side->to_exchange(*exchange);
    if (!text) return value_error(text.error());
    return py_str(*text);
}

PyObject* order_side_is_buy(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("order_side_is_buy", args, nargs, kwnames, {"side"}, 1, a)) return nullptr;
    auto side = parsed_side(a[0], "side");
    if (!side) return nullptr;
    return PyBool_FromLong(side->is_buy());
}

PyObject* generate_timestamp_ms(PyObject*, PyObject*) {
    auto ms = vorn::time::generate_timestamp_ms();
    if (!ms) return to_py_runtime_error(ms.error());
    return PyLong_FromUnsignedLongLong(*ms);
}

PyObject* generate_timestamp_iso(PyObject*, PyObject*) {
    auto iso = vorn::time::generate_timestamp_iso();
    if (!iso) return to_py_runtime_error(iso.error());
    return py_str(*iso);
}

PyObject* get_decimal_places(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("get_decimal_places", args, nargs, kwnames, {"value"}, 1, a)) return nullptr;
    auto value = arg_f64(a[0], "value");
    if (!value) return nullptr;
    auto places = vorn::decimal::get_decimal_places(*value);
    if (!places) return value_error(places.error());
    return PyLong_FromLong(*places);
}

// 10 to the power `exponent` by repeated squaring over the exponent's bits.
double power_of_ten(std::uint32_t exponent) {
    double result = 1.0;
    double base = 10.0;
    while (exponent != 0) {
        if (exponent & 1u) result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}

// 10 to the power -decimal_places. The exponent is negated in 64 bits, so the
// most negative count gives infinity like every other count too large for a
// double, instead of wrapping round to a tiny power.
double reverse_decimal_places_value(std::int32_t decimal_places) {
    const std::int64_t exponent = -static_cast<std::int64_t>(decimal_places);
    if (exponent >= 0) return power_of_ten(static_cast<std::uint32_t>(exponent));
    return 1.0 / power_of_ten(static_cast<std::uint32_t>(-exponent));
}

PyObject* reverse_decimal_places(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[1];
    if (!parse_args("reverse_decimal_places", args, nargs, kwnames, {"decimal_places"}, 1, a)) return nullptr;
    if (!PyLong_Check(a[0])) {
        PyErr_Format(PyExc_TypeError, "argument 'decimal_places': expected int, got %s", Py_TYPE(a[0])->tp_name);
        return nullptr;
    }
    int overflow = 0;
    long long n = PyLong_AsLongLongAndOverflow(a[0], &overflow);
    if (n == -1 && PyErr_Occurred()) return nullptr;
    if (overflow != 0 || n < INT32_MIN || n > INT32_MAX) {
        PyErr_SetString(PyExc_TypeError, "argument 'decimal_places': expected an int in the signed 32-bit range");
        return nullptr;
    }
    return PyFloat_FromDouble(reverse_decimal_places_value(static_cast<std::int32_t>(n)));
}

template <auto Convert>
PyObject* timeframe(const char* func, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto text = one_str(func, "timeframe", args, nargs, kwnames);
    if (!text) return nullptr;
    auto converted = Convert(*text);
    if (!converted) return value_error(converted.error());
    return py_str(*converted);
}

PyObject* bybit_convert_timeframe(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return timeframe<&vorn::timeframe::bybit_convert_timeframe>("bybit_convert_timeframe", args, nargs, kwnames);
}

PyObject* kucoin_convert_timeframe(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return timeframe<&vorn::timeframe::kucoin_convert_timeframe>("kucoin_convert_timeframe", args, nargs, kwnames);
}

PyObject* address_to_bytes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto text = one_str("address_to_bytes", "address", args, nargs, kwnames);
    if (!text) return nullptr;
    auto bytes = vorn::address::address_to_bytes(*text);
    if (!bytes) return value_error(bytes.error());
    return py_bytes(*bytes);
}

template <auto Sanitize>
PyObject* sanitize(const char* func, const char* name, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto text = one_str(func, name, args, nargs, kwnames);
    if (!text) return nullptr;
    return py_str(Sanitize(*text));
}

PyObject* sanitize_url(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return sanitize<&vorn::sanitization::sanitize_url>("sanitize_url", "url", args, nargs, kwnames);
}

PyObject* sanitize_message(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return sanitize<&vorn::sanitization::sanitize_message>("sanitize_message", "message", args, nargs, kwnames);
}

PyObject* sanitize_request(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return sanitize<&vorn::sanitization::sanitize_request>("sanitize_request", "request", args, nargs, kwnames);
}

#define VORN_FUNCTION(name, sig) \
    {#name, VORN_FASTCALL(&name), METH_FASTCALL | METH_KEYWORDS, VORN_DOC(#name, sig)}
#define VORN_FUNCTION_NOARGS(name) {#name, &name, METH_NOARGS, VORN_DOC(#name, "()")}

// In registration order; the Lighter and Aster signing functions (1 to 6)
// come before these.
PyMethodDef functions[] = {
    VORN_FUNCTION_NOARGS(exchange_names),
    VORN_FUNCTION(order_side_parse, "(value)"),
    VORN_FUNCTION(order_side_to_exchange, "(side, exchange)"),
    VORN_FUNCTION(order_side_is_buy, "(side)"),
    VORN_FUNCTION_NOARGS(generate_timestamp_ms),
    VORN_FUNCTION_NOARGS(generate_timestamp_iso),
    VORN_FUNCTION(get_decimal_places, "(value)"),
    VORN_FUNCTION(reverse_decimal_places, "(decimal_places)"),
    VORN_FUNCTION(bybit_convert_timeframe, "(timeframe)"),
    VORN_FUNCTION(kucoin_convert_timeframe, "(timeframe)"),
    VORN_FUNCTION(address_to_bytes, "(address)"),
    VORN_FUNCTION(sanitize_url, "(url)"),
    VORN_FUNCTION(sanitize_message, "(message)"),
    VORN_FUNCTION(sanitize_request, "(request)"),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The signing helpers come first, then the utilities, in the module's
// documented order.
bool register_module(PyObject* module) { return register_signing(module) && add_functions(module, functions); }

}  // namespace vorn_native::function_bindings
