#include "exchanges/binance/websocket/trading_schema.hpp"

#include <string>

namespace vorn::exchanges::binance::websocket::api_schema {

std::string_view market_name(Market market) noexcept {
    switch (market) {
    case Market::Spot: return "spot";
    case Market::Futures: return "futures";
    case Market::CoinFutures: return "coin_futures";
    }
    return "";
}

const Row* schema(Market market, std::string_view method) {
    static const exchange::table::Table& methods =
        exchange::table::exchange_table("binance", "ws_api", exchange::table::Options{.socket = true});
    std::string name(market_name(market));
    name += ':';
    name += method;
    return methods.find(name);
}

}  // namespace vorn::exchanges::binance::websocket::api_schema
