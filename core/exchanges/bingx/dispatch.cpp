// The public and private dispatchers. The first entry added for a name wins,
// so the order of the `add` calls is the documented precedence: the request
// catalogue, then (private) the wallet operations, the endpoint table, the
// trading controls, the account family and the trading family; (public) the
// endpoint table and the market operations.
//
// Every check reads the first pair of a name, while a request would carry
// every repeat: a served name's parameters must not repeat a name
// ("duplicate BingX parameter: {}"). The endpoint table keeps its own
// refusal, in its own order of checks.

#include "error/text.hpp"
#include "exchanges/bingx/families.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "kit/operation_guards/operation_guards.hpp"

namespace vorn::exchanges::bingx {

namespace {

bool public_row(const Row& row) { return row.is_public(); }
bool signed_row(const Row& row) { return !row.is_public(); }

}  // namespace

const BingxClient::Index& public_index() {
    static const BingxClient::Index index = [] {
        BingxClient::Index ix;
        ix.add_rows(catalog_table(), public_row, &BingxClient::catalog_request);
        ix.add_rows(endpoint_table(), public_row, &BingxClient::table_request);
        ix.add_ops(market_ops(), &BingxClient::family_request);
        return ix;
    }();
    return index;
}

const BingxClient::Index& private_index() {
    static const BingxClient::Index index = [] {
        BingxClient::Index ix;
        ix.add_rows(catalog_table(), signed_row, &BingxClient::catalog_request);
        ix.add_ops(wallet_ops(), &BingxClient::family_request);
        ix.add_rows(endpoint_table(), signed_row, &BingxClient::table_request);
        ix.add_ops(trading_control_ops(), &BingxClient::family_request);
        ix.add_ops(account_ops(), &BingxClient::family_request);
        ix.add_ops(trade_ops(), &BingxClient::family_request);
        return ix;
    }();
    return index;
}

namespace {

Status unique_unless_table(const BingxClient::Entry& entry, const Params& params) {
    if (entry.handler == &BingxClient::table_request) return {};
    return BingxParams::from_pairs(params).ensure_unique();
}

}  // namespace

BingxClient::Served BingxClient::public_request(std::string name, Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, params));
    const Entry* entry = public_index().find(name);
    if (!entry) co_return fail_message(concat("unsupported BingX public method: ", name));
    VORN_CO_TRY_VOID(unique_unless_table(*entry, params));
    co_return co_await entry->call(*this, std::move(params));
}

BingxClient::Served BingxClient::private_request(std::string name, Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, params));
    VORN_CO_TRY(guarded, operation_guards::validate(kExchange, name, std::move(params)));
    const Entry* entry = private_index().find(name);
    if (!entry) co_return fail_message(concat("unsupported BingX private method: ", name));
    VORN_CO_TRY_VOID(unique_unless_table(*entry, guarded));
    co_return co_await entry->call(*this, std::move(guarded));
}

BingxClient::Served BingxClient::public_request_boxed(std::string method, Params params) const {
    return public_request(std::move(method), std::move(params));
}

BingxClient::Served BingxClient::private_request_boxed(std::string method, Params params) const {
    return private_request(std::move(method), std::move(params));
}

BingxClient::Served BingxClient::family_request(const Entry& entry, Params params) const {
    const BingxParams view = BingxParams::from_pairs(std::move(params));
    VORN_CO_TRY(call, entry.op->plan(*this, entry.name, view));
    co_return co_await send(std::move(call));
}

BingxClient::Served BingxClient::catalog_request(const Entry& entry, Params params) const {
    VORN_CO_TRY(call, catalog_plan(*entry.row, BingxParams::from_pairs(std::move(params))));
    co_return co_await send(std::move(call));
}

BingxClient::Served BingxClient::table_request(const Entry& entry, Params params) const {
    VORN_CO_TRY(call, table_plan(*entry.row, BingxParams::from_pairs(std::move(params))));
    co_return co_await send(std::move(call));
}

Status push_timestamp(Params& out) {
    VORN_TRY(now, exchange::unix_timestamp_ms());
    out.emplace_back("timestamp", std::to_string(now));
    return {};
}

}  // namespace vorn::exchanges::bingx
