#pragma once
// A market text of the Aster classes: "spot" or "wallet" for spot,
// "futures", "swap" or "contract" for futures, in any ASCII letter case.

#include <optional>
#include <string>
#include <string_view>

#include "exchanges/aster/client.hpp"
#include "lib/binding.hpp"
#include "text/text.hpp"

namespace vorn_native {

// The Message "unsupported Aster market: {}" (the text as given) for any other text.
inline vorn::Result<vorn::exchanges::aster::AsterMarket> aster_market_of(std::string_view text) {
    const std::string lower = vorn::text::ascii_lower(text);
    if (lower == "spot" || lower == "wallet") return vorn::exchanges::aster::AsterMarket::Spot;
    if (lower == "futures" || lower == "swap" || lower == "contract") return vorn::exchanges::aster::AsterMarket::Futures;
    return vorn::fail_message("unsupported Aster market: " + std::string(text));
}

// The same as a ValueError.
inline std::optional<vorn::exchanges::aster::AsterMarket> aster_market(std::string_view text) {
    auto market = aster_market_of(text);
    if (!market) {
        raise(PyExc_ValueError, market.error().text());
        return std::nullopt;
    }
    return *market;
}

// The market argument of a socket class: a str, or None (or absent) for the
// quoted default; any other type is a TypeError "argument '{name}' must be
// str". The constructor checks the name (aster_market_of) at its own place.
struct AsterMarketText {
    std::string value;
};

template <>
struct Param<AsterMarketText> : Taken<AsterMarketText> {
    static std::optional<AsterMarketText> take(PyObject* o, const char* name, std::string_view def) {
        if (o && o != Py_None && !PyUnicode_Check(o)) {
            PyErr_Format(PyExc_TypeError, "argument '%s' must be str", name);
            return std::nullopt;
        }
        auto text = arg_opt_str(o, name);
        if (!text) return std::nullopt;
        return AsterMarketText{text->value_or(std::string(quoted_default(def)))};
    }
    static constexpr bool fits(std::string_view def) { return is_quoted_default(def); }
};

// A market argument, checked once every argument is taken.
template <>
struct Param<vorn::exchanges::aster::AsterMarket> : TextTaken {
    static auto finish(std::string&& text) { return aster_market(text); }
};

}  // namespace vorn_native
