#pragma once
// Declaring Python classes, methods and functions.
//
// Every class, method and function carries a docstring of its name and text
// signature followed by "\n--\n\n", so that inspect.signature works:
//   VORN_DOC("request", "($self, method, base_url, path, query=None)")
//
// A method of a class is declared by one row naming its text signature and
// the C++ call it runs (client_class.hpp for HTTP clients, ws_class.hpp for
// sockets): the parameters of the call say how each argument is read
// (Param<T> below), the text signature gives their names and defaults, and a
// static_assert keeps the two in step.

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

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
bool parse_args(const char* func, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                const char* const* names, std::size_t count, std::size_t required, PyObject** out);

// Argument converters: set TypeError naming the argument and return empty on
// a wrong type.
std::optional<std::string> arg_str(PyObject* o, const char* name);
// None (or a missing argument) or a str.
std::optional<std::optional<std::string>> arg_opt_str(PyObject* o, const char* name);
// A str; `fallback` for a missing argument (None is refused).
std::optional<std::string> arg_str_or(PyObject* o, const char* name, std::string_view fallback);
std::optional<double> arg_f64(PyObject* o, const char* name);
// A bool; `fallback` for a missing argument (None is refused).
std::optional<bool> arg_bool(PyObject* o, const char* name, bool fallback);
// An int from 0 to 2**64-1; OverflowError outside that range.
std::optional<std::uint64_t> arg_u64(PyObject* o, const char* name);
// An int from 0 to 2**64-1; `fallback` for a missing argument (None is refused).
std::optional<std::uint64_t> arg_u64_or(PyObject* o, const char* name, std::uint64_t fallback);
// None (or a missing argument) or an int from 0 to 2**64-1.
std::optional<std::optional<std::uint64_t>> arg_opt_u64(PyObject* o, const char* name);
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
// given constructor (nullptr: Python code cannot make one), methods,
// docstring and any further slots. nullptr with the Python error set on
// failure. Every class of the module is made here, once, by a function-local
// static of the function that hands it out.
template <class Box>
PyTypeObject* new_boxed_type(const char* qualified, newfunc tp_new, PyMethodDef* methods, const char* doc,
                             std::initializer_list<PyType_Slot> more = {}) {
    PyType_Slot slots[16];
    std::size_t n = 0;
    if (tp_new) slots[n++] = {Py_tp_new, reinterpret_cast<void*>(tp_new)};
    slots[n++] = {Py_tp_dealloc, reinterpret_cast<void*>(&Box::dealloc)};
    slots[n++] = {Py_tp_methods, methods};
    if (doc) slots[n++] = {Py_tp_doc, const_cast<char*>(doc)};
    for (const PyType_Slot& slot : more)
        if (n + 1 < std::size(slots)) slots[n++] = slot;
    slots[n] = {0, nullptr};
    unsigned int flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE;
    if (!tp_new) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
    PyType_Spec spec = {qualified, static_cast<int>(sizeof(Box)), 0, flags, slots};
    return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

// ---- declared calls --------------------------------------------------------

// A string literal as a template argument: method names, text signatures and
// fixed texts of rows.
template <std::size_t N>
struct Text {
    char value[N]{};
    constexpr Text(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) value[i] = text[i];
    }
    constexpr std::string_view view() const { return {value, N - 1}; }
};

