#pragma once
// The OKX v5 REST client: builds every OKX request, signs the private ones
// (base64 HMAC-SHA256 over timestamp + method + path with query + body),
// sends them and checks the answers. Operation families (public, endpoint
// table, algo, account, funding, finance, sub-account, spread, trade) turn an
// operation name and its parameter pairs into requests.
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
#include "exchange/exchange_http_client.hpp"
#include "exchanges/okx/params.hpp"
#include "http/client.hpp"
#include "http/message.hpp"
#include "json/value.hpp"
#include "product_table/product_table.hpp"

namespace vorn::exchanges::okx {

using exchange::ValidatedResponse;
using http::HttpMethod;

inline constexpr std::string_view kDefaultBaseUrl = "https://www.okx.com";

// One request an operation has decided on: a GET with its query or a POST
// with its JSON body, signed unless `is_public`.
struct OkxCall {
    HttpMethod method = HttpMethod::Get;
    std::string path;
    Params query;
    json::Value body;
    bool is_public = false;
};

// A family's answer before it is sent: not its name (none), or the request.
using Planned = Result<std::optional<OkxCall>>;
// A family's answer after sending: not its name (none), or the response.
using Served = Result<std::optional<ValidatedResponse>>;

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

    // Copies share the HTTP connection pool and the product table.
    OkxClient clone() const { return *this; }
    // See AsyncHttpClient::affinity: where this client's requests run best.
    const void* affinity() const noexcept { return http_.affinity(); }
    // Installs a new table for this client; copies taken earlier keep theirs.
    void set_product_table(product_table::ProductTable table) {
        product_table_ = std::make_shared<const product_table::ProductTable>(std::move(table));
    }

    const std::string& base_url() const noexcept { return base_url_; }
    const std::string& flag() const noexcept { return flag_; }

    // (API key, secret, passphrase) when all three are given (empty texts
    // count), else "Signed request requires API Key and Secret and Passphrase."
    Result<std::tuple<std::string_view, std::string_view, std::string_view>> credentials() const;

    // The OKX instrument id of a symbol: unchanged without "-"; else the
    // product table's exchange symbol (or its error) when a table is
    // installed, the fallback form otherwise.
    Result<std::string> exchange_symbol(std::string_view symbol) const;

    // Instrument-id helpers over the caller's parameters.
    Status push_inst_id(Params& query, const OkxParams& params, std::string_view name) const;
    Status insert_inst_id(json::Value& body, const OkxParams& params, std::string_view name) const;
    Status push_required_inst_id(Params& query, const OkxParams& params) const;
    Status insert_required_inst_id(json::Value& body, const OkxParams& params) const;
    // "product_symbol", else "instId", else "product_symbol or instId is required".
    Status algo_inst_id(json::Value& body, const OkxParams& params) const;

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

    // Named operations.
    boost::asio::awaitable<Result<ValidatedResponse>> public_request(std::string name, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_request(std::string name, Params params) const;

    // The embedded endpoint table: none when it has no row of that name and kind.
    boost::asio::awaitable<Served> table_request(std::string_view name, const Params& params, bool is_public) const;
    Planned table_plan(std::string_view name, const Params& params, bool is_public) const;

    // Private families, in router order. Each answers none for a name that is
    // not its own.
    Planned algo_plan(std::string_view name, const OkxParams& params) const;
    Planned account_plan(std::string_view name, const OkxParams& params) const;
    Planned asset_plan(std::string_view name, const OkxParams& params) const;
    Planned finance_plan(std::string_view name, const OkxParams& params) const;
    Planned subaccount_plan(std::string_view name, const OkxParams& params) const;
    Planned spread_plan(std::string_view name, const OkxParams& params) const;
    Planned trade_plan(std::string_view name, const OkxParams& params) const;
    // The public operations other than table rows.
    Planned public_plan(std::string_view name, const Params& params) const;

    boost::asio::awaitable<Served> trade_private_request(std::string_view name, const OkxParams& params) const;

    // Shared order pieces.
    Result<json::Value> order_body_from_params(const OkxParams& params, bool pre_check) const;
    Result<OkxCall> get_order_list_call(const OkxParams& params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> cancel_all_orders_from_params(Params params) const;

private:
    OkxClient(std::string base_url, std::string flag, std::optional<std::string> api_key,
              std::optional<std::string> secret_key, std::optional<std::string> passphrase,
              http::AsyncHttpClient http)
        : base_url_(std::move(base_url)),
          flag_(std::move(flag)),
          api_key_(std::move(api_key)),
          secret_key_(std::move(secret_key)),
          passphrase_(std::move(passphrase)),
          http_(std::move(http)) {}

    std::string base_url_;
    std::string flag_;
    std::optional<std::string> api_key_;
    std::optional<std::string> secret_key_;
    std::optional<std::string> passphrase_;
    http::AsyncHttpClient http_;
    std::shared_ptr<const product_table::ProductTable> product_table_;
};

namespace trade {
Status validate_slippage_pct(const json::Value& order);
Status validate_batch_order_slippage(const json::Value& orders);
}  // namespace trade

namespace market {
void normalize_position_tiers_query(Params& query);
}  // namespace market

namespace spread {
Status positive(std::string_view value, std::string_view name);
}  // namespace spread

namespace finance {
Status validate_okusd_amount(const Params& params);
Status validate_positive_amount(const Params& params);
Status validate_savings_side(const Params& params);
}  // namespace finance

}  // namespace vorn::exchanges::okx
