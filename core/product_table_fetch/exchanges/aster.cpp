// Aster: spot symbols, then futures symbols, each only while TRADING.

#include "exchanges/aster/client.hpp"
#include "product_table_fetch/exchanges/exchanges.hpp"
#include "product_table_fetch/exchanges/sources.hpp"

namespace vorn::product_table::fetch::exchanges {

namespace {

using vorn::exchanges::aster::AsterClient;

// The Aster REST client, without credentials, on its own hosts or on the one
// host given for both spot and futures.
Result<Request> aster_source(std::optional<std::string> base_url, std::chrono::nanoseconds timeout) {
    return client_request(base_url ? AsterClient::with_base_urls(std::nullopt, std::nullopt, std::nullopt, timeout,
                                                                 *base_url, *base_url)
                                   : AsterClient::public_client(timeout));
}

}  // namespace

Result<MarketInfo> aster_market_info(const json::Value& item, std::string_view product_type) {
    VORN_TRY(symbol, required_string(item, "symbol"));
    VORN_TRY(base, required_string(item, "baseAsset"));
    VORN_TRY(quote, required_string(item, "quoteAsset"));
    const Nodes filters = filters_of(item);
    const json::Value& price = find_filter(filters, {"PRICE_FILTER"});
    const json::Value& lot = find_filter(filters, {"LOT_SIZE"});
    const json::Value& notional = find_filter(filters, {"NOTIONAL", "MIN_NOTIONAL"});
    const bool spot = product_type == "spot";
    std::string product = fill(spot ? "{}-{}-SPOT" : "{}-{}-SWAP", base, quote);
    std::string min_notional = first_non_empty(value_string(notional, "minNotional", ""),
                                               value_string(notional, "notional", "0"));
    return row("aster", std::move(symbol), std::move(product), std::string(product_type),
               spot ? std::string("spot") : value_string(item, "contractType", "PERPETUAL"),
               value_string(price, "tickSize", "0"), value_string(lot, "stepSize", "0"),
               value_string(lot, "minQty", "0"), std::move(base), std::move(quote), std::move(min_notional), "1");
}

Result<Rows> aster_rows(const json::Value& spot, const json::Value& futures) {
    Rows rows;
    for (const json::Value* item : response_array(spot, {"symbols"})) {
        if (value_string(*item, "status", "") != "TRADING") continue;
        VORN_TRY(r, aster_market_info(*item, "spot"));
        rows.push_back(std::move(r));
    }
    for (const json::Value* item : response_array(futures, {"symbols"})) {
        if (value_string(*item, "status", "") != "TRADING") continue;
        const bool perpetual = value_string(*item, "contractType", "") == "PERPETUAL";
        VORN_TRY(r, aster_market_info(*item, perpetual ? "swap" : "futures"));
        rows.push_back(std::move(r));
    }
    return rows;
}

Step fetch_aster(const FetchOptions& options) {
    VORN_CO_TRY(request, source(options, "aster", [&](std::optional<std::string> url) {
                    return aster_source(std::move(url), options.timeout);
                }));
    VORN_CO_TRY(spot, co_await request("get_spot_exchange_info", {}));
    VORN_CO_TRY(futures, co_await request("get_futures_exchange_info", {}));
    co_return aster_rows(spot, futures);
}

}  // namespace vorn::product_table::fetch::exchanges
