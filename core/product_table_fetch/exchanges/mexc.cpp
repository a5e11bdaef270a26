// MEXC: spot symbols, then perpetual contracts.

#include "product_table_fetch/exchanges/exchanges.hpp"
#include "product_table_fetch/exchanges/sources.hpp"

namespace vorn::product_table::fetch::exchanges {

namespace {

// The MEXC REST client (public_client(timeout), or with_base_urls for a
// simulated exchange) answers "get_spot_exchange_info" and
// "get_contract_details"; until it is part of the build the step fails.
Result<Request> mexc_source(std::optional<std::string> base_url, std::chrono::nanoseconds timeout) {
    return no_client("MEXC");
}

// True only when the named field holds a string element exactly equal to text. Elements that are
// not strings are passed over.
bool holds_string(const json::Value& item, std::string_view name, std::string_view text) {
    for (const json::Value* element : value_array(item.get(name))) {
        if (element->is_string() && element->as_string() == text) return true;
    }
    return false;
}

}  // namespace

// When the item has a "baseAssetPrecision" key, the size comes from that integer. Otherwise the
// "baseSizePrecision" text is used as is. Items whose concept plates include "Tokenized Stocks"
// get the tokenized_stock exchange type.
Result<MarketInfo> mexc_spot_market_info(const json::Value& item) {
    VORN_TRY(base, required_string(item, "baseAsset"));
    VORN_TRY(quote, required_string(item, "quoteAsset"));
    VORN_TRY(symbol, required_string(item, "symbol"));
    const auto* object = item.if_object();
    std::string size = object && object->contains("baseAssetPrecision")
                           ? decimal_precision(value_i32(item, "baseAssetPrecision", 0))
                           : value_string(item, "baseSizePrecision", "0");
    std::string product = fill("{}-{}-SPOT", base, quote);
    return row("mexc", std::move(symbol), std::move(product), "spot",
               holds_string(item, "conceptPlates", "Tokenized Stocks") ? "tokenized_stock" : "spot",
               decimal_precision(value_i32(item, "quotePrecision", 0)), std::move(size),
               value_string(item, "baseSizePrecision", "0"), std::move(base), std::move(quote),
               value_string(item, "quoteAmountPrecision", "0"), "1");
}

// Non-empty display names ("baseCoinName", "quoteCoinName") win. The plain coin fields are
// required only when the display name is empty or missing.
Result<MarketInfo> mexc_contract_market_info(const json::Value& item) {
    std::string base;
    if (auto name = non_empty_string(item, "baseCoinName")) {
        base = std::move(*name);
    } else {
        VORN_TRY(coin, required_string(item, "baseCoin"));
        base = std::move(coin);
    }
    std::string quote;
    if (auto name = non_empty_string(item, "quoteCoinName")) {
        quote = std::move(*name);
    } else {
        VORN_TRY(coin, required_string(item, "quoteCoin"));
        quote = std::move(coin);
    }
    VORN_TRY(symbol, required_string(item, "symbol"));
    std::string product = fill("{}-{}-SWAP", base, quote);
    return row("mexc", std::move(symbol), std::move(product), "swap",
               holds_string(item, "conceptPlate", "mc-trade-zone-Stock") ? "stock_perpetual" : "perpetual",
               value_string(item, "priceUnit", "0"), value_string(item, "volUnit", "0"),
               value_string(item, "minVol", "0"), std::move(base), std::move(quote), "0",
               value_string(item, "contractSize", "1"));
}

// A spot symbol passes when its status is empty, "TRADING" or "1". It is dropped when
// "isSpotTradingAllowed" is explicitly false; a missing flag lets it through.
Result<Rows> mexc_rows(const json::Value& spot, const json::Value& contracts) {
    Rows rows;
    for (const json::Value* item : response_array(spot, {"symbols"})) {
        const std::string status = value_string(*item, "status", "");
        if (!status.empty() && status != "TRADING" && status != "1") continue;
        const json::Value* allowed = item->get("isSpotTradingAllowed");
        if (allowed && allowed->is_bool() && !allowed->as_bool()) continue;
        VORN_TRY(r, mexc_spot_market_info(*item));
        rows.push_back(std::move(r));
    }
    const json::Value* data = contracts.get("data");
    // Contract data may be a single object or an array. A single object is wrapped into a one-item
    // list.
    Nodes list = data && data->is_object() ? Nodes{data} : value_array(data);
    for (const json::Value* item : list) {
        const json::Value* state = item->get("state");
        if (state && !state->is_null()) {
            // A contract is open only when its state is the number 0 written exactly as "0", or
            // the string "0". A number written as "0.0" fails. A missing or null state skips this
            // check.
            const bool open = (state->is_number() && state->as_i64() == 0 && state->number_text() == "0") ||
                              (state->is_string() && state->as_string() == "0");
            if (!open) continue;
        }
        const json::Value* allowed = item->get("apiAllowed");
        // Contracts with "apiAllowed" explicitly false are dropped.
        if (allowed && allowed->is_bool() && !allowed->as_bool()) continue;
        VORN_TRY(r, mexc_contract_market_info(*item));
        rows.push_back(std::move(r));
    }
    return rows;
}

// Both documents are fetched in order, and mexc_rows then builds every row from them.
Step fetch_mexc(const FetchOptions& options) {
    VORN_CO_TRY(request, source(options, "mexc", [&](std::optional<std::string> url) {
                    return mexc_source(std::move(url), options.timeout);
                }));
    VORN_CO_TRY(spot, co_await request("get_spot_exchange_info", {}));
    VORN_CO_TRY(contracts, co_await request("get_contract_details", {}));
    co_return mexc_rows(spot, contracts);
}

}  // namespace vorn::product_table::fetch::exchanges
