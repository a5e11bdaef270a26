// OKX named operations: the public dispatcher, the private router and its
// families, the endpoint table, and cancel-all paging, against a simulated
// OKX server.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "kit/input_contracts/input_contracts.hpp"
#include "exchanges/okx/client.hpp"
#include "http/runtime.hpp"
#include "sim_okx.hpp"

namespace vorn::exchanges::okx {
namespace {

using namespace std::chrono_literals;
using test::SimAnswer;
using test::SimOkx;
using test::SimRequest;

OkxClient client_for(const std::string& base_url) {
    auto c = OkxClient::with_base_url("key-1", "okx-test-secret", "pass-1", "1", 5s, base_url);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
}

Result<ValidatedResponse> call_private(const OkxClient& c, std::string name, Params p) {
    return http::block_on(c.private_request(std::move(name), std::move(p)));
}
Result<ValidatedResponse> call_public(const OkxClient& c, std::string name, Params p) {
    return http::block_on(c.public_request(std::move(name), std::move(p)));
}

struct Reach {
    const char* name;
    Params params;
    const char* method;
    const char* target;
    const char* body;  // nullptr: not checked
};

TEST(OkxRouter, EveryFamilyIsReachedAndSigned) {
    SimOkx sim("okx-test-secret");
    const auto client = client_for(sim.base_url());
    const std::vector<Reach> cases = {
        // Endpoint table, private row.
        {"get_account_risk_state", {}, "GET", "/api/v5/account/risk-state", nullptr},
        {"set_collateral_assets", {{"type", "custom"}, {"collateralEnabled", "True"}, {"ccyList", R"(["BTC","ETH"])"}},
         "POST", "/api/v5/account/set-collateral-assets",
         R"({"type":"custom","collateralEnabled":true,"ccyList":["BTC","ETH"]})"},
        {"trading_bot_grid_stop_order_algo",
         {{"orders", R"([{"algoId":"1","instId":"BTC-USDT","algoOrdType":"grid","stopType":"1"}])"}}, "POST",
         "/api/v5/tradingBot/grid/stop-order-algo", R"([{"algoId":"1","instId":"BTC-USDT","algoOrdType":"grid","stopType":"1"}])"},
        {"trading_bot_grid_amend_order_algo", {{"algoId", "7"}, {"instId", "BTC-USDT-SWAP"}, {"slTriggerPx", ""}},
         "POST", "/api/v5/tradingBot/grid/amend-order-algo", R"({"algoId":"7","instId":"BTC-USDT-SWAP","slTriggerPx":""})"},
        // Algo family.
        {"adjust_position_margin", {{"product_symbol", "BTC-USDT-SWAP"}, {"posSide", "net"}, {"type", "add"}, {"amt", "5"}},
         "POST", "/api/v5/account/position/margin-balance",
         R"({"posSide":"net","type":"add","amt":"5","instId":"BTC-USDT-SWAP"})"},
        // Account family.
        {"get_leverage", {{"ccy", "USDT"}, {"product_symbol", "BTC-USDT-SPOT"}, {"mgnMode", "cross"}}, "GET",
         "/api/v5/account/leverage-info?mgnMode=cross&instId=BTC-USDT&ccy=USDT", nullptr},
        {"get_spot_fee_rates", {{"instType", "SWAP"}}, "GET", "/api/v5/account/trade-fee?instType=SPOT", nullptr},
        // Funding family.
        {"funds_transfer",
         {{"from", "x"}, {"ccy", "USDT"}, {"amt", "1.5"}, {"from_account", "FUND"}, {"to_account", "TRADING"}, {"loanTrans", "true"}},
         "POST", "/api/v5/asset/transfer", R"({"ccy":"USDT","amt":"1.5","from":"6","to":"18","loanTrans":true})"},
        {"get_balances", {{"ccy", R"(["BTC","ETH"])"}}, "GET", "/api/v5/asset/balances?ccy=BTC%2CETH", nullptr},
        // Finance family.
        {"get_staking_offers", {{"ccy", "ETH"}, {"foo", "1"}, {"ccy", "SOL"}}, "GET",
         "/api/v5/finance/staking-defi/offers?ccy=ETH&ccy=SOL", nullptr},
        // Sub-account family.
        {"get_subaccount_bills", {{"limit", "5"}, {"subAcct", "s1"}}, "GET", "/api/v5/asset/subaccount/bills?limit=5&subAcct=s1",
         nullptr},
        // Spread family.
        {"place_spread_order", {{"sprdId", "BTC-USDT_BTC-USDT-SWAP"}, {"side", "buy"}, {"ordType", "market"}, {"sz", "0.001"}},
         "POST", "/api/v5/sprd/order", R"({"sprdId":"BTC-USDT_BTC-USDT-SWAP","side":"buy","ordType":"market","sz":"0.001"})"},
        // Trade family (last).
        {"place_market_buy_order",
         {{"product_symbol", "BTC-USDT-SPOT"}, {"tdMode", "cash"}, {"sz", "2"}, {"side", "sell"}, {"ordType", "limit"},
          {"reduceOnly", "TRUE"}},
         "POST", "/api/v5/trade/order",
         R"({"tdMode":"cash","ordType":"market","sz":"2","instId":"BTC-USDT","side":"buy","reduceOnly":true})"},
        {"get_spread_order", {{"ordId", ""}}, "GET", "/api/v5/sprd/order", nullptr},
    };
    for (const auto& c : cases) {
        auto got = call_private(client, c.name, c.params);
        ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().display();
    }
    const auto seen = sim.requests();
    ASSERT_EQ(seen.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(seen[i].method, cases[i].method) << cases[i].name;
        EXPECT_EQ(seen[i].target, cases[i].target) << cases[i].name;
        if (cases[i].body) EXPECT_EQ(seen[i].body, cases[i].body) << cases[i].name;
        EXPECT_TRUE(seen[i].signature_ok) << cases[i].name;
        EXPECT_EQ(seen[i].header("x-simulated-trading"), "1");
    }
}

TEST(OkxRouter, PublicDispatcherAndTableRows) {
    SimOkx sim("okx-test-secret");
    const auto client = client_for(sim.base_url());
    const std::vector<Reach> cases = {
        {"get_ticker", {{"product_symbol", "BTC-USDT-SPOT"}}, "GET", "/api/v5/market/ticker?instId=BTC-USDT", nullptr},
        {"get_orderbook", {{"product_symbol", "BTC-USDT-SPOT"}, {"instId", "ETH-USDT-SWAP"}, {"foo", "x"}}, "GET",
         "/api/v5/market/books?instId=BTC-USDT&instId=ETH-USDT-SWAP", nullptr},
        {"get_tickers", {{"instType", "SPOT"}, {"limit", "5"}}, "GET", "/api/v5/market/tickers?instType=SPOT", nullptr},
        {"get_position_tiers", {{"instType", "SWAP"}, {"tdMode", "cross"}, {"product_symbol", "BTC-USDT-SWAP"}}, "GET",
         "/api/v5/public/position-tiers?instType=SWAP&tdMode=cross&instId=BTC-USDT-SWAP&instFamily=BTC-USDT", nullptr},
        {"get_trading_data_support_coin", {{"ccy", "BTC"}}, "GET", "/api/v5/rubik/stat/trading-data/support-coin", nullptr},
        {"get_spread_books", {{"sprdId", "X"}, {"sz", ""}}, "GET", "/api/v5/sprd/books?sprdId=X", nullptr},
        {"trading_bot_grid_min_investment",
         {{"instId", "BTC-USDT"}, {"algoOrdType", "grid"}, {"maxPx", "5000"}, {"minPx", "3000"}, {"gridNum", "50"},
          {"runType", "1"}, {"basePos", "False"}, {"investmentData", R"([{"amt":"0.01","ccy":"BTC"}])"}},
         "POST", "/api/v5/tradingBot/grid/min-investment",
         R"({"instId":"BTC-USDT","algoOrdType":"grid","maxPx":"5000","minPx":"3000","gridNum":"50","runType":"1","basePos":false,"investmentData":[{"amt":"0.01","ccy":"BTC"}]})"},
    };
    for (const auto& c : cases) {
        auto got = call_public(client, c.name, c.params);
        ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().display();
    }
    const auto seen = sim.requests();
    ASSERT_EQ(seen.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(seen[i].method, cases[i].method) << cases[i].name;
        EXPECT_EQ(seen[i].target, cases[i].target) << cases[i].name;
        if (cases[i].body) EXPECT_EQ(seen[i].body, cases[i].body) << cases[i].name;
        EXPECT_FALSE(seen[i].is_signed) << cases[i].name;
    }
}

TEST(OkxRouter, RefusalsSendNothing) {
    SimOkx sim("okx-test-secret");
    const auto client = client_for(sim.base_url());
    struct Case { bool is_public; const char* name; Params params; const char* error; };
    const std::vector<Case> cases = {
        {false, "foo", {}, "unsupported OKX private method: foo"},
        {false, "Get_Bills", {}, "unsupported OKX private method: Get_Bills"},
        {false, " get_bills", {}, "unsupported OKX private method:  get_bills"},
        {false, "", {}, "unsupported OKX private method: "},
        {false, "get_ticker", {}, "unsupported OKX private method: get_ticker"},
        {true, "get_greeks", {}, "unsupported OKX public method: get_greeks"},
        {true, "GET_TICKERS", {}, "unsupported OKX public method: GET_TICKERS"},
        {false, "place_algo_order", {{"side", "buy"}, {"ordType", "conditional"}}, "missing required parameter: tdMode"},
        {true, "get_ticker", {{"product_symbol", "BTC-USDT-SPOT"}, {"instId", "BTC-USDT"}}, "OKX: provide only one instrument parameter"},
        {true, "get_orderbook", {{"sz", "5"}}, "one of product_symbol, instId is required"},
        {true, "get_mark_price", {{"instType", "swap"}}, "unsupported mark-price instType"},
        {true, "get_mark_price", {}, "missing required parameter: instType"},
        {true, "get_position_tiers", {{"instType", "SWAP"}}, "missing required parameter: tdMode"},
        {true, "get_index_candles", {{"product_symbol", "BTC-USD"}}, "OKX: unknown, duplicate or empty parameter"},
        // Input contracts run before any family.
        {false, "funds_transfer", {{"ccy", "USDT"}, {"amt", "0"}, {"from_account", "6"}, {"to_account", "18"}},
         "amt must be a positive plain decimal string"},
        {false, "place_order", {{"sz", "-1"}}, "sz requires a plain decimal string"},
    };
    for (const auto& c : cases) {
        auto got = c.is_public ? call_public(client, c.name, c.params) : call_private(client, c.name, c.params);
        ASSERT_FALSE(got.has_value()) << c.name;
        EXPECT_EQ(got.error().text(), c.error) << c.name;
        EXPECT_EQ(got.error().kind(), VornError::Kind::Message) << c.name;
    }
    EXPECT_TRUE(sim.requests().empty());
}

// Rows checked against OKX's published request parameters: where they live and
// the body or query they send.
TEST(OkxTable, DocumentedRowsSendTheirParameters) {
    SimOkx sim("okx-test-secret");
    const auto client = client_for(sim.base_url());
    const std::vector<Reach> private_cases = {
        {"trading_bot_recurring_amend_price_range",
         {{"algoId", "9"}, {"recurringList", R"([{"ccy":"BTC","minPx":"","maxPx":"120000"}])"}}, "POST",
         "/api/v5/tradingBot/recurring/amend-price-range",
         R"({"algoId":"9","recurringList":[{"ccy":"BTC","minPx":"","maxPx":"120000"}]})"},
        {"trading_bot_recurring_amend_recurring_amount", {{"algoId", "9"}, {"amount", "20"}}, "POST",
         "/api/v5/tradingBot/recurring/amend-recurring-amount", R"({"algoId":"9","amount":"20"})"},
        {"trading_bot_recurring_amend_recurring_time",
         {{"algoId", "9"}, {"recurringTimeType", "1"}, {"period", "daily"}, {"recurringTime", "11"}, {"timeZone", "8"}},
         "POST", "/api/v5/tradingBot/recurring/amend-recurring-time",
         R"({"algoId":"9","recurringTimeType":"1","period":"daily","recurringTime":"11","timeZone":"8"})"},
        {"trading_bot_grid_copy_order_algo",
         {{"product_symbol", "BTC-USDT-SWAP"}, {"algoOrdType", "contract_grid"}, {"sourceAlgoId", "5"}, {"autoReserve", "true"}},
         "POST", "/api/v5/tradingBot/grid/copy-order-algo",
         R"({"algoOrdType":"contract_grid","sourceAlgoId":"5","autoReserve":true,"instId":"BTC-USDT-SWAP"})"},
        {"trading_bot_dca_orders_manual_buy", {{"algoId", "3"}, {"algoOrdType", "spot_dca"}, {"price", "41000"}, {"amt", "100"}},
         "POST", "/api/v5/tradingBot/dca/orders/manual-buy",
         R"({"algoId":"3","algoOrdType":"spot_dca","price":"41000","amt":"100"})"},
        {"get_affiliate_links", {{"page", "2"}, {"linkStatus", "normal"}}, "GET",
         "/api/v5/affiliate/link/list?page=2&linkStatus=normal", nullptr},
        {"get_glp_historical_performance", {{"program", "SPOT"}, {"limit", "31"}}, "GET",
         "/api/v5/users/glp/historicalperformance?program=SPOT&limit=31", nullptr},
        {"simulate_positions", {{"acctLv", "3"}, {"inclRealPosAndEq", "false"}}, "POST", "/api/v5/account/position-builder",
         R"({"acctLv":"3","inclRealPosAndEq":false})"},
        {"get_finance_stable_rewards_apy_history", {{"ccy", "USDG"}, {"days", "30"}}, "GET",
         "/api/v5/finance/stable-rewards/apy-history?ccy=USDG&days=30", nullptr},
    };
    for (const auto& c : private_cases) {
        auto got = call_private(client, c.name, c.params);
        ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().display();
    }
    auto mm = call_public(client, "get_mm_instrument_types", {{"instType", "SWAP"}});
    ASSERT_TRUE(mm.has_value()) << mm.error().display();
    const auto seen = sim.requests();
    ASSERT_EQ(seen.size(), private_cases.size() + 1);
    for (std::size_t i = 0; i < private_cases.size(); ++i) {
        EXPECT_EQ(seen[i].method, private_cases[i].method) << private_cases[i].name;
        EXPECT_EQ(seen[i].target, private_cases[i].target) << private_cases[i].name;
        if (private_cases[i].body) EXPECT_EQ(seen[i].body, private_cases[i].body) << private_cases[i].name;
    }
    EXPECT_EQ(seen.back().target, "/api/v5/public/mm-instrument-types?instType=SWAP");
    EXPECT_FALSE(seen.back().is_signed);

    // The price range may be left open with an empty bound, never with an empty currency;
    // parameters OKX does not take are refused before anything is sent.
    struct Refused {
        const char* name;
        Params params;
        const char* error;
    };
    const std::vector<Refused> refused = {
        {"trading_bot_recurring_amend_price_range",
         {{"algoId", "9"}, {"recurringList", R"([{"ccy":" ","minPx":"","maxPx":""}])"}}, "ccy: has an invalid string length"},
        {"trading_bot_recurring_amend_recurring_amount", {{"algoId", "9"}, {"amt", "20"}},
         "OKX: unknown, duplicate or empty parameter"},
        {"get_glp_today_performance", {{"program", "SPOT"}}, "OKX: unknown, duplicate or empty parameter"},
    };
    for (const auto& r : refused) {
        auto got = call_private(client, r.name, r.params);
        ASSERT_FALSE(got.has_value()) << r.name;
        EXPECT_EQ(got.error().text(), r.error) << r.name;
    }
    EXPECT_EQ(sim.requests().size(), private_cases.size() + 1);
}

// The input contracts of the bot, copy-trading, fiat and finance operations
// refuse malformed amounts and prices before anything is sent.
TEST(OkxInputContracts, BadAmountsAreRefusedBeforeSending) {
    SimOkx sim("okx-test-secret");
    const auto client = client_for(sim.base_url());
    struct Case {
        const char* name;
        Params params;
        const char* error;
        bool is_public = false;
    };
    const std::vector<Case> cases = {
        // Grid bots.
        {"trading_bot_grid_order_algo",
         {{"instId", "BTC-USDT"}, {"algoOrdType", "grid"}, {"maxPx", "abc"}, {"minPx", "1"}, {"gridNum", "5"}},
         "maxPx requires a plain decimal string"},
        {"trading_bot_grid_amend_order_algo", {{"algoId", "1"}, {"instId", "BTC-USDT"}, {"slTriggerPx", "1e3"}},
         "slTriggerPx requires a plain decimal string"},
        {"trading_bot_grid_margin_balance", {{"algoId", "1"}, {"type", "add"}, {"percent", "0"}},
         "percent must be a positive plain decimal string"},
        {"get_trading_bot_grid_grid_quantity",
         {{"instId", "BTC-USDT"}, {"runType", "1"}, {"algoOrdType", "grid"}, {"maxPx", "2"}, {"minPx", "-1"}},
         "minPx requires a plain decimal string", true},
        // DCA and recurring bots.
        {"trading_bot_dca_create", {{"instId", "BTC-USDT"}, {"tpPct", "0.00"}}, "tpPct must be a positive plain decimal string"},
        {"trading_bot_dca_orders_manual_buy", {{"algoId", "1"}, {"price", " 41000"}}, "price requires a plain decimal string"},
        {"trading_bot_recurring_add_investment", {{"algoId", "1"}, {"amount", "0"}},
         "amount must be a positive plain decimal string"},
        // Signal bots and copy trading.
        {"trading_bot_signal_sub_order", {{"algoId", "1"}, {"sz", "-2"}}, "sz requires a plain decimal string"},
        {"copytrading_algo_order", {{"subPosId", "1"}, {"tpOrdPx", "-2"}}, "tpOrdPx requires a plain decimal string"},
        {"copytrading_first_copy_settings", {{"uniqueCode", "X"}, {"copyTotalAmt", "0"}},
         "copyTotalAmt must be a positive plain decimal string"},
        // Fiat and finance.
        {"fiat_buy_sell_quote", {{"rfqAmt", "1,5"}}, "rfqAmt requires a plain decimal string"},
        {"adjust_flexible_loan_collateral", {{"type", "add"}, {"collateralAmt", "0"}},
         "collateralAmt must be a positive plain decimal string"},
        {"request_dual_investment_quote", {{"productId", "P"}, {"notionalSz", "+1"}}, "notionalSz requires a plain decimal string"},
    };
    for (const auto& c : cases) {
        auto got = c.is_public ? call_public(client, c.name, c.params) : call_private(client, c.name, c.params);
        ASSERT_FALSE(got.has_value()) << c.name;
        EXPECT_EQ(got.error().kind(), VornError::Kind::Message) << c.name;
        EXPECT_EQ(got.error().text(), c.error) << c.name;
    }
    EXPECT_TRUE(sim.requests().empty());

    // What OKX documents as valid passes: zero safety orders, a market take-profit
    // price, an emptied trigger price, a zero profit share.
    const std::vector<std::pair<const char*, Params>> accepted = {
        {"trading_bot_dca_create", {{"maxSafetyOrds", "0"}, {"tpPct", "0.05"}, {"profitSharingRatio", "0"}}},
        {"copytrading_algo_order", {{"tpOrdPx", "-1"}, {"slTriggerPx", "0"}}},
        {"trading_bot_grid_amend_order_algo", {{"slTriggerPx", ""}, {"tpRatio", "0.1"}}},
        {"place_batch_orders", {{"orders", R"([{"sz":"0.5","px":"100.25"}])"}}},
    };
    for (const auto& [name, params] : accepted) {
        auto status = input_contracts::pairs("okx", name, params);
        EXPECT_TRUE(status.has_value()) << name << ": " << status.error().text();
    }
}

std::string orders_page(int first, int count, const char* inst = "BTC-USDT") {
    std::string out = R"({"code":"0","msg":"","data":[)";
    for (int i = 0; i < count; ++i) {
        if (i) out += ",";
        out += R"({"instId":")" + std::string(inst) + R"(","ordId":")" + std::to_string(first + i) +
               R"(","clOrdId":"c)" + std::to_string(first + i) + R"(","px":"1"})";
    }
    return out + "]}";
}

