#pragma once
// The MEXC REST client: the spot API (/api/v3, signed in the query with the
// server-time offset) and the contract API (/api/v1/contract and
// /api/v1/private, signed in headers, JSON bodies), each with its own base
// URL, behind one operation-name interface. Every request ends in
// `request_raw`; `request` also applies MEXC's response check.
//
// Named operations go through two indexes built once per process
// (dispatch.cpp). Public names: the schema-table families (only the market
// family answers), then the market operations. Private names: the
// field-schema endpoints, the schema-table families, then (after the
// recvWindow check) the account and trading operations.
//
// Coroutines returned by member functions read the client they were called
// on: keep that client alive until they finish (each call normally works on
// its own copy).

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "kit/dispatch.hpp"
#include "kit/exchange_http_client.hpp"
#include "kit/symbols.hpp"
#include "kit/method_request.hpp"
#include "exchanges/mexc/params.hpp"
#include "http/message.hpp"
#include "json/value.hpp"
#include "product_table/product_table.hpp"

namespace vorn::exchanges::mexc {

using exchange::ValidatedResponse;
using http::HttpMethod;

inline constexpr std::string_view kExchange = "mexc";
// One REST host serves both APIs: spot (/api/v3) per
// https://mexcdevelop.github.io/apidocs/spot_v3_en/#general-info ("Base endpoint"),
// and contract (/api/v1) since MEXC moved its futures REST API from
// contract.mexc.com to this domain in January 2026
// (https://www.mexc.com/api-docs/futures/integration-guide).
inline constexpr std::string_view kSpotBaseUrl = "https://api.mexc.com";
inline constexpr std::string_view kContractBaseUrl = kSpotBaseUrl;
// Separators of product symbols mapped without a product table.
inline constexpr std::string_view kSpotSeparator = "";
inline constexpr std::string_view kContractSeparator = "_";

class MexcClient;
using Served = boost::asio::awaitable<Result<ValidatedResponse>>;

// One hand-written operation: its name, the function that serves it, and
// the request record it starts from.
struct Operation {
    std::string_view name;
    Served (*run)(const MexcClient&, const Operation&, Params) = nullptr;
    bool spot = true;
    HttpMethod method = HttpMethod::Get;
    std::string_view path = {};
    std::span<const std::string_view> allowed = {};
    std::string_view side = {};  // a fixed side ("" when the caller gives it)
    std::string_view type = {};  // a fixed type
    const void* spec = nullptr;  // the family's own record of checks
};

// The schema-table families (tables/schema_families.json) and the
// field-schema endpoints (tables/field_schemas.json), read once.
const exchange::table::Table& schema_family_table();
const exchange::table::Table& field_schema_table();

std::span<const Operation> market_operations();
std::span<const Operation> account_operations();
std::span<const Operation> trade_operations();

// The server-time offset shared by the copies of one client.
struct TimeOffset {
    std::mutex mutex;
    std::optional<std::int64_t> offset;
};

class MexcClient final : public exchanges::ExchangeMethodRequestClient {
public:
    using Index = exchange::NameIndex<MexcClient, Operation>;
    using Entry = Index::Entry;

    static Result<MexcClient> create(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                     std::chrono::nanoseconds timeout);
    static Result<MexcClient> with_base_urls(std::optional<std::string> api_key,
                                             std::optional<std::string> api_secret, std::chrono::nanoseconds timeout,
                                             std::string spot_base_url, std::string contract_base_url);
    static Result<MexcClient> public_client(std::chrono::nanoseconds timeout);

    // Copies share the connection pool, the time offset and the product table.
    MexcClient clone() const { return *this; }
    const void* affinity() const noexcept { return http_.affinity(); }
    void set_product_table(product_table::ProductTable table) { product_table_.set(std::move(table)); }

    const std::string& spot_base_url() const noexcept { return spot_base_url_; }
    const std::string& contract_base_url() const noexcept { return contract_base_url_; }
    const http::AsyncHttpClient& http() const noexcept { return http_.http(); }

    // (key, secret), else "Signed MEXC requests require api_key and api_secret.".
    Result<std::pair<std::string_view, std::string_view>> credentials() const;

    // ---- transport (client.cpp) ----
    Result<http::HttpRequest> build_request(HttpMethod method, bool spot, std::string path, Params params,
                                            std::optional<std::string> body, bool signed_request,
                                            std::uint64_t timestamp_ms) const;
    // Local time, or for a signed spot request the server-adjusted time
    // (fetching the offset once per client).
    boost::asio::awaitable<Result<std::uint64_t>> timestamp(bool spot, bool signed_request) const;
    boost::asio::awaitable<Status> sync_spot_server_time() const;
    Result<std::uint64_t> adjust_spot_timestamp(std::uint64_t now_ms) const;
    boost::asio::awaitable<Result<http::HttpResponse>> request_raw(HttpMethod method, bool spot, std::string path,
                                                                   Params params, std::optional<std::string> body,
                                                                   bool signed_request) const;
    Served request(HttpMethod method, bool spot, std::string path, Params params, std::optional<std::string> body,
                   bool signed_request) const;
    static Result<http::HttpResponse> request_raw_blocking(MexcClient self, HttpMethod method, bool spot,
                                                           std::string path, Params params,
                                                           std::optional<std::string> body, bool signed_request);
    Served contract_get(std::string path, Params params) const;
    Served spot_private(HttpMethod method, std::string path, Params params) const;
    Served contract_post_json(std::string path, json::Value body) const;

    // ---- product symbols (symbols.cpp) ----
    Result<std::string> exchange_symbol(std::string_view symbol, std::string_view separator) const;
    Result<std::string> take_symbol(Params& params, std::string_view separator) const;
    Result<std::string> required_contract_symbol(const Params& params) const;
    Status push_product_symbol(Params& out, const Params& params, std::string_view separator) const;
    Status push_required_product_symbol(Params& out, const Params& params, std::string_view separator) const;
    Status insert_product_symbol(json::Object& body, const Params& params, std::string_view separator) const;
    Status insert_required_product_symbol(json::Object& body, const Params& params,
                                          std::string_view separator) const;
    Status normalize_symbol_params(Params& params, std::string_view separator) const;

    // ---- named operations (dispatch.cpp) ----
    Served public_request(std::string name, Params params) const;
    Served private_request(std::string name, Params params) const;

    std::string_view method_request_exchange() const noexcept override { return kExchange; }
    Served public_request_boxed(std::string method, Params params) const override;
    Served private_request_boxed(std::string method, Params params) const override;

    // The index handlers.
    Served schema_family_request(const Entry& entry, Params params) const;  // families.cpp
    Served field_schema_request(const Entry& entry, Params params) const;   // field_schemas.cpp
    Served operation_request(const Entry& entry, Params params) const;
    Served windowed_operation_request(const Entry& entry, Params params) const;

private:
    MexcClient(std::optional<std::string> api_key, std::optional<std::string> api_secret,
               std::string spot_base_url, std::string contract_base_url, exchange::ExchangeHttpClient http);

    std::string spot_base_url_;
    std::string contract_base_url_;
    std::optional<std::string> api_key_;
    std::optional<std::string> api_secret_;
    exchange::ExchangeHttpClient http_;
    std::shared_ptr<TimeOffset> spot_time_offset_;
    exchange::ProductTableSlot product_table_;
};

}  // namespace vorn::exchanges::mexc
