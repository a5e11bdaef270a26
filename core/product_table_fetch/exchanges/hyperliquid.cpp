// Hyperliquid: the main venue's perpetuals, those of every deployed venue,
// then the spot pairs. Exchange symbols are ["NAME", asset number].

#include <map>

#include "exchanges/hyperliquid/client.hpp"
#include "product_table_fetch/exchanges/exchanges.hpp"
#include "product_table_fetch/exchanges/sources.hpp"

namespace vorn::product_table::fetch::exchanges {

namespace {

using vorn::exchanges::hyperliquid::HyperliquidClient;

// Without a base URL this builds the public client; otherwise it builds one against that endpoint.
// Both branches pass false as the first argument and the same timeout.
Result<HyperliquidClient> hyperliquid_client(std::optional<std::string> base_url, std::chrono::nanoseconds timeout) {
    if (!base_url) return HyperliquidClient::public_client(false, timeout);
    return HyperliquidClient::with_endpoint(false, std::nullopt, std::nullopt, timeout, std::move(*base_url));
}

// The exchange's price rule: at most 6 (perpetual) or 8 (spot) decimals, less
// the asset's size decimals.
constexpr std::int32_t kPerpetualPriceDecimals = 6;
constexpr std::int32_t kSpotPriceDecimals = 8;

// Renders the exchange symbol as a two-element JSON-style array, for example ("BTC", 3) becomes
// ["BTC", 3]. The number is turned into text before formatting.
std::string asset_symbol(std::string_view name, std::uint64_t number) {
    return fill("[\"{}\", {}]", name, std::to_string(number));
}

}  // namespace

// Places are the venue maximum minus the size decimals. For example, a perpetual with 4 size
// decimals gets 6 - 4 = 2, and a spot token with 2 gets 8 - 2 = 6. Size decimals at or above the
// maximum give 0 places. Negative size decimals count as 0, so they get the full maximum.
std::string hyperliquid_price_precision(std::int32_t size_decimals, bool spot) {
    const std::int32_t most = spot ? kSpotPriceDecimals : kPerpetualPriceDecimals;
    const std::int32_t places = size_decimals >= most ? 0 : most - std::max(size_decimals, 0);
    return decimal_precision(places);
}

// A missing or non-array "universe" adds nothing and still succeeds. An asset without a "name"
// fails the whole call. Each asset's number is offset plus its position in the universe.
Status append_hyperliquid_perpetual_rows(Rows& rows, const json::Value& meta, std::uint64_t offset) {
    const json::Value* universe = meta.get("universe");
    if (!universe || !universe->is_array()) return {};
    std::uint64_t position = 0;
    for (const json::Value& asset : universe->as_array()) {
        VORN_TRY(name, required_string(asset, "name"));
        // If the name has a colon, only the text after the last colon becomes the coin. The
        // exchange symbol and the product keep the full name.
        const auto colon = name.rfind(':');
        std::string coin = colon == std::string::npos ? name : name.substr(colon + 1);
        // A missing "szDecimals" counts as 0. The one size precision fills both size columns.
        const std::int32_t size_decimals = value_i32(asset, "szDecimals", 0);
        std::string size = decimal_precision(size_decimals);
        rows.push_back(row("hyperliquid", asset_symbol(name, offset + position), fill("{}-USD-SWAP", name), "swap",
                           "perpetual", hyperliquid_price_precision(size_decimals, false), size, size, std::move(coin),
                           "USD", "10", "1"));
        // The position goes up for every asset, so the asset numbers follow the universe order
        // exactly.
        ++position;
    }
    return {};
}

// First builds a lookup from token "index" to token. Tokens without an integer index are left out,
// and a repeated index keeps the last token.
Status append_hyperliquid_spot_rows(Rows& rows, const json::Value& spot_meta) {
    std::map<std::int64_t, const json::Value*> tokens;
    if (const json::Value* list = spot_meta.get("tokens"); list && list->is_array()) {
        for (const json::Value& token : list->as_array()) {
            const json::Value* index = token.get("index");
            if (auto i = index ? index->as_i64() : std::nullopt) tokens[*i] = &token;
        }
    }
    const json::Value* universe = spot_meta.get("universe");
    if (!universe || !universe->is_array()) return {};
    std::uint64_t position = 0;
    for (const json::Value& pair : universe->as_array()) {
        // The position is taken before any check that skips a pair. That way the fallback numbers
        // still match the universe order when earlier pairs are dropped.
        const std::uint64_t at = position++;
        const json::Value* ids = pair.get("tokens");
        // A pair is skipped without error when it has fewer than two token ids, has non-integer
        // ids, or refers to ids not in the token lookup. A token or pair that lacks a "name" still
        // fails the call.
        if (!ids || !ids->is_array() || ids->as_array().size() < 2) continue;
        auto base_id = ids->as_array()[0].as_i64();
        auto quote_id = ids->as_array()[1].as_i64();
        if (!base_id || !quote_id) continue;
        auto base_token = tokens.find(*base_id);
        auto quote_token = tokens.find(*quote_id);
        if (base_token == tokens.end() || quote_token == tokens.end()) continue;
        VORN_TRY(base, required_string(*base_token->second, "name"));
        VORN_TRY(quote, required_string(*quote_token->second, "name"));
        const std::int32_t size_decimals = value_i32(*base_token->second, "szDecimals", 0);
        std::string size = decimal_precision(size_decimals);
        const json::Value* index = pair.get("index");
        // The pair's own unsigned "index" is used when present; otherwise its position is used.
        // Spot numbers are shifted by 10000, so index 7 becomes 10007.
        const std::uint64_t number = (index ? index->as_u64() : std::nullopt).value_or(at);
        VORN_TRY(name, required_string(pair, "name"));
        rows.push_back(row("hyperliquid", asset_symbol(name, 10000 + number), fill("{}-{}-SPOT", base, quote), "spot",
                           "spot", hyperliquid_price_precision(size_decimals, true), size, size, base, quote, "10",
                           "1"));
    }
    return {};
}

// Asks for the main meta, the perpetual venue list and the spot meta, then one meta per listed
// venue. Any failed request ends the step with that error.
Step fetch_hyperliquid(const FetchOptions& options) {
    VORN_CO_TRY(request, source(options, "hyperliquid", [&](std::optional<std::string> url) {
                    return client_request(hyperliquid_client(std::move(url), options.timeout));
                }));
    VORN_CO_TRY(meta, co_await request("get_meta", {}));
    VORN_CO_TRY(dexs, co_await request("get_perp_dexs", {}));
    VORN_CO_TRY(spot, co_await request("get_spot_meta", {}));
    Rows rows;
    VORN_CO_TRY_VOID(append_hyperliquid_perpetual_rows(rows, meta, 0));
    const Nodes venues = value_array(&dexs);
    // The loop starts at entry 1, so entry 0 gets no request of its own; the first meta already
    // supplied rows at offset 0. Skipped unnamed entries still use up their index. Offsets are
    // therefore 100000 + 10000 * i, for example 110000 for entry 1 and 120000 for entry 2.
    for (std::size_t i = 1; i < venues.size(); ++i) {
        auto name = non_empty_string(*venues[i], "name");
        if (!name) continue;
        Params params{{"dex", *name}};
        VORN_CO_TRY(venue, co_await request("get_meta", std::move(params)));
        VORN_CO_TRY_VOID(append_hyperliquid_perpetual_rows(rows, venue, 100000 + 10000 * i));
    }
    VORN_CO_TRY_VOID(append_hyperliquid_spot_rows(rows, spot));
    co_return rows;
}

}  // namespace vorn::product_table::fetch::exchanges
