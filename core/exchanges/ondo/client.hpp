#pragma once
// The Ondo REST client: builds every Ondo request (params always in the URL
// query, an optional raw body), signs private ones with the HMAC of
// signing.hpp and checks the answers. A signed request refused because its
// timestamp is too far from the server's clock teaches the client the
// server's offset (shared by every copy) and is sent once more.
//
// Named operations: public_request (market.cpp) and private_request
// (dispatch.cpp), which offers a name to the account family (account.cpp,
// withdrawals.cpp), then to the trading family (trade.cpp).
//
// Coroutines returned by member functions read the client they were called
// on: keep that client alive until they finish (each call normally works on
// its own copy).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "crypto/crypto.hpp"
#include "error/error.hpp"
#include "kit/dispatch.hpp"
#include "kit/exchange_http_client.hpp"
#include "kit/symbols.hpp"
#include "exchanges/ondo/params.hpp"
#include "http/client.hpp"
#include "http/message.hpp"
#include "json/value.hpp"
#include "product_table/product_table.hpp"

namespace vorn::exchanges::ondo {

using exchange::ValidatedResponse;
using http::HeaderMap;
using http::HttpMethod;

// https://docs.ondoperps.xyz/api-reference/orders/create-order
inline constexpr std::string_view kDefaultBaseUrl = "https://api.ondoperps.xyz";

class OndoClient;

// One named operation of a family: its name and the code that checks the
// parameters and sends its one request.
struct Operation {
    std::string_view name;
    boost::asio::awaitable<Result<ValidatedResponse>> (*run)(const OndoClient& client, Params params);
};

class OndoClient {
public:
    using Index = exchange::NameIndex<OndoClient, Operation>;
    // Checks, in order: the key id and the secret (trimmed, not blank), both
    // or neither, the base URL (trimmed, trailing "/" removed, http:// or
    // https://); then the HTTP client.
    static Result<OndoClient> with_base_url(std::optional<std::string> api_key_id,
                                            std::optional<std::string> api_secret, std::chrono::nanoseconds timeout,
                                            std::string base_url);
    static Result<OndoClient> create(std::optional<std::string> api_key_id, std::optional<std::string> api_secret,
                                     std::chrono::nanoseconds timeout);
    // No credentials.
    static Result<OndoClient> public_client(std::chrono::nanoseconds timeout);

    // Copies share the HTTP connection pool, the clock offset and the product table.
    OndoClient clone() const { return *this; }
    const void* affinity() const noexcept { return http_.affinity(); }
    void set_product_table(product_table::ProductTable table) { product_table_.set(std::move(table)); }

    const std::string& base_url() const noexcept { return base_url_; }
    const std::optional<std::string>& api_key_id() const noexcept { return api_key_id_; }
    std::int64_t clock_offset_ms() const noexcept { return offset_->load(std::memory_order_relaxed); }

    // ---- symbols ----
    // "-SPOT" symbols are refused, ".P" ones kept, others read through the
    // product table, else BASE-QUOTE-SWAP becomes BASE-QUOTE.P.
    Result<std::string> exchange_symbol(std::string_view symbol) const;
    Result<Params> normalize_market_query(Params params) const;
    // The "market" member of an object and of each element of its "orders".
    Status normalize_market_body(json::Value& body) const;
    // From product_symbol, else market, else symbol.
    Result<std::string> required_market(const OndoParams& params) const;
    // ("market", mapped) then the caller's pairs of the extra names.
    Result<Params> market_query(const OndoParams& params, Names extra) const;

    // ---- transport ----
    // The request as sent: the path with "?query" when there are params,
    // Accept and Content-Type application/json, the caller's headers, the
    // raw body when not empty; signed requests then get ONDO-KEY-ID,
    // ONDO-TIMESTAMP and ONDO-SIGN.
    Result<http::HttpRequest> build_request(HttpMethod method, std::string_view path, const Params& params,
                                            const std::optional<std::string>& body, bool signed_request,
                                            const HeaderMap& headers, std::string_view timestamp) const;
    // The last answer as it came, after at most one resend on a clock-skew
    // rejection of a signed request.
    boost::asio::awaitable<Result<http::HttpResponse>> request_raw(HttpMethod method, std::string path, Params params,
                                                                   std::optional<std::string> body,
                                                                   bool signed_request, HeaderMap headers) const;
    boost::asio::awaitable<Result<ValidatedResponse>> request(HttpMethod method, std::string path, Params params,
                                                              std::optional<std::string> body, bool signed_request,
                                                              HeaderMap headers) const;
    static Result<http::HttpResponse> request_raw_blocking(OndoClient self, HttpMethod method, std::string path,
                                                           Params params, std::optional<std::string> body,
                                                           bool signed_request, HeaderMap headers);

    // ---- the request helpers of the operations ----
    boost::asio::awaitable<Result<ValidatedResponse>> public_get(std::string path, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_get(std::string path, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_delete(std::string path, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> spot_public_get(std::string path, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> empty_private_get(Params params, std::string path) const;
    boost::asio::awaitable<Result<ValidatedResponse>> body_request(HttpMethod method, std::string path,
                                                                   json::Value body, bool signed_request) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_post(std::string path, json::Value body) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_put(std::string path, json::Value body) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_delete_body(std::string path, json::Value body) const;

    // ---- named operations ----
    boost::asio::awaitable<Result<ValidatedResponse>> public_request(std::string name, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_request(std::string name, Params params) const;
    // The handler of both indexes: the entry's operation.
    boost::asio::awaitable<Result<ValidatedResponse>> operation_request(const Index::Entry& entry,
                                                                        Params params) const;

private:
    OndoClient(std::string base_url, std::optional<std::string> api_key_id, std::optional<crypto::HmacSha256Key> key,
               http::AsyncHttpClient http)
        : base_url_(std::move(base_url)),
          api_key_id_(std::move(api_key_id)),
          key_(std::move(key)),
          http_(std::move(http)),
          offset_(std::make_shared<std::atomic<std::int64_t>>(0)) {}

    std::string base_url_;
    std::optional<std::string> api_key_id_;
    std::optional<crypto::HmacSha256Key> key_;  // the API secret, prepared
    http::AsyncHttpClient http_;
    std::shared_ptr<std::atomic<std::int64_t>> offset_;
    exchange::ProductTableSlot product_table_;
};

namespace client {

// An absent value stays absent; a present one is trimmed and must not be
// blank ("{} must not be empty" with the label).
Result<std::optional<std::string>> non_empty_optional(std::optional<std::string> value, std::string_view label);
// application/x-www-form-urlencoded text of the pairs in the order given.
std::string encode_params(const Params& pairs);
// The new offset a 401 "timestamp_too_far" answer implies, if any.
std::optional<std::int64_t> timestamp_rejection_offset(const http::HttpResponse& response);
// An object whose "success" is false: VornError::Runtime "Ondo {}: {}".
Status validate_ondo_response(const json::Value& data);

}  // namespace client

// The operations of each family, in the order they are looked up.
std::span<const Operation> public_operations();
std::span<const Operation> account_operations();
std::span<const Operation> trade_operations();

}  // namespace vorn::exchanges::ondo
