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

class KrakenParams {
public:
    explicit KrakenParams(const Params& pairs) noexcept : view_(pairs, kParamTexts) {}

    const Params& pairs() const noexcept { return view_.pairs(); }
    const exchange::ParamView& view() const noexcept { return view_; }

    // The first pair whose name is not listed: "unsupported Kraken parameter: {}".
    Status ensure_allowed(std::span<const std::string_view> names) const { return view_.allowed(names); }
    Status ensure_allowed(Names names) const { return view_.allowed(names); }
    // Copies of the pairs whose names are listed, in order, repeats kept.
    Params only(std::span<const std::string_view> names) const { return view_.only(names); }
    Params only(Names names) const { return view_.only(names); }

    std::optional<std::string_view> get(std::string_view name) const noexcept { return view_.get(name); }
    bool has(std::string_view name) const noexcept { return view_.has(name); }
    // The value, else "missing required parameter: {}".
    Result<std::string_view> required(std::string_view name) const { return view_.required(name); }
    // The value of `name`, else of `alias`.
    std::optional<std::string_view> get_or(std::string_view name, std::string_view alias) const noexcept {
        if (auto v = get(name)) return v;
        return get(alias);
    }

private:
    exchange::ParamView view_;
};

namespace params {

// Appends (name, value) when a value is given (an empty one too).
void push_optional(Params& pairs, std::string_view name, std::optional<std::string_view> value);
// Removes the first pair of that name and returns its value.
std::optional<std::string> take_param(Params& pairs, std::string_view name);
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
