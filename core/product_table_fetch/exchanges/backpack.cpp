// Backpack: the open spot, perpetual and dated markets, then one RFQ row per
// security.

#include <cmath>

#include "exchanges/backpack/client.hpp"
#include "product_table_fetch/exchanges/exchanges.hpp"
#include "product_table_fetch/exchanges/sources.hpp"
#include "text/text.hpp"

namespace vorn::product_table::fetch::exchanges {

namespace {

using vorn::exchanges::backpack::BackpackClient;

constexpr std::uint64_t kReceiveWindow = 5000;

Result<BackpackClient> backpack_client(std::optional<std::string> base_url, std::chrono::nanoseconds timeout) {
    if (!base_url) return BackpackClient::public_client(kReceiveWindow, timeout);
    return BackpackClient::with_base_url(std::nullopt, std::nullopt, kReceiveWindow, timeout, std::move(*base_url));
}

const json::Value kNull;

std::optional<MarketInfo> market_row(const json::Value& item, Result<std::string>& failure) {
    const json::Value* visible = item.get("visible");
    if (visible && visible->is_bool() && !visible->as_bool()) return std::nullopt;
    if (text::ascii_lower(value_string(item, "orderBookState", "")) != "open") return std::nullopt;
    std::string market_type = text::ascii_upper(value_string(item, "marketType", ""));
    std::string product_type;
    if (market_type == "SPOT") product_type = "spot";
    else if (market_type == "PERP" || market_type == "IPERP") product_type = "swap";
    else if (market_type == "DATED") product_type = "futures";
    else return std::nullopt;
    auto symbol = required_string(item, "symbol");
    if (!symbol) {
        failure = fail(std::move(symbol.error()));
        return std::nullopt;
    }
    std::string base = non_empty_string(item, "baseSymbol").value_or(symbol->substr(0, symbol->find('_')));
    std::string quote = non_empty_string(item, "quoteSymbol").value_or("USDC");
    const json::Value* filters = item.get("filters");
    const json::Value* price = filters && filters->is_object() ? filters->get("price") : nullptr;
    const json::Value* quantity = filters && filters->is_object() ? filters->get("quantity") : nullptr;
    std::string product = fill("{}-{}-{}", base, quote, text::ascii_upper(product_type));
    return row("backpack", std::move(*symbol), std::move(product), std::move(product_type), std::move(market_type),
               value_string(price ? *price : kNull, "tickSize", "0"),
               value_string(quantity ? *quantity : kNull, "stepSize", "0"),
               value_string(quantity ? *quantity : kNull, "minQuantity", "0"), std::move(base), std::move(quote), "0",
               "1");
}

}  // namespace

std::string backpack_largest_session_limit(const Nodes& sessions, std::string_view name) {
    std::optional<std::pair<double, std::string>> best;
    for (const json::Value* session : sessions) {
        const json::Value* m = session->get(name);
        if (!m || m->is_null()) continue;
        std::string text = json_string(*m);
        auto value = parse_double(text);
        if (text.empty() || !value || std::isnan(*value) || std::isinf(*value) || *value < 0) continue;
        // Under the total order of doubles -0 lies below +0; of equal values the later wins.
        const auto below = [](double x, double y) { return x < y || (x == y && std::signbit(x) && !std::signbit(y)); };
        if (!best || !below(*value, best->first)) {
            best.emplace(*value, std::move(text));
        }
    }
    return best ? best->second : "0";
}

Result<MarketInfo> backpack_rfq_market_info(const json::Value& item) {
    VORN_TRY(asset, required_string(item, "asset"));
    const Nodes sessions = value_array(item.get("sessions"));
    return row("backpack", asset + "_USDC_RFQ", asset + "-USDC-RFQ", "rfq", "RFQ", "0",
               backpack_largest_session_limit(sessions, "stepSize"),
               backpack_largest_session_limit(sessions, "minQuantity"), asset, "USDC", "0", "1");
}

Step fetch_backpack(const FetchOptions& options) {
    VORN_CO_TRY(request, source(options, "backpack", [&](std::optional<std::string> url) {
                    return client_request(backpack_client(std::move(url), options.timeout));
                }));
    VORN_CO_TRY(markets, co_await request("get_markets", {}));
    VORN_CO_TRY(securities, co_await request("get_securities", {}));
    Rows rows;
    for (const json::Value* item : value_array(&markets)) {
        Result<std::string> failure = std::string();
        auto r = market_row(*item, failure);
        if (!failure) co_return fail(std::move(failure.error()));
        if (r) rows.push_back(std::move(*r));
    }
    for (const json::Value* item : value_array(&securities)) {
        VORN_CO_TRY(r, backpack_rfq_market_info(*item));
        rows.push_back(std::move(r));
    }
    co_return rows;
}

}  // namespace vorn::product_table::fetch::exchanges
