#pragma once
// The Bitget REST client: classic spot and futures (v2), the unified trading
// account (v3) and the stock-token market. Every operation, named or raw,
// ends in `request` or `request_raw`: read the clock, build the request, sign
// what is sent, send it, check the "00000" envelope (request only).
//
// Named operations go through two indexes built once per process
// (dispatch.cpp). The public one holds the catalogue's public rows, the
// endpoint table's public rows, the public trading controls and the market
// table; the private one the catalogue's signed rows, withdrawals, agent
// sub-accounts, batch controls, the endpoint table's signed rows, the signed
// trading controls, then the account, earn, loan and order families. The
// first entry of a name wins. An operation plans its request (BitgetCall)
// from the caller's pairs; nothing is sent before every check has passed.
//
// Coroutines returned by member functions read the client they were called
// on: keep that client alive until they finish (each call normally works on
// its own copy).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "kit/dispatch.hpp"
#include "kit/exchange_http_client.hpp"
#include "kit/method_request.hpp"
#include "kit/symbols.hpp"
#include "kit/table/table.hpp"
#include "exchanges/bitget/params.hpp"
#include "exchanges/bitget/signing.hpp"
#include "http/message.hpp"
#include "json/value.hpp"
#include "product_table/product_table.hpp"

namespace vorn::exchanges::bitget {

using exchange::ValidatedResponse;
using exchange::table::Row;
using http::HttpMethod;

inline constexpr std::string_view kExchange = "bitget";
// https://www.bitget.com/api-doc/classic/quickStart/intro (API Domain: REST, main domain)
inline constexpr std::string_view kDefaultBaseUrl = "https://api.bitget.com";
inline constexpr std::string_view kCredentialsMessage =
    "Signed Bitget requests require api_key, api_secret, and passphrase.";

// One request an operation has decided on: the method, the path, the query
// pairs and the body text (none: no body), signed unless `is_public`.
struct BitgetCall {
    HttpMethod method = HttpMethod::Get;
    std::string path;
    Params query;
    std::optional<std::string> body;
    bool is_public = false;

    static BitgetCall get(std::string_view path, Params query) {
        return {HttpMethod::Get, std::string(path), std::move(query), std::nullopt, false};
    }
    static BitgetCall public_get(std::string_view path, Params query) {
        return {HttpMethod::Get, std::string(path), std::move(query), std::nullopt, true};
    }
    // A signed POST of the value's compact JSON text.
    static BitgetCall post(std::string_view path, const json::Value& body) {
        return {HttpMethod::Post, std::string(path), {}, body.dump(), false};
    }
};
using Planned = Result<BitgetCall>;

class BitgetClient;

// Where a family operation's "symbol" comes from (see symbols.cpp).
enum class SymbolStep : std::uint8_t {
    None,
    IfGiven,   // product_symbol mapped, when given
    Required,  // product_symbol mapped, "missing required parameter: product_symbol" without it
    Uta,       // the caller's symbol as it is, else product_symbol mapped when given
};

// One operation of a hand-written family. Without `plan` the operation is
// planned from its data (family.cpp):
//   checks   tokens run in order: a name is required (present, any value);
//            "a|b|c" needs one of the names ("Specify a or b or c."); "@uta"
//            needs a symbol or a product_symbol ("Specify product_symbol or
//            symbol.")
//   rule     the operation's own check, after the tokens
//   sent     the query names of a GET (caller's order) or the body names of
//            a POST (list order, JSON strings)
//   symbol   the symbol step, after the listed names
//   fixed    "name=value" pairs appended after the symbol (space-separated)
// A family with its own planning sets `plan`; `side`, `order_type` and
// `force` are the presets of the order-placing operations.
struct FamilyOp {
    using Plan = Planned (*)(const BitgetClient&, const FamilyOp&, const BitgetParams&);
    using Rule = Status (*)(const BitgetParams&);

    std::string_view name{};
    HttpMethod method = HttpMethod::Get;
    std::string_view path{};
    std::string_view checks{};
    std::string_view sent{};
    SymbolStep symbol = SymbolStep::None;
    Rule rule = nullptr;
    std::string_view fixed{};
    Plan plan = nullptr;
    std::string_view side{};
    std::string_view order_type{};
    std::string_view force{};
};

class BitgetClient final : public exchanges::ExchangeMethodRequestClient {
public:
    using Index = exchange::NameIndex<BitgetClient, FamilyOp>;
    using Entry = Index::Entry;
    using Served = boost::asio::awaitable<Result<ValidatedResponse>>;

    struct Credentials {
        std::string_view api_key;
        std::string_view api_secret;
        std::string_view passphrase;
    };

    static Result<BitgetClient> with_base_url(std::optional<std::string> api_key,
                                              std::optional<std::string> api_secret,
                                              std::optional<std::string> passphrase, std::chrono::nanoseconds timeout,
                                              std::string base_url);
    static Result<BitgetClient> create(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                       std::optional<std::string> passphrase, std::chrono::nanoseconds timeout);
    // No credentials.
    static Result<BitgetClient> public_client(std::chrono::nanoseconds timeout);

