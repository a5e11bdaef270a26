#include "exchanges/bitget/client.hpp"

#include "error/text.hpp"
#include "http/runtime.hpp"

namespace vorn::exchanges::bitget {

BitgetClient::BitgetClient(std::string base_url, std::optional<std::string> api_key,
                           std::optional<std::string> api_secret, std::optional<std::string> passphrase,
                           exchange::ExchangeHttpClient http)
    : base_url_(std::move(base_url)),
      api_key_(std::move(api_key)),
      api_secret_(std::move(api_secret)),
      passphrase_(std::move(passphrase)),
      http_(std::move(http)) {
    http_.set_validator(std::make_shared<BitgetResponseValidator>());
    if (api_key_ && api_secret_ && passphrase_) {
        signer_ = std::make_shared<BitgetSigner>(*api_key_, *api_secret_, *passphrase_);
    }
}

Result<BitgetClient> BitgetClient::with_base_url(std::optional<std::string> api_key,
                                                 std::optional<std::string> api_secret,
                                                 std::optional<std::string> passphrase,
                                                 std::chrono::nanoseconds timeout, std::string base_url) {
    VORN_TRY(http, exchange::ExchangeHttpClient::create(timeout));
    return BitgetClient(std::move(base_url), std::move(api_key), std::move(api_secret), std::move(passphrase),
                        std::move(http));
}

Result<BitgetClient> BitgetClient::create(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                          std::optional<std::string> passphrase, std::chrono::nanoseconds timeout) {
    return with_base_url(std::move(api_key), std::move(api_secret), std::move(passphrase), timeout,
                         std::string(kDefaultBaseUrl));
}

Result<BitgetClient> BitgetClient::public_client(std::chrono::nanoseconds timeout) {
    return create(std::nullopt, std::nullopt, std::nullopt, timeout);
}

Result<BitgetClient::Credentials> BitgetClient::credentials() const {
    if (!api_key_ || !api_secret_ || !passphrase_) return fail_message(std::string(kCredentialsMessage));
    return Credentials{*api_key_, *api_secret_, *passphrase_};
}

Result<http::HttpRequest> BitgetClient::build_request(HttpMethod method, std::string path, Params params,
                                                      std::optional<std::string> body, bool signed_request,
                                                      std::uint64_t timestamp_ms) const {
    // A body that would not be sent must not be signed either.
    if (body && (method == HttpMethod::Get || method == HttpMethod::Delete)) {
        return fail_message(fill("Bitget {} requests cannot carry a body; pass params instead.",
                                 http::method_name(method)));
    }
    http::HttpRequest request(method, base_url_, std::move(path));
    request.set_header("Content-Type", "application/json");
    request.set_header("locale", "en-US");
    request.query_pairs = std::move(params);
    if (body) request.set_raw(std::move(*body));
    if (!signed_request) return request;
    VORN_TRY_VOID(credentials());
    VORN_TRY_VOID(signer_->sign(request, timestamp_ms));
    return request;
}

boost::asio::awaitable<Result<http::HttpResponse>> BitgetClient::request_raw(HttpMethod method, std::string path,
                                                                             Params params,
                                                                             std::optional<std::string> body,
                                                                             bool signed_request) const {
    VORN_CO_TRY(ts, exchange::unix_timestamp_ms());
    VORN_CO_TRY(request, build_request(method, std::move(path), std::move(params), std::move(body), signed_request, ts));
    co_return co_await http_.execute_raw(std::move(request), false);
}

BitgetClient::Served BitgetClient::request(HttpMethod method, std::string path, Params params,
                                           std::optional<std::string> body, bool signed_request) const {
    VORN_CO_TRY(ts, exchange::unix_timestamp_ms());
    VORN_CO_TRY(request, build_request(method, std::move(path), std::move(params), std::move(body), signed_request, ts));
    co_return co_await http_.execute(std::move(request), false);
}

Result<http::HttpResponse> BitgetClient::request_raw_blocking(BitgetClient self, HttpMethod method, std::string path,
                                                              Params params, std::optional<std::string> body,
                                                              bool signed_request) {
    auto run = [](BitgetClient client, HttpMethod m, std::string p, Params q, std::optional<std::string> b,
                  bool s) -> boost::asio::awaitable<Result<http::HttpResponse>> {
        co_return co_await client.request_raw(m, std::move(p), std::move(q), std::move(b), s);
    };
    const void* affinity = self.affinity();
    return http::block_on(run(std::move(self), method, std::move(path), std::move(params), std::move(body),
                              signed_request),
                          affinity);
}

BitgetClient::Served BitgetClient::public_get(std::string path, Params params) const {
    co_return co_await request(HttpMethod::Get, std::move(path), std::move(params), std::nullopt, false);
}

BitgetClient::Served BitgetClient::get_private(std::string path, Params params) const {
    co_return co_await request(HttpMethod::Get, std::move(path), std::move(params), std::nullopt, true);
}

BitgetClient::Served BitgetClient::post_private(std::string path, json::Value body) const {
    std::string text = body.dump();
    co_return co_await request(HttpMethod::Post, std::move(path), {}, std::move(text), true);
}

BitgetClient::Served BitgetClient::send(BitgetCall call) const {
    co_return co_await request(call.method, std::move(call.path), std::move(call.query), std::move(call.body),
                               !call.is_public);
}

}  // namespace vorn::exchanges::bitget
