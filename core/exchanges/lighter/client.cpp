#include "exchanges/lighter/client.hpp"

#include <string>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "kit/params.hpp"
#include "http/runtime.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::lighter {

// ---- construction ----------------------------------------------------------

Result<LighterClient> LighterClient::build(Duration timeout, std::string base_url,
                                           std::optional<LighterNetwork> network,
                                           std::optional<std::uint64_t> chain_id, ClientCredentials credentials) {
    if (credentials.account_index && *credentials.account_index > kMaxAccountIndex) {
        return fail_message("Lighter account_index is outside the valid range");
    }
    if (credentials.api_key_index && *credentials.api_key_index > kMaxApiKeyIndex) {
        return fail_message("Lighter api_key_index must be between 0 and 254");
    }
    PrivateKeys keys;
    if (credentials.api_private_key) {
        if (!credentials.api_key_index || !credentials.account_index) {
            return fail_message("Lighter api_private_key requires account_index and api_key_index");
        }
        VORN_TRY(key, signing::normalize_private_key(*credentials.api_private_key));
        keys.emplace(*credentials.api_key_index, key);
    }
    VORN_TRY(http, http::AsyncHttpClient::create(timeout));
    std::optional<std::string> explorer;
    if (network == LighterNetwork::Mainnet) explorer = std::string(kMainnetExplorerUrl);
    return LighterClient(std::move(base_url), network, chain_id, std::move(explorer), credentials.account_index,
                         credentials.api_key_index, std::move(keys), std::move(http));
}

Result<LighterClient> LighterClient::with_profile_and_credentials(Duration timeout,
                                                                  const LighterNetworkProfile& profile,
                                                                  ClientCredentials credentials) {
    std::string base_url(profile.rest_url);
    const auto network = network_from_api_url(base_url);
    return build(timeout, std::move(base_url), network, profile.chain_id, std::move(credentials));
}

Result<LighterClient> LighterClient::with_network(Duration timeout, LighterNetwork network) {
    return with_profile_and_credentials(timeout, profile(network), {});
}

Result<LighterClient> LighterClient::with_network_and_credentials(Duration timeout, LighterNetwork network,
                                                                  ClientCredentials credentials) {
    return with_profile_and_credentials(timeout, profile(network), std::move(credentials));
}

Result<LighterClient> LighterClient::with_env_credentials(Duration timeout, LighterNetwork network) {
    VORN_TRY(credentials, LighterCredentials::from_env(network));
    return with_network_and_credentials(
        timeout, network,
        {credentials.account_index, credentials.api_key_index, std::move(credentials.api_private_key)});
}

Result<LighterClient> LighterClient::with_base_url_and_credentials(Duration timeout, std::string base_url,
                                                                   ClientCredentials credentials) {
    const auto network = network_from_api_url(base_url);
    std::optional<std::uint64_t> chain_id;
    if (network) chain_id = profile(*network).chain_id;
    return build(timeout, std::move(base_url), network, chain_id, std::move(credentials));
}

Result<LighterClient> LighterClient::with_base_url_credentials_and_chain_id(Duration timeout, std::string base_url,
                                                                            std::uint64_t chain_id,
                                                                            ClientCredentials credentials) {
    if (chain_id == 0) return fail_message("Lighter chain_id must be greater than zero.");
    const auto network = network_from_api_url(base_url);
    if (network && profile(*network).chain_id != chain_id) {
        return fail_message(fill("Lighter chain_id {} does not match the selected endpoint (expected {}).",
                                 std::to_string(chain_id), std::to_string(profile(*network).chain_id)));
    }
    return build(timeout, std::move(base_url), network, chain_id, std::move(credentials));
}

Result<LighterClient> LighterClient::with_explorer_base_url(LighterClient client, std::string url) {
    auto parsed = url::parse(url);
    if (!parsed) return fail_message(parsed.error());
    if ((parsed->scheme != "https" && parsed->scheme != "http") || !parsed->host || parsed->host->empty()) {
        return fail_message("invalid explorer base URL");
    }
    client.explorer_base_url_ = std::move(url);
    return client;
}

// ---- accounts and markets --------------------------------------------------

Result<std::uint64_t> LighterClient::private_account_index(std::optional<std::uint64_t> override_index) const {
    if (override_index) return *override_index;
    if (account_index_) return *account_index_;
    return fail_message("Lighter private requests require account_index.");
}

Result<std::uint64_t> LighterClient::private_api_key_index(std::optional<std::uint64_t> override_index) const {
    if (override_index) return *override_index;
    if (api_key_index_) return *api_key_index_;
    return fail_message("Lighter private requests require api_key_index.");
}

