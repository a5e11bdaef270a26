#pragma once
// The OKX v5 REST client: builds every OKX request, has it signed by the
// OkxSigner (base64 HMAC-SHA256 over timestamp + method + path with query +
// body), sends it and checks the answer with the OKX response check, all
// through the kit's ExchangeHttpClient. Named operations are found in one
// look-up (dispatch.cpp): endpoint-table rows, the public market rows, the
// finance rows and the operations of the hand-written families (algo,
// account, funding, sub-account, spread, trade) turn an operation name and
// its parameter pairs into requests.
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
#include "exchanges/okx/params.hpp"
#include "exchanges/okx/signing.hpp"
#include "http/message.hpp"
#include "json/value.hpp"
#include "product_table/product_table.hpp"

namespace vorn::exchanges::okx {

using exchange::ValidatedResponse;
using exchange::table::Row;
using http::HttpMethod;

// https://www.okx.com/docs-v5/en/#overview-production-trading-services; github.com/okx/ai-builder-openapi-md sites.json
inline constexpr std::string_view kDefaultBaseUrl = "https://www.okx.com";

// One request an operation has decided on: a GET with its query or a POST
// with its JSON body, signed unless `is_public`.
struct OkxCall {
    HttpMethod method = HttpMethod::Get;
    std::string path;
    Params query;
    json::Value body;
    bool is_public = false;

    static OkxCall get(std::string path, Params query) {
        OkxCall c;
        c.path = std::move(path);
        c.query = std::move(query);
        return c;
    }
    static OkxCall post(std::string path, json::Value body) {
        OkxCall c;
        c.method = HttpMethod::Post;
        c.path = std::move(path);
        c.body = std::move(body);
        return c;
    }
};

// A plan looked up by name: the request, or none when there is no such row.
using Planned = Result<std::optional<OkxCall>>;

class OkxClient;
// One operation of a hand-written family: its name and how its request is
// built (`name` is the operation's, for operations that share a builder).
struct FamilyOp {
    std::string_view name;
    Result<OkxCall> (*plan)(const OkxClient& client, std::string_view name, const OkxParams& params);
};
using OkxIndex = exchange::NameIndex<OkxClient, FamilyOp>;
using OkxEntry = OkxIndex::Entry;

class OkxClient {
public:
    static Result<OkxClient> with_base_url(std::optional<std::string> api_key, std::optional<std::string> secret_key,
                                           std::optional<std::string> passphrase, std::string flag,
                                           std::chrono::nanoseconds timeout, std::string base_url);
    static Result<OkxClient> create(std::optional<std::string> api_key, std::optional<std::string> secret_key,
                                    std::optional<std::string> passphrase, std::string flag,
                                    std::chrono::nanoseconds timeout);
    // No credentials, flag "0".
    static Result<OkxClient> public_client(std::chrono::nanoseconds timeout);

    // Copies share the HTTP connection pool, the signer and the product table.
    OkxClient clone() const { return *this; }
    // See AsyncHttpClient::affinity: where this client's requests run best.
    const void* affinity() const noexcept { return http_.affinity(); }
    // Installs a new table for this client; copies taken earlier keep theirs.
    void set_product_table(product_table::ProductTable table) { product_table_.set(std::move(table)); }

    const std::string& base_url() const noexcept { return base_url_; }
    const std::string& flag() const noexcept { return flag_; }

    // (API key, secret, passphrase) when all three are given (empty texts
    // count), else "Signed request requires API Key and Secret and Passphrase."
    Result<std::tuple<std::string_view, std::string_view, std::string_view>> credentials() const {
        return signer_->credentials();
    }

    // The OKX instrument id of a symbol: unchanged without "-"; else the
    // product table's exchange symbol (or its error) when a table is
    // installed, the fallback form otherwise.
    Result<std::string> exchange_symbol(std::string_view symbol) const {
        return params::exchange_symbol(product_table_.get(), symbol);
    }

