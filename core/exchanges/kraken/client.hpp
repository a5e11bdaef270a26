#pragma once
// The Kraken REST client: the spot service ("/0/public/", "/0/private/") and
// the futures service ("/derivatives/api/v3/", "/api/charts/v1",
// "/api/history/v3/"), each with its own host, key pair and signature,
// behind one operation-name interface. Every request, named or raw, ends in
// `request_raw`, which takes a process-wide nonce, builds and signs the
// request (build_request) and sends it; `request` also applies Kraken's
// response check.
//
// Named operations go through two indexes built once per process
// (dispatch.cpp): private names are offered to the field-schema catalogue,
// the endpoint table, then the hand-written families (trading controls,
// account, earn, trade); public names to the endpoint table, then the market
// operations. Nothing is sent before every check of an operation has passed.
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
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "kit/dispatch.hpp"
#include "kit/exchange_http_client.hpp"
#include "kit/method_request.hpp"
#include "kit/symbols.hpp"
#include "exchanges/kraken/params.hpp"
#include "http/message.hpp"
#include "json/value.hpp"
#include "product_table/product_table.hpp"

namespace vorn::exchanges::kraken {

using exchange::ValidatedResponse;
using http::HttpMethod;

inline constexpr std::string_view kExchange = "kraken";
// https://docs.kraken.com/api-reference/ (Get Server Time: https://api.kraken.com/0/public/Time)
inline constexpr std::string_view kSpotBaseUrl = "https://api.kraken.com";
// https://support.kraken.com/hc/en-us/articles/360022635572-Calls-and-Returns-REST-API-
inline constexpr std::string_view kFuturesBaseUrl = "https://futures.kraken.com";
// The fallback prefixes of product symbols mapped without a product table.
inline constexpr std::string_view kSpotPrefix = "";
inline constexpr std::string_view kFuturesPrefix = "PF_";

class KrakenClient;
using Served = boost::asio::awaitable<Result<ValidatedResponse>>;

// One hand-written operation: its name, the function that serves it and the
// request record it starts from (market, method, path and the parameters it
// forwards; an operation with rules of its own reads what it needs).
struct Operation {
    std::string_view name;
    Served (*run)(const KrakenClient&, const Operation&, Params) = nullptr;
    bool spot = true;
    HttpMethod method = HttpMethod::Post;
    std::string_view path;
    std::span<const std::string_view> forwarded;
};

// The endpoint table (tables/endpoints_*.json, 55 operations) and the
// field-schema catalogue (tables/field_schemas_*.json, 35 operations), each
// read once per process.
const exchange::table::Table& endpoint_table();
const exchange::table::Table& field_schema_table();

// The families' operations, in dispatch order within each family.
std::span<const Operation> trading_controls_operations();
std::span<const Operation> account_operations();
std::span<const Operation> earn_operations();
std::span<const Operation> trade_operations();
std::span<const Operation> market_operations();  // the public ones

class KrakenClient final : public exchanges::ExchangeMethodRequestClient {
public:
    using Index = exchange::NameIndex<KrakenClient, Operation>;
    using Entry = Index::Entry;

    static Result<KrakenClient> create(std::optional<std::string> spot_api_key,
                                       std::optional<std::string> spot_api_secret,
                                       std::optional<std::string> futures_api_key,
                                       std::optional<std::string> futures_api_secret,
                                       std::chrono::nanoseconds timeout);
    static Result<KrakenClient> with_base_urls(std::optional<std::string> spot_api_key,
                                               std::optional<std::string> spot_api_secret,
                                               std::optional<std::string> futures_api_key,
                                               std::optional<std::string> futures_api_secret,
                                               std::chrono::nanoseconds timeout, std::string spot_base_url,
                                               std::string futures_base_url);
    // No credentials, the default hosts.
    static Result<KrakenClient> public_client(std::chrono::nanoseconds timeout);

    // Copies share the connection pool and the product table.
    KrakenClient clone() const { return *this; }
    const void* affinity() const noexcept { return http_.affinity(); }
    // Installs a new table for this client; copies taken earlier keep theirs.
    void set_product_table(product_table::ProductTable table) { product_table_.set(std::move(table)); }

    const std::string& spot_base_url() const noexcept { return spot_base_url_; }
    const std::string& futures_base_url() const noexcept { return futures_base_url_; }
    const http::AsyncHttpClient& http() const noexcept { return http_.http(); }

