// KuCoin: spot symbols, then futures contracts (XBT named BTC).

#include "exchanges/kucoin/client.hpp"
#include "product_table_fetch/exchanges/exchanges.hpp"
#include "product_table_fetch/exchanges/sources.hpp"

namespace vorn::product_table::fetch::exchanges {

namespace {

using vorn::exchanges::kucoin::KucoinClient;

// With a base URL, the same URL fills both URL arguments.
Result<KucoinClient> kucoin_client(std::optional<std::string> base_url, std::chrono::nanoseconds timeout) {
    if (!base_url) return KucoinClient::public_client(timeout);
    return KucoinClient::with_base_urls(std::nullopt, std::nullopt, std::nullopt, timeout, *base_url, *base_url);
}

// The last `n` characters (not bytes) of UTF-8 text; all of it when shorter.
std::string_view last_chars(std::string_view text, std::size_t n) {
    // Walks back from the end and counts only bytes that do not match 10xxxxxx, which are lead or
    // single bytes. For example, with "ab€" and n = 2 it passes the two trailing bytes of €,
    // counts its lead byte, then 'b', and returns "b€". With n = 0 it returns an empty view.
    std::size_t at = text.size();
    while (n > 0 && at > 0) {
        --at;
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) --n;
    }
    return text.substr(at);
}

// Missing base, quote or symbol fails the row. An empty or missing "minFunds" becomes "0".
Result<MarketInfo> spot_row(const json::Value& item) {
    VORN_TRY(base, required_string(item, "baseCurrency"));
    VORN_TRY(quote, required_string(item, "quoteCurrency"));
    VORN_TRY(symbol, required_string(item, "symbol"));
    std::string product = fill("{}-{}-SPOT", base, quote);
    return row("kucoin", std::move(symbol), std::move(product), "spot", "spot",
               value_string(item, "priceIncrement", "0"), value_string(item, "baseIncrement", "0"),
               value_string(item, "baseMinSize", "0"), std::move(base), std::move(quote),
               non_empty_string(item, "minFunds").value_or("0"), "1");
}

}  // namespace

// "XBT" is renamed to "BTC" before the product is built. A non-null "expireDate" makes the
// contract dated, and its product takes the last three characters of the symbol. For example,
// "XBTMZ25" with quote USD gives "BTC-USD-Z25-FUTURES". Contracts without an expiry become swaps.
Result<MarketInfo> kucoin_futures_market_info(const json::Value& item) {
    VORN_TRY(base, required_string(item, "baseCurrency"));
    if (base == "XBT") base = "BTC";
    VORN_TRY(quote, required_string(item, "quoteCurrency"));
    VORN_TRY(symbol, required_string(item, "symbol"));
    const json::Value* expire = item.get("expireDate");
    const bool dated = expire && !expire->is_null();
    std::string product = dated ? fill("{}-{}-{}-FUTURES", base, quote, last_chars(symbol, 3))
                                : fill("{}-{}-SWAP", base, quote);
    std::string lot = value_string(item, "lotSize", "0");
    return row("kucoin", std::move(symbol), std::move(product), dated ? "futures" : "swap",
               value_string(item, "type", ""), value_string(item, "tickSize", "0"), lot, lot, std::move(base),
               std::move(quote), "0", value_string(item, "multiplier", "1"));
}

// Both requests finish before any rows are built. A single malformed spot or futures item fails
// the whole step.
Step fetch_kucoin(const FetchOptions& options) {
    VORN_CO_TRY(request, source(options, "kucoin", [&](std::optional<std::string> url) {
                    return client_request(kucoin_client(std::move(url), options.timeout));
                }));
    VORN_CO_TRY(spot, co_await request("get_spot_instrument_info", {}));
    VORN_CO_TRY(futures, co_await request("get_futures_contracts", {}));
    Rows rows;
    for (const json::Value* item : response_array(spot, {"data"})) {
        VORN_CO_TRY(r, spot_row(*item));
        rows.push_back(std::move(r));
    }
    for (const json::Value* item : response_array(futures, {"data"})) {
        VORN_CO_TRY(r, kucoin_futures_market_info(*item));
        rows.push_back(std::move(r));
    }
    co_return rows;
}

}  // namespace vorn::product_table::fetch::exchanges