    // Instrument-id helpers over the caller's parameters.
    Status push_inst_id(Params& query, const OkxParams& params, std::string_view name) const;
    Status insert_inst_id(json::Value& body, const OkxParams& params, std::string_view name) const;
    Status push_required_inst_id(Params& query, const OkxParams& params) const;
    Status insert_required_inst_id(json::Value& body, const OkxParams& params) const;
    // "product_symbol", else "instId", else "product_symbol or instId is required".
    Status algo_inst_id(json::Value& body, const OkxParams& params) const;

    // The request as sent: GET with the query text in its path, or POST with
    // the body bytes; the Content-Type and x-simulated-trading headers; signed
    // with this timestamp text when `signed_request`.
    Result<http::HttpRequest> build_request(HttpMethod method, std::string path, Params query,
                                            std::optional<std::string> body, bool signed_request,
                                            std::string_view timestamp) const;

    boost::asio::awaitable<Result<http::HttpResponse>> request_raw(HttpMethod method, std::string path, Params query,
                                                                   std::optional<std::string> body,
                                                                   bool signed_request) const;
    boost::asio::awaitable<Result<ValidatedResponse>> request(HttpMethod method, std::string path, Params query,
                                                              std::optional<std::string> body,
                                                              bool signed_request) const;
    static Result<http::HttpResponse> request_raw_blocking(OkxClient self, HttpMethod method, std::string path,
                                                           Params query, std::optional<std::string> body,
                                                           bool signed_request);
    // Signed GET with a query; signed POST of the compact JSON text of `body`.
    boost::asio::awaitable<Result<ValidatedResponse>> get_request(std::string path, Params query) const;
    boost::asio::awaitable<Result<ValidatedResponse>> post_request(std::string path, json::Value body) const;
    // Sends a planned call.
    boost::asio::awaitable<Result<ValidatedResponse>> send(OkxCall call) const;

    // Named operations (dispatch.cpp): the input contracts, then one look-up
    // in the public or private name index.
    boost::asio::awaitable<Result<ValidatedResponse>> public_request(std::string name, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_request(std::string name, Params params) const;

    // The endpoint table (table.cpp): the request of a row; by name, none
    // when the table has no row of that name and kind.
    Result<OkxCall> table_plan(const Row& row, const Params& params) const;
    Planned table_plan(std::string_view name, const Params& params, bool is_public) const;
    // The public market rows (market.cpp) and the finance rows (finance.cpp).
    Result<OkxCall> market_plan(const Row& row, const Params& params) const;
    Result<OkxCall> finance_plan(const Row& row, const OkxParams& params) const;

    // Shared order pieces.
    Result<json::Value> order_body_from_params(const OkxParams& params, bool pre_check) const;
    Result<OkxCall> get_order_list_call(const OkxParams& params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> cancel_all_orders_from_params(Params params) const;

    // The handlers the name indexes point at (dispatch.cpp).
    boost::asio::awaitable<Result<ValidatedResponse>> endpoint_request(const OkxEntry& entry, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> market_request(const OkxEntry& entry, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> finance_request(const OkxEntry& entry, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> family_request(const OkxEntry& entry, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> cancel_all_request(const OkxEntry& entry, Params params) const;

private:
    OkxClient(std::string base_url, std::string flag, std::shared_ptr<const signing::OkxSigner> signer,
              exchange::ExchangeHttpClient http)
        : base_url_(std::move(base_url)), flag_(std::move(flag)), signer_(std::move(signer)), http_(std::move(http)) {}

    // The request before signing (its build checks and texts).
    Result<http::HttpRequest> unsigned_request(HttpMethod method, std::string path, Params query,
                                               std::optional<std::string> body) const;

    std::string base_url_;
    std::string flag_;
    std::shared_ptr<const signing::OkxSigner> signer_;
    exchange::ExchangeHttpClient http_;  // signs with signer_, checks with the OKX response check
    exchange::ProductTableSlot product_table_;
};

}  // namespace vorn::exchanges::okx
