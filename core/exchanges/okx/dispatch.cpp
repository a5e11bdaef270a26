// Named operations: the input contracts once per call, then one look-up in
// the public or the private name index, built once per process. The order of
// the `add` calls is the documented precedence: the endpoint table's rows of
// the right kind first, then the hand-written families in router order; the
// first entry of a name wins.

#include "kit/input_contracts/input_contracts.hpp"
#include "exchanges/okx/families.hpp"

namespace vorn::exchanges::okx {

namespace {

bool is_public_row(const Row& row) { return row.is_public(); }
bool is_private_row(const Row& row) { return !row.is_public(); }
bool any_row(const Row&) { return true; }

}  // namespace

const OkxIndex& public_index() {
    static const OkxIndex index = [] {
        OkxIndex ix;
        ix.add_rows(endpoint_table(), is_public_row, &OkxClient::endpoint_request);
        ix.add_rows(market_table(), any_row, &OkxClient::market_request);
        return ix;
    }();
    return index;
}

const OkxIndex& private_index() {
    static const OkxIndex index = [] {
        OkxIndex ix;
        ix.add_rows(endpoint_table(), is_private_row, &OkxClient::endpoint_request);
        ix.add_ops(algo_ops(), &OkxClient::family_request);
        ix.add_ops(account_ops(), &OkxClient::family_request);
        ix.add_ops(asset_ops(), &OkxClient::family_request);
        ix.add_rows(finance_table(), any_row, &OkxClient::finance_request);
        ix.add_ops(subaccount_ops(), &OkxClient::family_request);
        ix.add_ops(spread_ops(), &OkxClient::family_request);
        ix.add("cancel_all_orders", &OkxClient::cancel_all_request);
        ix.add_ops(trade_ops(), &OkxClient::family_request);
        return ix;
    }();
    return index;
}

boost::asio::awaitable<Result<ValidatedResponse>> OkxClient::public_request(std::string name, Params params) const {
    if (auto ok = input_contracts::pairs("okx", name, params); !ok) co_return fail(std::move(ok.error()));
    const OkxEntry* entry = public_index().find(name);
    if (entry == nullptr) co_return fail_message("unsupported OKX public method: " + name);
    co_return co_await entry->call(*this, std::move(params));
}

boost::asio::awaitable<Result<ValidatedResponse>> OkxClient::private_request(std::string name, Params params) const {
    if (auto ok = input_contracts::pairs("okx", name, params); !ok) co_return fail(std::move(ok.error()));
    const OkxEntry* entry = private_index().find(name);
    if (entry == nullptr) co_return fail_message("unsupported OKX private method: " + name);
    co_return co_await entry->call(*this, std::move(params));
}

boost::asio::awaitable<Result<ValidatedResponse>> OkxClient::endpoint_request(const OkxEntry& entry,
                                                                              Params params) const {
    VORN_CO_TRY(call, table_plan(*entry.row, params));
    co_return co_await send(std::move(call));
}

boost::asio::awaitable<Result<ValidatedResponse>> OkxClient::market_request(const OkxEntry& entry,
                                                                            Params params) const {
    VORN_CO_TRY(call, market_plan(*entry.row, params));
    co_return co_await send(std::move(call));
}

boost::asio::awaitable<Result<ValidatedResponse>> OkxClient::finance_request(const OkxEntry& entry,
                                                                             Params params) const {
    VORN_CO_TRY(call, finance_plan(*entry.row, OkxParams(params)));
    co_return co_await send(std::move(call));
}

boost::asio::awaitable<Result<ValidatedResponse>> OkxClient::family_request(const OkxEntry& entry,
                                                                            Params params) const {
    VORN_CO_TRY(call, entry.op->plan(*this, entry.name, OkxParams(params)));
    co_return co_await send(std::move(call));
}

boost::asio::awaitable<Result<ValidatedResponse>> OkxClient::cancel_all_request(const OkxEntry&, Params params) const {
    co_return co_await cancel_all_orders_from_params(std::move(params));
}

}  // namespace vorn::exchanges::okx
