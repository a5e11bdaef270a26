#pragma once
// The Arcus perpetuals REST client: one account's Ed25519 API key, wallet
// address and account index over a pooled HTTP client. Public names run
// through the metadata, API-key and catalogue families, then the fixed GET
// table with its query rules (market.cpp); private names through the
// catalogue, metadata, transfer and API-key families, then the signed order
// and account builder (private.cpp, trade.cpp, batch.cpp).
//
// Coroutines returned by member functions read the client they were called
// on: keep that client alive until they finish (each call normally works on
// its own copy).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "crypto/crypto.hpp"
#include "error/error.hpp"
#include "kit/exchange_http_client.hpp"
#include "exchanges/arcus/params.hpp"
#include "http/client.hpp"
#include "http/message.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::arcus {

using exchange::ValidatedResponse;

// No page found that shows the mainnet REST host; the documented mainnet
// socket (https://docs.arcus.xyz/api-reference/websocket) is on this host.
inline constexpr std::string_view kMainnetUrl = "https://api.arcus.xyz";
// https://docs.arcus.xyz/guides/rest-trading
inline constexpr std::string_view kTestnetUrl = "https://api.testnet.arcus.xyz";

// What a signed single order becomes: the signature, the body and its path.
struct SignedOrder {
    std::string signature;
    json::Value body;
    std::string path;
};

template <class T>
using Task = boost::asio::awaitable<Result<T>>;

class ArcusClient {
public:
    // Checks, in order: the account index, the secret, the key against the
    // secret, the wallet address; then the HTTP client.
    static Result<ArcusClient> create(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                      std::optional<std::string> address, std::uint8_t account_index, bool testnet,
                                      std::chrono::nanoseconds timeout);
    // Mainnet, no credentials.
    static Result<ArcusClient> public_client(std::chrono::nanoseconds timeout);
    // "invalid Arcus base URL", "Arcus base URL must use HTTP(S)"; kept as given.
    static Result<ArcusClient> with_base_url(ArcusClient client, std::string base_url);

    ArcusClient clone() const { return *this; }
    const void* affinity() const noexcept { return http_.affinity(); }

    const std::string& base_url() const noexcept { return base_url_; }
    const std::optional<std::string>& api_key() const noexcept { return api_key_; }
    const std::optional<std::string>& wallet_address() const noexcept { return wallet_address_; }
    std::uint8_t account_index() const noexcept { return account_index_; }
    bool has_signing_key() const noexcept { return key_.has_value(); }

    // Sends one request: a 2xx status and a JSON body, nothing more is read.
    Task<ValidatedResponse> execute(http::HttpRequest request) const;

    // ---- named operations ----
    Task<ValidatedResponse> public_request(std::string name, Params params) const;
    Task<ValidatedResponse> private_request(std::string name, Params params) const;

    // ---- families ----
    Task<ValidatedResponse> metadata_request(std::string name, Params params) const;
    Task<ValidatedResponse> api_keys_request(std::string name, Params params) const;
    Task<ValidatedResponse> field_schema_request(std::string name, Params params) const;
    Task<ValidatedResponse> submit_internal_transfer_request(Params params) const;
    Status validate_withdrawal(const json::Value& request, bool is_signed) const;

    // The market-list element named by its id, display name or display name
    // with "-SWAP".
    Task<json::Value> market_info(std::string market) const;
    Task<SignedOrder> signed_order_payload(std::string method, ParamMap params, std::uint64_t timestamp_ns,
                                           bool position_tpsl) const;
    // The signed request of one trading operation, not yet sent.
    Task<http::HttpRequest> build_private_request(std::string name, Params params) const;
    // The same operation as a signed socket frame.
    Task<json::Value> sign_websocket_request(std::uint64_t id, std::string name, Params params) const;

    // The three authentication headers over `message` signed at `ts`.
    Status sign_into(http::HttpRequest& request, std::uint64_t ts, std::string_view message) const;

private:
    ArcusClient(std::string base_url, std::optional<std::string> api_key, std::optional<crypto::Ed25519Key> key,
                std::optional<std::string> wallet, std::uint8_t account_index, http::AsyncHttpClient http)
        : base_url_(std::move(base_url)),
          api_key_(std::move(api_key)),
          key_(std::move(key)),
          wallet_address_(std::move(wallet)),
          account_index_(account_index),
          http_(std::move(http)) {}

    Task<http::HttpRequest> single_order_request(std::string name, Params params) const;
    Task<http::HttpRequest> batch_request(std::string name, Params params) const;
    Task<http::HttpRequest> account_request(std::string name, Params params) const;
    Task<std::uint64_t> market_id(std::string market) const;
    http::HttpRequest trading_request(std::string_view path, json::Value body, std::uint64_t ts,
                                      std::string signature) const;

    std::string base_url_;
    std::optional<std::string> api_key_;
    std::optional<crypto::Ed25519Key> key_;
    std::optional<std::string> wallet_address_;
    std::uint8_t account_index_ = 0;
    http::AsyncHttpClient http_;
};

namespace endpoints {
// The GET path of a public name: "unknown Arcus public method: {}".
Result<std::string_view> public_path(std::string_view name);
}  // namespace endpoints

namespace query_validation {
Status validate(std::string_view name, const ParamMap& map);
}  // namespace query_validation

namespace metadata {
bool handles(std::string_view name, bool is_public);
Status preferences(const json::Value& value);
}  // namespace metadata

namespace api_keys {
bool address(std::string_view text) noexcept;
}  // namespace api_keys

namespace schema_requests::field_schemas {
struct Endpoint {
    std::string name;
    std::string method;
    std::string path;
    bool is_signed = false;
    json::Value schema;
};
bool handles(std::string_view name, bool is_public);
const Endpoint* endpoint(std::string_view name);
Status validate(const json::Value& value, const json::Value& schema, std::string_view label);
}  // namespace schema_requests::field_schemas

namespace withdrawals {
Result<std::string> withdrawal_message(const json::Value& request, std::uint64_t timestamp_ns);
}  // namespace withdrawals

}  // namespace vorn::exchanges::arcus
