#pragma once
// The Lighter REST client: public market queries, the block explorer,
// account queries authenticated by signed auth tokens, and the building,
// signing and submission of every Lighter transaction type.
//
// Cheap to copy: copies share the HTTP connection pool and the product table.
// Coroutines returned by member functions read the client they were called
// on: keep that client alive until they finish (each call normally works on
// its own copy).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "kit/dispatch.hpp"
#include "kit/exchange_http_client.hpp"
#include "kit/symbols.hpp"
#include "exchanges/lighter/chains.hpp"
#include "exchanges/lighter/credentials.hpp"
#include "exchanges/lighter/params.hpp"
#include "exchanges/lighter/signing.hpp"
#include "http/client.hpp"
#include "http/message.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::lighter {

using exchange::ValidatedResponse;
using http::HeaderMap;
using http::HttpMethod;
using Duration = std::chrono::nanoseconds;

namespace trade {
struct TxOperation;
}

// The three optional credential values of a client.
struct ClientCredentials {
    std::optional<std::uint64_t> account_index;
    std::optional<std::uint64_t> api_key_index;
    std::optional<std::string> api_private_key;
};

class LighterClient {
public:
    using Index = exchange::NameIndex<LighterClient, trade::TxOperation>;
    using Entry = Index::Entry;

    // ---- construction ----
    static Result<LighterClient> with_network(Duration timeout, LighterNetwork network);
    static Result<LighterClient> with_network_and_credentials(Duration timeout, LighterNetwork network,
                                                              ClientCredentials credentials);
    static Result<LighterClient> with_env_credentials(Duration timeout, LighterNetwork network);
    static Result<LighterClient> with_profile_and_credentials(Duration timeout, const LighterNetworkProfile& profile,
                                                              ClientCredentials credentials);
    static Result<LighterClient> with_base_url_and_credentials(Duration timeout, std::string base_url,
                                                               ClientCredentials credentials);
    static Result<LighterClient> with_base_url_credentials_and_chain_id(Duration timeout, std::string base_url,
                                                                        std::uint64_t chain_id,
                                                                        ClientCredentials credentials);
    // The credential checks (account index, API key index, the key and its
    // companions, the key's form), then the HTTP client.
    static Result<LighterClient> build(Duration timeout, std::string base_url, std::optional<LighterNetwork> network,
                                       std::optional<std::uint64_t> chain_id, ClientCredentials credentials);
    // An absolute http(s) URL with a host, kept as given.
    static Result<LighterClient> with_explorer_base_url(LighterClient client, std::string url);

    LighterClient clone() const { return *this; }
    // A copy that sends to another base URL (the explorer's).
    LighterClient rebased(std::string base_url) const {
        LighterClient copy = *this;
        copy.base_url_ = std::move(base_url);
        return copy;
    }
    void set_product_table(product_table::ProductTable table) { product_table_.set(std::move(table)); }
    const product_table::ProductTable* product_table() const noexcept { return product_table_.get(); }
    const void* affinity() const noexcept { return http_.affinity(); }

    const std::string& base_url() const noexcept { return base_url_; }
    std::optional<LighterNetwork> network() const noexcept { return network_; }
    std::optional<std::uint64_t> chain_id() const noexcept { return chain_id_; }
    const std::optional<std::string>& explorer_base_url() const noexcept { return explorer_base_url_; }
    std::optional<std::uint64_t> account_index() const noexcept { return account_index_; }
    std::optional<std::uint64_t> api_key_index() const noexcept { return api_key_index_; }
    const PrivateKeys& private_keys() const noexcept { return private_keys_; }
    bool has_private_key() const noexcept { return !private_keys_.empty(); }

    // ---- accounts and markets ----
    Result<std::uint64_t> private_account_index(std::optional<std::uint64_t> override_index = std::nullopt) const;
    Result<std::uint64_t> private_api_key_index(std::optional<std::uint64_t> override_index = std::nullopt) const;
    // From "market_index" or "product_symbol" (exactly one).
    Result<std::int64_t> market_index(const Params& params) const;
    // A product symbol's market id through the table; without one, the
    // symbol itself unless it holds "-".
    static Result<std::string> market_id(const product_table::ProductTable* table,
                                         std::optional<LighterNetwork> network, std::string_view symbol);
    bool is_known_spot_market(std::int64_t market_index) const;
    Status validate_perps_market_index(std::int64_t market_index) const;

