#include "lib/convert.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "json/walk.hpp"

namespace vorn_native {

using vorn::VornError;
namespace json = vorn::json;

Ref exception_for(const VornError& error) {
    if (error.kind() == VornError::Kind::Message) {
        Ref msg = Ref::steal(py_str(error.text()));
        if (!msg) return {};
        return Ref::steal(PyObject_CallOneArg(PyExc_ValueError, msg.get()));
    }
    Ref msg = Ref::steal(py_str(error.display()));
    if (!msg) return {};
    Ref exc = Ref::steal(PyObject_CallOneArg(PyExc_RuntimeError, msg.get()));
    if (!exc || error.kind() != VornError::Kind::HttpStatusWithData) return exc;
    // Attributes are best effort: a failure to set one leaves it unset.
    if (const auto* data = error.data()) {
        Ref py = Ref::steal(json_value_to_py(*data));
        if (py) PyObject_SetAttrString(exc.get(), "response_data", py.get());
        PyErr_Clear();
    }
    Ref status = Ref::steal(PyLong_FromLong(error.status()));
    if (status) PyObject_SetAttrString(exc.get(), "status_code", status.get());
    PyErr_Clear();
    Ref list = Ref::steal(PyList_New(0));
    if (list) {
        for (const auto& [k, v] : error.headers()) {
            Ref t = Ref::steal(Py_BuildValue("(s#s#)", k.data(), (Py_ssize_t)k.size(), v.data(), (Py_ssize_t)v.size()));
            if (!t || PyList_Append(list.get(), t.get()) < 0) break;
        }
        PyObject_SetAttrString(exc.get(), "resp_headers", list.get());
    }
    PyErr_Clear();
    return exc;
}

PyObject* to_py_runtime_error(const VornError& error) {
    Ref exc = exception_for(error);
    if (exc) PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.get())), exc.get());
    return nullptr;
}

PyObject* to_py_value_error(const VornError& error) {
    PyErr_SetString(PyExc_ValueError, error.display().c_str());
    return nullptr;
}

namespace {

PyObject* number_to_py(std::string_view t) {
    const char* b = t.data();
    const char* e = b + t.size();
    // One pass for the three bytes that make a number a float (a set search
    // would call memchr at every position).
    bool integral = true;
    for (char c : t) {
        if (c == '.' || c == 'e' || c == 'E') {
            integral = false;
            break;
        }
    }
    if (integral) {
        // Up to 18 digits cannot overflow an int64: read them directly.
        const char* p = b + (b < e && *b == '-');
        if (e - p > 0 && e - p <= 18) {
            std::int64_t v = 0;
            for (; p < e; ++p) {
                const unsigned d = static_cast<unsigned char>(*p) - '0';
                if (d > 9) break;
                v = v * 10 + d;
            }
            if (p == e) return PyLong_FromLongLong(*b == '-' ? -v : v);
        }
        std::int64_t i;
        auto r = std::from_chars(b, e, i);
        if (r.ec == std::errc() && r.ptr == e) return PyLong_FromLongLong(i);
        if (t[0] != '-') {
            std::uint64_t u;
            r = std::from_chars(b, e, u);
            if (r.ec == std::errc() && r.ptr == e) return PyLong_FromUnsignedLongLong(u);
        }
    }
    double d = 0.0;
    auto r = std::from_chars(b, e, d);
    if (r.ptr == e && r.ec == std::errc() && std::isfinite(d)) return PyFloat_FromDouble(d);
    if (r.ptr == e && r.ec == std::errc::result_out_of_range) {
        // Underflow reads as a (signed) zero; overflow has no finite double.
        std::string copy(t);
        d = std::strtod(copy.c_str(), nullptr);
        if (std::isfinite(d)) return PyFloat_FromDouble(d);
    }
    return py_str(t);
}

// The parser has validated the UTF-8 already: ASCII text (most of what
// exchanges send) is copied straight into a compact str.
PyObject* str_from_utf8(std::string_view s) {
    const auto n = static_cast<Py_ssize_t>(s.size());
    if (s.size() <= 64) {
        // Eight bytes at a time, then the tail.
        std::uint64_t any = 0;
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            any |= w;
        }
        for (; i < s.size(); ++i) any |= static_cast<unsigned char>(s[i]);
        if ((any & 0x8080808080808080ULL) == 0) {
            PyObject* out = PyUnicode_New(n, 127);
            if (out) std::memcpy(PyUnicode_DATA(out), s.data(), s.size());
            return out;
        }
    }
    return PyUnicode_DecodeUTF8(s.data(), n, "strict");
}

