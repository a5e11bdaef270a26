// The public market operations: every one an unsigned GET whose pairs travel
// in the query, most with a timestamp.

#include <algorithm>
#include <array>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/bingx/families.hpp"

namespace vorn::exchanges::bingx {

namespace {

using params::validate_enum;
using params::validate_time_range;
using params::validate_u64_range;

constexpr std::array<std::string_view, 16> kTimestamped = {
    "/openApi/swap/v2/quote/depth",        "/openApi/swap/v2/quote/trades",
    "/openApi/swap/v3/quote/klines",       "/openApi/swap/v2/quote/ticker",
    "/openApi/swap/v1/tradingRules",       "/openApi/swap/v2/quote/contracts",
    "/openApi/swap/v2/quote/bookTicker",   "/openApi/swap/v2/quote/fundingRate",
    "/openApi/swap/v2/quote/premiumIndex", "/openApi/swap/v2/quote/openInterest",
    "/openApi/swap/v1/market/markPriceKlines", "/openApi/spot/v1/ticker/24hr",
    "/openApi/spot/v1/market/depth",       "/openApi/spot/v2/market/kline",
    "/openApi/spot/v1/common/symbols",     "/openApi/spot/v1/market/trades",
};

constexpr std::string_view kIntervals[] = {"1m", "3m", "5m",  "15m", "30m", "1h", "2h", "4h",
                                           "6h", "8h", "12h", "1d",  "3d",  "1w", "1M"};

Planned market_get(std::string_view path, Params out) {
    if (std::find(kTimestamped.begin(), kTimestamped.end(), path) != kTimestamped.end()) {
        VORN_TRY_VOID(push_timestamp(out));
    }
    return BingxCall::public_get(path, std::move(out));
}

struct Route {
    std::string_view name;
    std::string_view path;
};

std::string_view path_of(std::span<const Route> routes, std::string_view name) {
    for (const auto& r : routes) {
        if (r.name == name) return r.path;
    }
    return {};
}

constexpr Route kKlines[] = {
    {"get_kline", "/openApi/swap/v3/quote/klines"},
    {"get_spot_kline", "/openApi/spot/v2/market/kline"},
    {"get_spot_kline_v2", "/openApi/spot/v2/market/kline"},
    {"get_mark_price_kline", "/openApi/swap/v1/market/markPriceKlines"},
};

Planned kline(const BingxClient& c, std::string_view name, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "interval", "start_time", "end_time", "limit"}));
    VORN_TRY_VOID(validate_enum(p, "interval", kIntervals));
    VORN_TRY_VOID(validate_time_range(p, "start_time", "end_time", std::nullopt));
    VORN_TRY_VOID(validate_u64_range(p, "limit", 1, 1440));
    Params out;
    VORN_TRY_VOID(c.push_required_symbol(out, p));
    VORN_TRY(interval, p.required("interval"));
    out.emplace_back("interval", std::string(interval));
    params::push_optional(out, "startTime", p.get("start_time"));
    params::push_optional(out, "endTime", p.get("end_time"));
    params::push_optional(out, "limit", p.get("limit"));
    return market_get(path_of(kKlines, name), std::move(out));
}

constexpr Route kDepths[] = {
    {"get_orderbook", "/openApi/swap/v2/quote/depth"},
    {"get_spot_orderbook", "/openApi/spot/v1/market/depth"},
    {"get_public_trades", "/openApi/swap/v2/quote/trades"},
};

Planned depth(const BingxClient& c, std::string_view name, const BingxParams& p) {
    const std::string_view path = path_of(kDepths, name);
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "limit"}));
    Params out;
    VORN_TRY_VOID(c.push_required_symbol(out, p));
    if (path == "/openApi/swap/v2/quote/depth") {
        constexpr std::string_view kLimits[] = {"5", "10", "20", "50", "100", "500", "1000"};
        if (auto limit = p.get("limit"); limit && std::find(std::begin(kLimits), std::end(kLimits), *limit) ==
                                                      std::end(kLimits)) {
            return fail_message(concat("unsupported BingX swap orderbook limit: ", *limit));
        }
    } else {
        VORN_TRY_VOID(validate_u64_range(p, "limit", 1, 1000));
    }
    params::push_optional(out, "limit", p.get("limit"));
    return market_get(path, std::move(out));
}

Planned spot_public_trades(const BingxClient& c, std::string_view, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "limit"}));
    Params out;
    VORN_TRY_VOID(c.push_required_symbol(out, p));
    VORN_TRY_VOID(validate_u64_range(p, "limit", 1, 500));
    params::push_optional(out, "limit", p.get("limit"));
    return market_get("/openApi/spot/v1/market/trades", std::move(out));
}

