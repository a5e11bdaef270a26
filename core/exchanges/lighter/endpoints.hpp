#pragma once
// Lighter's endpoint rows (tables/*.json): each names its accepted
// parameters, its checks in order, how its query or form is built and how it
// is authorised. One reader runs every row: the public market queries, the
// explorer, the account, lease and deposit endpoints, RFQs, the forwarding
// of signed transactions, and the account queries of private calls.
//
// A row's checks are objects {"check": <kind>, ...}:
//   required {name}                        present and not blank
//   nonblank {names}                       each present one not blank
//   nonblank_all                           every accepted parameter present not blank
//   selector {required}                    market_id or product_symbol
//   one_of {name, required}                one of the field's "choices"
//   each_one_of {name}                     every pair of the name, each one of the field's "choices"
//   range {name, min, max, required}       unsigned, inclusive
//   i64 / u64 {name, required}             signed / unsigned decimal
//   bool {name}                            the boolean vocabulary
//   time_series                            start, end, count_back
//   account                                account_index or a configured one
//   pair {start, end}                      optional timestamps in order
//   export_window {min, max}               both timestamps within the window
//   market_ids, client_order_indexes, next_nonce, pub_data_type,
//   api_key_indexes, signed_tx_info, lease_amount, rfq_amounts,
//   positive_number {name, message}        the rows' own rules
// "query_builder": plain | market | account | account_market | next_nonce |
// pub_data_type; "query": the parameters sent, under their fields' wire
// names; "authorization": none | optional | required | token_when_credentials;
// "base": rest | explorer; "drop_empty": empty values and headers left out.
//
// Both kinds of row run through the table engine (kit/table/engine.hpp): an
// endpoint row as its names and checks (one step), then the pairs it sends
// (the product symbol mapped to its market id); a field-schema row as its
// names, each field in row order, then its rules.

#include <cstdint>
#include <string_view>

#include "error/error.hpp"
#include "kit/table/table.hpp"
#include "exchanges/lighter/client.hpp"

namespace vorn::exchanges::lighter {

namespace endpoints {

// The rows of the tables whose files start with the prefix.
const exchange::table::Table& table(std::string_view prefix);

// The row's names and checks (what runs before a row declines a call).
Status check(const LighterClient& client, const exchange::table::Row& row, const Params& params);

// The upper bound of the export window: the row's bound, or one year past
// the clock once the clock nears it.
std::uint64_t export_window_end(std::uint64_t row_max, std::uint64_t now_ms) noexcept;

}  // namespace endpoints

namespace market {
Status validate_market_selector(const Params& params, bool required);
Status validate_time_series(const Params& params);
Status validate_optional_i64(const Params& params, Names names);
Status validate_optional_nonempty(const Params& params, Names names);
}  // namespace market

namespace account {
Status validate_optional_timestamp_pair(const Params& params, std::string_view start, std::string_view end);
Status validate_optional_timestamp_range(const Params& params, std::uint64_t low, std::uint64_t high);
}  // namespace account

}  // namespace vorn::exchanges::lighter
