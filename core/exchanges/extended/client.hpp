#pragma once
// The Extended REST client. Extended is a Starknet perpetuals exchange whose
// REST interface lives under "/api/v1/"; a request is authenticated by the
// "X-Api-Key" header alone, and orders carry a Stark settlement signature
// inside their JSON body (signing.hpp), which the client makes itself for
// LIMIT orders built from parameters, or checks and passes on unchanged for
// bodies the caller signed.
//
// Named operations (dispatch.cpp) are found in one look-up: the route-table
// rows (portfolio, interest, vault, rewards), then the public operations
// (market.cpp), or the account (account.cpp, withdrawals.cpp, transfers.cpp)
// and trading (trade.cpp) families.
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

#include "error/error.hpp"
#include "kit/dispatch.hpp"
#include "kit/exchange_http_client.hpp"
#include "kit/symbols.hpp"
#include "exchanges/extended/params.hpp"
#include "exchanges/extended/signing.hpp"
#include "http/message.hpp"
#include "json/value.hpp"
#include "product_table/product_table.hpp"

namespace vorn::exchanges::extended {

using exchange::ValidatedResponse;
using http::HttpMethod;

// Mainnet API host and REST base (the "/api/v1" paths follow it): MAINNET_CONFIG api_base_url in Extended's
// official SDK, https://github.com/x10xchange/python_sdk/blob/main/x10/config.py
inline constexpr std::string_view kMainnetHost = "api.starknet.extended.exchange";
inline constexpr std::string_view kDefaultBaseUrl = "https://api.starknet.extended.exchange";
// A base URL containing this text anywhere signs for the Sepolia test network: the testnet host
// api.starknet.sepolia.extended.exchange (TESTNET_CONFIG, same file).
inline constexpr std::string_view kSepoliaDomain = "starknet.sepolia.extended.exchange";
inline constexpr std::string_view kDefaultUserAgent = "vorn-core/0.1";

// The normalised base URL, the trimmed API key and the trimmed User-Agent.
struct ClientConfig {
    std::string base_url;
    std::optional<std::string> api_key;
    std::string user_agent;
};
namespace client {
Result<ClientConfig> validate_client_config(const std::optional<std::string>& api_key, std::string_view base_url,
                                            std::string_view user_agent);
}  // namespace client

namespace market {
// Not blank, only ASCII letters, digits, "-", "_" and "."; "." and ".." are
// refused as they name another path. "invalid Extended market path: {}".
Status validate_market_path(std::string_view text);
}  // namespace market

class ExtendedClient;

// One operation of a hand-written family: its name and how it runs; simple
// reads also name their path, their checks and the parameters they send.
struct ExtendedOp {
    using Run = boost::asio::awaitable<Result<ValidatedResponse>> (*)(const ExtendedClient& client,
                                                                      const ExtendedOp& op, ExtendedParams params);
    std::string_view name;
    Run run = nullptr;
    std::string_view path{};
    Status (*check)(const ExtendedParams& params) = nullptr;
    std::span<const std::string_view> query{};
};
using ExtendedIndex = exchange::NameIndex<ExtendedClient, ExtendedOp>;
using ExtendedEntry = ExtendedIndex::Entry;

class ExtendedClient {
public:
    // The client id is accepted and ignored.
    static Result<ExtendedClient> with_base_url_and_stark(
        std::optional<std::string> api_key, std::optional<std::string> stark_private_key,
        std::optional<std::string> stark_public_key, std::optional<std::uint64_t> vault_number,
        std::optional<std::string> client_id, std::chrono::nanoseconds timeout, std::string base_url,
        std::string user_agent);
    static Result<ExtendedClient> with_base_url(std::optional<std::string> api_key, std::chrono::nanoseconds timeout,
                                                std::string base_url, std::string user_agent);
    static Result<ExtendedClient> create(std::optional<std::string> api_key, std::chrono::nanoseconds timeout);
    // No API key.
    static Result<ExtendedClient> public_client(std::chrono::nanoseconds timeout);

    // Copies share the HTTP connection pool and the product table.
    ExtendedClient clone() const { return *this; }
    const void* affinity() const noexcept { return http_.affinity(); }
    void set_product_table(product_table::ProductTable table) { product_table_.set(std::move(table)); }

    const std::string& base_url() const noexcept { return base_url_; }
    const std::string& user_agent() const noexcept { return user_agent_; }
    const std::optional<std::string>& api_key() const noexcept { return api_key_; }
    const ExtendedSigningDomain& domain() const noexcept { return domain_; }
    bool has_signing_credentials() const noexcept { return stark_.has_value(); }