Planned spot_orderbook_v2(const BingxClient& c, std::string_view, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "limit", "depth", "type_"}));
    const std::string_view type = p.get("type_").value_or("step0");
    VORN_TRY_VOID(validate_enum(p, "type_", {"step0", "step1", "step2", "step3", "step4", "step5"}));
    auto depth = p.get("depth");
    if (!depth) depth = p.get("limit");
    if (!depth) return fail_message("missing required parameter: depth");
    auto n = exchange::parse_u64(*depth);
    if (!n || *n == 0) return fail_message("BingX parameter depth must be a positive integer");
    Params out;
    VORN_TRY_VOID(c.push_required_symbol(out, p));
    std::replace(out.back().second.begin(), out.back().second.end(), '-', '_');
    out.emplace_back("depth", std::string(*depth));
    out.emplace_back("type", std::string(type));
    return market_get("/openApi/spot/v2/market/depth", std::move(out));
}

struct SymbolRoute {
    std::string_view name;
    std::string_view path;
    bool required;
};

constexpr SymbolRoute kSymbolOnly[] = {
    {"get_ticker", "/openApi/swap/v2/quote/ticker", false},
    {"get_spot_ticker", "/openApi/spot/v1/ticker/24hr", false},
    {"get_spot_price_ticker", "/openApi/spot/v2/ticker/price", true},
    {"get_spot_book_ticker", "/openApi/spot/v1/ticker/bookTicker", true},
    {"get_swap_book_ticker", "/openApi/swap/v2/quote/bookTicker", true},
    {"get_open_interest", "/openApi/swap/v2/quote/openInterest", true},
    {"get_swap_premium_index", "/openApi/swap/v2/quote/premiumIndex", false},
    {"get_swap_trading_rules", "/openApi/swap/v1/tradingRules", true},
    {"get_swap_instrument_info", "/openApi/swap/v2/quote/contracts", false},
    {"get_spot_instrument_info", "/openApi/spot/v1/common/symbols", false},
};

Planned symbol_only(const BingxClient& c, std::string_view name, const BingxParams& p) {
    const SymbolRoute* route = nullptr;
    for (const auto& r : kSymbolOnly) {
        if (r.name == name) route = &r;
    }
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol"}));
    Params out;
    if (route->required) {
        VORN_TRY_VOID(c.push_required_symbol(out, p));
    } else {
        VORN_TRY_VOID(c.push_optional_symbol(out, p));
    }
    return market_get(route->path, std::move(out));
}

Planned funding_rate(const BingxClient& c, std::string_view, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "start_time", "end_time", "limit"}));
    VORN_TRY_VOID(validate_time_range(p, "start_time", "end_time", std::nullopt));
    VORN_TRY_VOID(validate_u64_range(p, "limit", 1, 1000));
    Params out;
    VORN_TRY_VOID(c.push_optional_symbol(out, p));
    params::push_optional(out, "startTime", p.get("start_time"));
    params::push_optional(out, "endTime", p.get("end_time"));
    params::push_optional(out, "limit", p.get("limit"));
    return market_get("/openApi/swap/v2/quote/fundingRate", std::move(out));
}

Planned server_time(const BingxClient&, std::string_view, const BingxParams& p) {
    VORN_TRY_VOID(p.ensure_allowed(std::span<const std::string_view>{}));
    return market_get("/openApi/spot/v1/server/time", {});
}

constexpr BingxOp kOps[] = {
    {"get_kline", kline},
    {"get_spot_kline", kline},
    {"get_spot_kline_v2", kline},
    {"get_mark_price_kline", kline},
    {"get_orderbook", depth},
    {"get_spot_orderbook", depth},
    {"get_public_trades", depth},
    {"get_spot_public_trades", spot_public_trades},
    {"get_spot_orderbook_v2", spot_orderbook_v2},
    {"get_ticker", symbol_only},
    {"get_spot_ticker", symbol_only},
    {"get_spot_price_ticker", symbol_only},
    {"get_spot_book_ticker", symbol_only},
    {"get_swap_book_ticker", symbol_only},
    {"get_open_interest", symbol_only},
    {"get_swap_premium_index", symbol_only},
    {"get_swap_funding_rate", funding_rate},
    {"get_swap_trading_rules", symbol_only},
    {"get_swap_instrument_info", symbol_only},
    {"get_spot_instrument_info", symbol_only},
    {"get_spot_server_time", server_time},
};

}  // namespace

std::span<const BingxOp> market_ops() { return kOps; }

}  // namespace vorn::exchanges::bingx