Result<std::int64_t> LighterClient::market_index(const Params& params) const {
    const LighterParams p(params);
    auto symbol = p.get("product_symbol");
    if (symbol && p.has("market_index")) {
        return fail_message("Lighter accepts either market_index or product_symbol, not both");
    }
    if (symbol) {
        if (text::blank(*symbol)) return fail(exchange::missing_parameter("product_symbol"));
        VORN_TRY(id, market_id(product_table(), network_, *symbol));
        auto parsed = exchange::parse_i64(id);
        if (!parsed) return fail_message(fill("invalid Lighter market id: {}", parsed.error()));
        return *parsed;
    }
    return p.required_i64("market_index");
}

Result<std::string> LighterClient::market_id(const product_table::ProductTable* table,
                                             std::optional<LighterNetwork> network, std::string_view symbol) {
    if (table) return exchange::table_exchange_symbol(*table, product_exchange(network), symbol);
    if (symbol.find('-') != std::string_view::npos) return fail_message("Lighter product_symbol requires a product table.");
    return std::string(symbol);
}

bool LighterClient::is_known_spot_market(std::int64_t market) const {
    const auto* table = product_table();
    if (!table) return false;
    const std::string id = std::to_string(market);
    auto type = table->get_product_field("product_type", product_exchange(network_), std::nullopt, id);
    return type && text::ascii_iequals(*type, "spot");
}

Status LighterClient::validate_perps_market_index(std::int64_t market) const {
    if (market < 0 || market == 255 || market > 32767) {
        return fail_message("Lighter market_index must be between 0 and 32767 and not 255");
    }
    if (is_known_spot_market(market)) return fail_message("Lighter leverage and margin updates require a perpetual market");
    return {};
}

// ---- transport -------------------------------------------------------------

Result<http::HttpRequest> LighterClient::build_request(HttpMethod method, std::string path, Params query, Params body,
                                                       bool signed_request, HeaderMap headers, bool json) const {
    if (signed_request) return fail_message("Signed raw Lighter requests are not implemented; use private_request methods.");
    if (method != HttpMethod::Get && method != HttpMethod::Post) {
        return fail_message(fill("unsupported Lighter HTTP method: {}", http::method_name(method)));
    }
    const std::string encoded = signing::encode_params(query);
    if (!encoded.empty()) {
        path.push_back('?');
        path += encoded;
    }
    http::HttpRequest request(method, base_url_, std::move(path));
    const bool form_body = method == HttpMethod::Post && !body.empty();
    // The body is always form-encoded, so a request that carries one says so
    // whatever the JSON flag asks for.
    request.set_header("Content-Type", json && !form_body ? "application/json" : "application/x-www-form-urlencoded");
    for (auto& [name, value] : headers) request.set_header(name, std::move(value));
    if (form_body) request.set_raw(signing::encode_params(body));
    return request;
}

boost::asio::awaitable<Result<http::HttpResponse>> LighterClient::request_raw(HttpMethod method, std::string path,
                                                                              Params query, Params body,
                                                                              bool signed_request, HeaderMap headers,
                                                                              bool json) const {
    VORN_CO_TRY(request, build_request(method, std::move(path), std::move(query), std::move(body), signed_request,
                                       std::move(headers), json));
    co_return co_await http_.execute(std::move(request));
}

namespace {

boost::asio::awaitable<Result<http::HttpResponse>> raw_on_copy(LighterClient self, HttpMethod method, std::string path,
                                                               Params query, Params body, bool signed_request,
                                                               HeaderMap headers, bool json) {
    co_return co_await self.request_raw(method, std::move(path), std::move(query), std::move(body), signed_request,
                                        std::move(headers), json);
}

}  // namespace

Result<http::HttpResponse> LighterClient::request_raw_blocking(LighterClient self, HttpMethod method, std::string path,
                                                               Params query, Params body, bool signed_request,
                                                               HeaderMap headers, bool json) {
    const void* affinity = self.affinity();
    return http::block_on(raw_on_copy(std::move(self), method, std::move(path), std::move(query), std::move(body),
                                      signed_request, std::move(headers), json),
                          affinity);
}

boost::asio::awaitable<Result<ValidatedResponse>> LighterClient::path_request(HttpMethod method, std::string path,
                                                                              Params query, Params body,
                                                                              HeaderMap headers, bool json) const {
    VORN_CO_TRY(request, build_request(method, std::move(path), std::move(query), std::move(body), false,
                                       std::move(headers), json));
    VORN_CO_TRY(response, co_await http_.execute(std::move(request)));
    VORN_CO_TRY(data, client::validate_response(response));
    co_return ValidatedResponse{response.status, std::move(response.headers), std::move(data)};
}