TEST(OkxCancelAll, PagesAndChunks) {
    SimOkx sim("okx-test-secret");
    // 100 orders on the first page, 45 on the second, of which 20 on another instrument.
    sim.on([](const SimRequest& r) {
        if (r.method == "GET") {
            if (r.target.find("after=") == std::string::npos) return SimAnswer{200, orders_page(1, 100)};
            std::string body = orders_page(101, 25);
            body.insert(body.size() - 2, "," + orders_page(126, 20, "ETH-USDT").substr(29, std::string::npos));
            body.resize(body.size() - 4);
            body += "]}";
            return SimAnswer{200, body};
        }
        auto parsed = json::parse(r.body);
        std::string items;
        for (const auto& o : parsed->as_array()) {
            if (!items.empty()) items += ",";
            items += R"({"ordId":")" + o.get("ordId")->as_string() + R"(","sCode":"0"})";
        }
        return SimAnswer{200, R"({"code":"0","msg":"","data":[)" + items + "]}"};
    });
    const auto client = client_for(sim.base_url());
    auto got = call_private(client, "cancel_all_orders", {{"instType", "SPOT"}, {"limit", "7"}, {"after", "9"}});
    ASSERT_TRUE(got.has_value()) << got.error().display();
    const auto seen = sim.requests();
    ASSERT_EQ(seen.size(), 2u + 8u);  // two pages, 145 orders in chunks of 20
    EXPECT_EQ(seen[0].target, "/api/v5/trade/orders-pending?instType=SPOT&limit=100");
    EXPECT_EQ(seen[1].target, "/api/v5/trade/orders-pending?instType=SPOT&limit=100&after=100");
    EXPECT_EQ(json::parse(seen[2].body)->as_array().size(), 20u);
    EXPECT_EQ(json::parse(seen[2].body)->as_array()[0].dump(), R"({"instId":"BTC-USDT","ordId":"1","clOrdId":"c1"})");
    EXPECT_EQ(json::parse(seen[9].body)->as_array().size(), 5u);
    EXPECT_EQ(got->data.get("code")->as_string(), "0");
    EXPECT_EQ(got->data.get("data")->as_array().size(), 145u);
    EXPECT_EQ(got->data.dump().substr(0, 26), R"({"code":"0","msg":"","data)");

    // With a product symbol only matching orders are cancelled.
    SimOkx sim2("okx-test-secret");
    sim2.on([](const SimRequest& r) {
        if (r.method == "GET") return SimAnswer{200, orders_page(1, 3, "ETH-USDT")};
        return SimAnswer{200, R"({"code":"0","data":[]})"};
    });
    const auto client2 = client_for(sim2.base_url());
    auto none = call_private(client2, "cancel_all_orders", {{"product_symbol", "BTC-USDT-SPOT"}});
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->data.get("data")->as_array().size(), 3u);  // the listing answer, unchanged
    ASSERT_EQ(sim2.requests().size(), 1u);
    EXPECT_EQ(sim2.requests()[0].target, "/api/v5/trade/orders-pending?limit=100&instId=BTC-USDT");
}

