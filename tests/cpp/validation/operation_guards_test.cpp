// Operation guards (confirmation and exclusive selectors) and fund domains.

#include <gtest/gtest.h>

#include <string>

#include "kit/operation_guards/operation_guards.hpp"
#include "kit/schema/fund_domain.hpp"

namespace guards = vorn::exchanges::operation_guards;
using vorn::Params;

namespace {

struct GuardCase {
    const char* exchange;
    const char* operation;
    Params params;
    const char* error;  // "" for success
    Params remaining;   // the list handed back on success
};

void run(const std::vector<GuardCase>& cases) {
    for (const auto& c : cases) {
        std::string trace = std::string(c.exchange) + "." + c.operation + ":";
        for (const auto& [k, v] : c.params) trace += " " + k + "=" + v;
        SCOPED_TRACE(trace);
        auto r = guards::validate(c.exchange, c.operation, c.params);
        if (*c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind(), vorn::VornError::Kind::Message);
            EXPECT_EQ(r.error().text(), c.error);
        } else {
            ASSERT_TRUE(r) << r.error().text();
            EXPECT_EQ(*r, c.remaining);
        }
    }
}

constexpr const char* kSelector = "close_futures_positions: provide a symbol, order IDs, or all_symbols=true, exclusively";

}  // namespace

TEST(OperationGuardsConfirm, FlagRulesAndRemoval) {
    run({
        {"bybit", "delete_api_key", {}, "delete_api_key: confirm=true is required", {}},
        {"bybit", "delete_api_key", {{"confirm", "false"}}, "delete_api_key: confirm=true is required", {}},
        {"bybit", "delete_api_key", {{"apikey", "k"}, {"confirm", "true"}, {"x", "1"}}, "", {{"apikey", "k"}, {"x", "1"}}},
        {"bybit", "delete_api_key", {{"confirm", "TRUE"}}, "confirm: must be a single boolean", {}},
        {"bybit", "delete_api_key", {{"confirm", "1"}}, "confirm: must be a single boolean", {}},
        {"bybit", "delete_api_key", {{"confirm", " true"}}, "confirm: must be a single boolean", {}},
        {"bybit", "delete_api_key", {{"confirm", "true"}, {"confirm", "true"}}, "confirm: must be a single boolean", {}},
        {"bybit", "modify_api_key", {{"confirm", "true"}}, "modify_api_key: at least one API key change is required", {}},
        {"bybit", "modify_api_key", {{"confirm", "true"}, {"readOnly", "1"}}, "", {{"readOnly", "1"}}},
        {"bybit", "modify_api_key", {{"readOnly", "1"}}, "modify_api_key: confirm=true is required", {}},
        {"aster", "trigger_futures_asset_exchange", {{"confirm", "true"}}, "", {}},
        {"bitget", "reverse_futures_position", {{"symbol", "BTCUSDT"}}, "reverse_futures_position: confirm=true is required", {}},
        {"kucoin", "set_uta_account_mode", {{"confirm", "true"}, {"mode", "X"}}, "", {{"mode", "X"}}},
        {"ondo", "delete_api_key", {{"confirm", "true"}}, "", {}},
        {"bingx", "set_swap_asset_mode", {{"confirm", "yes"}}, "confirm: must be a single boolean", {}},
        // Unguarded operations keep every pair, flags included; names are exact.
        {"bybit", "get_api_key", {{"confirm", "true"}, {"all_symbols", "x"}}, "", {{"confirm", "true"}, {"all_symbols", "x"}}},
        {"Bybit", "delete_api_key", {}, "", {}},
        {"okx", "delete_api_key", {{"confirm", "no"}}, "", {{"confirm", "no"}}},
    });
}

