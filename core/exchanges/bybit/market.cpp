// Public market data: instruments, klines, order books, tickers, funding,
// trades, open interest, delivery prices, ratios, price limits, risk limits,
// auto-deleveraging alerts, volatility and the insurance pool. Each
// operation is a record (MarketOp, client.hpp) that the dispatcher
// registers.

#include <algorithm>

#include "exchanges/bybit/client.hpp"

namespace vorn::exchanges::bybit {

namespace {

using enum MarketOp::Handling;

// These lists are the categories each price-kline entry in kMarket accepts, checked by
// price_kline_checks.
constexpr std::string_view kMarkCategories[] = {"linear", "inverse", "option"};
constexpr std::string_view kIndexCategories[] = {"linear", "inverse"};
constexpr std::string_view kPremiumCategories[] = {"linear"};

// Each entry pairs a method name and path with a handling mode that market_plan switches on. Only
// the PriceKline entries carry a category list.
constexpr MarketOp kMarket[] = {
    {{"get_instruments_info"}, "/v5/market/instruments-info", Normalize},
    {{"get_kline"}, "/v5/market/kline", Kline},
    {{"get_mark_price_kline"}, "/v5/market/mark-price-kline", PriceKline, kMarkCategories},
    {{"get_index_price_kline"}, "/v5/market/index-price-kline", PriceKline, kIndexCategories},
    {{"get_premium_index_price_kline"}, "/v5/market/premium-index-price-kline", PriceKline, kPremiumCategories},
    {{"get_orderbook"}, "/v5/market/orderbook", Normalize},
    {{"get_tickers"}, "/v5/market/tickers", Normalize},
    {{"get_funding_rate_history"}, "/v5/market/funding/history", Normalize},
    {{"get_public_trade_history"}, "/v5/market/recent-trade", Normalize},
    {{"get_open_interest"}, "/v5/market/open-interest", Normalize},
    {{"get_delivery_price"}, "/v5/market/delivery-price", Normalize},
    {{"get_long_short_ratio"}, "/v5/market/account-ratio", Normalize},
    {{"get_order_price_limit"}, "/v5/market/price-limit", Normalize},
    {{"get_risk_limit"}, "/v5/market/risk-limit", NormalizeNoInference},
    {{"get_adl_alert"}, "/v5/market/adlAlert", NoCategory},
    {{"get_historical_volatility"}, "/v5/market/historical-volatility", None},
    {{"get_insurance_pool"}, "/v5/market/insurance", None},
};

// The checks of the mark, index and premium-index price klines, on the
// kline-normalised pairs.
Status price_kline_checks(const Params& pairs, std::span<const std::string_view> categories) {
    // Wraps the already-normalised pairs so that the required and get helpers can be reused on
    // them.
    const BybitParams p(pairs);
    VORN_TRY_VOID(p.required("symbol"));
    VORN_TRY_VOID(p.required("interval"));
    // An absent category counts as linear, so a premium-index kline without a category passes.
    const std::string_view category = p.get("category").value_or("linear");
    if (std::find(categories.begin(), categories.end(), category) == categories.end()) {
        return fail_message("category is not supported by this price kline endpoint");
    }
    // start, end and limit are parsed by index. A failure names the field but omits the parse
    // error text.
    std::optional<std::uint64_t> values[3];
    const std::string_view names[3] = {"start", "end", "limit"};
    for (int i = 0; i < 3; ++i) {
        if (auto text = p.get(names[i])) {
            auto n = exchange::parse_u64(*text);
            if (!n) return fail_message(fill("invalid {}", names[i]));
            values[i] = *n;
        }
    }
    if (values[2]) {
        // The limit is 500 for option and 1000 otherwise. option can only get this far for the
        // mark-price kline.
        const std::uint64_t max = category == "option" ? 500 : 1000;
        if (*values[2] < 1 || *values[2] > max) return fail_message(fill("limit must be 1..={}", std::to_string(max)));
    }
    // Equal start and end pass; only a start after the end is refused.
    if (values[0] && values[1] && *values[0] > *values[1]) return fail_message("start must not exceed end");
    return {};
}

}  // namespace

std::span<const MarketOp> market_ops() { return kMarket; }

Planned BybitClient::market_plan(const MarketOp& op, const BybitParams& params) const {
    // The caller's pairs are copied, then replaced by the normalised result of whichever branch
    // applies.
    Params pairs = params.pairs();
    switch (op.handling) {
    case Normalize: {
        VORN_TRY(out, normalize_symbol_params(std::move(pairs), true));
        pairs = std::move(out);
        break;
    }
    case NormalizeNoInference:
    // Both modes pass false where Normalize passes true. NoCategory then drops any category pair,
    // so it is never sent even if the caller gave one.
    case NoCategory: {
        VORN_TRY(out, normalize_symbol_params(std::move(pairs), false));
        pairs = std::move(out);
        if (op.handling == NoCategory) std::erase_if(pairs, [](const auto& p) { return p.first == "category"; });
        break;
    }
    case Kline:
    case PriceKline: {
        VORN_TRY(out, normalize_kline_params(std::move(pairs)));
        pairs = std::move(out);
        // The extra checks see the normalised pairs, that is, exactly what will be sent.
        if (op.handling == PriceKline) VORN_TRY_VOID(price_kline_checks(pairs, op.categories));
        break;
    }
    // The pairs are forwarded untouched.
    case None:
        break;
    }
    return BybitCall::public_get(op.path, std::move(pairs));
}

}  // namespace vorn::exchanges::bybit
