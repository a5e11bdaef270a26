#pragma once
// The request under construction and the whole response as received.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "error/error.hpp"
#include "json/value.hpp"

namespace vorn::http {

enum class HttpMethod : std::uint8_t { Delete, Get, Patch, Post, Put };

std::string_view method_name(HttpMethod m) noexcept;
// "GET", "POST", "PUT", "DELETE" or "PATCH" exactly; nothing for any other text.
std::optional<HttpMethod> parse_method(std::string_view text) noexcept;
// The same names in any ASCII letter case.
std::optional<HttpMethod> parse_method_any_case(std::string_view text) noexcept;

using HeaderMap = std::map<std::string, std::string>;  // ordered by name, bytewise

struct FormBody {
    Params pairs;
};
struct RawBody {
    std::string bytes;
};
// Empty, form pairs, a JSON value, or raw bytes.
using RequestBody = std::variant<std::monostate, FormBody, json::Value, RawBody>;

class HttpRequest {
public:
    HttpRequest(HttpMethod method, std::string base_url, std::string path)
        : method(method), base_url(std::move(base_url)), path(std::move(path)) {}

    // Builders: chain on temporaries or call on a named request.
    HttpRequest&& query(std::string name, std::string value) && { return std::move(add_query(std::move(name), std::move(value))); }
    HttpRequest&& header(std::string name, std::string value) && { return std::move(set_header(std::move(name), std::move(value))); }
    HttpRequest&& form(Params pairs) && { return std::move(set_form(std::move(pairs))); }
    HttpRequest&& json(json::Value value) && { return std::move(set_json(std::move(value))); }
    HttpRequest&& raw(std::string bytes) && { return std::move(set_raw(std::move(bytes))); }

    HttpRequest& add_query(std::string name, std::string value) {
        query_pairs.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    HttpRequest& set_header(std::string name, std::string value) {
        headers.insert_or_assign(std::move(name), std::move(value));
        return *this;
    }
    HttpRequest& set_form(Params pairs) {
        body = FormBody{std::move(pairs)};
        return *this;
    }
    HttpRequest& set_json(json::Value value) {
        body = std::move(value);
        return *this;
    }
    HttpRequest& set_raw(std::string bytes) {
        body = RawBody{std::move(bytes)};
        return *this;
    }

    // The absolute URL of base URL and path (query pairs not included), or
    // "invalid request URL: {}".
    Result<std::string> url() const;

    bool body_empty() const noexcept { return std::holds_alternative<std::monostate>(body); }
    const FormBody* form_body() const noexcept { return std::get_if<FormBody>(&body); }
    FormBody* form_body() noexcept { return std::get_if<FormBody>(&body); }
    const json::Value* json_body() const noexcept { return std::get_if<json::Value>(&body); }
    const RawBody* raw_body() const noexcept { return std::get_if<RawBody>(&body); }

    HttpMethod method;
    std::string base_url;
    std::string path;
    Params query_pairs;
    HeaderMap headers;
    RequestBody body;
};

class HttpResponse {
public:
    std::uint16_t status = 0;
    HeaderMap headers;  // lower-case names; last value wins
    std::string body;   // bytes, after content decoding

    // Nothing for 200..=299; otherwise VornError::HttpStatus.
    Status ensure_success() const;
    // The whole body as one JSON value, or VornError::Decode.
    Result<json::Value> json() const;
    // The body as strict UTF-8, or VornError::Decode.
    Result<std::string> text() const;

    HeaderList header_list() const;
};

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// Empty when valid; else the decoder's description.
std::string utf8_error(std::string_view bytes);

}  // namespace vorn::http
