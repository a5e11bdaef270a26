#pragma once
// The order-field helpers the order builders share (trade.cpp, orders.cpp).

#include <optional>
#include <string_view>

#include "error/error.hpp"
#include "kit/params.hpp"
#include "exchanges/kraken/params.hpp"

namespace vorn::exchanges::kraken::trade {

// The value is one of the allowed texts (exactly), else
// "unsupported Kraken {}: {}" with the label and the value.
Status validate_allowed(std::string_view label, std::string_view value, Names allowed);
// Appends (name, the parameter's value), else "missing required parameter: {}".
Status push_required_param(Params& out, const KrakenParams& params, std::string_view name);
// The value read as a 64-bit float lies within min..=max: else
// "Kraken {} must be numeric: {}" or "Kraken {} must be between {} and {}.".
Status validate_decimal_range(std::string_view name, std::string_view value, double min, double max);
// Appends (wire, fixed) when the operation fixes the value, else (wire, the
// parameter's value), else "missing required parameter: {}" naming it.
Status push_required_or_override(Params& out, std::string_view wire, std::optional<std::string_view> fixed,
                                 const KrakenParams& params, std::string_view name);
// The caller's order flags with "post" among them: "post" alone when none
// (or only blanks) are given, the caller's list as it is when it already
// holds "post", else the list followed by ",post".
std::string with_post_flag(std::optional<std::string_view> oflags);

}  // namespace vorn::exchanges::kraken::trade