namespace signature_detail {

constexpr bool is_name_char(char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The parameters of a list "a, b=None, c=10.0": one more than its commas.
consteval std::size_t count(std::string_view list) {
    if (list.empty()) return 0;
    std::size_t n = 1;
    for (char c : list) n += c == ',';
    return n;
}

template <std::size_t Chars, std::size_t Count>
struct Table {
    // The list with every separator made NUL: each name ends in place.
    std::array<char, Chars> text{};
    std::array<std::size_t, Count> name_at{};
    std::array<std::string_view, Count> defaults{};  // empty: required
    std::size_t required = 0;
};

// The end of a default starting at `i`: a plain word or number (None, True,
// 5000, 10.0), "..." (the call supplies the value) or a double-quoted text.
consteval std::size_t default_end(std::string_view list, std::size_t i) {
    // Plain index loops: GCC under -fsanitize=address refuses the library's
    // pointer-returning searches in constant evaluation.
    if (i + 3 <= list.size() && list[i] == '.' && list[i + 1] == '.' && list[i + 2] == '.') return i + 3;
    if (list[i] == '"') {
        for (std::size_t close = i + 1; close < list.size(); ++close) {
            if (list[close] == '"') return close + 1;
        }
        throw "an unclosed quoted default";
    }
    const std::size_t start = i;
    while (i < list.size() && (is_name_char(list[i]) || list[i] == '.' || list[i] == '-')) ++i;
    if (i == start) throw "a default is a plain word or number, ... or a quoted text";
    return i;
}

// A malformed list stops the build at the throw.
template <std::size_t Chars, std::size_t Count>
consteval Table<Chars, Count> parse(std::string_view list) {
    Table<Chars, Count> t;
    for (std::size_t i = 0; i < list.size(); ++i) t.text[i] = list[i];
    std::size_t i = 0, k = 0;
    bool optional_seen = false;
    while (i < list.size()) {
        if (k > 0) {
            if (list[i] != ',' || i + 1 >= list.size() || list[i + 1] != ' ')
                throw "parameters are separated by \", \"";
            t.text[i++] = '\0';
            t.text[i++] = '\0';
        }
        if (k >= Count) throw "a comma inside a default";
        const std::size_t name = i;
        while (i < list.size() && is_name_char(list[i])) ++i;
        if (i == name) throw "a parameter without a name";
        t.name_at[k] = name;
        if (i < list.size() && list[i] == '=') {
            t.text[i++] = '\0';
            const std::size_t value = i;
            i = default_end(list, i);
            t.defaults[k] = list.substr(value, i - value);
            optional_seen = true;
        } else {
            if (optional_seen) throw "a required parameter after an optional one";
            ++t.required;
        }
        ++k;
    }
    if (k != Count) throw "a comma inside a default";
    return t;
}

// The parameter list of a signature `Sig`, `Skip` characters from its start
// and `Drop` from its end.
template <Text Sig, std::size_t Skip, std::size_t Drop>
struct List {
    static constexpr std::string_view list = Sig.view().substr(Skip, Sig.view().size() - Skip - Drop);
    static constexpr std::size_t size = count(list);

private:
    static constexpr auto table = parse<sizeof(Sig.value), size>(list);

public:
    static constexpr std::size_t required = table.required;
    static constexpr std::array<const char*, size> names = [] {
        std::array<const char*, size> out{};
        for (std::size_t i = 0; i < size; ++i) out[i] = table.text.data() + table.name_at[i];
        return out;
    }();
    static constexpr std::array<std::string_view, size> defaults = table.defaults;
};

consteval bool method_form(std::string_view sig) { return sig.empty() || sig.starts_with(", "); }
consteval bool constructor_form(std::string_view sig) {
    return sig.size() >= 2 && sig.front() == '(' && sig.back() == ')';
}

}  // namespace signature_detail

// The parameters of a method's text signature after "$self": "" or ", a,
// b=None, c=True".
template <Text Sig>
    requires(signature_detail::method_form(Sig.view()))
struct Signature : signature_detail::List<Sig, Sig.view().empty() ? 0 : 2, 0> {};

// The parameters of a constructor's text signature: "(a, b=None,
// timeout=10.0, market=\"spot\", flag=...)".
template <Text Sig>
    requires(signature_detail::constructor_form(Sig.view()))
struct ConstructorSignature : signature_detail::List<Sig, 1, 1> {};

// The text of a default written in double quotes, without them; empty for
// any other default.
constexpr bool is_quoted_default(std::string_view def) {
    return def.size() >= 2 && def.front() == '"' && def.back() == '"';
}
constexpr std::string_view quoted_default(std::string_view def) {
    return is_quoted_default(def) ? def.substr(1, def.size() - 2) : std::string_view();
}
constexpr bool is_digits(std::string_view def) {
    if (def.empty()) return false;
    for (char c : def)
        if (c < '0' || c > '9') return false;
    return true;
}

// Texts joined at compile time: a class's qualified name and docstring.
template <Text... Parts>
struct Joined {
    static constexpr std::size_t size = ((sizeof(Parts.value) - 1) + ... + 1);
    static constexpr std::array<char, size> value = [] {
        std::array<char, size> out{};
        std::size_t n = 0;
        for (std::string_view part : {Parts.view()...})
            for (char c : part) out[n++] = c;
        return out;
    }();
    static constexpr const char* c_str() { return value.data(); }
};

// How a parameter of a declared call reads its argument. `take` checks the
// Python object and copies it out as a `raw` value (nullptr: the argument was
// not given; `def` is the default written in the signature, "" for a required
// one); `finish` then reads what can still be refused (an HTTP method, a
// market, a JSON text). Every argument is taken, in order, before any is
// finished, so a type error of a later argument wins over a value error of an
// earlier one. Each returns nullopt with the Python error set on a refusal.
// A reader that can stand for only some defaults says which in `fits`
// (checked where the row is compiled).
template <class T>
struct Param;

// The finish step of parameters that have none.
template <class T>
struct Taken {
    using raw = T;
    static std::optional<T> finish(T&& value) { return std::optional<T>(std::move(value)); }
};

// The take step of parameters given as a str that their finish step reads
// (a market name, an HTTP method, a JSON text); absent: the quoted default.
struct TextTaken {
    using raw = std::string;
    static auto take(PyObject* o, const char* name, std::string_view def) {
        return arg_str_or(o, name, quoted_default(def));
    }
    static constexpr bool fits(std::string_view def) { return def.empty() || is_quoted_default(def); }
};

// A str; absent: the quoted default (None is refused).
template <>
struct Param<std::string> : Taken<std::string> {
    static auto take(PyObject* o, const char* name, std::string_view def) {
        return arg_str_or(o, name, quoted_default(def));
    }
    static constexpr bool fits(std::string_view def) { return def.empty() || is_quoted_default(def); }
};

// None (or absent) or a str.
template <>
struct Param<std::optional<std::string>> : Taken<std::optional<std::string>> {
    static auto take(PyObject* o, const char* name, std::string_view) { return arg_opt_str(o, name); }
    static constexpr bool fits(std::string_view def) { return def.empty() || def == "None"; }
};

// A bool; the default when absent (None is refused).
template <>
struct Param<bool> : Taken<bool> {
    static std::optional<bool> take(PyObject* o, const char* name, std::string_view def) {
        return arg_bool(o, name, def == "True");
    }
    static constexpr bool fits(std::string_view def) { return def.empty() || def == "True" || def == "False"; }
};

// None (or absent) or a bool.
template <>
struct Param<std::optional<bool>> : Taken<std::optional<bool>> {
    static std::optional<std::optional<bool>> take(PyObject* o, const char* name, std::string_view) {
        if (!o || o == Py_None) return std::optional<bool>();
        auto v = arg_bool(o, name, false);
        if (!v) return std::nullopt;
        return std::optional<bool>(*v);
    }
};

// An int from 0 to 2**64-1; absent: the default (None is refused).
template <>
struct Param<std::uint64_t> : Taken<std::uint64_t> {
    static std::optional<std::uint64_t> take(PyObject* o, const char* name, std::string_view def) {
        std::uint64_t fallback = 0;
        for (char c : def) fallback = fallback * 10 + static_cast<std::uint64_t>(c - '0');
        return arg_u64_or(o, name, fallback);
    }
    static constexpr bool fits(std::string_view def) { return def.empty() || is_digits(def); }
};

// A real number as float() reads it (TypeError "must be real number, not
// {type}"); absent: the default.
template <>
struct Param<double> : Taken<double> {
    static std::optional<double> take(PyObject* o, const char*, std::string_view def) {
        if (!o) {
            double fallback = 0;
            std::from_chars(def.data(), def.data() + def.size(), fallback);
            return fallback;
        }
        const double v = PyFloat_AsDouble(o);
        if (v == -1.0 && PyErr_Occurred()) return std::nullopt;
        return v;
    }
};

// None (or absent) or an int from 0 to 2**64-1.
template <>
struct Param<std::optional<std::uint64_t>> : Taken<std::optional<std::uint64_t>> {
    static auto take(PyObject* o, const char* name, std::string_view) { return arg_opt_u64(o, name); }
    static constexpr bool fits(std::string_view def) { return def.empty() || def == "None"; }
};

template <>
struct Param<vorn::Params> : Taken<vorn::Params> {
    static auto take(PyObject* o, const char* name, std::string_view) { return arg_pairs(o, name); }
};

template <>
struct Param<vorn::http::HeaderMap> : Taken<vorn::http::HeaderMap> {
    static auto take(PyObject* o, const char* name, std::string_view) { return arg_headers(o, name); }
};

// None or bytes (arg_bytes).
struct Bytes {
    std::optional<std::string> value;
};

template <>
struct Param<Bytes> : Taken<Bytes> {
    static std::optional<Bytes> take(PyObject* o, const char* name, std::string_view) {
        auto b = arg_bytes(o, name);
        if (!b) return std::nullopt;
        return Bytes{std::move(*b)};
    }
};

// The parameter list and value of a callable (function pointer or member
// function pointer; for a member, the object comes first).
template <class... A>
struct Types {};

template <class F>
struct CallOf;
template <class R, class... A>
struct CallOf<R (*)(A...)> {
    using result = R;
    using params = Types<std::decay_t<A>...>;
};
template <class R, class... A>
struct CallOf<R (*)(A...) noexcept> : CallOf<R (*)(A...)> {};
template <class R, class S, class... A>
struct CallOf<R (S::*)(A...)> {
    using result = R;
    using params = Types<S&, std::decay_t<A>...>;
};
template <class R, class S, class... A>
struct CallOf<R (S::*)(A...) noexcept> : CallOf<R (S::*)(A...)> {};
template <class R, class S, class... A>
struct CallOf<R (S::*)(A...) const> {
    using result = R;
    using params = Types<const S&, std::decay_t<A>...>;
};
template <class R, class S, class... A>
struct CallOf<R (S::*)(A...) const noexcept> : CallOf<R (S::*)(A...) const> {};

// The parameters of a call after its first (the client or socket it runs on).
template <class T>
struct Rest;
template <class First, class... A>
struct Rest<Types<First, A...>> {
    using type = Types<A...>;
};
template <>
struct Rest<Types<>> {
    using type = Types<>;
};

template <auto Fn>
using ArgsOf = typename Rest<typename CallOf<decltype(Fn)>::params>::type;
template <auto Fn>
using ResultOf = typename CallOf<decltype(Fn)>::result;

// Where a parameter's finished value waits: nowhere when finish only passes
// the taken value on.
template <class A>
using Finished =
    std::conditional_t<std::is_same_v<typename Param<A>::raw, A>, std::monostate, std::optional<A>>;

template <class A>
bool finish_one(std::optional<typename Param<A>::raw>& taken, Finished<A>& finished) {
    if constexpr (std::is_same_v<Finished<A>, std::monostate>) return true;
    else return (finished = Param<A>::finish(std::move(*taken))).has_value();
}

template <class A>
A&& finished_value(std::optional<typename Param<A>::raw>& taken, Finished<A>& finished) {
    if constexpr (std::is_same_v<Finished<A>, std::monostate>) return std::move(*taken);
    else return std::move(*finished);
}

// One argument read whole by reader T: its take step, then its finish step.
template <class T>
std::optional<T> read_whole(PyObject* o, const char* name, std::string_view def) {
    auto taken = Param<T>::take(o, name, def);
    if (!taken) return std::nullopt;
    if constexpr (std::is_same_v<typename Param<T>::raw, T>) return taken;
    else return Param<T>::finish(std::move(*taken));
}

// Whether reader A can stand for the default `def` written in the signature.
template <class A>
constexpr bool fits_default(std::string_view def) {
    if constexpr (requires { Param<A>::fits(def); }) return Param<A>::fits(def);
    else return true;
}

template <class S, class... A, std::size_t... I>
consteval bool defaults_fit(std::index_sequence<I...>) {
    constexpr auto defaults = S::defaults;
    return (fits_default<A>(std::get<I>(defaults)) && ...);
}

// The arguments `a` (nullptr: not given) of the parameters named by `S`
// read as `A...`, or nullopt with the Python error set.
template <class S, class... A, std::size_t... I>
std::optional<std::tuple<A...>> read_values(PyObject* const* a, std::index_sequence<I...>) {
    static_assert(S::size == sizeof...(A), "the text signature names each parameter of the call, in order");
    if constexpr (S::size == sizeof...(A))
        static_assert(defaults_fit<S, A...>(std::index_sequence<I...>{}),
                      "a default that the parameter's reader does not give");
    if constexpr (sizeof...(A) == 0) {
        return std::tuple<>();
    } else {
        std::tuple<std::optional<typename Param<A>::raw>...> taken;
        const bool all_taken =
            ((std::get<I>(taken) = Param<A>::take(a[I], S::names[I], S::defaults[I])).has_value() && ...);
        if (!all_taken) return std::nullopt;
        std::tuple<Finished<A>...> finished;
        if (!(finish_one<A>(std::get<I>(taken), std::get<I>(finished)) && ...)) return std::nullopt;
        return std::optional<std::tuple<A...>>(std::in_place,
                                               finished_value<A>(std::get<I>(taken), std::get<I>(finished))...);
    }
}

// The arguments of the method `func` read as the parameters `A...` named by
// `Sig`, or nullopt with the Python error set.
template <Text Sig, class... A>
std::optional<std::tuple<A...>> read_args(const char* func, Types<A...>, PyObject* const* args, Py_ssize_t nargs,
                                          PyObject* kwnames) {
    using S = Signature<Sig>;
    static_assert(S::size == sizeof...(A), "the text signature names each parameter of the call, in order");
    PyObject* a[sizeof...(A) + 1];
    if (!parse_args(func, args, nargs, kwnames, S::names.data(), S::size, S::required, a)) return std::nullopt;
    return read_values<S, A...>(a, std::index_sequence_for<A...>{});
}

// Fn(first, args...) with the arguments moved out of the tuple.
template <auto Fn, class First, class Tuple>
decltype(auto) apply_call(First&& first, Tuple&& values) {
    return std::apply(
        [&](auto&... v) -> decltype(auto) { return std::invoke(Fn, std::forward<First>(first), std::move(v)...); },
        values);
}

#define VORN_FASTCALL(fn) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn))

// One method-table row of a fast-call method; `sig` follows "$self" in the
// text signature (", a, b=None", or "" for none).
#define VORN_METHOD(name, fn, sig) \
    {name, VORN_FASTCALL(&fn), METH_FASTCALL | METH_KEYWORDS, VORN_DOC(name, "($self" sig ")")}

// The end of a method table.
#define VORN_END_METHODS {nullptr, nullptr, 0, nullptr}

}  // namespace vorn_native
