#include "exchanges/extended/client.hpp"

#include <algorithm>

#include "error/text.hpp"
#include "http/runtime.hpp"
#include "stark/field.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::extended {

namespace client {

Result<ClientConfig> validate_client_config(const std::optional<std::string>& api_key, std::string_view base_url,
                                            std::string_view user_agent) {
    ClientConfig out;
    if (api_key) {
        const std::string_view key = text::trim(*api_key);
        if (key.empty()) return fail_message("Extended API key must not be empty");
        out.api_key = std::string(key);
    }
    std::string_view url = text::trim(base_url);
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    if (!url.starts_with("https://") && !url.starts_with("http://")) {
        return fail_message("Extended REST base URL must use http:// or https://");
    }
    out.base_url = std::string(url);
    const std::string_view agent = text::trim(user_agent);
    if (agent.empty()) return fail_message("Extended User-Agent must not be empty");
    out.user_agent = std::string(agent);
    return out;
}

}  // namespace client

namespace market {

Status validate_market_path(std::string_view text) {
    const bool chars_ok = !text::blank(text) && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
    if (!chars_ok || text == "." || text == "..") return fail_message(vorn::fill("invalid Extended market path: {}", text));
    return {};
}

}  // namespace market

namespace {

ExtendedSigningDomain domain_for(std::string_view base_url) {
    ExtendedSigningDomain domain;
    if (base_url.find(kSepoliaDomain) != std::string_view::npos) domain.chain_id = "SN_SEPOLIA";
    return domain;
}

Result<exchange::ExchangeHttpClient> http_client(std::chrono::nanoseconds timeout) {
    VORN_TRY(http, exchange::ExchangeHttpClient::create(timeout));
    http.set_validator(std::make_shared<ExtendedResponseValidator>());
    return http;
}

}  // namespace

Result<ExtendedClient> ExtendedClient::with_base_url_and_stark(
    std::optional<std::string> api_key, std::optional<std::string> stark_private_key,
    std::optional<std::string> stark_public_key, std::optional<std::uint64_t> vault_number,
    std::optional<std::string> /*client_id*/, std::chrono::nanoseconds timeout, std::string base_url,
    std::string user_agent) {
    VORN_TRY(config, client::validate_client_config(api_key, base_url, user_agent));
    ExtendedSigningDomain domain = domain_for(config.base_url);
    std::optional<ExtendedSigningCredentials> stark;
    const int given = int(stark_private_key.has_value()) + int(stark_public_key.has_value()) + int(vault_number.has_value());
    if (given != 0 && given != 3) {
        return fail_message(
            "Extended order signing requires stark_private_key, stark_public_key, and vault_number together.");
    }
    if (given == 3) {
        // Parsed only to check them; the texts are kept as given. The reasons
        // never quote the key.
        auto private_key = stark::Felt::from_hex(*stark_private_key);
        if (!private_key) return fail_message(vorn::fill("invalid {}: {}", "stark_private_key", private_key.error().text()));
        const bool private_zero = private_key->is_zero();
        private_key = stark::Felt();
        auto public_key = stark::Felt::from_hex(*stark_public_key);
        if (!public_key) return fail_message(vorn::fill("invalid {}: {}", "stark_public_key", public_key.error().text()));
        if (private_zero || public_key->is_zero() || *vault_number == 0) {
            return fail_message("Extended Stark keys and vault_number must be non-zero");
        }
        stark = ExtendedSigningCredentials{std::move(*stark_private_key), std::move(*stark_public_key), *vault_number};
    }
    VORN_TRY(http, http_client(timeout));
    return ExtendedClient(std::move(config), std::move(stark), std::move(http), std::move(domain));
}

Result<ExtendedClient> ExtendedClient::with_base_url(std::optional<std::string> api_key,
                                                     std::chrono::nanoseconds timeout, std::string base_url,
                                                     std::string user_agent) {
    return with_base_url_and_stark(std::move(api_key), std::nullopt, std::nullopt, std::nullopt, std::nullopt, timeout,
                                   std::move(base_url), std::move(user_agent));
}

Result<ExtendedClient> ExtendedClient::create(std::optional<std::string> api_key, std::chrono::nanoseconds timeout) {
    return with_base_url(std::move(api_key), timeout, std::string(kDefaultBaseUrl), std::string(kDefaultUserAgent));
}

Result<ExtendedClient> ExtendedClient::public_client(std::chrono::nanoseconds timeout) {
    return create(std::nullopt, timeout);
}

// ---- symbols -----------------------------------------------------------------------

Result<std::string> ExtendedClient::exchange_symbol(std::string_view symbol) const {
    if (symbol.find('-') == std::string_view::npos || symbol.ends_with("-USD")) return std::string(symbol);
    return exchange::exchange_symbol(product_table_.get(), "extended", symbol, [](std::string_view s) {
        std::vector<std::string_view> parts;
        for (std::size_t start = 0;;) {
            const std::size_t dash = s.find('-', start);
            parts.push_back(s.substr(start, dash - start));
            if (dash == std::string_view::npos) break;
            start = dash + 1;
        }
        if (parts.size() < 2) return std::string(s);
        if (parts.size() == 3 && parts[2] == "SPOT") return concat(parts[0], "SPOT");
        return concat(parts[0], "-", parts[1]);
    });
}