// Object keys repeat across the rows of a response: keep the str objects of
// short keys in a small direct-mapped cache (touched only under the GIL). A
// key is held as four words: its length, then its bytes padded with zeros,
// so a look-up hashes and compares whole words.
struct KeyCache {
    static constexpr std::size_t kMaxKey = 31;
    struct Entry {
        std::uint64_t words[4] = {};
        PyObject* str = nullptr;
    };
    std::array<Entry, 2048> entries{};

    PyObject* get(std::string_view key) {
        if (key.size() > kMaxKey) return py_str(key);
        std::uint64_t words[4] = {};
        auto* bytes = reinterpret_cast<unsigned char*>(words);
        bytes[0] = static_cast<unsigned char>(key.size());
        std::memcpy(bytes + 1, key.data(), key.size());
        std::uint64_t h = words[0] * 0x9E3779B97F4A7C15ULL;
        h ^= words[1] * 0xC2B2AE3D27D4EB4FULL;
        h ^= words[2] * 0x165667B19E3779F9ULL;
        h ^= words[3] * 0x27D4EB2F165667C5ULL;
        Entry& e = entries[(h >> 40) & (entries.size() - 1)];
        if (e.str && e.words[0] == words[0] && e.words[1] == words[1] && e.words[2] == words[2] &&
            e.words[3] == words[3]) {
            Py_INCREF(e.str);
            return e.str;
        }
        PyObject* s = str_from_utf8(key);
        if (!s) return nullptr;
        Py_XDECREF(e.str);
        Py_INCREF(s);
        e.str = s;
        std::memcpy(e.words, words, sizeof words);
        return s;
    }
};

KeyCache& key_cache() {
    static KeyCache* cache = new KeyCache();  // lives for the process
    return *cache;
}

// The nodes waiting for their container. Kept inline: the sink pushes one
// for every value and key of the document.
class NodeStack {
public:
    std::size_t size() const noexcept { return n_; }
    PyObject* operator[](std::size_t i) const noexcept { return v_[i]; }
    [[gnu::always_inline]] void push(PyObject* o) {
        if (n_ == v_.size()) [[unlikely]] grow();
        v_[n_++] = o;
    }
    // Forgets the nodes from `start` on (their references are the caller's).
    void cut(std::size_t start) noexcept { n_ = start; }

private:
    [[gnu::noinline]] void grow() { v_.resize(v_.empty() ? 256 : 2 * v_.size()); }

    std::vector<PyObject*> v_;
    std::size_t n_ = 0;
};

// Builds Python objects directly from the parser. Children wait on a stack
// until their container is complete.
struct PySink {
    using Node = PyObject*;
    struct ArrayBuilder { std::size_t start; };
    struct ObjectBuilder { std::size_t start; };

    NodeStack stack;
    KeyCache& keys = key_cache();

