#pragma once
// The Aster REST client: spot ("/api/"), futures ("/fapi/") and prediction
// markets, plus the chain and announcement services. Signed requests carry,
// after the caller's pairs, "nonce" (microseconds), "user" (futures only),
// "signer" and "signature": an EIP-712 signature over the form-encoded text
// of everything before it.
//
// Coroutines returned by member functions read the client they were called
// on: keep that client alive until they finish (each call normally works on
// its own copy). Copies share the connection pool, the nonce counter and the
// product table.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "kit/dispatch.hpp"
#include "kit/exchange_http_client.hpp"
#include "kit/symbols.hpp"
#include "exchanges/aster/params.hpp"
#include "kit/method_request.hpp"
#include "http/client.hpp"
#include "http/message.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::aster {

using exchange::ValidatedResponse;
using http::HttpMethod;
using params::AsterParams;

inline constexpr std::string_view kExchange = "aster";
// Default hosts, each beside the page of github.com/asterdex/api-docs (or of
// Aster's own skills hub, skills.sh/asterdex/aster-skills-hub) that names it.
// V3(Recommended)/EN/aster-finance-spot-api-v3.md ("base URL for the API endpoints").
inline constexpr std::string_view kSpotBaseUrl = "https://sapi.asterdex.com";
// V3(Recommended)/EN/aster-finance-futures-api-v3.md ("The base endpoint is").
inline constexpr std::string_view kFuturesBaseUrl = "https://fapi.asterdex.com";
// V3(Recommended)/EN/aster-finance-prediction-api.md ("base URL for the API endpoints").
inline constexpr std::string_view kPredictionBaseUrl = "https://papi.asterdex.com";
// V3(Recommended)/EN/aster-finance-prediction-api-tesetnet.md ("base URL for the API endpoints").
inline constexpr std::string_view kPredictionTestnetBaseUrl = "https://papi.asterdex-testnet.com";
// V3(Recommended)/EN/aster-chain.md ("base URL for the API endpoints"): the /aster-chain/ paths.
inline constexpr std::string_view kChainBaseUrl = "https://chainapi.asterdex.com";
// bapi/aster-bapi-en.md ("Composite / Announcement"): the /bapi/composite/ paths.
inline constexpr std::string_view kAnnouncementsBaseUrl = "https://www.asterdex.com";
// The testnet hosts sapi., papi. and sstream.asterdex-testnet.com: the testnet pages above and
// aster-skills-hub aster-api-spot-auth-v3 and aster-api-spot-websocket-v3.
inline constexpr std::string_view kTestnetDomain = "asterdex-testnet.com";
// aster-skills-hub aster-api-websocket-v3 ("Base: wss://fstream.asterdex.com").
inline constexpr std::string_view kFuturesStreamUrl = "wss://fstream.asterdex.com";
// aster-skills-hub aster-api-spot-websocket-v1 ("Base: wss://sstream.asterdex.com").
inline constexpr std::string_view kSpotStreamUrl = "wss://sstream.asterdex.com";

enum class AsterMarket : std::uint8_t { Futures, Spot };

// "/fapi/..." is futures, "/api/..." spot; else "unsupported Aster API path: {}".
Result<AsterMarket> market_from_path(std::string_view path);

namespace client {
// Trimmed: "0x" and 40 hexadecimal digits, else
// "Aster {field} must be a 0x-prefixed 20-byte hexadecimal address.".
Status validate_wallet_address(std::string_view field, std::string_view value);
// Within 60 seconds of the clock, in microseconds.
Status validate_nonce_window(std::uint64_t nonce);
// The response's JSON data, or the exchange's refusal (also inside a 200).
Result<json::Value> validate_response(const http::HttpResponse& response);
// Whether a base URL's host lies in the exchange's testnet domain.
bool is_testnet_url(std::string_view url);
}  // namespace client

class AsterClient final : public exchanges::ExchangeMethodRequestClient {
public:
    using Served = boost::asio::awaitable<Result<ValidatedResponse>>;
    // The name indexes (dispatch.cpp). A family kept as a table of operation
    // records registers them with add_ops; its handler reads its own record
    // type from `entry.op`.
    using Index = exchange::NameIndex<AsterClient>;
    using Entry = Index::Entry;

    static Result<AsterClient> with_base_urls(std::optional<std::string> user_address,
                                              std::optional<std::string> signer_address,
                                              std::optional<std::string> private_key,
                                              std::chrono::nanoseconds timeout, std::string spot_base_url,
                                              std::string futures_base_url);
    static Result<AsterClient> create(std::optional<std::string> user_address,
                                      std::optional<std::string> signer_address,
                                      std::optional<std::string> private_key, std::chrono::nanoseconds timeout);
    static Result<AsterClient> public_client(std::chrono::nanoseconds timeout);
    Result<AsterClient> with_prediction_base_url(std::string_view url) &&;
    Result<AsterClient> with_auxiliary_base_urls(std::string_view chain, std::string_view announcements) &&;

    AsterClient clone() const { return *this; }
    const void* affinity() const noexcept { return http_.affinity(); }
    void set_product_table(product_table::ProductTable table) { product_table_.set(std::move(table)); }

    const std::string& spot_base_url() const noexcept { return spot_base_url_; }
    const std::string& futures_base_url() const noexcept { return futures_base_url_; }
    const std::string& prediction_base_url() const noexcept { return prediction_base_url_; }
    const std::string& chain_base_url() const noexcept { return chain_base_url_; }
    const std::string& announcements_base_url() const noexcept { return announcements_base_url_; }
    const std::optional<std::string>& user_address() const noexcept { return user_address_; }
    const std::optional<std::string>& signer_address() const noexcept { return signer_address_; }
    bool has_private_key() const noexcept { return private_key_.has_value(); }

