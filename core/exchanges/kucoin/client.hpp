#pragma once
// The KuCoin REST client: spot, futures and broker base URLs, optional
// credentials (the passphrase kept in its signed form) and broker settings.
// Every request is built here, signed by the KucoinSigner (key version 2)
// and checked by the KuCoin answer check, through the kit's
// ExchangeHttpClient. Named operations are found in one look-up
// (dispatch.cpp): the request-table catalogue, the endpoint tables and the
// hand-written families each plan one request, which is then sent.
//
// Coroutines returned by member functions read the client they were called
// on: keep that client alive until they finish (each call normally works on
// its own copy).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "kit/dispatch.hpp"
#include "kit/exchange_http_client.hpp"
#include "kit/symbols.hpp"
#include "kit/table/table.hpp"
#include "exchanges/kucoin/params.hpp"
#include "exchanges/kucoin/signing.hpp"
#include "http/message.hpp"
#include "json/value.hpp"
#include "product_table/product_table.hpp"

namespace vorn::exchanges::kucoin {

using exchange::ValidatedResponse;
using exchange::table::Row;
using http::HttpMethod;
using signing::BrokerAuth;

// Spot & Margin REST: https://www.kucoin.com/docs-new (Introduction, "domain").
inline constexpr std::string_view kSpotBaseUrl = "https://api.kucoin.com";
// Futures REST: https://www.kucoin.com/docs-new (Introduction, "domain").
inline constexpr std::string_view kFuturesBaseUrl = "https://api-futures.kucoin.com";
// Broker REST: https://www.kucoin.com/docs-new (Introduction, "domain").
inline constexpr std::string_view kBrokerBaseUrl = "https://api-broker.kucoin.com";

// Which base URL a request goes to.
enum class KucoinMarket : std::uint8_t { Futures, Spot, Broker };

// One request an operation has decided on.
struct KucoinCall {
    HttpMethod method = HttpMethod::Get;
    KucoinMarket market = KucoinMarket::Spot;
    std::string path;
    Params query;
    std::optional<std::string> body;
    bool is_signed = true;

    static KucoinCall get(KucoinMarket market, std::string path, Params query, bool is_signed = true) {
        return {HttpMethod::Get, market, std::move(path), std::move(query), std::nullopt, is_signed};
    }
    static KucoinCall del(KucoinMarket market, std::string path, Params query) {
        return {HttpMethod::Delete, market, std::move(path), std::move(query), std::nullopt, true};
    }
    // A signed POST of the body's compact JSON text.
    static KucoinCall post(KucoinMarket market, std::string path, const json::Value& body) {
        return {HttpMethod::Post, market, std::move(path), {}, body.dump(), true};
    }
};

class KucoinClient;
// One operation of a hand-written family: its name and how its request is
// planned (`name` is the operation's, for operations that share a planner).
struct KucoinOp {
    std::string_view name;
    Result<KucoinCall> (*plan)(const KucoinClient& client, std::string_view name, Params params);
};
using KucoinIndex = exchange::NameIndex<KucoinClient, KucoinOp>;
using KucoinEntry = KucoinIndex::Entry;

class KucoinClient {
public:
    static Result<KucoinClient> with_base_urls(std::optional<std::string> api_key,
                                               std::optional<std::string> api_secret,
                                               std::optional<std::string> passphrase,
                                               std::chrono::nanoseconds timeout, std::string spot_base_url,
                                               std::string futures_base_url);
    static Result<KucoinClient> create(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                       std::optional<std::string> passphrase, std::chrono::nanoseconds timeout);
    // No credentials.
    static Result<KucoinClient> public_client(std::chrono::nanoseconds timeout);

    // Copies share the connection pool and the product table.
    KucoinClient clone() const { return *this; }
    const void* affinity() const noexcept { return http_.affinity(); }
    void set_product_table(product_table::ProductTable table) { product_table_.set(std::move(table)); }
    const product_table::ProductTable* product_table() const noexcept { return product_table_.get(); }

    // A blank base URL: "broker base URL must not be empty". Partner, key and
    // name all absent: broker mode off; all present and non-empty: on; else
    // "broker partner, key and name must be provided together". A refused
    // call changes nothing.
    Status configure_broker(std::string base_url, std::optional<std::string> partner, std::optional<std::string> key,
                            std::optional<std::string> name);
    const std::optional<BrokerAuth>& broker() const noexcept { return signer_->broker(); }

    const std::string& base_url(KucoinMarket market) const noexcept;
    Result<std::tuple<std::string_view, std::string_view, std::string_view>> credentials() const {
        return signer_->credentials();
    }

