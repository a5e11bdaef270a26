#pragma once
// Reading a Kraken operation's parameters: the (name, value) pairs in the
// caller's order, where a look-up takes the first pair of a name and an empty
// value counts as given. Also the product-symbol fallback used without a
// product table and the "Kraken: {}" message form.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "kit/params.hpp"

namespace vorn::exchanges::kraken {

using exchange::Names;

// Kraken's texts for the kit's parameter view.
inline constexpr exchange::ParamTexts kParamTexts{
    .unknown = "unsupported Kraken parameter: {}",
    .missing = exchange::kMissingParameter,
    .invalid = "Kraken: {}",
};

// The kit's view with Kraken's texts: "unsupported Kraken parameter: {}" from
// `allowed`, "missing required parameter: {}" from `required`.
class KrakenParams : public exchange::ParamView {
public:
    explicit KrakenParams(const Params& pairs) noexcept : ParamView(pairs, kParamTexts) {}

    Status ensure_allowed(std::span<const std::string_view> names) const { return allowed(names); }
    Status ensure_allowed(Names names) const { return allowed(names); }
    // The value of `name`, else of `alias`.
    std::optional<std::string_view> get_or(std::string_view name, std::string_view alias) const noexcept {
        if (auto v = get(name)) return v;
        return get(alias);
    }
};

namespace params {

using exchange::push_optional;
using exchange::take_param;
// Exactly one of the names occurs (each counted once), else
// "Specify exactly one of {}." with the names joined by ", ".
Status require_one_identifier(const Params& pairs, Names names);
// Without a product table: BASE-QUOTE-KIND becomes prefix + BASE + QUOTE, a
// piece that is exactly "BTC" written "XBT"; fewer than three pieces: as given.
std::string exchange_symbol_fallback(std::string_view symbol, std::string_view prefix);
// VornError::Message "Kraken: {}".
VornError invalid(std::string_view detail);

}  // namespace params
}  // namespace vorn::exchanges::kraken
