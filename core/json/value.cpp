#include "json/value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "json/walk.hpp"

namespace vorn::json {

void Object::reserve(std::size_t n) {
    keys_.reserve(n);
    values_.reserve(n);
}

Value& Object::value(std::size_t i) { return values_[i]; }
const Value& Object::value(std::size_t i) const { return values_[i]; }

std::size_t Object::index_of(std::string_view key) const noexcept {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == key) return i;
    }
    return npos;
}

Value* Object::find(std::string_view key) noexcept {
    auto i = index_of(key);
    return i == npos ? nullptr : &values_[i];
}

const Value* Object::find(std::string_view key) const noexcept {
    auto i = index_of(key);
    return i == npos ? nullptr : &values_[i];
}

Value& Object::insert_or_assign(std::string key, Value value) {
    auto i = index_of(key);
    if (i != npos) {
        values_[i] = std::move(value);
        return values_[i];
    }
    return push_back(std::move(key), std::move(value));
}

Value& Object::push_back(std::string key, Value value) {
    keys_.push_back(std::move(key));
    values_.push_back(std::move(value));
    return values_.back();
}

void Object::collapse_repeated_keys() {
    const std::size_t n = keys_.size();
    if (n < 2) return;
    // keep[i]: member i stays (its key's first place); repeats hand their
    // value to that first place and go.
    std::vector<bool> keep(n, true);
    bool repeated = false;
    constexpr std::size_t kPairwise = 16;
    if (n <= kPairwise) {
        for (std::size_t i = 1; i < n; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (keep[j] && keys_[j] == keys_[i]) {
                    values_[j] = std::move(values_[i]);
                    keep[i] = false;
                    repeated = true;
                    break;
                }
            }
        }
    } else {
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        // Equal keys stay in the order they came.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys_[a] < keys_[b]; });
        for (std::size_t g = 0; g < n;) {
            std::size_t h = g + 1;
            while (h < n && keys_[order[h]] == keys_[order[g]]) ++h;
            if (h - g > 1) {
                values_[order[g]] = std::move(values_[order[h - 1]]);
                for (std::size_t k = g + 1; k < h; ++k) keep[order[k]] = false;
                repeated = true;
            }
            g = h;
        }
    }
    if (!repeated) return;
    std::size_t w = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!keep[i]) continue;
        if (w != i) {
            keys_[w] = std::move(keys_[i]);
            values_[w] = std::move(values_[i]);
        }
        ++w;
    }
    keys_.resize(w);
    values_.resize(w);
}

Value& Object::operator[](std::string_view key) {
    auto i = index_of(key);
    if (i != npos) return values_[i];
    return push_back(std::string(key), Value());
}

std::optional<Value> Object::erase(std::string_view key) {
    auto i = index_of(key);
    if (i == npos) return std::nullopt;
    Value removed = std::move(values_[i]);
    const std::size_t last = keys_.size() - 1;
    if (i != last) {
        keys_[i] = std::move(keys_[last]);
        values_[i] = std::move(values_[last]);
    }
    keys_.pop_back();
    values_.pop_back();
    return removed;
}

bool Object::operator==(const Object& other) const {
    return keys_ == other.keys_ && values_ == other.values_;
}

Value Value::from_i64(std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return number(std::string(buf, r.ptr));
}

Value Value::from_u64(std::uint64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return number(std::string(buf, r.ptr));
}

Value Value::from_f64(double v) {
    if (!std::isfinite(v)) return Value();
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string text(buf, r.ptr);
    // JSON writers conventionally mark integral doubles as such.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return number(std::move(text));
}

std::optional<std::int64_t> Value::as_i64() const noexcept {
    const auto* n = std::get_if<Number>(&v_);
    if (!n) return std::nullopt;
    std::int64_t out;
    auto r = std::from_chars(n->text.data(), n->text.data() + n->text.size(), out);
    if (r.ec != std::errc() || r.ptr != n->text.data() + n->text.size()) return std::nullopt;
    return out;
}

std::optional<std::uint64_t> Value::as_u64() const noexcept {
    const auto* n = std::get_if<Number>(&v_);
    if (!n || n->text.empty() || n->text[0] == '-') return std::nullopt;
    std::uint64_t out;
    auto r = std::from_chars(n->text.data(), n->text.data() + n->text.size(), out);
    if (r.ec != std::errc() || r.ptr != n->text.data() + n->text.size()) return std::nullopt;
    return out;
}

std::optional<double> Value::as_f64() const noexcept {
    const auto* n = std::get_if<Number>(&v_);
    if (!n) return std::nullopt;
    double out;
    auto r = std::from_chars(n->text.data(), n->text.data() + n->text.size(), out);
    if (r.ec != std::errc() || r.ptr != n->text.data() + n->text.size() || !std::isfinite(out)) return std::nullopt;
    return out;
}

