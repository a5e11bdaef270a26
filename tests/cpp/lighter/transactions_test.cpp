// Lighter transaction rules: what each type's reader accepts and refuses,
// the fields it hashes, and the order of a builder's steps (which refusals
// come before the nonce is fetched and which after).

#include <gtest/gtest.h>

#include "../support/overrides.hpp"
#include "exchanges/lighter/trade.hpp"
#include "sim_host.hpp"

namespace vorn::exchanges::lighter {
namespace {

using test::client_on;
using test::error_of;
using test::run;
using test::SimHost;

// The hashed fields after the common six, as signed 64-bit numbers.
std::vector<std::int64_t> fields_of(const Result<trade::TxDraft>& d) {
    std::vector<std::int64_t> out;
    if (d) {
        for (auto v : d->fields) out.push_back(static_cast<std::int64_t>(v));
    }
    return out;
}

Params order(std::initializer_list<std::pair<std::string, std::string>> extra) {
    Params p{{"market_index", "1"}, {"client_order_index", "0"}, {"base_amount", "10"}, {"price", "100"},
             {"is_ask", "true"},    {"order_type", "0"},         {"time_in_force", "1"}};
    return vorn::test::support::with_overrides(std::move(p), extra);
}

TEST(LighterTransactions, CreateOrderCombinations) {
    struct Case {
        bool spot;
        std::int64_t type, tif, trigger, expiry;
        bool reduce;
        std::int64_t base;
        const char* want;
    };
    constexpr const char* ok = "ok";
    constexpr const char* combo = "Lighter order type, time-in-force, trigger price, and expiry combination is invalid";
    const Case cases[] = {
        {false, 0, 0, 0, 0, false, 1, ok},        {false, 0, 0, 0, 5, false, 1, combo},
        {false, 0, 1, 0, 5, false, 1, ok},        {false, 0, 2, 0, 0, false, 1, combo},
        {false, 1, 0, 0, 0, false, 1, ok},        {false, 1, 1, 0, 0, false, 1, combo},
        {false, 2, 0, 9, 5, false, 1, ok},        {false, 2, 0, 0, 5, false, 1, combo},
        {false, 2, 1, 9, 5, false, 1, combo},     {true, 2, 0, 9, 5, false, 1, combo},
        {false, 3, 2, 9, 5, false, 1, ok},        {true, 3, 0, 9, 5, false, 1, combo},
        {false, 4, 0, 9, 5, false, 1, ok},        {false, 5, 1, 9, 5, false, 1, ok},
        {false, 6, 1, 0, 5, false, 1, ok},        {false, 6, 0, 0, 5, false, 1, combo},
        {false, 6, 1, 3, 5, false, 1, combo},     {true, 6, 1, 0, 5, false, 1, ok},
        {true, 0, 0, 0, 0, true, 1, "Lighter spot orders cannot be reduce-only"},
        {false, 0, 0, 0, 0, false, 0, "Lighter base_amount must be positive unless reduce_only is true"},
        {false, 1, 0, 0, 0, true, 0, ok},
        {false, 0, 1, 0, -2, false, 1, "Lighter order_expiry is outside the valid range"},
    };
    for (const auto& c : cases) {
        auto r = trade::validate_create_order(c.spot, c.base, c.type, c.tif, c.reduce, c.trigger, c.expiry);
        EXPECT_EQ(error_of(r), c.want) << c.type << "/" << c.tif << "/" << c.trigger << "/" << c.expiry;
    }
}

TEST(LighterTransactions, CreateOrderReader) {
    SimHost host;
    auto c = client_on(host);
    auto market = trade::draft_create_order(c, order({{"order_type", "1"}, {"time_in_force", "0"}}));
    ASSERT_TRUE(market);
    EXPECT_EQ(fields_of(market).back(), 0);  // a market order's expiry
    const auto before = static_cast<std::int64_t>(*signing::unix_timestamp_ms());
    const auto limit = fields_of(trade::draft_create_order(c, order({{"order_expiry", "-1"}})));
    EXPECT_GE(limit.back(), before + 2419200000);
    EXPECT_EQ(limit[4], 1);  // is_ask
    struct Case {
        Params params;
        const char* want;
    };
    const Case cases[] = {
        {order({{"order_expiry", "-2"}}), "Lighter order_expiry is outside the valid range"},
        {order({{"time_in_force", "0"}, {"order_expiry", "5"}}),
         "Lighter order type, time-in-force, trigger price, and expiry combination is invalid"},
        {order({{"price", "0"}}), "Lighter parameter price must be between 1 and 4294967295"},
        {order({{"price", "4294967296"}}), "Lighter parameter price must be between 1 and 4294967295"},
        {order({{"market_index", "255"}}), "Lighter market_index must be between 0 and 32767 and not 255"},
        {order({{"market_index", "32768"}}), "Lighter market_index must be between 0 and 32767 and not 255"},
        {order({{"client_order_index", "281474976710656"}}),
         "Lighter parameter client_order_index must be between 0 and 281474976710655"},
        {order({{"is_ask", "yes"}}), "invalid boolean parameter: is_ask"},
        {order({{"integrator_account_index", "3"}, {"integrator_taker_fee", "1"}, {"self_trade_behavior_mode", "1"}}),
         "Lighter self-trade settings cannot be combined with non-zero integrator fees"},
        {order({{"skip_nonce", "2"}}), "Lighter skip_nonce must be 0 or 1"},
    };
    for (const auto& k : cases) EXPECT_EQ(error_of(trade::draft_create_order(c, k.params)), k.want);
    EXPECT_TRUE(trade::draft_create_order(c, order({{"market_index", "256"}})));
}

TEST(LighterTransactions, CancelAllRules) {
    struct Case {
        std::int64_t tif, ts;
        std::uint64_t market;
        const char* want;
    };
    const char* timestamp = "Lighter cancel-all timestamp does not match time_in_force";
    const Case cases[] = {
        {0, 0, 255, "ok"},
        {1, 0, 255, timestamp},
        {1, 5, 255, "ok"},
        {2, 5, 255, timestamp},
        {0, 0, 3, "ok"},
        {2, 0, 3, "Lighter market-specific cancel-all must use immediate time-in-force"},
        {0, 1, 3, timestamp},
        {0, 0, 32768, "Lighter cancel_all_market_index must be between 0 and 32767"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(trade::validate_cancel_all(c.tif, c.ts, c.market)), c.want);
    auto one_market = trade::draft_cancel_all_orders({{"time_in_force", "0"}, {"timestamp_ms", "0"}, {"cancel_all_market_index", "3"}});
    EXPECT_EQ(one_market->attributes, (Attributes{{5, 3}}));
    EXPECT_EQ(fields_of(one_market), (std::vector<std::int64_t>{0, 0}));
    EXPECT_TRUE(trade::draft_cancel_all_orders({{"time_in_force", "1"}, {"timestamp_ms", "9"}})->attributes.empty());
}

TEST(LighterTransactions, MarginSplitsAndLeverageBounds) {
    SimHost host;
    auto c = client_on(host);
    auto margin = [&](std::string amount) {
        return trade::draft_update_margin(c, {{"market_index", "1"}, {"usdc_amount", std::move(amount)}, {"direction", "1"}});
    };
    // The low 32 bits, then the high word as the exchange's signer hashes it.
    EXPECT_EQ(fields_of(margin("4294967296")), (std::vector<std::int64_t>{1, 0, 1, 1}));
    EXPECT_EQ(fields_of(margin("-5")), (std::vector<std::int64_t>{1, 4294967291, -1, 1}));
    EXPECT_EQ(margin("-5")->members.find("USDCAmount")->dump(), "-5");
    EXPECT_TRUE(margin("1152921504606846975"));
    const char* magnitude = "Lighter usdc_amount magnitude must be between 1 and 1152921504606846975";
    EXPECT_EQ(error_of(margin("0")), magnitude);
    EXPECT_EQ(error_of(margin("1152921504606846976")), magnitude);
    EXPECT_EQ(error_of(margin("-9223372036854775808")), "Lighter usdc_amount is outside the valid range");
    auto leverage = [&](std::string fraction, std::string mode) {
        return trade::draft_update_leverage(c, {{"market_index", "1"}, {"fraction", std::move(fraction)}, {"margin_mode", std::move(mode)}});
    };
    EXPECT_TRUE(leverage("10000", "1"));
    EXPECT_EQ(error_of(leverage("0", "0")), "Lighter parameter fraction must be between 1 and 10000");
    EXPECT_EQ(error_of(leverage("10001", "0")), "Lighter parameter fraction must be between 1 and 10000");
    EXPECT_EQ(error_of(leverage("1", "2")), "Lighter parameter margin_mode must be between 0 and 1");
    auto skip = trade::draft_update_leverage(c, {{"market_index", "1"}, {"fraction", "5"}, {"margin_mode", "0"}, {"skip_nonce", "1"}});
    EXPECT_EQ(skip->attributes, (Attributes{{4, 1}}));
}

TEST(LighterTransactions, TransfersWithdrawalsApprovals) {
    const Params transfer{{"to_account_index", "9"}, {"asset_index", "3"}, {"from_route_type", "0"},
                          {"to_route_type", "1"}, {"amount", "4294967296"}};
    auto plain = trade::draft_transfer(transfer);
    ASSERT_TRUE(plain);
    EXPECT_EQ(fields_of(plain), (std::vector<std::int64_t>{9, 3, 0, 1, 0, 1, 0, 0}));
    std::string zeros = "[0";
    for (int i = 1; i < 32; ++i) zeros += ",0";
    EXPECT_EQ(plain->members.find("Memo")->dump(), zeros + "]");
    EXPECT_EQ(plain->members.find("USDCFee")->dump(), "0");
    const char* memo = "memo_hex must contain exactly 32 bytes";
    for (std::string bad : {std::string(62, 'a'), std::string(66, 'a'), "0x" + std::string(64, 'a'), std::string(63, 'a') + "g", std::string()}) {
        Params p = transfer;
        p.emplace_back("memo_hex", bad);
        EXPECT_EQ(error_of(trade::draft_transfer(p)), memo) << bad;
    }
    Params zero = transfer;
    zero[4].second = "0";
    EXPECT_EQ(error_of(trade::draft_transfer(zero)), "Lighter parameter amount must be between 1 and 1152921504606846975");

    auto withdrawal = trade::draft_withdrawal_or_approval({{"asset_index", "3"}, {"route_type", "1"}, {"amount", "4294967297"}}, false);
    EXPECT_EQ(fields_of(withdrawal), (std::vector<std::int64_t>{3, 1, 1, 1}));

    const std::string sig = std::string(128, 'a');
    auto approval = [&](std::string fee, std::string expiry, std::string signature, bool nonce = true) {
        Params p{{"integrator_account_index", "12"}, {"max_perps_taker_fee", std::move(fee)}, {"max_perps_maker_fee", "0"},
                 {"max_spot_taker_fee", "0"},        {"max_spot_maker_fee", "0"},            {"approval_expiry", std::move(expiry)},
                 {"l1_signature", std::move(signature)}};
        if (nonce) p.emplace_back("nonce", "1");
        return trade::draft_withdrawal_or_approval(p, true);
    };
    EXPECT_TRUE(approval("0", "0", sig + "1b"));
    EXPECT_EQ(approval("0", "0", sig + "1C")->l1_after_sig, "0x" + sig + "1C");
    EXPECT_EQ(approval("0", "0", "0x" + sig + "00")->l1_after_sig, "0x" + sig + "00");
    EXPECT_TRUE(approval("0", "0", sig + "01"));
    EXPECT_EQ(error_of(approval("1", "0", sig + "1b")), "revocation requires all fees to be zero");
    const char* recoverable = "L1 signature must be a recoverable 65-byte Ethereum signature";
    EXPECT_EQ(error_of(approval("1", "5", sig + "02")), recoverable);
    EXPECT_EQ(error_of(approval("1", "5", sig + "1d")), recoverable);
    EXPECT_EQ(error_of(approval("1", "5", sig)), recoverable);
    EXPECT_EQ(error_of(approval("1", "5", " " + sig + "1b")), "invalid L1 signature hex");
    EXPECT_EQ(error_of(approval("1", "5", "0X" + sig + "1b")), "invalid L1 signature hex");
    EXPECT_EQ(error_of(approval("1", "5", sig + "1b", false)), "missing required parameter: nonce");
    EXPECT_EQ(error_of(approval("1", "5", sig + "zz", false)), "invalid L1 signature hex");
}

TEST(LighterTransactions, AccountAdministrationAndPools) {
    const std::string sig = std::string(128, 'b') + "1c";
    auto change = [&](std::string key) {
        return trade::draft_account_admin({{"new_pubkey", std::move(key)}, {"l1_signature", sig}, {"nonce", "2"}}, true);
    };
    const std::string max_word = "00000000ffffffff";  // 2^64 - 2^32, little-endian
    auto accepted = change(max_word + std::string(64, '0'));
    ASSERT_TRUE(accepted);
    EXPECT_EQ(static_cast<std::uint64_t>(accepted->fields[0]), 18446744069414584320ULL);
    EXPECT_EQ(accepted->members.find("PubKey")->as_string().size(), 56u);
    EXPECT_EQ(change("0x" + max_word + std::string(64, '0'))->members, accepted->members);
    const char* canonical = "Lighter public key must contain five canonical Goldilocks elements";
    EXPECT_EQ(error_of(change("01000000ffffffff" + std::string(64, '0'))), canonical);
    EXPECT_EQ(error_of(change(std::string(78, '1'))), canonical);
    EXPECT_EQ(error_of(change(std::string(82, '1'))), canonical);
    EXPECT_EQ(error_of(change(" " + std::string(80, '1') + " ")), "invalid Lighter public key hex");
    EXPECT_EQ(error_of(trade::draft_account_admin({{"new_pubkey", std::string(80, '1')}, {"l1_signature", sig}}, true)),
              "missing required parameter: nonce");
    EXPECT_EQ(error_of(trade::draft_account_config({{"account_trading_mode", "2"}}, false)),
              "Lighter parameter account_trading_mode must be between 0 and 1");
    EXPECT_EQ(error_of(trade::draft_account_config({{"asset_index", "63"}, {"asset_margin_mode", "0"}}, true)),
              "Lighter parameter asset_index must be between 1 and 62");

    using trade::pools::pool_fields;
    EXPECT_EQ(error_of(pool_fields("mint_shares", {{"public_pool_index", "140737488355327"}, {"share_amount", "1"}})),
              "Lighter parameter public_pool_index must be between 140737488355328 and 281474976710654");
    EXPECT_TRUE(pool_fields("update_public_pool", {{"public_pool_index", "0"}, {"status", "1"}, {"operator_fee", "1000000"},
                                                   {"min_operator_share_rate", "0"}}));
    EXPECT_EQ(error_of(pool_fields("update_public_pool", {{"status", "2"}})), "missing required parameter: public_pool_index");
    EXPECT_EQ(error_of(pool_fields("burn_shares", {{"staking_pool_index", "1"}})), "unsupported Lighter parameter: staking_pool_index");
    EXPECT_EQ(error_of(pool_fields("create_public_pool", {{"operator_fee", "1"}, {"initial_total_shares", "1000000000001"},
                                                          {"min_operator_share_rate", "1"}})),
              "Lighter parameter initial_total_shares must be between 1 and 1000000000000");
    EXPECT_EQ(error_of(pool_fields("delete_pool", {})), "unknown pool action");
    const Params shares{{"public_pool_index", "140737488355328"}, {"share_amount", "5"}};
    EXPECT_EQ(pool_fields("mint_shares", shares)->members, pool_fields("burn_shares", shares)->members);
    EXPECT_EQ(pool_fields("mint_shares", shares)->tx_type, 18u);
    EXPECT_EQ(pool_fields("burn_shares", shares)->tx_type, 19u);
}

TEST(LighterTransactions, GroupedOrdersReaderAndRules) {
    SimHost host;
    auto c = client_on(host);
    auto group = [&](std::string type, std::string orders) {
        return trade::draft_grouped_orders(c, {{"grouping_type", std::move(type)}, {"orders", std::move(orders)}});
    };
    const std::string parent = R"({"market_index":1,"client_order_index":0,"base_amount":10,"price":100,"is_ask":false,"order_type":0,"time_in_force":0})";
    const std::string tp = R"({"market_index":1,"client_order_index":0,"base_amount":0,"price":90,"is_ask":true,"order_type":2,"time_in_force":0,"reduce_only":true,"trigger_price":95})";
    const std::string sl = R"({"market_index":1,"client_order_index":0,"base_amount":0,"price":80,"is_ask":true,"order_type":4,"time_in_force":0,"reduce_only":true,"trigger_price":85})";
    auto oto = group("1", "[" + parent + "," + tp + "]");
    ASSERT_TRUE(oto) << oto.error().display();
    const auto& orders = oto->members.find("Orders")->as_array();
    EXPECT_EQ(orders[0].get("OrderExpiry")->dump(), "0");
    EXPECT_NE(orders[1].get("OrderExpiry")->dump(), "0");
    EXPECT_EQ(orders[1].get("IsAsk")->dump(), "1");
    EXPECT_EQ(orders[1].get("ReduceOnly")->dump(), "1");
    EXPECT_TRUE(group("3", "[" + parent + "," + tp + "," + sl + "]"));
    EXPECT_TRUE(group("1", R"([[1,0,10,100,false,0,1,false,0,null],)" + tp + "]"));

    const std::string p = "Lighter grouped orders: ";
    const std::string reader = p + "invalid orders JSON: ";
    struct Case {
        std::string type, orders, want;
    };
    const Case cases[] = {
        {"0", "[]", "Lighter parameter grouping_type must be between 1 and 3"},
        {"1", "[]", p + "OTO/OCO require two orders; OTOCO requires three"},
        {"3", "[" + parent + "," + tp + "]", p + "OTO/OCO require two orders; OTOCO requires three"},
        {"1", R"([{"market_index":1,"extra":1}])", reader + "unknown field `extra`, expected one of `market_index`, `client_order_index`, `base_amount`, `price`, `is_ask`, `order_type`, `time_in_force`, `reduce_only`, `trigger_price`, `order_expiry`"},
        {"1", R"([{"market_index":1,"market_index":2}])", reader + "duplicate field `market_index`"},
        {"1", R"([{"market_index":1,"client_order_index":0,"base_amount":1,"price":1,"is_ask":1}])", reader + "invalid type: integer `1`, expected a boolean"},
        {"1", R"([{"market_index":1,"client_order_index":0,"base_amount":1,"price":4294967296}])", reader + "invalid value: integer `4294967296`, expected u32"},
        {"1", R"([{"market_index":1,"client_order_index":0,"base_amount":1,"price":1,"is_ask":true,"order_type":0}])", reader + "missing field `time_in_force`"},
        {"1", "[[1,0,10,100,false,0,1,false,0]]", reader + "invalid length 9, expected struct GroupOrder with 10 elements"},
        {"1", "{}", reader + "invalid type: map, expected a sequence"},
        {"1", "[" + parent + "," + R"({"market_index":2,"client_order_index":0,"base_amount":0,"price":90,"is_ask":true,"order_type":2,"time_in_force":0,"reduce_only":true,"trigger_price":95})" + "]",
         p + "market indexes must match"},
        {"2", "[" + tp + "," + parent + "]", p + "children must be reduce-only TP/SL orders"},
        {"1", "[" + tp + "," + sl + "]", p + "parent must be a market or limit order"},
        {"2", "[" + tp + "," + R"({"market_index":1,"client_order_index":0,"base_amount":5,"price":80,"is_ask":true,"order_type":4,"time_in_force":0,"reduce_only":true,"trigger_price":85})" + "]",
         p + "OCO orders require equal sizes and the same side"},
        {"3", "[" + parent + "," + tp + "," + tp + "]", p + "siblings require one TP, one SL, and matching expiry"},
        {"1", "[" + parent + "," + R"({"market_index":1,"client_order_index":0,"base_amount":0,"price":90,"is_ask":false,"order_type":2,"time_in_force":0,"reduce_only":true,"trigger_price":95})" + "]",
         p + "OTO/OTOCO children require zero size and opposite side"},
        {"1", R"([{"market_index":1,"client_order_index":5,"base_amount":10,"price":100,"is_ask":false,"order_type":0,"time_in_force":0},{"market_index":1,"client_order_index":5,"base_amount":0,"price":90,"is_ask":true,"order_type":2,"time_in_force":0,"reduce_only":true,"trigger_price":95}])",
         p + "client order indexes must be in range and unique"},
        {"1", R"([{"market_index":1,"client_order_index":-1,"base_amount":10,"price":100,"is_ask":false,"order_type":0,"time_in_force":0},)" + tp + "]",
         p + "client order indexes must be in range and unique"},
        {"1", R"([{"market_index":1,"client_order_index":0,"base_amount":10,"price":0,"is_ask":false,"order_type":0,"time_in_force":0},)" + tp + "]",
         p + "invalid amount, price, order type or time in force"},
        {"1", R"([{"market_index":255,"client_order_index":0,"base_amount":10,"price":1,"is_ask":false,"order_type":0,"time_in_force":0},)" + tp + "]",
         "Lighter market_index must be between 0 and 32767 and not 255"},
        {"1", R"([{"market_index":1,"client_order_index":0,"base_amount":10,"price":100,"is_ask":false,"order_type":0,"time_in_force":0,"order_expiry":7},)" + tp + "]",
         "Lighter order type, time-in-force, trigger price, and expiry combination is invalid"},
    };
    for (const auto& k : cases) EXPECT_EQ(error_of(group(k.type, k.orders)), k.want) << k.orders;
}

TEST(LighterTransactions, BuilderStepOrderAndTheNonce) {
    SimHost host;
    auto c = client_on(host);
    // A name outside the list: refused before the nonce is fetched.
    EXPECT_EQ(error_of(run(c.sign_create_order_from_params(order({{"bogus", "1"}})))), "unsupported Lighter parameter: bogus");
    EXPECT_EQ(host.count(), 0u);
    // A value of the type: refused after the nonce was fetched (orders and margin).
    EXPECT_EQ(error_of(run(c.sign_create_order_from_params(order({{"price", "0"}})))),
              "Lighter parameter price must be between 1 and 4294967295");
    EXPECT_EQ(host.count(), 1u);
    host.clear();
    // Transfers read their values first: nothing is fetched for a bad one.
    EXPECT_EQ(error_of(run(c.sign_internal_transfer({{"to_account_index", "1"}}))), "missing required parameter: asset_index");
    EXPECT_EQ(host.count(), 0u);
    // A given nonce: nothing is sent; skip_nonce alone still fetches.
    auto given = run(c.sign_request("sign_cancel_order", {{"market_index", "0"}, {"order_index", "1"}, {"nonce", "0"}}));
    ASSERT_TRUE(given);
    EXPECT_EQ(host.count(), 0u);
    EXPECT_NE(given->tx_info.find(R"("Nonce":0,)"), std::string::npos);
    auto skipped = run(c.sign_request("sign_cancel_order", {{"market_index", "0"}, {"order_index", "1"}, {"skip_nonce", "1"}}));
    ASSERT_TRUE(skipped);
    EXPECT_EQ(host.count(), 1u);
    EXPECT_NE(skipped->tx_info.find(R"("Nonce":41,)"), std::string::npos);
    EXPECT_NE(skipped->tx_info.find(R"("L2TxAttributes":{"4":1})"), std::string::npos);
    host.clear();
    // Sub-accounts: made by master accounts only.
    auto sub = client_on(host, {140737488355328, 3, test::kKey3});
    EXPECT_EQ(error_of(run(sub.sign_request("sign_create_sub_account", {}))), "Lighter subaccounts must be created by a master account");
    EXPECT_EQ(error_of(run(sub.sign_request("sign_create_public_pool", {{"operator_fee", "1"}, {"initial_total_shares", "1"}, {"min_operator_share_rate", "1"}, {"nonce", "1"}}))),
              "public pools require a master account");
    EXPECT_TRUE(run(sub.sign_request("sign_stake_assets", {{"staking_pool_index", "140737488355328"}, {"share_amount", "1"}, {"nonce", "1"}})));
    EXPECT_EQ(host.count(), 0u);
    auto master = client_on(host, {140737488355327, 3, test::kKey3});
    auto created = run(master.sign_request("sign_create_sub_account", {}));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->tx_type, 9u);
    EXPECT_EQ(created->tx_hash.size(), 80u);
}

TEST(LighterTransactions, SigningDispatchNames) {
    SimHost host;
    auto c = client_on(host);
    for (std::string name : {"create_order", "SIGN_CREATE_ORDER", "Sign_create_order", "sign_create_order ", ""}) {
        EXPECT_EQ(error_of(run(c.sign_request(name, {{"bogus", "x"}}))), "unsupported Lighter sign method: " + name);
    }
    auto bare = *LighterClient::with_network(std::chrono::seconds(5), LighterNetwork::Mainnet);
    EXPECT_EQ(error_of(run(bare.sign_request("sign_nothing", {}))), "unsupported Lighter sign method: sign_nothing");
    EXPECT_EQ(error_of(run(c.sign_request("sign_withdraw_l2", {{"price_protection", "true"}}))),
              "unsupported Lighter parameter: price_protection");
    EXPECT_EQ(error_of(run(c.sign_request("sign_approve_integrator", {{"price_protection", "true"}}))),
              "unsupported Lighter parameter: price_protection");
    EXPECT_EQ(error_of(run(c.sign_request("sign_mint_shares", {{"operator_fee", "1"}}))), "unsupported Lighter parameter: operator_fee");
    EXPECT_EQ(host.count(), 0u);
    EXPECT_EQ(error_of(LighterClient::sign_request_blocking(c, "sign_withdraw_l2", {{"price_protection", "true"}})),
              "unsupported Lighter parameter: price_protection");
}

}  // namespace
}  // namespace vorn::exchanges::lighter
