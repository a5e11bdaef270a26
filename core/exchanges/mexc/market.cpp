// The public market operations: spot market data on the spot host (/api/v3)
// and contract market data on the contract host (/api/v1/contract). Every
// one is an unsigned GET; the remaining pairs travel in the query in the
// caller's order.

#include <array>
#include <limits>

#include "error/text.hpp"
#include "exchanges/mexc/client.hpp"

namespace vorn::exchanges::mexc {

namespace {

using N = std::string_view;
constexpr std::uint64_t kNoMax = std::numeric_limits<std::uint64_t>::max();

constexpr std::array<N, 0> kNone{};
constexpr std::array<N, 3> kSymbols{"product_symbol", "symbol", "symbols"};
constexpr std::array<N, 2> kSymbol{"product_symbol", "symbol"};
constexpr std::array<N, 3> kSymbolLimit{"product_symbol", "symbol", "limit"};
constexpr std::array<N, 5> kAggTrades{"product_symbol", "symbol", "startTime", "endTime", "limit"};
constexpr std::array<N, 6> kKlines{"product_symbol", "symbol", "interval", "startTime", "endTime", "limit"};
constexpr std::array<N, 5> kContractKline{"product_symbol", "symbol", "interval", "start", "end"};
constexpr std::array<N, 4> kPages{"product_symbol", "symbol", "page_num", "page_size"};

Served send(const MexcClient& c, const Operation& op, std::string path, Params params) {
    return c.request(HttpMethod::Get, op.spot, std::move(path), std::move(params), std::nullopt, false);
}

Served send(const MexcClient& c, const Operation& op, Params params) {
    return send(c, op, std::string(op.path), std::move(params));
}

Served plain(const MexcClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(MexcParams(params).ensure_allowed(op.allowed));
    co_return co_await send(c, op, std::move(params));
}

Served exchange_info(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(op.allowed));
    if (p.has("symbols") && (p.has("symbol") || p.has("product_symbol"))) {
        co_return fail_message("MEXC exchangeInfo accepts either symbol or symbols, not both");
    }
    VORN_CO_TRY_VOID(c.normalize_symbol_params(params, kSpotSeparator));
    co_return co_await send(c, op, std::move(params));
}

// One of the symbol names, an optional limit range, a spot symbol.
template <std::uint64_t Max>
Served spot_limited(const MexcClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(MexcParams(params).ensure_allowed(op.allowed));
    VORN_CO_TRY_VOID(params::require_one_identifier(params, {"product_symbol", "symbol"}));
    if (op.name == "get_spot_agg_trades") VORN_CO_TRY_VOID(params::require_paired(params, "startTime", "endTime"));
    if (op.name == "get_spot_klines") {
        VORN_CO_TRY_VOID(MexcParams(params).required("interval"));
        VORN_CO_TRY_VOID(
            params::validate_enum(params, "interval", {"1m", "5m", "15m", "30m", "60m", "4h", "1d", "1W", "1M"}));
    }
    if constexpr (Max > 0) VORN_CO_TRY_VOID(params::validate_u64_range(params, "limit", 1, Max));
    VORN_CO_TRY_VOID(c.normalize_symbol_params(params, kSpotSeparator));
    co_return co_await send(c, op, std::move(params));
}

Served spot_optional(const MexcClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(MexcParams(params).ensure_allowed(op.allowed));
    VORN_CO_TRY_VOID(c.normalize_symbol_params(params, kSpotSeparator));
    co_return co_await send(c, op, std::move(params));
}

Served contract_optional(const MexcClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(MexcParams(params).ensure_allowed(op.allowed));
    VORN_CO_TRY_VOID(c.normalize_symbol_params(params, kContractSeparator));
    co_return co_await send(c, op, std::move(params));
}

// The path's prefix, "/", then the symbol as one path segment.
Result<std::string> symbol_path(const MexcClient& c, const Operation& op, Params& params) {
    VORN_TRY(symbol, c.take_symbol(params, kContractSeparator));
    VORN_TRY(segment, params::path_segment("symbol", symbol));
    return concat(op.path, "/", segment);
}

template <std::uint64_t Max>
Served contract_symbol_path(const MexcClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(MexcParams(params).ensure_allowed(op.allowed));
    if constexpr (Max > 0) VORN_CO_TRY_VOID(params::validate_u64_range(params, "limit", 1, Max));
    VORN_CO_TRY(path, symbol_path(c, op, params));
    co_return co_await send(c, op, std::move(path), std::move(params));
}

Served depth_commits(const MexcClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(MexcParams(params).ensure_allowed(op.allowed));
    VORN_CO_TRY_VOID(MexcParams(params).required("limit"));
    VORN_CO_TRY(path, symbol_path(c, op, params));
    const auto limit = params::take_param(params, "limit");
    VORN_CO_TRY(segment, params::path_segment("limit", *limit));
    co_return co_await send(c, op, concat(path, "/", segment), std::move(params));
}

Served contract_kline(const MexcClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(MexcParams(params).ensure_allowed(op.allowed));
    VORN_CO_TRY_VOID(params::validate_enum(
        params, "interval", {"Min1", "Min5", "Min15", "Min30", "Min60", "Hour4", "Hour8", "Day1", "Week1", "Month1"}));
    if (!MexcParams(params).has("interval")) params.emplace_back("interval", "Min1");
    VORN_CO_TRY(path, symbol_path(c, op, params));
    co_return co_await send(c, op, std::move(path), std::move(params));
}

template <std::uint64_t MaxSize>
Served contract_history(const MexcClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(MexcParams(params).ensure_allowed(op.allowed));
    VORN_CO_TRY_VOID(params::require_one_identifier(params, {"product_symbol", "symbol"}));
    VORN_CO_TRY_VOID(params::validate_u64_range(params, "page_num", 1, kNoMax));
    VORN_CO_TRY_VOID(params::validate_u64_range(params, "page_size", 1, MaxSize));
    params::add_pagination_defaults(params);
    VORN_CO_TRY_VOID(c.normalize_symbol_params(params, kContractSeparator));
    co_return co_await send(c, op, std::move(params));
}

constexpr auto G = HttpMethod::Get;

const Operation kOperations[] = {
    {"ping", &plain, true, G, "/api/v3/ping", kNone},
    {"get_spot_time", &plain, true, G, "/api/v3/time", kNone},
    {"get_spot_default_symbols", &plain, true, G, "/api/v3/defaultSymbols", kNone},
    {"get_spot_exchange_info", &exchange_info, true, G, "/api/v3/exchangeInfo", kSymbols},
    {"get_spot_orderbook", &spot_limited<5000>, true, G, "/api/v3/depth", kSymbolLimit},
    {"get_spot_recent_trades", &spot_limited<1000>, true, G, "/api/v3/trades", kSymbolLimit},
    {"get_spot_agg_trades", &spot_limited<1000>, true, G, "/api/v3/aggTrades", kAggTrades},
    {"get_spot_klines", &spot_limited<500>, true, G, "/api/v3/klines", kKlines},
    {"get_spot_avg_price", &spot_limited<0>, true, G, "/api/v3/avgPrice", kSymbol},
    {"get_spot_ticker_24hr", &spot_optional, true, G, "/api/v3/ticker/24hr", kSymbol},
    {"get_spot_ticker_price", &spot_optional, true, G, "/api/v3/ticker/price", kSymbol},
    {"get_spot_book_ticker", &spot_optional, true, G, "/api/v3/ticker/bookTicker", kSymbol},
    {"get_contract_time", &plain, false, G, "/api/v1/contract/ping", kNone},
    {"get_contract_details", &contract_optional, false, G, "/api/v1/contract/detail/country", kSymbol},
    {"get_contract_ticker", &contract_optional, false, G, "/api/v1/contract/ticker", kSymbol},
    {"get_contract_depth", &contract_symbol_path<0>, false, G, "/api/v1/contract/depth", kSymbolLimit},
    {"get_contract_depth_commits", &depth_commits, false, G, "/api/v1/contract/depth_commits", kSymbolLimit},
    {"get_contract_deals", &contract_symbol_path<100>, false, G, "/api/v1/contract/deals", kSymbolLimit},
    {"get_contract_fair_price", &contract_symbol_path<0>, false, G, "/api/v1/contract/fair_price", kSymbol},
    {"get_contract_index_price", &contract_symbol_path<0>, false, G, "/api/v1/contract/index_price", kSymbol},
    {"get_contract_funding_rate", &contract_symbol_path<0>, false, G, "/api/v1/contract/funding_rate", kSymbol},
    {"get_contract_risk_reverse", &contract_symbol_path<0>, false, G, "/api/v1/contract/risk_reverse", kSymbol},
    {"get_contract_kline", &contract_kline, false, G, "/api/v1/contract/kline", kContractKline},
    {"get_contract_fair_price_kline", &contract_kline, false, G, "/api/v1/contract/kline/fair_price", kContractKline},
    {"get_contract_index_price_kline", &contract_kline, false, G, "/api/v1/contract/kline/index_price",
     kContractKline},
    {"get_contract_funding_rate_history", &contract_history<1000>, false, G, "/api/v1/contract/funding_rate/history",
     kPages},
    {"get_contract_risk_reverse_history", &contract_history<100>, false, G, "/api/v1/contract/risk_reverse/history",
     kPages},
};

}  // namespace

std::span<const Operation> market_operations() { return kOperations; }

}  // namespace vorn::exchanges::mexc
