// The hand-written public operations: coin-M futures, convert, equity and
// options market data, and the spot and USD-M futures market-data family.

#include "exchanges/binance/client.hpp"

#include <array>

#include "exchanges/binance/checks.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::binance {

namespace {

using Reply = boost::asio::awaitable<MaybeResponse>;

constexpr std::array<std::string_view, 7> kOrderBookLimits = {"5", "10", "20", "50", "100", "500", "1000"};

MaybeResponse wrap(Result<ValidatedResponse> r) {
    if (!r) return fail(std::move(r.error()));
    return std::optional<ValidatedResponse>(std::move(*r));
}


std::string json_text_array(const std::vector<std::string>& items) {
    json::Array a;
    for (const auto& s : items) a.emplace_back(s);
    return json::Value(std::move(a)).dump();
}

}  // namespace

Reply BinanceClient::coin_futures_public_request(const std::string& name, const Params& params) const {
    struct Op {
        std::string_view name;
        std::string_view path;
        std::initializer_list<std::string_view> allowed;
    };
    static const Op kOps[] = {
        {"get_coin_futures_trades", "/dapi/v1/trades", {"symbol", "limit"}},
        {"get_coin_futures_klines", "/dapi/v1/klines", {"symbol", "interval", "startTime", "endTime", "limit"}},
        {"get_coin_futures_ticker", "/dapi/v1/ticker/price", {"symbol", "pair"}},
        {"get_coin_futures_orderbook", "/dapi/v1/depth", {"symbol", "limit"}},
        {"get_coin_futures_mark_price", "/dapi/v1/premiumIndex", {"symbol", "pair"}},
        {"get_coin_futures_funding_rate", "/dapi/v1/fundingRate", {"symbol", "startTime", "endTime", "limit"}},
        {"get_coin_futures_exchange_info", "/dapi/v1/exchangeInfo", {}},
    };
    const Op* op = nullptr;
    for (const auto& o : kOps) {
        if (o.name == name) op = &o;
    }
    if (!op) co_return std::optional<ValidatedResponse>();
    PublicParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed(op->allowed));
    if (name == "get_coin_futures_trades") {
        VORN_CO_TRY_VOID(coin_futures::ensure_native_symbol(params));
        VORN_CO_TRY_VOID(view.optional_u64_range("limit", 1, 1000));
    } else if (name == "get_coin_futures_klines") {
        VORN_CO_TRY_VOID(coin_futures::ensure_native_symbol(params));
        VORN_CO_TRY_VOID(view.required("interval"));
        VORN_CO_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
        VORN_CO_TRY_VOID(view.optional_u64_range("limit", 1, 1500));
    } else if (name == "get_coin_futures_orderbook") {
        VORN_CO_TRY_VOID(coin_futures::ensure_native_symbol(params));
        VORN_CO_TRY_VOID(view.optional_one_of("limit", kOrderBookLimits));
    } else if (name == "get_coin_futures_funding_rate") {
        VORN_CO_TRY_VOID(coin_futures::ensure_native_symbol(params));
        VORN_CO_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
        VORN_CO_TRY_VOID(view.optional_u64_range("limit", 1, 1000));
    } else if (name == "get_coin_futures_ticker" || name == "get_coin_futures_mark_price") {
        if (view.get("symbol") && view.get("pair")) co_return fail_message("symbol and pair cannot be sent together");
    }
    co_return wrap(
        co_await request(BinanceMarket::CoinFutures, HttpMethod::Get, std::string(op->path), params, false));
}

Reply BinanceClient::convert_public_request(const std::string& name, const Params& params) const {
    if (name != "get_convert_pairs") co_return std::optional<ValidatedResponse>();
    PublicParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"fromAsset", "toAsset"}));
    if (!view.get("fromAsset") && !view.get("toAsset")) {
        co_return fail_message("Binance Convert requires fromAsset or toAsset");
    }
    co_return wrap(co_await request(BinanceMarket::Spot, HttpMethod::Get, "/sapi/v1/convert/exchangeInfo", params,
                                    false));
}

