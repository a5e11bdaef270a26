#pragma once
// The Backpack REST client: builds every Backpack request, signs private ones
// with the account's Ed25519 key (signing.hpp) and checks the answers. Named
// operations are found in one look-up (dispatch.cpp): the schema tables
// (borrow-lend, prediction, vaults), the withdrawal, quote and strategy
// routes, and the market, account, RFQ and order operations, all rows of
// tables/*.json.
//
// Coroutines returned by member functions read the client they were called
// on: keep that client alive until they finish (each call normally works on
// its own copy).

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "crypto/crypto.hpp"
#include "error/error.hpp"
#include "kit/dispatch.hpp"
#include "kit/exchange_http_client.hpp"
#include "kit/symbols.hpp"
#include "kit/table/table.hpp"
#include "exchanges/backpack/params.hpp"
#include "http/client.hpp"
#include "http/message.hpp"
#include "json/value.hpp"
#include "product_table/product_table.hpp"

namespace vorn::exchanges::backpack {

using exchange::ValidatedResponse;
using exchange::table::Row;
using http::HeaderMap;
using http::HttpMethod;

// https://docs.backpack.exchange/ (Introduction)
inline constexpr std::string_view kDefaultBaseUrl = "https://api.backpack.exchange";
inline constexpr std::uint64_t kDefaultWindow = 5000;
inline constexpr std::uint64_t kMaxWindow = 60000;

class BackpackClient {
public:
    using Index = exchange::NameIndex<BackpackClient>;
    using Entry = Index::Entry;

    // Checks, in order: the window (at most 60000), key and secret given
    // together, neither blank, the secret's key; then the HTTP client.
    static Result<BackpackClient> with_base_url(std::optional<std::string> api_key,
                                                std::optional<std::string> api_secret, std::uint64_t window,
                                                std::chrono::nanoseconds timeout, std::string base_url);
    static Result<BackpackClient> create(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                         std::uint64_t window, std::chrono::nanoseconds timeout);
    // No credentials.
    static Result<BackpackClient> public_client(std::uint64_t window, std::chrono::nanoseconds timeout);

    // Copies share the HTTP connection pool, the signing key and the product table.
    BackpackClient clone() const { return *this; }
    const void* affinity() const noexcept { return http_.affinity(); }
    // Installs a new table for this client; copies taken earlier keep theirs.
    void set_product_table(product_table::ProductTable table) { product_table_.set(std::move(table)); }

    const std::string& base_url() const noexcept { return base_url_; }
    std::uint64_t window() const noexcept { return window_; }
    bool has_credentials() const noexcept { return api_key_.has_value() && key_.has_value(); }

    // The exchange symbol of a product symbol: "" stays ""; a text with "_"
    // or without "-" is already one. Otherwise the product table's row (or
    // its error) when a table is set; without one only the forms
    // BASE-QUOTE-SPOT (BASE_QUOTE), BASE-QUOTE-RFQ (BASE_QUOTE_RFQ) and the
    // perpetual BASE-QUOTE, BASE-QUOTE-SWAP, BASE-QUOTE-PERP (BASE_QUOTE_PERP)
    // are read; any other text is refused rather than guessed.
    Result<std::string> exchange_symbol(std::string_view symbol) const;
    // ("symbol", mapped) from "product_symbol", else "symbol", when given.
    Status push_optional_symbol(Params& out, const BackpackParams& params) const;
    // The same, required: "missing required parameter: product_symbol or symbol".
    Status push_required_symbol(Params& out, const BackpackParams& params) const;
    Status insert_required_symbol(json::Value& body, const BackpackParams& params) const;

    // (API key, signature of "subscribe" with no groups, the timestamp, the
    // window) for a private stream subscription.
    Result<std::array<std::string, 4>> websocket_signature(std::string timestamp) const;

