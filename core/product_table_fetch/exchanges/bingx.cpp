// BingX: perpetual swaps, then spot symbols; product symbols that several
// contracts share are told apart by their own symbols.

#include <map>

#include "exchanges/bingx/client.hpp"
#include "product_table_fetch/exchanges/exchanges.hpp"
#include "product_table_fetch/exchanges/sources.hpp"
#include "text/text.hpp"

namespace vorn::product_table::fetch::exchanges {

namespace {

using vorn::exchanges::bingx::BingxClient;

// The BingX REST client, without credentials, on its own host or the one given.
Result<Request> bingx_source(std::optional<std::string> base_url, std::chrono::nanoseconds timeout) {
    return client_request(base_url ? BingxClient::with_base_url(std::nullopt, std::nullopt, timeout, std::move(*base_url))
                                   : BingxClient::public_client(timeout));
}

}  // namespace

Result<Rows> bingx_rows(const json::Value& swap, const json::Value& spot) {
    Rows rows;
    for (const json::Value* item : response_array(swap, {"data"})) {
        VORN_TRY(symbol, required_string(*item, "symbol"));
        VORN_TRY(pair, canonical_market_pair(*item, "displayName", symbol));
        std::string size = decimal_precision_or_zero(value_i32(*item, "quantityPrecision", 0));
        std::string product = fill("{}-{}-SWAP", pair.first, pair.second);
        rows.push_back(row("bingx", std::move(symbol), std::move(product), "swap", "perpetual",
                           decimal_precision_or_zero(value_i32(*item, "pricePrecision", 0)), size, size,
                           std::move(pair.first), std::move(pair.second), value_string(*item, "tradeMinUSDT", "0"),
                           value_string(*item, "size", "1")));
    }
    const json::Value* data = spot.get("data");
    const json::Value* symbols = data ? data->get("symbols") : nullptr;
    const Nodes list = symbols ? value_array(symbols) : value_array(data);
    for (const json::Value* item : list) {
        VORN_TRY(symbol, required_string(*item, "symbol"));
        VORN_TRY(pair, split_last(symbol, '-'));
        std::string product = fill("{}-{}-SPOT", pair.first, pair.second);
        rows.push_back(row("bingx", std::move(symbol), std::move(product), "spot", "spot",
                           value_string(*item, "tickSize", "0"), value_string(*item, "stepSize", "0"),
                           value_string(*item, "minQty", "0"), std::move(pair.first), std::move(pair.second),
                           value_string(*item, "minNotional", "0"), "1"));
    }
    disambiguate_bingx_products(rows);
    return rows;
}

void disambiguate_bingx_products(Rows& rows) {
    std::map<std::string, std::size_t, std::less<>> counts;
    for (const MarketInfo& r : rows) ++counts[r.product_symbol];
    for (MarketInfo& r : rows) {
        if (counts[r.product_symbol] <= 1) continue;
        auto pair = split_last(r.exchange_symbol, '-');
        if (!pair) continue;
        std::string candidate = fill("{}-{}-{}", pair->first, pair->second, text::ascii_upper(r.product_type));
        if (candidate == r.product_symbol) continue;
        r.product_symbol = std::move(candidate);
        r.base_currency = std::move(pair->first);
        r.quote_currency = std::move(pair->second);
    }
}

Step fetch_bingx(const FetchOptions& options) {
    VORN_CO_TRY(request, source(options, "bingx", [&](std::optional<std::string> url) {
                    return bingx_source(std::move(url), options.timeout);
                }));
    VORN_CO_TRY(swap, co_await request("get_swap_instrument_info", {}));
    VORN_CO_TRY(spot, co_await request("get_spot_instrument_info", {}));
    co_return bingx_rows(swap, spot);
}

}  // namespace vorn::product_table::fetch::exchanges
