#pragma once
// One traversal of a JSON text, shared by the parser into json::Value and the
// binding layer's direct conversion into Python objects. The sink decides
// what a node is; numbers reach it as their exact text.
//
// Sink interface:
//   using Node = ...;                 // a built value; Sink::invalid() marks failure
//   Node null(); Node boolean(bool); Node number(std::string_view text);
//   Node string(std::string_view utf8);
//   using ArrayBuilder = ...;  ArrayBuilder begin_array();
//   bool push(ArrayBuilder&, Node&&);  Node end_array(ArrayBuilder&&);
//   using ObjectBuilder = ...; ObjectBuilder begin_object();
//   bool set(ObjectBuilder&, std::string_view key, Node&&); Node end_object(ObjectBuilder&&);
//   bool ok(const Node&);             // false stops the walk (sink-side failure)
//   void drop(Node&&);                // releases a node when the walk stops

#include <simdjson.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::json {

bool is_json_number(std::string_view text) noexcept;

namespace detail {

inline thread_local simdjson::ondemand::parser* tls_parser = nullptr;

inline simdjson::ondemand::parser& thread_parser() {
    if (!tls_parser) {
        static thread_local simdjson::ondemand::parser parser;
        tls_parser = &parser;
    }
    return *tls_parser;
}

inline std::string_view trim_token(std::string_view t) {
    while (!t.empty() && (t.back() == ' ' || t.back() == '\n' || t.back() == '\r' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

struct WalkError {
    std::string text;
};

// Arrays and objects nest at most this deep; deeper input is refused rather
// than walked into a stack overflow.
inline constexpr unsigned kMaxDepth = 128;

template <class Sink, class V>
std::optional<typename Sink::Node> walk_value(Sink& sink, V&& value, WalkError& err, unsigned depth = 0) {
    using namespace simdjson;
    ondemand::json_type type;
    if (auto e = value.type().get(type)) {
        err.text = error_message(e);
        return std::nullopt;
    }
    switch (type) {
    case ondemand::json_type::null: {
        bool is_null = false;
        if (auto e = value.is_null().get(is_null); e || !is_null) {
            err.text = e ? error_message(e) : "expected null";
            return std::nullopt;
        }
        return sink.null();
    }
    case ondemand::json_type::boolean: {
        bool b;
        if (auto e = value.get_bool().get(b)) {
            err.text = error_message(e);
            return std::nullopt;
        }
        return sink.boolean(b);
    }
    case ondemand::json_type::number: {
        std::string_view raw = trim_token(value.raw_json_token());
        if (!is_json_number(raw)) {
            err.text = "invalid number: " + std::string(raw.substr(0, 40));
            return std::nullopt;
        }
        return sink.number(raw);
    }
    case ondemand::json_type::string: {
        std::string_view s;
        if (auto e = value.get_string().get(s)) {
            err.text = error_message(e);
            return std::nullopt;
        }
        return sink.string(s);
    }
    case ondemand::json_type::array: {
        if (depth >= kMaxDepth) {
            err.text = "recursion limit exceeded";
            return std::nullopt;
        }
        ondemand::array arr;
        if (auto e = value.get_array().get(arr)) {
            err.text = error_message(e);
            return std::nullopt;
        }
        auto builder = sink.begin_array();
        for (auto element : arr) {
            ondemand::value v;
            if (auto e = element.get(v)) {
                err.text = error_message(e);
                sink.drop(sink.end_array(std::move(builder)));
                return std::nullopt;
            }
            auto node = walk_value(sink, v, err, depth + 1);
            if (!node || !sink.push(builder, std::move(*node))) {
                if (err.text.empty()) err.text = "conversion failed";
                sink.drop(sink.end_array(std::move(builder)));
                return std::nullopt;
            }
        }
        return sink.end_array(std::move(builder));
    }
    case ondemand::json_type::object: {
        if (depth >= kMaxDepth) {
            err.text = "recursion limit exceeded";
            return std::nullopt;
        }
        ondemand::object obj;
        if (auto e = value.get_object().get(obj)) {
            err.text = error_message(e);
            return std::nullopt;
        }
        auto builder = sink.begin_object();
        for (auto field : obj) {
            std::string_view key;
            if (auto e = field.unescaped_key().get(key)) {
                err.text = error_message(e);
                sink.drop(sink.end_object(std::move(builder)));
                return std::nullopt;
            }
            auto node = walk_value(sink, field.value(), err, depth + 1);
            if (!node || !sink.set(builder, key, std::move(*node))) {
                if (err.text.empty()) err.text = "conversion failed";
                sink.drop(sink.end_object(std::move(builder)));
                return std::nullopt;
            }
        }
        return sink.end_object(std::move(builder));
    }
    }
    err.text = "unknown JSON type";
    return std::nullopt;
}

}  // namespace detail

// Walks `text` (which need not be padded: a padded copy is made when the
// buffer has no spare capacity) and returns the root node, or the parser's
// description of the first error.
template <class Sink>
std::optional<typename Sink::Node> walk(Sink& sink, std::string_view text, std::string& error,
                                        std::size_t capacity = 0) {
    using namespace simdjson;
    padded_string copy;
    padded_string_view input;
    if (capacity >= text.size() + SIMDJSON_PADDING) {
        input = padded_string_view(text.data(), text.size(), capacity);
    } else {
        copy = padded_string(text);
        input = padded_string_view(copy);
    }
    auto& parser = detail::thread_parser();
    ondemand::document doc;
    if (auto e = parser.iterate(input).get(doc)) {
        error = error_message(e);
        return std::nullopt;
    }
    detail::WalkError err;
    std::optional<typename Sink::Node> root;
    bool scalar = false;
    if (auto e = doc.is_scalar().get(scalar)) {
        error = error_message(e);
        return std::nullopt;
    }
    if (scalar) {
        // Top-level scalars are read through the document itself.
        ondemand::json_type type;
        if (auto e = doc.type().get(type)) {
            error = error_message(e);
            return std::nullopt;
        }
        switch (type) {
        case ondemand::json_type::number: {
            std::string_view raw = detail::trim_token(doc.raw_json_token());
            if (!is_json_number(raw)) {
                error = "invalid number";
                return std::nullopt;
            }
            root = sink.number(raw);
            break;
        }
        case ondemand::json_type::string: {
            std::string_view s;
            if (auto e = doc.get_string().get(s)) {
                error = error_message(e);
                return std::nullopt;
            }
            root = sink.string(s);
            break;
        }
        case ondemand::json_type::boolean: {
            bool b;
            if (auto e = doc.get_bool().get(b)) {
                error = error_message(e);
                return std::nullopt;
            }
            root = sink.boolean(b);
            break;
        }
        default: {
            bool n = false;
            if (auto e = doc.is_null().get(n); e || !n) {
                error = e ? error_message(e) : "expected null";
                return std::nullopt;
            }
            root = sink.null();
        }
        }
    } else {
        ondemand::value v;
        if (auto e = doc.get_value().get(v)) {
            error = error_message(e);
            return std::nullopt;
        }
        root = detail::walk_value(sink, v, err);
        if (!root) {
            error = err.text.empty() ? std::string("invalid JSON") : err.text;
            const char* loc = nullptr;
            if (!doc.current_location().get(loc) && loc) {
                error += " at byte " + std::to_string(static_cast<std::size_t>(loc - input.data()));
            }
            return std::nullopt;
        }
    }
    if (scalar) {
        // The root token must be the only one: nothing but white space after it.
        std::string_view raw = doc.raw_json_token();
        const char* end = input.data() + input.length();
        for (const char* p = raw.data() + raw.size(); p < end; ++p) {
            if (*p != ' ' && *p != '\n' && *p != '\r' && *p != '\t') {
                sink.drop(std::move(*root));
                error = "trailing characters after the JSON value at byte " +
                        std::to_string(static_cast<std::size_t>(p - input.data()));
                return std::nullopt;
            }
        }
    } else {
        const char* loc = nullptr;
        if (!doc.current_location().get(loc)) {
            sink.drop(std::move(*root));
            error = "trailing characters after the JSON value at byte " +
                    std::to_string(static_cast<std::size_t>(loc - input.data()));
            return std::nullopt;
        }
    }
    return root;
}

}  // namespace vorn::json
