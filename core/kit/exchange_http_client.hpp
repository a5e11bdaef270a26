#pragma once
// The request executor shared by exchanges whose signing and response
// checking follow one pattern: sign the finished request in place with the
// current time, send it, let the exchange's validator turn the response into
// JSON data or an error.

#include <array>
#include <memory>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "http/client.hpp"
#include "http/message.hpp"
#include "json/value.hpp"
#include "registry/exchanges.hpp"
#include "time/time.hpp"

namespace vorn::exchange {

using http::HttpRequest;
using http::HttpResponse;

class RequestSigner {
public:
    virtual ~RequestSigner() = default;
    // Adds the exchange's authentication to the request in place.
    virtual Status sign(HttpRequest& request, std::uint64_t timestamp_ms) const = 0;
};

class ResponseValidator {
public:
    virtual ~ResponseValidator() = default;
    virtual Result<json::Value> validate(const HttpResponse& response) const = 0;
};

// ensure_success, then the body as JSON.
class JsonResponseValidator final : public ResponseValidator {
public:
    Result<json::Value> validate(const HttpResponse& response) const override;
};

struct ValidatedResponse {
    std::uint16_t status = 0;
    http::HeaderMap headers;
    json::Value data;
};

class ExchangeHttpClient {
public:
    static Result<ExchangeHttpClient> create(std::chrono::nanoseconds total_timeout);

    void set_validator(std::shared_ptr<const ResponseValidator> v) { validator_ = std::move(v); }
    void set_signer(std::shared_ptr<const RequestSigner> s) { signer_ = std::move(s); }
    bool has_signer() const noexcept { return signer_ != nullptr; }
    const http::AsyncHttpClient& http() const noexcept { return http_; }
    const void* affinity() const noexcept { return http_.affinity(); }

    boost::asio::awaitable<Result<HttpResponse>> execute_raw(HttpRequest request, bool signed_request) const;
    boost::asio::awaitable<Result<ValidatedResponse>> execute(HttpRequest request, bool signed_request) const;

private:
    ExchangeHttpClient(http::AsyncHttpClient http, std::shared_ptr<const ResponseValidator> v)
        : http_(std::move(http)), validator_(std::move(v)) {}
    http::AsyncHttpClient http_;
    std::shared_ptr<const ResponseValidator> validator_;
    std::shared_ptr<const RequestSigner> signer_;
};

// Exchange and kExchangeCount come from registry/exchanges.hpp.
std::string_view as_str(Exchange e) noexcept;
const std::array<std::string_view, kExchangeCount>& exchange_names() noexcept;

// Whole milliseconds since 1970-01-01T00:00:00Z from the wall clock (the
// clock lives in time/; this is the name the exchange code calls it by).
inline Result<std::uint64_t> unix_timestamp_ms() { return vorn::time::generate_timestamp_ms(); }

}  // namespace vorn::exchange
