#pragma once
// The Bybit v5 REST client: every Bybit operation, named or raw, ends in
// `request`, which takes the timestamp (corrected once per client family by
// the server clock), builds and signs the request, sends it and checks the
// answer's retCode.
//
// Named operations go through two indexes built once per process
// (dispatch.cpp): the field-schema catalogue and the endpoint table first,
// then the hand-written families in their documented order. A family plans a
// request (`BybitCall`) from the caller's pairs; nothing is sent before every
// check of the operation has passed.
//
// Coroutines returned by member functions read the client they were called
// on: keep that client alive until they finish (each call normally works on
// its own copy).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "async/async_mutex.hpp"
#include "error/error.hpp"
#include "error/text.hpp"
#include "kit/dispatch.hpp"
#include "kit/numbers.hpp"
#include "kit/exchange_http_client.hpp"
#include "kit/method_request.hpp"
#include "kit/symbols.hpp"
#include "exchanges/bybit/families.hpp"
#include "exchanges/bybit/params.hpp"
#include "exchanges/bybit/signing.hpp"
#include "http/message.hpp"
#include "json/value.hpp"
#include "product_table/product_table.hpp"

namespace vorn::exchanges::bybit {

using exchange::ValidatedResponse;
using http::HttpMethod;

inline constexpr std::string_view kExchange = "bybit";
// Mainnet REST: https://bybit-exchange.github.io/docs/v5/guide
inline constexpr std::string_view kDefaultBaseUrl = "https://api.bybit.com";
inline constexpr std::string_view kServerTimePath = "/v5/market/time";

// Server time minus local time in milliseconds: unset until a client family
// learns it. The first signed request holds the lock across the fetch, so
// concurrent first requests wait for that one fetch.
struct TimeOffset {
    async::AsyncMutex lock;
    std::optional<std::int64_t> offset_ms;  // guarded by lock
};

// One request an operation has decided on: a GET with its query pairs or a
// POST with its JSON body, signed unless `is_public`.
struct BybitCall {
    HttpMethod method = HttpMethod::Get;
    std::string_view path;
    Params query;
    json::Value body;
    bool is_public = false;

    static BybitCall get(std::string_view path, Params query) { return {HttpMethod::Get, path, std::move(query), {}, false}; }
    static BybitCall public_get(std::string_view path, Params query) {
        return {HttpMethod::Get, path, std::move(query), {}, true};
    }
    static BybitCall post(std::string_view path, json::Value body) {
        return {HttpMethod::Post, path, {}, std::move(body), false};
    }
};
using Planned = Result<BybitCall>;

// An operation kept as a record of its family's table. The dispatcher
// registers each record with add_ops; the family's handler reads the record
// its entry points at (`serve_op`).
struct BybitOp {
    std::string_view name;
};

// A public market operation (market.cpp): its path and how its pairs are
// prepared before they become the query.
struct MarketOp : BybitOp {
    enum class Handling : std::uint8_t {
        Normalize,             // product symbols mapped, the category derived
        NormalizeNoInference,  // product symbols mapped, the caller's category kept
        NoCategory,            // product symbols mapped, no category sent
        Kline,                 // the kline wording
        PriceKline,            // the kline wording and the price kline checks over `categories`
        None,                  // the pairs as given
    };
    std::string_view path;
    Handling handling = Handling::None;
    std::span<const std::string_view> categories = {};
};

// A placement variant of place_order (trade.cpp): the caller's pairs of the
// fixed names are dropped and the fixed values appended after the rest.
struct OrderVariant : BybitOp {
    std::string_view side;
    std::string_view order_type;
    std::string_view time_in_force;
};

// A signed GET of the required pairs (the caller's values, in this order),
// then "limit" (the caller's or `default_limit`, unless that is empty), then
// the optional pairs that are given (asset.cpp, spot_margin.cpp).
struct QueryOp : BybitOp {
    std::string_view path;
    NameList required;
    NameList optional;
    std::string_view default_limit = {};
};

// A signed GET that passes the listed caller pairs through, in the caller's
// order (spot_margin.cpp).
struct PassOp : BybitOp {
    std::string_view path;
    NameList only;
};

std::span<const MarketOp> market_ops();
std::span<const OrderVariant> order_variants();
const std::vector<QueryOp>& asset_queries();
const std::vector<QueryOp>& margin_queries();
const std::vector<PassOp>& margin_passes();

// The endpoint table (tables/endpoints_*.json, 121 operations) and the
// field-schema catalogue (tables/field_schemas_*.json, 148 operations), each
// read once per process.
const exchange::table::Table& endpoint_table();
const exchange::table::Table& field_schema_table();

class BybitClient final : public exchanges::ExchangeMethodRequestClient {
public:
    using Index = exchange::NameIndex<BybitClient, BybitOp>;
    using Entry = Index::Entry;
    using Served = boost::asio::awaitable<Result<ValidatedResponse>>;