    // ---- transport ----
    Result<http::HttpRequest> build_request(HttpMethod method, std::string path, Params query, Params body,
                                            bool signed_request, HeaderMap headers, bool json) const;
    boost::asio::awaitable<Result<http::HttpResponse>> request_raw(HttpMethod method, std::string path, Params query,
                                                                   Params body, bool signed_request, HeaderMap headers,
                                                                   bool json) const;
    static Result<http::HttpResponse> request_raw_blocking(LighterClient self, HttpMethod method, std::string path,
                                                           Params query, Params body, bool signed_request,
                                                           HeaderMap headers, bool json);
    // Sent, then the Lighter response check.
    boost::asio::awaitable<Result<ValidatedResponse>> path_request(HttpMethod method, std::string path, Params query,
                                                                   Params body, HeaderMap headers, bool json) const;
    boost::asio::awaitable<Result<ValidatedResponse>> get_path(std::string path, Params query,
                                                               HeaderMap headers = {}) const;
    boost::asio::awaitable<Result<ValidatedResponse>> post_form(std::string path, Params form,
                                                                HeaderMap headers = {}) const;

    // ---- signing ----
    Result<std::uint64_t> signing_api_key_index(const Params& params) const;
    Result<std::uint64_t> signing_chain_id() const;
    Result<LighterSignedTransaction> sign_tx(std::uint64_t tx_type, const Elements& elements,
                                             const json::Value& payload, const Attributes& pairs,
                                             std::uint64_t api_key_index) const;
    // The given nonce, else GET /api/v1/nextNonce for the account and key.
    boost::asio::awaitable<Result<std::int64_t>> next_nonce(std::optional<std::int64_t> given,
                                                            std::optional<std::uint64_t> api_key_index) const;

    // ---- auth tokens ----
    Result<std::string> create_auth_token() const { return create_auth_token_with_options(std::nullopt, std::nullopt); }
    Result<std::string> create_auth_token_with_deadline(std::uint64_t lifetime_secs) const {
        return create_auth_token_with_options(lifetime_secs, std::nullopt);
    }
    Result<std::string> create_auth_token_with_api_key_index(std::uint64_t index) const {
        return create_auth_token_with_options(std::nullopt, index);
    }
    Result<std::string> create_auth_token_with_deadline_and_api_key_index(std::uint64_t lifetime_secs,
                                                                         std::uint64_t index) const {
        return create_auth_token_with_options(lifetime_secs, index);
    }
    Result<std::string> create_auth_token_with_options(std::optional<std::uint64_t> lifetime_secs,
                                                       std::optional<std::uint64_t> api_key_index) const;
    // For endpoints where authorization is optional: none when the caller
    // gave "authorization" or "auth", or when there is no key to sign with.
    Result<std::optional<std::string>> auto_auth(const Params& params) const;

    // ---- key check ----
    Result<std::optional<std::string>> check_client_data(const json::Value& data) const;
    boost::asio::awaitable<Result<std::optional<std::string>>> check_client() const;
    static Result<std::optional<std::string>> check_client_blocking(LighterClient self);

    // ---- transaction builders (trade.cpp and its neighbours) ----
    boost::asio::awaitable<Result<LighterSignedTransaction>> sign_create_order_from_params(const Params& params) const;
    boost::asio::awaitable<Result<LighterSignedTransaction>> sign_cancel_order_from_params(const Params& params) const;
    boost::asio::awaitable<Result<LighterSignedTransaction>> sign_cancel_all_orders_from_params(
        const Params& params) const;
    boost::asio::awaitable<Result<LighterSignedTransaction>> sign_modify_order_from_params(const Params& params) const;
    boost::asio::awaitable<Result<LighterSignedTransaction>> sign_update_leverage_from_params(
        const Params& params) const;
    boost::asio::awaitable<Result<LighterSignedTransaction>> sign_update_margin_from_params(const Params& params) const;
    boost::asio::awaitable<Result<LighterSignedTransaction>> sign_internal_transfer(const Params& params) const;
    boost::asio::awaitable<Result<LighterSignedTransaction>> sign_withdrawal_or_approval(const Params& params,
                                                                                         bool approval) const;
    boost::asio::awaitable<Result<LighterSignedTransaction>> sign_account_config_from_params(const Params& params,
                                                                                             bool asset) const;
    boost::asio::awaitable<Result<LighterSignedTransaction>> sign_account_admin_from_params(const Params& params,
                                                                                            bool change_key) const;
    boost::asio::awaitable<Result<LighterSignedTransaction>> sign_grouped_orders_from_params(
        const Params& params) const;
    boost::asio::awaitable<Result<LighterSignedTransaction>> sign_pool_from_params(const Params& params,
                                                                                   std::string_view action) const;
    // The builder of one transaction operation.
    boost::asio::awaitable<Result<LighterSignedTransaction>> sign_operation(const trade::TxOperation& operation,
                                                                            const Params& params) const;