Reply BinanceClient::equity_public_request(const std::string& name, const Params& params) const {
    PublicParams view(params);
    std::string path;
    Params query;
    if (name == "get_equity_quote") {
        VORN_CO_TRY_VOID(view.ensure_allowed({"product_symbol"}));
        auto product = view.required("product_symbol");
        if (!product) co_return fail(std::move(product.error()));
        auto symbol = exchange_symbol(*product);
        if (!symbol) co_return fail(std::move(symbol.error()));
        query.emplace_back("symbol", std::move(*symbol));
        path = "/sapi/v1/equity/market/quote";
    } else if (name == "get_equity_exchange_info") {
        VORN_CO_TRY_VOID(view.ensure_allowed({"product_symbol"}));
        if (auto product = view.get("product_symbol")) {
            auto symbol = exchange_symbol(*product);
            if (!symbol) co_return fail(std::move(symbol.error()));
            query.emplace_back("symbol", std::move(*symbol));
        }
        path = "/sapi/v1/equity/market/exchangeInfo";
    } else if (name == "get_equity_tokenized_assets") {
        VORN_CO_TRY_VOID(view.ensure_allowed({}));
        path = "/sapi/v1/equity/market/tokenized-assets";
    } else {
        co_return std::optional<ValidatedResponse>();
    }
    co_return wrap(co_await api_key_request(BinanceMarket::Equity, HttpMethod::Get, std::move(path), std::move(query)));
}

Reply BinanceClient::options_public_request(const std::string& name, const Params& params) const {
    PublicParams view(params);
    std::string_view path;
    Params query;
    if (name == "ping_options") {
        VORN_CO_TRY_VOID(view.ensure_allowed({}));
        path = "/eapi/v1/ping";
    } else if (name == "get_options_klines") {
        VORN_CO_TRY_VOID(view.ensure_allowed({"product_symbol", "interval", "startTime", "endTime", "limit"}));
        VORN_CO_TRY_VOID(view.required("product_symbol"));
        VORN_CO_TRY_VOID(view.required("interval"));
        VORN_CO_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
        VORN_CO_TRY_VOID(view.optional_u64_range("limit", 1, 1500));
        path = "/eapi/v1/klines";
        query = options::options_symbol_query(params, {});
    } else if (name == "get_options_trades") {
        VORN_CO_TRY_VOID(view.ensure_allowed({"product_symbol", "limit"}));
        VORN_CO_TRY_VOID(view.required("product_symbol"));
        VORN_CO_TRY_VOID(view.optional_u64_range("limit", 1, 1000));
        path = "/eapi/v1/trades";
        query = options::options_symbol_query(params, {});
    } else if (name == "get_options_ticker") {
        VORN_CO_TRY_VOID(view.ensure_allowed({"product_symbol"}));
        path = "/eapi/v1/ticker";
        query = options::options_symbol_query(params, {});
    } else if (name == "get_options_orderbook") {
        VORN_CO_TRY_VOID(view.ensure_allowed({"product_symbol", "limit"}));
        VORN_CO_TRY_VOID(view.required("product_symbol"));
        VORN_CO_TRY_VOID(view.optional_u64_range("limit", 1, 1000));
        path = "/eapi/v1/depth";
        query = options::options_symbol_query(params, {});
    } else if (name == "get_options_mark_price") {
        VORN_CO_TRY_VOID(view.ensure_allowed({"product_symbol"}));
        path = "/eapi/v1/mark";
        query = options::options_symbol_query(params, {});
    } else if (name == "get_options_index_price") {
        VORN_CO_TRY_VOID(view.ensure_allowed({"underlying"}));
        VORN_CO_TRY_VOID(view.required("underlying"));
        path = "/eapi/v1/index";
        query = params;
    } else if (name == "get_options_block_trades") {
        VORN_CO_TRY_VOID(view.ensure_allowed({}));
        path = "/eapi/v1/blockTrades";
    } else if (name == "get_options_exchange_info") {
        VORN_CO_TRY_VOID(view.ensure_allowed({}));
        path = "/eapi/v1/exchangeInfo";
    } else if (name == "get_options_open_interest") {
        VORN_CO_TRY_VOID(view.ensure_allowed({"underlyingAsset", "expiration"}));
        VORN_CO_TRY_VOID(view.required("underlyingAsset"));
        VORN_CO_TRY_VOID(view.required("expiration"));
        path = "/eapi/v1/openInterest";
        query = params;
    } else if (name == "get_options_exercise_history") {
        VORN_CO_TRY_VOID(view.ensure_allowed({"underlying", "startTime", "endTime", "limit"}));
        VORN_CO_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
        VORN_CO_TRY_VOID(view.optional_u64_range("limit", 1, 100));
        path = "/eapi/v1/exerciseHistory";
        query = params;
    } else {
        co_return std::optional<ValidatedResponse>();
    }
    co_return wrap(
        co_await request(BinanceMarket::Options, HttpMethod::Get, std::string(path), std::move(query), false));
}

