#pragma once
// BinanceClient: the one object through which every Binance REST request is
// made. It holds the six hosts, the optional API key, the HTTP client with the
// Binance signer and response check, and the server-time offset that all
// copies of one client share.
//
// Asynchronous members capture the client by reference: keep it alive until
// the awaited operation has finished (the blocking forms take a copy).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "kit/dispatch.hpp"
#include "kit/exchange_http_client.hpp"
#include "kit/method_request.hpp"
#include "kit/symbols.hpp"
#include "kit/table/table.hpp"
#include "exchanges/binance/params.hpp"
#include "exchanges/binance/signing.hpp"
#include "http/message.hpp"
#include "product_table/product_table.hpp"

namespace vorn::exchanges::binance {

using exchange::ValidatedResponse;
using http::HttpMethod;
using http::HttpRequest;
using http::HttpResponse;

// https://developers.binance.com/en/docs/catalog/core-trading-wallet/api/rest-api (server list)
inline constexpr std::string_view kDefaultSpotBaseUrl = "https://api.binance.com";
// https://github.com/binance/binance-connector-dotnet (BinanceUrls.DerivativesTradingUsdsFuturesRestApiProdUrl)
inline constexpr std::string_view kDefaultFuturesBaseUrl = "https://fapi.binance.com";
// https://github.com/binance/binance-connector-dotnet (BinanceUrls.DerivativesTradingOptionsRestApiProdUrl)
inline constexpr std::string_view kDefaultOptionsBaseUrl = "https://eapi.binance.com";
// https://github.com/binance/binance-connector-dotnet (BinanceUrls.DerivativesTradingCoinFuturesRestApiProdUrl)
inline constexpr std::string_view kDefaultCoinFuturesBaseUrl = "https://dapi.binance.com";
// https://developers.binance.com/docs/derivatives/portfolio-margin/user-data-streams ("base API endpoint")
inline constexpr std::string_view kDefaultPortfolioMarginBaseUrl = "https://papi.binance.com";
// https://developers.binance.com/docs/zh-CN/alpha/market-data/rest-api/full-depth (full URL example)
inline constexpr std::string_view kDefaultAlphaBaseUrl = "https://www.binance.com";

// The tables under tables/, each read once (file names by prefix):
//   endpoints_*       the generated endpoint table
//   request_tables_*  the request tables (alpha, C2C, fiat, gift cards, mining,
//                     pay, rebates, loans, prediction markets)
//   field_schemas_*   the field schemas (block trades, withdrawals, travel rule)
//   routes_*          the operations of the hand-written families
//   ws_api            the WebSocket-API methods (websocket/trading_schema.hpp)
// Binance's own row members: "host" is the market whose base URL a request
// goes to ("alpha" for the alpha market data); "symbol_market" the market of
// the symbols a portfolio-margin row takes; a row with "auth": "key" is served
// by public_request when it says "public": true, by private_request otherwise.
namespace schema_requests {
namespace endpoints {
const exchange::table::Table& ENDPOINTS();
}
namespace request_tables {
const exchange::table::Table& schemas();
}
namespace field_schemas {
const exchange::table::Table& schemas();
}
}  // namespace schema_requests
const exchange::table::Table& family_routes();

// The market of a row's "host", or of another member naming one; a row
// without one fails with "unsupported Binance host: {}".
Result<BinanceMarket> row_market(const exchange::table::Row& row, std::string_view member = "host");

class BinanceClient final : public exchanges::ExchangeMethodRequestClient {
public:
    // The default spot, futures and options hosts.
    static Result<BinanceClient> create(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                        std::chrono::nanoseconds timeout);
    static Result<BinanceClient> with_all_base_urls(std::optional<std::string> api_key,
                                                    std::optional<std::string> api_secret,
                                                    std::chrono::nanoseconds timeout, std::string spot_base_url,
                                                    std::string futures_base_url, std::string options_base_url);
    // Without credentials.
    static Result<BinanceClient> public_client(std::chrono::nanoseconds timeout);

    std::string spot_base_url;
    std::string futures_base_url;
    std::string options_base_url;
    std::string coin_futures_base_url;
    std::string portfolio_margin_base_url;
    std::string alpha_base_url;

    const std::optional<std::string>& api_key() const noexcept { return api_key_; }
    const std::string& base_url(BinanceMarket market) const noexcept;
    // The stored server-time offset, if any (shared by every copy).
    std::optional<std::int64_t> time_offset() const { return time_offset_->load(); }

