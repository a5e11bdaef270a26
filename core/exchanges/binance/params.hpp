#pragma once
// Binance parameters: the markets a request can go to, the product-symbol
// mappings, the exchange's parameter texts and the readers and checks over a
// parameter list (ordered (name, value) pairs in which a name may repeat; every
// look-up uses the first pair of a name, compared exactly).

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "kit/params.hpp"
#include "product_table/product_table.hpp"

namespace vorn::exchanges::binance {

// Declared in numeric order; the market picks the host of a request.
enum class BinanceMarket : std::uint8_t { CoinFutures, Equity, Futures, Options, PortfolioMargin, Spot };

// The market of an API path by its prefix, or "unsupported Binance API path: {}".
Result<BinanceMarket> market_from_path(std::string_view path);
// The market a table row's "host" names ("spot", "futures", "options",
// "coin_futures", "portfolio_margin", "equity"); the alpha host is none.
std::optional<BinanceMarket> market_from_host(std::string_view host) noexcept;

// The Binance forms of the shared parameter messages.
inline constexpr exchange::ParamTexts kParamTexts{
    .unknown = "unsupported Binance parameter: {}",
    .duplicate = "Binance: duplicate parameter",
    .blank = "Binance parameter {} must not be empty",
    .boolean = "invalid Binance boolean {}: {}",
    .one_of = "invalid Binance {}: {}; expected one of {}",
    .range = "Binance parameter {} must be between {} and {}",
    .order = "Binance {} must not be after {}",
    .invalid = "Binance: {}",
};

// The parameter view with the Binance texts, and the few readings of its own.
class PublicParams : public exchange::ParamView {
public:
    explicit PublicParams(const Params& pairs) noexcept : ParamView(pairs, kParamTexts) {}

    // Every value of the name in list order; none when there is no such pair.
    std::optional<std::vector<std::string_view>> values(std::string_view name) const;
    // Absent, or one of "true", "True", "false", "False", "0", "1".
    Status optional_bool(std::string_view name) const;
    Status optional_one_of(std::string_view name, std::span<const std::string_view> allowed) const {
        return one_of(name, allowed);
    }
    Status optional_one_of(std::string_view name, std::initializer_list<std::string_view> allowed) const {
        return one_of(name, std::span<const std::string_view>(allowed.begin(), allowed.size()));
    }
    Status optional_u64_range(std::string_view name, std::uint64_t min, std::uint64_t max) const {
        return u64_range(name, min, max);
    }
    Status ensure_time_order(std::string_view start, std::string_view end) const { return time_order(start, end); }
    // Pair by pair in list order: the name must be listed, then the value
    // must not be blank.
    Status ensure_allowed(std::span<const std::string_view> allowed) const {
        return ParamView::allowed(allowed, {.blanks = false});
    }
    Status ensure_allowed(std::initializer_list<std::string_view> allowed) const {
        return ensure_allowed(std::span<const std::string_view>(allowed.begin(), allowed.size()));
    }
};

namespace params {

// "spot" Spot, "stock"/"equity" Equity, "option"/"options" Options, anything
// else Futures; ASCII case-insensitive.
BinanceMarket market_from_type(std::string_view market_type) noexcept;
// BASE-QUOTE-TYPE -> BASEQUOTE (BASE alone for EQUITY); other texts unchanged.
std::string exchange_symbol_fallback(std::string_view product_symbol);
bool is_canonical_product_symbol(std::string_view symbol) noexcept;
// The Binance symbol of a product symbol: through the table when there is
// one and the symbol has a "-", else by the fallback.
Result<std::string> exchange_symbol(const product_table::ProductTable* table, std::string_view product_symbol);

using exchange::push_optional;
// "BUY" or "SELL", or "unsupported Binance order side: {}".
Result<std::string> normalize_order_side(std::string_view side);
// "Binance: {}".
VornError invalid(std::string_view reason);
// "Binance WebSocket API: {}".
VornError invalid_ws(std::string_view reason);

}  // namespace params

namespace trade {

// stopPrice -> triggerPrice, newClientOrderId -> clientAlgoId,
// activationPrice -> activatePrice; values and order unchanged.
Params futures_algo_params(Params pairs);
bool is_futures_conditional_order(std::string_view order_type) noexcept;

}  // namespace trade
}  // namespace vorn::exchanges::binance