    // ---- nonces ----
    Result<std::uint64_t> next_nonce() const;
    Result<std::uint64_t> reserve_nonce() const;

    // ---- transport ----
    Result<http::HttpRequest> build_request(HttpMethod method, AsterMarket market, std::string_view path,
                                            Params params, bool is_signed,
                                            std::optional<std::uint64_t> nonce = std::nullopt) const;
    boost::asio::awaitable<Result<http::HttpResponse>> request_raw(HttpMethod method, AsterMarket market,
                                                                   std::string path, Params params,
                                                                   bool is_signed) const;
    Served request(HttpMethod method, AsterMarket market, std::string path, Params params, bool is_signed) const;
    Served signed_request(HttpMethod method, AsterMarket market, std::string path, Params params) const;
    Served signed_at_nonce(HttpMethod method, AsterMarket market, std::string path, Params params,
                           std::optional<std::uint64_t> nonce) const;
    boost::asio::awaitable<Result<http::HttpResponse>> request_raw_auto(HttpMethod method, std::string path,
                                                                        Params params, bool is_signed) const;
    static Result<http::HttpResponse> request_raw_blocking(AsterClient self, HttpMethod method, AsterMarket market,
                                                           std::string path, Params params, bool is_signed);
    static Result<http::HttpResponse> request_raw_auto_blocking(AsterClient self, HttpMethod method,
                                                                std::string path, Params params, bool is_signed);
    // The form-encoded text of `params` signed with this client's key.
    Result<std::string> sign_text(std::string_view text) const;

    // ---- symbols ----
    Result<std::string> exchange_symbol(std::string_view product_symbol) const;
    Status push_optional_symbol(Params& out, const Params& params) const;
    Status push_required_symbol(Params& out, const AsterParams& params) const;

    // ---- named operations ----
    Served public_request(std::string name, Params params) const;
    Served private_request(std::string name, Params params) const;

    // Prepared spot listen-key requests (checked against their input contracts).
    ExchangeMethodRequest<AsterClient> close_spot_listen_key(std::string listen_key) const;
    ExchangeMethodRequest<AsterClient> keep_alive_spot_listen_key(std::string listen_key) const;

    std::string_view method_request_exchange() const noexcept override { return kExchange; }
    Served public_request_boxed(std::string method, Params params) const override;
    Served private_request_boxed(std::string method, Params params) const override;

    static const Index& public_index();
    static const Index& private_index();

    // ---- families: each serves the names the indexes give it ----
    Served forwarded_request(const Entry& entry, Params params) const;             // the caller's pairs as given
    Served auxiliary_public_request(const Entry& entry, Params params) const;      // chain, announcements
    Served market_request(const Entry& entry, Params params) const;                // public market operations
    Served noop_prediction_request(const Entry& entry, Params params) const;
    Served prediction_request(const Entry& entry, Params params) const;            // tables/prediction.json
    Served market_schema_request(const Entry& entry, Params params) const;         // tables/market.json
    Served asset_schema_request(const Entry& entry, Params params) const;          // tables/asset.json
    Served subaccount_schema_request(const Entry& entry, Params params) const;     // tables/subaccount.json
    Served agents_schema_request(const Entry& entry, Params params) const;
    Served builder_private_request(const Entry& entry, Params params) const;
    Served withdrawals_private_request(const Entry& entry, Params params) const;
    Served transfer_spot_futures_request(const Entry& entry, Params params) const;
    Served account_private_request(const Entry& entry, Params params) const;
    Served trade_private_request(const Entry& entry, Params params) const;
    Served dispatch_transfer_spot_futures(const Params& params) const;

    // ---- trading pieces ----
    Served strategy_order(HttpMethod method, std::string path, const Params& params, bool update) const;
    Served sub_account_transfer(const Params& params) const;
    Status push_required_side(Params& out, const AsterParams& params) const;
    Status resolve_order_object(json::Value& value) const;
    Result<std::string> resolve_batch_orders(const AsterParams& params) const;
    Result<std::string> resolve_batch_amendments(const AsterParams& params) const;
    Result<std::string> resolve_strategy_orders(const AsterParams& params, bool update) const;

private:
    AsterClient(http::AsyncHttpClient http) : http_(std::move(http)) {}

    const std::string& base_url(AsterMarket market) const noexcept {
        return market == AsterMarket::Spot ? spot_base_url_ : futures_base_url_;
    }
    // A copy whose spot market is the prediction market.
    AsterClient prediction_copy() const;

    std::string spot_base_url_;
    std::string futures_base_url_;
    std::string prediction_base_url_;
    std::string chain_base_url_;
    std::string announcements_base_url_;
    std::optional<std::string> user_address_;
    std::optional<std::string> signer_address_;
    http::AsyncHttpClient http_;
    std::shared_ptr<std::atomic<std::uint64_t>> last_nonce_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    exchange::ProductTableSlot product_table_;
    std::optional<std::array<std::uint8_t, 32>> private_key_;
};

// The endpoint tables (tables/<prefix>.json): "prediction", "market",
// "asset" and "subaccount".
const exchange::table::Table& route_table(std::string_view prefix);

// The families kept as tables of operation records, added to an index.
void add_market_ops(AsterClient::Index& index);   // market.cpp
void add_builder_ops(AsterClient::Index& index);  // account.cpp
void add_account_ops(AsterClient::Index& index);  // account.cpp
void add_trade_ops(AsterClient::Index& index);    // orders.cpp

}  // namespace vorn::exchanges::aster
