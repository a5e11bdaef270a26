#pragma once
// The parameters of one named Hyperliquid operation: (name, value) text
// pairs in the caller's order, read through typed readers with the
// exchange's message texts. Every look-up takes the first pair of a name.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "exchanges/hyperliquid/msgpack.hpp"
#include "kit/params.hpp"

namespace vorn::exchanges::hyperliquid {

using Names = std::initializer_list<std::string_view>;

// Hyperliquid's texts for the kit's parameter view.
inline constexpr exchange::ParamTexts kParamTexts{
    .unknown = "unsupported Hyperliquid parameter: {}",
    .duplicate = "duplicate Hyperliquid parameter: {}",
    .invalid = "Hyperliquid: {}",
};

class HyperliquidParams {
public:
    HyperliquidParams() = default;
    explicit HyperliquidParams(Params pairs) : pairs_(std::move(pairs)) {}

    const Params& pairs() const noexcept { return pairs_; }
    Params& pairs() noexcept { return pairs_; }
    exchange::ParamView view() const noexcept { return exchange::ParamView(pairs_, kParamTexts); }

    std::optional<std::string_view> get(std::string_view name) const noexcept { return view().get(name); }
    bool has(std::string_view name) const noexcept { return get(name).has_value(); }

    // Present and not blank (Unicode white space); the value untrimmed.
    Result<std::string_view> required(std::string_view name) const {
        return view().required(name, exchange::Blank::refused);
    }
    Result<std::int64_t> required_i64(std::string_view name) const;
    Result<std::uint64_t> required_u64(std::string_view name) const;
    Result<std::optional<std::uint64_t>> optional_u64(std::string_view name) const;
    Result<bool> required_bool(std::string_view name) const;
    Result<std::optional<bool>> optional_bool(std::string_view name) const;
    // A finite decimal above zero; the text as given.
    Result<std::string_view> positive_decimal(std::string_view name) const;
    Result<std::string_view> required_one_of(std::string_view name, std::span<const std::string_view> allowed) const;
    Result<std::string_view> required_one_of(std::string_view name, Names allowed) const {
        return required_one_of(name, std::span(allowed.begin(), allowed.size()));
    }
    Result<msgpack::OrderedValue> ordered_json_required(std::string_view name) const;
    Result<std::string> cloid(std::string_view name) const;
    Result<std::optional<std::string>> optional_cloid(std::string_view name) const;
    Result<std::string> address(std::string_view name) const;
    Result<std::optional<std::string>> optional_address(std::string_view name) const;

    // Every pair's name must be allowed and given once; the first offending
    // pair decides the message.
    Status ensure_allowed(std::span<const std::string_view> allowed) const {
        return view().allowed(allowed, {.repeats = false});
    }
    Status ensure_allowed(Names allowed) const { return ensure_allowed(std::span(allowed.begin(), allowed.size())); }

    // A copy in which each override replaces the first pair of its name in
    // place, or is appended.
    HyperliquidParams with_overrides(Params overrides) const;
    // Appends the pair unless the name is already given.
    void push(std::string name, std::string value);

private:
    Params pairs_;
};

namespace params {

// "Hyperliquid: {message}"
VornError invalid(std::string_view message);

// "0x" or "0X" and 32 hexadecimal digits -> "0x" and the digits in lower case.
Result<std::string> normalize_cloid(std::string_view value, std::string_view name);
// "0x" or "0X" and 40 hexadecimal digits -> "0x" and the digits in lower case.
Result<std::string> normalize_address(std::string_view value, std::string_view name);

// Ends, in any ASCII case, in -SPOT, -SWAP, -FUTURE or -OPTION.
bool is_canonical_product_symbol(std::string_view symbol) noexcept;
// The canonical symbol's part before its first "-", upper-cased; any other
// text unchanged.
std::string fallback_coin(std::string_view symbol);

// The standard decimal reading: the double, or the reader's reason.
std::expected<double, std::string_view> parse_decimal(std::string_view text) noexcept;

// The form the exchange hashes for an order's price or size: a plain decimal
// without exponent, sign, leading zeros or trailing fractional zeros, at most
// eight decimal places ("2.50" -> "2.5", "1e3" -> "1000"). The text must
// already have read as a finite positive decimal. More than eight places:
// "Hyperliquid {name} must have at most 8 decimal places".
Result<std::string> wire_decimal(std::string_view text, std::string_view name);

}  // namespace params
}  // namespace vorn::exchanges::hyperliquid
