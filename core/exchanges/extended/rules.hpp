#pragma once
// The checks of the route-table rows (tables/portfolio.json, interest.json,
// vault.json, rewards.json): simple GET operations whose parameters the rows
// name; every check applies to every row that accepts the parameter. The
// table engine runs them (dispatch.cpp): every required field given
// ("{name}: required parameter is missing"), then route_values, then route.

#include "error/error.hpp"
#include "kit/table/table.hpp"
#include "exchanges/extended/params.hpp"

namespace vorn::exchanges::extended::rules {

// A given value that begins like JSON is JSON ("{name}: requires JSON");
// then the names pair by pair (only the row's fields, none blank, only
// "accountId", "market" and "priceMarket" repeatable).
Status route_values(const exchange::table::Row& row, const ExtendedParams& params);
// The value rules of account ids, intervals, P&L, instrument and market
// types, buckets, limits and cursors.
Status route(const exchange::table::Row& row, const ExtendedParams& params);

}  // namespace vorn::exchanges::extended::rules
