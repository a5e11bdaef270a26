#pragma once
// A market text of the Aster classes: "spot" or "wallet" for spot,
// "futures", "swap" or "contract" for futures, in any ASCII letter case.

#include <optional>
#include <string>
#include <string_view>

#include "exchanges/aster/client.hpp"
#include "lib/binding.hpp"

namespace vorn_native {

// ValueError "unsupported Aster market: {}" (the text as given) for any other text.
inline std::optional<vorn::exchanges::aster::AsterMarket> aster_market(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "spot" || lower == "wallet") return vorn::exchanges::aster::AsterMarket::Spot;
    if (lower == "futures" || lower == "swap" || lower == "contract") return vorn::exchanges::aster::AsterMarket::Futures;
    raise(PyExc_ValueError, "unsupported Aster market: " + std::string(text));
    return std::nullopt;
}

// A market argument, checked once every argument is taken.
template <>
struct Param<vorn::exchanges::aster::AsterMarket> : TextTaken {
    static auto finish(std::string&& text) { return aster_market(text); }
};

}  // namespace vorn_native