TEST(OkxCancelAll, StopsOnRepeatedCursorAndOnErrors) {
    SimOkx sim("okx-test-secret");
    int pages = 0;
    sim.on([&pages](const SimRequest& r) {
        if (r.method == "GET") {
            ++pages;
            return SimAnswer{200, orders_page(1, 100)};  // the same page every time
        }
        return SimAnswer{200, R"({"code":"1","msg":"failed","data":[{"sCode":"51400","sMsg":"cancel failed"}]})"};
    });
    const auto client = client_for(sim.base_url());
    auto got = call_private(client, "cancel_all_orders", {});
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().text(), "OKX API Error: [51400] cancel failed");
    const auto seen = sim.requests();
    ASSERT_EQ(seen.size(), 3u);  // pages with cursor none and 100, then the first chunk fails
    EXPECT_EQ(seen[2].method, "POST");
}

TEST(OkxCancelAll, ListingThatGoesBackOverItselfIsRefused) {
    // Each server keeps answering full pages; following its cursors would never end.
    struct Case {
        const char* what;
        std::function<std::string(const std::string& target)> page;
    };
    const std::vector<Case> cases = {
        {"cursors alternate between two pages",
         [](const std::string& t) {
             return t.find("after=100") != std::string::npos ? orders_page(101, 100) : orders_page(1, 100);
         }},
        {"cursor ignored, the same orders come back in another order",
         [](const std::string& t) {
             if (t.find("after=") == std::string::npos) return orders_page(1, 100);
             std::string body = orders_page(2, 99);
             body.insert(body.size() - 2, "," + orders_page(1, 1).substr(29, std::string::npos));
             body.resize(body.size() - 4);
             return body + "]}";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimOkx sim("okx-test-secret");
        sim.on([&c](const SimRequest& r) {
            if (r.method == "GET") return SimAnswer{200, c.page(r.target)};
            return SimAnswer{200, R"({"code":"0","msg":"","data":[]})"};
        });
        const auto client = client_for(sim.base_url());
        auto got = call_private(client, "cancel_all_orders", {});
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().kind(), VornError::Kind::Message);
        EXPECT_TRUE(got.error().text().starts_with("OKX cancel_all_orders: the open-order listing returned cursor "))
            << got.error().text();
        for (const auto& r : sim.requests()) EXPECT_EQ(r.method, "GET");  // nothing was cancelled
        EXPECT_LE(sim.requests().size(), 3u);
    }
}

// A listing that keeps handing out full pages of new ids is not followed for
// ever: the operation stops at its order cap when the pages come fast, at its
// deadline (six request time-outs) when they come slowly, and cancels
// nothing either way.
TEST(OkxCancelAll, EndlessListingStopsAtItsBounds) {
    struct Case {
        const char* what;
        std::chrono::milliseconds timeout, page_delay;
        const char* error;
    };
    const Case cases[] = {
        {"fast pages", 5000ms, 0ms,
         "OKX cancel_all_orders: the open-order listing went past 20000 orders; no order was cancelled"},
        {"slow pages", 100ms, 40ms,
         "OKX cancel_all_orders: the open-order listing did not end within 600 ms; no order was cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimOkx sim("okx-test-secret");
        std::atomic<int> next{1};
        sim.on([&](const SimRequest& r) {
            if (r.method != "GET") return SimAnswer{};
            std::this_thread::sleep_for(c.page_delay);
            return SimAnswer{200, orders_page(next.fetch_add(100), 100)};
        });
        auto client = OkxClient::with_base_url("key-1", "okx-test-secret", "pass-1", "1", c.timeout, sim.base_url());
        ASSERT_TRUE(client.has_value());
        const auto start = std::chrono::steady_clock::now();
        auto got = call_private(*client, "cancel_all_orders", {});
        const auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().kind(), VornError::Kind::Message);
        EXPECT_EQ(got.error().text(), c.error);
        for (const auto& r : sim.requests()) EXPECT_EQ(r.method, "GET");
        EXPECT_LT(elapsed, 7 * c.timeout + 1s);  // the deadline, one request, a margin
    }
}

// The deadline covers the cancelling too: chunks that each answer in time
// but together outlast it stop with what was sent.
TEST(OkxCancelAll, CancellingStopsAtTheDeadline) {
    SimOkx sim("okx-test-secret");
    sim.on([](const SimRequest& r) {
        if (r.method == "GET") {
            if (r.target.find("after=") == std::string::npos) return SimAnswer{200, orders_page(1, 100)};
            return SimAnswer{200, orders_page(101, 99)};
        }
        std::this_thread::sleep_for(80ms);
        return SimAnswer{};
    });
    auto client = OkxClient::with_base_url("key-1", "okx-test-secret", "pass-1", "1", 100ms, sim.base_url());
    ASSERT_TRUE(client.has_value());
    const auto start = std::chrono::steady_clock::now();
    auto got = call_private(*client, "cancel_all_orders", {});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(got.has_value());
    const auto seen = sim.requests();
    const auto posts = static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), [](const SimRequest& r) { return r.method == "POST"; }));
    ASSERT_GT(posts, 0u);
    ASSERT_LT(posts, 10u);  // 199 orders are ten chunks
    EXPECT_EQ(got.error().text(), "OKX cancel_all_orders: time ran out after 600 ms with " + std::to_string(20 * posts) +
                                      " of 199 orders sent for cancellation");
    EXPECT_LT(elapsed, 700ms + 1s);
}

}  // namespace
}  // namespace vorn::exchanges::okx
