#pragma once
// The earn family's parameter checks (earn.cpp).

#include <string_view>

#include "error/error.hpp"

namespace vorn::exchanges::kraken::earn {

// The first value of `name`, when given, is exactly "true" or "false", else
// "{} must be true or false".
Status validate_optional_bool(const Params& params, std::string_view name);
// "limit", when given, is an unsigned 16-bit integer (digits with an optional
// "+"), else "limit must be an unsigned 16-bit integer".
Status validate_optional_limit(const Params& params);
// strategy_id, then amount, each required; the amount a number above zero,
// else "amount must be a positive number".
Status require_strategy_amount(const Params& params);

}  // namespace vorn::exchanges::kraken::earn
