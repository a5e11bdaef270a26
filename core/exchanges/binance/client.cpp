#include "exchanges/binance/client.hpp"

#include "error/text.hpp"
#include "exchanges/binance/rules.hpp"
#include "http/runtime.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::binance {

namespace {

std::string debug_response(const ValidatedResponse& r) {
    std::string out = "ValidatedResponse { status: " + std::to_string(r.status) + ", headers: [";
    bool first = true;
    for (const auto& [k, v] : r.headers) {
        if (!first) out += ", ";
        first = false;
        out += "(\"" + k + "\", \"" + v + "\")";
    }
    out += "], data: " + r.data.dump() + " }";
    return out;
}

std::string_view time_path(BinanceMarket market) noexcept {
    switch (market) {
    case BinanceMarket::CoinFutures: return "/dapi/v1/time";
    case BinanceMarket::Futures: return "/fapi/v1/time";
    case BinanceMarket::Options: return "/eapi/v1/time";
    default: return "/api/v3/time";
    }
}

BinanceMarket time_market(BinanceMarket market) noexcept {
    switch (market) {
    case BinanceMarket::CoinFutures:
    case BinanceMarket::Futures:
    case BinanceMarket::Options: return market;
    default: return BinanceMarket::Spot;
    }
}

bool has_name(const Params& pairs, std::string_view name) {
    for (const auto& p : pairs) {
        if (p.first == name) return true;
    }
    return false;
}

}  // namespace

Result<BinanceClient> BinanceClient::create(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                            std::chrono::nanoseconds timeout) {
    return with_all_base_urls(std::move(api_key), std::move(api_secret), timeout, std::string(kDefaultSpotBaseUrl),
                              std::string(kDefaultFuturesBaseUrl), std::string(kDefaultOptionsBaseUrl));
}

Result<BinanceClient> BinanceClient::public_client(std::chrono::nanoseconds timeout) {
    return create(std::nullopt, std::nullopt, timeout);
}

Result<BinanceClient> BinanceClient::with_all_base_urls(std::optional<std::string> api_key,
                                                        std::optional<std::string> api_secret,
                                                        std::chrono::nanoseconds timeout, std::string spot_base_url,
                                                        std::string futures_base_url, std::string options_base_url) {
    VORN_TRY(http, exchange::ExchangeHttpClient::create(timeout));
    http.set_validator(std::make_shared<BinanceResponseValidator>());
    BinanceClient client(std::move(http), std::make_shared<TimeOffset>());
    if (api_key) {
        client.api_key_ = *api_key;
        // A secret without a key is dropped.
        if (api_secret) {
            client.http_.set_signer(
                std::make_shared<BinanceSigner>(std::move(*api_key), std::move(*api_secret), client.time_offset_));
        }
    }
    client.spot_base_url = std::move(spot_base_url);
    client.futures_base_url = std::move(futures_base_url);
    client.options_base_url = std::move(options_base_url);
    client.coin_futures_base_url = kDefaultCoinFuturesBaseUrl;
    client.portfolio_margin_base_url = kDefaultPortfolioMarginBaseUrl;
    client.alpha_base_url = kDefaultAlphaBaseUrl;
    return client;
}

const std::string& BinanceClient::base_url(BinanceMarket market) const noexcept {
    switch (market) {
    case BinanceMarket::CoinFutures: return coin_futures_base_url;
    case BinanceMarket::Futures: return futures_base_url;
    case BinanceMarket::Options: return options_base_url;
    case BinanceMarket::PortfolioMargin: return portfolio_margin_base_url;
    case BinanceMarket::Equity:
    case BinanceMarket::Spot: break;
    }
    return spot_base_url;
}

HttpRequest BinanceClient::build_request(HttpMethod method, BinanceMarket market, std::string path,
                                         Params params) const {
    HttpRequest req(method, base_url(market), std::move(path));
    if (method == HttpMethod::Get || method == HttpMethod::Delete) req.query_pairs = std::move(params);
    else req.set_form(std::move(params));
    return req;
}

boost::asio::awaitable<Status> BinanceClient::sync_server_time(BinanceMarket market) const {
    if (time_offset_->load()) co_return Status{};
    auto t0 = exchange::unix_timestamp_ms();
    if (!t0) co_return fail(std::move(t0.error()));
    auto req = build_request(HttpMethod::Get, time_market(market), std::string(time_path(market)), {});
    auto response = co_await http_.execute(std::move(req), false);
    if (!response) co_return fail(std::move(response.error()));
    auto t1 = exchange::unix_timestamp_ms();
    if (!t1) co_return fail(std::move(t1.error()));
    auto server = signing::extract_server_time_ms(response->data);
    if (!server) {
        co_return fail(VornError::decode("Binance server time response did not include serverTime: " +
                                         debug_response(*response)));
    }
    // Midpoint without overflow; both times are wall-clock milliseconds.
    const std::uint64_t mid = *t0 / 2 + *t1 / 2 + ((*t0 % 2 + *t1 % 2) / 2);
    const auto diff = static_cast<std::int64_t>(*server - mid);
    time_offset_->store(diff);
    co_return Status{};
}

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::api_key_request(BinanceMarket market,
                                                                                 HttpMethod method, std::string path,
                                                                                 Params params) const {
    if (!api_key_) co_return fail_message("Binance API key is required for this request.");
    auto req = build_request(method, market, std::move(path), std::move(params));
    req.set_header("X-MBX-APIKEY", *api_key_);
    co_return co_await http_.execute(std::move(req), false);
}

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::request(BinanceMarket market, HttpMethod method,
                                                                         std::string path, Params params,
                                                                         bool signed_request) const {
    if (signed_request) {
        auto synced = co_await sync_server_time(market);
        if (!synced) co_return fail(std::move(synced.error()));
    }
    co_return co_await http_.execute(build_request(method, market, std::move(path), std::move(params)),
                                     signed_request);
}

