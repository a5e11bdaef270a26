#include "kit/exchange_http_client.hpp"

namespace vorn::exchange {

Result<json::Value> JsonResponseValidator::validate(const HttpResponse& response) const {
    VORN_TRY_VOID(response.ensure_success());
    return response.json();
}

Result<ExchangeHttpClient> ExchangeHttpClient::create(std::chrono::nanoseconds total_timeout) {
    VORN_TRY(http, http::AsyncHttpClient::create(total_timeout));
    return ExchangeHttpClient(std::move(http), std::make_shared<JsonResponseValidator>());
}

namespace {

// Coroutines take everything by value: the caller's client may be gone by the
// time they first run.
boost::asio::awaitable<Result<HttpResponse>> run_raw(http::AsyncHttpClient http,
                                                     std::shared_ptr<const RequestSigner> signer,
                                                     HttpRequest request, bool signed_request) {
    if (signed_request) {
        if (!signer) co_return fail_message("signed request requires credentials");
        auto now = unix_timestamp_ms();
        if (!now) co_return fail(std::move(now.error()));
        auto signed_ok = signer->sign(request, *now);
        if (!signed_ok) co_return fail(std::move(signed_ok.error()));
    }
    co_return co_await http.execute(std::move(request));
}

boost::asio::awaitable<Result<ValidatedResponse>> run_validated(http::AsyncHttpClient http,
                                                                std::shared_ptr<const RequestSigner> signer,
                                                                std::shared_ptr<const ResponseValidator> validator,
                                                                HttpRequest request, bool signed_request) {
    auto response = co_await run_raw(std::move(http), std::move(signer), std::move(request), signed_request);
    if (!response) co_return fail(std::move(response.error()));
    auto data = validator->validate(*response);
    if (!data) co_return fail(std::move(data.error()));
    co_return ValidatedResponse{response->status, std::move(response->headers), std::move(*data)};
}

}  // namespace

boost::asio::awaitable<Result<HttpResponse>> ExchangeHttpClient::execute_raw(HttpRequest request,
                                                                             bool signed_request) const {
    return run_raw(http_, signer_, std::move(request), signed_request);
}

boost::asio::awaitable<Result<ValidatedResponse>> ExchangeHttpClient::execute(HttpRequest request,
                                                                              bool signed_request) const {
    return run_validated(http_, signer_, validator_, std::move(request), signed_request);
}

const std::array<std::string_view, kExchangeCount>& exchange_names() noexcept {
    static constexpr auto names = [] {
        std::array<std::string_view, kExchangeCount> out{};
        for (std::size_t i = 0; i < kExchangeCount; ++i) out[i] = kExchanges[i].name;
        return out;
    }();
    return names;
}

std::string_view as_str(Exchange e) noexcept { return info(e).name; }

}  // namespace vorn::exchange
