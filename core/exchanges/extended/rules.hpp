#pragma once
// The checks of the route-table rows (tables/portfolio.json, interest.json,
// vault.json, rewards.json): simple GET operations whose parameters the rows
// name; every check applies to every row that accepts the parameter.

#include "error/error.hpp"
#include "kit/table/table.hpp"
#include "exchanges/extended/params.hpp"

namespace vorn::exchanges::extended::rules {

// In order: every required field given ("{name}: required parameter is
// missing") and a given value that begins like JSON is JSON ("{name}:
// requires JSON"); only the row's fields, "accountId", "market" and
// "priceMarket" repeatable; the required values not blank; then the value
// rules of account ids, intervals, P&L, instrument and market types,
// buckets, limits and cursors.
Status route(const exchange::table::Row& row, const ExtendedParams& params);

}  // namespace vorn::exchanges::extended::rules
