#pragma once
// Hyperliquid action values and their MessagePack encoding. An L1 action is
// signed over the MessagePack bytes of the action, which the exchange
// recomputes from the JSON it receives: key order and the integer kind of
// every number are part of the hash. OrderedValue keeps both, and the same
// value gives the JSON that is posted.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "error/error.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::hyperliquid::msgpack {

class OrderedValue;
using OrderedArray = std::vector<OrderedValue>;
// Members in insertion order; duplicate keys stay separate pairs.
using OrderedMap = std::vector<std::pair<std::string, OrderedValue>>;

class OrderedValue {
public:
    enum class Kind : std::uint8_t { Null, Bool, Int, UInt, Float, Text, Array, Map };

    OrderedValue() noexcept = default;
    OrderedValue(std::nullptr_t) noexcept {}
    OrderedValue(bool b) : v_(b) {}
    OrderedValue(std::string s) : v_(std::move(s)) {}
    OrderedValue(std::string_view s) : v_(std::string(s)) {}
    OrderedValue(const char* s) : v_(std::string(s)) {}
    OrderedValue(OrderedArray a) : v_(std::move(a)) {}
    OrderedValue(OrderedMap m) : v_(std::move(m)) {}
    OrderedValue(int) = delete;

    static OrderedValue from_i64(std::int64_t v) { return OrderedValue(Tag{}, v); }
    static OrderedValue from_u64(std::uint64_t v) { return OrderedValue(Tag{}, v); }
    static OrderedValue from_f64(double v) { return OrderedValue(Tag{}, v); }

    Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
    bool is_null() const noexcept { return kind() == Kind::Null; }

    const bool* if_bool() const noexcept { return std::get_if<bool>(&v_); }
    const std::int64_t* if_i64() const noexcept { return std::get_if<std::int64_t>(&v_); }
    const std::uint64_t* if_u64() const noexcept { return std::get_if<std::uint64_t>(&v_); }
    const double* if_f64() const noexcept { return std::get_if<double>(&v_); }
    const std::string* if_text() const noexcept { return std::get_if<std::string>(&v_); }
    const OrderedArray* if_array() const noexcept { return std::get_if<OrderedArray>(&v_); }
    OrderedArray* if_array() noexcept { return std::get_if<OrderedArray>(&v_); }
    const OrderedMap* if_map() const noexcept { return std::get_if<OrderedMap>(&v_); }
    OrderedMap* if_map() noexcept { return std::get_if<OrderedMap>(&v_); }

    // The value of the first member named `key` of a map, else null.
    const OrderedValue* find(std::string_view key) const noexcept;

    // JSON with the same member order; of duplicate keys the first position
    // stays and the last value wins; a non-finite float becomes null.
    json::Value to_json() const;

    bool operator==(const OrderedValue&) const = default;

private:
    struct Tag {};
    OrderedValue(Tag, std::int64_t v) : v_(v) {}
    OrderedValue(Tag, std::uint64_t v) : v_(v) {}
    OrderedValue(Tag, double v) : v_(v) {}

    std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, OrderedArray, OrderedMap> v_;
};

// Reads one JSON text keeping key order and duplicates. Integers without
// fraction or exponent are unsigned (no minus sign) or signed (minus sign);
// other numbers, and integers beyond 64 bits, become floats. The error is the
// JSON reader's text.
std::expected<OrderedValue, std::string> parse_json(std::string_view text);

// A parameter's JSON text: "invalid JSON parameter {name}: {reader text}".
Result<OrderedValue> parse_ordered_json(std::string_view text, std::string_view name);

// A JSON value as an ordered value (numbers by the rule of parse_json).
OrderedValue from_json(const json::Value& value);

std::string encode_msgpack(const OrderedValue& value);
void encode_value(const OrderedValue& value, std::string& out);
void encode_str(std::string_view text, std::string& out);
void encode_u64(std::uint64_t n, std::string& out);
void encode_i64(std::int64_t n, std::string& out);

}  // namespace vorn::exchanges::hyperliquid::msgpack
