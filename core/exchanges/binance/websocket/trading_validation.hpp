#pragma once
// Parameter rules of the Binance WebSocket API: kinds, required names, value
// sets and the cross-parameter rules of orders, order lists and algo orders.
// Every refusal is "Binance WebSocket API: {reason}" except the order-list
// checks, which keep their own form.

#include <initializer_list>
#include <span>
#include <string_view>

#include "error/error.hpp"
#include "exchanges/binance/websocket/trading_schema.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::binance::websocket::api_validation {

using api_schema::Field;
using api_schema::Market;

// The parameters against the method's fields (its row of the method table).
Status validate(Market market, std::string_view method, const json::Object& params, std::span<const Field> list);

// An absent name passes; a present one must be a string among `allowed`.
Status enum_value(const json::Object& params, std::string_view name, std::initializer_list<std::string_view> allowed);
// At least one of the names is present.
Status any(const json::Object& params, std::initializer_list<std::string_view> names);
// Not both names present.
Status exclusive(const json::Object& params, std::string_view a, std::string_view b);

}  // namespace vorn::exchanges::binance::websocket::api_validation
