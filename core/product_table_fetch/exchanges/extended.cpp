// Extended: the ACTIVE markets.

#include "exchanges/extended/client.hpp"
#include "product_table_fetch/exchanges/exchanges.hpp"
#include "product_table_fetch/exchanges/sources.hpp"

namespace vorn::product_table::fetch::exchanges {

namespace {

using vorn::exchanges::extended::ExtendedClient;

Result<ExtendedClient> extended_client(std::optional<std::string> base_url, std::chrono::nanoseconds timeout) {
    if (!base_url) return ExtendedClient::public_client(timeout);
    return ExtendedClient::with_base_url(std::nullopt, timeout, std::move(*base_url),
                                         std::string(vorn::exchanges::extended::kDefaultUserAgent));
}

const json::Value kNull;

}  // namespace

Result<MarketInfo> extended_market_info(const json::Value& item) {
    VORN_TRY(name, required_string(item, "name"));
    std::string type = value_string(item, "type", "PERPETUAL");
    VORN_TRY(pair, canonical_market_pair(item, "uiName", name));
    const bool spot = type == "SPOT";
    const json::Value* config = item.get("tradingConfig");
    const json::Value& trading = config ? *config : kNull;
    std::string product = fill(spot ? "{}-{}-SPOT" : "{}-{}-SWAP", pair.first, pair.second);
    return row("extended", std::move(name), std::move(product), spot ? "spot" : "swap", std::move(type),
               value_string(trading, "minPriceChange", "0"), value_string(trading, "minOrderSizeChange", "0"),
               value_string(trading, "minOrderSize", "0"), std::move(pair.first), std::move(pair.second), "0", "1");
}

Step fetch_extended(const FetchOptions& options) {
    VORN_CO_TRY(request, source(options, "extended", [&](std::optional<std::string> url) {
                    return client_request(extended_client(std::move(url), options.timeout));
                }));
    VORN_CO_TRY(markets, co_await request("get_markets", {}));
    Rows rows;
    for (const json::Value* item : response_array(markets, {"data"})) {
        const json::Value* active = item->get("active");
        if (active && active->is_bool() && !active->as_bool()) continue;
        if (value_string(*item, "status", "") != "ACTIVE") continue;
        VORN_CO_TRY(r, extended_market_info(*item));
        rows.push_back(std::move(r));
    }
    co_return rows;
}

}  // namespace vorn::product_table::fetch::exchanges
