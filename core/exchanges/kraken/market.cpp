// The public market operations: spot market data under "/0/public/",
// futures market data under "/derivatives/api/v3/" and futures candles under
// "/api/charts/v1". All are unsigned GETs with the parameters in the query.

#include "exchanges/kraken/market.hpp"

#include <algorithm>
#include <array>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/kraken/client.hpp"

namespace vorn::exchanges::kraken {

namespace market {

Status require_query_param(const Params& params, std::string_view name) {
    if (std::none_of(params.begin(), params.end(), [&](const auto& p) { return p.first == name; })) {
        return fail(exchange::missing_parameter(name));
    }
    return {};
}

Status validate_candle_path(std::string_view tick_type, std::string_view resolution) {
    constexpr std::array<std::string_view, 3> kTicks = {"trade", "spot", "mark"};
    constexpr std::array<std::string_view, 9> kResolutions = {"1m", "5m", "15m", "30m", "1h", "4h", "12h", "1d", "1w"};
    if (std::find(kTicks.begin(), kTicks.end(), tick_type) == kTicks.end()) {
        return fail_message(fill("unsupported Kraken Futures candle tick type: {}", tick_type));
    }
    if (std::find(kResolutions.begin(), kResolutions.end(), resolution) == kResolutions.end()) {
        return fail_message(fill("unsupported Kraken Futures candle resolution: {}", resolution));
    }
    return {};
}

Status validate_optional_range(const Params& params, std::uint32_t max) {
    for (const auto& [name, value] : params) {
        if (name != "count") continue;
        auto n = exchange::parse_u64(value);
        if (!n || *n > 0xFFFFFFFFu) return fail_message(fill("Kraken {} must be an integer: {}", name, value));
        if (*n < 1 || *n > max) {
            return fail_message(fill("Kraken {} must be between {} and {}.", name, "1", std::to_string(max)));
        }
    }
    return {};
}

namespace {

// One rule of validate_public_params: every pair of `parameter` must be one
// of `values`, or, with `count_max`, a count within 1..=count_max.
struct Rule {
    std::string_view operation;
    std::string_view parameter;
    std::span<const std::string_view> values;
    std::uint32_t count_max = 0;
};

constexpr std::string_view kTokenized[] = {"tokenized_asset"};
constexpr std::string_view kIntervals[] = {"1", "5", "15", "30", "60", "240", "1440", "10080", "21600"};
constexpr std::string_view kAclass[] = {"tokenized_asset", "currency"};
constexpr std::string_view kTickerClass[] = {"tokenized_asset", "forex"};
constexpr std::string_view kInfo[] = {"info", "leverage", "fees", "margin"};
constexpr std::string_view kVenues[] = {"bitnomial_exchange", "international"};

constexpr Rule kRules[] = {
    {"get_spot_kline", "asset_class", kTokenized},
    {"get_spot_kline", "interval", kIntervals},
    {"get_spot_assets", "aclass", kAclass},
    {"get_spot_ticker", "asset_class", kTickerClass},
    {"get_spot_spread", "asset_class", kTokenized},
    {"get_spot_orderbook", "asset_class", kTokenized},
    {"get_spot_orderbook", "count", {}, 500},
    {"get_spot_asset_pairs", "aclass_base", kAclass},
    {"get_spot_asset_pairs", "info", kInfo},
    {"get_spot_asset_pairs", "execution_venue", kVenues},
    {"get_spot_public_trades", "asset_class", kTokenized},
    {"get_spot_public_trades", "count", {}, 1000},
};

Status one_of(const Params& params, std::string_view name, std::span<const std::string_view> values) {
    for (const auto& [key, value] : params) {
        if (key != name) continue;
        if (std::find(values.begin(), values.end(), value) == values.end()) {
            return fail_message(fill("unsupported Kraken {}: {}", key, value));
        }
    }
    return {};
}

}  // namespace

Status validate_public_params(std::string_view method_name, const Params& params) {
    constexpr std::string_view kVersion[] = {"1"};
    VORN_TRY_VOID(one_of(params, "assetVersion", kVersion));
    for (const Rule& rule : kRules) {
        if (rule.operation != method_name) continue;
        if (rule.count_max) {
            VORN_TRY_VOID(validate_optional_range(params, rule.count_max));
        } else {
            VORN_TRY_VOID(one_of(params, rule.parameter, rule.values));
        }
    }
    return {};
}

}  // namespace market

namespace {

using market::require_query_param;

// What an operation does with the market symbol before sending.
enum class SymbolStep : std::uint8_t { None, Pair, PairRequired, Symbol, SymbolRequired };

SymbolStep step_of(std::string_view name) {
    if (name == "get_spot_ticker") return SymbolStep::Pair;
    if (name == "get_spot_kline" || name == "get_spot_spread" || name == "get_spot_orderbook" ||
        name == "get_spot_public_trades") {
        return SymbolStep::PairRequired;
    }
    if (name == "get_futures_tickers") return SymbolStep::Symbol;
    if (name == "get_futures_orderbook" || name == "get_futures_public_trades") return SymbolStep::SymbolRequired;
    return SymbolStep::None;
}

Served send(const KrakenClient& c, const Operation& op, std::string path, Params params) {
    // Only the operation's own names travel; from_ is the candle "from".
    Params kept = KrakenParams(params).only(op.forwarded);
    for (auto& [name, value] : kept) {
        if (name == "from_") name = "from";
    }
    VORN_CO_TRY_VOID(market::validate_public_params(op.name, kept));
    co_return co_await c.request(HttpMethod::Get, op.spot, std::move(path), std::move(kept), std::nullopt, false);
}

Served market_operation(const KrakenClient& c, const Operation& op, Params params) {
    const SymbolStep step = step_of(op.name);
    if (op.spot && step != SymbolStep::None) {
        const KrakenParams view(params);
        if (!view.has("asset_class")) {
            if (auto product = view.get("product_symbol")) {
                VORN_CO_TRY(asset_class, c.spot_asset_class(*product));
                if (asset_class) params.emplace_back("asset_class", std::move(*asset_class));
            }
        }
    }
    switch (step) {
    case SymbolStep::None:
        break;
    case SymbolStep::Pair:
    case SymbolStep::PairRequired:
        VORN_CO_TRY_VOID(c.normalize_symbol_query(params, "pair", kSpotPrefix));
        if (step == SymbolStep::PairRequired) VORN_CO_TRY_VOID(require_query_param(params, "pair"));
        break;
    case SymbolStep::Symbol:
    case SymbolStep::SymbolRequired:
        VORN_CO_TRY_VOID(c.normalize_symbol_query(params, "symbol", kFuturesPrefix));
        if (step == SymbolStep::SymbolRequired) VORN_CO_TRY_VOID(require_query_param(params, "symbol"));
        break;
    }
    co_return co_await send(c, op, std::string(op.path), std::move(params));
}

Served futures_kline(const KrakenClient& c, const Operation& op, Params params) {
    std::string tick_type = params::take_param(params, "tick_type").value_or("trade");
    VORN_CO_TRY(symbol, c.take_symbol(params, kFuturesPrefix));
    auto timeframe = params::take_param(params, "timeframe");
    if (!timeframe) co_return fail_message("timeframe is required.");
    VORN_CO_TRY_VOID(market::validate_candle_path(tick_type, *timeframe));
    std::string path = concat(op.path, "/", tick_type, "/", symbol, "/", *timeframe);
    co_return co_await send(c, op, std::move(path), std::move(params));
}

Served futures_funding_history(const KrakenClient& c, const Operation& op, Params params) {
    const KrakenParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"product_symbol"}));
    VORN_CO_TRY(product, view.required("product_symbol"));
    VORN_CO_TRY(symbol, c.exchange_symbol(product, kFuturesPrefix));
    Params pairs;
    pairs.emplace_back("symbol", std::move(symbol));
    co_return co_await c.request(HttpMethod::Get, false, std::string(op.path), std::move(pairs), std::nullopt, false);
}

