#pragma once
// The trading input the Extended client checks before anything is sent: a
// complete order body in the exchange's own JSON form (sent unchanged once
// accepted), a mass-cancel body, and the parameters from which the client
// builds and signs a LIMIT order itself; and the fee rate of a market in the
// account's fee schedule. No check changes its input; the first failing rule
// ends the check.

#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "exchanges/extended/params.hpp"
#include "exchanges/extended/signing.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::extended::trade {

// The 23 keys of an order body, by type (LIMIT, MARKET, CONDITIONAL, TPSL);
// the expiry window depends on the domain's chain id.
Status validate_order_body(const json::Value& body, const ExtendedSigningDomain& domain);
// Only "markets", "orderIds", "cancelAll" and "externalOrderIds", at least one.
Status validate_mass_cancel_body(const json::Value& body);
// The 36 parameter names of automatic order signing and their rules.
Status validate_signing_params(const ExtendedParams& params);
// The market's taker (or maker) rate in the fee schedule's "data".
Result<std::string> fee_from_response(const json::Value& response, std::string_view market, bool maker);

Status validate_settlement(const json::Value& value, std::string_view label);
Status validate_trigger(const json::Value& value);
Status validate_tpsl_trigger(const json::Value& value, std::string_view leg);
// Later than now and at most 90 days ahead (28 on "SN_SEPOLIA").
Status validate_expiry(std::uint64_t expiry_ms, std::string_view chain_id);
// A non-negative decimal of at most 1.
Status validate_fraction(std::string_view name, std::string_view text);
Result<std::string_view> required_json_enum(const json::Object& object, std::string_view key, Names allowed);
Result<std::optional<std::string_view>> json_decimal(const json::Object& object, std::string_view key, bool required);
Result<bool> qty_is_positive(std::string_view text);
// An optional "0x" (lower-case x), then one or more hexadecimal digits.
bool is_hex(std::string_view text) noexcept;

}  // namespace vorn::exchanges::extended::trade