    static Result<BybitClient> with_base_url(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                             std::uint64_t recv_window, bool sync_server_time,
                                             std::chrono::nanoseconds timeout, std::string base_url);
    static Result<BybitClient> create(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                      std::uint64_t recv_window, bool sync_server_time,
                                      std::chrono::nanoseconds timeout);
    // No credentials.
    static Result<BybitClient> public_client(std::uint64_t recv_window, bool sync_server_time,
                                             std::chrono::nanoseconds timeout);

    // Copies share the HTTP connection pool, the server-time offset and the
    // product table.
    BybitClient clone() const { return *this; }
    const void* affinity() const noexcept { return http_.affinity(); }
    // Installs a new table for this client; copies taken earlier keep theirs.
    void set_product_table(product_table::ProductTable table) { product_table_.set(std::move(table)); }

    const std::string& base_url() const noexcept { return base_url_; }
    std::uint64_t recv_window() const noexcept { return recv_window_; }
    // (API key, secret) when both are given (empty texts count), else
    // "Signed request requires API Key and Secret.".
    Result<std::pair<std::string_view, std::string_view>> credentials() const;

    // ---- symbols and categories (symbols.cpp) ----
    // A text without "-" is a Bybit symbol: the fallback leaves it as it is.
    // With "-" it is a product symbol: the product table's exchange symbol
    // (or its error) when a table is installed, the fallback form otherwise.
    Result<std::string> exchange_symbol(std::string_view symbol) const;
    // The product table's exchange type (or its error) for a product symbol
    // when a table is installed; otherwise the fallback with `fallback` as
    // its default.
    Result<std::string> category_for_product_symbol(std::string_view symbol, std::string_view fallback) const;
    // Appends ("symbol", Bybit symbol); with `with_category` every "category"
    // pair is then replaced by one derived category at the end.
    Status push_symbol_category(Params& query, std::string_view symbol, bool with_category) const;
    // Sets "category" (derived, starting from the body's own) and "symbol".
    Status insert_symbol_category(json::Object& body, std::string_view symbol) const;
    // product_symbol and dashed symbol pairs become Bybit symbols; the
    // category (the caller's, or derived when `with_category`) goes first.
    Result<Params> normalize_symbol_params(Params params, bool with_category) const;
    // normalize_symbol_params, then startTime/endTime become start/end and
    // interval takes Bybit's wording.
    Result<Params> normalize_kline_params(Params params) const;
    // The strategy category of a symbol ("UTA_USDT", ...).
    Result<std::string> strategy_category(std::string_view symbol, std::optional<std::string_view> category) const;

    // ---- order and position bodies (trade.cpp, position.cpp) ----
    Result<json::Value> order_body_from_params(const BybitParams& params) const;
    Result<json::Value> cancel_all_orders_body_from_params(const BybitParams& params) const;
    Result<Params> get_positions_query_from_params(const BybitParams& params) const;
    Result<json::Value> trading_stop_body_from_params(const BybitParams& params) const;
    Result<json::Value> position_margin_body_from_params(const BybitParams& params) const;
    Result<json::Value> auto_add_margin_body_from_params(const BybitParams& params) const;
    Result<json::Value> switch_position_mode_body_from_params(const BybitParams& params) const;
    // positionIdx 0, 1 or 2; none when absent and not required.
    static Result<std::optional<std::int64_t>> position_index(const BybitParams& params, bool required);

    // ---- transport (client.cpp) ----
    // Pairs sorted stably by name; GET sends them as the query, other
    // methods send `body` as it is; signed requests carry the X-BAPI headers.
    Result<http::HttpRequest> build_request(HttpMethod method, std::string path, Params pairs,
                                            std::optional<std::string> body, bool signed_request,
                                            std::uint64_t timestamp_ms) const;
    // The local clock, corrected by the server-time offset for signed
    // requests when synchronisation is on.
    boost::asio::awaitable<Result<std::uint64_t>> timestamp(bool signed_request) const;
    boost::asio::awaitable<Result<http::HttpResponse>> request_raw(HttpMethod method, std::string path, Params pairs,
                                                                   std::optional<std::string> body,
                                                                   bool signed_request) const;
    Served request(HttpMethod method, std::string path, Params pairs, std::optional<std::string> body,
                   bool signed_request) const;
    static Result<http::HttpResponse> request_raw_blocking(BybitClient self, HttpMethod method, std::string path,
                                                           Params pairs, std::optional<std::string> body,
                                                           bool signed_request);
    // Signed GET with a query; signed POST of the compact JSON text of `body`.
    Served get_request(std::string path, Params query) const;
    Served post_request(std::string path, json::Value body) const;
    Served send(BybitCall call) const;

