#pragma once
// The BingX view of an operation's (name, value) pairs and the checks and
// shaping helpers the operations share. A name matches byte for byte; when a
// name occurs more than once only its first pair counts for reading (the
// dispatchers refuse repeated names before any operation reads them).
// "Blank" means empty or white space only; values are never trimmed.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "kit/params.hpp"

namespace vorn::exchanges::bingx {

using Names = std::initializer_list<std::string_view>;

// BingX's texts for the kit's parameter view.
inline constexpr exchange::ParamTexts kParamTexts{
    .unknown = "unsupported BingX parameter: {}",
    .duplicate = "duplicate BingX parameter: {}",
    .integer = "BingX parameter {} must be an integer",
    .one_of = "unsupported BingX {}: {}",
    .range = "BingX parameter {} must be between {} and {}",
    .invalid = "BingX: {}",
};

class BingxParams {
public:
    BingxParams() = default;
    // Drops "stopLoss" and "takeProfit" pairs whose value is blank.
    static BingxParams from_pairs(Params pairs);

    const Params& pairs() const noexcept { return pairs_; }
    exchange::ParamView view() const noexcept { return exchange::ParamView(pairs_, kParamTexts); }
    std::optional<std::string_view> get(std::string_view name) const noexcept { return view().get(name); }
    bool has(std::string_view name) const noexcept { return get(name).has_value(); }
    // The first value when not blank, else "missing required parameter: {}".
    Result<std::string_view> required(std::string_view name) const {
        return view().required(name, exchange::Blank::absent);
    }
    // The first non-blank of the names' first values, else
    // "missing required parameter: {}" with the names joined by " or ".
    Result<std::string_view> required_any(Names names) const;
    // "unsupported BingX parameter: {}" naming the first pair not listed.
    Status ensure_allowed(std::span<const std::string_view> names) const { return view().allowed(names); }
    Status ensure_allowed(Names names) const { return view().allowed(names); }
    // "duplicate BingX parameter: {}" naming the first repeated name.
    Status ensure_unique() const { return view().no_duplicates(); }
    // Copies of the listed pairs in the caller's order, "type_" sent as "type".
    Params only(std::span<const std::string_view> names) const;
    Params only(Names names) const { return only(std::span(names.begin(), names.size())); }

private:
    explicit BingxParams(Params pairs) : pairs_(std::move(pairs)) {}
    Params pairs_;
};

namespace params {

Status validate_bool(const BingxParams& p, std::string_view name);
Status validate_enum(const BingxParams& p, std::string_view name, std::span<const std::string_view> allowed);
inline Status validate_enum(const BingxParams& p, std::string_view name, Names allowed) {
    return validate_enum(p, name, std::span(allowed.begin(), allowed.size()));
}
Status validate_client_id(const BingxParams& p, std::string_view name, bool strict);
inline constexpr std::uint64_t kU64Max = UINT64_MAX;
Status validate_u64_range(const BingxParams& p, std::string_view name, std::uint64_t min, std::uint64_t max);
Status validate_time_range(const BingxParams& p, std::string_view start, std::string_view end,
                           std::optional<std::uint64_t> max_span);
Status validate_json_object(const BingxParams& p, std::string_view name);
Status validate_page_window(const BingxParams& p, std::string_view page, std::string_view size,
                            std::uint64_t default_page, std::uint64_t default_size, std::uint64_t max);
Status validate_positive_number(const BingxParams& p, std::string_view name);
Status require_one_identifier(const BingxParams& p, Names names);
Status require_pair_or_identifier(const BingxParams& p, std::string_view first, std::string_view second,
                                  std::string_view identifier);

using exchange::push_optional;
std::string bool_or_string(std::string_view text);
Result<std::string> normalize_side(std::string_view text);
std::string comma_list(std::string_view text);
std::string python_list_string(std::string_view text);
std::string exchange_symbol_fallback(std::string_view product_symbol);
// The pieces of `text` between single spaces (the parameter lists of the
// operation tables); "" gives none.
std::vector<std::string_view> words(std::string_view text);
// The message "BingX: {}".
VornError invalid(std::string_view text);

}  // namespace params
}  // namespace vorn::exchanges::bingx
