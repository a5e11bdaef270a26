#pragma once
// The Arcus perpetuals REST client: one account's Ed25519 API key, wallet
// address and account index over a pooled HTTP client. Named operations are
// one look-up in the public or private name index (dispatch.cpp): the
// field-schema catalogue and the metadata service (table rows), the API-key
// and transfer families, the fixed GET routes with their query rules
// (market.cpp) and the signed order, batch and account builders (private.cpp,
// trade.cpp).
//
// Coroutines returned by member functions read the client they were called
// on: keep that client alive until they finish (each call normally works on
// its own copy).

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "crypto/crypto.hpp"
#include "error/error.hpp"
#include "kit/dispatch.hpp"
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

class ArcusClient;

// A hand-written operation kept as a record: a fixed GET route (its path and
// the parameter that ends it), or a signed trading operation (how its request
// is built, its endpoint, a batch's list, item operation and whether it takes
// a TP/SL grouping, an account operation's signed action).
struct Operation {
    std::string_view name;
    std::string_view path = {};
    std::string_view path_param = {};
    Task<http::HttpRequest> (ArcusClient::*build)(const Operation&, Params) const = nullptr;
    std::string_view list = {};
    std::string_view item = {};
    bool grouping = false;
    std::string_view action = {};
};

// The field-schema catalogue (tables/field_schemas_*.json: each row's request
// object schema under "schema") and the metadata service
// (tables/metadata.json), each read once per process.
const exchange::table::Table& field_schema_table();
const exchange::table::Table& metadata_table();

// The fixed GET routes and the signed trading operations, in table order.
std::span<const Operation> public_routes();
std::span<const Operation> trading_operations();

class ArcusClient {
public:
    using Index = exchange::NameIndex<ArcusClient, Operation>;
    using Entry = Index::Entry;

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

    // ---- the index handlers ----
    Task<ValidatedResponse> field_schema_request(const Entry& entry, Params params) const;
    Task<ValidatedResponse> metadata_request(const Entry& entry, Params params) const;
    Task<ValidatedResponse> api_keys_request(const Entry& entry, Params params) const;
    Task<ValidatedResponse> transfer_request(const Entry& entry, Params params) const;
    Task<ValidatedResponse> route_request(const Entry& entry, Params params) const;
    Task<ValidatedResponse> trade_request(const Entry& entry, Params params) const;
    // The builders the trading records name (private.cpp): modify and cancel,
    // place (a TP/SL order needs a batch), a batch, an account operation.
    Task<http::HttpRequest> order_request(const Operation& op, Params params) const;
    Task<http::HttpRequest> place_order_request(const Operation& op, Params params) const;
    Task<http::HttpRequest> batch_request(const Operation& op, Params params) const;
    Task<http::HttpRequest> account_request(const Operation& op, Params params) const;
    Status validate_withdrawal(const json::Value& request, bool is_signed) const;

    // The market-list element named by its id, display name or display name
    // with "-SWAP".
    Task<json::Value> market_info(std::string market) const;
    Task<SignedOrder> signed_order_payload(std::string method, ParamMap params, std::uint64_t timestamp_ns,
                                           bool position_tpsl) const;
    // The signed request of one trading operation, not yet sent; a name
    // without a trading record goes to the single-order builder, which
    // refuses it.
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

    Task<ValidatedResponse> submit_internal_transfer_request(Params params) const;
    Task<http::HttpRequest> single_order_request(std::string name, Params params) const;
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

namespace query_validation {
// The query of a GET route by name: repeated "status" values of the order
// history joined by ",", any other repeat "duplicate Arcus parameter: {}".
Result<ParamMap> query(std::string_view name, const Params& pairs);
Status validate(std::string_view name, const ParamMap& map);
}  // namespace query_validation

namespace metadata {
Status preferences(const json::Value& value);
}  // namespace metadata

namespace api_keys {
bool address(std::string_view text) noexcept;
}  // namespace api_keys

namespace withdrawals {
Result<std::string> withdrawal_message(const json::Value& request, std::uint64_t timestamp_ns);
}  // namespace withdrawals

}  // namespace vorn::exchanges::arcus
