// The sub-account family (tables/routes_subaccount.json): the account's
// sub-accounts, their balances and histories, and the six transfers between
// the master account and its sub-accounts. Each row's fields are its required
// names, checked in order; the caller's list is sent unchanged.

#include "error/text.hpp"
#include "exchanges/binance/client.hpp"

namespace vorn::exchanges::binance {

namespace {

using exchange::table::Row;

boost::asio::awaitable<Result<ValidatedResponse>> send_with_required(const BinanceClient& client, const Row& row,
                                                                     Params params) {
    const PublicParams view(params);
    for (const auto& field : row.fields) {
        if (field.required) VORN_CO_TRY_VOID(view.required(field.name));
    }
    VORN_CO_TRY(market, row_market(row));
    co_return co_await client.request(market, row.method, std::string(row.path), std::move(params), true);
}

}  // namespace

namespace transfers {

const Row* subaccount_transfer_route(std::string_view name) noexcept {
    const Row* row = family_routes().find(name);
    return row && row->file == "routes_subaccount" && row->flag("transfer") ? row : nullptr;
}

}  // namespace transfers

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::subaccount_transfer_request(std::string method_name,
                                                                                             Params params) const {
    const Row* route = transfers::subaccount_transfer_route(method_name);
    if (!route) co_return fail_message(concat("unsupported Binance private method: ", method_name));
    co_return co_await send_with_required(*this, *route, std::move(params));
}

BinanceClient::Reply BinanceClient::subaccount_request(const Entry& entry, Params params) const {
    co_return co_await send_with_required(*this, *entry.row, std::move(params));
}

}  // namespace vorn::exchanges::binance
