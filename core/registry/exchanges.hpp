#pragma once
// The supported exchanges, one row each, in alphabetical order. Every list
// of exchanges in the tree is read from here: the Exchange enum and its
// names, the order-side spellings, the product-table fetch steps and the
// Python binding steps.
//
// A row is X(Enum, name, buy, sell):
//   Enum       the enumerator of vorn::exchange::Exchange;
//   name       the lower-case name, also the stem of the exchange's C++ names
//              (fetch_<name>, vorn_native::<name>_client and <name>_ws);
//   buy, sell  how the exchange writes an order side, "" for an exchange
//              that writes it as a boolean.
//
// Adding an exchange adds a row here; the compiler then asks for its fetch
// step and its two binding steps wherever those are listed in a fixed order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#define VORN_EXCHANGES(X)                  \
    X(Arcus, arcus, "BUY", "SELL")         \
    X(Aster, aster, "BUY", "SELL")         \
    X(Backpack, backpack, "Bid", "Ask")    \
    X(Binance, binance, "BUY", "SELL")     \
    X(Bingx, bingx, "BUY", "SELL")         \
    X(Bitget, bitget, "buy", "sell")       \
    X(Bybit, bybit, "Buy", "Sell")         \
    X(Extended, extended, "BUY", "SELL")   \
    X(Hyperliquid, hyperliquid, "", "")    \
    X(Kraken, kraken, "buy", "sell")       \
    X(Kucoin, kucoin, "buy", "sell")       \
    X(Lighter, lighter, "", "")            \
    X(Mexc, mexc, "BUY", "SELL")           \
    X(Okx, okx, "buy", "sell")             \
    X(Ondo, ondo, "buy", "sell")

namespace vorn::exchange {

// The supported exchanges, in alphabetical order.
enum class Exchange : std::uint8_t {
#define VORN_EXCHANGE_ENUMERATOR(E, name, buy, sell) E,
    VORN_EXCHANGES(VORN_EXCHANGE_ENUMERATOR)
#undef VORN_EXCHANGE_ENUMERATOR
};

struct ExchangeInfo {
    Exchange exchange;
    std::string_view name;
    std::string_view buy;  // empty: the side is a boolean
    std::string_view sell;
};

inline constexpr ExchangeInfo kExchanges[] = {
#define VORN_EXCHANGE_INFO(E, name, buy, sell) {Exchange::E, #name, buy, sell},
    VORN_EXCHANGES(VORN_EXCHANGE_INFO)
#undef VORN_EXCHANGE_INFO
};

inline constexpr std::size_t kExchangeCount = std::size(kExchanges);

// Each row at the place of its enumerator.
static_assert([] {
    for (std::size_t i = 0; i < kExchangeCount; ++i)
        if (static_cast<std::size_t>(kExchanges[i].exchange) != i) return false;
    return true;
}());

constexpr const ExchangeInfo& info(Exchange e) noexcept { return kExchanges[static_cast<std::size_t>(e)]; }

// True when `order` names every exchange exactly once: the check of a list
// that keeps the exchanges in an order of its own.
template <std::size_t N>
constexpr bool names_each_exchange_once(const std::array<Exchange, N>& order) {
    if (N != kExchangeCount) return false;
    std::array<bool, kExchangeCount> seen{};
    for (Exchange e : order) {
        const auto i = static_cast<std::size_t>(e);
        if (i >= kExchangeCount || seen[i]) return false;
        seen[i] = true;
    }
    return true;
}

}  // namespace vorn::exchange
