#include "exchanges/kraken/params.hpp"

#include <algorithm>
#include <vector>

#include "error/text.hpp"

namespace vorn::exchanges::kraken::params {

Status require_one_identifier(const Params& pairs, Names names) {
    std::size_t present = 0;
    for (auto name : names) {
        if (std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == name; })) ++present;
    }
    if (present == 1) return {};
    std::string joined;
    for (auto name : names) {
        if (!joined.empty()) joined += ", ";
        joined += name;
    }
    return fail_message(fill("Specify exactly one of {}.", joined));
}

std::string exchange_symbol_fallback(std::string_view symbol, std::string_view prefix) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dash = symbol.find('-', start);
        pieces.push_back(symbol.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (pieces.size() < 3) return std::string(symbol);
    const auto kraken = [](std::string_view piece) { return piece == "BTC" ? std::string_view("XBT") : piece; };
    return concat(prefix, kraken(pieces[0]), kraken(pieces[1]));
}

VornError invalid(std::string_view detail) { return exchange::invalid(kParamTexts, detail); }

}  // namespace vorn::exchanges::kraken::params