    // (key, secret) when both are given, else the market's credentials message.
    Result<std::pair<std::string_view, std::string_view>> spot_credentials() const;
    Result<std::pair<std::string_view, std::string_view>> futures_credentials() const;

    // ---- transport (client.cpp) ----
    // The signed (or unsigned) request for the six request values and a nonce
    // text; PATCH is refused.
    Result<http::HttpRequest> build_request(HttpMethod method, bool spot, std::string path, Params params,
                                            std::optional<std::string> json_body, bool signed_request,
                                            std::string_view nonce) const;
    // Takes a nonce, builds, sends; the response whatever its status.
    boost::asio::awaitable<Result<http::HttpResponse>> request_raw(HttpMethod method, bool spot, std::string path,
                                                                   Params params, std::optional<std::string> json_body,
                                                                   bool signed_request) const;
    // request_raw, then Kraken's response check.
    Served request(HttpMethod method, bool spot, std::string path, Params params,
                   std::optional<std::string> json_body, bool signed_request) const;
    // request_raw on the shared runtime, waited for (not from a runtime task).
    static Result<http::HttpResponse> request_raw_blocking(KrakenClient self, HttpMethod method, bool spot,
                                                           std::string path, Params params,
                                                           std::optional<std::string> json_body, bool signed_request);
    Served private_get(bool spot, std::string path, Params params) const;
    Served private_post(bool spot, std::string path, Params params) const;
    // The ZIP bytes of a finished spot export report.
    boost::asio::awaitable<Result<std::string>> retrieve_spot_export(std::string id) const;

    // ---- product symbols (symbols.cpp) ----
    // A text without "-" is a Kraken symbol and is returned as it is; a
    // product symbol goes through the product table (its error when the table
    // has no unique Kraken row) or, without one, the fallback with `prefix`.
    Result<std::string> exchange_symbol(std::string_view symbol, std::string_view prefix) const;
    // "tokenized_asset" for a tokenized spot product, else none.
    Result<std::optional<std::string>> spot_asset_class(std::string_view symbol) const;
    // Appends (name, mapped product_symbol) when product_symbol is given.
    Status push_product_symbol(Params& out, const KrakenParams& params, std::string_view name,
                               std::string_view prefix) const;
    // The same; "missing required parameter: product_symbol" without one.
    Status push_required_product_symbol(Params& out, const KrakenParams& params, std::string_view name,
                                        std::string_view prefix) const;
    // Removes "symbol" (else "product_symbol") and maps it; neither:
    // "Kraken symbol is required.".
    Result<std::string> take_symbol(Params& params, std::string_view prefix) const;
    // product_symbol pairs renamed to `name`, every `name` value mapped.
    Status normalize_symbol_query(Params& params, std::string_view name, std::string_view prefix) const;

    // ---- named operations (dispatch.cpp) ----
    Served public_request(std::string name, Params params) const;
    Served private_request(std::string name, Params params) const;

    std::string_view method_request_exchange() const noexcept override { return kExchange; }
    Served public_request_boxed(std::string method, Params params) const override;
    Served private_request_boxed(std::string method, Params params) const override;

    // The index handlers: a row of the endpoint table (table.cpp), an entry
    // of the field-schema catalogue (field_schemas.cpp), a hand-written
    // operation (its record's function).
    Served table_request(const Entry& entry, Params params) const;
    Served field_schema_request(const Entry& entry, Params params) const;
    Served operation_request(const Entry& entry, Params params) const;

    // ---- order builders (orders.cpp) ----
    Served place_spot_order_request(std::optional<std::string_view> side, std::optional<std::string_view> order_type,
                                    std::optional<std::string_view> oflags_default, Params params) const;
    Served place_futures_order_request(std::optional<std::string_view> side,
                                       std::optional<std::string_view> order_type,
                                       std::optional<std::string_view> limit_price_alias, Params params) const;

private:
    KrakenClient(std::optional<std::string> spot_api_key, std::optional<std::string> spot_api_secret,
                 std::optional<std::string> futures_api_key, std::optional<std::string> futures_api_secret,
                 std::string spot_base_url, std::string futures_base_url, exchange::ExchangeHttpClient http);

    std::string spot_base_url_;
    std::string futures_base_url_;
    std::optional<std::string> spot_api_key_;
    std::optional<std::string> spot_api_secret_;
    std::optional<std::string> futures_api_key_;
    std::optional<std::string> futures_api_secret_;
    exchange::ExchangeHttpClient http_;
    exchange::ProductTableSlot product_table_;
};

}  // namespace vorn::exchanges::kraken
