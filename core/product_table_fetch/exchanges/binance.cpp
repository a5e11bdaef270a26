// Binance: spot, USD-M, COIN-M (exchange "binance_coinm"), options and, with
// an API key, equities.

#include "exchanges/binance/client.hpp"
#include "product_table_fetch/exchanges/exchanges.hpp"
#include "product_table_fetch/exchanges/sources.hpp"

namespace vorn::product_table::fetch::exchanges {

namespace {

using vorn::exchanges::binance::BinanceClient;

Result<BinanceClient> binance_client(std::optional<std::string> key, std::optional<std::string> base_url,
                                     std::chrono::nanoseconds timeout) {
    if (!base_url) return BinanceClient::create(std::move(key), std::nullopt, timeout);
    VORN_TRY(client, BinanceClient::with_all_base_urls(std::move(key), std::nullopt, timeout, *base_url, *base_url,
                                                       *base_url));
    client.coin_futures_base_url = *base_url;
    client.portfolio_margin_base_url = *base_url;
    client.alpha_base_url = *base_url;
    return client;
}

bool perpetual(std::string_view contract_type) {
    return contract_type == "PERPETUAL" || contract_type == "TRADIFI_PERPETUAL";
}

Result<MarketInfo> spot_row(const json::Value& item) {
    VORN_TRY(base, required_string(item, "baseAsset"));
    VORN_TRY(quote, required_string(item, "quoteAsset"));
    const Nodes filters = filters_of(item);
    const json::Value& price = find_filter(filters, {"PRICE_FILTER"});
    const json::Value& lot = find_filter(filters, {"LOT_SIZE"});
    const json::Value& notional = find_filter(filters, {"NOTIONAL"});
    VORN_TRY(symbol, required_string(item, "symbol"));
    std::string product = fill("{}-{}-SPOT", base, quote);
    return row("binance", std::move(symbol), std::move(product), "spot", "spot", value_string(price, "tickSize", "0"),
               value_string(lot, "stepSize", "0"), value_string(lot, "minQty", "0"), std::move(base), std::move(quote),
               python_float_string(value_string(notional, "minNotional", "0")), "1");
}

Result<MarketInfo> usdm_row(const json::Value& item) {
    VORN_TRY(base, required_string(item, "baseAsset"));
    VORN_TRY(quote, required_string(item, "quoteAsset"));
    VORN_TRY(symbol, required_string(item, "symbol"));
    std::string product = binance_product_symbol(base, quote, symbol, false);
    std::string contract_type = value_string(item, "contractType", "");
    const Nodes filters = filters_of(item);
    const json::Value& price = find_filter(filters, {"PRICE_FILTER"});
    const json::Value& lot = find_filter(filters, {"LOT_SIZE"});
    const json::Value& notional = find_filter(filters, {"MIN_NOTIONAL"});
    std::string type = perpetual(contract_type) ? "swap" : "futures";
    return row("binance", std::move(symbol), std::move(product), std::move(type), std::move(contract_type),
               value_string(price, "tickSize", "0"), value_string(lot, "stepSize", "0"),
               value_string(lot, "minQty", "0"), std::move(base), std::move(quote),
               value_string(notional, "notional", "0"), "1");
}

}  // namespace

std::string binance_product_symbol(std::string_view base, std::string_view quote, std::string_view symbol, bool spot) {
    if (spot) return fill("{}-{}-SPOT", base, quote);
    if (const auto at = symbol.find('_'); at != std::string_view::npos) {
        return fill("{}-{}-{}-SWAP", base, quote, symbol.substr(at + 1));
    }
    return fill("{}-{}-SWAP", base, quote);
}

Result<MarketInfo> binance_coin_futures_market_info(const json::Value& item) {
    VORN_TRY(base, required_string(item, "baseAsset"));
    VORN_TRY(quote, required_string(item, "quoteAsset"));
    VORN_TRY(symbol, required_string(item, "symbol"));
    VORN_TRY(contract_type, required_string(item, "contractType"));
    std::string product;
    std::string type;
    if (perpetual(contract_type)) {
        product = fill("{}-{}-SWAP", base, quote);
        type = "swap";
    } else {
        const auto at = symbol.rfind('_');
        if (at == std::string::npos || at + 1 == symbol.size()) {
            return fail(VornError::decode(fill("Binance COIN-M delivery symbol lacks expiry: {}", symbol)));
        }
        product = fill("{}-{}-{}-FUTURES", base, quote, std::string_view(symbol).substr(at + 1));
        type = "futures";
    }
    const Nodes filters = filters_of(item);
    const json::Value& price = find_filter(filters, {"PRICE_FILTER"});
    const json::Value& lot = find_filter(filters, {"LOT_SIZE"});
    return row("binance_coinm", std::move(symbol), std::move(product), std::move(type), std::move(contract_type),
               value_string(price, "tickSize", "0"), value_string(lot, "stepSize", "0"),
               value_string(lot, "minQty", "0"), std::move(base), std::move(quote), "0",
               value_string(item, "contractSize", "1"));
}

std::optional<MarketInfo> binance_option_market_info(const json::Value& item) {
    auto symbol = non_empty_string(item, "symbol");
    if (!symbol) return std::nullopt;
    const auto parts = split_all(*symbol, '-');
    if (parts.size() != 4) return std::nullopt;
    auto quote = non_empty_string(item, "quoteAsset");
    if (!quote) return std::nullopt;
    auto product = option_product_symbol(parts[0], *quote, parts[1], parts[2], parts[3]);
    if (!product) return std::nullopt;
    const Nodes filters = filters_of(item);
    const json::Value& price = find_filter(filters, {"PRICE_FILTER"});
    const json::Value& lot = find_filter(filters, {"LOT_SIZE"});
    std::string base(parts[0]);
    return row("binance", std::move(*symbol), std::move(*product), "option", "option",
               value_string(price, "tickSize", "0"), value_string(lot, "stepSize", "0"),
               value_string(lot, "minQty", "0"), std::move(base), std::move(*quote), "0",
               value_string(item, "unit", "1"));
}

Result<MarketInfo> binance_equity_market_info(const json::Value& item) {
    VORN_TRY(symbol, required_string(item, "symbol"));
    std::string product = fill("{}-USDC-EQUITY", symbol);
    std::string base = symbol;
    return row("binance", std::move(symbol), std::move(product), "equity", "equity", "0",
               value_string(item, "stepSize", "0"), value_string(item, "minQty", "0"), std::move(base), "USDC",
               value_string(item, "minNotional", "0"), "1");
}

Step fetch_binance(const FetchOptions& options) {
    VORN_CO_TRY(request, source(options, "binance", [&](std::optional<std::string> url) {
                    return client_request(binance_client(std::nullopt, std::move(url), options.timeout));
                }));
    VORN_CO_TRY(spot, co_await request("get_spot_exchange_info", {}));
    VORN_CO_TRY(futures, co_await request("get_futures_exchange_info", {}));
    Rows rows;
    for (const json::Value* item : response_array(spot, {"symbols"})) {
        VORN_CO_TRY(r, spot_row(*item));
        rows.push_back(std::move(r));
    }
    for (const json::Value* item : response_array(futures, {"symbols"})) {
        VORN_CO_TRY(r, usdm_row(*item));
        rows.push_back(std::move(r));
    }
    VORN_CO_TRY(coin, co_await request("get_coin_futures_exchange_info", {}));
    for (const json::Value* item : response_array(coin, {"symbols"})) {
        if (value_string(*item, "contractStatus", "") != "TRADING") continue;
        VORN_CO_TRY(r, binance_coin_futures_market_info(*item));
        rows.push_back(std::move(r));
    }
    VORN_CO_TRY(optionsdoc, co_await request("get_options_exchange_info", {}));
    for (const json::Value* item : response_array(optionsdoc, {"optionSymbols"})) {
        if (value_string(*item, "status", "") != "TRADING") continue;
        if (auto r = binance_option_market_info(*item)) rows.push_back(std::move(*r));
    }
    if (!options.binance_api_key) co_return rows;
    VORN_CO_TRY(keyed, source(options, "binance_equity", [&](std::optional<std::string> url) {
                    return client_request(binance_client(options.binance_api_key, std::move(url), options.timeout));
                }));
    auto equities = co_await keyed("get_equity_exchange_info", {});
    // Equities are listed only where the key reaches them; a refusal leaves the other markets.
    if (!equities) co_return rows;
    for (const json::Value* item : response_array(*equities, {"symbols"})) {
        VORN_CO_TRY(r, binance_equity_market_info(*item));
        rows.push_back(std::move(r));
    }
    co_return rows;
}

}  // namespace vorn::product_table::fetch::exchanges
