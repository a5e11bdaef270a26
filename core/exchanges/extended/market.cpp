// The public operations: markets, statistics, order books, trades, candles,
// funding and open-interest history, assets and asset index prices, each a
// GET under "/api/v1/info/".

#include <algorithm>

#include "error/text.hpp"
#include "exchanges/extended/client.hpp"

namespace vorn::exchanges::extended {
namespace {

using Answer = boost::asio::awaitable<Result<ValidatedResponse>>;

Answer get_markets(const ExtendedClient& c, const ExtendedOp&, ExtendedParams p) {
    // "product_symbol" is translated through exchange_symbol and appended after any caller
    // "market" pairs, so the query can carry both.
    VORN_CO_TRY_VOID(p.ensure_allowed({"market", "product_symbol"}, {"market"}));
    Params query = p.only({"market"});
    if (auto product = p.get("product_symbol")) {
        VORN_CO_TRY(market, c.exchange_symbol(*product));
        query.emplace_back("market", std::move(market));
    }
    co_return co_await c.public_get("/api/v1/info/markets", std::move(query));
}

// stats, orderbook, trades: the market alone.
Answer market_path(const ExtendedClient& c, const ExtendedOp& op, ExtendedParams p) {
    // No names beyond the market ones are accepted, and the entry's path placeholder is filled
    // with the market; no query is sent.
    VORN_CO_TRY_VOID(c.validate_market_params(p, {}));
    VORN_CO_TRY(market, c.required_market(p));
    co_return co_await c.public_get(vorn::fill(op.path, market), {});
}

Answer get_candles(const ExtendedClient& c, const ExtendedOp&, ExtendedParams p) {
    VORN_CO_TRY_VOID(c.validate_market_params(p, {"candleType", "candle_type", "interval", "limit", "endTime"}));
    VORN_CO_TRY_VOID(p.ensure_at_most_one({"candleType", "candle_type"}));
    VORN_CO_TRY(market, c.required_market(p));
    // Defaults to "trades" when neither spelling is given; the check above ensures at most one
    // spelling is present.
    const std::string_view candle_type = p.get_any({"candleType", "candle_type"}).value_or("trades");
    if (candle_type != "trades" && candle_type != "mark-prices" && candle_type != "index-prices") {
        co_return fail_message(vorn::fill("unsupported Extended candle type: {}", candle_type));
    }
    VORN_CO_TRY(interval, p.required("interval"));
    // Any other interval is refused before a request is made.
    static constexpr std::string_view kIntervals[] = {"PT1M", "PT5M", "PT15M", "PT30M", "PT1H", "PT2H", "PT4H", "P1D"};
    if (std::find(std::begin(kIntervals), std::end(kIntervals), interval) == std::end(kIntervals)) {
        co_return fail_message(vorn::fill("unsupported Extended candle interval: {}", interval));
    }
    // "limit" is required here, which the unconditional dereference in the query step below relies
    // on.
    VORN_CO_TRY_VOID(p.required_u64_range("limit", 1, 10000));
    // Only the check matters here; the value is sent later as the caller's text.
    VORN_CO_TRY_VOID(p.u64("endTime"));
    Params query;
    query.emplace_back("interval", std::string(interval));
    query.emplace_back("limit", std::string(*p.get("limit")));
    if (auto end = p.get("endTime")) query.emplace_back("endTime", std::string(*end));
    // The query order is fixed as interval, limit, then endTime, whatever order the caller used.
    co_return co_await c.public_get(vorn::fill("/api/v1/info/candles/{}/{}", market, candle_type), std::move(query));
}

Answer get_funding(const ExtendedClient& c, const ExtendedOp&, ExtendedParams p) {
    VORN_CO_TRY_VOID(c.validate_market_params(p, {"startTime", "endTime", "cursor", "limit"}));
    VORN_CO_TRY_VOID(p.required_u64_range("startTime", 0, kU64Max));
    VORN_CO_TRY_VOID(p.required_u64_range("endTime", 0, kU64Max));
    // Both bounds are required above, so the order check always has two values to compare.
    VORN_CO_TRY_VOID(p.ensure_time_order("startTime", "endTime"));
    VORN_CO_TRY_VOID(p.optional_u64_range("cursor", 0, kU64Max));
    VORN_CO_TRY_VOID(p.optional_u64_range("limit", 1, 10000));
    VORN_CO_TRY(market, c.required_market(p));
    // Only the listed names are copied, in the caller's order and with the caller's text.
    Params query = p.only({"startTime", "endTime", "cursor", "limit"});
    co_return co_await c.public_get(vorn::fill("/api/v1/info/{}/funding", market), std::move(query));
}

Answer get_open_interest(const ExtendedClient& c, const ExtendedOp&, ExtendedParams p) {
    VORN_CO_TRY_VOID(c.validate_market_params(p, {"interval", "startTime", "endTime", "limit"}));
    // Required, and limited to hourly or daily.
    VORN_CO_TRY_VOID(p.required_one_of("interval", {"P1H", "P1D"}));
    VORN_CO_TRY_VOID(p.required_u64_range("startTime", 0, kU64Max));
    VORN_CO_TRY_VOID(p.required_u64_range("endTime", 0, kU64Max));
    VORN_CO_TRY_VOID(p.ensure_time_order("startTime", "endTime"));
    // The limit bound here is 300, lower than the 10000 used for candles and funding.
    VORN_CO_TRY_VOID(p.optional_u64_range("limit", 1, 300));
    VORN_CO_TRY(market, c.required_market(p));
    Params query = p.only({"interval", "startTime", "endTime", "limit"});
    co_return co_await c.public_get(vorn::fill("/api/v1/info/{}/open-interests", market), std::move(query));
}

Answer get_assets(const ExtendedClient& c, const ExtendedOp&, ExtendedParams p) {
    VORN_CO_TRY_VOID(p.ensure_allowed({"asset", "type", "collateral"}, {"asset"}));
    // Both are optional, but they are checked when present before being passed through.
    VORN_CO_TRY_VOID(p.optional_one_of("type", {"SPOT", "PERPETUAL"}));
    VORN_CO_TRY_VOID(p.optional_bool("collateral"));
    Params query = p.only({"asset", "type", "collateral"});
    co_return co_await c.public_get("/api/v1/info/assets", std::move(query));
}

Answer get_asset_index_price(const ExtendedClient& c, const ExtendedOp&, ExtendedParams p) {
    VORN_CO_TRY_VOID(p.ensure_allowed({"asset"}));
    // The asset becomes part of the URL path rather than the query.
    VORN_CO_TRY(asset, p.path_segment("asset"));
    co_return co_await c.public_get(vorn::fill("/api/v1/info/assets/{}/price", asset), {});
}

// Aliases such as get_orderbook and get_order_book share both handler and path. Entries without a
// path have handlers that build their own URL.
constexpr ExtendedOp kPublicOps[] = {
    {"get_markets", get_markets},
    {"get_market_stats", market_path, "/api/v1/info/markets/{}/stats"},
    {"get_market_statistics", market_path, "/api/v1/info/markets/{}/stats"},
    {"get_orderbook", market_path, "/api/v1/info/markets/{}/orderbook"},
    {"get_order_book", market_path, "/api/v1/info/markets/{}/orderbook"},
    {"get_trades", market_path, "/api/v1/info/markets/{}/trades"},
    {"get_candles", get_candles},
    {"get_funding", get_funding},
    {"get_open_interest", get_open_interest},
    {"get_assets", get_assets},
    {"get_asset_index_price", get_asset_index_price},
};

}  // namespace

// The span refers to the static table, so it stays valid for the whole process.
std::span<const ExtendedOp> public_operations() { return kPublicOps; }

}  // namespace vorn::exchanges::extended
