// Lighter: the active perpetual and spot markets of the main network, then
// those of the second network ("lighter_robinhood"), whose failure is dropped.

#include "exchanges/lighter/client.hpp"
#include "product_table_fetch/exchanges/exchanges.hpp"
#include "product_table_fetch/exchanges/sources.hpp"
#include "text/text.hpp"

namespace vorn::product_table::fetch::exchanges {

namespace {

using vorn::exchanges::lighter::LighterClient;
using vorn::exchanges::lighter::LighterNetwork;

// With a base URL, the network argument is not used and the client gets empty credentials.
Result<LighterClient> lighter_client(LighterNetwork network, std::optional<std::string> base_url,
                                     std::chrono::nanoseconds timeout) {
    if (!base_url) return LighterClient::with_network(timeout, network);
    return LighterClient::with_base_url_and_credentials(timeout, std::move(*base_url), {});
}

// Builds the rows for one network. The exchange name is used both as the source key and as the
// exchange column of every row.
boost::asio::awaitable<Result<Rows>> fetch_lighter_network(const FetchOptions& options, LighterNetwork network,
                                                           std::string_view exchange) {
    VORN_CO_TRY(request, source(options, exchange, [&](std::optional<std::string> url) {
                    return client_request(lighter_client(network, std::move(url), options.timeout));
                }));
    VORN_CO_TRY(doc, co_await request("get_order_book_details", {}));
    Rows rows;
    for (const auto& [list, type] : {std::pair<std::string_view, std::string_view>{"order_book_details", "swap"},
                                     {"spot_order_book_details", "spot"}}) {
        // One response carries both lists: perpetual order books become swap rows, then spot order
        // books become spot rows.
        for (const json::Value* item : value_array(doc.get(list))) {
            // The status is compared without regard to case. A missing status never equals
            // "active", so that market is skipped.
            if (text::ascii_lower(value_string(*item, "status", "")) != "active") continue;
            VORN_CO_TRY(r, lighter_market_info(*item, type));
            // lighter_market_info always writes "lighter", so this replaces it for the second
            // network.
            r.exchange = std::string(exchange);
            rows.push_back(std::move(r));
        }
    }
    co_return rows;
}

}  // namespace

// A perpetual's whole symbol is the base, with USDC as the quote. A spot symbol is split at its
// first slash, so "ETH/USDC" gives ETH and USDC. A spot symbol without a slash keeps the perpetual
// defaults.
Result<MarketInfo> lighter_market_info(const json::Value& item, std::string_view product_type) {
    VORN_TRY(symbol, required_string(item, "symbol"));
    std::string base = symbol;
    std::string quote = "USDC";
    const bool spot = product_type == "spot";
    if (spot) {
        if (const auto slash = symbol.find('/'); slash != std::string::npos) {
            base = symbol.substr(0, slash);
            quote = symbol.substr(slash + 1);
        }
    }
    std::string product = fill(spot ? "{}-{}-SPOT" : "{}-{}-SWAP", base, quote);
    // The exchange symbol is the "market_id" text, which is empty when the field is missing.
    return row("lighter", value_string(item, "market_id", ""), std::move(product), std::string(product_type),
               non_empty_string(item, "market_type").value_or(std::string(product_type)),
               lighter_precision(item, "price_decimals", "supported_price_decimals"),
               lighter_precision(item, "size_decimals", "supported_size_decimals"),
               value_string(item, "min_base_amount", "0"), std::move(base), std::move(quote),
               value_string(item, "min_quote_amount", "0"), "1");
}

// A failure on the main network ends the step. An error from the second network is dropped, and
// its rows, when it succeeds, follow the main network's rows.
Step fetch_lighter(const FetchOptions& options) {
    VORN_CO_TRY(rows, co_await fetch_lighter_network(options, LighterNetwork::Mainnet, "lighter"));
    auto second = co_await fetch_lighter_network(options, LighterNetwork::Robinhood, "lighter_robinhood");
    if (second) rows.insert(rows.end(), std::make_move_iterator(second->begin()), std::make_move_iterator(second->end()));
    co_return rows;
}

}  // namespace vorn::product_table::fetch::exchanges
