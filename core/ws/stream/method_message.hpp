#pragma once
// The subscription message of the stream hosts that take
// {"method": "SUBSCRIBE" or "UNSUBSCRIBE", "params": [stream names], "id": n}
// (Binance, and Aster after it).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "error/text.hpp"
#include "json/value.hpp"

namespace vorn::ws::stream {

// The message, or "unsupported {exchange} WebSocket method: {method}" for any
// other method.
inline Result<json::Value> method_message(std::string_view exchange, std::string_view method,
                                          const std::vector<std::string>& streams, std::uint64_t id) {
    if (method != "SUBSCRIBE" && method != "UNSUBSCRIBE") {
        return fail_message(concat("unsupported ", exchange, " WebSocket method: ", method));
    }
    json::Object object;
    object.push_back("method", json::Value(method));
    object.push_back("params", json::Value(json::string_array(streams)));
    object.push_back("id", json::Value::from_u64(id));
    return json::Value(std::move(object));
}

}  // namespace vorn::ws::stream