    // ---- request building and the request forms ----

    // Market host plus path; GET/DELETE pairs become the query, the others a
    // form body, both in list order. No header is added.
    HttpRequest build_request(HttpMethod method, BinanceMarket market, std::string path, Params params) const;

    boost::asio::awaitable<Status> sync_server_time(BinanceMarket market) const;
    boost::asio::awaitable<Result<ValidatedResponse>> api_key_request(BinanceMarket market, HttpMethod method,
                                                                      std::string path, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> request(BinanceMarket market, HttpMethod method,
                                                              std::string path, Params params,
                                                              bool signed_request) const;
    boost::asio::awaitable<Result<HttpResponse>> request_raw(BinanceMarket market, HttpMethod method,
                                                             std::string path, Params params,
                                                             bool signed_request) const;
    boost::asio::awaitable<Result<HttpResponse>> request_raw_auto(HttpMethod method, std::string path, Params params,
                                                                  bool signed_request) const;
    boost::asio::awaitable<Result<ValidatedResponse>> spot_signed_request(HttpMethod method, std::string path,
                                                                          Params params,
                                                                          bool product_symbol_required) const;
    boost::asio::awaitable<Result<ValidatedResponse>> timed_api_key_request(BinanceMarket market, HttpMethod method,
                                                                            std::string path, Params params) const;

    // Synchronous forms for callers outside the runtime; each runs on a copy.
    static Result<ValidatedResponse> request_blocking(BinanceClient client, BinanceMarket market, HttpMethod method,
                                                      std::string path, Params params, bool signed_request);
    static Result<HttpResponse> request_raw_blocking(BinanceClient client, BinanceMarket market, HttpMethod method,
                                                     std::string path, Params params, bool signed_request);
    static Result<HttpResponse> request_raw_auto_blocking(BinanceClient client, HttpMethod method, std::string path,
                                                          Params params, bool signed_request);

    // ---- symbols ----

    // Gives this client its own table; copies made earlier keep theirs.
    void set_product_table(product_table::ProductTable table) { product_table_.set(std::move(table)); }
    const product_table::ProductTable* product_table() const noexcept { return product_table_.get(); }

    Result<std::string> exchange_symbol(std::string_view product_symbol) const;
    Result<BinanceMarket> market_for_product_symbol(std::string_view product_symbol) const;
    // Comma-separated product symbols, each trimmed and mapped, joined by ",".
    Result<std::string> margin_symbols(std::string_view product_symbols) const;
    // The list without "product_symbol", then ("symbol", its exchange symbol)
    // when given; "isolatedSymbol" mapped and "isIsolated" normalised in place
    // at the end of the list.
    Result<Params> margin_symbol_params(const Params& pairs, bool product_symbol_required) const;
    // Every product symbol mapped, in order.
    Result<std::vector<std::string>> spot_price_symbols(std::span<const std::string_view> product_symbols) const;
    // The symbol of one batch order, every refusal "Binance batch: {}".
    Result<std::string> batch_symbol(std::optional<std::string_view> product_symbol,
                                     std::optional<std::string_view> native_symbol, BinanceMarket market) const;

    // ---- named operations: the input contracts, then one look-up in the
    // public or private name index (dispatch.cpp) ----

    boost::asio::awaitable<Result<ValidatedResponse>> public_request(std::string method_name, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> private_request(std::string method_name, Params params) const;

    // Named requests without knowing the client type.
    std::string_view method_request_exchange() const noexcept override { return "binance"; }
    boost::asio::awaitable<Result<ValidatedResponse>> public_request_boxed(std::string method_name,
                                                                           Params params) const override {
        return public_request(std::move(method_name), std::move(params));
    }
    boost::asio::awaitable<Result<ValidatedResponse>> private_request_boxed(std::string method_name,
                                                                            Params params) const override {
        return private_request(std::move(method_name), std::move(params));
    }

    using Index = exchange::NameIndex<BinanceClient>;
    using Entry = Index::Entry;
    using Reply = boost::asio::awaitable<Result<ValidatedResponse>>;
    static const Index& public_index();
    static const Index& private_index();

    // The handlers of the name indexes. Each serves the names the index
    // gives it; a table row's handler finds its row in the entry.
    Reply table_request(const Entry& entry, Params params) const;         // endpoints_*
    Reply catalog_request(const Entry& entry, Params params) const;       // request_tables_*
    Reply field_schema_request(const Entry& entry, Params params) const;  // field_schemas_*
    // public families
    Reply coin_futures_public_request(const Entry& entry, Params params) const;
    Reply convert_public_request(const Entry& entry, Params params) const;
    Reply equity_public_request(const Entry& entry, Params params) const;
    Reply options_public_request(const Entry& entry, Params params) const;
    Reply market_request(const Entry& entry, Params params) const;
    // private families
    Reply batch_request(const Entry& entry, Params params) const;
    Reply trading_controls_request(const Entry& entry, Params params) const;
    Reply portfolio_margin_request(const Entry& entry, Params params) const;
    Reply coin_futures_request(const Entry& entry, Params params) const;
    Reply convert_request(const Entry& entry, Params params) const;
    Reply subaccount_request(const Entry& entry, Params params) const;
    Reply earn_request(const Entry& entry, Params params) const;  // staking, loans, simple earn
    Reply equity_request(const Entry& entry, Params params) const;
    Reply options_request(const Entry& entry, Params params) const;
    Reply margin_request(const Entry& entry, Params params) const;
    Reply account_request(const Entry& entry, Params params) const;
    Reply trade_request(const Entry& entry, Params params) const;
    // A signed row of a family whose only own step is `checks`: the row's
    // accepted names, recvWindow from 1 to 60000, the checks, the request.
    Reply checked_row_request(const Entry& entry, Params params,
                              Status (*checks)(std::string_view name, const Params& params)) const;

    // The base URL of a table row's "host".
    Result<std::string> base_url(const exchange::table::Row& row) const;

    // ---- transfers ----

    boost::asio::awaitable<Result<ValidatedResponse>> send_create_universal_transfer(
        std::string type, std::string asset, std::string amount, std::optional<std::string> from_symbol,
        std::optional<std::string> to_symbol) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_get_universal_transfer_history(
        std::string type, std::optional<std::uint64_t> start_time, std::optional<std::uint64_t> end_time,
        std::optional<std::uint64_t> current, std::optional<std::uint64_t> size,
        std::optional<std::string> from_symbol, std::optional<std::string> to_symbol) const;
    boost::asio::awaitable<Result<ValidatedResponse>> subaccount_transfer_request(std::string method_name,
                                                                                  Params params) const;

    // ---- listen keys of the USD-M futures user stream ----

    boost::asio::awaitable<Result<ValidatedResponse>> create_futures_listen_key() const;
    boost::asio::awaitable<Result<ValidatedResponse>> keep_alive_futures_listen_key() const;
    boost::asio::awaitable<Result<ValidatedResponse>> close_futures_listen_key() const;

    // ---- account, fee and listen-key operations ----

    boost::asio::awaitable<Result<ValidatedResponse>> get_spot_fee_rates(std::string product_symbol) const;
    boost::asio::awaitable<Result<ValidatedResponse>> get_futures_fee_rates(std::string product_symbol) const;
    // Exactly "spot" asks the spot account; anything else the futures balance.
    boost::asio::awaitable<Result<ValidatedResponse>> get_account_balance(
        std::string market_type, std::optional<std::string> omit_zero_balances) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_get_income_history(
        std::optional<std::string> product_symbol, std::optional<std::string> income_type,
        std::optional<std::uint64_t> start_time, std::optional<std::uint64_t> end_time,
        std::optional<std::uint64_t> page, std::optional<std::uint64_t> limit) const;
    boost::asio::awaitable<Result<ValidatedResponse>> get_futures_account_info() const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_get_wallet_balance(
        std::optional<std::string> quote_asset) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_get_funding_wallet(
        std::optional<std::string> asset, std::optional<std::string> need_btc_valuation) const;

    // ---- spot, futures and options orders ----

    boost::asio::awaitable<Result<ValidatedResponse>> order_request(std::string product_symbol, std::string side,
                                                                    std::string type, Params params, bool test,
                                                                    HttpMethod method) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_place_order(std::string product_symbol, std::string side,
                                                                       std::string type, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_test_order(std::string product_symbol, std::string side,
                                                                      std::string type, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_place_limit_order(
        std::string product_symbol, std::string side, std::string quantity, std::string price,
        std::string time_in_force, std::optional<std::string> position_side,
        std::optional<std::string> reduce_only) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_place_market_order(
        std::string product_symbol, std::string side, std::string quantity, std::optional<std::string> position_side,
        std::optional<std::string> reduce_only, std::optional<std::string> new_order_resp_type) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_place_post_only_limit_order(
        std::string product_symbol, std::string side, std::string quantity, std::string price,
        std::optional<std::string> position_side, std::optional<std::string> reduce_only) const;
    // GET looks an order up, DELETE cancels it.
    boost::asio::awaitable<Result<ValidatedResponse>> order_lookup_request(
        HttpMethod method, std::string product_symbol, std::optional<std::string> order_id,
        std::optional<std::string> orig_client_order_id, std::optional<std::string> new_client_order_id,
        std::optional<std::string> cancel_restrictions) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_get_open_orders(
        std::string product_symbol, std::optional<std::string> order_id,
        std::optional<std::string> orig_client_order_id) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_get_all_open_orders(
        std::optional<std::string> product_symbol, std::optional<std::string> market_type) const;
    boost::asio::awaitable<Result<ValidatedResponse>> cancel_all_open_orders(std::string product_symbol) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_get_all_orders(
        std::string product_symbol, std::optional<std::string> order_id, std::optional<std::string> start_time,
        std::optional<std::string> end_time, std::optional<std::string> limit) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_get_account_trades(
        std::string product_symbol, std::optional<std::string> order_id, std::optional<std::string> start_time,
        std::optional<std::string> end_time, std::optional<std::string> from_id,
        std::optional<std::string> limit) const;
    boost::asio::awaitable<Result<ValidatedResponse>> set_leverage(std::string product_symbol,
                                                                   std::string leverage) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_get_future_position(
        std::optional<std::string> product_symbol) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_place_futures_algo_order(
        std::string product_symbol, std::string side, std::string type, std::string algo_type, Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> futures_algo_order_request(
        HttpMethod method, std::optional<std::string> algo_id, std::optional<std::string> client_algo_id) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_get_all_futures_algo_orders(
        std::string product_symbol, std::optional<std::string> algo_id, std::optional<std::string> start_time,
        std::optional<std::string> end_time, std::optional<std::string> limit) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_get_all_open_futures_algo_orders(
        std::optional<std::string> product_symbol, std::optional<std::string> algo_type,
        std::optional<std::string> algo_id) const;
    boost::asio::awaitable<Result<ValidatedResponse>> cancel_all_open_futures_algo_orders(
        std::string product_symbol) const;

    // ---- equity ----

    boost::asio::awaitable<Result<ValidatedResponse>> send_equity_order(Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> send_place_equity_order(std::string product_symbol,
                                                                              std::string side,
                                                                              std::string order_type,
                                                                              Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> equity_signed_request(Params params, std::string path,
                                                                            HttpMethod method,
                                                                            bool drop_product_symbol) const;

    // ---- margin and options signed steps ----

    boost::asio::awaitable<Result<ValidatedResponse>> margin_signed_request(Params params, std::string path,
                                                                            HttpMethod method,
                                                                            bool product_symbol_required) const;
    boost::asio::awaitable<Result<ValidatedResponse>> options_signed_request(Params params, std::string path,
                                                                             HttpMethod method) const;

    // Futures statistics helpers of the public market-data family.
    boost::asio::awaitable<Result<ValidatedResponse>> futures_symbol_request(std::string path,
                                                                             std::string product_symbol,
                                                                             Params params) const;
    boost::asio::awaitable<Result<ValidatedResponse>> futures_period_request(
        std::string path, std::string product_symbol, std::string period, std::optional<std::uint64_t> limit,
        std::optional<std::uint64_t> start_time, std::optional<std::uint64_t> end_time) const;

    // See AsyncHttpClient::affinity: where this client's requests run best.
    const void* affinity() const noexcept { return http_.affinity(); }

private:
    BinanceClient(exchange::ExchangeHttpClient http, std::shared_ptr<TimeOffset> offset)
        : http_(std::move(http)), time_offset_(std::move(offset)) {}

    exchange::ExchangeHttpClient http_;
    std::optional<std::string> api_key_;
    std::shared_ptr<TimeOffset> time_offset_;
    exchange::ProductTableSlot product_table_;
};

namespace transfers {

// The row of one of the six sub-account transfer operations, else nullptr.
const exchange::table::Row* subaccount_transfer_route(std::string_view name) noexcept;

}  // namespace transfers

}  // namespace vorn::exchanges::binance
