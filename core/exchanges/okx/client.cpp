#include "exchanges/okx/client.hpp"

#include "http/runtime.hpp"

namespace vorn::exchanges::okx {

Result<OkxClient> OkxClient::with_base_url(std::optional<std::string> api_key, std::optional<std::string> secret_key,
                                           std::optional<std::string> passphrase, std::string flag,
                                           std::chrono::nanoseconds timeout, std::string base_url) {
    VORN_TRY(http, exchange::ExchangeHttpClient::create(timeout));
    // Always a signer: without credentials it reports OKX's own text.
    auto signer = std::make_shared<const signing::OkxSigner>(std::move(api_key), std::move(secret_key),
                                                             std::move(passphrase));
    http.set_signer(signer);
    http.set_validator(std::make_shared<const signing::OkxResponseValidator>());
    return OkxClient(std::move(base_url), std::move(flag), std::move(signer), std::move(http));
}

Result<OkxClient> OkxClient::create(std::optional<std::string> api_key, std::optional<std::string> secret_key,
                                    std::optional<std::string> passphrase, std::string flag,
                                    std::chrono::nanoseconds timeout) {
    return with_base_url(std::move(api_key), std::move(secret_key), std::move(passphrase), std::move(flag), timeout,
                         std::string(kDefaultBaseUrl));
}

Result<OkxClient> OkxClient::public_client(std::chrono::nanoseconds timeout) {
    return create(std::nullopt, std::nullopt, std::nullopt, "0", timeout);
}

Status OkxClient::push_inst_id(Params& query, const OkxParams& params, std::string_view name) const {
    auto value = params.get(name);
    if (!value) return {};
    VORN_TRY(id, exchange_symbol(*value));
    query.emplace_back("instId", std::move(id));
    return {};
}

Status OkxClient::insert_inst_id(json::Value& body, const OkxParams& params, std::string_view name) const {
    auto value = params.get(name);
    if (!value) return {};
    VORN_TRY(id, exchange_symbol(*value));
    body.as_object().insert_or_assign("instId", json::Value(std::move(id)));
    return {};
}

Status OkxClient::push_required_inst_id(Params& query, const OkxParams& params) const {
    if (!params.has("product_symbol")) return fail(exchange::missing_parameter("product_symbol"));
    return push_inst_id(query, params, "product_symbol");
}

Status OkxClient::insert_required_inst_id(json::Value& body, const OkxParams& params) const {
    if (!params.has("product_symbol")) return fail(exchange::missing_parameter("product_symbol"));
    return insert_inst_id(body, params, "product_symbol");
}

Status OkxClient::algo_inst_id(json::Value& body, const OkxParams& params) const {
    auto value = params.get("product_symbol");
    if (!value) value = params.get("instId");
    if (!value) return fail_message("product_symbol or instId is required");
    VORN_TRY(id, exchange_symbol(*value));
    body.as_object().insert_or_assign("instId", json::Value(std::move(id)));
    return {};
}

Result<http::HttpRequest> OkxClient::unsigned_request(HttpMethod method, std::string path, Params query,
                                                      std::optional<std::string> body) const {
    if (method != HttpMethod::Get && method != HttpMethod::Post) {
        return fail_message("unsupported OKX HTTP method: " + std::string(http::method_name(method)));
    }
    std::string request_path = std::move(path);
    if (method == HttpMethod::Get) {
        std::string q = signing::query_text(query);
        if (!q.empty()) {
            request_path.push_back('?');
            request_path += q;
        }
    }
    http::HttpRequest request(method, base_url_, std::move(request_path));
    if (method == HttpMethod::Post) request.set_raw(body ? std::move(*body) : std::string());
    request.set_header("Content-Type", "application/json");
    request.set_header("x-simulated-trading", flag_);
    return request;
}

Result<http::HttpRequest> OkxClient::build_request(HttpMethod method, std::string path, Params query,
                                                   std::optional<std::string> body, bool signed_request,
                                                   std::string_view timestamp) const {
    VORN_TRY(request, unsigned_request(method, std::move(path), std::move(query), std::move(body)));
    if (signed_request) VORN_TRY_VOID(signer_->sign_at(request, timestamp));
    return request;
}

// The transport signs (with the current time) and, for `request`, checks
// the answer; nothing is sent when building fails.
boost::asio::awaitable<Result<http::HttpResponse>> OkxClient::request_raw(HttpMethod method, std::string path,
                                                                          Params query, std::optional<std::string> body,
                                                                          bool signed_request) const {
    VORN_CO_TRY(built, unsigned_request(method, std::move(path), std::move(query), std::move(body)));
    co_return co_await http_.execute_raw(std::move(built), signed_request);
}

boost::asio::awaitable<Result<ValidatedResponse>> OkxClient::request(HttpMethod method, std::string path,
                                                                     Params query, std::optional<std::string> body,
                                                                     bool signed_request) const {
    VORN_CO_TRY(built, unsigned_request(method, std::move(path), std::move(query), std::move(body)));
    co_return co_await http_.execute(std::move(built), signed_request);
}

Result<http::HttpResponse> OkxClient::request_raw_blocking(OkxClient self, HttpMethod method, std::string path,
                                                           Params query, std::optional<std::string> body,
                                                           bool signed_request) {
    auto run = [](OkxClient client, HttpMethod m, std::string p, Params q, std::optional<std::string> b,
                  bool s) -> boost::asio::awaitable<Result<http::HttpResponse>> {
        co_return co_await client.request_raw(m, std::move(p), std::move(q), std::move(b), s);
    };
    const void* affinity = self.affinity();
    return http::block_on(run(std::move(self), method, std::move(path), std::move(query), std::move(body),
                              signed_request),
                          affinity);
}

boost::asio::awaitable<Result<ValidatedResponse>> OkxClient::get_request(std::string path, Params query) const {
    co_return co_await request(HttpMethod::Get, std::move(path), std::move(query), std::nullopt, true);
}

boost::asio::awaitable<Result<ValidatedResponse>> OkxClient::post_request(std::string path, json::Value body) const {
    co_return co_await request(HttpMethod::Post, std::move(path), {}, body.dump(), true);
}

boost::asio::awaitable<Result<ValidatedResponse>> OkxClient::send(OkxCall call) const {
    if (call.method == HttpMethod::Get) {
        co_return co_await request(HttpMethod::Get, std::move(call.path), std::move(call.query), std::nullopt,
                                   !call.is_public);
    }
    co_return co_await request(call.method, std::move(call.path), {}, call.body.dump(), !call.is_public);
}

}  // namespace vorn::exchanges::okx
