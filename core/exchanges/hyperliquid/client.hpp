#pragma once
// The Hyperliquid REST client. Every call is a JSON object posted to one host:
// "/info" for queries (never signed) and "/exchange" for actions, signed by
// this client's wallet key (L1 actions: EIP-712 "Agent" over the MessagePack
// of the action) or carrying a signature the caller made.
//
// Coroutines returned by member functions read the client they were called
// on: keep that client alive until they finish (each call normally works on
// its own copy).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "kit/dispatch.hpp"
#include "kit/exchange_http_client.hpp"
#include "kit/symbols.hpp"
#include "exchanges/hyperliquid/msgpack.hpp"
#include "exchanges/hyperliquid/params.hpp"
#include "exchanges/hyperliquid/signing.hpp"
#include "http/client.hpp"
#include "http/message.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::hyperliquid {

using exchange::ValidatedResponse;
using http::HttpMethod;
using msgpack::OrderedArray;
using msgpack::OrderedMap;
using msgpack::OrderedValue;

// Mainnet and testnet hosts: https://github.com/hyperliquid-dex/hyperliquid-python-sdk/blob/master/hyperliquid/utils/constants.py
inline constexpr std::string_view kMainnetApiUrl = "https://api.hyperliquid.xyz";
inline constexpr std::string_view kTestnetApiUrl = "https://api.hyperliquid-testnet.xyz";
inline constexpr std::string_view kMainnetWsUrl = "wss://api.hyperliquid.xyz/ws";
inline constexpr std::string_view kTestnetWsUrl = "wss://api.hyperliquid-testnet.xyz/ws";
inline constexpr std::string_view kInfoPath = "/info";
inline constexpr std::string_view kExchangePath = "/exchange";

// What an action's answer must show to count as done: an answer whose
// "status" is "err" always fails; a single order or cancel also fails when
// its one status is an error, while a batch hands its statuses back.
enum class Expect : std::uint8_t { Any, Single };

// The L1 nonces of a client and its copies: the clock in milliseconds, or one
// more than the last nonce when the clock has not moved past it, so that two
// actions never carry the same nonce.
class NonceSource {
public:
    NonceSource() : last_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}
    Result<std::uint64_t> next() const;
    // A nonce the caller chose: later ones from the clock come after it.
    void observe(std::uint64_t nonce) const noexcept;

private:
    std::shared_ptr<std::atomic<std::uint64_t>> last_;
};

class HyperliquidClient {
public:
    using Entry = exchange::NameIndex<HyperliquidClient>::Entry;

    static Result<HyperliquidClient> create(bool testnet, std::optional<std::string> wallet_address,
                                            std::optional<std::string> private_key, std::chrono::nanoseconds timeout);
    static Result<HyperliquidClient> with_endpoint(bool testnet, std::optional<std::string> wallet_address,
                                                   std::optional<std::string> private_key,
                                                   std::chrono::nanoseconds timeout, std::string endpoint);
    // No wallet address or key.
    static Result<HyperliquidClient> public_client(bool testnet, std::chrono::nanoseconds timeout);

    // Copies share the HTTP connection pool, the product table and the nonces.
    HyperliquidClient clone() const { return *this; }
    const void* affinity() const noexcept { return http_.affinity(); }
    void set_product_table(product_table::ProductTable table) { product_table_.set(std::move(table)); }

    const std::string& endpoint() const noexcept { return endpoint_; }
    bool testnet() const noexcept { return testnet_; }
    const std::optional<std::string>& wallet_address() const noexcept { return wallet_address_; }
    std::string_view chain_name() const noexcept { return testnet_ ? "Testnet" : "Mainnet"; }
    const NonceSource& nonces() const noexcept { return nonces_; }

    // ---- transport ----
    // `query` is the JSON text of the request object (may be empty);
    // `action` the MessagePack of the action to sign, when the caller has it.
    Result<http::HttpRequest> build_request(HttpMethod method, std::string path, std::string_view query,
                                            std::optional<std::string_view> action, bool signed_request,
                                            std::uint64_t nonce) const;
    boost::asio::awaitable<Result<http::HttpResponse>> request_raw(HttpMethod method, std::string path,
                                                                   std::string query, std::optional<std::string> action,
                                                                   bool signed_request) const;
    boost::asio::awaitable<Result<ValidatedResponse>> request(HttpMethod method, std::string path, std::string query,
                                                              std::optional<std::string> action,
                                                              bool signed_request, Expect expect = Expect::Any) const;
    static Result<http::HttpResponse> request_raw_blocking(HyperliquidClient self, HttpMethod method,
                                                           std::string path, std::string query,
                                                           std::optional<std::string> action, bool signed_request);
    boost::asio::awaitable<Result<ValidatedResponse>> info_payload(json::Value payload) const;
    boost::asio::awaitable<Result<ValidatedResponse>> info_json_request(std::string query) const;

