#pragma once
// The BingX REST client. Every operation, named or raw, ends in `request` or
// `request_raw`: build the request (parameters sorted by name), let the
// exchange HTTP client sign it (BingxSigner, installed only when both key and
// secret are given), send it and check the {"code", "msg"} envelope
// (BingxResponseValidator).
//
// Named operations go through two indexes built once per process
// (dispatch.cpp). Public: the request catalogue's unsigned rows, the
// endpoint table's public rows, the market operations. Private: the
// catalogue's signed rows, the wallet operations, the endpoint table's
// private rows, the swap trading controls, the account family, the trading
// family. The first entry of a name wins. An operation plans its request
// (BingxCall) from the caller's pairs; nothing is sent before every check
// has passed.
//
// Coroutines returned by member functions read the client they were called
// on: keep that client alive until they finish (each call normally works on
// its own copy).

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
#include "kit/table/table.hpp"
#include "exchanges/bingx/params.hpp"
#include "exchanges/bingx/signing.hpp"
#include "kit/method_request.hpp"
#include "http/message.hpp"
#include "json/value.hpp"
#include "product_table/product_table.hpp"

namespace vorn::exchanges::bingx {

using exchange::ValidatedResponse;
using exchange::table::Row;
using http::HttpMethod;

inline constexpr std::string_view kExchange = "bingx";
// https://bingx-api.github.io/docs/spot/other-interface.html
inline constexpr std::string_view kDefaultBaseUrl = "https://open-api.bingx.com";
// The data service that answers the analytics kline query when the client
// keeps the default base URL.
// https://github.com/BingX-API/api-ai-skills/blob/main/skills/bingx-trading-plan/api-reference.md
inline constexpr std::string_view kDataServiceUrl = "https://ox-bigdata-api.houtai.io";

// One request an operation has decided on.
struct BingxCall {
    HttpMethod method = HttpMethod::Get;
    std::string path;
    Params params;
    bool is_signed = true;
    HeaderList headers;
    std::optional<json::Value> body;
    std::optional<std::string> base_url;  // none: the client's

    static BingxCall signed_call(HttpMethod method, std::string_view path, Params params) {
        return {method, std::string(path), std::move(params), true, {}, std::nullopt, std::nullopt};
    }
    // Unsigned GET with "Content-Type: application/json".
    static BingxCall public_get(std::string_view path, Params params);
};
using Planned = Result<BingxCall>;

class BingxClient;

// One hand-written operation: its name and how its request is planned.
struct BingxOp {
    using Plan = Planned (*)(const BingxClient&, std::string_view name, const BingxParams&);
    std::string_view name;
    Plan plan = nullptr;
};

class BingxClient final : public exchanges::ExchangeMethodRequestClient {
public:
    using Index = exchange::NameIndex<BingxClient, BingxOp>;
    using Entry = Index::Entry;
    using Served = boost::asio::awaitable<Result<ValidatedResponse>>;

    static Result<BingxClient> with_base_url(std::optional<std::string> api_key,
                                             std::optional<std::string> api_secret, std::chrono::nanoseconds timeout,
                                             std::string base_url);
    static Result<BingxClient> create(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                      std::chrono::nanoseconds timeout);
    // No credentials.
    static Result<BingxClient> public_client(std::chrono::nanoseconds timeout);

    // Copies share the connection pool, the signer and the product table.
    BingxClient clone() const { return *this; }
    const void* affinity() const noexcept { return http_.affinity(); }
    void set_product_table(product_table::ProductTable table) { product_table_.set(std::move(table)); }
    const product_table::ProductTable* product_table() const noexcept { return product_table_.get(); }
    const std::string& base_url() const noexcept { return base_url_; }
    const std::optional<std::string>& api_key() const noexcept { return api_key_; }

    // ---- symbols ----
    // Three or more "-" pieces with a table: the table's exchange symbol (or
    // its error); otherwise the fallback (the first two pieces).
    Result<std::string> exchange_symbol(std::string_view product_symbol) const;
    // ("symbol", mapped) from the first product_symbol, else the first symbol; nothing when neither.
    Status push_optional_symbol(Params& out, const BingxParams& params) const;
    // The same; "missing required parameter: product_symbol or symbol" without a non-blank one.
    Status push_required_symbol(Params& out, const BingxParams& params) const;

    // ---- transport ----
    // The parameters sorted by name (stable); without a JSON body they are the
    // query; with one, a signed request keeps them as the query for the
    // signer to move into the body and an unsigned one drops them.
    http::HttpRequest build_request(HttpMethod method, std::string path, Params params, bool signed_request,
                                    const HeaderList& headers, std::optional<json::Value> body) const;
    Served request(HttpMethod method, std::string path, Params params, bool signed_request, HeaderList headers,
                   std::optional<json::Value> body) const;
    // The answer as it came: no status or envelope check.
    boost::asio::awaitable<Result<http::HttpResponse>> request_raw(HttpMethod method, std::string path, Params params,
                                                                   bool signed_request, HeaderList headers,
                                                                   std::optional<json::Value> body) const;
    static Result<http::HttpResponse> request_raw_blocking(BingxClient self, HttpMethod method, std::string path,
                                                           Params params, bool signed_request, HeaderList headers,
                                                           std::optional<json::Value> body);
    Served public_get(std::string path, Params params) const;
    Served private_get(std::string path, Params params) const;
    Served private_post(std::string path, Params params) const;
    Served private_delete(std::string path, Params params) const;
    Served send(BingxCall call) const;

    // ---- named operations (dispatch.cpp) ----
    Served public_request(std::string name, Params params) const;
    Served private_request(std::string name, Params params) const;
    std::string_view method_request_exchange() const noexcept override { return kExchange; }
    Served public_request_boxed(std::string method, Params params) const override;
    Served private_request_boxed(std::string method, Params params) const override;

    // The index handlers: a catalogue row, an endpoint-table row, a hand-written operation.
    Served catalog_request(const Entry& entry, Params params) const;
    Served table_request(const Entry& entry, Params params) const;
    Served family_request(const Entry& entry, Params params) const;

    // Their plans.
    Planned catalog_plan(const Row& row, const BingxParams& params) const;
    Planned table_plan(const Row& row, const BingxParams& params) const;

    // The swap income export (account.cpp): the body of the export file.
    boost::asio::awaitable<Result<std::string>> export_swap_income(Params params) const;

private:
    BingxClient(std::string base_url, std::optional<std::string> api_key, exchange::ExchangeHttpClient http)
        : base_url_(std::move(base_url)), api_key_(std::move(api_key)), http_(std::move(http)) {}

    std::string base_url_;
    std::optional<std::string> api_key_;
    exchange::ExchangeHttpClient http_;
    exchange::ProductTableSlot product_table_;
};

}  // namespace vorn::exchanges::bingx
