#pragma once
// Small pieces shared by the sources of the private operation families.

#include <optional>
#include <string>
#include <string_view>

#include "exchanges/binance/client.hpp"

namespace vorn::exchanges::binance::family {

using Reply = boost::asio::awaitable<MaybeResponse>;

inline MaybeResponse wrap(Result<ValidatedResponse> r) {
    if (!r) return fail(std::move(r.error()));
    return std::optional<ValidatedResponse>(std::move(*r));
}

inline MaybeResponse decline() { return std::optional<ValidatedResponse>(); }

inline std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace vorn::exchanges::binance::family