    Node null() { Py_RETURN_NONE; }
    Node boolean(bool b) { return PyBool_FromLong(b); }
    Node number(std::string_view t) { return number_to_py(t); }
    Node string(std::string_view s) { return str_from_utf8(s); }
    ArrayBuilder begin_array() { return {stack.size()}; }
    bool push(ArrayBuilder&, Node&& n) {
        if (!n) return false;
        stack.push(n);
        return true;
    }
    Node end_array(ArrayBuilder&& b) {
        const std::size_t n = stack.size() - b.start;
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(n));
        if (!list) {
            release_from(b.start);
            return nullptr;
        }
        for (std::size_t i = 0; i < n; ++i) PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), stack[b.start + i]);
        stack.cut(b.start);
        return list;
    }
    ObjectBuilder begin_object() { return {stack.size()}; }
    bool set(ObjectBuilder&, std::string_view key, Node&& n) {
        if (!n) return false;
        PyObject* k = keys.get(key);
        if (!k) {
            Py_DECREF(n);
            return false;
        }
        stack.push(k);
        stack.push(n);
        return true;
    }
    Node end_object(ObjectBuilder&& b) {
        const std::size_t n = (stack.size() - b.start) / 2;
        PyObject* dict = _PyDict_NewPresized(static_cast<Py_ssize_t>(n));
        bool ok = dict != nullptr;
        for (std::size_t i = 0; ok && i < n; ++i) {
            ok = PyDict_SetItem(dict, stack[b.start + 2 * i], stack[b.start + 2 * i + 1]) == 0;
        }
        release_from(b.start);
        if (!ok) {
            Py_XDECREF(dict);
            return nullptr;
        }
        return dict;
    }
    bool ok(const Node& n) { return n != nullptr; }
    void drop(Node&& n) { Py_XDECREF(n); }
    void release_from(std::size_t start) {
        for (std::size_t i = start; i < stack.size(); ++i) Py_DECREF(stack[i]);
        stack.cut(start);
    }
};

}  // namespace

namespace {
// The garbage collector would otherwise run again and again over the
// containers a large response creates; none of them can form a cycle.
class GcPause {
public:
    GcPause() noexcept : was_enabled_(PyGC_Disable()) {}
    ~GcPause() {
        if (was_enabled_) PyGC_Enable();
    }

private:
    int was_enabled_;
};
}  // namespace

// The common case: the library's tape parser (its SIMD kernels are chosen
// for the running CPU) reads the whole text, and the tape becomes Python
// objects with every container's size known in advance. A text the tape
// parser refuses (invalid JSON, integers beyond 64 bits, numbers beyond a
// double) or one nested deeper than the walk allows goes through the
// streaming walk instead, which gives the same values and error texts either
// way. `retry` asks for that walk; nullptr without it means a Python error.
namespace dom = simdjson::dom;

dom::parser& tape_parser() {
    static thread_local dom::parser parser;
    return parser;
}

// Reads the parser's tape: one 64-bit word per value with its kind in the top
// byte; numbers keep their value in the next word, strings point into the
// string buffer (a 32-bit length, then the bytes), and a container's first
// word holds the index just past its end and its element count (saturated at
// 0xFFFFFF).
class TapeReader {
public:
    TapeReader(const dom::document& doc, KeyCache& keys)
        : tape_(doc.tape.get()), strings_(doc.string_buf.get()), keys_(keys) {}

    // Converts the value at `i` and moves `i` past it.
    PyObject* value(std::size_t& i, unsigned depth) {
        const std::uint64_t w = tape_[i];
        switch (static_cast<char>(w >> 56)) {
        case '"': ++i; return str_from_utf8(string_at(w));
        case 'l': {
            const auto v = static_cast<std::int64_t>(tape_[i + 1]);
            i += 2;
            return PyLong_FromLongLong(v);
        }
        case 'u': {
            const std::uint64_t v = tape_[i + 1];
            i += 2;
            return PyLong_FromUnsignedLongLong(v);
        }
        case 'd': {
            double v;
            std::memcpy(&v, &tape_[i + 1], sizeof v);
            i += 2;
            return PyFloat_FromDouble(v);
        }
        case 't': ++i; return Py_NewRef(Py_True);
        case 'f': ++i; return Py_NewRef(Py_False);
        case 'n': ++i; return Py_NewRef(Py_None);
        case '[':
        case '{':
            // Deeper nesting is the streaming walk's to refuse.
            if (depth >= json::detail::kMaxDepth) break;
            return static_cast<char>(w >> 56) == '[' ? array(i, w, depth) : object(i, w, depth);
        default: break;
        }
        retry = true;
        return nullptr;
    }

    bool retry = false;

private:
    std::string_view string_at(std::uint64_t w) const {
        const std::uint8_t* p = strings_ + (w & simdjson::internal::JSON_VALUE_MASK);
        std::uint32_t len;
        std::memcpy(&len, p, sizeof len);
        return {reinterpret_cast<const char*>(p + sizeof len), len};
    }

