#include "exchanges/mexc/client.hpp"

#include <algorithm>
#include <limits>

#include "error/text.hpp"
#include "exchanges/mexc/signing.hpp"
#include "http/runtime.hpp"

namespace vorn::exchanges::mexc {

namespace {

constexpr std::string_view kJsonType = "application/json";

class MexcResponseValidator final : public exchange::ResponseValidator {
public:
    Result<json::Value> validate(const http::HttpResponse& response) const override {
        return signing::validate_response(response);
    }
};

// A JSON number within 64 unsigned bits, or a string of digits with an
// optional leading "+".
std::optional<std::uint64_t> server_time(const json::Value& document) {
    const json::Object* object = document.if_object();
    const json::Value* member = object ? object->find("serverTime") : nullptr;
    if (!member) return std::nullopt;
    if (const std::string* text = member->if_string()) return params::parse_unsigned(*text);
    if (member->is_number()) {
        const std::string& text = member->number_text();
        if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
        return params::parse_unsigned(text);
    }
    return std::nullopt;
}

}  // namespace

MexcClient::MexcClient(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                       std::string spot_base_url, std::string contract_base_url, exchange::ExchangeHttpClient http)
    : spot_base_url_(std::move(spot_base_url)),
      contract_base_url_(std::move(contract_base_url)),
      api_key_(std::move(api_key)),
      api_secret_(std::move(api_secret)),
      http_(std::move(http)),
      spot_time_offset_(std::make_shared<TimeOffset>()) {
    http_.set_validator(std::make_shared<MexcResponseValidator>());
}

Result<MexcClient> MexcClient::with_base_urls(std::optional<std::string> api_key,
                                              std::optional<std::string> api_secret,
                                              std::chrono::nanoseconds timeout, std::string spot_base_url,
                                              std::string contract_base_url) {
    VORN_TRY(http, exchange::ExchangeHttpClient::create(timeout));
    return MexcClient(std::move(api_key), std::move(api_secret), std::move(spot_base_url),
                      std::move(contract_base_url), std::move(http));
}

Result<MexcClient> MexcClient::create(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                      std::chrono::nanoseconds timeout) {
    return with_base_urls(std::move(api_key), std::move(api_secret), timeout, std::string(kSpotBaseUrl),
                          std::string(kContractBaseUrl));
}

Result<MexcClient> MexcClient::public_client(std::chrono::nanoseconds timeout) {
    return create(std::nullopt, std::nullopt, timeout);
}

Result<std::pair<std::string_view, std::string_view>> MexcClient::credentials() const {
    if (!api_key_ || !api_secret_) return fail_message("Signed MEXC requests require api_key and api_secret.");
    return std::pair<std::string_view, std::string_view>(*api_key_, *api_secret_);
}

Result<http::HttpRequest> MexcClient::build_request(HttpMethod method, bool spot, std::string path, Params params,
                                                    std::optional<std::string> body, bool signed_request,
                                                    std::uint64_t timestamp_ms) const {
    http::HttpRequest request(method, spot ? spot_base_url_ : contract_base_url_, std::move(path));
    request.set_header("Content-Type", std::string(kJsonType));
    if (spot) {
        if (signed_request) {
            VORN_TRY(creds, credentials());
            const bool has_timestamp =
                std::any_of(params.begin(), params.end(), [](const auto& p) { return p.first == "timestamp"; });
            if (!has_timestamp) params.emplace_back("timestamp", std::to_string(timestamp_ms));
            VORN_TRY(signature, signing::spot_signature(creds.second, signing::encode_params(params)));
            params.emplace_back("signature", std::move(signature));
            request.set_header("X-MEXC-APIKEY", std::string(creds.first));
        }
        request.query_pairs = std::move(params);
        return request;
    }
    const bool body_method = method != HttpMethod::Delete && method != HttpMethod::Get;
    if (!signed_request) {
        request.query_pairs = std::move(params);
        if (body_method && body) request.set_raw(std::move(*body));
        return request;
    }
    VORN_TRY(creds, credentials());
    const std::string request_time = std::to_string(timestamp_ms);
    std::string parameter_text;
    if (body_method) {
        if (body) {
            if (std::string reason = http::utf8_error(*body); !reason.empty()) return fail_message(std::move(reason));
            parameter_text = *body;
        }
    } else {
        std::stable_sort(params.begin(), params.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        parameter_text = signing::encode_params(params);
    }
    VORN_TRY(signature, signing::contract_signature(creds.first, creds.second, request_time, parameter_text));
    request.set_header("ApiKey", std::string(creds.first));
    request.set_header("Request-Time", request_time);
    request.set_header("Signature", std::move(signature));
    if (body_method) {
        if (body) request.set_raw(std::move(*body));
    } else {
        request.query_pairs = std::move(params);
    }
    return request;
}

boost::asio::awaitable<Result<std::uint64_t>> MexcClient::timestamp(bool spot, bool signed_request) const {
    if (!spot || !signed_request) co_return exchange::unix_timestamp_ms();
    bool known = false;
    {
        std::lock_guard lock(spot_time_offset_->mutex);
        known = spot_time_offset_->offset.has_value();
    }
    if (!known) VORN_CO_TRY_VOID(co_await sync_spot_server_time());
    VORN_CO_TRY(now, exchange::unix_timestamp_ms());
    co_return adjust_spot_timestamp(now);
}

boost::asio::awaitable<Status> MexcClient::sync_spot_server_time() const {
    VORN_CO_TRY(t0, exchange::unix_timestamp_ms());
    http::HttpRequest request(HttpMethod::Get, spot_base_url_, "/api/v3/time");
    VORN_CO_TRY(response, co_await http_.http().execute(std::move(request)));
    VORN_CO_TRY(t1, exchange::unix_timestamp_ms());
    VORN_CO_TRY(document, response.json());
    const auto server = server_time(document);
    if (!server) {
        co_return fail(VornError::decode(fill("MEXC server time response did not include serverTime: {}",
                                              document.dump())));
    }
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t sum = t0 > max - t1 ? max : t0 + t1;
    const std::uint64_t midpoint = sum / 2;
    const auto offset = static_cast<std::int64_t>(*server - midpoint);
    std::lock_guard lock(spot_time_offset_->mutex);
    spot_time_offset_->offset = offset;
    co_return Status{};
}

Result<std::uint64_t> MexcClient::adjust_spot_timestamp(std::uint64_t now_ms) const {
    std::int64_t offset = 0;
    {
        std::lock_guard lock(spot_time_offset_->mutex);
        offset = spot_time_offset_->offset.value_or(0);
    }
    const auto value = static_cast<std::int64_t>(static_cast<std::uint64_t>(now_ms) + static_cast<std::uint64_t>(offset));
    if (value < 0) return fail(VornError::runtime("out of range integral type conversion attempted"));
    return static_cast<std::uint64_t>(value);
}

boost::asio::awaitable<Result<http::HttpResponse>> MexcClient::request_raw(HttpMethod method, bool spot,
                                                                           std::string path, Params params,
                                                                           std::optional<std::string> body,
                                                                           bool signed_request) const {
    VORN_CO_TRY(timestamp_ms, co_await timestamp(spot, signed_request));
    VORN_CO_TRY(request, build_request(method, spot, std::move(path), std::move(params), std::move(body),
                                       signed_request, timestamp_ms));
    co_return co_await http_.execute_raw(std::move(request), false);
}

Served MexcClient::request(HttpMethod method, bool spot, std::string path, Params params,
                           std::optional<std::string> body, bool signed_request) const {
    VORN_CO_TRY(timestamp_ms, co_await timestamp(spot, signed_request));
    VORN_CO_TRY(request, build_request(method, spot, std::move(path), std::move(params), std::move(body),
                                       signed_request, timestamp_ms));
    co_return co_await http_.execute(std::move(request), false);
}

Result<http::HttpResponse> MexcClient::request_raw_blocking(MexcClient self, HttpMethod method, bool spot,
                                                            std::string path, Params params,
                                                            std::optional<std::string> body, bool signed_request) {
    auto run = [](MexcClient client, HttpMethod m, bool s, std::string p, Params q, std::optional<std::string> b,
                  bool sig) -> boost::asio::awaitable<Result<http::HttpResponse>> {
        co_return co_await client.request_raw(m, s, std::move(p), std::move(q), std::move(b), sig);
    };
    const void* affinity = self.affinity();
    return http::block_on(
        run(std::move(self), method, spot, std::move(path), std::move(params), std::move(body), signed_request),
        affinity);
}

Served MexcClient::contract_get(std::string path, Params params) const {
    return request(HttpMethod::Get, false, std::move(path), std::move(params), std::nullopt, true);
}

Served MexcClient::spot_private(HttpMethod method, std::string path, Params params) const {
    return request(method, true, std::move(path), std::move(params), std::nullopt, true);
}

Served MexcClient::contract_post_json(std::string path, json::Value body) const {
    return request(HttpMethod::Post, false, std::move(path), Params{}, body.dump(), true);
}

}  // namespace vorn::exchanges::mexc