    // ---- signing dispatch: "sign_" names, nothing sent but the nonce ----
    boost::asio::awaitable<Result<LighterSignedTransaction>> sign_request_params(std::string_view method,
                                                                                 const Params& params) const;
    boost::asio::awaitable<Result<LighterSignedTransaction>> sign_request(std::string method, Params params) const;
    static Result<LighterSignedTransaction> sign_request_blocking(LighterClient self, std::string method,
                                                                  Params params);

    // ---- submission ----
    boost::asio::awaitable<Result<ValidatedResponse>> submit_signed_tx(LighterSignedTransaction tx,
                                                                       std::optional<bool> price_protection) const;

    // ---- named operations ----
    boost::asio::awaitable<Result<ValidatedResponse>> public_request(std::string name, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_request(std::string name, Params params) const;

    // ---- handlers of the name indexes (dispatch.cpp) ----
    // An endpoint row: its checks, query or form, authorization, request.
    boost::asio::awaitable<Result<ValidatedResponse>> endpoint_request(const Entry& entry, Params params) const;
    // A row served by the other kind of call: its checks, then declined.
    boost::asio::awaitable<Result<ValidatedResponse>> declined_public(const Entry& entry, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> declined_private(const Entry& entry, Params params) const;
    // The field-schema endpoints.
    boost::asio::awaitable<Result<ValidatedResponse>> field_schema_request(const Entry& entry, Params params) const;
    // A transaction operation: built, signed and posted to /api/v1/sendTx.
    boost::asio::awaitable<Result<ValidatedResponse>> transaction_request(const Entry& entry, Params params) const;

private:
    LighterClient(std::string base_url, std::optional<LighterNetwork> network, std::optional<std::uint64_t> chain_id,
                  std::optional<std::string> explorer_base_url, std::optional<std::uint64_t> account_index,
                  std::optional<std::uint64_t> api_key_index, PrivateKeys keys, http::AsyncHttpClient http)
        : base_url_(std::move(base_url)),
          network_(network),
          chain_id_(chain_id),
          explorer_base_url_(std::move(explorer_base_url)),
          account_index_(account_index),
          api_key_index_(api_key_index),
          private_keys_(std::move(keys)),
          http_(std::move(http)) {}

    std::string base_url_;
    std::optional<LighterNetwork> network_;
    std::optional<std::uint64_t> chain_id_;
    std::optional<std::string> explorer_base_url_;
    std::optional<std::uint64_t> account_index_;
    std::optional<std::uint64_t> api_key_index_;
    PrivateKeys private_keys_;
    http::AsyncHttpClient http_;
    exchange::ProductTableSlot product_table_;
};

namespace client {
// The response check: a status outside 2xx, a body that is not JSON, or an
// object whose "code" (as text) is neither "0" nor "200" fails.
Result<json::Value> validate_response(const http::HttpResponse& response);
}  // namespace client

// A JSON value written with the names of its kinds, for messages that quote
// what the exchange sent: Object {"nonce": String("4.2")}.
std::string debug_json(const json::Value& value);

namespace market {
// The "authorization" parameter (not blank) as the header; else the token.
Result<HeaderMap> auth_header_from_params(const Params& params, std::optional<std::string> token);
// The same, a fresh token when the parameter is absent.
Result<HeaderMap> auth_header_required(const LighterClient& client, const Params& params);
// Replaces the first pair of the name, or appends it.
void upsert(Params& pairs, std::string_view name, std::string value);
}  // namespace market

}  // namespace vorn::exchanges::lighter
