#pragma once
// The KuCoin market names of the Python classes, any ASCII letter case:
// "spot" and "wallet", "futures", "swap" and "contract", "broker";
// ValueError "unsupported KuCoin market: {}" with the caller's text otherwise.

#include <optional>
#include <string>

#include "exchanges/kucoin/client.hpp"
#include "lib/binding.hpp"

namespace vorn_native {

inline std::optional<vorn::exchanges::kucoin::KucoinMarket> kucoin_market(const std::string& text) {
    using vorn::exchanges::kucoin::KucoinMarket;
    std::string lower = text;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "spot" || lower == "wallet") return KucoinMarket::Spot;
    if (lower == "futures" || lower == "swap" || lower == "contract") return KucoinMarket::Futures;
    if (lower == "broker") return KucoinMarket::Broker;
    PyErr_SetString(PyExc_ValueError, ("unsupported KuCoin market: " + text).c_str());
    return std::nullopt;
}

template <>
struct Param<vorn::exchanges::kucoin::KucoinMarket> : TextTaken {
    static auto finish(std::string&& text) { return kucoin_market(text); }
};

// A market name, or None (or absent) for spot; checked once every argument
// is taken.
struct KucoinMarketOrSpot {
    vorn::exchanges::kucoin::KucoinMarket value;
};

template <>
struct Param<KucoinMarketOrSpot> {
    using raw = std::optional<std::string>;
    static auto take(PyObject* o, const char* name, std::string_view) { return arg_opt_str(o, name); }
    static std::optional<KucoinMarketOrSpot> finish(std::optional<std::string>&& text) {
        auto market = kucoin_market(text.value_or("spot"));
        if (!market) return std::nullopt;
        return KucoinMarketOrSpot{*market};
    }
    static constexpr bool fits(std::string_view def) { return def == "None"; }
};

}  // namespace vorn_native
