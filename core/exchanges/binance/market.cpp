// Spot and USD-M futures market data (tables/routes_market.json): klines,
// prices, exchange information, trades, order books, funding, basis and the
// futures statistics. Klines and the server time choose their endpoint by
// market and have no row.

#include <array>

#include "exchanges/binance/client.hpp"
#include "json/value.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::binance {

namespace {

constexpr std::array<std::string_view, 7> kOrderBookLimits = {"5", "10", "20", "50", "100", "500", "1000"};

std::string json_text_array(const std::vector<std::string>& items) {
    return json::Value(json::string_array(items)).dump();
}

// An optional integer read for the market-data family: sent as plain digits.
Result<std::optional<std::string>> integer_text(const PublicParams& view, std::string_view name) {
    VORN_TRY(v, view.u64(name));
    if (!v) return std::optional<std::string>();
    return std::optional<std::string>(std::to_string(*v));
}

std::optional<std::string> opt(std::optional<std::string_view> v) {
    if (!v) return std::nullopt;
    return std::string(*v);
}

}  // namespace

BinanceClient::Reply BinanceClient::market_request(const Entry& entry, Params params) const {
    const std::string_view name = entry.name;
    const exchange::table::Row* row = entry.row;
    const PublicParams view(params);
    auto symbol_of = [&](std::string_view product) { return exchange_symbol(product); };
    BinanceMarket host = BinanceMarket::Spot;  // the row's, for the operations that have one
    if (row) {
        auto market = row_market(*row);
        if (!market) co_return fail(std::move(market.error()));
        host = *market;
    }

    if (name == "get_klines") {
        auto product = view.required("product_symbol");
        if (!product) co_return fail(std::move(product.error()));
        auto interval = view.required("interval");
        if (!interval) co_return fail(std::move(interval.error()));
        auto start = integer_text(view, "start_time");
        if (!start) co_return fail(std::move(start.error()));
        auto end = integer_text(view, "end_time");
        if (!end) co_return fail(std::move(end.error()));
        auto time_zone = opt(view.get("time_zone"));
        auto limit = integer_text(view, "limit");
        if (!limit) co_return fail(std::move(limit.error()));
        auto symbol = symbol_of(*product);
        if (!symbol) co_return fail(std::move(symbol.error()));
        auto market = market_for_product_symbol(*product);
        if (!market) co_return fail(std::move(market.error()));
        if (*market == BinanceMarket::Equity) {
            co_return fail_message(
                "Binance Equity klines are available through the Equity WebSocket streams, not the Spot or "
                "Futures REST kline endpoints.");
        }
        const bool spot = *market == BinanceMarket::Spot;
        Params q{{"symbol", std::move(*symbol)}, {"interval", std::string(*interval)}};
        params::push_optional(q, "startTime", *start);
        params::push_optional(q, "endTime", *end);
        params::push_optional(q, "limit", *limit);
        if (spot) params::push_optional(q, "timeZone", time_zone);
        co_return co_await request(spot ? BinanceMarket::Spot : *market, HttpMethod::Get,
                                   spot ? "/api/v3/klines" : "/fapi/v1/klines", std::move(q), false);
    }

    if (name == "get_spot_price" || name == "get_spot_exchange_info") {
        const bool info = name == "get_spot_exchange_info";
        auto product = view.get("product_symbol");
        auto products = view.values("product_symbols");
        auto permissions = view.values("permissions");
        auto show = view.get("showPermissionSets");
        auto status = view.get("symbolStatus");
        if (!info && product && products) {
            co_return fail_message("Binance product_symbol and product_symbols cannot be combined.");
        }
        if (info && (product || products)) {
            if (permissions) {
                co_return fail_message("Binance permissions cannot be combined with product_symbol or product_symbols.");
            }
            if (status) {
                co_return fail_message(
                    "Binance symbolStatus cannot be combined with product_symbol or product_symbols.");
            }
        }
        Params q;
        if (product) {
            auto symbol = symbol_of(*product);
            if (!symbol) co_return fail(std::move(symbol.error()));
            q.emplace_back("symbol", std::move(*symbol));
        }
        if (products) {
            auto mapped = spot_price_symbols(*products);
            if (!mapped) co_return fail(std::move(mapped.error()));
            q.emplace_back("symbols", json_text_array(*mapped));
        }
        if (info) {
            if (permissions) {
                std::vector<std::string> perms(permissions->begin(), permissions->end());
                q.emplace_back("permissions", json_text_array(perms));
            }
            params::push_optional(q, "showPermissionSets", show);
        }
        params::push_optional(q, "symbolStatus", status);
        co_return co_await request(host, row->method, std::string(row->path), std::move(q), false);
    }

    if (name == "get_server_time") {
        const std::string type = text::ascii_lower(view.get("market_type").value_or("spot"));
        BinanceMarket market = BinanceMarket::Futures;
        std::string_view path = "/fapi/v1/time";
        if (type == "spot") {
            market = BinanceMarket::Spot;
            path = "/api/v3/time";
        } else if (type == "stock" || type == "equity") {
            market = BinanceMarket::Equity;
            path = "/api/v3/time";
        } else if (type == "coinm" || type == "coin-m" || type == "coin_futures" || type == "delivery") {
            market = BinanceMarket::CoinFutures;
            path = "/dapi/v1/time";
        } else if (type == "option" || type == "options") {
            market = BinanceMarket::Options;
            path = "/eapi/v1/time";
        }
        co_return co_await request(market, HttpMethod::Get, std::string(path), {}, false);
    }

    if (name == "get_spot_trades" || name == "get_spot_orderbook") {
        auto product = view.required("product_symbol");
        if (!product) co_return fail(std::move(product.error()));
        auto limit = integer_text(view, "limit");
        if (!limit) co_return fail(std::move(limit.error()));
        auto status = view.get("symbolStatus");
        auto symbol = symbol_of(*product);
        if (!symbol) co_return fail(std::move(symbol.error()));
        Params q{{"symbol", std::move(*symbol)}};
        params::push_optional(q, "limit", *limit);
        params::push_optional(q, "symbolStatus", status);
        co_return co_await request(host, row->method, std::string(row->path), std::move(q), false);
    }

    if (name == "get_futures_basis") {
        auto product = view.required("product_symbol");
        if (!product) co_return fail(std::move(product.error()));
        const std::string contract(view.get("contractType").value_or("PERPETUAL"));
        const std::string period(view.get("period").value_or("5m"));
        auto limit = integer_text(view, "limit");
        if (!limit) co_return fail(std::move(limit.error()));
        auto start = integer_text(view, "startTime");
        if (!start) co_return fail(std::move(start.error()));
        auto end = integer_text(view, "endTime");
        if (!end) co_return fail(std::move(end.error()));
        auto symbol = symbol_of(*product);
        if (!symbol) co_return fail(std::move(symbol.error()));
        Params q{{"pair", std::move(*symbol)}, {"contractType", contract}, {"period", period}};
        params::push_optional(q, "limit", *limit);
        params::push_optional(q, "startTime", *start);
        params::push_optional(q, "endTime", *end);
        co_return co_await request(host, row->method, std::string(row->path), std::move(q), false);
    }

    if (name == "get_futures_orderbook") {
        VORN_CO_TRY_VOID(view.ensure_allowed(row->accepts));
        VORN_CO_TRY_VOID(view.optional_one_of("limit", kOrderBookLimits));
        auto product = view.required("product_symbol");
        if (!product) co_return fail(std::move(product.error()));
        auto limit = integer_text(view, "limit");
        if (!limit) co_return fail(std::move(limit.error()));
        auto symbol = symbol_of(*product);
        if (!symbol) co_return fail(std::move(symbol.error()));
        Params q{{"symbol", std::move(*symbol)}};
        params::push_optional(q, "limit", *limit);
        co_return co_await request(host, row->method, std::string(row->path), std::move(q), false);
    }

    if (name == "get_futures_funding_rate") {
        auto product = view.get("product_symbol");
        auto start = integer_text(view, "startTime");
        if (!start) co_return fail(std::move(start.error()));
        auto end = integer_text(view, "endTime");
        if (!end) co_return fail(std::move(end.error()));
        auto limit = integer_text(view, "limit");
        if (!limit) co_return fail(std::move(limit.error()));
        Params q;
        if (product) {
            auto symbol = symbol_of(*product);
            if (!symbol) co_return fail(std::move(symbol.error()));
            q.emplace_back("symbol", std::move(*symbol));
        }
        params::push_optional(q, "startTime", *start);
        params::push_optional(q, "endTime", *end);
        params::push_optional(q, "limit", *limit);
        co_return co_await request(host, row->method, std::string(row->path), std::move(q), false);
    }

    if (name == "get_futures_exchange_info") {
        co_return co_await request(host, row->method, std::string(row->path), {}, false);
    }

    if (name == "get_futures_open_interest") {
        auto product = view.required("product_symbol");
        if (!product) co_return fail(std::move(product.error()));
        co_return co_await futures_symbol_request(std::string(row->path), std::string(*product), {});
    }

    // The futures statistics: a period (5m unless given), optional bounds.
    if (row->field("period")) {
        auto product = view.required("product_symbol");
        if (!product) co_return fail(std::move(product.error()));
        const std::string period(view.get("period").value_or("5m"));
        auto limit = view.u64("limit");
        if (!limit) co_return fail(std::move(limit.error()));
        auto start = view.u64("startTime");
        if (!start) co_return fail(std::move(start.error()));
        auto end = view.u64("endTime");
        if (!end) co_return fail(std::move(end.error()));
        co_return co_await futures_period_request(std::string(row->path), std::string(*product), period, *limit,
                                                  *start, *end);
    }

    // An optional product symbol, sent as "symbol".
    Params q;
    if (auto product = view.get("product_symbol")) {
        auto symbol = symbol_of(*product);
        if (!symbol) co_return fail(std::move(symbol.error()));
        q.emplace_back("symbol", std::move(*symbol));
    }
    co_return co_await request(host, row->method, std::string(row->path), std::move(q), false);
}


// ---- futures statistics helpers ----

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::futures_symbol_request(std::string path,
                                                                                        std::string product_symbol,
                                                                                        Params params) const {
    auto symbol = exchange_symbol(product_symbol);
    if (!symbol) co_return fail(std::move(symbol.error()));
    params.insert(params.begin(), {"symbol", std::move(*symbol)});
    co_return co_await request(BinanceMarket::Futures, HttpMethod::Get, std::move(path), std::move(params), false);
}

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::futures_period_request(
    std::string path, std::string product_symbol, std::string period, std::optional<std::uint64_t> limit,
    std::optional<std::uint64_t> start_time, std::optional<std::uint64_t> end_time) const {
    Params pairs{{"period", std::move(period)}};
    params::push_optional(pairs, "limit", limit);
    params::push_optional(pairs, "startTime", start_time);
    params::push_optional(pairs, "endTime", end_time);
    co_return co_await futures_symbol_request(std::move(path), std::move(product_symbol), std::move(pairs));
}


}  // namespace vorn::exchanges::binance
