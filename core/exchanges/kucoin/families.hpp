#pragma once
// What the KuCoin operation families give the dispatcher and one another:
// the tables they serve, the operations they register, and the checks more
// than one family uses.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "kit/table/table.hpp"
#include "exchanges/kucoin/client.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::kucoin {

// The endpoint tables (tables/endpoints_*.json), the request-table catalogue
// (tables/catalog_*.json) and the checked operations of classic trading,
// earn and margin lending (tables/classic_*.json, earn.json, margin.json),
// each read once per process.
const exchange::table::Table& endpoint_table();
const exchange::table::Table& catalog_table();
const exchange::table::Table& classic_table();
const exchange::table::Table& earn_table();
const exchange::table::Table& margin_table();

// The market of a row's "host": "futures", "broker", anything else spot.
KucoinMarket market_of(std::string_view host) noexcept;

// A caller's value as one path segment ("invalid KuCoin path identifier"
// for "", "." and ".."); every other byte that could leave the segment
// travels percent-encoded.
Result<std::string> path_segment(std::string_view value);
// Every occurrence of `placeholder` in `path` replaced by `value`.
std::string fill_path(std::string_view path, std::string_view placeholder, std::string_view value);

// The hand-written families, each a table of its operations.
std::span<const KucoinOp> market_ops();      // the public operations (market.cpp)
std::span<const KucoinOp> withdrawal_ops();  // withdrawals.cpp
std::span<const KucoinOp> uta_ops();         // uta.cpp
std::span<const KucoinOp> account_ops();     // account.cpp and transfers.cpp
std::span<const KucoinOp> trade_ops();       // spot (trade.cpp, batch.cpp) and futures orders (futures.cpp)

// Every checked operation's table row parses (its checks, body lists and
// special steps); a row that does not is a defect of the build.
void check_checked_rows();

namespace classic_trading {

// The allowed names, then the time-range and client-order-id checks the
// allowed list switches on.
Status validate_params(const Params& params, std::span<const std::string_view> allowed);
// The order rules shared by the stop, margin, OCO and TP/SL orders.
Status validate_classic_order(const Params& params, bool tpsl, bool oco);

}  // namespace classic_trading

namespace trade {

// Absent: none; else the boolean text rule, or "KuCoin parameter {} must be
// true or false".
Result<std::optional<bool>> bool_param(const Params& params, std::string_view name);

}  // namespace trade
}  // namespace vorn::exchanges::kucoin
