#pragma once
// The checks of the route-table rows (tables/portfolio.json, interest.json,
// vault.json, rewards.json): simple GET operations whose parameters the rows
// name; every check applies to every row that accepts the parameter.

#include "error/error.hpp"
#include "kit/table/table.hpp"
#include "exchanges/extended/params.hpp"

namespace vorn::exchanges::extended::rules {

// After the required fields ("{name}: required parameter is missing", the
// table engine's step): a given value that begins like JSON is JSON
// ("{name}: requires JSON"); only the row's fields, "accountId", "market"
// and "priceMarket" repeatable, no value blank.
Status names(const exchange::table::Row& row, const ExtendedParams& params);
// Then the value rules of account ids, intervals, P&L, instrument and market
// types, buckets, limits and cursors.
Status values(const exchange::table::Row& row, const ExtendedParams& params);

}  // namespace vorn::exchanges::extended::rules
