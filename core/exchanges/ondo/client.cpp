#include "exchanges/ondo/client.hpp"

#include "error/text.hpp"
#include "exchanges/ondo/signing.hpp"
#include "http/runtime.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::ondo {

namespace {

constexpr std::string_view kExchange = "ondo";

// BASE-QUOTE-SWAP read as the perpetual BASE-QUOTE.P; nothing else is guessed.
std::optional<std::string> swap_symbol(std::string_view symbol) {
    const std::size_t first = symbol.find('-');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = symbol.find('-', first + 1);
    if (second == std::string_view::npos || symbol.find('-', second + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view base = symbol.substr(0, first);
    const std::string_view quote = symbol.substr(first + 1, second - first - 1);
    if (base.empty() || quote.empty() || symbol.substr(second + 1) != "SWAP") return std::nullopt;
    return concat(base, "-", quote, ".P");
}

}  // namespace

namespace client {

Result<std::optional<std::string>> non_empty_optional(std::optional<std::string> value, std::string_view label) {
    if (!value) return std::optional<std::string>();
    const std::string_view trimmed = text::trim(*value);
    if (trimmed.empty()) return fail_message(fill("{} must not be empty", label));
    return std::optional<std::string>(std::string(trimmed));
}

std::string encode_params(const Params& pairs) { return url::form_encode_pairs(pairs); }

std::optional<std::int64_t> timestamp_rejection_offset(const http::HttpResponse& response) {
    if (response.status != 401) return std::nullopt;
    auto data = json::parse_raw(response.body);
    if (!data) return std::nullopt;
    const json::Value* code = data->get("error_code");
    const json::Value* error = data->get("error");
    if (!code || !code->is_string() || code->as_string() != "timestamp_too_far") return std::nullopt;
    if (!error || !error->is_string()) return std::nullopt;
    auto now = exchange::unix_timestamp_ms();
    if (!now) return std::nullopt;
    return signing::server_clock_offset_ms(error->as_string(), *now);
}

Status validate_ondo_response(const json::Value& data) {
    const json::Value* success = data.get("success");
    if (!success || !success->is_bool() || success->as_bool()) return {};
    const json::Value* code = data.get("error_code");
    const json::Value* error = data.get("error");
    return fail(VornError::runtime(fill("Ondo {}: {}", code && code->is_string() ? code->as_string() : "unknown_error",
                                        error && error->is_string() ? error->as_string() : "Ondo request failed")));
}

}  // namespace client

Result<OndoClient> OndoClient::with_base_url(std::optional<std::string> api_key_id,
                                             std::optional<std::string> api_secret, std::chrono::nanoseconds timeout,
                                             std::string base_url) {
    VORN_TRY(key_id, client::non_empty_optional(std::move(api_key_id), "Ondo API key ID"));
    VORN_TRY(secret, client::non_empty_optional(std::move(api_secret), "Ondo API secret"));
    if (key_id.has_value() != secret.has_value()) {
        return fail_message("Ondo api_key_id and api_secret must be provided together.");
    }
    std::string_view url = text::trim(base_url);
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    if (!url.starts_with("https://") && !url.starts_with("http://")) {
        return fail_message("Ondo REST base URL must use http:// or https://");
    }
    std::string stored(url);
    VORN_TRY(http, http::AsyncHttpClient::create(timeout));
    std::optional<crypto::HmacSha256Key> key;
    if (secret) {
        key.emplace(std::string_view(*secret));
        crypto::secure_wipe({reinterpret_cast<std::uint8_t*>(secret->data()), secret->size()});
    }
    return OndoClient(std::move(stored), std::move(key_id), std::move(key), std::move(http));
}

Result<OndoClient> OndoClient::create(std::optional<std::string> api_key_id, std::optional<std::string> api_secret,
                                      std::chrono::nanoseconds timeout) {
    return with_base_url(std::move(api_key_id), std::move(api_secret), timeout, std::string(kDefaultBaseUrl));
}

Result<OndoClient> OndoClient::public_client(std::chrono::nanoseconds timeout) {
    return create(std::nullopt, std::nullopt, timeout);
}

// ---- symbols ----

Result<std::string> OndoClient::exchange_symbol(std::string_view symbol) const {
    if (symbol.ends_with("-SPOT")) return fail_message("Ondo -SPOT symbols are only valid for get_spot_* endpoints");
    if (symbol.ends_with(".P")) return std::string(symbol);
    if (const auto* table = product_table_.get()) {
        if (auto mapped = exchange::table_exchange_symbol(*table, kExchange, symbol)) return std::move(*mapped);
    }
    if (auto perpetual = swap_symbol(symbol)) return std::move(*perpetual);
    return fail_message(fill("invalid Ondo product symbol: {}", symbol));
}

Result<Params> OndoClient::normalize_market_query(Params params) const {
    for (auto& [name, value] : params) {
        if (name != "market") continue;
        VORN_TRY(mapped, exchange_symbol(value));
        value = std::move(mapped);
    }
    return params;
}

Status OndoClient::normalize_market_body(json::Value& body) const {
    json::Object* object = body.if_object();
    if (!object) return {};
    if (json::Value* market = object->find("market"); market && market->is_string()) {
        VORN_TRY(mapped, exchange_symbol(market->as_string()));
        market->as_string() = std::move(mapped);
    }
    if (json::Value* orders = object->find("orders")) {
        if (json::Array* items = orders->if_array()) {
            for (auto& item : *items) VORN_TRY_VOID(normalize_market_body(item));
        }
    }
    return {};
}

Result<std::string> OndoClient::required_market(const OndoParams& params) const {
    for (std::string_view name : {"product_symbol", "market", "symbol"}) {
        if (auto value = params.get(name)) return exchange_symbol(*value);
    }
    return fail_message("missing required parameter: market or product_symbol");
}

Result<Params> OndoClient::market_query(const OndoParams& params, Names extra) const {
    VORN_TRY_VOID(params.ensure_allowed({"market", "product_symbol"}, extra));
    VORN_TRY(market, required_market(params));
    Params query;
    query.emplace_back("market", std::move(market));
    for (const auto& pair : params.pairs()) {
        if (params::listed(extra, pair.first)) query.push_back(pair);
    }
    return query;
}

// ---- transport ----

Result<http::HttpRequest> OndoClient::build_request(HttpMethod method, std::string_view path, const Params& params,
                                                    const std::optional<std::string>& body, bool signed_request,
                                                    const HeaderMap& headers, std::string_view timestamp) const {
    std::string request_path(path);
    if (!params.empty()) {
        request_path.push_back('?');
        request_path += client::encode_params(params);
    }
    const bool has_body = body && !body->empty();
    std::optional<std::string> signature;
    if (signed_request) {
        if (!api_key_id_ || !key_) return fail_message("Signed Ondo requests require api_key_id and api_secret.");
        VORN_TRY(sign, signing::rest_signature(*key_, timestamp, method, request_path,
                                               has_body ? std::optional<std::string_view>(*body) : std::nullopt));
        signature = std::move(sign);
    }
    http::HttpRequest request(method, base_url_, std::move(request_path));
    request.set_header("Accept", "application/json");
    request.set_header("Content-Type", "application/json");
    for (const auto& [name, value] : headers) request.set_header(name, value);
    if (has_body) request.set_raw(*body);
    if (signature) {
        request.set_header("ONDO-KEY-ID", *api_key_id_);
        request.set_header("ONDO-TIMESTAMP", std::string(timestamp));
        request.set_header("ONDO-SIGN", std::move(*signature));
    }
    return request;
}

boost::asio::awaitable<Result<http::HttpResponse>> OndoClient::request_raw(HttpMethod method, std::string path,
                                                                           Params params,
                                                                           std::optional<std::string> body,
                                                                           bool signed_request,
                                                                           HeaderMap headers) const {
    VORN_CO_TRY(timestamp, signing::adjusted_timestamp_ms(offset_->load(std::memory_order_relaxed)));
    VORN_CO_TRY(request, build_request(method, path, params, body, signed_request, headers, timestamp));
    VORN_CO_TRY(response, co_await http_.execute(std::move(request)));
    if (!signed_request) co_return response;
    const auto offset = client::timestamp_rejection_offset(response);
    if (!offset) co_return response;
    offset_->store(*offset, std::memory_order_relaxed);
    VORN_CO_TRY(retry_timestamp, signing::adjusted_timestamp_ms(*offset));
    VORN_CO_TRY(retry, build_request(method, path, params, body, signed_request, headers, retry_timestamp));
    co_return co_await http_.execute(std::move(retry));
}

boost::asio::awaitable<Result<ValidatedResponse>> OndoClient::request(HttpMethod method, std::string path,
                                                                      Params params, std::optional<std::string> body,
                                                                      bool signed_request, HeaderMap headers) const {
    VORN_CO_TRY(response, co_await request_raw(method, std::move(path), std::move(params), std::move(body),
                                              signed_request, std::move(headers)));
    VORN_CO_TRY_VOID(response.ensure_success());
    json::Value data;
    const auto type = response.headers.find("content-type");
    if (type != response.headers.end() && type->second.starts_with("text/csv")) {
        VORN_CO_TRY(text, response.text());
        data = json::Value(std::move(text));
    } else {
        VORN_CO_TRY(parsed, response.json());
        data = std::move(parsed);
    }
    VORN_CO_TRY_VOID(client::validate_ondo_response(data));
    co_return ValidatedResponse{response.status, std::move(response.headers), std::move(data)};
}

Result<http::HttpResponse> OndoClient::request_raw_blocking(OndoClient self, HttpMethod method, std::string path,
                                                            Params params, std::optional<std::string> body,
                                                            bool signed_request, HeaderMap headers) {
    auto run = [](OndoClient client, HttpMethod m, std::string p, Params q, std::optional<std::string> b, bool s,
                  HeaderMap h) -> boost::asio::awaitable<Result<http::HttpResponse>> {
        co_return co_await client.request_raw(m, std::move(p), std::move(q), std::move(b), s, std::move(h));
    };
    const void* affinity = self.affinity();
    return http::block_on(run(std::move(self), method, std::move(path), std::move(params), std::move(body),
                              signed_request, std::move(headers)),
                          affinity);
}

// ---- request helpers ----

boost::asio::awaitable<Result<ValidatedResponse>> OndoClient::public_get(std::string path, Params params) const {
    VORN_CO_TRY(query, normalize_market_query(std::move(params)));
    co_return co_await request(HttpMethod::Get, std::move(path), std::move(query), std::nullopt, false, {});
}

boost::asio::awaitable<Result<ValidatedResponse>> OndoClient::private_get(std::string path, Params params) const {
    VORN_CO_TRY(query, normalize_market_query(std::move(params)));
    co_return co_await request(HttpMethod::Get, std::move(path), std::move(query), std::nullopt, true, {});
}

boost::asio::awaitable<Result<ValidatedResponse>> OndoClient::private_delete(std::string path, Params params) const {
    VORN_CO_TRY(query, normalize_market_query(std::move(params)));
    co_return co_await request(HttpMethod::Delete, std::move(path), std::move(query), std::nullopt, true, {});
}

boost::asio::awaitable<Result<ValidatedResponse>> OndoClient::spot_public_get(std::string path, Params params) const {
    co_return co_await request(HttpMethod::Get, std::move(path), std::move(params), std::nullopt, false, {});
}

boost::asio::awaitable<Result<ValidatedResponse>> OndoClient::empty_private_get(Params params,
                                                                                std::string path) const {
    VORN_CO_TRY_VOID(OndoParams(params).ensure_allowed({}));
    co_return co_await private_get(std::move(path), {});
}

boost::asio::awaitable<Result<ValidatedResponse>> OndoClient::body_request(HttpMethod method, std::string path,
                                                                           json::Value body,
                                                                           bool signed_request) const {
    VORN_CO_TRY_VOID(normalize_market_body(body));
    co_return co_await request(method, std::move(path), {}, body.dump(), signed_request, {});
}

boost::asio::awaitable<Result<ValidatedResponse>> OndoClient::private_post(std::string path, json::Value body) const {
    co_return co_await body_request(HttpMethod::Post, std::move(path), std::move(body), true);
}

boost::asio::awaitable<Result<ValidatedResponse>> OndoClient::private_put(std::string path, json::Value body) const {
    co_return co_await body_request(HttpMethod::Put, std::move(path), std::move(body), true);
}

boost::asio::awaitable<Result<ValidatedResponse>> OndoClient::private_delete_body(std::string path,
                                                                                  json::Value body) const {
    co_return co_await body_request(HttpMethod::Delete, std::move(path), std::move(body), true);
}

}  // namespace vorn::exchanges::ondo
