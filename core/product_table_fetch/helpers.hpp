#pragma once
// The small shared rules by which the listing readers take fields out of an
// exchange's instrument documents: field readers over borrowed JSON nodes,
// counts of decimal places turned into tick texts, symbol splitters, and the
// option product symbol. None keeps state or performs I/O.
//
// Both errors here are VornError::Decode ("missing product table field: {}",
// "invalid exchange symbol: {}"), so Python sees them behind "failed to
// decode response: ".

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "json/value.hpp"
#include "product_table/product_table.hpp"

namespace vorn::product_table::fetch {

using Rows = std::vector<MarketInfo>;
using Nodes = std::vector<const json::Value*>;

VornError missing_field(std::string_view name);

// A string's content; any other node as its compact JSON text.
std::string json_string(const json::Value& v);
// The member's json_string when present and not null, else `fallback`.
std::string value_string(const json::Value& v, std::string_view name, std::string_view fallback);
// The member's json_string when present and not null, else the missing-field error.
Result<std::string> required_string(const json::Value& v, std::string_view name);
// The member's json_string when present, not null and not empty.
std::optional<std::string> non_empty_string(const json::Value& v, std::string_view name);
std::string first_non_empty(std::string a, std::string b);
// The elements of an array node (borrowed); nothing for anything else.
Nodes value_array(const json::Value* v);
// The elements of the node at `path` below `v` (borrowed).
Nodes response_array(const json::Value& v, std::initializer_list<std::string_view> path);
// The first filter whose "filterType" string is one of `names`; null when none.
const json::Value& find_filter(const Nodes& filters, std::initializer_list<std::string_view> names);
// The member "filters" of `item` as filter nodes.
Nodes filters_of(const json::Value& item);

// The member as a signed 32-bit integer (a JSON integer, or a string of an
// optional sign and digits), else `fallback`.
std::int32_t value_i32(const json::Value& v, std::string_view name, std::int32_t fallback);
// The tick of `n` decimal places: 0 gives 1, 3 gives 0.001, 5 gives 1e-05,
// -2 gives 100.
std::string decimal_precision(std::int32_t n);
// decimal_precision for n > 0, else "0".
std::string decimal_precision_or_zero(std::int32_t n);
// The first member when present (even null), else the second, read as a count.
std::string lighter_precision(const json::Value& v, std::string_view first, std::string_view second);
// A decimal text as a double: optional sign, digits with an optional fraction
// and exponent, or inf, infinity and nan in any case.
std::optional<double> parse_double(std::string_view s);
// A decimal text as Python's float() would print it: 10 gives 10.0, 1e-7
// gives 0.0000001; a text that is not a number stays as it is.
std::string python_float_string(std::string_view s);

// The text before and after the last `c`, else "invalid exchange symbol: {}".
Result<std::pair<std::string, std::string>> split_last(std::string_view text, char c);
// The member's text split at its last "-" when that works, else `fallback` split.
Result<std::pair<std::string, std::string>> canonical_market_pair(const json::Value& v, std::string_view name,
                                                                   std::string_view fallback);
// `text` split at every `c`.
std::vector<std::string_view> split_all(std::string_view text, char c);

// BASE-QUOTE-YYMMDD-STRIKE-KIND-OPTION, or nothing when a part does not fit.
std::optional<std::string> option_product_symbol(std::string_view base, std::string_view quote, std::string_view expiry,
                                                 std::string_view strike, std::string_view kind);

// One row from its twelve columns, in column order.
MarketInfo row(std::string exchange, std::string exchange_symbol, std::string product_symbol, std::string product_type,
               std::string exchange_type, std::string price_precision, std::string size_precision,
               std::string min_size, std::string base_currency, std::string quote_currency, std::string min_notional,
               std::string size_per_contract);

}  // namespace vorn::product_table::fetch
