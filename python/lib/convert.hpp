#pragma once
// Conversions at the Python boundary: errors, JSON, responses, time-outs and
// HTTP methods. Functions returning PyObject* give a new reference, or
// nullptr with a Python exception set.

#include <chrono>
#include <optional>
#include <string_view>

#include "error/error.hpp"
#include "kit/exchange_http_client.hpp"
#include "http/message.hpp"
#include "json/value.hpp"
#include "lib/py.hpp"

namespace vorn_native {

// The exception object for an error: ValueError for Message, RuntimeError
// (with response_data, status_code and resp_headers for HttpStatusWithData)
// for every other variant.
Ref exception_for(const vorn::VornError& error);
// Sets that exception; returns nullptr.
PyObject* to_py_runtime_error(const vorn::VornError& error);
// ValueError with the display text, whatever the variant; returns nullptr.
PyObject* to_py_value_error(const vorn::VornError& error);

PyObject* json_value_to_py(const vorn::json::Value& value);
// Parses JSON text straight into Python objects. On a parse failure sets
// `error_type` with the parser's description.
PyObject* json_text_to_py(std::string_view text, PyObject* error_type, std::size_t capacity = 0);
// Optional body bytes to a JSON value; invalid JSON raises ValueError.
std::optional<std::optional<vorn::json::Value>> parse_json_body(const std::optional<std::string>& body);

PyObject* headers_to_py(const vorn::http::HeaderMap& headers);

PyObject* python_http_response(vorn::http::HttpResponse&& response);
PyObject* python_json_http_response(vorn::http::HttpResponse&& response);
PyObject* python_validated_response(vorn::exchange::ValidatedResponse&& response);
PyObject* python_validated_json_response(vorn::exchange::ValidatedResponse&& response);

// Seconds to a duration; the Message "{label} timeout must be a positive finite number.".
vorn::Result<std::chrono::nanoseconds> positive_duration(std::string_view label, double seconds);
// The same with ValueError.
std::optional<std::chrono::nanoseconds> positive_duration_from_secs(std::string_view label, double seconds);
std::optional<vorn::http::HttpMethod> http_method(std::string_view text);

}  // namespace vorn_native
