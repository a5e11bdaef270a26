#pragma once
// The checks of the public market operations (market.cpp).

#include <cstdint>
#include <string_view>

#include "error/error.hpp"

namespace vorn::exchanges::kraken::market {

// A pair of that name is given (an empty value counts), else
// "missing required parameter: {}".
Status require_query_param(const Params& params, std::string_view name);
// Tick type trade, spot or mark; resolution 1m 5m 15m 30m 1h 4h 12h 1d 1w.
Status validate_candle_path(std::string_view tick_type, std::string_view resolution);
// assetVersion "1", then the operation's value and count rules.
Status validate_public_params(std::string_view method_name, const Params& params);
// Every "count" an unsigned 32-bit integer within 1..=max.
Status validate_optional_range(const Params& params, std::uint32_t max);

}  // namespace vorn::exchanges::kraken::market
