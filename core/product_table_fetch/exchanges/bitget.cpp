// Bitget: unified-account spot, USDT-margined contracts, then the COIN- and
// USDC-margined unified-account futures.

#include "exchanges/bitget/client.hpp"
#include "product_table_fetch/exchanges/exchanges.hpp"
#include "product_table_fetch/exchanges/sources.hpp"
#include "text/text.hpp"

namespace vorn::product_table::fetch::exchanges {

namespace {

using vorn::exchanges::bitget::BitgetClient;

Result<BitgetClient> bitget_client(std::optional<std::string> base_url, std::chrono::nanoseconds timeout) {
    if (!base_url) return BitgetClient::public_client(timeout);
    return BitgetClient::with_base_url(std::nullopt, std::nullopt, std::nullopt, timeout, std::move(*base_url));
}

std::string dp(const json::Value& item, std::string_view name) { return decimal_precision(value_i32(item, name, 0)); }

Result<MarketInfo> spot_row(const json::Value& item) {
    VORN_TRY(base, required_string(item, "baseCoin"));
    VORN_TRY(quote, required_string(item, "quoteCoin"));
    VORN_TRY(symbol, required_string(item, "symbol"));
    std::string product = fill("{}-{}-SPOT", base, quote);
    return row("bitget", std::move(symbol), std::move(product), "spot", "spot", dp(item, "pricePrecision"),
               dp(item, "quantityPrecision"), value_string(item, "minOrderQty", "0"), std::move(base),
               std::move(quote), value_string(item, "minOrderAmount", "0"), "1");
}

Result<MarketInfo> usdt_row(const json::Value& item) {
    VORN_TRY(base, required_string(item, "baseCoin"));
    VORN_TRY(quote, required_string(item, "quoteCoin"));
    VORN_TRY(symbol, required_string(item, "symbol"));
    std::string product = fill("{}-{}-SWAP", base, quote);
    return row("bitget", std::move(symbol), std::move(product), "swap", value_string(item, "symbolType", "USDT-FUTURES"),
               dp(item, "pricePlace"), dp(item, "volumePlace"), value_string(item, "minTradeNum", "0"),
               std::move(base), std::move(quote), value_string(item, "minTradeUSDT", "0"),
               value_string(item, "sizeMultiplier", "1"));
}

}  // namespace

Result<MarketInfo> bitget_uta_futures_market_info(const json::Value& item, std::string_view category) {
    VORN_TRY(base, required_string(item, "baseCoin"));
    VORN_TRY(quote, required_string(item, "quoteCoin"));
    VORN_TRY(symbol, required_string(item, "symbol"));
    const bool perpetual = text::ascii_lower(value_string(item, "type", "perpetual")) == "perpetual";
    std::string product = perpetual ? fill("{}-{}-SWAP", base, quote) : fill("{}-{}-{}-FUTURES", base, quote, symbol);
    return row("bitget", std::move(symbol), std::move(product), perpetual ? "swap" : "futures", std::string(category),
               dp(item, "pricePrecision"), dp(item, "quantityPrecision"), value_string(item, "minOrderQty", "0"),
               std::move(base), std::move(quote), value_string(item, "minOrderAmount", "0"), "1");
}

Step fetch_bitget(const FetchOptions& options) {
    VORN_CO_TRY(request, source(options, "bitget", [&](std::optional<std::string> url) {
                    return client_request(bitget_client(std::move(url), options.timeout));
                }));
    Params spot_params{{"category", "SPOT"}};
    VORN_CO_TRY(spot, co_await request("get_uta_instruments", std::move(spot_params)));
    Params usdt_params{{"productType", "USDT-FUTURES"}};
    VORN_CO_TRY(usdt, co_await request("get_futures_contracts", std::move(usdt_params)));
    Rows rows;
    for (const json::Value* item : response_array(spot, {"data"})) {
        const std::string status = text::ascii_lower(value_string(*item, "status", ""));
        if (!status.empty() && status != "online") continue;
        VORN_CO_TRY(r, spot_row(*item));
        rows.push_back(std::move(r));
    }
    for (const json::Value* item : response_array(usdt, {"data"})) {
        const std::string status =
            text::ascii_lower(first_non_empty(value_string(*item, "symbolStatus", ""), value_string(*item, "status", "")));
        if (!status.empty() && status != "normal" && status != "online") continue;
        VORN_CO_TRY(r, usdt_row(*item));
        rows.push_back(std::move(r));
    }
    for (std::string_view category : std::initializer_list<std::string_view>{"COIN-FUTURES", "USDC-FUTURES"}) {
        Params params{{"category", std::string(category)}};
        VORN_CO_TRY(doc, co_await request("get_uta_instruments", std::move(params)));
        for (const json::Value* item : response_array(doc, {"data"})) {
            if (text::ascii_lower(value_string(*item, "status", "")) != "online") continue;
            VORN_CO_TRY(r, bitget_uta_futures_market_info(*item, category));
            rows.push_back(std::move(r));
        }
    }
    co_return rows;
}

}  // namespace vorn::product_table::fetch::exchanges
