// The named operations: one look-up per call in an index built once per
// process. The order of the additions is the documented precedence: the
// catalogue first, then the hand-written families.

#include "error/text.hpp"
#include "kit/dispatch.hpp"
#include "exchanges/hyperliquid/client.hpp"
#include "kit/input_contracts/input_contracts.hpp"

namespace vorn::exchanges::hyperliquid {
namespace {

using Index = exchange::NameIndex<HyperliquidClient>;
using exchange::table::Row;

const exchange::table::Table& catalog() { return exchange::table::exchange_table("hyperliquid", "catalog_"); }
const exchange::table::Table& info_rows() { return exchange::table::exchange_table("hyperliquid", "info_"); }

const Index& public_index() {
    static const Index index = [] {
        Index ix;
        ix.add_rows(catalog(), [](const Row& r) { return r.is_public(); }, &HyperliquidClient::catalog_request);
        ix.add_rows(info_rows(), [](const Row&) { return true; }, &HyperliquidClient::info_request);
        return ix;
    }();
    return index;
}

const Index& private_index() {
    static const Index index = [] {
        Index ix;
        ix.add_rows(catalog(), [](const Row& r) { return !r.is_public(); }, &HyperliquidClient::catalog_request);
        ix.add_family({"send_usd_signed", "send_spot_signed", "send_asset_signed", "withdraw_from_bridge_signed",
                       "send_to_evm_with_data_signed"},
                      &HyperliquidClient::transfers_schema_request);
        ix.add_family({"approve_builder_fee_signed"}, &HyperliquidClient::builder_schema_request);
        ix.add_family({"noop", "place_order", "place_future_limit_order", "place_future_limit_buy_order",
                       "place_future_limit_sell_order", "place_future_market_order", "place_future_market_buy_order",
                       "place_future_market_sell_order", "place_batch_orders", "cancel_order", "cancel_batch_orders",
                       "cancel_order_by_cloid", "cancel_batch_orders_by_cloid", "modify_order", "modify_batch_orders",
                       "schedule_cancel"},
                      &HyperliquidClient::trade_request);
        ix.add_family({"update_leverage", "update_isolated_margin", "place_twap_order", "cancel_twap_order",
                       "create_sub_account", "set_agent_abstraction", "enable_agent_dex_abstraction",
                       "reserve_request_weight"},
                      &HyperliquidClient::position_request);
        ix.add_family({"transfer_vault_usd", "transfer_sub_account_usd", "transfer_sub_account_spot",
                       "transfer_hip3_liquidator", "transfer_between_dexes"},
                      &HyperliquidClient::transfer_request);
        ix.add_family({"transfer_usdc_spot_perp", "set_user_abstraction", "approve_agent_signed",
                       "deposit_staking_signed", "withdraw_staking_signed", "delegate_tokens_signed",
                       "set_user_dex_abstraction_signed", "borrow_lend_signed"},
                      &HyperliquidClient::user_signed_request);
        return ix;
    }();
    return index;
}

}  // namespace

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::public_request(std::string name,
                                                                                    Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs("hyperliquid", name, params));
    if (const auto* entry = public_index().find(name)) co_return co_await entry->call(*this, std::move(params));
    co_return fail_message(fill("unsupported Hyperliquid public method: {}", name));
}

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::private_request(std::string name,
                                                                                     Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs("hyperliquid", name, params));
    if (const auto* entry = private_index().find(name)) co_return co_await entry->call(*this, std::move(params));
    co_return fail_message(fill("unsupported Hyperliquid private method: {}", name));
}

}  // namespace vorn::exchanges::hyperliquid
