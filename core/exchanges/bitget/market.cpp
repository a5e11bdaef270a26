// Public market data of the spot, futures, unified-account and stock-token
// markets (tables/market.json): each row names the parameters it requires
// ("required", checked in order), the ones it forwards (its fields; every
// other parameter is dropped) and whether the forwarded symbols are mapped.

#include "exchanges/bitget/families.hpp"

namespace vorn::exchanges::bitget {

const exchange::table::Table& market_table() {
    static const exchange::table::Table& table = exchange::table::exchange_table(kExchange, "market");
    return table;
}

namespace market {

Status require_all(const BitgetParams& params, std::span<const std::string_view> names) {
    for (std::string_view name : names) VORN_TRY_VOID(params.required(name));
    return {};
}

}  // namespace market

Planned BitgetClient::market_plan(const Row& row, const Params& pairs) const {
    const BitgetParams params(pairs);
    VORN_TRY_VOID(market::require_all(params, row.texts("required")));
    Params query = params.only(row.accepts);
    if (row.flag("mapped")) {
        VORN_TRY(mapped, normalize_symbol_params(std::move(query)));
        query = std::move(mapped);
    }
    return BitgetCall::public_get(row.path, std::move(query));
}

BitgetClient::Served BitgetClient::market_request(const Entry& entry, Params params) const {
    VORN_CO_TRY(call, market_plan(*entry.row, params));
    co_return co_await send(std::move(call));
}

}  // namespace vorn::exchanges::bitget
