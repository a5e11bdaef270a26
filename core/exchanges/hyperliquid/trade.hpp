#pragma once
// The checks between caller input and the bytes that get signed: order
// objects in the exchange's short wire form normalised into the key order
// the exchange hashes, modifies, batch items, caller-made signatures and the
// common fields of user-signed actions, order identifiers, and the allowed
// parameter names of each exchange action.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "exchanges/hyperliquid/msgpack.hpp"
#include "exchanges/hyperliquid/params.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::hyperliquid::trade {

using msgpack::OrderedMap;
using msgpack::OrderedValue;

// The map's pairs after the shape check: a map, only allowed keys, none
// twice, every required key present.
Result<const OrderedMap*> exact_object(const OrderedValue& value, std::string_view label, Names allowed,
                                       Names required);
Result<const OrderedValue*> field(const OrderedMap& pairs, std::string_view key);
Result<bool> normalize_boolean(const OrderedValue& value, std::string_view name);
// A text holding a finite decimal above zero, in the form the exchange hashes.
Result<std::string> normalize_positive_string(const OrderedValue& value, std::string_view name);

Result<OrderedValue> normalize_wire_order(const OrderedValue& value);
Result<OrderedValue> normalize_wire_order_type(const OrderedValue& value);
Result<OrderedValue> normalize_modify(const OrderedValue& value);
Result<OrderedValue> normalize_batch_modifies(OrderedValue value);

// An unsigned order id, or a client order id text ("0x"/"0X" prefix).
Result<OrderedValue> order_identifier(std::string_view text);
// required_u64 above zero: "Hyperliquid {} must be greater than zero".
Result<std::uint64_t> positive_u64(const HyperliquidParams& params, std::string_view name);
// One parameter list per element of the JSON array parameter `name`.
Result<std::vector<HyperliquidParams>> batch_items(const HyperliquidParams& params, std::string_view name,
                                                   Names allowed);

// The caller's signature object: exactly "r", "s" ("0x" and 1 to 64
// hexadecimal digits, padded to 64) and "v" (27 or 28).
Result<json::Value> signature_param(const HyperliquidParams& params);

struct UserSignedFields {
    std::string signature_chain_id;
    std::uint64_t nonce = 0;
    json::Value signature;
};
Result<UserSignedFields> user_signed_fields(const HyperliquidParams& params);

// The allowed parameter names of the exchange actions that list them.
Status validate_private_params(std::string_view name, const HyperliquidParams& params);

// The mid price of an asset context ("midPx" as a number or a decimal text).
Result<double> parse_mid_price(const json::Value& context);
// A market order's limit price: five significant figures, at most `decimals`
// places, rounded away from the trade (up for a buy, down for a sell).
std::string format_market_order_price(bool is_buy, std::uint32_t decimals, double price);

}  // namespace vorn::exchanges::hyperliquid::trade