boost::asio::awaitable<Result<ValidatedResponse>> LighterClient::get_path(std::string path, Params query,
                                                                          HeaderMap headers) const {
    return path_request(HttpMethod::Get, std::move(path), std::move(query), {}, std::move(headers), true);
}

boost::asio::awaitable<Result<ValidatedResponse>> LighterClient::post_form(std::string path, Params form,
                                                                           HeaderMap headers) const {
    return path_request(HttpMethod::Post, std::move(path), {}, std::move(form), std::move(headers), false);
}

namespace client {

namespace {
std::string as_text(const json::Value& v) { return v.is_string() ? v.as_string() : v.dump(); }
}  // namespace

Result<json::Value> validate_response(const http::HttpResponse& response) {
    VORN_TRY_VOID(response.ensure_success());
    VORN_TRY(data, response.json());
    if (const json::Object* object = data.if_object()) {
        if (const json::Value* code = object->find("code")) {
            const std::string code_text = as_text(*code);
            if (code_text == "0" || code_text == "200") return data;
            std::string message = "Unknown error";
            if (const json::Value* m = object->find("message")) {
                message = as_text(*m);
            } else if (const json::Value* m2 = object->find("msg")) {
                message = as_text(*m2);
            }
            return fail(VornError::http_status(fill("Lighter API Error: [{}] {}", code_text, message),
                                               response.header_list(), response.status));
        }
    }
    return data;
}

}  // namespace client

std::string debug_json(const json::Value& value) {
    switch (value.type()) {
        case json::Type::Null:
            return "Null";
        case json::Type::Bool:
            return value.as_bool() ? "Bool(true)" : "Bool(false)";
        case json::Type::Number:
            return "Number(" + value.number_text() + ")";
        case json::Type::String: {
            std::string out = "String(";
            json::write_string(out, value.as_string());
            return out + ")";
        }
        case json::Type::Array: {
            std::string out = "Array [";
            const auto& items = value.as_array();
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i) out += ", ";
                out += debug_json(items[i]);
            }
            return out + "]";
        }
        case json::Type::Object: {
            std::string out = "Object {";
            const auto& object = value.as_object();
            for (std::size_t i = 0; i < object.size(); ++i) {
                if (i) out += ", ";
                json::write_string(out, object.key(i));
                out += ": ";
                out += debug_json(object.value(i));
            }
            return out + "}";
        }
    }
    return "Null";
}

// ---- signing ---------------------------------------------------------------

Result<std::uint64_t> LighterClient::signing_api_key_index(const Params& params) const {
    std::uint64_t index = 0;
    if (auto given = LighterParams(params).get("api_key_index")) {
        VORN_TRY(parsed, params::parse_u64(*given, "api_key_index"));
        index = parsed;
    } else if (api_key_index_) {
        index = *api_key_index_;
    } else {
        return fail_message("Lighter private requests require api_key_index.");
    }
    if (index > kMaxApiKeyIndex) return fail_message("Lighter signing api_key_index must be between 0 and 254");
    if (!account_index_) return fail_message("Lighter private requests require account_index.");
    if (*account_index_ > kMaxAccountIndex) return fail_message("Lighter account_index is outside the valid range");
    if (private_keys_.empty()) return fail_message("Lighter private requests require api_private_key.");
    VORN_TRY_VOID(signing::private_key_for(private_keys_, index));
    return index;
}

Result<std::uint64_t> LighterClient::signing_chain_id() const {
    if (chain_id_) return *chain_id_;
    return fail_message("Lighter signed requests with a custom base_url require an explicit chain_id.");
}

Result<LighterSignedTransaction> LighterClient::sign_tx(std::uint64_t tx_type, const Elements& elements,
                                                        const json::Value& payload, const Attributes& pairs,
                                                        std::uint64_t api_key_index) const {
    if (private_keys_.empty()) return fail_message("Lighter private requests require api_private_key.");
    VORN_TRY(key, signing::private_key_for(private_keys_, api_key_index));
    return signing::sign_payload(tx_type, elements, payload, pairs, *key);
}

boost::asio::awaitable<Result<std::int64_t>> LighterClient::next_nonce(std::optional<std::int64_t> given,
                                                                       std::optional<std::uint64_t> key_index) const {
    if (given) co_return *given;
    VORN_CO_TRY(account, private_account_index());
    VORN_CO_TRY(index, private_api_key_index(key_index));
    Params query{{"account_index", std::to_string(account)}, {"api_key_index", std::to_string(index)}};
    std::string path = "/api/v1/nextNonce";
    VORN_CO_TRY(response, co_await get_path(std::move(path), std::move(query)));
    const json::Value* nonce = response.data.get("nonce");
    std::optional<std::int64_t> value;
    if (nonce && nonce->is_number()) {
        value = nonce->as_i64();
    } else if (nonce && nonce->is_string()) {
        if (auto parsed = exchange::parse_i64(nonce->as_string())) value = *parsed;
    }
    if (!value) co_return fail(VornError::decode("Unexpected Lighter nonce response: " + debug_json(response.data)));
    co_return *value;
}

