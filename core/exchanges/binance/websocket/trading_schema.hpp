#pragma once
// The methods each Binance WebSocket-API service accepts: tables/ws_api.json,
// one row per method, named "<market>:<method>" ("spot:order.place",
// "coin_futures:account.status"). A row's "auth" is the method's security
// level: public (nothing added), key (the client adds "apiKey") or signed
// ("apiKey", "timestamp" when absent, and "signature"). Its fields are the
// parameters in order, of the kinds
//   str      a JSON string of at least one character (the default)
//   uint     a JSON number written as a whole number, 0 to the largest u64
//   decimal  a JSON string holding a positive plain decimal
//   bool     a JSON true or false
//   array    a non-empty JSON array of strings of at least one character

#include <cstdint>
#include <string_view>

#include "kit/table/table.hpp"

namespace vorn::exchanges::binance::websocket {

enum class BinanceWebSocketApiMarket : std::uint8_t { Spot, Futures, CoinFutures };

}  // namespace vorn::exchanges::binance::websocket

namespace vorn::exchanges::binance::websocket::api_schema {

using Market = BinanceWebSocketApiMarket;
using exchange::table::Field;
using exchange::table::Row;

// "spot", "futures" or "coin_futures": the market's part of a method's row name.
std::string_view market_name(Market market) noexcept;
// Exact, case-sensitive; nullptr when the market has no such method.
const Row* schema(Market market, std::string_view method);

}  // namespace vorn::exchanges::binance::websocket::api_schema
