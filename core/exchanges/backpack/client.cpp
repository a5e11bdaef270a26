#include "exchanges/backpack/client.hpp"

#include "error/text.hpp"
#include "exchanges/backpack/signing.hpp"
#include "http/runtime.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::backpack {

namespace {

constexpr std::string_view kExchange = "backpack";

// Without a table, only the documented product-symbol forms are read: a
// symbol of any other shape (a dated future, a typo, extra parts) must not
// quietly become an order on the perpetual.
Result<std::string> fallback_symbol(std::string_view symbol) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dash = symbol.find('-', start);
        parts.push_back(symbol.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    const bool pair = parts.size() >= 2 && !parts[0].empty() && !parts[1].empty();
    if (pair && parts.size() == 2) return concat(parts[0], "_", parts[1], "_PERP");
    if (pair && parts.size() == 3) {
        if (parts[2] == "SPOT") return concat(parts[0], "_", parts[1]);
        if (parts[2] == "RFQ") return concat(parts[0], "_", parts[1], "_RFQ");
        if (parts[2] == "SWAP" || parts[2] == "PERP") return concat(parts[0], "_", parts[1], "_PERP");
    }
    return fail_message(fill(
        "unsupported Backpack product symbol {} without a product table; use BASE-QUOTE-SPOT, BASE-QUOTE-SWAP, "
        "BASE-QUOTE-PERP or BASE-QUOTE-RFQ, an exchange symbol, or set a product table",
        symbol));
}

}  // namespace

Result<BackpackClient> BackpackClient::with_base_url(std::optional<std::string> api_key,
                                                     std::optional<std::string> api_secret, std::uint64_t window,
                                                     std::chrono::nanoseconds timeout, std::string base_url) {
    if (window > kMaxWindow) return fail_message("Backpack X-Window must not exceed 60000 milliseconds");
    if (api_key.has_value() != api_secret.has_value()) {
        return fail_message("Backpack api_key and api_secret must be provided together");
    }
    std::optional<crypto::Ed25519Key> key;
    if (api_key) {
        if (text::blank(*api_key) || text::blank(*api_secret)) {
            return fail_message("Backpack api_key and api_secret must not be empty");
        }
        VORN_TRY(decoded, signing::decode_signing_key(*api_secret));
        key = std::move(decoded);
    }
    VORN_TRY(http, http::AsyncHttpClient::create(timeout));
    return BackpackClient(std::move(base_url), std::move(api_key), std::move(key), window, std::move(http));
}

Result<BackpackClient> BackpackClient::create(std::optional<std::string> api_key,
                                              std::optional<std::string> api_secret, std::uint64_t window,
                                              std::chrono::nanoseconds timeout) {
    return with_base_url(std::move(api_key), std::move(api_secret), window, timeout, std::string(kDefaultBaseUrl));
}

Result<BackpackClient> BackpackClient::public_client(std::uint64_t window, std::chrono::nanoseconds timeout) {
    return create(std::nullopt, std::nullopt, window, timeout);
}

Result<std::string> BackpackClient::exchange_symbol(std::string_view symbol) const {
    if (symbol.find('_') != std::string_view::npos || symbol.find('-') == std::string_view::npos) {
        return std::string(symbol);
    }
    return exchange::exchange_symbol(product_table_.get(), kExchange, symbol, fallback_symbol);
}

Status BackpackClient::push_optional_symbol(Params& out, const BackpackParams& params) const {
    if (auto symbol = params.get_any({"product_symbol", "symbol"})) {
        VORN_TRY(mapped, exchange_symbol(*symbol));
        out.emplace_back("symbol", std::move(mapped));
    }
    return {};
}

Status BackpackClient::push_required_symbol(Params& out, const BackpackParams& params) const {
    VORN_TRY(symbol, params.required_any({"product_symbol", "symbol"}));
    VORN_TRY(mapped, exchange_symbol(symbol));
    out.emplace_back("symbol", std::move(mapped));
    return {};
}

Status BackpackClient::insert_required_symbol(json::Value& body, const BackpackParams& params) const {
    VORN_TRY(symbol, params.required_any({"product_symbol", "symbol"}));
    VORN_TRY(mapped, exchange_symbol(symbol));
    body.as_object().insert_or_assign("symbol", json::Value(std::move(mapped)));
    return {};
}

Result<std::array<std::string, 4>> BackpackClient::websocket_signature(std::string timestamp) const {
    if (!has_credentials()) {
        return fail_message("Backpack private WebSocket subscriptions require api_key and api_secret.");
    }
    VORN_TRY(signature, signing::signature_header(*key_, "subscribe", {}, timestamp, window_));
    return std::array<std::string, 4>{*api_key_, std::move(signature), std::move(timestamp), std::to_string(window_)};
}

