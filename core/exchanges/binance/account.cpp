// The account family: fee rates, balances, income, the wallet and funding
// wallet, universal transfers between the account's own wallets, the spot
// operations of tables/routes_account.json (allocations, prevented matches,
// order rate limits, order lists) and the USD-M futures listen key.

#include "error/text.hpp"
#include "exchanges/binance/client.hpp"

namespace vorn::exchanges::binance {

namespace {

using Response = boost::asio::awaitable<Result<ValidatedResponse>>;

void push(Params& out, std::string_view name, const std::optional<std::string>& v) {
    params::push_optional(out, name, v);
}

std::optional<std::string> opt(std::optional<std::string_view> v) {
    if (!v) return std::nullopt;
    return std::string(*v);
}

}  // namespace

Response BinanceClient::get_spot_fee_rates(std::string product_symbol) const {
    VORN_CO_TRY(symbol, exchange_symbol(product_symbol));
    Params args_{{"symbol", std::move(symbol)}};
    co_return co_await request(BinanceMarket::Spot, HttpMethod::Get, "/api/v3/account/commission",
                               std::move(args_), true);
}

Response BinanceClient::get_futures_fee_rates(std::string product_symbol) const {
    VORN_CO_TRY(symbol, exchange_symbol(product_symbol));
    Params args_{{"symbol", std::move(symbol)}};
    co_return co_await request(BinanceMarket::Futures, HttpMethod::Get, "/fapi/v1/commissionRate",
                               std::move(args_), true);
}

Response BinanceClient::get_account_balance(std::string market_type,
                                            std::optional<std::string> omit_zero_balances) const {
    if (market_type == "spot") {
        Params pairs;
        push(pairs, "omitZeroBalances", omit_zero_balances);
        co_return co_await request(BinanceMarket::Spot, HttpMethod::Get, "/api/v3/account", std::move(pairs), true);
    }
    co_return co_await request(BinanceMarket::Futures, HttpMethod::Get, "/fapi/v3/balance", {}, true);
}

Response BinanceClient::send_get_income_history(std::optional<std::string> product_symbol,
                                                std::optional<std::string> income_type,
                                                std::optional<std::uint64_t> start_time,
                                                std::optional<std::uint64_t> end_time,
                                                std::optional<std::uint64_t> page,
                                                std::optional<std::uint64_t> limit) const {
    Params pairs;
    if (product_symbol) {
        VORN_CO_TRY(symbol, exchange_symbol(*product_symbol));
        pairs.emplace_back("symbol", std::move(symbol));
    }
    push(pairs, "incomeType", income_type);
    params::push_optional(pairs, "startTime", start_time);
    params::push_optional(pairs, "endTime", end_time);
    params::push_optional(pairs, "page", page);
    params::push_optional(pairs, "limit", limit);
    co_return co_await request(BinanceMarket::Futures, HttpMethod::Get, "/fapi/v1/income", std::move(pairs), true);
}

Response BinanceClient::get_futures_account_info() const {
    co_return co_await request(BinanceMarket::Futures, HttpMethod::Get, "/fapi/v3/account", {}, true);
}

Response BinanceClient::send_get_wallet_balance(std::optional<std::string> quote_asset) const {
    Params pairs;
    push(pairs, "quoteAsset", quote_asset);
    co_return co_await request(BinanceMarket::Spot, HttpMethod::Get, "/sapi/v1/asset/wallet/balance",
                               std::move(pairs), true);
}

Response BinanceClient::send_get_funding_wallet(std::optional<std::string> asset,
                                                std::optional<std::string> need_btc_valuation) const {
    Params pairs;
    push(pairs, "asset", asset);
    push(pairs, "needBtcValuation", need_btc_valuation);
    co_return co_await request(BinanceMarket::Spot, HttpMethod::Post, "/sapi/v1/asset/get-funding-asset",
                               std::move(pairs), true);
}

// ---- universal transfers ----

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::send_create_universal_transfer(
    std::string type, std::string asset, std::string amount, std::optional<std::string> from_symbol,
    std::optional<std::string> to_symbol) const {
    Params pairs{{"type", std::move(type)}, {"asset", std::move(asset)}, {"amount", std::move(amount)}};
    params::push_optional(pairs, "fromSymbol", from_symbol);
    params::push_optional(pairs, "toSymbol", to_symbol);
    co_return co_await request(BinanceMarket::Spot, HttpMethod::Post, "/sapi/v1/asset/transfer", std::move(pairs),
                               true);
}

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::send_get_universal_transfer_history(
    std::string type, std::optional<std::uint64_t> start_time, std::optional<std::uint64_t> end_time,
    std::optional<std::uint64_t> current, std::optional<std::uint64_t> size, std::optional<std::string> from_symbol,
    std::optional<std::string> to_symbol) const {
    Params pairs{{"type", std::move(type)}};
    params::push_optional(pairs, "startTime", start_time);
    params::push_optional(pairs, "endTime", end_time);
    params::push_optional(pairs, "current", current);
    params::push_optional(pairs, "size", size);
    params::push_optional(pairs, "fromSymbol", from_symbol);
    params::push_optional(pairs, "toSymbol", to_symbol);
    co_return co_await request(BinanceMarket::Spot, HttpMethod::Get, "/sapi/v1/asset/transfer", std::move(pairs),
                               true);
}

BinanceClient::Reply BinanceClient::account_request(const Entry& entry, Params params) const {
    const std::string_view name = entry.name;
    const PublicParams view(params);

    // The spot operations of a row: the product symbol mapped into "symbol".
    if (const auto* row = entry.row) {
        const auto* product = row->field("product_symbol");
        co_return co_await spot_signed_request(row->method, std::string(row->path), std::move(params),
                                               product && product->required);
    }

    // Account, fee and listen-key operations.
    if (name == "get_spot_fee_rates" || name == "get_futures_fee_rates") {
        VORN_CO_TRY(product, view.required("product_symbol"));
        if (name == "get_spot_fee_rates") co_return co_await get_spot_fee_rates(std::string(product));
        co_return co_await get_futures_fee_rates(std::string(product));
    }
    if (name == "get_account_balance") {
        co_return co_await get_account_balance(std::string(view.get("market_type").value_or("swap")),
                                               opt(view.get("omitZeroBalances")));
    }
    if (name == "get_income_history") {
        auto product = opt(view.get("product_symbol"));
        auto income_type = opt(view.get("incomeType"));
        VORN_CO_TRY(start, view.u64("startTime"));
        VORN_CO_TRY(end, view.u64("endTime"));
        VORN_CO_TRY(page, view.u64("page"));
        VORN_CO_TRY(limit, view.u64("limit"));
        co_return co_await send_get_income_history(std::move(product), std::move(income_type), start, end, page,
                                                   limit);
    }
    if (name == "get_futures_account_info") co_return co_await get_futures_account_info();
    if (name == "get_wallet_balance") co_return co_await send_get_wallet_balance(opt(view.get("quoteAsset")));
    if (name == "get_funding_wallet") {
        co_return co_await send_get_funding_wallet(opt(view.get("asset")), opt(view.get("needBtcValuation")));
    }

    if (name == "create_universal_transfer") {
        VORN_CO_TRY(type, view.required("type"));
        VORN_CO_TRY(asset, view.required("asset"));
        VORN_CO_TRY(amount, view.required("amount"));
        co_return co_await send_create_universal_transfer(std::string(type), std::string(asset),
                                                          std::string(amount), opt(view.get("fromSymbol")),
                                                          opt(view.get("toSymbol")));
    }
    if (name == "get_universal_transfer_history") {
        VORN_CO_TRY(type, view.required("type"));
        VORN_CO_TRY(start, view.u64("startTime"));
        VORN_CO_TRY(end, view.u64("endTime"));
        VORN_CO_TRY(current, view.u64("current"));
        VORN_CO_TRY(size, view.u64("size"));
        co_return co_await send_get_universal_transfer_history(std::string(type), start, end, current, size,
                                                               opt(view.get("fromSymbol")),
                                                               opt(view.get("toSymbol")));
    }

    if (name == "create_futures_listen_key") co_return co_await create_futures_listen_key();
    if (name == "keep_alive_futures_listen_key") co_return co_await keep_alive_futures_listen_key();
    if (name == "close_futures_listen_key") co_return co_await close_futures_listen_key();

    co_return fail_message(concat("unsupported Binance private method: ", name));
}

}  // namespace vorn::exchanges::binance