using L = std::string_view;
constexpr L kAssets[] = {"asset", "aclass", "assetVersion"};
constexpr L kAssetPairs[] = {"assetVersion", "pair", "aclass_base", "info", "country_code", "execution_venue"};
constexpr L kTicker[] = {"pair", "assetVersion", "asset_class"};
constexpr L kKline[] = {"pair", "assetVersion", "interval", "since", "asset_class"};
constexpr L kSpread[] = {"pair", "assetVersion", "since", "asset_class"};
constexpr L kDepth[] = {"pair", "assetVersion", "count", "asset_class"};
constexpr L kTrades[] = {"pair", "assetVersion", "since", "count", "asset_class"};
constexpr L kFuturesTickers[] = {"contractType", "symbol"};
constexpr L kFuturesBook[] = {"symbol"};
constexpr L kInstruments[] = {"contractType", "expired"};
constexpr L kFuturesTrades[] = {"symbol", "lastTime"};
constexpr L kCandles[] = {"from", "from_", "to", "count"};

constexpr Operation kMarket[] = {
    {"get_futures_funding_history", futures_funding_history, false, HttpMethod::Get,
     "/derivatives/api/v3/historical-funding-rates", {}},
    {"get_server_time", market_operation, true, HttpMethod::Get, "/0/public/Time", {}},
    {"get_spot_system_status", market_operation, true, HttpMethod::Get, "/0/public/SystemStatus", {}},
    {"get_spot_assets", market_operation, true, HttpMethod::Get, "/0/public/Assets", kAssets},
    {"get_spot_asset_pairs", market_operation, true, HttpMethod::Get, "/0/public/AssetPairs", kAssetPairs},
    {"get_spot_ticker", market_operation, true, HttpMethod::Get, "/0/public/Ticker", kTicker},
    {"get_spot_kline", market_operation, true, HttpMethod::Get, "/0/public/OHLC", kKline},
    {"get_spot_spread", market_operation, true, HttpMethod::Get, "/0/public/Spread", kSpread},
    {"get_spot_orderbook", market_operation, true, HttpMethod::Get, "/0/public/Depth", kDepth},
    {"get_spot_public_trades", market_operation, true, HttpMethod::Get, "/0/public/Trades", kTrades},
    {"get_futures_tickers", market_operation, false, HttpMethod::Get, "/derivatives/api/v3/tickers", kFuturesTickers},
    {"get_futures_orderbook", market_operation, false, HttpMethod::Get, "/derivatives/api/v3/orderbook", kFuturesBook},
    {"get_futures_instruments", market_operation, false, HttpMethod::Get, "/derivatives/api/v3/instruments",
     kInstruments},
    {"get_futures_public_trades", market_operation, false, HttpMethod::Get, "/derivatives/api/v3/history",
     kFuturesTrades},
    {"get_futures_kline", futures_kline, false, HttpMethod::Get, "/api/charts/v1", kCandles},
};

}  // namespace

std::span<const Operation> market_operations() { return kMarket; }

}  // namespace vorn::exchanges::kraken