    // ---- symbols and markets ----
    // The Extended market of a product symbol: unchanged without "-" or when
    // it ends in "-USD"; else through the product table, or the fallback
    // (BTC-USD-PERP -> BTC-USD, ETH-USDC-SPOT -> ETHSPOT).
    Result<std::string> exchange_symbol(std::string_view symbol) const;
    // The first "product_symbol" mapped, else "market"; checked as a path.
    Result<std::string> required_market(const ExtendedParams& params) const;
    // Only "market", "product_symbol" and the extra names, once each; exactly
    // one of the two market names.
    Status validate_market_params(const ExtendedParams& params, Names extra) const;

    // ---- transport ----
    Result<http::HttpRequest> build_request(HttpMethod method, std::string path, Params query,
                                            std::optional<std::string> body, bool signed_request,
                                            const http::HeaderMap& extra_headers) const;
    boost::asio::awaitable<Result<http::HttpResponse>> request_raw(HttpMethod method, std::string path, Params query,
                                                                   std::optional<std::string> body,
                                                                   bool signed_request,
                                                                   http::HeaderMap extra_headers) const;
    boost::asio::awaitable<Result<ValidatedResponse>> request(HttpMethod method, std::string path, Params query,
                                                              std::optional<std::string> body, bool signed_request,
                                                              http::HeaderMap extra_headers = {}) const;
    static Result<http::HttpResponse> request_raw_blocking(ExtendedClient self, HttpMethod method, std::string path,
                                                           Params query, std::optional<std::string> body,
                                                           bool signed_request, http::HeaderMap extra_headers);
    boost::asio::awaitable<Result<ValidatedResponse>> public_get(std::string path, Params query) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_get(std::string path, Params query) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_delete(std::string path, Params query) const;
    // The value written as compact JSON.
    boost::asio::awaitable<Result<ValidatedResponse>> private_body_request(HttpMethod method, std::string path,
                                                                           Params query, json::Value body) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_post_value(std::string path, Params query,
                                                                         json::Value body) const;

    // ---- named operations (dispatch.cpp) ----
    boost::asio::awaitable<Result<ValidatedResponse>> public_request(std::string name, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_request(std::string name, Params params) const;

    // ---- signed orders (orders.cpp) ----
    // The key set, or "Extended automatic order signing requires
    // stark_private_key, stark_public_key, and vault_number.".
    Result<const ExtendedSigningCredentials*> signing_credentials() const;
    // The first "product_symbol" (else "market") mapped to its market.
    Result<std::string> signed_order_market(const ExtendedParams& params) const;
    // Market record and fee rate from the parameters, else from the exchange;
    // then the signed body.
    boost::asio::awaitable<Result<signing::ExtendedSignedOrder>> signed_order_from_params(ExtendedParams params) const;
    // The parameters with a "fee" from the account's fee schedule, unless a
    // fee parameter is given.
    boost::asio::awaitable<Result<ExtendedParams>> with_order_fee(ExtendedParams params, std::string market) const;
    // Signs, then posts to the order endpoint (the RFQ one for RFQ markets;
    // `rfq` requires one).
    boost::asio::awaitable<Result<ValidatedResponse>> place_signed_order(ExtendedParams params, bool rfq) const;

    // ---- caller-signed transfers (withdrawals.cpp, transfers.cpp) ----
    boost::asio::awaitable<Result<ValidatedResponse>> create_withdrawal_signed_request(ExtendedParams params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> dispatch_submit_internal_transfer(ExtendedParams params) const;

    // ---- handlers of the name indexes (dispatch.cpp) ----
    boost::asio::awaitable<Result<ValidatedResponse>> route_request(const ExtendedEntry& entry, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> family_request(const ExtendedEntry& entry, Params params) const;

private:
    ExtendedClient(ClientConfig config, std::optional<ExtendedSigningCredentials> stark, exchange::ExchangeHttpClient http,
                   ExtendedSigningDomain domain)
        : base_url_(std::move(config.base_url)),
          user_agent_(std::move(config.user_agent)),
          api_key_(std::move(config.api_key)),
          stark_(std::move(stark)),
          http_(std::move(http)),
          domain_(std::move(domain)) {}

    std::string base_url_;
    std::string user_agent_;
    std::optional<std::string> api_key_;
    std::optional<ExtendedSigningCredentials> stark_;
    exchange::ExchangeHttpClient http_;  // checks answers with ExtendedResponseValidator
    ExtendedSigningDomain domain_;
    exchange::ProductTableSlot product_table_;
};

// The operation tables of the hand-written families.
std::span<const ExtendedOp> public_operations();   // market.cpp
std::span<const ExtendedOp> account_operations();  // account.cpp, withdrawals.cpp, transfers.cpp
std::span<const ExtendedOp> trade_operations();    // trade.cpp

}  // namespace vorn::exchanges::extended