Result<std::string> ExtendedClient::required_market(const ExtendedParams& params) const {
    std::string market;
    if (auto product = params.get("product_symbol")) {
        VORN_TRY(mapped, exchange_symbol(*product));
        market = std::move(mapped);
    } else {
        VORN_TRY(given, params.required("market"));
        VORN_TRY(mapped, exchange_symbol(given));
        market = std::move(mapped);
    }
    VORN_TRY_VOID(market::validate_market_path(market));
    return market;
}

Status ExtendedClient::validate_market_params(const ExtendedParams& params, Names extra) const {
    std::vector<std::string_view> allowed = {"market", "product_symbol"};
    allowed.insert(allowed.end(), extra.begin(), extra.end());
    VORN_TRY_VOID(params.ensure_allowed_names(allowed, {}));
    return params.ensure_exactly_one({"market", "product_symbol"});
}

// ---- transport ---------------------------------------------------------------------

Result<http::HttpRequest> ExtendedClient::build_request(HttpMethod method, std::string path, Params query,
                                                        std::optional<std::string> body, bool signed_request,
                                                        const http::HeaderMap& extra_headers) const {
    if (signed_request && !api_key_) {
        return fail_message(
            "Signed Extended requests require api_key; order bodies must already include the exchange-required "
            "settlement signature.");
    }
    http::HttpRequest request(method, base_url_, std::move(path));
    request.set_header("Accept", "application/json");
    request.set_header("Content-Type", "application/json");
    request.set_header("User-Agent", user_agent_);
    request.query_pairs = std::move(query);
    if (api_key_) request.set_header("X-Api-Key", *api_key_);
    for (const auto& [name, value] : extra_headers) request.set_header(name, value);
    if (body) request.set_raw(std::move(*body));
    return request;
}

boost::asio::awaitable<Result<http::HttpResponse>> ExtendedClient::request_raw(HttpMethod method, std::string path,
                                                                              Params query,
                                                                              std::optional<std::string> body,
                                                                              bool signed_request,
                                                                              http::HeaderMap extra_headers) const {
    VORN_CO_TRY(request, build_request(method, std::move(path), std::move(query), std::move(body), signed_request,
                                       extra_headers));
    co_return co_await http_.execute_raw(std::move(request), false);
}

boost::asio::awaitable<Result<ValidatedResponse>> ExtendedClient::request(HttpMethod method, std::string path,
                                                                         Params query, std::optional<std::string> body,
                                                                         bool signed_request,
                                                                         http::HeaderMap extra_headers) const {
    VORN_CO_TRY(request, build_request(method, std::move(path), std::move(query), std::move(body), signed_request,
                                       extra_headers));
    co_return co_await http_.execute(std::move(request), false);
}

Result<http::HttpResponse> ExtendedClient::request_raw_blocking(ExtendedClient self, HttpMethod method, std::string path,
                                                                Params query, std::optional<std::string> body,
                                                                bool signed_request, http::HeaderMap extra_headers) {
    const void* affinity = self.affinity();
    auto run = [](ExtendedClient c, HttpMethod m, std::string p, Params q, std::optional<std::string> b, bool s,
                  http::HeaderMap h) -> boost::asio::awaitable<Result<http::HttpResponse>> {
        co_return co_await c.request_raw(m, std::move(p), std::move(q), std::move(b), s, std::move(h));
    };
    return http::block_on(run(std::move(self), method, std::move(path), std::move(query), std::move(body),
                              signed_request, std::move(extra_headers)),
                          affinity);
}

boost::asio::awaitable<Result<ValidatedResponse>> ExtendedClient::public_get(std::string path, Params query) const {
    return request(HttpMethod::Get, std::move(path), std::move(query), std::nullopt, false);
}

boost::asio::awaitable<Result<ValidatedResponse>> ExtendedClient::private_get(std::string path, Params query) const {
    return request(HttpMethod::Get, std::move(path), std::move(query), std::nullopt, true);
}

boost::asio::awaitable<Result<ValidatedResponse>> ExtendedClient::private_delete(std::string path, Params query) const {
    return request(HttpMethod::Delete, std::move(path), std::move(query), std::nullopt, true);
}

boost::asio::awaitable<Result<ValidatedResponse>> ExtendedClient::private_body_request(HttpMethod method,
                                                                                      std::string path, Params query,
                                                                                      json::Value body) const {
    return request(method, std::move(path), std::move(query), body.dump(), true);
}

boost::asio::awaitable<Result<ValidatedResponse>> ExtendedClient::private_post_value(std::string path, Params query,
                                                                                    json::Value body) const {
    return private_body_request(HttpMethod::Post, std::move(path), std::move(query), std::move(body));
}

}  // namespace vorn::exchanges::extended
