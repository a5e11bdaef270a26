#pragma once
// The parameter checks of the Bybit product families, each in its family's
// namespace. Every check passes or returns a VornError::Message with its
// exact text; none changes the caller's pairs or sends anything.

#include <cstdint>
#include <optional>
#include <string_view>

#include "error/error.hpp"
#include "exchanges/bybit/params.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::bybit {

namespace earn {
// Required, and one of the allowed texts ("{} must be one of {}").
Status validate_enum(const BybitParams& params, std::string_view name, Names allowed);
Status validate_category(const BybitParams& params);  // FlexibleSaving, OnChain
Result<std::int64_t> positive_id(const BybitParams& params, std::string_view name);
// limit 1..=100; startTime/endTime together at most 7 days apart.
Status validate_history(const BybitParams& params);
// startTime/endTime unsigned; together ordered and at most 182 days apart.
Status validate_apr_times(const BybitParams& params);
}  // namespace earn

namespace advanced_earn {
Status validate_enum(std::string_view name, std::string_view value, Names allowed);
Status validate_category(std::string_view value);  // DualAssets, SmartLeverage, DoubleWin, DiscountBuy
Status validate_limit(const BybitParams& params, std::uint16_t max);
Status validate_ordered_time_range(const BybitParams& params);
Result<json::Value> advanced_order_body(const BybitParams& params);
}  // namespace advanced_earn

namespace fixed_earn {
Status validate_enum(std::string_view name, std::string_view value, Names allowed);
Status validate_account_type(std::string_view value);
Status validate_optional_category(const BybitParams& params);
Status validate_order_link_id(std::string_view value);
Status positive_amount(std::string_view value);
// limit 1..=50; startTime/endTime together ordered.
Status validate_history(const BybitParams& params);
}  // namespace fixed_earn

namespace byusdt {
// ("coin", "BYUSDT") first, then the caller's pairs of the listed names.
Params query_with_coin(const BybitParams& params, Names names);
Status validate_limit(const BybitParams& params, bool bounded, std::uint16_t max);
Status validate_optional_order_type(const BybitParams& params);
Status validate_times(const BybitParams& params);
}  // namespace byusdt

namespace liquidity_mining {
// {"productId", "orderLinkId"} after checking both.
Result<json::Object> order_body(const BybitParams& params);
Status positive_amount(std::string_view name, std::string_view value);
Status validate_account_type(std::string_view value);
Status validate_history(const BybitParams& params);
Status validate_optional_enum(const BybitParams& params, std::string_view name, Names allowed);
Status validate_optional_leverage(const BybitParams& params);
}  // namespace liquidity_mining

namespace launchpool {
// Absent: none; else the unsigned value or "invalid {}: {}".
Result<std::optional<std::uint64_t>> parse_u64(const BybitParams& params, std::string_view name);
Status validate_bounded(const BybitParams& params, std::string_view name, std::uint64_t max);
Status validate_optional_max(const BybitParams& params, std::string_view name, std::uint64_t max);
Status validate_time_pair(const BybitParams& params);
Result<json::Value> launchpool_body(const BybitParams& params, Names texts, Names counters);
}  // namespace launchpool

namespace rwa_earn {
// startTime/endTime (milliseconds) ordered and at most `days` apart.
Status validate_times(const BybitParams& params, std::uint64_t days);
Result<std::uint64_t> positive_product_id(std::string_view value);
Status validate_order_type(std::string_view value);
}  // namespace rwa_earn

namespace hold_to_earn {
Result<std::optional<std::uint64_t>> parse_optional_time(const BybitParams& params, std::string_view name);
}  // namespace hold_to_earn

namespace spread {
// Present and not blank; yields the value.
Result<std::string_view> nonempty(const BybitParams& params, std::string_view name);
Status choice(const BybitParams& params, std::string_view name, Names allowed);
Status choice_optional(const BybitParams& params, std::string_view name, Names allowed);
Status positive(const BybitParams& params, std::string_view name);
Status one_identifier(const BybitParams& params);
Status limit(const BybitParams& params, std::uint64_t max);
}  // namespace spread

namespace rfq {
Status validate_enum(std::string_view name, std::string_view value, Names allowed);
Status validate_status(const BybitParams& params, Names allowed);
Status validate_trader_type(const BybitParams& params);
Status validate_limit(const BybitParams& params);
Status validate_ordered_time_range(const BybitParams& params);
Status validate_time_range(const BybitParams& params, std::uint64_t days);
json::Value optional_string_body(const BybitParams& params, Names names);
Result<json::Value> create_rfq_body(const BybitParams& params);
Result<json::Value> create_quote_body(const BybitParams& params);
}  // namespace rfq

namespace strategy {
VornError invalid(std::string_view text);
Status ensure_allowed(const Params& pairs, Names allowed);
Status required_enum(const BybitParams& params, std::string_view name, Names allowed);
Status positive(std::string_view value, std::string_view name);
Status range(const BybitParams& params, std::string_view name, std::int64_t min, std::int64_t max);
Status validate_pov(const json::Value& pov);
}  // namespace strategy

}  // namespace vorn::exchanges::bybit
