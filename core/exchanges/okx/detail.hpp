#pragma once
// Small helpers private to the OKX client's sources.

#include <string_view>

#include "error/error.hpp"
#include "exchanges/okx/client.hpp"


namespace vorn::exchanges::okx::detail {

inline OkxCall get(std::string path, Params query) {
    OkxCall c;
    c.method = HttpMethod::Get;
    c.path = std::move(path);
    c.query = std::move(query);
    return c;
}

inline OkxCall post(std::string path, json::Value body) {
    OkxCall c;
    c.method = HttpMethod::Post;
    c.path = std::move(path);
    c.body = std::move(body);
    return c;
}

inline json::Value empty_object() { return json::Value(json::Object{}); }

}  // namespace vorn::exchanges::okx::detail
