// The hand-written public operations: spot and futures market data (candles,
// tickers, order books, trades, instruments, contracts), margin reference
// data and the unified account's open interest and position tiers. Each
// checks its parameters, rewrites symbols and timeframes, and sends one
// unsigned GET with what remains as the query, in the caller's order.

#include "error/text.hpp"
#include "exchanges/kucoin/families.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kucoin {

namespace {

using params::take_param;
using params::validate_enum;
using params::validate_time_range;
using params::validate_u64_range;

constexpr std::string_view kOpenInterestIntervals[] = {"5min", "15min", "30min", "1hour", "4hour", "1day"};

Result<KucoinCall> get(KucoinMarket market, std::string path, Params query) {
    return KucoinCall::get(market, std::move(path), std::move(query), false);
}

Status required_any(const Params& params, Names names) {
    return params::status(KucoinParams(params).required_any(names));
}

// A call that sends the caller's pairs after the symbols are mapped.
Result<KucoinCall> symbols_call(const KucoinClient& client, Params params, KucoinMarket market, std::string path,
                                Names allowed, bool required) {
    VORN_TRY_VOID(KucoinParams(params).ensure_allowed(allowed));
    if (required) VORN_TRY_VOID(required_any(params, {"product_symbol", "symbol"}));
    VORN_TRY_VOID(client.normalize_symbol_query(params, market == KucoinMarket::Futures));
    return get(market, std::move(path), std::move(params));
}

// A call whose pairs are sent as given.
Result<KucoinCall> plain_call(Params params, KucoinMarket market, std::string path, Names allowed) {
    VORN_TRY_VOID(KucoinParams(params).ensure_allowed(allowed));
    return get(market, std::move(path), std::move(params));
}

Result<KucoinCall> spot_kline(const KucoinClient& client, std::string_view, Params params) {
    VORN_TRY_VOID(KucoinParams(params).ensure_allowed({"type", "endAt", "symbol", "startAt", "timeframe",
                                                       "product_symbol"}));
    VORN_TRY_VOID(required_any(params, {"product_symbol", "symbol"}));
    VORN_TRY_VOID(required_any(params, {"timeframe", "type"}));
    VORN_TRY_VOID(validate_time_range(params, "startAt", "endAt", std::nullopt));
    VORN_TRY_VOID(client.normalize_symbol_query(params, false));
    VORN_TRY_VOID(params::normalize_spot_timeframe(params));
    return get(KucoinMarket::Spot, "/api/v1/market/candles", std::move(params));
}

Result<KucoinCall> futures_kline(const KucoinClient& client, std::string_view, Params params) {
    VORN_TRY_VOID(KucoinParams(params).ensure_allowed({"to", "from", "symbol", "timeframe", "granularity",
                                                       "product_symbol"}));
    VORN_TRY_VOID(required_any(params, {"product_symbol", "symbol"}));
    VORN_TRY_VOID(required_any(params, {"timeframe", "granularity"}));
    VORN_TRY_VOID(validate_time_range(params, "from", "to", std::nullopt));
    VORN_TRY_VOID(client.normalize_symbol_query(params, true));
    VORN_TRY_VOID(params::normalize_futures_timeframe(params));
    return get(KucoinMarket::Futures, "/api/v1/kline/query", std::move(params));
}

Result<KucoinCall> spot_orderbook(const KucoinClient& client, std::string_view, Params params) {
    VORN_TRY_VOID(KucoinParams(params).ensure_allowed({"depth", "symbol", "product_symbol"}));
    VORN_TRY_VOID(required_any(params, {"product_symbol", "symbol"}));
    VORN_TRY_VOID(validate_enum(params, "depth", {"20", "100"}));
    VORN_TRY_VOID(client.normalize_symbol_query(params, false));
    const std::string depth = take_param(params, "depth").value_or("20");
    return get(KucoinMarket::Spot, concat("/api/v1/market/orderbook/level2_", depth), std::move(params));
}

Result<KucoinCall> futures_orderbook(const KucoinClient& client, std::string_view, Params params) {
    VORN_TRY_VOID(KucoinParams(params).ensure_allowed({"product_symbol", "symbol", "depth"}));
    if (KucoinParams(params).has("depth")) {
        VORN_TRY_VOID(required_any(params, {"product_symbol", "symbol"}));
        VORN_TRY_VOID(validate_enum(params, "depth", {"20", "100"}));
    }
    VORN_TRY_VOID(client.normalize_symbol_query(params, true));
    const auto depth = take_param(params, "depth");
    std::string path = depth ? concat("/api/v1/level2/depth", *depth) : std::string("/api/v1/level2/snapshot");
    return get(KucoinMarket::Futures, std::move(path), std::move(params));
}

Result<KucoinCall> futures_contract(const KucoinClient& client, std::string_view, Params params) {
    VORN_TRY_VOID(KucoinParams(params).ensure_allowed({"symbol", "product_symbol"}));
    VORN_TRY_VOID(required_any(params, {"product_symbol", "symbol"}));
    auto taken = take_param(params, "symbol");
    if (!taken) taken = take_param(params, "product_symbol");
    VORN_TRY(symbol, client.exchange_symbol(*taken, true));
    VORN_TRY(segment, path_segment(symbol));
    return get(KucoinMarket::Futures, concat("/api/v1/contracts/", segment), std::move(params));
}

Result<std::size_t> parse_symbol_count(std::string_view value) {
    auto parsed = json::parse_raw(value);
    if (parsed && parsed->is_array()) {
        for (const auto& item : parsed->as_array()) {
            if (!item.is_string()) return fail_message("KuCoin symbol list must contain strings");
        }
        return parsed->as_array().size();
    }
    std::size_t count = 1;
    for (char c : value) count += c == ',';
    return count;
}

Status validate_comma_list(std::string_view value, std::string_view kind, std::size_t max) {
    VORN_TRY(count, parse_symbol_count(value));
    bool blank_piece = false;
    std::string_view rest = value;
    while (true) {
        const auto comma = rest.find(',');
        blank_piece = blank_piece || text::blank(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (count < 1 || count > max || blank_piece) {
        return fail_message(vorn::fill("KuCoin {} list must contain between 1 and {} entries", kind, std::to_string(max)));
    }
    return {};
}

Result<KucoinCall> open_interest(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "interval", "startAt", "endAt", "pageSize"}));
    VORN_TRY_VOID(validate_enum(params, "interval", kOpenInterestIntervals));
    VORN_TRY_VOID(validate_u64_range(params, "pageSize", 1, 200));
    VORN_TRY_VOID(validate_time_range(params, "startAt", "endAt", std::nullopt));
    if ((p.has("startAt") || p.has("endAt") || p.has("pageSize")) && !p.has("interval")) {
        return fail_message("KuCoin open-interest history requires interval");
    }
    if (p.has("interval")) {
        VORN_TRY(symbol, p.required_any({"product_symbol", "symbol"}));
        VORN_TRY(count, parse_symbol_count(symbol));
        if (count != 1) return fail_message("KuCoin historical open interest requires exactly one symbol");
    }
    VORN_TRY_VOID(client.normalize_symbol_list_query(params, true, 10));
    return get(KucoinMarket::Spot, "/api/ua/v2/market/open-interest", std::move(params));
}

