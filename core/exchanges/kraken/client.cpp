#include "exchanges/kraken/client.hpp"

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/kraken/signing.hpp"
#include "http/runtime.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kraken {

namespace {

constexpr std::string_view kAccountLogCsv = "/api/history/v3/accountlogcsv";
constexpr std::string_view kFormType = "application/x-www-form-urlencoded";
constexpr std::string_view kJsonType = "application/json";

bool ascii_contains_json(std::string_view value) {
    for (std::size_t i = 0; i + 4 <= value.size(); ++i) {
        if (text::ascii_iequals(value.substr(i, 4), "json")) return true;
    }
    return false;
}

// A JSON content type, or a body whose first non-blank byte opens an object.
bool looks_like_json(const http::HttpResponse& response) {
    if (auto it = response.headers.find("content-type"); it != response.headers.end() && ascii_contains_json(it->second)) {
        return true;
    }
    for (char c : response.body) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') continue;
        return c == '{';
    }
    return false;
}

}  // namespace

KrakenClient::KrakenClient(std::optional<std::string> spot_api_key, std::optional<std::string> spot_api_secret,
                           std::optional<std::string> futures_api_key, std::optional<std::string> futures_api_secret,
                           std::string spot_base_url, std::string futures_base_url, exchange::ExchangeHttpClient http)
    : spot_base_url_(std::move(spot_base_url)),
      futures_base_url_(std::move(futures_base_url)),
      spot_api_key_(std::move(spot_api_key)),
      spot_api_secret_(std::move(spot_api_secret)),
      futures_api_key_(std::move(futures_api_key)),
      futures_api_secret_(std::move(futures_api_secret)),
      http_(std::move(http)) {
    http_.set_validator(std::make_shared<signing::KrakenResponseValidator>());
}

Result<KrakenClient> KrakenClient::with_base_urls(std::optional<std::string> spot_api_key,
                                                  std::optional<std::string> spot_api_secret,
                                                  std::optional<std::string> futures_api_key,
                                                  std::optional<std::string> futures_api_secret,
                                                  std::chrono::nanoseconds timeout, std::string spot_base_url,
                                                  std::string futures_base_url) {
    VORN_TRY(http, exchange::ExchangeHttpClient::create(timeout));
    return KrakenClient(std::move(spot_api_key), std::move(spot_api_secret), std::move(futures_api_key),
                        std::move(futures_api_secret), std::move(spot_base_url), std::move(futures_base_url),
                        std::move(http));
}

Result<KrakenClient> KrakenClient::create(std::optional<std::string> spot_api_key,
                                          std::optional<std::string> spot_api_secret,
                                          std::optional<std::string> futures_api_key,
                                          std::optional<std::string> futures_api_secret,
                                          std::chrono::nanoseconds timeout) {
    return with_base_urls(std::move(spot_api_key), std::move(spot_api_secret), std::move(futures_api_key),
                          std::move(futures_api_secret), timeout, std::string(kSpotBaseUrl),
                          std::string(kFuturesBaseUrl));
}

Result<KrakenClient> KrakenClient::public_client(std::chrono::nanoseconds timeout) {
    return create(std::nullopt, std::nullopt, std::nullopt, std::nullopt, timeout);
}

Result<std::pair<std::string_view, std::string_view>> KrakenClient::spot_credentials() const {
    if (!spot_api_key_ || !spot_api_secret_) {
        return fail_message("Signed Kraken spot requests require spot_api_key and spot_api_secret.");
    }
    return std::pair<std::string_view, std::string_view>(*spot_api_key_, *spot_api_secret_);
}

Result<std::pair<std::string_view, std::string_view>> KrakenClient::futures_credentials() const {
    if (!futures_api_key_ || !futures_api_secret_) {
        return fail_message("Signed Kraken futures requests require futures_api_key and futures_api_secret.");
    }
    return std::pair<std::string_view, std::string_view>(*futures_api_key_, *futures_api_secret_);
}

