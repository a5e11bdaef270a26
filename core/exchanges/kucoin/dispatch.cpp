// Named operations: the input contracts once per call, then one look-up in
// the public or the private name index, built once per process. The order
// of the `add` calls is the documented precedence; the first entry of a
// name wins.
//
// Public: the two futures funding operations of classic trading, the
// endpoint tables' public rows, then the hand-written public operations.
// Private: the raw stop-order cancel and the operation guards come first;
// then the request-table catalogue, withdrawals, the endpoint tables' signed
// rows, classic trading, the unified account, accounts and transfers, earn,
// margin lending, and spot and futures orders.

#include "kit/input_contracts/input_contracts.hpp"
#include "exchanges/kucoin/families.hpp"
#include "kit/operation_guards/operation_guards.hpp"

namespace vorn::exchanges::kucoin {

namespace {

bool is_public_row(const Row& row) { return row.is_public(); }
bool is_signed_row(const Row& row) { return !row.is_public(); }
bool any_row(const Row&) { return true; }

bool is_funding_row(const Row& row) {
    return row.name == "get_futures_public_funding_history" || row.name == "get_futures_current_funding_rate";
}

const KucoinIndex& public_index() {
    static const KucoinIndex index = [] {
        check_checked_rows();
        KucoinIndex ix;
        ix.add_rows(classic_table(), is_funding_row, &KucoinClient::checked_request);
        ix.add_rows(endpoint_table(), is_public_row, &KucoinClient::table_request);
        ix.add_ops(market_ops(), &KucoinClient::family_request);
        return ix;
    }();
    return index;
}

const KucoinIndex& private_index() {
    static const KucoinIndex index = [] {
        check_checked_rows();
        KucoinIndex ix;
        ix.add_rows(catalog_table(), any_row, &KucoinClient::catalog_request);
        ix.add_ops(withdrawal_ops(), &KucoinClient::family_request);
        ix.add_rows(endpoint_table(), is_signed_row, &KucoinClient::table_request);
        ix.add_rows(classic_table(), any_row, &KucoinClient::checked_request);
        ix.add_ops(uta_ops(), &KucoinClient::family_request);
        ix.add_ops(account_ops(), &KucoinClient::family_request);
        ix.add_rows(earn_table(), any_row, &KucoinClient::checked_request);
        ix.add_rows(margin_table(), any_row, &KucoinClient::checked_request);
        ix.add_ops(trade_ops(), &KucoinClient::family_request);
        return ix;
    }();
    return index;
}

}  // namespace

boost::asio::awaitable<Result<ValidatedResponse>> KucoinClient::public_request(std::string name, Params params) const {
    if (auto ok = input_contracts::pairs("kucoin", name, params); !ok) co_return fail(std::move(ok.error()));
    const KucoinEntry* entry = public_index().find(name);
    if (entry == nullptr) co_return fail_message("unsupported KuCoin public method: " + name);
    co_return co_await entry->call(*this, std::move(params));
}

boost::asio::awaitable<Result<ValidatedResponse>> KucoinClient::private_request(std::string name,
                                                                                Params params) const {
    if (auto ok = input_contracts::pairs("kucoin", name, params); !ok) co_return fail(std::move(ok.error()));
    // Every pair as given, unchecked, in the caller's order.
    if (name == "cancel_margin_stop_order_by_id_raw") {
        co_return co_await request(HttpMethod::Delete, KucoinMarket::Spot, "/api/v3/hf/margin/stop-order/cancel-by-id",
                                   std::move(params), std::nullopt, true);
    }
    VORN_CO_TRY(guarded, operation_guards::validate("kucoin", name, std::move(params)));
    const KucoinEntry* entry = private_index().find(name);
    if (entry == nullptr) co_return fail_message("unsupported KuCoin private method: " + name);
    co_return co_await entry->call(*this, std::move(guarded));
}

boost::asio::awaitable<Result<ValidatedResponse>> KucoinClient::family_request(const KucoinEntry& entry,
                                                                               Params params) const {
    VORN_CO_TRY(call, entry.op->plan(*this, entry.name, std::move(params)));
    co_return co_await send(std::move(call));
}

}  // namespace vorn::exchanges::kucoin
