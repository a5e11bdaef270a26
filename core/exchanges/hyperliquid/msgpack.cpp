#include "exchanges/hyperliquid/msgpack.hpp"

#include <charconv>
#include <cstring>

#include "error/text.hpp"
#include "json/walk.hpp"

namespace vorn::exchanges::hyperliquid::msgpack {
namespace {

OrderedValue number_value(std::string_view t) {
    const bool integral = t.find_first_of(".eE") == std::string_view::npos;
    if (integral) {
        if (!t.empty() && t.front() == '-') {
            std::int64_t v;
            auto r = std::from_chars(t.data(), t.data() + t.size(), v);
            if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return OrderedValue::from_i64(v);
        } else {
            std::uint64_t v;
            auto r = std::from_chars(t.data(), t.data() + t.size(), v);
            if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return OrderedValue::from_u64(v);
        }
    }
    double d = 0;
    std::from_chars(t.data(), t.data() + t.size(), d);
    return OrderedValue::from_f64(d);
}

struct OrderedSink {
    using Node = OrderedValue;
    using ArrayBuilder = OrderedArray;
    using ObjectBuilder = OrderedMap;
    Node null() { return OrderedValue(); }
    Node boolean(bool b) { return OrderedValue(b); }
    Node number(std::string_view t) { return number_value(t); }
    Node string(std::string_view s) { return OrderedValue(std::string(s)); }
    ArrayBuilder begin_array() { return {}; }
    bool push(ArrayBuilder& a, Node&& n) {
        a.push_back(std::move(n));
        return true;
    }
    Node end_array(ArrayBuilder&& a) { return OrderedValue(std::move(a)); }
    ObjectBuilder begin_object() { return {}; }
    bool set(ObjectBuilder& o, std::string_view k, Node&& n) {
        o.emplace_back(std::string(k), std::move(n));
        return true;
    }
    Node end_object(ObjectBuilder&& o) { return OrderedValue(std::move(o)); }
    void drop(Node&&) {}
};

inline void put_be(std::string& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline void put_length(std::string& out, std::size_t n, std::uint8_t fix_base, std::size_t fix_limit,
                       std::uint8_t b8, std::uint8_t b16, std::uint8_t b32) {
    if (n < fix_limit) {
        out.push_back(static_cast<char>(fix_base + n));
    } else if (b8 != 0 && n < 256) {
        out.push_back(static_cast<char>(b8));
        put_be(out, n, 1);
    } else if (n < 65536) {
        out.push_back(static_cast<char>(b16));
        put_be(out, n, 2);
    } else {
        out.push_back(static_cast<char>(b32));
        put_be(out, n, 4);
    }
}

}  // namespace

const OrderedValue* OrderedValue::find(std::string_view key) const noexcept {
    const OrderedMap* m = if_map();
    if (!m) return nullptr;
    for (const auto& [k, v] : *m) {
        if (k == key) return &v;
    }
    return nullptr;
}

json::Value OrderedValue::to_json() const {
    switch (kind()) {
    case Kind::Null: return json::Value();
    case Kind::Bool: return json::Value(*if_bool());
    case Kind::Int: return json::Value::from_i64(*if_i64());
    case Kind::UInt: return json::Value::from_u64(*if_u64());
    case Kind::Float: return json::Value::from_f64(*if_f64());
    case Kind::Text: return json::Value(*if_text());
    case Kind::Array: {
        json::Array out;
        out.reserve(if_array()->size());
        for (const auto& v : *if_array()) out.push_back(v.to_json());
        return json::Value(std::move(out));
    }
    case Kind::Map: {
        json::Object out;
        out.reserve(if_map()->size());
        for (const auto& [k, v] : *if_map()) out.insert_or_assign(k, v.to_json());
        return json::Value(std::move(out));
    }
    }
    return json::Value();
}

std::expected<OrderedValue, std::string> parse_json(std::string_view text) {
    OrderedSink sink;
    std::string error;
    auto root = json::walk(sink, text, error);
    if (!root) return std::unexpected(std::move(error));
    return std::move(*root);
}

Result<OrderedValue> parse_ordered_json(std::string_view text, std::string_view name) {
    auto v = parse_json(text);
    if (!v) return fail_message(fill("invalid JSON parameter {}: {}", name, v.error()));
    return std::move(*v);
}

OrderedValue from_json(const json::Value& value) {
    switch (value.type()) {
    case json::Type::Null: return OrderedValue();
    case json::Type::Bool: return OrderedValue(value.as_bool());
    case json::Type::Number: return number_value(value.number_text());
    case json::Type::String: return OrderedValue(value.as_string());
    case json::Type::Array: {
        OrderedArray out;
        out.reserve(value.as_array().size());
        for (const auto& v : value.as_array()) out.push_back(from_json(v));
        return OrderedValue(std::move(out));
    }
    case json::Type::Object: {
        OrderedMap out;
        const auto& o = value.as_object();
        out.reserve(o.size());
        for (std::size_t i = 0; i < o.size(); ++i) out.emplace_back(o.key(i), from_json(o.value(i)));
        return OrderedValue(std::move(out));
    }
    }
    return OrderedValue();
}

void encode_u64(std::uint64_t n, std::string& out) {
    if (n < 128) {
        out.push_back(static_cast<char>(n));
    } else if (n < 256) {
        out.push_back(static_cast<char>(0xcc));
        put_be(out, n, 1);
    } else if (n < 65536) {
        out.push_back(static_cast<char>(0xcd));
        put_be(out, n, 2);
    } else if (n < 4294967296ULL) {
        out.push_back(static_cast<char>(0xce));
        put_be(out, n, 4);
    } else {
        out.push_back(static_cast<char>(0xcf));
        put_be(out, n, 8);
    }
}

void encode_i64(std::int64_t n, std::string& out) {
    if (n >= 0) return encode_u64(static_cast<std::uint64_t>(n), out);
    const auto bits = static_cast<std::uint64_t>(n);
    if (n >= -32) {
        out.push_back(static_cast<char>(bits & 0xFF));
    } else if (n >= -128) {
        out.push_back(static_cast<char>(0xd0));
        put_be(out, bits, 1);
    } else if (n >= -32768) {
        out.push_back(static_cast<char>(0xd1));
        put_be(out, bits, 2);
    } else if (n >= -2147483648LL) {
        out.push_back(static_cast<char>(0xd2));
        put_be(out, bits, 4);
    } else {
        out.push_back(static_cast<char>(0xd3));
        put_be(out, bits, 8);
    }
}

void encode_str(std::string_view text, std::string& out) {
    put_length(out, text.size(), 0xa0, 32, 0xd9, 0xda, 0xdb);
    out.append(text);
}

void encode_value(const OrderedValue& value, std::string& out) {
    using Kind = OrderedValue::Kind;
    switch (value.kind()) {
    case Kind::Null: out.push_back(static_cast<char>(0xc0)); break;
    case Kind::Bool: out.push_back(static_cast<char>(*value.if_bool() ? 0xc3 : 0xc2)); break;
    case Kind::Int: encode_i64(*value.if_i64(), out); break;
    case Kind::UInt: encode_u64(*value.if_u64(), out); break;
    case Kind::Float: {
        std::uint64_t bits;
        const double d = *value.if_f64();
        std::memcpy(&bits, &d, sizeof bits);
        out.push_back(static_cast<char>(0xcb));
        put_be(out, bits, 8);
        break;
    }
    case Kind::Text: encode_str(*value.if_text(), out); break;
    case Kind::Array: {
        const auto& a = *value.if_array();
        put_length(out, a.size(), 0x90, 16, 0, 0xdc, 0xdd);
        for (const auto& v : a) encode_value(v, out);
        break;
    }
    case Kind::Map: {
        const auto& m = *value.if_map();
        put_length(out, m.size(), 0x80, 16, 0, 0xde, 0xdf);
        for (const auto& [k, v] : m) {
            encode_str(k, out);
            encode_value(v, out);
        }
        break;
    }
    }
}

std::string encode_msgpack(const OrderedValue& value) {
    std::string out;
    out.reserve(128);
    encode_value(value, out);
    return out;
}

}  // namespace vorn::exchanges::hyperliquid::msgpack