    // ---- named operations (dispatch.cpp) ----
    Served public_request(std::string name, Params params) const;
    Served private_request(std::string name, Params params) const;

    std::string_view method_request_exchange() const noexcept override { return kExchange; }
    Served public_request_boxed(std::string method, Params params) const override;
    Served private_request_boxed(std::string method, Params params) const override;

    // The two catalogue steps (table.cpp): a row of the endpoint table, an
    // entry of the field-schema catalogue.
    Served table_request(const Entry& entry, Params params) const;
    Served field_schema_request(const Entry& entry, Params params) const;
    Planned table_plan(const exchange::table::Row& row, const Params& params) const;
    Planned field_schema_plan(const exchange::table::Row& row, const Params& params) const;

    // A family step: plans the named operation, then sends it.
    template <Planned (BybitClient::*Plan)(std::string_view, const BybitParams&) const>
    Served serve(const Entry& entry, Params params) const {
        const BybitParams view(params);
        auto call = (this->*Plan)(entry.name, view);
        if (!call) co_return fail(std::move(call.error()));
        co_return co_await send(std::move(*call));
    }

    // An operation record's step: plans the request from the record the
    // entry points at (registered with a table of `Op`), then sends it.
    template <class Op, Planned (BybitClient::*Plan)(const Op&, const BybitParams&) const>
    Served serve_op(const Entry& entry, Params params) const {
        const BybitParams view(params);
        auto call = (this->*Plan)(static_cast<const Op&>(*entry.op), view);
        if (!call) co_return fail(std::move(call.error()));
        co_return co_await send(std::move(*call));
    }

    // The operation records' plans.
    Planned market_plan(const MarketOp& op, const BybitParams& params) const;
    Planned variant_plan(const OrderVariant& op, const BybitParams& params) const;
    Planned query_plan(const QueryOp& op, const BybitParams& params) const;
    Planned pass_plan(const PassOp& op, const BybitParams& params) const;

    // The families, each serving the names dispatch.cpp gives it.
    Planned spread_plan(std::string_view name, const BybitParams& params) const;
    Planned launchpool_plan(std::string_view name, const BybitParams& params) const;
    Planned rwa_earn_plan(std::string_view name, const BybitParams& params) const;
    Planned byusdt_plan(std::string_view name, const BybitParams& params) const;
    Planned hold_to_earn_plan(std::string_view name, const BybitParams& params) const;
    Planned fixed_earn_plan(std::string_view name, const BybitParams& params) const;
    Planned liquidity_mining_plan(std::string_view name, const BybitParams& params) const;
    Planned advanced_earn_plan(std::string_view name, const BybitParams& params) const;
    Planned earn_plan(std::string_view name, const BybitParams& params) const;
    Planned strategy_plan(std::string_view name, const BybitParams& params) const;
    Planned account_plan(std::string_view name, const BybitParams& params) const;
    Planned asset_plan(std::string_view name, const BybitParams& params) const;
    Planned rfq_plan(std::string_view name, const BybitParams& params) const;
    Planned position_plan(std::string_view name, const BybitParams& params) const;
    Planned trade_plan(std::string_view name, const BybitParams& params) const;
    Planned spot_margin_plan(std::string_view name, const BybitParams& params) const;

private:
    BybitClient(std::string base_url, std::optional<std::string> api_key, std::optional<std::string> api_secret,
                std::uint64_t recv_window, bool sync_server_time, exchange::ExchangeHttpClient http);

    std::string base_url_;
    std::optional<std::string> api_key_;
    std::optional<std::string> api_secret_;
    std::uint64_t recv_window_ = 5000;
    bool sync_server_time_ = true;
    exchange::ExchangeHttpClient http_;
    std::shared_ptr<const BybitSigner> signer_;  // set when both credentials are given
    std::shared_ptr<TimeOffset> time_offset_;
    exchange::ProductTableSlot product_table_;
};

}  // namespace vorn::exchanges::bybit
