#pragma once
// Order entry over Bitget's private socket: the checked messages of the
// unified account's V3 trading (topics place-order, batch-place,
// modify-order, batch-modify, cancel-order, batch-cancel) and of classic V2
// trading (channels place-order and cancel-order). Only messages are built
// here; the private socket sends them. Every refusal is
// "Bitget WebSocket: {}".

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "error/error.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::bitget::websocket::trading {

// {"op":"trade","id","topic","args"[,"category"][,"requestTime"]}; args,
// the caller's array of order objects, is sent unchanged.
Result<json::Value> uta(std::string_view id, std::string_view topic, std::optional<std::string_view> category,
                        const json::Value& args, std::optional<std::uint64_t> request_time);
// {"op":"trade","args":[{"id","instType","instId","channel","params"}]}.
Result<json::Value> classic(std::string_view id, std::string_view inst_type, std::string_view inst_id,
                            std::string_view channel, const json::Value& params);

// The member rules of an order object against one field table.
Status fields(const json::Object& order, std::span<const std::string_view> table);
// A present member is a non-empty string equal to one of the values.
Status choice(const json::Object& order, std::string_view name, std::span<const std::string_view> allowed);
// "orderId" or "clientOid" is present.
Status order_id(const json::Object& order);
// The member is a string that is not blank; its text.
Result<std::string_view> required(const json::Object& order, std::string_view name);

}  // namespace vorn::exchanges::bitget::websocket::trading
