// Public market data: instruments, klines, order books, tickers, funding,
// trades, open interest, delivery prices, ratios, price limits, risk limits,
// auto-deleveraging alerts, volatility and the insurance pool.

#include "exchanges/bybit/client.hpp"

namespace vorn::exchanges::bybit {

namespace {

enum class Handling { Normalize, NormalizeNoInference, Kline, None };

struct MarketOp {
    std::string_view name;
    std::string_view path;
    Handling handling;
};

constexpr MarketOp kMarket[] = {
    {"get_instruments_info", "/v5/market/instruments-info", Handling::Normalize},
    {"get_kline", "/v5/market/kline", Handling::Kline},
    {"get_mark_price_kline", "/v5/market/mark-price-kline", Handling::Kline},
    {"get_index_price_kline", "/v5/market/index-price-kline", Handling::Kline},
    {"get_premium_index_price_kline", "/v5/market/premium-index-price-kline", Handling::Kline},
    {"get_orderbook", "/v5/market/orderbook", Handling::Normalize},
    {"get_tickers", "/v5/market/tickers", Handling::Normalize},
    {"get_funding_rate_history", "/v5/market/funding/history", Handling::Normalize},
    {"get_public_trade_history", "/v5/market/recent-trade", Handling::Normalize},
    {"get_open_interest", "/v5/market/open-interest", Handling::Normalize},
    {"get_delivery_price", "/v5/market/delivery-price", Handling::Normalize},
    {"get_long_short_ratio", "/v5/market/account-ratio", Handling::Normalize},
    {"get_order_price_limit", "/v5/market/price-limit", Handling::Normalize},
    {"get_risk_limit", "/v5/market/risk-limit", Handling::NormalizeNoInference},
    {"get_adl_alert", "/v5/market/adlAlert", Handling::NormalizeNoInference},
    {"get_historical_volatility", "/v5/market/historical-volatility", Handling::None},
    {"get_insurance_pool", "/v5/market/insurance", Handling::None},
};

// The checks of the mark, index and premium-index price klines, on the
// kline-normalised pairs.
Status price_kline_checks(const Params& pairs, Names categories) {
    const BybitParams p(pairs);
    VORN_TRY_VOID(p.required("symbol"));
    VORN_TRY_VOID(p.required("interval"));
    const std::string_view category = p.get("category").value_or("linear");
    if (!params::listed(categories, category)) {
        return fail_message("category is not supported by this price kline endpoint");
    }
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
        const std::uint64_t max = category == "option" ? 500 : 1000;
        if (*values[2] < 1 || *values[2] > max) return fail_message(fill("limit must be 1..={}", std::to_string(max)));
    }
    if (values[0] && values[1] && *values[0] > *values[1]) return fail_message("start must not exceed end");
    return {};
}

}  // namespace

Planned BybitClient::market_plan(std::string_view name, const BybitParams& params) const {
    for (const auto& op : kMarket) {
        if (name != op.name) continue;
        Params pairs = params.pairs();
        switch (op.handling) {
        case Handling::Normalize: {
            VORN_TRY(out, normalize_symbol_params(std::move(pairs), true));
            pairs = std::move(out);
            break;
        }
        case Handling::NormalizeNoInference: {
            VORN_TRY(out, normalize_symbol_params(std::move(pairs), false));
            pairs = std::move(out);
            if (name == "get_adl_alert") std::erase_if(pairs, [](const auto& p) { return p.first == "category"; });
            break;
        }
        case Handling::Kline: {
            VORN_TRY(out, normalize_kline_params(std::move(pairs)));
            pairs = std::move(out);
            if (name == "get_mark_price_kline") {
                VORN_TRY_VOID(price_kline_checks(pairs, {"linear", "inverse", "option"}));
            } else if (name == "get_index_price_kline") {
                VORN_TRY_VOID(price_kline_checks(pairs, {"linear", "inverse"}));
            } else if (name == "get_premium_index_price_kline") {
                VORN_TRY_VOID(price_kline_checks(pairs, {"linear"}));
            }
            break;
        }
        case Handling::None:
            break;
        }
        return BybitCall::public_get(op.path, std::move(pairs));
    }
    return fail_message(concat("unsupported Bybit public method: ", name));
}

}  // namespace vorn::exchanges::bybit
