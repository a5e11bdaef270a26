#pragma once
// Reading a Bybit operation's parameters: the (name, value) pairs in the
// caller's order, where a look-up takes the first pair of a name (compared
// byte for byte) and a present empty value counts as given. Also the pieces
// every Bybit family builds its queries and bodies with, the symbol
// fallbacks used without a product table, and transfer ids.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "kit/params.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::bybit {

using exchange::Names;
using NameList = std::vector<std::string_view>;

// Bybit's texts for the kit's parameter view.
inline constexpr exchange::ParamTexts kParamTexts{
    .missing = exchange::kMissingParameter,
    .integer = "invalid integer parameter {}: {}",
    .boolean = "invalid boolean parameter {}: {}",
    .json = "invalid JSON parameter {}: {}",
    .invalid = "Bybit: {}",
};

// The kit's view with Bybit's texts: `required` and `json_required` say
// "missing required parameter: {}" and "invalid JSON parameter {}: {}".
class BybitParams : public exchange::ParamView {
public:
    explicit BybitParams(const Params& pairs) noexcept : ParamView(pairs, kParamTexts) {}

    // The value as a signed 64-bit integer, else "invalid integer parameter {}: {}".
    Result<std::int64_t> i64_required(std::string_view name) const;
};

namespace params {

// Unsigned readings of 8 and 16 bits with the standard reasons.
std::expected<std::uint8_t, std::string_view> parse_u8(std::string_view text) noexcept;
std::expected<std::uint16_t, std::string_view> parse_u16(std::string_view text) noexcept;
// The standard floating-point reading is greater than zero (infinity passes,
// NaN does not).
bool positive_number(std::string_view text) noexcept;
// The same, and finite.
bool positive_finite(std::string_view text) noexcept;
// Letters, digits, "-" and "_" only, 1 to `max` bytes.
bool link_id(std::string_view text, std::size_t max) noexcept;

// "{} must be one of {}" with the allowed texts joined by ", ".
VornError not_one_of(std::string_view name, Names allowed);
bool listed(Names allowed, std::string_view value) noexcept;

using exchange::push_optional;
// Every pair as a JSON string, in order (a repeated name replaces in place).
json::Value string_body(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);
void insert_optional_string(json::Object& body, std::string_view name, std::optional<std::string_view> value);
// A given value as a JSON integer, else "invalid integer parameter {}: {}".
Status insert_optional_i64(json::Object& body, std::string_view name, std::optional<std::string_view> value);
// A given value, "true" or "false" in any ASCII case, as a JSON boolean,
// else "invalid boolean parameter {}: {}".
Status insert_optional_bool(json::Object& body, std::string_view name, std::optional<std::string_view> value);
// At least one of the names is given, else "one of {} is required".
Status require_one_identifier(const BybitParams& params, Names names);

// A symbol with "-" is a product symbol (BTC-USDT-SWAP), which names its own
// category; one without is a Bybit symbol (BTCUSDT), which does not.
inline bool is_product_symbol(std::string_view symbol) noexcept { return symbol.find('-') != std::string_view::npos; }

// The Bybit symbol of a product symbol without a product table:
// BTC-USDT-SWAP and BTC-USDT-SPOT give BTCUSDT, BTC-USD-H25-SWAP gives
// BTCUSDH25, BTC-USDT-21MAR25-SWAP gives BTCUSDT-21MAR25; anything else is
// returned unchanged.
std::string exchange_symbol_fallback(std::string_view symbol);
// The category of a product symbol without a product table: "spot" for a
// third part SPOT, "inverse" for a second part USD, else the default.
std::string category_for_product_symbol_fallback(std::string_view symbol, std::string_view fallback);

// A new transfer id: a version-4 UUID from the secure random source, so ids
// made by different processes at the same moment do not collide.
Result<std::string> generate_transfer_id();

}  // namespace params
}  // namespace vorn::exchanges::bybit
