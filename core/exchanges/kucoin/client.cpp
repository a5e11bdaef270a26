/*
 * Builds and sends KuCoin HTTP requests. The factories always create a signer, even without
 * credentials, plus a response validator, and hand both to the shared HTTP client;
 * configure_broker later swaps in a signer that carries broker credentials. Every request passes
 * through unsigned_request, which picks the base URL by market and enforces the query and body
 * rules; signing is then done by the HTTP client when the call is flagged, or by build_request at
 * a caller-given timestamp. The symbol helpers map user symbols through the product table into
 * query pairs or body members, and fill_path substitutes path placeholders.
 */
#include "exchanges/kucoin/client.hpp"

#include "exchanges/kucoin/families.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

#include "error/text.hpp"
#include "kit/symbols.hpp"
#include "http/runtime.hpp"

namespace vorn::exchanges::kucoin {

using text::blank;
using text::trim;

Result<KucoinClient> KucoinClient::with_base_urls(std::optional<std::string> api_key,
                                                  std::optional<std::string> api_secret,
                                                  std::optional<std::string> passphrase,
                                                  std::chrono::nanoseconds timeout, std::string spot_base_url,
                                                  std::string futures_base_url) {
    // Either construction failure ends creation before any client exists.
    VORN_TRY(signer, signing::KucoinSigner::create(std::move(api_key), std::move(api_secret), std::move(passphrase)));
    VORN_TRY(http, exchange::ExchangeHttpClient::create(timeout));
    // Always a signer: without credentials it reports KuCoin's own text.
    auto shared = std::make_shared<const signing::KucoinSigner>(std::move(signer));
    // The same signer object is held by the client and by the HTTP client, so replacing one
    // requires resetting the other.
    http.set_signer(shared);
    http.set_validator(std::make_shared<const signing::KucoinResponseValidator>());
    return KucoinClient(std::move(spot_base_url), std::move(futures_base_url), std::move(shared), std::move(http));
}

Result<KucoinClient> KucoinClient::create(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                          std::optional<std::string> passphrase, std::chrono::nanoseconds timeout) {
    return with_base_urls(std::move(api_key), std::move(api_secret), std::move(passphrase), timeout,
                          std::string(kSpotBaseUrl), std::string(kFuturesBaseUrl));
}

// A public client is an ordinary one created with no credentials.
Result<KucoinClient> KucoinClient::public_client(std::chrono::nanoseconds timeout) {
    return create(std::nullopt, std::nullopt, std::nullopt, timeout);
}

Status KucoinClient::configure_broker(std::string base_url, std::optional<std::string> partner,
                                      std::optional<std::string> key, std::optional<std::string> name) {
    // A blank URL is refused before any state changes.
    if (blank(base_url)) return fail_message("broker base URL must not be empty");
    std::optional<BrokerAuth> broker;
    // Broker credentials are all-or-none: giving any of the three requires all three to be
    // non-empty, and giving none rebuilds the signer with no broker credentials.
    if (partner || key || name) {
        if (!partner || !key || !name || partner->empty() || key->empty() || name->empty()) {
            return fail_message("broker partner, key and name must be provided together");
        }
        broker = BrokerAuth{std::move(*partner), std::move(*key), std::move(*name)};
    }
    broker_base_url_ = std::move(base_url);
    // The signer is const, so a new one is derived and also pushed to http_, which would otherwise
    // keep signing with the old one.
    signer_ = std::make_shared<const signing::KucoinSigner>(signer_->with_broker(std::move(broker)));
    http_.set_signer(signer_);
    return {};
}

// Spot is the result for Spot and for any value not listed.
const std::string& KucoinClient::base_url(KucoinMarket market) const noexcept {
    switch (market) {
        case KucoinMarket::Futures: return futures_base_url_;
        case KucoinMarket::Broker: return broker_base_url_;
        case KucoinMarket::Spot: break;
    }
    return spot_base_url_;
}

Result<http::HttpRequest> KucoinClient::unsigned_request(HttpMethod method, KucoinMarket market, std::string path,
                                                         Params query, std::optional<std::string> body) const {
    // PATCH is refused; POST and PUT take no query; GET takes no body, while DELETE may carry
    // both. An empty body string counts as no body.
    if (method == HttpMethod::Patch) return fail_message("unsupported KuCoin HTTP method: PATCH");
    const bool reads = method == HttpMethod::Get || method == HttpMethod::Delete;
    if (!reads && !query.empty()) {
        return fail_message(vorn::fill("KuCoin {} requests take no query parameters; send them in the body",
                                 http::method_name(method)));
    }
    const bool has_body = body && !body->empty();
    if (method == HttpMethod::Get && has_body) {
        return fail_message("KuCoin GET requests take no body; send their parameters as query parameters");
    }
    http::HttpRequest request(method, base_url(market), std::move(path));
    // The query is attached only to GET and DELETE; for other methods it was already checked to be
    // empty.
    if (reads) request.query_pairs = std::move(query);
    if (has_body) request.set_raw(std::move(*body));
    // Content-Type is application/json on every request, including those without a body.
    request.set_header("Content-Type", "application/json");
    return request;
}

Result<http::HttpRequest> KucoinClient::build_request(HttpMethod method, KucoinMarket market, std::string path,
                                                      Params query, std::optional<std::string> body,
                                                      bool signed_request, std::string_view timestamp) const {
    VORN_TRY(request, unsigned_request(method, market, std::move(path), std::move(query), std::move(body)));
    // Signing runs on the finished request, at the supplied timestamp.
    if (signed_request) VORN_TRY_VOID(signer_->sign_at(request, timestamp));
    return request;
}

boost::asio::awaitable<Result<http::HttpResponse>> KucoinClient::request_raw(HttpMethod method, KucoinMarket market,
                                                                             std::string path, Params query,
                                                                             std::optional<std::string> body,
                                                                             bool signed_request) const {
    VORN_CO_TRY(built, unsigned_request(method, market, std::move(path), std::move(query), std::move(body)));
    // Signing is left to http_, which receives the flag; this path returns the raw HttpResponse,
    // while request yields a ValidatedResponse.
    co_return co_await http_.execute_raw(std::move(built), signed_request);
}

boost::asio::awaitable<Result<ValidatedResponse>> KucoinClient::request(HttpMethod method, KucoinMarket market,
                                                                        std::string path, Params query,
                                                                        std::optional<std::string> body,
                                                                        bool signed_request) const {
    VORN_CO_TRY(built, unsigned_request(method, market, std::move(path), std::move(query), std::move(body)));
    co_return co_await http_.execute(std::move(built), signed_request);
}

// Runs request_raw to completion on the calling thread. The client is taken by value and moved
// into the coroutine, so the copy lives as long as the call; affinity is read first because self
// is moved afterwards.
Result<http::HttpResponse> KucoinClient::request_raw_blocking(KucoinClient self, HttpMethod method,
                                                              KucoinMarket market, std::string path, Params query,
                                                              std::optional<std::string> body, bool signed_request) {
    auto run = [](KucoinClient client, HttpMethod m, KucoinMarket k, std::string p, Params q,
                  std::optional<std::string> b, bool s) -> boost::asio::awaitable<Result<http::HttpResponse>> {
        co_return co_await client.request_raw(m, k, std::move(p), std::move(q), std::move(b), s);
    };
    const void* affinity = self.affinity();
    return http::block_on(run(std::move(self), method, market, std::move(path), std::move(query), std::move(body),
                              signed_request),
                          affinity);
}

boost::asio::awaitable<Result<ValidatedResponse>> KucoinClient::private_get(KucoinMarket market, std::string path,
                                                                            Params query) const {
    co_return co_await request(HttpMethod::Get, market, std::move(path), std::move(query), std::nullopt, true);
}

boost::asio::awaitable<Result<ValidatedResponse>> KucoinClient::private_delete(KucoinMarket market, std::string path,
                                                                               Params query) const {
    co_return co_await request(HttpMethod::Delete, market, std::move(path), std::move(query), std::nullopt, true);
}

boost::asio::awaitable<Result<ValidatedResponse>> KucoinClient::private_post(KucoinMarket market, std::string path,
                                                                             json::Value body) const {
    // The body is serialised here and sent with an empty query, as unsigned_request requires for
    // POST.
    co_return co_await request(HttpMethod::Post, market, std::move(path), {}, body.dump(), true);
}

boost::asio::awaitable<Result<ValidatedResponse>> KucoinClient::send(KucoinCall call) const {
    co_return co_await request(call.method, call.market, std::move(call.path), std::move(call.query),
                               std::move(call.body), call.is_signed);
}

// ---- product symbols ----

Result<std::string> KucoinClient::exchange_symbol(std::string_view text, bool futures) const {
    // A symbol without '-' skips the product table and goes straight to the fallback mapping; one
    // with '-' is looked up, and the same fallback is passed to the lookup.
    if (text.find('-') == std::string_view::npos) return params::exchange_symbol_fallback(text, futures);
    return exchange::exchange_symbol(product_table_.get(), "kucoin", text, [&](std::string_view s) {
        return Result<std::string>(params::exchange_symbol_fallback(s, futures));
    });
}

Status KucoinClient::push_optional_symbol(Params& query, const Params& params, bool futures) const {
    // product_symbol wins over symbol; if neither is given, the query is left unchanged.
    auto value = KucoinParams(params).get_any({"product_symbol", "symbol"});
    if (!value) return {};
    VORN_TRY(symbol, exchange_symbol(*value, futures));
    query.emplace_back("symbol", std::move(symbol));
    return {};
}

Status KucoinClient::push_required_symbol(Params& query, const Params& params, bool futures) const {
    // Like push_optional_symbol, but a missing symbol is an error.
    VORN_TRY(value, KucoinParams(params).required_any({"product_symbol", "symbol"}));
    VORN_TRY(symbol, exchange_symbol(value, futures));
    query.emplace_back("symbol", std::move(symbol));
    return {};
}

Status KucoinClient::insert_required_body_symbol(json::Value& body, const Params& params, bool futures) const {
    VORN_TRY(value, KucoinParams(params).required_any({"product_symbol", "symbol"}));
    VORN_TRY(symbol, exchange_symbol(value, futures));
    // insert_or_assign overwrites any symbol already in the body.
    body.as_object().insert_or_assign("symbol", json::Value(std::move(symbol)));
    return {};
}

Status KucoinClient::uta_insert_symbol_with_mode(json::Value& body, const Params& params, bool futures) const {
    return insert_required_body_symbol(body, params, futures);
}

Status KucoinClient::uta_insert_symbol(json::Value& body, const Params& params) const {
    const auto trade_type = KucoinParams(params).get("tradeType");
    // Futures mapping applies only when tradeType is exactly "FUTURES"; an absent or any other
    // value maps as spot.
    return uta_insert_symbol_with_mode(body, params, trade_type && *trade_type == "FUTURES");
}

// Every symbol or product_symbol pair is renamed to symbol and mapped; if both names are given,
// both become symbol pairs.
Status KucoinClient::normalize_symbol_query(Params& query, bool futures) const {
    for (auto& [name, value] : query) {
        if (name != "symbol" && name != "product_symbol") continue;
        name = "symbol";
        VORN_TRY(symbol, exchange_symbol(value, futures));
        value = std::move(symbol);
    }
    return {};
}

// Accepts a JSON array of strings or a comma list. Example: "BTC-USDT, ETH-USDT" splits into two
// trimmed entries, each mapped, then joined by commas with no spaces. "A,,B", an empty array, or
// more than max entries fails.
Status KucoinClient::normalize_symbol_list_query(Params& query, bool futures, std::size_t max) const {
    for (auto& [name, value] : query) {
        if (name != "symbol" && name != "product_symbol") continue;
        name = "symbol";
        std::vector<std::string> entries;
        auto parsed = json::parse_raw(value);
        if (parsed && parsed->is_array()) {
            for (const auto& item : parsed->as_array()) {
                if (!item.is_string()) return fail_message("KuCoin symbol list must contain strings");
                entries.push_back(item.as_string());
            }
        } else {
            std::string_view rest = value;
            while (true) {
                const auto comma = rest.find(',');
                entries.emplace_back(trim(rest.substr(0, comma)));
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        }
        const bool empty_entry = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.empty(); });
        if (entries.empty() || entries.size() > max || empty_entry) {
            return fail_message(vorn::fill("KuCoin symbol list must contain between 1 and {} symbols", std::to_string(max)));
        }
        std::string joined;
        for (const auto& entry : entries) {
            VORN_TRY(symbol, exchange_symbol(entry, futures));
            if (!joined.empty()) joined.push_back(',');
            joined += symbol;
        }
        value = std::move(joined);
    }
    return {};
}

// Any other host, including an empty one, means spot.
KucoinMarket market_of(std::string_view host) noexcept {
    if (host == "futures") return KucoinMarket::Futures;
    if (host == "broker") return KucoinMarket::Broker;
    return KucoinMarket::Spot;
}

// A failure from url::path_segment becomes the same error text that build_path uses.
Result<std::string> path_segment(std::string_view value) {
    auto segment = url::path_segment(value);
    if (!segment) return fail_message("invalid KuCoin path identifier");
    return std::move(*segment);
}

// Replaces every occurrence from left to right: "/a/{id}/b/{id}" with "7" gives "/a/7/b/7". A path
// without the placeholder is returned unchanged.
std::string fill_path(std::string_view path, std::string_view placeholder, std::string_view value) {
    std::string out;
    while (true) {
        const auto at = path.find(placeholder);
        out += path.substr(0, at);
        if (at == std::string_view::npos) return out;
        out += value;
        path.remove_prefix(at + placeholder.size());
    }
}

}  // namespace vorn::exchanges::kucoin