    // ---- actions ----
    boost::asio::awaitable<Result<ValidatedResponse>> submit_action(OrderedValue action,
                                                                    const HyperliquidParams& params,
                                                                    Expect expect = Expect::Any) const;
    boost::asio::awaitable<Result<ValidatedResponse>> exchange_payload(json::Value payload, std::string action,
                                                                       Expect expect = Expect::Any) const;
    boost::asio::awaitable<Result<ValidatedResponse>> exchange_payload_at_nonce(json::Value payload,
                                                                                std::string action, std::uint64_t nonce,
                                                                                Expect expect = Expect::Any) const;
    boost::asio::awaitable<Result<ValidatedResponse>> additional_user_action(std::string type,
                                                                             HyperliquidParams params) const;
    // A finished body posted to "/exchange" unsigned: the caller's signature.
    boost::asio::awaitable<Result<ValidatedResponse>> post_exchange(json::Value body) const;

    // ---- coins and assets ----
    Result<std::pair<std::string, std::uint64_t>> symbol_parts(std::string_view product_symbol) const;
    Result<std::uint64_t> asset_id(std::string_view product_symbol) const;
    Result<std::string> coin(std::string_view product_symbol) const;

    // ---- named operations ----
    boost::asio::awaitable<Result<ValidatedResponse>> public_request(std::string name, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_request(std::string name, Params params) const;

    // ---- orders ----
    Result<OrderedValue> order_value_from_params(const HyperliquidParams& params, std::optional<bool> is_buy,
                                                 std::optional<bool> reduce_only) const;
    Result<OrderedValue> order_action(OrderedArray orders, const HyperliquidParams& params) const;
    Result<OrderedValue> order_action_from_params(const HyperliquidParams& params, std::optional<bool> is_buy,
                                                  std::optional<bool> reduce_only) const;
    boost::asio::awaitable<Result<ValidatedResponse>> place_order_from_params(HyperliquidParams params,
                                                                              std::optional<bool> is_buy,
                                                                              std::optional<bool> reduce_only) const;
    boost::asio::awaitable<Result<ValidatedResponse>> place_market_order_from_params(HyperliquidParams params,
                                                                                     std::optional<bool> is_buy) const;
    // (mid price, size decimals) of a perpetual or a spot pair.
    boost::asio::awaitable<Result<std::pair<double, std::uint32_t>>> mid_price(std::string coin) const;
    boost::asio::awaitable<Result<std::pair<double, std::uint32_t>>> spot_mid_price(
        std::string coin, std::optional<std::uint64_t> asset) const;

    // ---- handlers of the name index (dispatch.cpp) ----
    boost::asio::awaitable<Result<ValidatedResponse>> catalog_request(const Entry& entry, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> info_request(const Entry& entry, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> trade_request(const Entry& entry, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> position_request(const Entry& entry, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> transfer_request(const Entry& entry, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> transfers_schema_request(const Entry& entry,
                                                                               Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> builder_schema_request(const Entry& entry, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> user_signed_request(const Entry& entry, Params params) const;

private:
    HyperliquidClient(std::string endpoint, std::optional<std::string> wallet_address, http::AsyncHttpClient http,
                      bool testnet, std::optional<signing::PrivateKey> private_key)
        : endpoint_(std::move(endpoint)),
          wallet_address_(std::move(wallet_address)),
          http_(std::move(http)),
          testnet_(testnet),
          private_key_(std::move(private_key)) {}

    // The row's exchange symbol when a product table answers for the symbol.
    Result<std::optional<std::string>> table_exchange_symbol(std::string_view symbol) const;

    std::string endpoint_;
    std::optional<std::string> wallet_address_;
    http::AsyncHttpClient http_;
    exchange::ProductTableSlot product_table_;
    bool testnet_ = false;
    std::optional<signing::PrivateKey> private_key_;
    NonceSource nonces_;
};

// The compact JSON text of a value.
std::string json_bytes(const json::Value& value);

// (coin, asset id) of an exchange symbol written as a JSON pair, ["BTC", 0].
Result<std::pair<std::string, std::uint64_t>> parse_exchange_symbol(std::string_view text);

// Fails an accepted answer that reports an error (see Expect).
Result<ValidatedResponse> check_action_answer(ValidatedResponse response, Expect expect);

}  // namespace vorn::exchanges::hyperliquid