// ---- auth tokens -----------------------------------------------------------

Result<std::string> LighterClient::create_auth_token_with_options(std::optional<std::uint64_t> lifetime_secs,
                                                                  std::optional<std::uint64_t> key_index) const {
    if (!account_index_) return fail_message("Lighter private requests require account_index.");
    VORN_TRY(index, private_api_key_index(key_index));
    if (index > kMaxApiKeyIndex) return fail_message("Lighter auth api_key_index must be between 0 and 254");
    if (lifetime_secs && (*lifetime_secs < 1 || *lifetime_secs > 28800)) {
        return fail_message("Lighter auth deadline must be between 1 and 28800 seconds");
    }
    if (private_keys_.empty()) return fail_message("Lighter private requests require api_private_key.");
    VORN_TRY(key, signing::private_key_for(private_keys_, index));
    return signing::create_auth_token(*account_index_, index, *key, lifetime_secs);
}

Result<std::optional<std::string>> LighterClient::auto_auth(const Params& params) const {
    const LighterParams p(params);
    const bool given_header = p.has("authorization");
    const bool given_query = p.has("auth");
    if (given_header || given_query) {
        if (given_header) VORN_TRY_VOID(p.required("authorization"));
        if (given_query) VORN_TRY_VOID(p.required("auth"));
        return std::optional<std::string>();
    }
    if (private_keys_.empty()) return std::optional<std::string>();
    VORN_TRY(token, create_auth_token());
    return std::optional<std::string>(std::move(token));
}

namespace market {

Result<HeaderMap> auth_header_from_params(const Params& params, std::optional<std::string> token) {
    const LighterParams p(params);
    HeaderMap headers;
    if (p.has("authorization")) {
        VORN_TRY(value, p.required("authorization"));
        headers.emplace("Authorization", std::string(value));
    } else if (token) {
        headers.emplace("Authorization", std::move(*token));
    }
    return headers;
}

Result<HeaderMap> auth_header_required(const LighterClient& client, const Params& params) {
    if (LighterParams(params).has("authorization")) return auth_header_from_params(params, std::nullopt);
    VORN_TRY(token, client.create_auth_token_with_options(std::nullopt, std::nullopt));
    return auth_header_from_params(params, std::move(token));
}

void upsert(Params& pairs, std::string_view name, std::string value) {
    for (auto& [k, v] : pairs) {
        if (k == name) {
            v = std::move(value);
            return;
        }
    }
    pairs.emplace_back(std::string(name), std::move(value));
}

}  // namespace market

// ---- key check -------------------------------------------------------------

Result<std::optional<std::string>> LighterClient::check_client_data(const json::Value& data) const {
    const json::Value* keys = data.get("api_keys");
    if (!keys || !keys->is_array()) {
        return std::optional<std::string>("failed to get API keys: " + debug_json(data));
    }
    std::map<std::uint64_t, std::string> recorded;
    for (const auto& item : keys->as_array()) {
        const json::Value* index = item.get("api_key_index");
        const json::Value* public_key = item.get("public_key");
        if (!index || !index->is_number() || !index->as_u64() || !public_key || !public_key->is_string()) continue;
        std::string_view text = public_key->as_string();
        while (text.substr(0, 2) == "0x") text.remove_prefix(2);
        recorded[*index->as_u64()] = text::ascii_lower(text);
    }
    for (const auto& [index, key] : private_keys_) {
        VORN_TRY(expected, signing::public_key_hex(key));
        auto it = recorded.find(index);
        if (it == recorded.end() || it->second != expected) {
            return std::optional<std::string>(
                fill("private key does not match the one on Lighter on api key {}", std::to_string(index)));
        }
    }
    return std::optional<std::string>();
}

boost::asio::awaitable<Result<std::optional<std::string>>> LighterClient::check_client() const {
    VORN_CO_TRY(account, private_account_index());
    std::string path = "/api/v1/apikeys";
    Params query{{"account_index", std::to_string(account)}};
    VORN_CO_TRY(response, co_await get_path(std::move(path), std::move(query)));
    co_return check_client_data(response.data);
}

namespace {
boost::asio::awaitable<Result<std::optional<std::string>>> check_on_copy(LighterClient self) {
    co_return co_await self.check_client();
}
}  // namespace

Result<std::optional<std::string>> LighterClient::check_client_blocking(LighterClient self) {
    const void* affinity = self.affinity();
    return http::block_on(check_on_copy(std::move(self)), affinity);
}

}  // namespace vorn::exchanges::lighter
