// The public and private dispatchers: which table rows and families serve
// which names. The first entry added for a name wins, so the order of the
// `add` calls below is the documented precedence: the request-table
// catalogue first, then (private only) withdrawals, agent sub-accounts and
// batch controls, then the endpoint table, the trading controls, and the
// hand-written families in their documented order.
//
// Every call checks the input contracts first, then (private only) the
// operation guards; a known name's parameters must not repeat a name, since
// every check reads the first pair of a name while a request would carry the
// later ones too.

#include "error/text.hpp"
#include "exchanges/bitget/families.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "kit/operation_guards/operation_guards.hpp"

namespace vorn::exchanges::bitget {

namespace {

bool public_row(const Row& row) { return row.is_public(); }
bool signed_row(const Row& row) { return !row.is_public(); }
bool any_row(const Row&) { return true; }

}  // namespace

const BitgetClient::Index& public_index() {
    static const BitgetClient::Index index = [] {
        BitgetClient::Index ix;
        ix.add_rows(catalog_table(), public_row, &BitgetClient::catalog_request);
        ix.add_rows(endpoint_table(), public_row, &BitgetClient::table_request);
        ix.add_rows(trading_controls_table(), public_row, &BitgetClient::trading_controls_request);
        ix.add_rows(market_table(), any_row, &BitgetClient::market_request);
        return ix;
    }();
    return index;
}

const BitgetClient::Index& private_index() {
    static const BitgetClient::Index index = [] {
        BitgetClient::Index ix;
        ix.add_rows(catalog_table(), signed_row, &BitgetClient::catalog_request);
        ix.add_ops(withdrawal_ops(), &BitgetClient::family_request);
        ix.add_ops(subaccount_ops(), &BitgetClient::family_request);
        ix.add_ops(batch_control_ops(), &BitgetClient::family_request);
        ix.add_rows(endpoint_table(), signed_row, &BitgetClient::table_request);
        ix.add_rows(trading_controls_table(), signed_row, &BitgetClient::trading_controls_request);
        ix.add_ops(transfer_ops(), &BitgetClient::family_request);
        ix.add_ops(account_ops(), &BitgetClient::family_request);
        ix.add_ops(earn_ops(), &BitgetClient::family_request);
        ix.add_ops(loan_ops(), &BitgetClient::family_request);
        ix.add_ops(trade_ops(), &BitgetClient::family_request);
        ix.add_ops(batch_order_ops(), &BitgetClient::family_request);
        return ix;
    }();
    return index;
}

BitgetClient::Served BitgetClient::public_request(std::string name, Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, params));
    const Entry* entry = public_index().find(name);
    if (!entry) co_return fail_message(concat("unsupported Bitget public method: ", name));
    VORN_CO_TRY_VOID(BitgetParams(params).no_duplicates());
    co_return co_await entry->call(*this, std::move(params));
}

BitgetClient::Served BitgetClient::private_request(std::string name, Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, params));
    VORN_CO_TRY(guarded, operation_guards::validate(kExchange, name, std::move(params)));
    const Entry* entry = private_index().find(name);
    if (!entry) co_return fail_message(concat("unsupported Bitget private method: ", name));
    VORN_CO_TRY_VOID(BitgetParams(guarded).no_duplicates());
    co_return co_await entry->call(*this, std::move(guarded));
}

BitgetClient::Served BitgetClient::public_request_boxed(std::string method, Params params) const {
    return public_request(std::move(method), std::move(params));
}

BitgetClient::Served BitgetClient::private_request_boxed(std::string method, Params params) const {
    return private_request(std::move(method), std::move(params));
}

}  // namespace vorn::exchanges::bitget
