// Named operations: the input contracts once per call, then one look-up in
// the public or the private name index, built once per process. The order of
// the `add` calls is the documented precedence: the endpoint table's rows of
// the right kind first, then the hand-written families in router order; the
// first entry of a name wins.

#include "exchanges/input_contracts/input_contracts.hpp"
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
        ix.add_family(algo_names(), &OkxClient::family_request<&OkxClient::algo_plan>);
        ix.add_family(account_names(), &OkxClient::family_request<&OkxClient::account_plan>);
        ix.add_family(asset_names(), &OkxClient::family_request<&OkxClient::asset_plan>);
        ix.add_rows(finance_table(), any_row, &OkxClient::finance_request);
        ix.add_family(subaccount_names(), &OkxClient::family_request<&OkxClient::subaccount_plan>);
        ix.add_family(spread_names(), &OkxClient::family_request<&OkxClient::spread_plan>);
        ix.add("cancel_all_orders", &OkxClient::cancel_all_request);
        ix.add_family(trade_names(), &OkxClient::family_request<&OkxClient::trade_plan>);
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

template <Planned (OkxClient::*Plan)(std::string_view, const OkxParams&) const>
boost::asio::awaitable<Result<ValidatedResponse>> OkxClient::family_request(const OkxEntry& entry,
                                                                            Params params) const {
    VORN_CO_TRY(call, (this->*Plan)(entry.name, OkxParams(params)));
    // A family serves every name it registers.
    if (!call) co_return fail_message("unsupported OKX private method: " + std::string(entry.name));
    co_return co_await send(std::move(*call));
}

boost::asio::awaitable<Result<ValidatedResponse>> OkxClient::cancel_all_request(const OkxEntry&, Params params) const {
    co_return co_await cancel_all_orders_from_params(std::move(params));
}

}  // namespace vorn::exchanges::okx