Result<http::HttpRequest> KrakenClient::build_request(HttpMethod method, bool spot, std::string path, Params params,
                                                      std::optional<std::string> json_body, bool signed_request,
                                                      std::string_view nonce) const {
    if (method == HttpMethod::Patch) return fail_message("unsupported Kraken HTTP method: PATCH");
    std::string text = signing::encode_params(params);
    http::HttpRequest request(method, spot ? spot_base_url_ : futures_base_url_, std::string());
    request.set_header("Accept", std::string(path == kAccountLogCsv ? "text/csv" : kJsonType));

    if (!signed_request) {
        if (!text.empty()) path = concat(path, "?", text);
        request.path = std::move(path);
        if ((method == HttpMethod::Post || method == HttpMethod::Put) && json_body) {
            request.set_header("Content-Type", std::string(kJsonType));
            request.set_raw(std::move(*json_body));
        }
        return request;
    }

    request.set_header("Content-Type", std::string(kFormType));
    if (spot) {
        if (method != HttpMethod::Post) return fail_message("Signed Kraken spot requests must use POST.");
        VORN_TRY(credentials, spot_credentials());
        std::string body;
        if (!json_body) {
            // The nonce pair first; "nonce" and a decimal number encode as themselves.
            body = concat("nonce=", nonce, text.empty() ? "" : "&", text);
        } else {
            if (!params.empty()) return fail_message("Kraken JSON requests cannot also contain form parameters");
            auto parsed = json::parse_raw(*json_body);
            if (!parsed) return fail_message(std::move(parsed.error()));
            json::Object* object = parsed->if_object();
            if (!object) return fail_message("Kraken JSON body must be an object");
            auto number = exchange::parse_u64(nonce);
            if (!number) return fail_message(std::string(number.error()));
            object->insert_or_assign("nonce", json::Value::from_u64(*number));
            body = parsed->dump();
            request.set_header("Content-Type", std::string(kJsonType));
        }
        VORN_TRY(signature, signing::spot_signature(path, nonce, body, credentials.second));
        request.set_header("API-Key", std::string(credentials.first));
        request.set_header("API-Sign", std::move(signature));
        request.path = std::move(path);
        request.set_raw(std::move(body));
        return request;
    }

    VORN_TRY(credentials, futures_credentials());
    VORN_TRY(signature, signing::futures_signature(path, text, nonce, credentials.second));
    request.set_header("APIKey", std::string(credentials.first));
    request.set_header("Authent", std::move(signature));
    request.set_header("Nonce", std::string(nonce));
    if (method == HttpMethod::Post) {
        if (!text.empty()) request.set_raw(std::move(text));
    } else if (!text.empty()) {
        path = concat(path, "?", text);
    }
    request.path = std::move(path);
    return request;
}

boost::asio::awaitable<Result<http::HttpResponse>> KrakenClient::request_raw(HttpMethod method, bool spot,
                                                                             std::string path, Params params,
                                                                             std::optional<std::string> json_body,
                                                                             bool signed_request) const {
    VORN_CO_TRY(nonce, signing::next_nonce());
    const std::string nonce_text = std::to_string(nonce);
    VORN_CO_TRY(request, build_request(method, spot, std::move(path), std::move(params), std::move(json_body),
                                       signed_request, nonce_text));
    co_return co_await http_.execute_raw(std::move(request), false);
}

Served KrakenClient::request(HttpMethod method, bool spot, std::string path, Params params,
                             std::optional<std::string> json_body, bool signed_request) const {
    VORN_CO_TRY(nonce, signing::next_nonce());
    const std::string nonce_text = std::to_string(nonce);
    VORN_CO_TRY(request, build_request(method, spot, std::move(path), std::move(params), std::move(json_body),
                                       signed_request, nonce_text));
    co_return co_await http_.execute(std::move(request), false);
}

Result<http::HttpResponse> KrakenClient::request_raw_blocking(KrakenClient self, HttpMethod method, bool spot,
                                                              std::string path, Params params,
                                                              std::optional<std::string> json_body,
                                                              bool signed_request) {
    auto run = [](KrakenClient client, HttpMethod m, bool s, std::string p, Params q, std::optional<std::string> b,
                  bool sig) -> boost::asio::awaitable<Result<http::HttpResponse>> {
        co_return co_await client.request_raw(m, s, std::move(p), std::move(q), std::move(b), sig);
    };
    const void* affinity = self.affinity();
    return http::block_on(
        run(std::move(self), method, spot, std::move(path), std::move(params), std::move(json_body), signed_request),
        affinity);
}

Served KrakenClient::private_get(bool spot, std::string path, Params params) const {
    return request(HttpMethod::Get, spot, std::move(path), std::move(params), std::nullopt, true);
}

Served KrakenClient::private_post(bool spot, std::string path, Params params) const {
    return request(HttpMethod::Post, spot, std::move(path), std::move(params), std::nullopt, true);
}

boost::asio::awaitable<Result<std::string>> KrakenClient::retrieve_spot_export(std::string id) const {
    if (text::blank(id)) co_return fail(params::invalid("report id is required"));
    Params pairs;
    pairs.emplace_back("id", std::move(id));
    VORN_CO_TRY(response, co_await request_raw(HttpMethod::Post, true, "/0/private/RetrieveExport", std::move(pairs),
                                               std::nullopt, true));
    VORN_CO_TRY_VOID(response.ensure_success());
    if (looks_like_json(response)) {
        VORN_CO_TRY_VOID(signing::validate_response(response));
        co_return fail(VornError::decode("Kraken export returned JSON instead of ZIP bytes"));
    }
    if (response.body.size() >= 2 && response.body[0] == 'P' && response.body[1] == 'K') {
        co_return std::move(response.body);
    }
    co_return fail(VornError::decode("Kraken export did not return a ZIP archive"));
}

}  // namespace vorn::exchanges::kraken
