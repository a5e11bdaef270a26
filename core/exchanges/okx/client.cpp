#include "exchanges/okx/client.hpp"

#include <algorithm>

#include "crypto/crypto.hpp"
#include "exchanges/input_contracts/input_contracts.hpp"
#include "exchanges/okx/detail.hpp"
#include "exchanges/okx/signing.hpp"
#include "http/runtime.hpp"

namespace vorn::exchanges::okx {

Result<OkxClient> OkxClient::with_base_url(std::optional<std::string> api_key, std::optional<std::string> secret_key,
                                           std::optional<std::string> passphrase, std::string flag,
                                           std::chrono::nanoseconds timeout, std::string base_url) {
    VORN_TRY(http, http::AsyncHttpClient::create(timeout));
    return OkxClient(std::move(base_url), std::move(flag), std::move(api_key), std::move(secret_key),
                     std::move(passphrase), std::move(http));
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

Result<std::tuple<std::string_view, std::string_view, std::string_view>> OkxClient::credentials() const {
    if (!api_key_ || !secret_key_ || !passphrase_) {
        return fail_message("Signed request requires API Key and Secret and Passphrase.");
    }
    return std::tuple<std::string_view, std::string_view, std::string_view>(*api_key_, *secret_key_, *passphrase_);
}

Result<std::string> OkxClient::exchange_symbol(std::string_view symbol) const {
    if (symbol.find('-') == std::string_view::npos) return std::string(symbol);
    if (!product_table_) return params::exchange_symbol_fallback(symbol);
    const auto& table = *product_table_;
    if (auto hit = product_table::lookup_unique_index(table.product_symbol_index(), "okx", symbol); hit.unique()) {
        return table.rows()[hit.row].exchange_symbol;
    }
    product_table::ProductFilter filter;
    filter.product_symbol = symbol;
    filter.exchange = "okx";
    return table.get("exchange_symbol", filter);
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
    if (!params.has("product_symbol")) return fail(params::missing("product_symbol"));
    return push_inst_id(query, params, "product_symbol");
}

Status OkxClient::insert_required_inst_id(json::Value& body, const OkxParams& params) const {
    if (!params.has("product_symbol")) return fail(params::missing("product_symbol"));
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

Result<http::HttpRequest> OkxClient::build_request(HttpMethod method, std::string path, Params query,
                                                   std::optional<std::string> body, bool signed_request,
                                                   std::string_view timestamp) const {
    if (method != HttpMethod::Get && method != HttpMethod::Post) {
        return fail_message("unsupported OKX HTTP method: " + std::string(http::method_name(method)));
    }
    std::string request_path = std::move(path);
    std::string body_text;
    if (method == HttpMethod::Get) {
        std::string q = signing::query_text(query);
        if (!q.empty()) {
            request_path.push_back('?');
            request_path += q;
        }
    } else if (body) {
        body_text = std::move(*body);
    }
    http::HttpRequest request(method, base_url_, request_path);
    if (method == HttpMethod::Post) request.set_raw(body_text);
    request.set_header("Content-Type", "application/json");
    request.set_header("x-simulated-trading", flag_);
    if (signed_request) {
        VORN_TRY(creds, credentials());
        auto [key, secret, passphrase] = creds;
        std::string prehash;
        prehash.reserve(timestamp.size() + 4 + request_path.size() + body_text.size());
        prehash += timestamp;
        prehash += http::method_name(method);
        prehash += request_path;
        prehash += body_text;
        VORN_TRY(signature, crypto::hmac_sha256_base64(crypto::as_bytes(secret), crypto::as_bytes(prehash)));
        request.set_header("OK-ACCESS-KEY", std::string(key));
        request.set_header("OK-ACCESS-SIGN", std::move(signature));
        request.set_header("OK-ACCESS-TIMESTAMP", std::string(timestamp));
        request.set_header("OK-ACCESS-PASSPHRASE", std::string(passphrase));
    }
    return request;
}

boost::asio::awaitable<Result<http::HttpResponse>> OkxClient::request_raw(HttpMethod method, std::string path,
                                                                          Params query, std::optional<std::string> body,
                                                                          bool signed_request) const {
    VORN_CO_TRY(now, exchange::unix_timestamp_ms());
    const std::string timestamp = signing::iso_timestamp(now);
    VORN_CO_TRY(request, build_request(method, std::move(path), std::move(query), std::move(body), signed_request,
                                      timestamp));
    co_return co_await http_.execute(std::move(request));
}

boost::asio::awaitable<Result<ValidatedResponse>> OkxClient::request(HttpMethod method, std::string path,
                                                                     Params query, std::optional<std::string> body,
                                                                     bool signed_request) const {
    VORN_CO_TRY(response, co_await request_raw(method, std::move(path), std::move(query), std::move(body),
                                              signed_request));
    VORN_CO_TRY(data, signing::validate_response(response));
    co_return ValidatedResponse{response.status, std::move(response.headers), std::move(data)};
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

boost::asio::awaitable<Served> OkxClient::table_request(std::string_view name, const Params& params,
                                                        bool is_public) const {
    VORN_CO_TRY(call, table_plan(name, params, is_public));
    if (!call) co_return std::optional<ValidatedResponse>{};
    VORN_CO_TRY(response, co_await send(std::move(*call)));
    co_return std::optional<ValidatedResponse>(std::move(response));
}

boost::asio::awaitable<Result<ValidatedResponse>> OkxClient::public_request(std::string name, Params params) const {
    if (auto ok = input_contracts::pairs("okx", name, params); !ok) co_return fail(std::move(ok.error()));
    VORN_CO_TRY(row, co_await table_request(name, params, true));
    if (row) co_return std::move(*row);
    VORN_CO_TRY(call, public_plan(name, params));
    if (!call) co_return fail_message("unsupported OKX public method: " + name);
    co_return co_await send(std::move(*call));
}

boost::asio::awaitable<Served> OkxClient::trade_private_request(std::string_view name,
                                                                const OkxParams& params) const {
    if (name == "cancel_all_orders") {
        VORN_CO_TRY(response, co_await cancel_all_orders_from_params(params.pairs()));
        co_return std::optional<ValidatedResponse>(std::move(response));
    }
    VORN_CO_TRY(call, trade_plan(name, params));
    if (!call) co_return std::optional<ValidatedResponse>{};
    VORN_CO_TRY(response, co_await send(std::move(*call)));
    co_return std::optional<ValidatedResponse>(std::move(response));
}

boost::asio::awaitable<Result<ValidatedResponse>> OkxClient::private_request(std::string name, Params params) const {
    if (auto ok = input_contracts::pairs("okx", name, params); !ok) co_return fail(std::move(ok.error()));
    VORN_CO_TRY(row, co_await table_request(name, params, false));
    if (row) co_return std::move(*row);
    const OkxParams view(params);
    using Family = Planned (OkxClient::*)(std::string_view, const OkxParams&) const;
    static constexpr Family families[] = {&OkxClient::algo_plan,       &OkxClient::account_plan,
                                          &OkxClient::asset_plan,      &OkxClient::finance_plan,
                                          &OkxClient::subaccount_plan, &OkxClient::spread_plan};
    for (Family family : families) {
        VORN_CO_TRY(call, (this->*family)(name, view));
        if (call) co_return co_await send(std::move(*call));
    }
    VORN_CO_TRY(traded, co_await trade_private_request(name, view));
    if (traded) co_return std::move(*traded);
    co_return fail_message("unsupported OKX private method: " + name);
}

}  // namespace vorn::exchanges::okx