    // The request as sent, signed with this timestamp text when
    // `signed_request`: GET and DELETE carry the query, DELETE, POST and PUT
    // a non-empty body. PATCH is refused ("unsupported KuCoin HTTP method:
    // PATCH"), and so are query pairs on POST and PUT and a body on GET,
    // which KuCoin would never see.
    Result<http::HttpRequest> build_request(HttpMethod method, KucoinMarket market, std::string path, Params query,
                                            std::optional<std::string> body, bool signed_request,
                                            std::string_view timestamp) const;

    // Sends without any check of the answer.
    boost::asio::awaitable<Result<http::HttpResponse>> request_raw(HttpMethod method, KucoinMarket market,
                                                                   std::string path, Params query,
                                                                   std::optional<std::string> body,
                                                                   bool signed_request) const;
    // Sends and checks the answer (its data is the whole envelope).
    boost::asio::awaitable<Result<ValidatedResponse>> request(HttpMethod method, KucoinMarket market, std::string path,
                                                              Params query, std::optional<std::string> body,
                                                              bool signed_request) const;
    static Result<http::HttpResponse> request_raw_blocking(KucoinClient self, HttpMethod method, KucoinMarket market,
                                                           std::string path, Params query,
                                                           std::optional<std::string> body, bool signed_request);
    boost::asio::awaitable<Result<ValidatedResponse>> private_get(KucoinMarket market, std::string path,
                                                                  Params query) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_delete(KucoinMarket market, std::string path,
                                                                     Params query) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_post(KucoinMarket market, std::string path,
                                                                   json::Value body) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send(KucoinCall call) const;

    // ---- product symbols to KuCoin symbols ----
    // Without "-" or without a table: exchange_symbol_fallback; else the
    // table's only KuCoin row with that product symbol, or the table's error.
    Result<std::string> exchange_symbol(std::string_view text, bool futures) const;
    // ("symbol", mapped) appended when product_symbol (first) or symbol is given.
    Status push_optional_symbol(Params& query, const Params& params, bool futures) const;
    // The same, required: "missing required parameter: product_symbol or symbol".
    Status push_required_symbol(Params& query, const Params& params, bool futures) const;
    Status insert_required_body_symbol(json::Value& body, const Params& params, bool futures) const;
    Status uta_insert_symbol_with_mode(json::Value& body, const Params& params, bool futures) const;
    // Futures exactly when the first tradeType is "FUTURES".
    Status uta_insert_symbol(json::Value& body, const Params& params) const;
    // Every symbol or product_symbol pair renamed "symbol" and mapped.
    Status normalize_symbol_query(Params& query, bool futures) const;
    // The same for comma (or JSON array) lists of 1 to `max` symbols.
    Status normalize_symbol_list_query(Params& query, bool futures, std::size_t max) const;

    // A validated futures order body (futures.cpp): the fixed side and type
    // replace the caller's; every body carries a clientOid.
    Result<json::Value> build_futures_order_body(const Params& params, std::optional<std::string_view> side,
                                                 std::optional<std::string_view> type, bool post_only) const;

    // ---- named operations (dispatch.cpp) ----
    boost::asio::awaitable<Result<ValidatedResponse>> public_request(std::string name, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_request(std::string name, Params params) const;

    // The plans of the table-driven families: the endpoint tables
    // (endpoints.cpp), the request-table catalogue (catalog.cpp) and the
    // classic trading, earn and margin operations (classic_trading.cpp).
    Result<KucoinCall> table_plan(const Row& row, Params params) const;
    Result<KucoinCall> catalog_plan(const Row& row, Params params) const;
    Result<KucoinCall> checked_plan(const Row& row, Params params) const;

    // The handlers the name indexes point at.
    boost::asio::awaitable<Result<ValidatedResponse>> table_request(const KucoinEntry& entry, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> catalog_request(const KucoinEntry& entry, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> checked_request(const KucoinEntry& entry, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> family_request(const KucoinEntry& entry, Params params) const;

private:
    KucoinClient(std::string spot, std::string futures, std::shared_ptr<const signing::KucoinSigner> signer,
                 exchange::ExchangeHttpClient http)
        : spot_base_url_(std::move(spot)),
          futures_base_url_(std::move(futures)),
          broker_base_url_(kBrokerBaseUrl),
          signer_(std::move(signer)),
          http_(std::move(http)) {}

    Result<http::HttpRequest> unsigned_request(HttpMethod method, KucoinMarket market, std::string path, Params query,
                                               std::optional<std::string> body) const;

    std::string spot_base_url_;
    std::string futures_base_url_;
    std::string broker_base_url_;
    std::shared_ptr<const signing::KucoinSigner> signer_;
    exchange::ExchangeHttpClient http_;  // signs with signer_, checks with the KuCoin answer check
    exchange::ProductTableSlot product_table_;
};

}  // namespace vorn::exchanges::kucoin