boost::asio::awaitable<Result<HttpResponse>> BinanceClient::request_raw(BinanceMarket market, HttpMethod method,
                                                                        std::string path, Params params,
                                                                        bool signed_request) const {
    if (signed_request) {
        auto synced = co_await sync_server_time(market);
        if (!synced) co_return fail(std::move(synced.error()));
    }
    co_return co_await http_.execute_raw(build_request(method, market, std::move(path), std::move(params)),
                                         signed_request);
}

boost::asio::awaitable<Result<HttpResponse>> BinanceClient::request_raw_auto(HttpMethod method, std::string path,
                                                                             Params params,
                                                                             bool signed_request) const {
    auto market = market_from_path(path);
    if (!market) co_return fail(std::move(market.error()));
    co_return co_await request_raw(*market, method, std::move(path), std::move(params), signed_request);
}

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::spot_signed_request(
    HttpMethod method, std::string path, Params params, bool product_symbol_required) const {
    PublicParams view(params);
    auto product = view.get("product_symbol");
    if (product_symbol_required && !product) co_return fail_message("Binance product_symbol is required.");
    Params out = view.without({"product_symbol"});
    if (product) {
        auto symbol = exchange_symbol(*product);
        if (!symbol) co_return fail(std::move(symbol.error()));
        out.emplace_back("symbol", std::move(*symbol));
    }
    co_return co_await request(BinanceMarket::Spot, method, std::move(path), std::move(out), true);
}

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::timed_api_key_request(BinanceMarket market,
                                                                                       HttpMethod method,
                                                                                       std::string path,
                                                                                       Params params) const {
    auto synced = co_await sync_server_time(market);
    if (!synced) co_return fail(std::move(synced.error()));
    auto now = exchange::unix_timestamp_ms();
    if (!now) co_return fail(std::move(now.error()));
    const std::uint64_t ts = time_offset_->adjust(*now);
    if (!has_name(params, "timestamp")) params.emplace_back("timestamp", std::to_string(ts));
    if (!has_name(params, "recvWindow")) params.emplace_back("recvWindow", "5000");
    co_return co_await api_key_request(market, method, std::move(path), std::move(params));
}

namespace {

boost::asio::awaitable<Result<ValidatedResponse>> run_request(BinanceClient client, BinanceMarket market,
                                                              HttpMethod method, std::string path, Params params,
                                                              bool signed_request) {
    co_return co_await client.request(market, method, std::move(path), std::move(params), signed_request);
}

boost::asio::awaitable<Result<HttpResponse>> run_request_raw(BinanceClient client, BinanceMarket market,
                                                             HttpMethod method, std::string path, Params params,
                                                             bool signed_request) {
    co_return co_await client.request_raw(market, method, std::move(path), std::move(params), signed_request);
}

}  // namespace

Result<ValidatedResponse> BinanceClient::request_blocking(BinanceClient client, BinanceMarket market,
                                                          HttpMethod method, std::string path, Params params,
                                                          bool signed_request) {
    const void* affinity = client.affinity();
    return http::block_on(
        run_request(std::move(client), market, method, std::move(path), std::move(params), signed_request), affinity);
}

Result<HttpResponse> BinanceClient::request_raw_blocking(BinanceClient client, BinanceMarket market,
                                                         HttpMethod method, std::string path, Params params,
                                                         bool signed_request) {
    const void* affinity = client.affinity();
    return http::block_on(
        run_request_raw(std::move(client), market, method, std::move(path), std::move(params), signed_request),
        affinity);
}

Result<HttpResponse> BinanceClient::request_raw_auto_blocking(BinanceClient client, HttpMethod method,
                                                              std::string path, Params params, bool signed_request) {
    auto market = market_from_path(path);
    if (!market) return fail(std::move(market.error()));
    return request_raw_blocking(std::move(client), *market, method, std::move(path), std::move(params),
                                signed_request);
}

// ---- symbols ----

Result<std::string> BinanceClient::exchange_symbol(std::string_view product_symbol) const {
    return params::exchange_symbol(product_table_.get(), product_symbol);
}

