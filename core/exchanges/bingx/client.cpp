#include "exchanges/bingx/client.hpp"

#include <algorithm>

#include "error/text.hpp"
#include "http/runtime.hpp"

namespace vorn::exchanges::bingx {

BingxCall BingxCall::public_get(std::string_view path, Params params) {
    return {HttpMethod::Get, std::string(path), std::move(params), false, {{"Content-Type", "application/json"}},
            std::nullopt, std::nullopt};
}

Result<BingxClient> BingxClient::with_base_url(std::optional<std::string> api_key,
                                               std::optional<std::string> api_secret,
                                               std::chrono::nanoseconds timeout, std::string base_url) {
    VORN_TRY(http, exchange::ExchangeHttpClient::create(timeout));
    http.set_validator(std::make_shared<BingxResponseValidator>());
    if (api_key && api_secret) http.set_signer(std::make_shared<BingxSigner>(*api_key, *api_secret));
    return BingxClient(std::move(base_url), std::move(api_key), std::move(http));
}

Result<BingxClient> BingxClient::create(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                        std::chrono::nanoseconds timeout) {
    return with_base_url(std::move(api_key), std::move(api_secret), timeout, std::string(kDefaultBaseUrl));
}

Result<BingxClient> BingxClient::public_client(std::chrono::nanoseconds timeout) {
    return create(std::nullopt, std::nullopt, timeout);
}

Result<std::string> BingxClient::exchange_symbol(std::string_view product_symbol) const {
    const auto pieces = std::count(product_symbol.begin(), product_symbol.end(), '-') + 1;
    if (pieces >= 3 && product_table()) {
        return exchange::table_exchange_symbol(*product_table(), kExchange, product_symbol);
    }
    return params::exchange_symbol_fallback(product_symbol);
}

Status BingxClient::push_optional_symbol(Params& out, const BingxParams& params) const {
    auto value = params.get("product_symbol");
    if (!value) value = params.get("symbol");
    if (!value) return {};
    VORN_TRY(symbol, exchange_symbol(*value));
    out.emplace_back("symbol", std::move(symbol));
    return {};
}

Status BingxClient::push_required_symbol(Params& out, const BingxParams& params) const {
    VORN_TRY(value, params.required_any({"product_symbol", "symbol"}));
    VORN_TRY(symbol, exchange_symbol(value));
    out.emplace_back("symbol", std::move(symbol));
    return {};
}

http::HttpRequest BingxClient::build_request(HttpMethod method, std::string path, Params params, bool signed_request,
                                             const HeaderList& headers, std::optional<json::Value> body) const {
    std::stable_sort(params.begin(), params.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    http::HttpRequest request(method, base_url_, std::move(path));
    for (const auto& [name, value] : headers) request.set_header(name, value);
    if (!body || signed_request) request.query_pairs = std::move(params);
    if (body) request.set_json(std::move(*body));
    return request;
}

BingxClient::Served BingxClient::request(HttpMethod method, std::string path, Params params, bool signed_request,
                                         HeaderList headers, std::optional<json::Value> body) const {
    auto built = build_request(method, std::move(path), std::move(params), signed_request, headers, std::move(body));
    co_return co_await http_.execute(std::move(built), signed_request);
}

boost::asio::awaitable<Result<http::HttpResponse>> BingxClient::request_raw(HttpMethod method, std::string path,
                                                                            Params params, bool signed_request,
                                                                            HeaderList headers,
                                                                            std::optional<json::Value> body) const {
    auto built = build_request(method, std::move(path), std::move(params), signed_request, headers, std::move(body));
    co_return co_await http_.execute_raw(std::move(built), signed_request);
}

Result<http::HttpResponse> BingxClient::request_raw_blocking(BingxClient self, HttpMethod method, std::string path,
                                                             Params params, bool signed_request, HeaderList headers,
                                                             std::optional<json::Value> body) {
    auto run = [](BingxClient client, HttpMethod m, std::string p, Params q, bool s, HeaderList h,
                  std::optional<json::Value> b) -> boost::asio::awaitable<Result<http::HttpResponse>> {
        co_return co_await client.request_raw(m, std::move(p), std::move(q), s, std::move(h), std::move(b));
    };
    const void* affinity = self.affinity();
    return http::block_on(run(std::move(self), method, std::move(path), std::move(params), signed_request,
                              std::move(headers), std::move(body)),
                          affinity);
}

BingxClient::Served BingxClient::public_get(std::string path, Params params) const {
    co_return co_await send(BingxCall::public_get(path, std::move(params)));
}

BingxClient::Served BingxClient::private_get(std::string path, Params params) const {
    co_return co_await request(HttpMethod::Get, std::move(path), std::move(params), true, {}, std::nullopt);
}

BingxClient::Served BingxClient::private_post(std::string path, Params params) const {
    co_return co_await request(HttpMethod::Post, std::move(path), std::move(params), true, {}, std::nullopt);
}

BingxClient::Served BingxClient::private_delete(std::string path, Params params) const {
    co_return co_await request(HttpMethod::Delete, std::move(path), std::move(params), true, {}, std::nullopt);
}

BingxClient::Served BingxClient::send(BingxCall call) const {
    if (!call.base_url) {
        co_return co_await request(call.method, std::move(call.path), std::move(call.params), call.is_signed,
                                   std::move(call.headers), std::move(call.body));
    }
    // Another host (the analytics data service): the same request on a
    // client copy that points there.
    BingxClient other = *this;
    other.base_url_ = std::move(*call.base_url);
    co_return co_await other.request(call.method, std::move(call.path), std::move(call.params), call.is_signed,
                                     std::move(call.headers), std::move(call.body));
}

}  // namespace vorn::exchanges::bingx
