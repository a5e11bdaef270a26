// The public and private dispatchers: which catalogue rows and families
// serve which names. The first entry added for a name wins, so the order of
// the `add` calls below is the documented precedence: the two catalogues
// first, then the families in chain order. A family's operations that are
// records of its tables are registered with add_ops at the family's place.

#include "exchanges/bybit/client.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "kit/operation_guards/operation_guards.hpp"

namespace vorn::exchanges::bybit {

namespace {

using exchange::table::Row;

// Built on first use inside a function-local static, so both tables are read and every entry
// registered once per process, with initialisation of the static serialised by the language even
// under concurrent first calls. Only rows whose is_public() is true enter this index;
// private_index takes the complement, so each catalogue row is reachable from exactly one of the
// two dispatchers.
const BybitClient::Index& public_index() {
    static const BybitClient::Index index = [] {
        BybitClient::Index ix;
        const auto is_public = [](const Row& r) { return r.is_public(); };
        // The field-schema catalogue is added before the endpoint table, so a name present in both
        // is served by field_schema_request and the endpoint row for it is never reached.
        ix.add_rows(field_schema_table(), is_public, &BybitClient::field_schema_request);
        ix.add_rows(endpoint_table(), is_public, &BybitClient::table_request);
        // spread_plan also serves the private spread names registered in private_index; it tells
        // the operations apart by the name it is handed, so every name listed here must be one
        // that spread_plan recognises, or the call ends in its unsupported-method error.
        ix.add_family({"get_spread_instruments", "get_spread_orderbook", "get_spread_tickers", "get_spread_recent_trades"},
                      &BybitClient::serve<&BybitClient::spread_plan>);
        ix.add_family({"get_launchpool_projects"}, &BybitClient::serve<&BybitClient::launchpool_plan>);
        ix.add_family({"get_rwa_earn_products", "get_rwa_earn_nav_chart"}, &BybitClient::serve<&BybitClient::rwa_earn_plan>);
        ix.add_family({"get_byusdt_product", "get_byusdt_apr_history"}, &BybitClient::serve<&BybitClient::byusdt_plan>);
        ix.add_family({"get_hold_to_earn_products"}, &BybitClient::serve<&BybitClient::hold_to_earn_plan>);
        ix.add_family({"get_fixed_earn_products"}, &BybitClient::serve<&BybitClient::fixed_earn_plan>);
        ix.add_family({"get_liquidity_mining_products"}, &BybitClient::serve<&BybitClient::liquidity_mining_plan>);
        ix.add_family({"get_advanced_earn_products", "get_advanced_earn_product_quote"},
                      &BybitClient::serve<&BybitClient::advanced_earn_plan>);
        ix.add_family({"get_earn_products", "get_earn_apr_history"}, &BybitClient::serve<&BybitClient::earn_plan>);
        // Market records go in last, so a record whose name is also a catalogue row or one of the
        // family names above is shadowed by that earlier entry. serve_op casts entry.op to
        // MarketOp, so the Op argument of serve_op must match the element type of the span given
        // to add_ops.
        ix.add_ops(market_ops(), &BybitClient::serve_op<MarketOp, &BybitClient::market_plan>);
        return ix;
    }();
    return index;
}

// Mirrors public_index, with the predicate inverted so only signed rows of each table are
// registered; the family order below sets which family serves a name that several of them list.
const BybitClient::Index& private_index() {
    static const BybitClient::Index index = [] {
        BybitClient::Index ix;
        const auto is_signed = [](const Row& r) { return !r.is_public(); };
        ix.add_rows(field_schema_table(), is_signed, &BybitClient::field_schema_request);
        ix.add_rows(endpoint_table(), is_signed, &BybitClient::table_request);
        // The strategy family is registered before spread, earn and the rest, so it wins any name
        // it shares with them.
        ix.add_family({"create_strategy", "stop_strategy", "get_strategy_list", "get_strategy_orders"},
                      &BybitClient::serve<&BybitClient::strategy_plan>);
        ix.add_family({"place_spread_order", "amend_spread_order", "cancel_spread_order", "cancel_all_spread_orders",
                       "get_spread_open_orders", "get_spread_order_history", "get_spread_trade_history",
                       "get_spread_max_qty"},
                      &BybitClient::serve<&BybitClient::spread_plan>);
        ix.add_family({"get_launchpool_history", "get_launchpool_activity_log", "get_launchpool_current_staking"},
                      &BybitClient::serve<&BybitClient::launchpool_plan>);
        ix.add_family({"get_rwa_earn_orders", "get_rwa_earn_positions", "place_rwa_earn_order"},
                      &BybitClient::serve<&BybitClient::rwa_earn_plan>);
        ix.add_family({"get_byusdt_orders", "place_byusdt_order", "get_byusdt_position", "get_byusdt_daily_yield",
                       "get_byusdt_hourly_yield"},
                      &BybitClient::serve<&BybitClient::byusdt_plan>);
        ix.add_family({"get_hold_to_earn_yield_history"}, &BybitClient::serve<&BybitClient::hold_to_earn_plan>);
        ix.add_family({"get_fixed_earn_orders", "place_fixed_earn_order", "get_fixed_earn_positions", "redeem_fixed_earn",
                       "set_fixed_earn_auto_invest"},
                      &BybitClient::serve<&BybitClient::fixed_earn_plan>);
        ix.add_family({"add_liquidity_mining", "remove_liquidity_mining", "reinvest_liquidity_mining",
                       "add_liquidity_mining_margin", "claim_liquidity_mining_interest", "get_liquidity_mining_orders",
                       "get_liquidity_mining_positions", "get_liquidity_mining_yield_records",
                       "get_liquidity_mining_liquidation_records"},
                      &BybitClient::serve<&BybitClient::liquidity_mining_plan>);
        ix.add_family({"get_advanced_earn_orders", "get_advanced_earn_positions", "place_advanced_earn_order",
                       "get_advanced_earn_redeem_estimates", "get_double_win_leverage"},
                      &BybitClient::serve<&BybitClient::advanced_earn_plan>);
        ix.add_family({"get_account_info", "get_wallet_balance", "get_transaction_log", "get_collateral_info",
                       "get_borrow_history", "get_spot_fee_rates", "get_linear_fee_rates", "get_inverse_fee_rates",
                       "get_option_fee_rates", "get_transferable_amount", "manual_borrow", "manual_repay",
                       "manual_repay_without_conversion", "set_margin_mode", "set_spot_margin_mode",
                       "set_spot_margin_leverage", "upgrade_to_unified_trading_account"},
                      &BybitClient::serve<&BybitClient::account_plan>);
        ix.add_family({"get_sub_uid", "get_coin_info", "get_spot_asset_info", "set_deposit_account",
                       "create_internal_transfer", "create_universal_transfer"},
                      &BybitClient::serve<&BybitClient::asset_plan>);
        // The asset query records sit between the asset family and the earn family: they lose to
        // asset_plan for a shared name and win over every later family. query_plan serves both
        // these and the margin query records, since both tables are QueryOp.
        ix.add_ops(asset_queries(), &BybitClient::serve_op<QueryOp, &BybitClient::query_plan>);
        ix.add_family({"get_earn_positions", "get_earn_coupons", "get_earn_order_history", "get_earn_yield_history",
                       "get_earn_hourly_yield_history", "set_earn_auto_reinvest", "place_earn_order"},
                      &BybitClient::serve<&BybitClient::earn_plan>);
        ix.add_family({"create_rfq", "cancel_rfq", "cancel_all_rfqs", "get_rfqs", "get_realtime_rfqs", "get_rfq_details",
                       "get_rfq_config", "create_rfq_quote", "cancel_rfq_quote", "cancel_all_rfq_quotes",
                       "get_rfq_quotes", "get_realtime_rfq_quotes", "execute_rfq_quote", "accept_other_rfq_quote",
                       "get_rfq_trade_history", "get_rfq_public_trades"},
                      &BybitClient::serve<&BybitClient::rfq_plan>);
        ix.add_family({"get_positions", "get_closed_pnl", "set_leverage", "set_trading_stop", "add_position_margin",
                       "set_auto_add_margin", "switch_position_mode"},
                      &BybitClient::serve<&BybitClient::position_plan>);
        ix.add_family({"place_order", "pre_check_order", "amend_order", "cancel_order", "cancel_all_orders",
                       "set_disconnected_cancel_all", "get_open_orders", "get_order_history", "get_execution_list",
                       "get_borrow_quota", "place_batch_order", "amend_batch_order", "cancel_batch_orders",
                       // spot margin trading
                       "set_margin_auto_repay_mode", "borrow_fixed_rate", "renew_fixed_rate_borrow"},
                      &BybitClient::serve<&BybitClient::trade_plan>);
        // The three record tables come after the trade family, in the order order variants, margin
        // pass-throughs, margin queries. A variant record named like a trade_plan name, such as
        // "place_order", would therefore never be reached.
        ix.add_ops(order_variants(), &BybitClient::serve_op<OrderVariant, &BybitClient::variant_plan>);
        ix.add_ops(margin_passes(), &BybitClient::serve_op<PassOp, &BybitClient::pass_plan>);
        ix.add_ops(margin_queries(), &BybitClient::serve_op<QueryOp, &BybitClient::query_plan>);
        return ix;
    }();
    return index;
}

}  // namespace

// Public names skip the operation guards; only the pair contracts run, before the lookup, so
// malformed pairs are reported even for an unsupported name.
BybitClient::Served BybitClient::public_request(std::string name, Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, params));
    const auto* entry = public_index().find(name);
    if (!entry) co_return fail_message(concat("unsupported Bybit public method: ", name));
    co_return co_await entry->call(*this, std::move(params));
}

// The contracts check, then the operation guards, run before the lookup, so a guard failure is
// reported ahead of an unsupported-name error. validate consumes the pairs, and the entry receives
// the guarded result, not the caller's original params.
BybitClient::Served BybitClient::private_request(std::string name, Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, params));
    VORN_CO_TRY(guarded, operation_guards::validate(kExchange, name, std::move(params)));
    const auto* entry = private_index().find(name);
    if (!entry) co_return fail_message(concat("unsupported Bybit private method: ", name));
    co_return co_await entry->call(*this, std::move(guarded));
}

// The overrides forward to the named dispatchers and return their coroutine unchanged; it still
// reads this client, so the caller must keep it alive until the coroutine finishes.
BybitClient::Served BybitClient::public_request_boxed(std::string method, Params params) const {
    return public_request(std::move(method), std::move(params));
}

BybitClient::Served BybitClient::private_request_boxed(std::string method, Params params) const {
    return private_request(std::move(method), std::move(params));
}

}  // namespace vorn::exchanges::bybit