    // The items of the container that opens at `i` with word `w` and closes
    // at `close`: its stored count, or, when that saturated, its tape entries
    // counted (an object's field is two entries, key and value).
    std::size_t items(std::size_t i, std::uint64_t w, std::size_t close, std::size_t entries_per_item) const {
        const std::size_t stored = (w >> 32) & simdjson::internal::JSON_COUNT_MASK;
        if (stored != simdjson::internal::JSON_COUNT_MASK) return stored;
        std::size_t n = 0;
        ++i;
        while (i < close) {
            const std::uint64_t w = tape_[i];
            const char kind = static_cast<char>(w >> 56);
            if (kind == '[' || kind == '{') i = static_cast<std::uint32_t>(w);
            else if (kind == 'l' || kind == 'u' || kind == 'd') i += 2;
            else ++i;
            ++n;
        }
        return n / entries_per_item;
    }

    PyObject* array(std::size_t& i, std::uint64_t w, unsigned depth) {
        const std::size_t close = static_cast<std::uint32_t>(w) - 1;
        const std::size_t n = items(i, w, close, 1);
        Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(n)));
        if (!list) return nullptr;
        std::size_t at = i + 1, k = 0;
        for (; k < n && at < close; ++k) {
            PyObject* item = value(at, depth + 1);
            if (!item) return nullptr;
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), item);
        }
        if (k != n || at != close) {
            retry = true;
            return nullptr;
        }
        i = close + 1;
        return list.release();
    }

    PyObject* object(std::size_t& i, std::uint64_t w, unsigned depth) {
        const std::size_t close = static_cast<std::uint32_t>(w) - 1;
        const std::size_t n = items(i, w, close, 2);
        Ref dict = Ref::steal(_PyDict_NewPresized(static_cast<Py_ssize_t>(n)));
        if (!dict) return nullptr;
        std::size_t at = i + 1;
        while (at < close) {
            const std::uint64_t kw = tape_[at];
            if (static_cast<char>(kw >> 56) != '"') {
                retry = true;
                return nullptr;
            }
            Ref key = Ref::steal(keys_.get(string_at(kw)));
            if (!key) return nullptr;
            ++at;
            Ref item = Ref::steal(value(at, depth + 1));
            if (!item || PyDict_SetItem(dict.get(), key.get(), item.get()) < 0) return nullptr;
        }
        if (at != close) {
            retry = true;
            return nullptr;
        }
        i = close + 1;
        return dict.release();
    }

    const std::uint64_t* tape_;
    const std::uint8_t* strings_;
    KeyCache& keys_;
};

PyObject* json_text_to_py(std::string_view text, PyObject* error_type, std::size_t capacity) {
    GcPause pause;
    {
        auto& parser = tape_parser();
        const bool copy = capacity < text.size() + simdjson::SIMDJSON_PADDING;
        if (!parser.parse(text.data(), text.size(), copy).error()) {
            TapeReader reader(parser.doc, key_cache());
            std::size_t at = 1;  // the root value follows the root word
            PyObject* out = reader.value(at, 0);
            if (out || !reader.retry) return out;
        }
    }
    PySink sink;
    std::string error;
    auto root = vorn::json::walk(sink, text, error, capacity);
    sink.release_from(0);
    if (!root || !*root) {
        if (root && !*root) return nullptr;  // a Python error is already set
        if (!PyErr_Occurred()) PyErr_SetString(error_type, error.c_str());
        return nullptr;
    }
    return *root;
}

PyObject* json_value_to_py(const json::Value& v) {
    switch (v.type()) {
    case json::Type::Null: Py_RETURN_NONE;
    case json::Type::Bool: return PyBool_FromLong(v.as_bool());
    case json::Type::Number: return number_to_py(v.number_text());
    case json::Type::String: return py_str(v.as_string());
    case json::Type::Array: {
        const auto& a = v.as_array();
        Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(a.size())));
        if (!list) return nullptr;
        for (std::size_t i = 0; i < a.size(); ++i) {
            PyObject* item = json_value_to_py(a[i]);
            if (!item) return nullptr;
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
        }
        return list.release();
    }
    case json::Type::Object: {
        const auto& o = v.as_object();
        Ref dict = Ref::steal(_PyDict_NewPresized(static_cast<Py_ssize_t>(o.size())));
        if (!dict) return nullptr;
        auto& keys = key_cache();
        for (std::size_t i = 0; i < o.size(); ++i) {
            Ref k = Ref::steal(keys.get(o.key(i)));
            Ref item = Ref::steal(json_value_to_py(o.value(i)));
            if (!k || !item || PyDict_SetItem(dict.get(), k.get(), item.get()) < 0) return nullptr;
        }
        return dict.release();
    }
    }
    Py_RETURN_NONE;
}

