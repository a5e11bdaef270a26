// The named operations: the input contracts once per call, then one look-up
// in the public or private name index. Each index is built once per process
// from the tables and the hand-written families, in the order of the add
// calls below; the first entry of a name wins, so that order is the
// precedence between the sources.

#include "error/text.hpp"
#include "exchanges/aster/client.hpp"
#include "exchanges/aster/trade.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "kit/operation_guards/operation_guards.hpp"

namespace vorn::exchanges::aster {

namespace {

using exchange::table::Row;

// Operations that send the caller's pairs as they are given.
struct ForwardedOp {
    std::string_view name;
    AsterMarket market;
    HttpMethod method;
    std::string_view path;
    std::string_view required;  // a name that must be given, or empty
    bool is_signed;
};

constexpr ForwardedOp kForwardedPublic[] = {
    {"get_futures_market_klines", AsterMarket::Futures, HttpMethod::Get, "/fapi/v3/marketKlines", "symbol", false},
    {"get_spot_optimized_ticker_24hr", AsterMarket::Spot, HttpMethod::Get, "/api/v3/ticker/opt/24hr", "", false},
};
// Sent as given, before (and without) the operation guards.
constexpr ForwardedOp kForwardedPrivate[] = {
    {"cancel_spot_batch_orders_raw", AsterMarket::Spot, HttpMethod::Delete, "/api/v3/batchOrders", "", true},
    {"place_spot_batch_orders_raw", AsterMarket::Spot, HttpMethod::Post, "/api/v3/batchOrders", "", true},
};

constexpr std::string_view kAuxiliaryNames[] = {"get_announcement", "search_announcements", "get_chain_locked_aster",
                                                "get_chain_withdraw_fee"};
constexpr std::string_view kWithdrawalNames[] = {"withdraw_spot_signed", "withdraw_futures_signed",
                                                 "withdraw_spot_solana_signed", "withdraw_futures_solana_signed"};

bool public_row(const Row& row) { return row.is_public(); }
bool private_row(const Row& row) { return !row.is_public(); }

// The rows of the four endpoint tables, in their order of precedence.
void add_tables(AsterClient::Index& ix, bool (*keep)(const Row&)) {
    ix.add_rows(route_table("prediction"), keep, &AsterClient::prediction_request);
    ix.add_rows(route_table("market"), keep, &AsterClient::market_schema_request);
    ix.add_rows(route_table("asset"), keep, &AsterClient::asset_schema_request);
    ix.add_rows(route_table("subaccount"), keep, &AsterClient::subaccount_schema_request);
}

}  // namespace

const AsterClient::Index& AsterClient::public_index() {
    static const Index index = [] {
        Index ix;
        ix.add_ops(kForwardedPublic, &AsterClient::forwarded_request);
        ix.add_family(kAuxiliaryNames, &AsterClient::auxiliary_public_request);
        add_tables(ix, public_row);
        add_market_ops(ix);
        return ix;
    }();
    return index;
}

const AsterClient::Index& AsterClient::private_index() {
    static const Index index = [] {
        Index ix;
        ix.add_ops(kForwardedPrivate, &AsterClient::forwarded_request);
        ix.add("noop_prediction", &AsterClient::noop_prediction_request);
        add_tables(ix, private_row);
        ix.add("register_agent_signed", &AsterClient::agents_schema_request);
        add_builder_ops(ix);
        ix.add_family(kWithdrawalNames, &AsterClient::withdrawals_private_request);
        ix.add("transfer_spot_futures", &AsterClient::transfer_spot_futures_request);
        add_account_ops(ix);
        add_trade_ops(ix);
        return ix;
    }();
    return index;
}

AsterClient::Served AsterClient::forwarded_request(const Entry& entry, Params params) const {
    const auto& op = *static_cast<const ForwardedOp*>(entry.op);
    if (!op.required.empty()) VORN_CO_TRY_VOID(AsterParams(params).required(op.required));
    if (op.is_signed) co_return co_await signed_request(op.method, op.market, std::string(op.path), std::move(params));
    co_return co_await request(op.method, op.market, std::string(op.path), std::move(params), false);
}

AsterClient::Served AsterClient::public_request(std::string name, Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, params));
    const Entry* entry = public_index().find(name);
    if (!entry) co_return fail_message(fill("unsupported Aster public method: {}", name));
    co_return co_await entry->call(*this, std::move(params));
}

AsterClient::Served AsterClient::private_request(std::string name, Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, params));
    const Entry* entry = private_index().find(name);
    // Every name but the forwarded ones passes the operation guards, and its
    // order side is put in the exchange's spelling, before it is served.
    if (!entry || entry->handler != &AsterClient::forwarded_request) {
        VORN_CO_TRY(guarded, operation_guards::validate(kExchange, name, std::move(params)));
        params = trade::normalize_order_side(name, std::move(guarded));
    }
    if (!entry) co_return fail_message(fill("unsupported Aster private method: {}", name));
    co_return co_await entry->call(*this, std::move(params));
}

}  // namespace vorn::exchanges::aster
