// Kraken: spot pairs (general, then tokenized assets), then futures.

#include <set>

#include "exchanges/kraken/client.hpp"
#include "product_table_fetch/exchanges/exchanges.hpp"
#include "product_table_fetch/exchanges/sources.hpp"

namespace vorn::product_table::fetch::exchanges {

namespace {

using vorn::exchanges::kraken::KrakenClient;

// With a base URL, the same URL fills both URL arguments, and the other optional arguments are
// left empty.
Result<KrakenClient> kraken_client(std::optional<std::string> base_url, std::chrono::nanoseconds timeout) {
    if (!base_url) return KrakenClient::public_client(timeout);
    return KrakenClient::with_base_urls(std::nullopt, std::nullopt, std::nullopt, std::nullopt, timeout, *base_url,
                                        *base_url);
}

// Kraken's legacy asset codes, which carry an X (crypto) or Z (fiat) in front
// of the name every other listing uses. Only these lose the letter: ZEUS,
// XCN and the like are names of their own.
constexpr std::pair<std::string_view, std::string_view> kLegacyCodes[] = {
    {"XXBT", "BTC"}, {"XBT", "BTC"},  {"XXDG", "DOGE"}, {"XDG", "DOGE"}, {"XETH", "ETH"}, {"XETC", "ETC"},
    {"XLTC", "LTC"}, {"XMLN", "MLN"}, {"XREP", "REP"},  {"XXLM", "XLM"}, {"XXMR", "XMR"}, {"XXRP", "XRP"},
    {"XZEC", "ZEC"}, {"ZUSD", "USD"}, {"ZEUR", "EUR"},  {"ZGBP", "GBP"}, {"ZJPY", "JPY"}, {"ZCAD", "CAD"},
    {"ZAUD", "AUD"},
};

// Precision text for an integer field of the item. A missing field counts as 0.
std::string dp(const json::Value& item, std::string_view name) { return decimal_precision(value_i32(item, name, 0)); }

}  // namespace

// Only exact matches in the table are renamed: "XXBT" and "XBT" both become "BTC". Any other code,
// such as "XCN", is returned unchanged.
std::string normalize_kraken_currency(std::string_view code) {
    for (const auto& [legacy, name] : kLegacyCodes) {
        if (code == legacy) return std::string(name);
    }
    return std::string(code);
}

// When keep is true the code comes back untouched. The fetch uses this so tokenized-asset bases
// skip the legacy renaming.
std::string normalize_kraken_spot_currency(std::string_view code, bool keep) {
    return keep ? std::string(code) : normalize_kraken_currency(code);
}

// An item is dated when "lastTradingTime" is present and is not null, not an empty string and not
// false. If it is dated and the symbol has a non-empty third underscore part, that part goes into
// the product. For example, "FI_XBTUSD_240628" with base BTC and quote USD gives
// "BTC-USD-240628-SWAP" of type futures. Inverse contracts add "-INVERSE" after it. Undated items
// become "BTC-USD-SWAP" of type swap.
KrakenProduct kraken_futures_product(std::string_view symbol, std::string_view base, std::string_view quote,
                                     std::string_view contract_type, const json::Value& item) {
    const auto parts = split_all(symbol, '_');
    const std::string_view suffix = contract_type == "futures_inverse" ? "-INVERSE" : "";
    const json::Value* last = item.get("lastTradingTime");
    const bool dated = last && !last->is_null() && !(last->is_string() && last->as_string().empty()) &&
                       !(last->is_bool() && !last->as_bool());
    if (dated && parts.size() >= 3 && !parts[2].empty()) {
        return {fill("{}-{}-{}{}-SWAP", base, quote, parts[2], suffix), "futures"};
    }
    return {fill("{}-{}{}-SWAP", base, quote, suffix), dated ? "futures" : "swap"};
}

// Zero, negative or missing "contractValueTradePrecision" gives "1"; a positive value gives that
// many decimals.
std::string kraken_size_precision(const json::Value& item) {
    const std::int32_t n = value_i32(item, "contractValueTradePrecision", 0);
    return n > 0 ? decimal_precision(n) : "1";
}

// All three requests finish before any row is built: general pairs, tokenized pairs, then futures.
// The futures request repeats the "contractType" key once per contract type.
Step fetch_kraken(const FetchOptions& options) {
    VORN_CO_TRY(request, source(options, "kraken", [&](std::optional<std::string> url) {
                    return client_request(kraken_client(std::move(url), options.timeout));
                }));
    VORN_CO_TRY(general, co_await request("get_spot_asset_pairs", {}));
    Params tokenized_params{{"aclass_base", "tokenized_asset"}};
    VORN_CO_TRY(tokenized, co_await request("get_spot_asset_pairs", std::move(tokenized_params)));
    Params futures_params{
        {"contractType", "futures_inverse"}, {"contractType", "futures_vanilla"}, {"contractType", "flexible_futures"}};
    VORN_CO_TRY(futures, co_await request("get_futures_instruments", std::move(futures_params)));
    Rows rows;
    // Tokenized symbols already emitted. The general list is processed first, so a tokenized pair
    // that appears in both lists is kept from whichever list reaches it first.
    std::set<std::string, std::less<>> tokenized_symbols;
    const std::pair<const json::Value*, std::string_view> lists[] = {{&general, "spot"},
                                                                     {&tokenized, "tokenized_asset"}};
    for (const auto& [doc, list_class] : lists) {
        const json::Value* result = doc->get("result");
        // A response without an object "result" adds no rows.
        if (!result || !result->is_object()) continue;
        const json::Object& pairs = result->as_object();
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const std::string& key = pairs.key(i);
            const json::Value& pair = pairs.value(i);
            // The pair's own "aclass_base" wins over the list it came from, so a pair in the
            // general list can still be treated as tokenized.
            const std::string aclass = non_empty_string(pair, "aclass_base").value_or(std::string(list_class));
            const bool is_tokenized = aclass == "tokenized_asset";
            const std::string status = value_string(pair, "status", "");
            // A pair passes when its status is missing or empty, is "online", or is "post_only" on
            // a tokenized asset. Every other status is dropped.
            if (!status.empty() && status != "online" && !(is_tokenized && status == "post_only")) continue;
            std::string base_text;
            std::string quote_text;
            const std::string wsname = value_string(pair, "wsname", "");
            // The "BASE/QUOTE" form of "wsname" is preferred. Without a slash, the separate "base"
            // and "quote" fields are used.
            if (const auto slash = wsname.find('/'); slash != std::string::npos) {
                base_text = wsname.substr(0, slash);
                quote_text = wsname.substr(slash + 1);
            } else {
                base_text = value_string(pair, "base", "");
                quote_text = value_string(pair, "quote", "");
            }
            std::string base = normalize_kraken_spot_currency(base_text, is_tokenized);
            std::string quote = normalize_kraken_currency(quote_text);
            std::string symbol = key;
            // Tokenized rows use "altname", or the key if that is empty, as their symbol. A symbol
            // seen before is skipped.
            if (is_tokenized) {
                symbol = non_empty_string(pair, "altname").value_or(key);
                if (!tokenized_symbols.insert(symbol).second) continue;
            }
            const json::Value* tick = pair.get("tick_size");
            // "tick_size" is used when present and not null. Otherwise the price precision comes
            // from "pair_decimals".
            std::string price = tick && !tick->is_null() ? json_string(*tick) : dp(pair, "pair_decimals");
            std::string product = fill("{}-{}-SPOT", base, quote);
            rows.push_back(row("kraken", std::move(symbol), std::move(product), "spot",
                               is_tokenized ? "tokenized_asset" : "spot", std::move(price), dp(pair, "lot_decimals"),
                               value_string(pair, "ordermin", "0"), std::move(base), std::move(quote),
                               value_string(pair, "costmin", "0"), "1"));
        }
    }
    // Skips option instruments, anything whose "tradeable" is not literally true (missing counts
    // as not tradeable), and anything marked expired.
    for (const json::Value* item : response_array(futures, {"instruments"})) {
        std::string contract_type = value_string(*item, "type", "");
        if (contract_type == "options") continue;
        const json::Value* tradeable = item->get("tradeable");
        if (!tradeable || !tradeable->is_bool() || !tradeable->as_bool()) continue;
        const json::Value* expired = item->get("isExpired");
        if (expired && expired->is_bool() && expired->as_bool()) continue;
        // A futures item without "symbol" fails the whole step.
        VORN_CO_TRY(symbol, required_string(*item, "symbol"));
        std::string base = normalize_kraken_currency(value_string(*item, "base", ""));
        std::string quote = normalize_kraken_currency(value_string(*item, "quote", ""));
        auto product = kraken_futures_product(symbol, base, quote, contract_type, *item);
        std::string size = kraken_size_precision(*item);
        rows.push_back(row("kraken", std::move(symbol), std::move(product.product_symbol),
                           std::move(product.product_type), std::move(contract_type),
                           value_string(*item, "tickSize", "0"), size, size, std::move(base), std::move(quote), "0",
                           value_string(*item, "contractSize", "1")));
    }
    co_return rows;
}

}  // namespace vorn::product_table::fetch::exchanges