Result<KucoinCall> position_tiers(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "tradeType", "currency", "marginMode", "data",
                                    "accountType"}));
    for (std::string_view name : {"tradeType", "marginMode", "data", "accountType"}) {
        VORN_TRY_VOID(params::status(p.required(name)));
    }
    VORN_TRY_VOID(validate_enum(params, "tradeType", {"MARGIN", "FUTURES"}));
    VORN_TRY_VOID(validate_enum(params, "marginMode", {"CROSS"}));
    VORN_TRY_VOID(validate_enum(params, "data", {"BORROW", "RISK_LIMIT"}));
    const auto data = p.get("data");
    if (data == "BORROW") {
        VORN_TRY(currency, p.required("currency"));
        VORN_TRY_VOID(validate_comma_list(currency, "currency", 10));
    } else if (data == "RISK_LIMIT") {
        VORN_TRY(symbol, p.required_any({"product_symbol", "symbol"}));
        VORN_TRY_VOID(validate_comma_list(symbol, "symbol", 10));
    }
    VORN_TRY_VOID(client.normalize_symbol_list_query(params, true, 10));
    return get(KucoinMarket::Spot, "/api/ua/v2/market/position-tiers", std::move(params));
}

constexpr KucoinOp kOps[] = {
    {"get_spot_kline", spot_kline},
    {"get_spot_ticker",
     [](const KucoinClient& c, std::string_view, Params p) {
         return symbols_call(c, std::move(p), KucoinMarket::Spot, "/api/v1/market/orderbook/level1",
                             {"symbol", "product_symbol"}, true);
     }},
    {"get_spot_orderbook", spot_orderbook},
    {"get_spot_all_tickers",
     [](const KucoinClient&, std::string_view, Params p) {
         return plain_call(std::move(p), KucoinMarket::Spot, "/api/v1/market/allTickers", {});
     }},
    {"get_spot_public_trades",
     [](const KucoinClient& c, std::string_view, Params p) {
         return symbols_call(c, std::move(p), KucoinMarket::Spot, "/api/v1/market/histories",
                             {"symbol", "product_symbol"}, true);
     }},
    {"get_spot_instrument_info",
     [](const KucoinClient&, std::string_view, Params p) {
         return plain_call(std::move(p), KucoinMarket::Spot, "/api/v2/symbols", {"market"});
     }},
    {"get_cross_margin_symbols",
     [](const KucoinClient& c, std::string_view, Params p) {
         return symbols_call(c, std::move(p), KucoinMarket::Spot, "/api/v3/margin/symbols",
                             {"product_symbol", "symbol"}, false);
     }},
    {"get_isolated_margin_symbols",
     [](const KucoinClient&, std::string_view, Params p) {
         return plain_call(std::move(p), KucoinMarket::Spot, "/api/v1/isolated/symbols", {});
     }},
    {"get_margin_collateral_ratio",
     [](const KucoinClient&, std::string_view, Params p) {
         return plain_call(std::move(p), KucoinMarket::Spot, "/api/v3/margin/collateralRatio", {"currencyList"});
     }},
    {"get_margin_available_inventory",
     [](const KucoinClient&, std::string_view, Params p) {
         return plain_call(std::move(p), KucoinMarket::Spot, "/api/v3/margin/available-inventory", {"currency"});
     }},
    {"get_margin_loan_market_interest_rate",
     [](const KucoinClient&, std::string_view, Params p) -> Result<KucoinCall> {
         VORN_TRY_VOID(KucoinParams(p).ensure_allowed({"currency"}));
         VORN_TRY_VOID(params::status(KucoinParams(p).required("currency")));
         return get(KucoinMarket::Spot, "/api/v3/project/marketInterestRate", std::move(p));
     }},
    {"get_futures_kline", futures_kline},
    {"get_futures_ticker",
     [](const KucoinClient& c, std::string_view, Params p) {
         return symbols_call(c, std::move(p), KucoinMarket::Futures, "/api/v1/ticker", {"symbol", "product_symbol"},
                             true);
     }},
    {"get_futures_contract", futures_contract},
    {"get_futures_contracts",
     [](const KucoinClient&, std::string_view, Params p) {
         return plain_call(std::move(p), KucoinMarket::Futures, "/api/v1/contracts/active", {});
     }},
    {"get_futures_orderbook", futures_orderbook},
    {"get_futures_public_trades",
     [](const KucoinClient& c, std::string_view, Params p) {
         return symbols_call(c, std::move(p), KucoinMarket::Futures, "/api/v1/trade/history",
                             {"symbol", "product_symbol"}, true);
     }},
    {"get_futures_open_interest", open_interest},
    {"get_uta_position_tiers", position_tiers},
};

}  // namespace

std::span<const KucoinOp> market_ops() { return kOps; }

}  // namespace vorn::exchanges::kucoin