    // ---- transport ----
    // The request as sent: a GET carries its params as the query (caller
    // order) and never a body; other methods carry the body and no params;
    // Accept and Content-Type are application/json; caller headers follow;
    // signed requests then get X-API-Key, X-Signature, X-Timestamp, X-Window.
    Result<http::HttpRequest> build_request(HttpMethod method, std::string path, const Params& params,
                                            std::optional<std::string> body, bool signed_request,
                                            std::optional<std::string_view> instruction,
                                            const std::optional<Groups>& groups, const HeaderMap& headers,
                                            std::string_view timestamp) const;
    boost::asio::awaitable<Result<http::HttpResponse>> request_raw(HttpMethod method, std::string path, Params params,
                                                                   std::optional<std::string> body,
                                                                   bool signed_request,
                                                                   std::optional<std::string> instruction,
                                                                   std::optional<Groups> groups,
                                                                   HeaderMap headers) const;
    boost::asio::awaitable<Result<ValidatedResponse>> request(HttpMethod method, std::string path, Params params,
                                                              std::optional<std::string> body, bool signed_request,
                                                              std::optional<std::string> instruction,
                                                              std::optional<Groups> groups, HeaderMap headers) const;
    static Result<http::HttpResponse> request_raw_blocking(BackpackClient self, HttpMethod method, std::string path,
                                                           Params params, std::optional<std::string> body,
                                                           bool signed_request, std::optional<std::string> instruction,
                                                           std::optional<Groups> groups, HeaderMap headers);

    // ---- the request helpers of the operations ----
    boost::asio::awaitable<Result<ValidatedResponse>> public_get(std::string path, Params params) const;
    // Signed; the params are the one signing group (none when empty).
    boost::asio::awaitable<Result<ValidatedResponse>> private_get(std::string instruction, std::string path,
                                                                  Params params) const;
    // Signed; the body sent as compact JSON, its groups taken from it (for
    // "withdraw", without "recipientInformation").
    boost::asio::awaitable<Result<ValidatedResponse>> private_body_request(HttpMethod method, std::string instruction,
                                                                           std::string path, json::Value body,
                                                                           HeaderMap headers) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_post_value(std::string instruction, std::string path,
                                                                         json::Value body) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_delete_value(std::string instruction, std::string path,
                                                                           json::Value body) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_post_value_with_headers(std::string instruction,
                                                                                      std::string path,
                                                                                      json::Value body,
                                                                                      HeaderMap headers) const;

    // ---- named operations (dispatch.cpp) ----
    boost::asio::awaitable<Result<ValidatedResponse>> public_request(std::string name, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_request(std::string name, Params params) const;

    // ---- handlers of the name indexes ----
    // A row of the borrow-lend, prediction or vault table (schema_tables.cpp).
    boost::asio::awaitable<Result<ValidatedResponse>> schema_request(const Entry& entry, Params params) const;
    // The withdrawal and quote routes (withdrawals.cpp).
    boost::asio::awaitable<Result<ValidatedResponse>> route_request(const Entry& entry, Params params) const;
    // The strategy routes (strategy.cpp).
    boost::asio::awaitable<Result<ValidatedResponse>> strategy_request(const Entry& entry, Params params) const;
    // A market, account, RFQ or order row: its checks (rules.cpp), then its
    // request (operations.cpp).
    boost::asio::awaitable<Result<ValidatedResponse>> operation_request(const Entry& entry, Params params) const;

    // ---- pieces of the order and RFQ operations (trade.cpp, rfq.cpp, market.cpp) ----
    // The JSON body a row builds from the caller's values ("body" of its
    // fields, in field order or the row's "body_order"), with the mapped
    // symbol first or last when the row says so.
    Result<json::Value> row_body(const Row& row, const BackpackParams& params) const;
    // The body of one order of a place_* row: the row's body, then its fixed
    // "orderType", then its default "timeInForce" when none was given.
    Result<json::Value> order_body(const Row& row, const BackpackParams& params) const;
    Result<json::Value> batch_orders_body(const BackpackParams& params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> order_request(const Row& row, const BackpackParams& params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> rfq_constraints(const BackpackParams& params) const;

private:
    BackpackClient(std::string base_url, std::optional<std::string> api_key, std::optional<crypto::Ed25519Key> key,
                   std::uint64_t window, http::AsyncHttpClient http)
        : base_url_(std::move(base_url)),
          api_key_(std::move(api_key)),
          key_(std::move(key)),
          window_(window),
          http_(std::move(http)) {}

    std::string base_url_;
    std::optional<std::string> api_key_;
    std::optional<crypto::Ed25519Key> key_;
    std::uint64_t window_ = kDefaultWindow;
    http::AsyncHttpClient http_;
    exchange::ProductTableSlot product_table_;
};

// The operation tables (dispatch.cpp), read once per process.
const exchange::table::Table& market_table();
const exchange::table::Table& account_table();
const exchange::table::Table& rfq_table();
const exchange::table::Table& trade_table();
const exchange::table::Table& route_table();
const exchange::table::Table& schema_table();

}  // namespace vorn::exchanges::backpack
