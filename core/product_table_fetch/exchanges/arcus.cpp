// Arcus: the perpetual markets that are ONLINE.

#include "product_table_fetch/exchanges/exchanges.hpp"
#include "product_table_fetch/exchanges/sources.hpp"

namespace vorn::product_table::fetch::exchanges {

namespace {

// The Arcus REST client (public_client(timeout), or with_base_url for a
// simulated exchange) answers "get_markets"; until it is part of the build
// the step fails.
Result<Request> arcus_source(std::optional<std::string> base_url, std::chrono::nanoseconds timeout) {
    return no_client("Arcus");
}

}  // namespace

Result<MarketInfo> arcus_market_info(const json::Value& item) {
    VORN_TRY(base, required_string(item, "baseAsset"));
    VORN_TRY(quote, required_string(item, "quoteAsset"));
    VORN_TRY(market_id, required_string(item, "marketId"));
    std::string product = fill("{}-{}-SWAP", base, quote);
    return row("arcus", std::move(market_id), std::move(product), "swap", value_string(item, "type", "PERPETUAL"),
               value_string(item, "tickSize", "0"), value_string(item, "stepSize", "0"),
               value_string(item, "minOrderSize", "0"), std::move(base), std::move(quote),
               value_string(item, "minOrderNotional", "0"), "1");
}

Result<Rows> arcus_rows(const json::Value& markets) {
    Rows rows;
    for (const json::Value* item : response_array(markets, {"markets"})) {
        if (value_string(*item, "status", "") != "ONLINE") continue;
        VORN_TRY(r, arcus_market_info(*item));
        rows.push_back(std::move(r));
    }
    return rows;
}

Step fetch_arcus(const FetchOptions& options) {
    VORN_CO_TRY(request, source(options, "arcus", [&](std::optional<std::string> url) {
                    return arcus_source(std::move(url), options.timeout);
                }));
    VORN_CO_TRY(markets, co_await request("get_markets", {}));
    co_return arcus_rows(markets);
}

}  // namespace vorn::product_table::fetch::exchanges
