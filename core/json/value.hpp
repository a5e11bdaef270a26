#pragma once
// The JSON value shared by the whole library.
//  - Objects keep their keys in the order built or parsed. Erasing a key moves
//    the last key of the object into the erased key's place.
//  - Numbers keep the exact text they were written or parsed with, so a value
//    such as 0.50 is passed on and signed exactly as the caller wrote it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "error/error.hpp"

namespace vorn::json {

enum class Type : std::uint8_t { Null, Bool, Number, String, Array, Object };

class Value;
using Array = std::vector<Value>;

// A JSON number: its text as written.
struct Number {
    std::string text;
    bool operator==(const Number&) const = default;
};

class Object {
public:
    Object() = default;

    std::size_t size() const noexcept { return keys_.size(); }
    bool empty() const noexcept { return keys_.empty(); }
    void reserve(std::size_t n);

    const std::string& key(std::size_t i) const { return keys_[i]; }
    Value& value(std::size_t i);
    const Value& value(std::size_t i) const;

    // Index of key, or npos.
    std::size_t index_of(std::string_view key) const noexcept;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    bool contains(std::string_view key) const noexcept { return index_of(key) != npos; }
    Value* find(std::string_view key) noexcept;
    const Value* find(std::string_view key) const noexcept;

    // Replaces the value of an existing key in place, else appends.
    Value& insert_or_assign(std::string key, Value value);
    // Appends without looking for an existing key (parsers and builders that
    // know their keys are new).
    Value& push_back(std::string key, Value value);
    // After push_back calls that may have repeated a key: keeps each key
    // once, in the place where it first came, with the value it was given
    // last, as the same calls through insert_or_assign would have left it.
    // O(n log n), so that a reader of hostile input stays fast however many
    // members an object has.
    void collapse_repeated_keys();
    // Inserts null when missing.
    Value& operator[](std::string_view key);

    // Swap-remove: the last key takes the erased key's place. Returns the
    // removed value, if any.
    std::optional<Value> erase(std::string_view key);

    bool operator==(const Object& other) const;

    template <class F>
    void for_each(F&& f) const {
        for (std::size_t i = 0; i < keys_.size(); ++i) f(keys_[i], value(i));
    }

private:
    std::vector<std::string> keys_;
    std::vector<Value> values_;
};

class Value {
public:
    Value() noexcept = default;
    Value(std::nullptr_t) noexcept {}
    Value(bool b) : v_(b) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(Number n) : v_(std::move(n)) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Object o) : v_(std::move(o)) {}
    // Deliberately no implicit conversion from integers: use the named makers.
    Value(int) = delete;

    static Value number(std::string text) { return Value(Number{std::move(text)}); }
    static Value from_i64(std::int64_t v);
    static Value from_u64(std::uint64_t v);
    // Shortest text that reads back as the same double; a non-finite value
    // becomes null, as JSON has no such number.
    static Value from_f64(double v);

    Type type() const noexcept { return static_cast<Type>(v_.index()); }
    bool is_null() const noexcept { return type() == Type::Null; }
    bool is_bool() const noexcept { return type() == Type::Bool; }
    bool is_number() const noexcept { return type() == Type::Number; }
    bool is_string() const noexcept { return type() == Type::String; }
    bool is_array() const noexcept { return type() == Type::Array; }
    bool is_object() const noexcept { return type() == Type::Object; }

    bool as_bool() const { return std::get<bool>(v_); }
    const std::string& number_text() const { return std::get<Number>(v_).text; }
    const std::string& as_string() const { return std::get<std::string>(v_); }
    std::string& as_string() { return std::get<std::string>(v_); }
    const Array& as_array() const { return std::get<Array>(v_); }
    Array& as_array() { return std::get<Array>(v_); }
    const Object& as_object() const { return std::get<Object>(v_); }
    Object& as_object() { return std::get<Object>(v_); }

    // Pointer views: null when the value has another type.
    const bool* if_bool() const noexcept { return std::get_if<bool>(&v_); }
    const std::string* if_string() const noexcept { return std::get_if<std::string>(&v_); }
    const Array* if_array() const noexcept { return std::get_if<Array>(&v_); }
    Array* if_array() noexcept { return std::get_if<Array>(&v_); }
    const Object* if_object() const noexcept { return std::get_if<Object>(&v_); }
    Object* if_object() noexcept { return std::get_if<Object>(&v_); }

    // Number views derived from the text; empty when the value is not a
    // number or the text does not fit the type exactly.
    std::optional<std::int64_t> as_i64() const noexcept;
    std::optional<std::uint64_t> as_u64() const noexcept;
    // Finite doubles only.
    std::optional<double> as_f64() const noexcept;

    // Member look-up on objects; null for other types or a missing key.
    const Value* get(std::string_view key) const noexcept;
    Value* get(std::string_view key) noexcept;

    // Compact JSON text (no spaces), objects in key order, numbers as their text.
    std::string dump() const;
    void dump_to(std::string& out) const;

    bool operator==(const Value& other) const = default;

private:
    std::variant<std::monostate, bool, Number, std::string, Array, Object> v_;
};

// Parses exactly one JSON value (surrounding white space allowed, nothing
// after it). The error is VornError::Decode carrying the parser's description
// with the byte position.
// `capacity` is the size of the buffer behind `text` when it is larger: with
// enough spare bytes the parser reads in place instead of copying the text.
Result<Value> parse(std::string_view text, std::size_t capacity = 0);

// The parser's description alone, for callers that build their own error.
std::expected<Value, std::string> parse_raw(std::string_view text, std::size_t capacity = 0);

// A JSON array of the given strings, in order.
Array string_array(const std::vector<std::string>& items);

// Appends s as a JSON string literal (quotes included).
void write_string(std::string& out, std::string_view s);

// True when text follows the JSON number grammar exactly.
bool is_json_number(std::string_view text) noexcept;

}  // namespace vorn::json
