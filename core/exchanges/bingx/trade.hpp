#pragma once
// The order checks and the batch normalisation of the trading family.

#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "exchanges/bingx/params.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::bingx::trade {

// "BingX parameter {} must contain between 1 and {} identifiers".
Status validate_list_size(const BingxParams& p, std::string_view name, std::size_t max);
Status validate_spot_order(const BingxParams& p, std::string_view type);
Status validate_swap_order(const BingxParams& p, std::string_view type);
// (alias, value of source) appended unless `out` already holds alias.
void push_parameter_alias(Params& out, const BingxParams& p, std::string_view alias, std::string_view source);
// reduceOnly, closePosition and stopGuaranteed: "True"/"False" lower-cased.
void normalize_bool_fields(Params& pairs);

}  // namespace vorn::exchanges::bingx::trade

namespace vorn::exchanges::bingx::params {

// A JSON array of 1 to 5 orders, checked and normalised to compact JSON text.
Result<std::string> batch_orders_query(std::string_view text);
Result<json::Value> normalize_batch_value(json::Value value);

}  // namespace vorn::exchanges::bingx::params
