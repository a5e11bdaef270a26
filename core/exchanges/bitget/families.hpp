#pragma once
// What the Bitget operation families give the dispatcher and one another:
// the tables they serve, their operations, and the checks more than one
// family uses.

#include <optional>
#include <span>
#include <string_view>

#include "error/error.hpp"
#include "kit/table/table.hpp"
#include "exchanges/bitget/client.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::bitget {

// The embedded tables, each read once per process:
//   tables/requests_*.json          the request-table catalogue (224 rows)
//   tables/endpoints_*.json         the generated endpoint table (223 rows)
//   tables/trading_controls.json    the trading controls (32 rows)
//   tables/market.json              the public market operations (28 rows)
const exchange::table::Table& catalog_table();
const exchange::table::Table& endpoint_table();
const exchange::table::Table& trading_controls_table();
const exchange::table::Table& market_table();

// The operations of each hand-written family, in its file.
std::span<const FamilyOp> withdrawal_ops();    // withdrawals.cpp
std::span<const FamilyOp> subaccount_ops();    // subaccount.cpp
std::span<const FamilyOp> batch_control_ops(); // batch.cpp
std::span<const FamilyOp> account_ops();       // account.cpp
std::span<const FamilyOp> transfer_ops();      // transfers.cpp
std::span<const FamilyOp> earn_ops();          // earn.cpp
std::span<const FamilyOp> loan_ops();          // loan.cpp
std::span<const FamilyOp> trade_ops();         // trade.cpp
std::span<const FamilyOp> batch_order_ops();   // batch.cpp

// Name to handler, built once per process (dispatch.cpp).
const BitgetClient::Index& public_index();
const BitgetClient::Index& private_index();

namespace market {
// Each name must be given (any value), else "missing required parameter: {}"
// naming the first that is not.
Status require_all(const BitgetParams& params, std::span<const std::string_view> names);
}  // namespace market

namespace trade {
// A symbol or a product_symbol pair, else "Specify product_symbol or symbol.".
Status require_uta_symbol(const BitgetParams& params);
}  // namespace trade

namespace trading_controls {
// The rule set of the trading controls (also the single-entry rules of the
// batch controls).
Status validate(std::string_view name, const Params& params);
// The first pair of the name, when there is one, equals one of the values,
// else "unsupported {}".
Status enum_value(const Params& params, std::string_view name, std::span<const std::string_view> allowed);
// A non-blank orderId, else a non-blank clientOid, else
// "orderId or clientOid is required".
Status id(const Params& params);
// The value, else "{} must not be empty" when absent or blank.
Result<std::string_view> nonempty(const Params& params, std::string_view name);
// Absent or empty passes; else a finite decimal above zero (or zero when
// `zero_allowed`), else "invalid {}".
Status positive(const Params& params, std::string_view name, bool zero_allowed);
}  // namespace trading_controls

namespace schema_requests {
// The per-operation value rules of the endpoint table.
Status validate(std::string_view name, const Params& params, const Row& row);
// product_symbol when given, else symbol; not blank, else
// "Bitget: product_symbol or symbol is required".
Result<std::string_view> symbol(const Params& params);
// Absent, or one of the texts; else "Bitget: unsupported {}".
Status choices(const Params& params, std::string_view name, std::span<const std::string_view> allowed);
// None when absent; else an unsigned 64-bit decimal, else
// "Bitget: {} must be an unsigned integer".
Result<std::optional<std::uint64_t>> integer(const Params& params, std::string_view name);
// 8 to 32 ASCII letters and digits with at least one of each.
Status validate_passphrase(std::string_view text);
// A JSON array of 1 to `max` distinct non-blank strings (from `allowed`
// when it is not empty).
Status validate_string_list(const json::Value& value, std::string_view name, std::size_t max,
                            std::span<const std::string_view> allowed);
// One order of a margin batch placement against the place_cross_margin_order row.
Status validate_margin_order_fields(const Params& params);
// The documented page-size and day bounds of a row (its "limit" and "days").
std::optional<std::uint64_t> row_limit(const Row& row);
std::optional<std::uint64_t> row_days(const Row& row);
}  // namespace schema_requests

namespace earn {
Status validate_period_type(const BitgetParams& params);
Status validate_page(const BitgetParams& params);
Status validate_positive_amount(const BitgetParams& params);
Status validate_account(const BitgetParams& params);
Status require_savings_amount(const BitgetParams& params);
Status validate_elite_records(const BitgetParams& params);
Status validate_elite_subscription(const BitgetParams& params);
Status validate_elite_redemption(const BitgetParams& params);
}  // namespace earn

}  // namespace vorn::exchanges::bitget