TEST(OperationGuardsSelector, ExactlyOneSelector) {
    run({
        {"bitget", "close_futures_positions", {{"symbol", "BTCUSDT"}}, "", {{"symbol", "BTCUSDT"}}},
        {"bitget", "close_futures_positions", {{"all_symbols", "true"}}, "", {}},
        {"bitget", "close_futures_positions", {{"all_symbols", "true"}, {"productType", "X"}}, "", {{"productType", "X"}}},
        {"bitget", "close_futures_positions", {{"symbol", "BTCUSDT"}, {"all_symbols", "true"}}, kSelector, {}},
        {"bitget", "close_futures_positions", {}, kSelector, {}},
        {"bitget", "close_futures_positions", {{"all_symbols", "false"}}, kSelector, {}},
        {"bitget", "close_futures_positions", {{"productType", "X"}}, kSelector, {}},
        {"bitget", "close_futures_positions", {{"symbol", "  "}}, kSelector, {}},
        {"bitget", "close_futures_positions", {{"product_symbol", "BTC-USDT"}}, "", {{"product_symbol", "BTC-USDT"}}},
        {"bitget", "close_futures_positions", {{"all_symbols", "1"}}, "all_symbols: must be a single boolean", {}},
        // Order selectors.
        {"bitget", "close_futures_positions", {{"orderIds", "1,2"}}, "", {{"orderIds", "1,2"}}},
        {"bitget", "close_futures_positions", {{"orderIds", "1,,2"}}, kSelector, {}},
        {"bitget", "close_futures_positions", {{"orderIds", "1,,2"}, {"symbol", "X"}}, "", {{"orderIds", "1,,2"}, {"symbol", "X"}}},
        {"bitget", "close_futures_positions", {{"orderIds", "1,2"}, {"symbol", "X"}}, "", {{"orderIds", "1,2"}, {"symbol", "X"}}},
        {"bitget", "close_futures_positions", {{"orderIds", "1,2"}, {"all_symbols", "true"}}, kSelector, {}},
        {"bitget", "close_futures_positions", {{"orderIdList", R"([{"clientOid": "c1"}])"}}, "", {{"orderIdList", R"([{"clientOid": "c1"}])"}}},
        {"bitget", "close_futures_positions", {{"orderIdList", R"([{"orderId": "1"}, {"clientOid": " "}])"}}, kSelector, {}},
        {"bitget", "close_futures_positions", {{"orderIdList", R"([{"orderId": 1}])"}}, kSelector, {}},
        {"bitget", "close_futures_positions", {{"orderIdList", "[]"}}, kSelector, {}},
        {"bitget", "close_futures_positions", {{"orderIdList", "not json"}}, kSelector, {}},
        {"bitget", "close_futures_positions", {{"trackingNo", "t1"}}, "", {{"trackingNo", "t1"}}},
        {"bitget", "close_futures_positions", {{"trackingNo", " "}}, kSelector, {}},
        // Symbol lists.
        {"bitget", "close_futures_positions", {{"symbolList", R"(["BTCUSDT"])"}}, "", {{"symbolList", R"(["BTCUSDT"])"}}},
        {"bitget", "close_futures_positions", {{"symbolList", R"(["BTCUSDT", ""])"}}, kSelector, {}},
        {"bitget", "close_futures_positions", {{"symbolList", "[]"}}, kSelector, {}},
        {"bitget", "close_futures_positions", {{"symbolList", "BTCUSDT"}}, kSelector, {}},
        // Only the first symbolList counts.
        {"bitget", "close_futures_positions", {{"symbolList", "[]"}, {"symbolList", R"(["A"])"}}, kSelector, {}},
        // Other exchanges with the same guard.
        {"mexc", "cancel_spot_all_orders", {{"symbol", "BTCUSDT"}}, "", {{"symbol", "BTCUSDT"}}},
        {"kucoin", "cancel_spot_stop_orders", {}, "cancel_spot_stop_orders: provide a symbol, order IDs, or all_symbols=true, exclusively", {}},
        {"backpack", "cancel_open_strategies", {{"all_symbols", "true"}}, "", {}},
        {"bingx", "close_coin_swap_all_positions", {{"all_symbols", "true"}, {"all_symbols", "true"}}, "all_symbols: must be a single boolean", {}},
    });
}

TEST(OperationGuardsVault, RedeemQuantityOrAll) {
    const char* error = "vault_redeem: provide vaultTokenQuantity or all=true, exclusively";
    run({
        {"backpack", "vault_redeem", {{"all", "true"}, {"vaultTokenQuantity", "1"}}, error, {}},
        {"backpack", "vault_redeem", {{"symbol", "X"}}, error, {}},
        {"backpack", "vault_redeem", {{"vaultTokenQuantity", " "}}, error, {}},
        {"backpack", "vault_redeem", {{"all", "true"}, {"symbol", "X"}}, "", {{"symbol", "X"}}},
        {"backpack", "vault_redeem", {{"vaultTokenQuantity", "1.5"}}, "", {{"vaultTokenQuantity", "1.5"}}},
        {"backpack", "vault_redeem", {{"all", "false"}, {"vaultTokenQuantity", "1.5"}}, "", {{"vaultTokenQuantity", "1.5"}}},
        {"backpack", "vault_redeem", {{"all", "maybe"}}, "all: must be a single boolean", {}},
    });
}

TEST(OperationGuardsTakeFlag, LeavesListUnchangedOnFailure) {
    Params params{{"a", "1"}, {"flag", "true"}, {"b", "2"}, {"flag", "false"}};
    const Params before = params;
    auto r = guards::take_flag(params, "flag");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "flag: must be a single boolean");
    EXPECT_EQ(params, before);

    params = {{"a", "1"}, {"flag", "false"}, {"b", "2"}};
    EXPECT_EQ(guards::take_flag(params, "flag"), false);
    EXPECT_EQ(params, (Params{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(guards::take_flag(params, "flag"), false);
    EXPECT_EQ(guards::invalid("op", "why").text(), "op: why");
}

TEST(FundDomain, SortsOperationNames) {
    using vorn::exchanges::schema::FundDomain;
    using vorn::exchanges::schema::fund_domain;
    struct Case {
        const char* name;
        FundDomain domain;
    } cases[] = {
        {"create_withdrawal", FundDomain::Withdrawal},
        {"get_chain_withdraw_fee", FundDomain::Withdrawal},
        {"transfer_master_internal", FundDomain::Withdrawal},
        {"transfer_l2_account", FundDomain::Withdrawal},
        {"transfer_sub_account_internal", FundDomain::Withdrawal},
        {"cross_chain_bridge", FundDomain::Withdrawal},
        {"send_usd", FundDomain::Withdrawal},
        {"send_to_evm_with_data", FundDomain::Withdrawal},
        {"send_asset", FundDomain::Withdrawal},
        {"submit_internal_transfer", FundDomain::Transfer},
        {"get_universal_transfer_history", FundDomain::Transfer},
        {"transfer_master_internal_x", FundDomain::Transfer},
        {"get_open_orders", FundDomain::Other},
        {"send_order", FundDomain::Other},
        {"Withdraw", FundDomain::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(fund_domain(c.name), c.domain) << c.name;
}
