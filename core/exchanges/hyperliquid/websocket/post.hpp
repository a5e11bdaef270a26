#pragma once
// Requests over the socket: an info query or a signed action envelope in a
// "post" message with the caller's id. Only trading and risk actions may go
// this way; the rest go to the REST endpoint.

#include <cstdint>
#include <string_view>

#include "error/error.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::hyperliquid::websocket::post {

// {"method": "post", "id": id, "request": {"type": request_type, "payload": payload}}
// after the checks of the request type ("info", or an action envelope).
Result<json::Value> payload(std::uint64_t id, std::string_view request_type, json::Value payload);

}  // namespace vorn::exchanges::hyperliquid::websocket::post
