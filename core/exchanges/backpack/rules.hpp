#pragma once
// The checks of a Backpack operation row, run before anything is built (the
// table engine runs them in operations.cpp): allowed names (unknown, blank,
// repeated), the symbol selector, the row's "groups" (exactly one of a pair,
// with its text), each field's own checks in field order (required, integer
// kinds and ranges, the six boolean texts, base64 JSON, choices, time
// order), then the row's named rule. The order rows check their own way
// (validate_order_params).
//
// A field's checks are members of its object in the row: "required",
// "kind" ("uint"/"int" with an optional "range" [min, max], "bool",
// "base64json"), "choices" (every pair when "repeat", else the first) and
// "after" (the start field of a time range, itself of kind "int").

#include <string_view>

#include "error/error.hpp"
#include "kit/table/table.hpp"
#include "exchanges/backpack/params.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::backpack::rules {

using exchange::table::Row;

// The row's own object for its field number `index`.
const json::Value& field_object(const Row& row, std::size_t index);
// The names of the row's fields whose object says `flag` (for "repeat") or
// whose "kind" is `kind`.
std::vector<std::string_view> names_with(const Row& row, std::string_view member, std::string_view value = {});

// "Backpack accepts either product_symbol or symbol, not both"; the one
// given must not be blank; none given fails when `required`.
Status validate_symbol_selector(const BackpackParams& params, bool required);

// One field's own checks (see the top of this file).
Status check_field(const Row& row, std::size_t index, const BackpackParams& params);

// The names, the symbol selector, then the groups.
Status check_names(const Row& row, const BackpackParams& params);
// The row's named rule ("rule"), if any.
Status check_rule(const Row& row, const BackpackParams& params);

// One order (trade.cpp): the names of `order_row` (place_order's for a batch
// element), the selector, side, the type (`order_type` fixed, or the
// caller's "orderType"), ranges, booleans, choices, then the market or
// limit rules.
Status validate_order_params(const Row& order_row, const BackpackParams& params, std::string_view order_type);
// The "orders" of a batch: a JSON array of 1 to 50 objects, each a valid order.
Status validate_batch(const BackpackParams& params);

}  // namespace vorn::exchanges::backpack::rules