namespace {

// An optional integer read for the market-data family: sent as plain digits.
Result<std::optional<std::string>> integer_text(const PublicParams& view, std::string_view name) {
    VORN_TRY(v, view.u64(name));
    if (!v) return std::optional<std::string>();
    return std::optional<std::string>(std::to_string(*v));
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::optional<std::string> opt(std::optional<std::string_view> v) {
    if (!v) return std::nullopt;
    return std::string(*v);
}

}  // namespace

Reply BinanceClient::market_data_public_request(const std::string& name, const Params& params) const {
    PublicParams view(params);
    auto symbol_of = [&](std::string_view product) { return exchange_symbol(product); };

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
        co_return wrap(co_await request(spot ? BinanceMarket::Spot : *market, HttpMethod::Get,
                                        spot ? "/api/v3/klines" : "/fapi/v1/klines", std::move(q), false));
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
        co_return wrap(co_await request(BinanceMarket::Spot, HttpMethod::Get,
                                        info ? "/api/v3/exchangeInfo" : "/api/v3/ticker/price", std::move(q), false));
    }

    if (name == "get_server_time") {
        const std::string type = ascii_lower(view.get("market_type").value_or("spot"));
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
        co_return wrap(co_await request(market, HttpMethod::Get, std::string(path), {}, false));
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
        co_return wrap(co_await request(BinanceMarket::Spot, HttpMethod::Get,
                                        name == "get_spot_trades" ? "/api/v3/trades" : "/api/v3/depth", std::move(q),
                                        false));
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
        co_return wrap(
            co_await request(BinanceMarket::Futures, HttpMethod::Get, "/futures/data/basis", std::move(q), false));
    }

    // Optional product symbol, sent as "symbol".
    static const std::pair<std::string_view, std::string_view> kSymbolOnly[] = {
        {"get_futures_ticker", "/fapi/v1/ticker/bookTicker"},
        {"get_futures_premium_index", "/fapi/v1/premiumIndex"},
    };
    for (const auto& [op, path] : kSymbolOnly) {
        if (name != op) continue;
        Params q;
        if (auto product = view.get("product_symbol")) {
            auto symbol = symbol_of(*product);
            if (!symbol) co_return fail(std::move(symbol.error()));
            q.emplace_back("symbol", std::move(*symbol));
        }
        co_return wrap(co_await request(BinanceMarket::Futures, HttpMethod::Get, std::string(path), std::move(q), false));
    }

    if (name == "get_futures_orderbook") {
        VORN_CO_TRY_VOID(view.ensure_allowed({"product_symbol", "limit"}));
        VORN_CO_TRY_VOID(view.optional_one_of("limit", kOrderBookLimits));
        auto product = view.required("product_symbol");
        if (!product) co_return fail(std::move(product.error()));
        auto limit = integer_text(view, "limit");
        if (!limit) co_return fail(std::move(limit.error()));
        auto symbol = symbol_of(*product);
        if (!symbol) co_return fail(std::move(symbol.error()));
        Params q{{"symbol", std::move(*symbol)}};
        params::push_optional(q, "limit", *limit);
        co_return wrap(co_await request(BinanceMarket::Futures, HttpMethod::Get, "/fapi/v1/depth", std::move(q), false));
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
        co_return wrap(
            co_await request(BinanceMarket::Futures, HttpMethod::Get, "/fapi/v1/fundingRate", std::move(q), false));
    }

    if (name == "get_futures_exchange_info") {
        co_return wrap(co_await request(BinanceMarket::Futures, HttpMethod::Get, "/fapi/v1/exchangeInfo", {}, false));
    }

    if (name == "get_futures_open_interest") {
        auto product = view.required("product_symbol");
        if (!product) co_return fail(std::move(product.error()));
        co_return wrap(co_await futures_symbol_request("/fapi/v1/openInterest", std::string(*product), {}));
    }

    static const std::pair<std::string_view, std::string_view> kPeriodOps[] = {
        {"get_futures_open_interest_history", "/futures/data/openInterestHist"},
        {"get_futures_taker_buy_sell_volume", "/futures/data/takerlongshortRatio"},
        {"get_futures_top_long_short_account_ratio", "/futures/data/topLongShortAccountRatio"},
        {"get_futures_top_long_short_position_ratio", "/futures/data/topLongShortPositionRatio"},
        {"get_futures_global_long_short_account_ratio", "/futures/data/globalLongShortAccountRatio"},
    };
    for (const auto& [op, path] : kPeriodOps) {
        if (name != op) continue;
        auto product = view.required("product_symbol");
        if (!product) co_return fail(std::move(product.error()));
        const std::string period(view.get("period").value_or("5m"));
        auto limit = view.u64("limit");
        if (!limit) co_return fail(std::move(limit.error()));
        auto start = view.u64("startTime");
        if (!start) co_return fail(std::move(start.error()));
        auto end = view.u64("endTime");
        if (!end) co_return fail(std::move(end.error()));
        co_return wrap(co_await futures_period_request(std::string(path), std::string(*product), period, *limit,
                                                       *start, *end));
    }

    co_return std::optional<ValidatedResponse>();
}

}  // namespace vorn::exchanges::binance
