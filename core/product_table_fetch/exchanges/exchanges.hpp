#pragma once
// The fetch step of every exchange and the row builders they share with the
// tests. A step asks its documents one after the other through its sources
// (fetch.hpp) and returns the exchange's rows in the order of its listings,
// or the first error.

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "product_table_fetch/fetch.hpp"

namespace vorn::product_table::fetch::exchanges {

using Step = boost::asio::awaitable<Result<Rows>>;

// fetch_arcus, fetch_aster, ...: one step per registered exchange.
#define VORN_FETCH_STEP(E, name, buy, sell) Step fetch_##name(const FetchOptions& options);
VORN_EXCHANGES(VORN_FETCH_STEP)
#undef VORN_FETCH_STEP

// Binance
std::string binance_product_symbol(std::string_view base, std::string_view quote, std::string_view symbol, bool spot);
Result<MarketInfo> binance_coin_futures_market_info(const json::Value& item);
std::optional<MarketInfo> binance_option_market_info(const json::Value& item);
Result<MarketInfo> binance_equity_market_info(const json::Value& item);

// OKX
Result<MarketInfo> okx_market_info(const json::Value& item, std::string_view product_type);
std::optional<MarketInfo> okx_option_market_info(const json::Value& item);
bool okx_unlisted_option_family(const VornError& error);

// Bybit
std::string bybit_product_symbol(std::string_view category, std::string& base, std::string_view quote,
                                 std::string_view symbol, const std::vector<std::string_view>& parts);
std::string bybit_product_type(std::string_view category, std::string_view contract_type);
std::optional<MarketInfo> bybit_option_market_info(const json::Value& item);
// Every page of one category, following the cursor; a cursor the exchange
// gave before ends the category with an error.
boost::asio::awaitable<Result<json::Array>> bybit_instruments(const Request& request, std::string category);

// Hyperliquid: `perpetual` venues allow 6 price decimals, spot pairs 8, each
// less the asset's size decimals.
Status append_hyperliquid_perpetual_rows(Rows& rows, const json::Value& meta, std::uint64_t offset);
Status append_hyperliquid_spot_rows(Rows& rows, const json::Value& spot_meta);
std::string hyperliquid_price_precision(std::int32_t size_decimals, bool spot);

// KuCoin
Result<MarketInfo> kucoin_futures_market_info(const json::Value& item);

// Bitget
Result<MarketInfo> bitget_uta_futures_market_info(const json::Value& item, std::string_view category);

// Kraken
struct KrakenProduct {
    std::string product_symbol;
    std::string product_type;
};
KrakenProduct kraken_futures_product(std::string_view symbol, std::string_view base, std::string_view quote,
                                     std::string_view contract_type, const json::Value& item);
std::string kraken_size_precision(const json::Value& item);
std::string normalize_kraken_currency(std::string_view code);
std::string normalize_kraken_spot_currency(std::string_view code, bool keep);

// MEXC, BingX, Aster
Result<MarketInfo> mexc_spot_market_info(const json::Value& item);
Result<MarketInfo> mexc_contract_market_info(const json::Value& item);
Result<Rows> mexc_rows(const json::Value& spot, const json::Value& contracts);
Result<Rows> bingx_rows(const json::Value& swap, const json::Value& spot);
void disambiguate_bingx_products(Rows& rows);
Result<MarketInfo> aster_market_info(const json::Value& item, std::string_view product_type);
Result<Rows> aster_rows(const json::Value& spot, const json::Value& futures);

// Extended, Arcus, Backpack
Result<MarketInfo> extended_market_info(const json::Value& item);
Result<MarketInfo> arcus_market_info(const json::Value& item);
Result<Rows> arcus_rows(const json::Value& markets);
Result<MarketInfo> backpack_rfq_market_info(const json::Value& item);
std::string backpack_largest_session_limit(const Nodes& sessions, std::string_view name);

// Lighter, Ondo
Result<MarketInfo> lighter_market_info(const json::Value& item, std::string_view product_type);
Result<Rows> ondo_market_rows(const json::Value& document, const std::function<void(std::string_view)>& warn);

}  // namespace vorn::product_table::fetch::exchanges