Result<http::HttpRequest> BackpackClient::build_request(HttpMethod method, std::string path, const Params& params,
                                                        std::optional<std::string> body, bool signed_request,
                                                        std::optional<std::string_view> instruction,
                                                        const std::optional<Groups>& groups, const HeaderMap& headers,
                                                        std::string_view timestamp) const {
    if (method == HttpMethod::Put) {
        return fail_message(fill("unsupported Backpack HTTP method: {}", http::method_name(method)));
    }
    // Nothing the caller gives is left behind unsent: a GET has no body, and
    // the other methods carry their fields in the body.
    if (method == HttpMethod::Get && body) {
        return fail_message("Backpack GET requests carry no body; pass the query as params");
    }
    if (method != HttpMethod::Get && !params.empty()) {
        return fail_message(fill("Backpack sends params only with GET; put the fields of a {} request in its body",
                                 http::method_name(method)));
    }
    if (method == HttpMethod::Get) {
        const std::string query = signing::encode_params(params);
        if (!query.empty()) {
            path.push_back('?');
            path += query;
        }
    }
    http::HttpRequest request(method, base_url_, std::move(path));
    request.set_header("Accept", "application/json");
    request.set_header("Content-Type", "application/json");
    for (const auto& [name, value] : headers) request.set_header(name, value);
    if (body) request.set_raw(std::move(*body));
    if (signed_request) {
        if (!has_credentials()) return fail_message("Signed Backpack requests require api_key and api_secret.");
        if (!instruction) return fail_message("Signed Backpack requests require an instruction.");
        static const Groups kNone;
        VORN_TRY(signature,
                 signing::signature_header(*key_, *instruction, groups ? *groups : kNone, timestamp, window_));
        request.set_header("X-API-Key", *api_key_);
        request.set_header("X-Signature", std::move(signature));
        request.set_header("X-Timestamp", std::string(timestamp));
        request.set_header("X-Window", std::to_string(window_));
    }
    return request;
}

boost::asio::awaitable<Result<http::HttpResponse>> BackpackClient::request_raw(
    HttpMethod method, std::string path, Params params, std::optional<std::string> body, bool signed_request,
    std::optional<std::string> instruction, std::optional<Groups> groups, HeaderMap headers) const {
    VORN_CO_TRY(now, exchange::unix_timestamp_ms());
    const std::string timestamp = std::to_string(now);
    VORN_CO_TRY(request, build_request(method, std::move(path), params, std::move(body), signed_request,
                                       instruction ? std::optional<std::string_view>(*instruction) : std::nullopt,
                                       groups, headers, timestamp));
    co_return co_await http_.execute(std::move(request));
}

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::request(
    HttpMethod method, std::string path, Params params, std::optional<std::string> body, bool signed_request,
    std::optional<std::string> instruction, std::optional<Groups> groups, HeaderMap headers) const {
    VORN_CO_TRY(response, co_await request_raw(method, std::move(path), std::move(params), std::move(body),
                                              signed_request, std::move(instruction), std::move(groups),
                                              std::move(headers)));
    static const signing::ResponseCheck check;
    VORN_CO_TRY(data, check.validate(response));
    co_return ValidatedResponse{response.status, std::move(response.headers), std::move(data)};
}

Result<http::HttpResponse> BackpackClient::request_raw_blocking(BackpackClient self, HttpMethod method,
                                                                std::string path, Params params,
                                                                std::optional<std::string> body, bool signed_request,
                                                                std::optional<std::string> instruction,
                                                                std::optional<Groups> groups, HeaderMap headers) {
    auto run = [](BackpackClient client, HttpMethod m, std::string p, Params q, std::optional<std::string> b, bool s,
                  std::optional<std::string> i, std::optional<Groups> g,
                  HeaderMap h) -> boost::asio::awaitable<Result<http::HttpResponse>> {
        co_return co_await client.request_raw(m, std::move(p), std::move(q), std::move(b), s, std::move(i),
                                              std::move(g), std::move(h));
    };
    const void* affinity = self.affinity();
    return http::block_on(run(std::move(self), method, std::move(path), std::move(params), std::move(body),
                              signed_request, std::move(instruction), std::move(groups), std::move(headers)),
                          affinity);
}

// ---- request helpers ----

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::public_get(std::string path, Params params) const {
    co_return co_await request(HttpMethod::Get, std::move(path), std::move(params), std::nullopt, false, std::nullopt,
                               std::nullopt, {});
}

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::private_get(std::string instruction,
                                                                              std::string path,
                                                                              Params params) const {
    std::optional<Groups> groups;
    if (!params.empty()) groups = Groups{params};
    co_return co_await request(HttpMethod::Get, std::move(path), std::move(params), std::nullopt, true,
                               std::move(instruction), std::move(groups), {});
}

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::private_body_request(HttpMethod method,
                                                                                       std::string instruction,
                                                                                       std::string path,
                                                                                       json::Value body,
                                                                                       HeaderMap headers) const {
    // A withdrawal's recipient details travel in the body but are not part
    // of the text the exchange verifies.
    Groups groups;
    if (instruction == "withdraw" && body.is_object()) {
        json::Value signed_part = body;
        signed_part.as_object().erase("recipientInformation");
        groups = params::signature_payload_from_value(signed_part);
    } else {
        groups = params::signature_payload_from_value(body);
    }
    std::string text = body.dump();
    co_return co_await request(method, std::move(path), {}, std::move(text), true, std::move(instruction),
                               std::move(groups), std::move(headers));
}

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::private_post_value(std::string instruction,
                                                                                     std::string path,
                                                                                     json::Value body) const {
    co_return co_await private_body_request(HttpMethod::Post, std::move(instruction), std::move(path),
                                            std::move(body), {});
}

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::private_delete_value(std::string instruction,
                                                                                       std::string path,
                                                                                       json::Value body) const {
    co_return co_await private_body_request(HttpMethod::Delete, std::move(instruction), std::move(path),
                                            std::move(body), {});
}

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::private_post_value_with_headers(
    std::string instruction, std::string path, json::Value body, HeaderMap headers) const {
    co_return co_await private_body_request(HttpMethod::Post, std::move(instruction), std::move(path),
                                            std::move(body), std::move(headers));
}

}  // namespace vorn::exchanges::backpack
