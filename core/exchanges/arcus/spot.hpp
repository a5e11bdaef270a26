#pragma once
// The Arcus spot client: the swap router (tokens, prices, quotes, statuses,
// signed-quote submission) and the chain's JSON-RPC endpoint for read-only
// wallet queries (wallet_queries.cpp). It holds no private key: quotes are
// signed by the caller's wallet and only checked and forwarded here.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "kit/dispatch.hpp"
#include "kit/exchange_http_client.hpp"
#include "exchanges/arcus/params.hpp"
#include "http/client.hpp"
#include "http/message.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::arcus::spot {

using exchange::ValidatedResponse;
template <class T>
using Task = boost::asio::awaitable<Result<T>>;

inline constexpr std::uint64_t kMainnetChainId = 4663;
inline constexpr std::uint64_t kTestnetChainId = 46630;
// No documentation found for the spot router's hosts.
inline constexpr std::string_view kMainnetRouter = "https://swap.arcus.xyz";
// No documentation found for the spot router's hosts.
inline constexpr std::string_view kTestnetRouter = "https://swap.testnet.arcus.xyz";
// No documentation found for the chain's public JSON-RPC hosts.
inline constexpr std::string_view kMainnetRpc = "https://rpc.arcus.xyz";
// No documentation found for the chain's public JSON-RPC hosts.
inline constexpr std::string_view kTestnetRpc = "https://rpc.testnet.arcus.xyz";

// "Arcus spot expected a {}-byte 0x-prefixed hex value".
Status validate_hex(std::string_view text, std::size_t bytes);
Status validate_address(std::string_view text);
Status ensure_allowed(const ParamMap& map, std::initializer_list<std::string_view> allowed);
Result<std::string> required(const ParamMap& map, std::string_view name);
Status validate_positive_atoms(std::string_view text);
Status validate_typed_data(const json::Value& typed_data, std::uint64_t chain_id);

class ArcusSpotClient;

// A wallet query read from the chain: its name and the parameters it takes.
struct WalletOp {
    std::string_view name;
    std::vector<std::string_view> allowed;
};

// The wallet queries, in table order (wallet_queries.cpp).
std::span<const WalletOp> wallet_operations();

class ArcusSpotClient {
public:
    using Index = exchange::NameIndex<ArcusSpotClient, WalletOp>;
    using Entry = Index::Entry;

    static Result<ArcusSpotClient> create(std::optional<std::string> api_key, bool testnet,
                                          std::chrono::nanoseconds timeout);
    static Result<ArcusSpotClient> with_base_url(ArcusSpotClient client, std::string_view url);
    static Result<ArcusSpotClient> with_rpc_url(ArcusSpotClient client, std::string url);
    static Result<ArcusSpotClient> with_wallet_address(ArcusSpotClient client, std::string address);

    ArcusSpotClient clone() const { return *this; }
    const void* affinity() const noexcept { return http_.affinity(); }
    const std::string& base_url() const noexcept { return base_url_; }
    const std::string& rpc_url() const noexcept { return rpc_url_; }
    std::uint64_t chain_id() const noexcept { return chain_id_; }

    // Named operations: one look-up in the public or private name index
    // (dispatch.cpp): the wallet queries, then the router's operations.
    Task<ValidatedResponse> public_request(std::string name, Params params) const;
    Task<ValidatedResponse> private_request(std::string name, Params params) const;
    // The index handlers.
    Task<ValidatedResponse> router_request(const Entry& entry, Params params) const;
    Task<ValidatedResponse> wallet_request(const Entry& entry, Params params) const;
    Task<ValidatedResponse> signed_quote_request(const Entry& entry, Params params) const;
    Task<ValidatedResponse> execute(http::HttpRequest request) const;
    Task<ValidatedResponse> submit_signed_quote(json::Value quote) const;

    Result<Params> query(ParamMap map) const;
    Status validate_builder_fee(std::uint16_t bps) const;
    Result<json::Value> build_signed_quote_with_fee(json::Value quote, std::string_view taker,
                                                    std::string_view signature, std::optional<json::Value> permits,
                                                    std::optional<std::string> route_tag,
                                                    std::optional<std::uint16_t> builder_fee_bps) const;

    // ---- wallet JSON-RPC ----
    Result<std::string> wallet_address(const ParamMap& map) const;
    Task<json::Value> rpc_call(std::string method, json::Value params) const;
    Task<std::vector<json::Value>> rpc_batch(json::Array requests) const;
    Task<std::monostate> verify_rpc_chain() const;
    Task<json::Value> eth_call(std::string to, std::string data) const;
    Task<std::string> token_balance(std::string token, std::string wallet) const;
    Task<std::vector<std::string>> token_balances(std::string wallet, std::vector<std::string> tokens) const;
    Task<json::Value> trade_history(ParamMap map) const;
    Task<json::Value> balances(ParamMap map) const;

private:
    ArcusSpotClient(std::string base_url, std::string rpc_url, std::optional<std::string> api_key,
                    http::AsyncHttpClient http, std::uint64_t chain_id)
        : base_url_(std::move(base_url)),
          rpc_url_(std::move(rpc_url)),
          api_key_(std::move(api_key)),
          http_(std::move(http)),
          chain_id_(chain_id) {}

    Task<json::Value> rpc_post(json::Value body) const;

    std::string base_url_;
    std::string rpc_url_;
    std::optional<std::string> api_key_;
    std::optional<std::string> wallet_address_;
    http::AsyncHttpClient http_;
    std::uint64_t chain_id_ = kMainnetChainId;
};

}  // namespace vorn::exchanges::arcus::spot

namespace vorn::exchanges::arcus::wallet_queries {

Result<std::string> required(const ParamMap& map, std::string_view name);
Result<std::string> required_address(const ParamMap& map, std::string_view name);
Status validate_address(std::string_view text);
Status validate_hash(std::string_view text);
Result<std::uint64_t> decimal_block(std::string_view text);
std::string encode_address(std::string_view address);
std::string topic_address(std::string_view address);
// The decimal digits of a "0x" hexadecimal quantity of any length.
Result<std::string> decimal_quantity(const json::Value& value);
Result<std::string> decimal_token_quantity(const json::Value& value);
// Whether the quantity fits 64 bits, and its value then.
Result<std::optional<std::uint64_t>> quantity_u64(const json::Value& value);
// "0x" and the Keccak-256 of the SwapExecuted event signature.
std::string swap_event_topic();
Result<json::Value> decode_swap_log(const json::Value& log);

}  // namespace vorn::exchanges::arcus::wallet_queries
