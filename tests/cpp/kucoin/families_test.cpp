// KuCoin families beyond orders: the unified account, accounts and
// transfers, withdrawals, earn, margin lending and the public operations.

#include "exchanges/kucoin/families.hpp"
#include "kucoin_fixture.hpp"

namespace vorn::exchanges::kucoin {
namespace {

using test::KucoinHosts;

constexpr bool kPrivate = true;
constexpr bool kPublic = false;

TEST(KucoinUta, Operations) {
    KucoinHosts hosts;
    const Params place{{"tradeType", "SPOT"}, {"symbol", "BTC-USDT"}, {"side", "BUY"}, {"orderType", "MARKET"},
                       {"size", "1"}, {"sizeUnit", "BASECCY"}};
    auto with = [](Params base, Params extra) {
        base.insert(base.end(), extra.begin(), extra.end());
        return base;
    };
    std::string twenty_one = "[";
    for (int i = 0; i < 21; ++i) twenty_one += std::string(i ? "," : "") + R"({"orderId":"1","symbol":"BTC-USDT"})";
    twenty_one += "]";
    hosts.check({
        {kPrivate, "place_uta_order", place,
         R"(POST /api/ua/v2/unified/order/place {"tradeType":"SPOT","side":"BUY","orderType":"MARKET","size":"1","sizeUnit":"BASECCY",)"
         R"("symbol":"BTC-USDT","clientOid":"<oid>"})"},
        {kPrivate, "place_uta_order", with(place, {{"cancelAfter", "10"}, {"postOnly", "false"}}),
         R"(POST /api/ua/v2/unified/order/place {"tradeType":"SPOT","side":"BUY","orderType":"MARKET","size":"1","sizeUnit":"BASECCY",)"
         R"("cancelAfter":10,"postOnly":false,"symbol":"BTC-USDT","clientOid":"<oid>"})"},
        {kPrivate, "place_uta_order", {{"tradeType", "FUTURES"}, {"product_symbol", "BTC-USDT-SPOT"}}, "symbol does not match tradeType"},
        {kPrivate, "place_uta_order", {{"tradeType", "SPOT"}, {"symbol", "BTC-USDT"}, {"side", "BUY"}, {"orderType", "LIMIT"},
                                       {"size", "1"}, {"sizeUnit", "BASECCY"}},
         "missing required parameter: price"},
        {kPrivate, "place_uta_order", {{"tradeType", "SPOT"}, {"orderType", "limit"}}, "unsupported KuCoin orderType: limit"},
        {kPrivate, "place_uta_order", with(place, {{"postOnly", "yes"}}), "KuCoin parameter postOnly must be true or false"},
        {kPrivate, "amend_uta_order", {{"orderId", "1"}, {"clientOid", "c"}}, "KuCoin requires exactly one of orderId, clientOid"},
        {kPrivate, "amend_uta_order", {{"orderId", "1"}}, "KuCoin UTA amend requires a new price, size, or TP/SL trigger price"},
        {kPrivate, "amend_uta_order", {{"orderId", "1"}, {"newPrice", "2"}, {"symbol", "BTC-USDT"}},
         "KuCoin UTA amend supports futures only, got spot symbol BTC-USDT"},
        {kPrivate, "amend_uta_order", {{"orderId", "1"}, {"newPrice", "2"}, {"sizeUnit", "QUOTECCY"}},
         "unsupported KuCoin sizeUnit: QUOTECCY"},
        {kPrivate, "amend_uta_order", {{"orderId", "1"}, {"newPrice", "2"}, {"product_symbol", "BTC-USDT-PERP"}, {"cxlOnFail", "1"}},
         R"(POST /api/ua/v2/unified/order/amend {"orderId":"1","newPrice":"2","cxlOnFail":true,"symbol":"XBTUSDTM"})"},
        {kPrivate, "cancel_uta_orders_by_symbol", {{"tradeType", "SPOT"}, {"orderFilter", "NORMAL"}},
         "missing required parameter: product_symbol or symbol"},
        {kPrivate, "get_uta_leverage", {{"tradeType", "SPOT"}}, "unsupported KuCoin tradeType: SPOT"},
        {kPrivate, "get_uta_leverage", {}, "missing required parameter: tradeType"},
        {kPrivate, "get_uta_margin_mode", {{"product_symbol", "BTC-USDT-SPOT"}, {"foo", "1"}}, "UTA margin mode supports futures only"},
        {kPrivate, "get_uta_margin_mode", {{"symbol", "XBTUSDTM"}}, "GET /api/ua/v2/unified/position/margin-mode?symbol=XBTUSDTM"},
        {kPrivate, "modify_uta_position_margin", {{"type", "DEPOSIT"}, {"symbol", "XBTUSDTM"}, {"amount", "0.50"}},
         R"(POST /api/ua/v2/unified/position/modify-margin {"type":"DEPOSIT","symbol":"XBTUSDTM","tradeType":"FUTURES","amount":0.50})"},
        {kPrivate, "modify_uta_position_margin", {{"type", "DEPOSIT"}, {"symbol", "XBTUSDTM"}, {"amount", "1"}, {"tradeType", "MARGIN"}},
         "unsupported KuCoin tradeType: MARGIN"},
        {kPrivate, "modify_uta_position_margin", {{"type", "DEPOSIT"}, {"amount", "1"}}, "missing required parameter: product_symbol or symbol"},
        {kPrivate, "get_uta_position_history", {{"startAt", "1.5"}}, "KuCoin parameter startAt must be an integer"},
        {kPrivate, "get_uta_position_history", {{"startAt", "+5"}}, "GET /api/ua/v2/position/history?startAt=%2B5"},
        {kPrivate, "batch_cancel_uta_orders", {{"tradeType", "SPOT"}, {"cancelOrderList", twenty_one}},
         "KuCoin UTA batch cancel requires 1 to 20 orders"},
        {kPrivate, "batch_cancel_uta_orders", {{"tradeType", "SPOT"}, {"cancelOrderList", "{}"}},
         "KuCoin UTA batch cancel requires 1 to 20 orders"},
        {kPrivate, "batch_cancel_uta_orders", {{"tradeType", "SPOT"}, {"cancelOrderList", R"([{"orderId":12,"symbol":"BTC-USDT"}])"}},
         "KuCoin batch cancel requires orderId or clientOid"},
        {kPrivate, "batch_cancel_uta_orders",
         {{"tradeType", "SPOT"}, {"cancelOrderList", R"([{"orderId":"1","clientOid":5,"symbol":"BTC-USDT"}])"}},
         "KuCoin clientOid must be a string"},
        {kPrivate, "batch_cancel_uta_orders", {{"tradeType", "SPOT"}, {"cancelOrderList", R"([{"orderId":"1","remark":"x"}])"}},
         "unsupported KuCoin batch cancel order field"},
        {kPrivate, "batch_cancel_uta_orders",
         {{"tradeType", "FUTURES"}, {"cancelOrderList", R"([{"orderId":"1","symbol":"BTC-USDT-PERP"}])"}},
         R"(POST /api/ua/v2/unified/order/cancel-batch {"tradeType":"FUTURES","cancelOrderList":[{"orderId":"1","symbol":"XBTUSDTM"}]})"},
        {kPrivate, "get_uta_account_balance", {{"x", "1"}}, "unsupported KuCoin parameter: x"},
    });
}

TEST(KucoinAccounts, AccountsTransfersWithdrawals) {
    KucoinHosts hosts;
    hosts.check({
        {kPrivate, "get_futures_position_mode", {{"x", "1"}}, "unsupported KuCoin parameter: x"},
        {kPrivate, "get_account_balance", {{"type", "MAIN"}}, "unsupported KuCoin type: MAIN"},
        {kPrivate, "get_uta_fee_rates", {{"tradeType", "SPOT"}, {"symbol", "A,,B"}}, "KuCoin symbol list must contain between 1 and 10 entries"},
        {kPrivate, "get_uta_fee_rates", {{"tradeType", "SPOT"}, {"symbol", "A, B"}}, "GET /api/ua/v2/user/fee-rate?tradeType=SPOT&symbol=A%2C+B"},
        {kPrivate, "modify_futures_cross_margin_leverage", {{"leverage", "3"}, {"product_symbol", "ETH-USDT-PERP"}},
         R"(futures POST /api/v2/changeCrossUserLeverage {"symbol":"ETHUSDTM","leverage":"3"})"},
        {kPrivate, "get_transfer_quotas", {{"account_type", ""}, {"type", "TRADE"}, {"currency", "USDT"}, {"tag", " "}},
         "GET /api/v1/accounts/transferable?currency=USDT&type=TRADE&tag=+"},
        {kPrivate, "get_transfer_quotas", {{"account_type", "UNIFIED"}, {"currency", "USDT"}}, "unsupported KuCoin account type: UNIFIED"},
        {kPrivate, "flex_transfer", {{"currency", "USDT"}, {"amount", "1"}, {"fromAccountType", "MAIN"}, {"toAccountType", "TRADE"}},
         R"(POST /api/v3/accounts/universal-transfer {"clientOid":"<oid>","type":"INTERNAL","currency":"USDT","amount":"1",)"
         R"("fromAccountType":"MAIN","toAccountType":"TRADE"})"},
        {kPrivate, "flex_transfer", {{"fromUserId", ""}, {"currency", "USDT"}}, "KuCoin parameter fromUserId is not supported for INTERNAL transfers"},
        {kPrivate, "flex_transfer", {{"type", "SUB_TO_SUB"}, {"fromUserId", "1"}, {"toUserId", "2"}, {"fromAccountType", "MARGIN_V2"}},
         "KuCoin fromAccountType cannot use a V2 margin account type for SUB_TO_SUB transfers"},
        {kPrivate, "flex_transfer", {{"type", "SUB_TO_SUB"}, {"fromUserId", "1"}}, "missing required parameter: toUserId"},
        {kPrivate, "flex_transfer", {{"fromAccountType", "ISOLATED"}, {"toAccountType", "MAIN"}}, "missing required parameter: fromAccountTag"},
        {kPrivate, "flex_transfer", {{"fromAccountType", "main"}}, "unsupported KuCoin fromAccountType: main"},
        {kPrivate, "flex_transfer", {{"clientOid", std::string(129, 'a')}}, "KuCoin parameter clientOid must contain 1-128 ASCII characters"},
        {kPrivate, "get_subaccount_balance", {{"subUserId", "u/1"}, {"baseAmount", "1"}}, "GET /api/v1/sub-accounts/u%2F1?baseAmount=1"},
        {kPrivate, "get_subaccount_balance", {{"subUserId", ".."}}, "invalid KuCoin path identifier"},
        {kPrivate, "create_withdrawal", {{"currency", "USDT"}, {"amount", "0.00"}, {"toAddress", "a"}, {"withdrawType", "ADDRESS"}},
         "KuCoin: amount must be a positive plain decimal string"},
        {kPrivate, "create_withdrawal", {{"currency", "USDT"}, {"amount", "0.5"}, {"toAddress", "a"}, {"withdrawType", "address"}},
         "unsupported KuCoin withdrawType: address"},
        {kPrivate, "create_uta_withdrawal",
         {{"isInner", "true"}, {"currency", "USDT"}, {"amount", "10"}, {"toAddress", "a"}, {"withdrawType", "ADDRESS"}},
         R"(POST /api/ua/v2/asset/withdrawal {"currency":"USDT","amount":"10","toAddress":"a","withdrawType":"ADDRESS","isInner":true})"},
        {kPrivate, "cancel_withdrawal", {{"withdrawalId", "a.b"}}, "KuCoin: invalid withdrawalId path segment"},
        {kPrivate, "cancel_uta_withdrawal", {{"withdrawId", "w1"}}, R"(POST /api/ua/v2/asset/withdraw/cancel {"withdrawId":"w1"})"},
        {kPrivate, "redeem_earn", {{"orderId", "1"}}, "DELETE /api/v1/earn/orders?orderId=1"},
        {kPrivate, "redeem_earn", {{"orderId", "1"}, {"amount", "0"}}, "KuCoin parameter amount must be a positive finite number"},
        {kPrivate, "get_earn_savings_products", {{"productId", "1"}}, "unsupported KuCoin parameter: productId"},
        {kPrivate, "get_margin_interest_history", {{"orderNo", "1"}}, "unsupported KuCoin parameter: orderNo"},
        {kPrivate, "borrow_margin", {{"currency", "USDT"}, {"isHf", "maybe"}}, "KuCoin parameter isHf must be true or false"},
    });
}

// The families' own checks behind the input contracts.
TEST(KucoinAccounts, FamilyChecksBehindTheContracts) {
    auto client = KucoinClient::public_client(std::chrono::seconds(5));
    ASSERT_TRUE(client);
    auto plan = [&](std::span<const KucoinOp> ops, std::string_view name, Params params) -> std::string {
        for (const auto& op : ops) {
            if (op.name == name) {
                auto call = op.plan(*client, name, std::move(params));
                return call ? std::string("ok") : call.error().text();
            }
        }
        return "no such operation";
    };
    EXPECT_EQ(plan(withdrawal_ops(), "create_withdrawal",
                   {{"currency", "USDT"}, {"amount", "0.00"}, {"toAddress", "a"}, {"withdrawType", "ADDRESS"}}),
              "KuCoin: amount must be a positive plain decimal string");
    const Row* redeem = earn_table().find("redeem_earn");
    ASSERT_NE(redeem, nullptr);
    auto call = client->checked_plan(*redeem, {{"orderId", "1"}, {"amount", "0"}});
    EXPECT_EQ(call.error().text(), "KuCoin parameter amount must be a positive finite number");
}

TEST(KucoinPublic, HandWrittenOperations) {
    KucoinHosts hosts;
    hosts.check({
        {kPublic, "get_spot_kline", {{"symbol", "BTC-USDT"}}, "missing required parameter: timeframe or type"},
        {kPublic, "get_futures_kline", {{"symbol", "XBTUSDTM"}, {"granularity", "60"}, {"from", "5"}, {"to", "4"}},
         "KuCoin parameter to must be greater than or equal to from"},
        {kPublic, "get_spot_orderbook", {{"symbol", "BTC-USDT"}, {"depth", "50"}}, "unsupported KuCoin depth: 50"},
        {kPublic, "get_spot_orderbook", {{"depth", "100"}, {"symbol", "BTC-USDT"}}, "unsigned GET /api/v1/market/orderbook/level2_100?symbol=BTC-USDT"},
        {kPublic, "get_futures_orderbook", {{"depth", "100"}}, "missing required parameter: product_symbol or symbol"},
        {kPublic, "get_futures_contract", {{"symbol", "a/b"}, {"product_symbol", "x"}},
         "futures unsigned GET /api/v1/contracts/a%2Fb?product_symbol=x"},
        {kPublic, "get_futures_open_interest", {{"pageSize", "0"}}, "KuCoin parameter pageSize must be between 1 and 200"},
        {kPublic, "get_futures_open_interest", {{"startAt", "1"}}, "KuCoin open-interest history requires interval"},
        {kPublic, "get_futures_open_interest", {{"interval", "1hour"}, {"symbol", "A,B"}},
         "KuCoin historical open interest requires exactly one symbol"},
        {kPublic, "get_futures_open_interest", {{"interval", "1hour"}, {"symbol", R"(["A","B"])"}},
         "KuCoin historical open interest requires exactly one symbol"},
        {kPublic, "get_futures_open_interest", {{"symbol", "A,B,C,D,E,F,G,H,I,J,K"}},
         "KuCoin symbol list must contain between 1 and 10 symbols"},
        {kPublic, "get_uta_position_tiers", {{"tradeType", "FUTURES"}, {"marginMode", "CROSS"}, {"data", "BORROW"}, {"accountType", "UNIFIED"}},
         "missing required parameter: currency"},
        {kPublic, "get_uta_position_tiers", {{"tradeType", "FUTURES"}, {"marginMode", "ISOLATED"}, {"data", "BORROW"}, {"accountType", "UNIFIED"}},
         "unsupported KuCoin marginMode: ISOLATED"},
        {kPublic, "get_uta_position_tiers",
         {{"tradeType", "FUTURES"}, {"marginMode", "CROSS"}, {"data", "RISK_LIMIT"}, {"accountType", "UNIFIED"}, {"symbol", "A,B,C,D,E,F,G,H,I,J,K"}},
         "KuCoin symbol list must contain between 1 and 10 entries"},
        {kPublic, "get_margin_loan_market_interest_rate", {}, "missing required parameter: currency"},
    });
}

}  // namespace
}  // namespace vorn::exchanges::kucoin