    // Copies share the HTTP connection pool and the product table.
    BitgetClient clone() const { return *this; }
    const void* affinity() const noexcept { return http_.affinity(); }
    // Installs a new table for this client; copies taken earlier keep theirs.
    void set_product_table(product_table::ProductTable table) { product_table_.set(std::move(table)); }
    const product_table::ProductTable* product_table() const noexcept { return product_table_.get(); }

    const std::string& base_url() const noexcept { return base_url_; }
    // The three credentials when all are given (empty texts count), else
    // kCredentialsMessage.
    Result<Credentials> credentials() const;

    // ---- symbols (symbols.cpp) ----
    // A text without "-" is a Bitget symbol and is returned as it is; with
    // "-" it is a product symbol: the product table's exchange symbol (or its
    // error) when a table is installed, the fallback form otherwise.
    Result<std::string> exchange_symbol(std::string_view symbol) const;
    // ("symbol", mapped product_symbol) appended / set, when product_symbol is given.
    Status push_product_symbol(Params& out, const BitgetParams& params) const;
    Status insert_product_symbol(json::Object& out, const BitgetParams& params) const;
    // The same; "missing required parameter: product_symbol" without one.
    Status push_required_product_symbol(Params& out, const BitgetParams& params) const;
    Status insert_required_product_symbol(json::Object& out, const BitgetParams& params) const;
    // The caller's symbol unchanged when given, else as push/insert_product_symbol.
    Status push_uta_symbol(Params& out, const BitgetParams& params) const;
    Status insert_uta_symbol(json::Object& out, const BitgetParams& params) const;
    // Every symbol pair mapped in place, every product_symbol pair renamed
    // symbol and mapped; the other pairs unchanged.
    Result<Params> normalize_symbol_params(Params params) const;
    // The symbol step of a family operation.
    Status push_symbol(SymbolStep step, Params& out, const BitgetParams& params) const;
    Status insert_symbol(SymbolStep step, json::Object& out, const BitgetParams& params) const;

    // ---- transport (client.cpp) ----
    // The request as it is sent: `params` as the query of any method, the
    // body as raw bytes (refused for GET and DELETE, which carry none), the
    // two headers every Bitget request carries, and for a signed request
    // the ACCESS- headers over exactly that query and body.
    Result<http::HttpRequest> build_request(HttpMethod method, std::string path, Params params,
                                            std::optional<std::string> body, bool signed_request,
                                            std::uint64_t timestamp_ms) const;
    // The answer as it came: no status or envelope check.
    boost::asio::awaitable<Result<http::HttpResponse>> request_raw(HttpMethod method, std::string path, Params params,
                                                                   std::optional<std::string> body,
                                                                   bool signed_request) const;
    Served request(HttpMethod method, std::string path, Params params, std::optional<std::string> body,
                   bool signed_request) const;
    static Result<http::HttpResponse> request_raw_blocking(BitgetClient self, HttpMethod method, std::string path,
                                                           Params params, std::optional<std::string> body,
                                                           bool signed_request);
    Served public_get(std::string path, Params params) const;
    Served get_private(std::string path, Params params) const;
    // A signed POST of the value's compact JSON text.
    Served post_private(std::string path, json::Value body) const;
    Served send(BitgetCall call) const;

    // ---- named operations (dispatch.cpp) ----
    Served public_request(std::string name, Params params) const;
    Served private_request(std::string name, Params params) const;

    std::string_view method_request_exchange() const noexcept override { return kExchange; }
    Served public_request_boxed(std::string method, Params params) const override;
    Served private_request_boxed(std::string method, Params params) const override;

    // The index handlers: a catalogue row, an endpoint-table row, a trading
    // control, a market row, a family operation.
    Served catalog_request(const Entry& entry, Params params) const;
    Served table_request(const Entry& entry, Params params) const;
    Served trading_controls_request(const Entry& entry, Params params) const;
    Served market_request(const Entry& entry, Params params) const;
    Served family_request(const Entry& entry, Params params) const;

    // Their plans: every check of the operation, then the request to send.
    Planned catalog_plan(const Row& row, const Params& params) const;
    Planned table_plan(const Row& row, const Params& params) const;
    Planned trading_controls_plan(const Row& row, const Params& params) const;
    Planned market_plan(const Row& row, const Params& params) const;
    Planned family_plan(const FamilyOp& op, const Params& params) const;

private:
    BitgetClient(std::string base_url, std::optional<std::string> api_key, std::optional<std::string> api_secret,
                 std::optional<std::string> passphrase, exchange::ExchangeHttpClient http);

    std::string base_url_;
    std::optional<std::string> api_key_;
    std::optional<std::string> api_secret_;
    std::optional<std::string> passphrase_;
    exchange::ExchangeHttpClient http_;
    std::shared_ptr<const BitgetSigner> signer_;  // set when all three credentials are given
    exchange::ProductTableSlot product_table_;
};

}  // namespace vorn::exchanges::bitget