Result<BinanceMarket> BinanceClient::market_for_product_symbol(std::string_view s) const {
    if (const auto* table = product_table_.get(); table && params::is_canonical_product_symbol(s)) {
        VORN_TRY(type, table->get_product_field("product_type", "binance", s, std::nullopt));
        if (type == "spot") return BinanceMarket::Spot;
        if (type == "stock" || type == "equity") return BinanceMarket::Equity;
        if (type == "option" || type == "options") return BinanceMarket::Options;
        return BinanceMarket::Futures;
    }
    if (s.ends_with("-EQUITY")) return BinanceMarket::Equity;
    if (s.ends_with("-OPTION") || s.ends_with("-OPTIONS")) return BinanceMarket::Options;
    if (s.ends_with("-SPOT")) return BinanceMarket::Spot;
    return BinanceMarket::Futures;
}

Result<std::string> BinanceClient::margin_symbols(std::string_view product_symbols) const {
    std::string out;
    std::size_t start = 0;
    while (true) {
        const auto comma = product_symbols.find(',', start);
        std::string_view piece =
            product_symbols.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        piece = text::trim(piece);
        VORN_TRY(symbol, exchange_symbol(piece));
        if (start != 0) out += ",";
        out += symbol;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

Result<Params> BinanceClient::margin_symbol_params(const Params& pairs, bool product_symbol_required) const {
    const PublicParams view(pairs);
    Params out = view.without({"product_symbol"});
    if (auto product = view.get("product_symbol")) {
        VORN_TRY(symbol, exchange_symbol(*product));
        out.emplace_back("symbol", std::move(symbol));
    } else if (product_symbol_required) {
        return fail_message("Binance margin product_symbol is required.");
    }
    if (auto isolated = view.get("isolatedSymbol")) {
        VORN_TRY(symbol, exchange_symbol(*isolated));
        margin::set_param(out, "isolatedSymbol", std::move(symbol));
    }
    if (auto flag = view.get("isIsolated")) {
        VORN_TRY(normalized, margin::normalize_isolated(*flag));
        margin::set_param(out, "isIsolated", std::move(normalized));
    }
    return out;
}

Result<std::vector<std::string>> BinanceClient::spot_price_symbols(
    std::span<const std::string_view> product_symbols) const {
    std::vector<std::string> out;
    out.reserve(product_symbols.size());
    for (auto p : product_symbols) {
        VORN_TRY(symbol, exchange_symbol(p));
        out.push_back(std::move(symbol));
    }
    return out;
}

namespace {

bool is_native_symbol_text(std::string_view s) noexcept {
    if (s.empty()) return false;
    for (char c : s) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

bool is_coin_futures_symbol(std::string_view s) noexcept {
    const auto us = s.find('_');
    if (us == std::string_view::npos || us < 3) return false;
    if (s.substr(us - 3, 3) != "USD") return false;
    const auto rest = s.substr(us + 1);
    if (rest == "PERP") return true;
    if (rest.size() != 6) return false;
    for (char c : rest) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

Result<std::string> BinanceClient::batch_symbol(std::optional<std::string_view> product_symbol,
                                                std::optional<std::string_view> native_symbol,
                                                BinanceMarket market) const {
    const bool has_product = product_symbol && !product_symbol->empty();
    const bool has_native = native_symbol && !native_symbol->empty();
    if (has_product == has_native) {
        return fail(batch::invalid("provide exactly one valid product_symbol or native symbol"));
    }
    if (has_product && params::is_canonical_product_symbol(*product_symbol)) {
        VORN_TRY(m, market_for_product_symbol(*product_symbol));
        if (m != market) return fail(batch::invalid("product_symbol does not match endpoint market"));
        return exchange_symbol(*product_symbol);
    }
    const std::string_view native = has_product ? *product_symbol : *native_symbol;
    if (!is_native_symbol_text(native)) {
        return fail(batch::invalid("provide exactly one valid product_symbol or native symbol"));
    }
    const bool coin = is_coin_futures_symbol(native);
    if (coin != (market == BinanceMarket::CoinFutures)) {
        return fail(batch::invalid("native symbol does not match endpoint market"));
    }
    return std::string(native);
}

// ---- listen keys ----

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::create_futures_listen_key() const {
    co_return co_await api_key_request(BinanceMarket::Futures, HttpMethod::Post, "/fapi/v1/listenKey", {});
}
boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::keep_alive_futures_listen_key() const {
    co_return co_await api_key_request(BinanceMarket::Futures, HttpMethod::Put, "/fapi/v1/listenKey", {});
}
boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::close_futures_listen_key() const {
    co_return co_await api_key_request(BinanceMarket::Futures, HttpMethod::Delete, "/fapi/v1/listenKey", {});
}

// ---- table rows ----

Result<BinanceMarket> row_market(const exchange::table::Row& row, std::string_view member) {
    const std::string_view host = member == "host" ? row.host : row.text(member);
    if (auto market = market_from_host(host)) return *market;
    return fail_message(concat("unsupported Binance host: ", host));
}

Result<std::string> BinanceClient::base_url(const exchange::table::Row& row) const {
    if (row.host == "alpha") return alpha_base_url;
    if (auto market = market_from_host(row.host)) return base_url(*market);
    return fail_message(concat("unsupported Binance host: ", row.host));
}

}  // namespace vorn::exchanges::binance
