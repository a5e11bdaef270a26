#pragma once
// The order pieces of the trading family (trade.cpp).

#include "error/error.hpp"
#include "exchanges/ondo/params.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::ondo {

// The JSON object of "place_order": one "body" parameter holding the order,
// or one parameter per order field, checked by order type.
Result<json::Value> order_body(const OndoParams& params);

namespace trade {

// One order object: its fields, market and side, type, texts, timeInForce,
// flags, then the fields its type needs and refuses.
Status validate_order_value(const json::Value& value);

}  // namespace trade

}  // namespace vorn::exchanges::ondo
