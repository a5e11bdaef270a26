#pragma once
// The Binance parameter rules: the cross-field rules of the generated
// endpoint table, the order-list, batch-order and cancel-replace checks, the
// product families' checks and the travel-rule and block-trade field checks.
// Each only reads its input (batch orders excepted, see validate_order) and
// fails with a VornError::Message whose text the caller returns unchanged,
// before anything is sent.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "kit/table/table.hpp"
#include "exchanges/binance/params.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::binance {

namespace schema_requests {

// A row of the generated endpoint table.
using Endpoint = exchange::table::Row;

// The endpoint-specific constraints a row's field list cannot express: time
// ranges, numeric limits, parameters that come together or exclude each
// other. Rule texts read "Binance: {}"; the parameter helpers keep theirs.
Status validate(const Endpoint& endpoint, const Params& params);

namespace field_schemas {
// Travel-rule personal data and block-trade legs; every text "Binance: {}".
Status validate_pii(const json::Value& value);
Status validate_legs(const json::Value& value);
}  // namespace field_schemas

}  // namespace schema_requests

namespace order_lists {
// "Binance order list: {}".
VornError invalid(std::string_view reason);
// The spot and margin order-list placements, keyed by REST path; success for
// any other path.
Status validate(std::string_view path, const Params& params);
}  // namespace order_lists

namespace batch {
// "Binance batch: {}".
VornError invalid(std::string_view reason);
// Checks one order object of a place (amend false) or amend batch for the
// futures or coin-futures endpoint; JSON booleans of "reduceOnly" and
// "closePosition" are rewritten to the strings "true"/"false" in place.
Status validate_order(json::Object& order, bool amend, BinanceMarket market);
// {"ok": [...], "errors": [...]}, each item {"index": i, "response": item}; an
// item whose "code" is present and not "200" is an error.
Result<json::Value> split_batch_results(json::Value data);
}  // namespace batch

namespace trading_controls {
// The members of a JSON object of order fields as (name, value) pairs in
// object order: booleans "true"/"false", numbers as written, strings as they
// are; null, arrays and objects fail with "algo fields must be scalar exchange
// parameters".
Result<Params> order_field_pairs(const json::Object& fields);
// How many of the names have a pair in the list.
std::size_t count_present(const Params& pairs, std::span<const std::string_view> names);
// "missing required parameter: {}" when absent; "{} must be positive" unless
// the value is a finite number above zero.
Status positive(const Params& params, std::string_view name);
// A pair named first or second exists, else "{} or {} is required".
Status require_identifier(const Params& params, std::string_view first, std::string_view second);
// The whole parameter list of a spot cancel-replace.
Status validate_cancel_replace(const Params& params);
}  // namespace trading_controls

namespace options {
// Every pair except the excluded names and "product_symbol", then
// ("symbol", first product symbol unchanged) when there is one.
Params options_symbol_query(const Params& params, std::span<const std::string_view> excluded);
// "Binance requires one of: {}".
Status require_any(const Params& params, std::initializer_list<std::string_view> names);
// Present, readable as a number, finite and above zero.
Status positive_decimal(const Params& params, std::string_view name);
Status validate_options_order(const Params& params);
Status validate_options_order_lookup(const Params& params);
}  // namespace options

namespace portfolio_margin {
// "Binance PM {} must be positive" unless the text is a finite number above zero.
Status positive_decimal(std::string_view value, std::string_view name);
Status require_one_order_id(const Params& params);
Status require_one_algo_id(const Params& params);
}  // namespace portfolio_margin

namespace margin {
// "TRUE" or "FALSE": absent is "FALSE"; TRUE/1 and FALSE/0 in any ASCII case;
// anything else "Binance isIsolated must be true or false.".
Result<std::string> normalize_isolated(std::optional<std::string_view> value);
// A pair named "orderId" or "origClientOrderId" exists, else
// "Binance margin orderId or origClientOrderId is required.".
Status require_order_identifier(const Params& params);
// Removes every pair of that name and appends (name, value).
void set_param(Params& pairs, std::string_view name, std::string value);
}  // namespace margin

namespace coin_futures {
// "symbol" required and made only of A-Z, 0-9 and "_".
Status ensure_native_symbol(const Params& params);
// When present: a finite number above zero, else "{} must be positive".
Status positive(const Params& params, std::string_view name);
}  // namespace coin_futures

namespace convert {
Status exactly_one(const Params& params, std::string_view first, std::string_view second);
Status positive_amount(const Params& params, std::string_view name);
}  // namespace convert

namespace equity {
Status validate_equity_order(const Params& params);
Status validate_equity_order_history(const Params& params);
Status validate_equity_trade_history(const Params& params);
Status validate_positive_decimal(const Params& params, std::string_view name);
Status validate_uppercase_value(const Params& params, std::string_view name,
                                std::initializer_list<std::string_view> accepted);
}  // namespace equity

}  // namespace vorn::exchanges::binance
