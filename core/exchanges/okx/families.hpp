#pragma once
// What the OKX operation families give the dispatcher and one another: the
// tables they serve, the names they register, the two name indexes, and the
// checks more than one family uses.

#include <span>
#include <string_view>

#include "error/error.hpp"
#include "kit/table/table.hpp"
#include "exchanges/okx/client.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::okx {

// The endpoint table (table.cpp), the public market rows (market.cpp) and
// the finance rows (finance.cpp): tables/endpoint_*.json, market.json and
// finance.json, each read once per process.
const exchange::table::Table& endpoint_table();
const exchange::table::Table& market_table();
const exchange::table::Table& finance_table();
// A row's JSON schema (the "schema" member), or null.
const json::Value* row_schema(const Row& row);

// The operations of each hand-written family, in its file.
std::span<const FamilyOp> algo_ops();
std::span<const FamilyOp> account_ops();
std::span<const FamilyOp> asset_ops();
std::span<const FamilyOp> subaccount_ops();
std::span<const FamilyOp> spread_ops();
std::span<const FamilyOp> trade_ops();  // cancel_all_orders is served on its own (dispatch.cpp)

// Name to handler, built once per process (dispatch.cpp). Public: the public
// endpoint rows, then the market rows. Private: the private endpoint rows,
// then algo, account, funding, finance, sub-account, spread and trade; the
// first entry of a name wins.
const OkxIndex& public_index();
const OkxIndex& private_index();

namespace trade {
Status validate_slippage_pct(const json::Value& order);
Status validate_batch_order_slippage(const json::Value& orders);
}  // namespace trade

namespace market {
void normalize_position_tiers_query(Params& query);
}  // namespace market

namespace spread {
Status positive(std::string_view value, std::string_view name);
}  // namespace spread

namespace finance {
Status validate_okusd_amount(const Params& params);
Status validate_positive_amount(const Params& params);
Status validate_savings_side(const Params& params);
}  // namespace finance

}  // namespace vorn::exchanges::okx
