#include "exchanges/binance/params.hpp"

#include <algorithm>

#include "error/text.hpp"
#include "kit/symbols.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::binance {

Result<BinanceMarket> market_from_path(std::string_view path) {
    if (path.starts_with("/papi/")) return BinanceMarket::PortfolioMargin;
    if (path.starts_with("/dapi/")) return BinanceMarket::CoinFutures;
    if (path.starts_with("/sapi/v1/equity/")) return BinanceMarket::Equity;
    if (path.starts_with("/fapi/") || path.starts_with("/futures/")) return BinanceMarket::Futures;
    if (path.starts_with("/eapi/")) return BinanceMarket::Options;
    if (path.starts_with("/api/") || path.starts_with("/sapi/")) return BinanceMarket::Spot;
    return fail_message(concat("unsupported Binance API path: ", path));
}

std::optional<BinanceMarket> market_from_host(std::string_view host) noexcept {
    if (host == "spot") return BinanceMarket::Spot;
    if (host == "futures") return BinanceMarket::Futures;
    if (host == "options") return BinanceMarket::Options;
    if (host == "coin_futures") return BinanceMarket::CoinFutures;
    if (host == "portfolio_margin") return BinanceMarket::PortfolioMargin;
    if (host == "equity") return BinanceMarket::Equity;
    return std::nullopt;
}

// ---- PublicParams ----

std::optional<std::vector<std::string_view>> PublicParams::values(std::string_view name) const {
    auto out = ParamView::values(name);
    if (out.empty()) return std::nullopt;
    return out;
}

Status PublicParams::optional_bool(std::string_view name) const {
    auto v = get(name);
    if (!v) return {};
    for (std::string_view ok : {"true", "True", "false", "False", "0", "1"}) {
        if (*v == ok) return {};
    }
    return fail(error(texts().boolean, {name, *v}));
}

namespace params {

BinanceMarket market_from_type(std::string_view t) noexcept {
    if (text::ascii_iequals(t, "spot")) return BinanceMarket::Spot;
    if (text::ascii_iequals(t, "stock") || text::ascii_iequals(t, "equity")) return BinanceMarket::Equity;
    if (text::ascii_iequals(t, "option") || text::ascii_iequals(t, "options")) return BinanceMarket::Options;
    return BinanceMarket::Futures;
}

std::string exchange_symbol_fallback(std::string_view s) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        auto dash = s.find('-', start);
        if (dash == std::string_view::npos) {
            pieces.push_back(s.substr(start));
            break;
        }
        pieces.push_back(s.substr(start, dash - start));
        start = dash + 1;
    }
    if (pieces.size() != 3) return std::string(s);
    if (pieces[2] == "EQUITY") return std::string(pieces[0]);
    std::string out(pieces[0]);
    out += pieces[1];
    return out;
}

bool is_canonical_product_symbol(std::string_view symbol) noexcept { return symbol.find('-') != std::string_view::npos; }

Result<std::string> exchange_symbol(const product_table::ProductTable* table, std::string_view product_symbol) {
    // A symbol without "-" is already Binance's own: the fallback keeps it.
    if (!is_canonical_product_symbol(product_symbol)) table = nullptr;
    return exchange::exchange_symbol(table, "binance", product_symbol, exchange_symbol_fallback);
}

Result<std::string> normalize_order_side(std::string_view side) {
    std::string up = text::ascii_upper(side);
    if (up == "BUY" || up == "SELL") return up;
    return fail_message(concat("unsupported Binance order side: ", side));
}

VornError invalid(std::string_view reason) { return exchange::invalid(kParamTexts, reason); }
VornError invalid_ws(std::string_view reason) { return VornError::message(concat("Binance WebSocket API: ", reason)); }

}  // namespace params

namespace trade {

Params futures_algo_params(Params pairs) {
    for (auto& [k, v] : pairs) {
        if (k == "stopPrice") k = "triggerPrice";
        else if (k == "newClientOrderId") k = "clientAlgoId";
        else if (k == "activationPrice") k = "activatePrice";
    }
    return pairs;
}

bool is_futures_conditional_order(std::string_view order_type) noexcept {
    const std::string up = text::ascii_upper(order_type);
    return up == "STOP" || up == "STOP_MARKET" || up == "TAKE_PROFIT" || up == "TAKE_PROFIT_MARKET" ||
           up == "TRAILING_STOP_MARKET";
}

}  // namespace trade
}  // namespace vorn::exchanges::binance
