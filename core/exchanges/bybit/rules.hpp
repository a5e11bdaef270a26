#pragma once
// The cross-field rules of the two catalogues: what a row's names, required
// flags and kinds cannot say (value ranges, categories and limits per
// endpoint, time windows, the shape of JSON-valued parameters). Rules only
// read; a failure is a VornError::Message "Bybit: {}" with the rule's text.

#include <string_view>

#include "error/error.hpp"
#include "json/value.hpp"
#include "kit/table/table.hpp"

namespace vorn::exchanges::bybit::schema_requests {

// The rules of an endpoint table row, in their documented stages (after the
// row's choices and groups).
Status validate(const exchange::table::Row& row, const Params& params);
// An upper-case configurable coin (not USDT or USDC) and a switch ON or OFF.
Status validate_collateral(std::string_view coin, std::string_view collateral_switch);

}  // namespace vorn::exchanges::bybit::schema_requests

namespace vorn::exchanges::bybit::schema_requests::field_schemas {

// The rules of the withdrawal and tokenised-stock order entries of the
// field-schema catalogue, on the decoded body.
Status validate_conditions(std::string_view path, const json::Value& body);

}  // namespace vorn::exchanges::bybit::schema_requests::field_schemas
