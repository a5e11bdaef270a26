#pragma once
// Reading a MEXC operation's parameters: the (name, value) pairs in the
// caller's order, where a look-up takes the first pair of a name and an empty
// value counts as given; JSON bodies built from them; the product-symbol
// fallback used without a product table; the "MEXC: {}" message form.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "kit/params.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::mexc {

using exchange::Names;

inline constexpr exchange::ParamTexts kParamTexts{
    .unknown = "unsupported MEXC parameter: {}",
    .missing = exchange::kMissingParameter,
    .json = "invalid JSON parameter {}: {}",
    .invalid = "MEXC: {}",
};

// The kit's view with MEXC's texts: `required` and `json_required` say
// "missing required parameter: {}" (an empty value counts as given) and
// "invalid JSON parameter {}: {}".
class MexcParams : public exchange::ParamView {
public:
    explicit MexcParams(const Params& pairs) noexcept : ParamView(pairs, kParamTexts) {}

    // "unsupported MEXC parameter: {}" for the first pair not listed.
    Status ensure_allowed(std::span<const std::string_view> names) const { return allowed(names); }
    Status ensure_allowed(Names names) const { return allowed(names); }
    // An object of the keys present, in key order, each first value through
    // params::body_value.
    json::Object body(std::span<const std::string_view> keys, std::span<const std::string_view> numeric,
                      std::span<const std::string_view> boolean) const;
};

namespace params {

// "1"/"true"/"True"/"TRUE" and the false words as booleans (boolean wins);
// integers that fit 64 bits, else finite floats, as numbers; else a string.
json::Value body_value(std::string_view text, bool numeric, bool boolean);
void insert_number(json::Object& body, std::string_view key, std::int64_t value);
void insert_optional_string(json::Object& body, std::string_view key, std::optional<std::string_view> value);
// Absent passes; a value outside the list: "unsupported MEXC {}: {}".
Status validate_enum(const Params& pairs, std::string_view name, Names allowed);
Status validate_enum(const Params& pairs, std::string_view name, std::span<const std::string_view> allowed);
// Exactly one of the two present: "MEXC parameters {} and {} must be provided together".
Status require_paired(const Params& pairs, std::string_view first, std::string_view second);
// Absent passes; "+"digits within 64 bits, else "MEXC parameter {} must be an
// integer"; outside the bounds "MEXC parameter {} must be between {} and {}".
Status validate_u64_range(const Params& pairs, std::string_view name, std::uint64_t min, std::uint64_t max);
// The unsigned reading validate_u64_range accepts.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) noexcept;
// One of the names has a first value that is not blank, else
// "one of {} is required" with the names joined by ", ".
Status require_one_identifier(const Params& pairs, Names names);
// page_num "1" and page_size "20" appended when absent.
void add_pagination_defaults(Params& pairs);
// BASE-QUOTE-KIND... becomes BASE + separator + QUOTE; fewer than two "-": as given.
std::string exchange_symbol_fallback(std::string_view symbol, std::string_view separator);
// VornError::Message "MEXC: {}".
VornError invalid(std::string_view detail);
using exchange::take_param;
// A caller's value as one URL path segment: percent-encoded; "", "." and
// ".." are refused with "MEXC: invalid path value for {}".
Result<std::string> path_segment(std::string_view name, std::string_view value);

}  // namespace params
}  // namespace vorn::exchanges::mexc