std::optional<std::optional<json::Value>> parse_json_body(const std::optional<std::string>& body) {
    if (!body) return std::optional<json::Value>();
    auto parsed = json::parse_raw(*body);
    if (!parsed) {
        PyErr_SetString(PyExc_ValueError, parsed.error().c_str());
        return std::nullopt;
    }
    return std::optional<json::Value>(std::move(*parsed));
}

PyObject* headers_to_py(const vorn::http::HeaderMap& headers) {
    Ref dict = Ref::steal(PyDict_New());
    if (!dict) return nullptr;
    for (const auto& [k, v] : headers) {
        Ref key = Ref::steal(py_str(k));
        Ref value = Ref::steal(py_str(v));
        if (!key || !value || PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) return nullptr;
    }
    return dict.release();
}

namespace {
PyObject* tuple3(std::uint16_t status, const vorn::http::HeaderMap& headers, PyObject* data) {
    Ref d = Ref::steal(data);
    if (!d) return nullptr;
    Ref h = Ref::steal(headers_to_py(headers));
    if (!h) return nullptr;
    Ref s = Ref::steal(PyLong_FromLong(status));
    if (!s) return nullptr;
    return PyTuple_Pack(3, s.get(), h.get(), d.get());
}
}  // namespace

PyObject* python_http_response(vorn::http::HttpResponse&& r) {
    return tuple3(r.status, r.headers, py_bytes(r.body));
}

PyObject* python_json_http_response(vorn::http::HttpResponse&& r) {
    PyObject* data;
    if (r.body.empty()) {
        data = Py_NewRef(Py_None);
    } else {
        data = json_text_to_py(r.body, PyExc_RuntimeError, r.body.capacity());
    }
    return tuple3(r.status, r.headers, data);
}

PyObject* python_validated_response(vorn::exchange::ValidatedResponse&& r) {
    std::string text = r.data.dump();
    return tuple3(r.status, r.headers, py_bytes(text));
}

PyObject* python_validated_json_response(vorn::exchange::ValidatedResponse&& r) {
    return tuple3(r.status, r.headers, json_value_to_py(r.data));
}

vorn::Result<std::chrono::nanoseconds> positive_duration(std::string_view label, double seconds) {
    // 2^64 seconds and beyond cannot be held.
    if (!(seconds > 0.0) || !std::isfinite(seconds) || seconds >= 18446744073709551616.0) {
        return vorn::fail_message(std::string(label) + " timeout must be a positive finite number.");
    }
    const double ns = std::nearbyint(seconds * 1e9);  // ties to even under the default rounding mode
    if (ns >= 9.2e18) return std::chrono::nanoseconds(std::chrono::nanoseconds::max());
    return std::chrono::nanoseconds(static_cast<std::int64_t>(ns));
}

std::optional<std::chrono::nanoseconds> positive_duration_from_secs(std::string_view label, double seconds) {
    auto duration = positive_duration(label, seconds);
    if (!duration) {
        to_py_runtime_error(duration.error());
        return std::nullopt;
    }
    return *duration;
}

std::optional<vorn::http::HttpMethod> http_method(std::string_view text) {
    std::string up(text);
    for (auto& c : up)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    using M = vorn::http::HttpMethod;
    if (up == "GET") return M::Get;
    if (up == "POST") return M::Post;
    if (up == "PUT") return M::Put;
    if (up == "DELETE") return M::Delete;
    if (up == "PATCH") return M::Patch;
    PyErr_Format(PyExc_ValueError, "unsupported HTTP method: %s", std::string(text).c_str());
    return std::nullopt;
}

}  // namespace vorn_native
