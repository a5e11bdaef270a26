// Ondo: perpetual pairs, then spot pairs; a malformed spot pair is skipped
// with a warning.

#include "product_table_fetch/exchanges/exchanges.hpp"
#include "product_table_fetch/exchanges/sources.hpp"

namespace vorn::product_table::fetch::exchanges {

namespace {

// The Ondo REST client (public_client(timeout), or with_base_url for a
// simulated exchange) answers "get_markets"; until it is part of the build
// the step fails.
Result<Request> ondo_source(std::optional<std::string> base_url, std::chrono::nanoseconds timeout) {
    return no_client("Ondo");
}

// Passed to required_string in place of a missing "pair", so no null pointer is dereferenced.
const json::Value kNull;

// Maps a result key to the product type, exchange type and product suffix its rows get.
struct Kind {
    std::string_view key, product_type, exchange_type, suffix;
};
constexpr Kind kKinds[] = {{"perps", "swap", "perpetual", "SWAP"}, {"spot", "spot", "spot", "SPOT"}};

// All five fields are required. "quoteIncrement" is passed once and "baseIncrement" twice, into
// the two size slots.
Result<MarketInfo> ondo_row(const json::Value& item, const Kind& kind) {
    const json::Value* pair_node = item.get("pair");
    const json::Value& pair = pair_node ? *pair_node : kNull;
    VORN_TRY(base, required_string(pair, "base"));
    VORN_TRY(quote, required_string(pair, "quote"));
    VORN_TRY(market, required_string(item, "market"));
    VORN_TRY(base_increment, required_string(item, "baseIncrement"));
    VORN_TRY(quote_increment, required_string(item, "quoteIncrement"));
    std::string product = fill("{}-{}-{}", base, quote, kind.suffix);
    return row("ondo", std::move(market), std::move(product), std::string(kind.product_type),
               std::string(kind.exchange_type), std::move(quote_increment), base_increment, base_increment,
               std::move(base), std::move(quote), "0", "1");
}

}  // namespace

// A missing "result" or group adds nothing for that kind. Perpetual pairs come before spot pairs.
Result<Rows> ondo_market_rows(const json::Value& document, const std::function<void(std::string_view)>& warn) {
    Rows rows;
    const json::Value* result = document.get("result");
    for (const Kind& kind : kKinds) {
        const json::Value* group = result ? result->get(kind.key) : nullptr;
        for (const json::Value* item : value_array(group ? group->get("tradingPairs") : nullptr)) {
            const json::Value* disabled = item->get("disabled");
            // Pairs with "disabled" explicitly true are skipped.
            if (disabled && disabled->is_bool() && disabled->as_bool()) continue;
            auto r = ondo_row(*item, kind);
            if (!r) {
                // A malformed perpetual pair fails the whole call. A malformed spot pair is
                // reported through warn, if one is set, and then skipped.
                if (kind.key != "spot") return fail(std::move(r.error()));
                if (warn) warn(fill("Skipping malformed Ondo spot product: {}", r.error().display()));
                continue;
            }
            rows.push_back(std::move(*r));
        }
    }
    return rows;
}

// A single request supplies both the perpetual and the spot lists.
Step fetch_ondo(const FetchOptions& options) {
    VORN_CO_TRY(request, source(options, "ondo", [&](std::optional<std::string> url) {
                    return ondo_source(std::move(url), options.timeout);
                }));
    VORN_CO_TRY(markets, co_await request("get_markets", {}));
    co_return ondo_market_rows(markets, options.warn);
}

}  // namespace vorn::product_table::fetch::exchanges