const Value* Value::get(std::string_view key) const noexcept {
    const auto* o = if_object();
    return o ? o->find(key) : nullptr;
}

Value* Value::get(std::string_view key) noexcept {
    auto* o = if_object();
    return o ? o->find(key) : nullptr;
}

void write_string(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const char* esc = nullptr;
        char ubuf[7];
        switch (c) {
        case '"': esc = "\\\""; break;
        case '\\': esc = "\\\\"; break;
        case '\n': esc = "\\n"; break;
        case '\r': esc = "\\r"; break;
        case '\t': esc = "\\t"; break;
        case '\b': esc = "\\b"; break;
        case '\f': esc = "\\f"; break;
        default:
            if (c < 0x20) {
                ubuf[0] = '\\'; ubuf[1] = 'u'; ubuf[2] = '0'; ubuf[3] = '0';
                ubuf[4] = hex[c >> 4]; ubuf[5] = hex[c & 15]; ubuf[6] = 0;
                esc = ubuf;
            }
        }
        if (esc) {
            out.append(s.data() + run, i - run);
            out.append(esc);
            run = i + 1;
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

void Value::dump_to(std::string& out) const {
    switch (type()) {
    case Type::Null: out.append("null"); break;
    case Type::Bool: out.append(as_bool() ? "true" : "false"); break;
    case Type::Number: out.append(number_text()); break;
    case Type::String: write_string(out, as_string()); break;
    case Type::Array: {
        out.push_back('[');
        bool first = true;
        for (const auto& v : as_array()) {
            if (!first) out.push_back(',');
            first = false;
            v.dump_to(out);
        }
        out.push_back(']');
        break;
    }
    case Type::Object: {
        out.push_back('{');
        const auto& o = as_object();
        for (std::size_t i = 0; i < o.size(); ++i) {
            if (i) out.push_back(',');
            write_string(out, o.key(i));
            out.push_back(':');
            o.value(i).dump_to(out);
        }
        out.push_back('}');
        break;
    }
    }
}

std::string Value::dump() const {
    std::string out;
    dump_to(out);
    return out;
}

bool is_json_number(std::string_view t) noexcept {
    std::size_t i = 0, n = t.size();
    if (i < n && t[i] == '-') ++i;
    if (i >= n) return false;
    if (t[i] == '0') {
        ++i;
    } else if (t[i] >= '1' && t[i] <= '9') {
        while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    } else {
        return false;
    }
    if (i < n && t[i] == '.') {
        ++i;
        const std::size_t start = i;
        while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == start) return false;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        const std::size_t start = i;
        while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == start) return false;
    }
    return i == n;
}

namespace {

struct ValueSink {
    using Node = Value;
    using ArrayBuilder = Array;
    using ObjectBuilder = Object;
    Node null() { return Value(); }
    Node boolean(bool b) { return Value(b); }
    Node number(std::string_view t) { return Value::number(std::string(t)); }
    Node string(std::string_view s) { return Value(std::string(s)); }
    ArrayBuilder begin_array() { return Array(); }
    bool push(ArrayBuilder& a, Node&& n) {
        a.push_back(std::move(n));
        return true;
    }
    Node end_array(ArrayBuilder&& a) { return Value(std::move(a)); }
    ObjectBuilder begin_object() { return Object(); }
    // Members are appended as they come and a repeated key is settled once
    // the object is complete (the later value in the first place): looking
    // each key up among the earlier ones would make an object of n members
    // cost n * n / 2 comparisons.
    bool set(ObjectBuilder& o, std::string_view k, Node&& n) {
        o.push_back(std::string(k), std::move(n));
        return true;
    }
    Node end_object(ObjectBuilder&& o) {
        o.collapse_repeated_keys();
        return Value(std::move(o));
    }
    void drop(Node&&) {}
};

}  // namespace

std::expected<Value, std::string> parse_raw(std::string_view text, std::size_t capacity) {
    ValueSink sink;
    std::string error;
    auto root = walk(sink, text, error, capacity);
    if (!root) return std::unexpected(std::move(error));
    return std::move(*root);
}

Result<Value> parse(std::string_view text, std::size_t capacity) {
    auto r = parse_raw(text, capacity);
    if (!r) return fail(VornError::decode(std::move(r.error())));
    return std::move(*r);
}

Array string_array(const std::vector<std::string>& items) {
    Array out;
    out.reserve(items.size());
    for (const auto& s : items) out.emplace_back(s);
    return out;
}

}  // namespace vorn::json
