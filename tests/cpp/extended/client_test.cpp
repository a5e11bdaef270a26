// The Extended client against a simulated exchange on 127.0.0.1 that records
// what it receives and answers like the exchange: construction, the wire,
// the response check, the dispatch steps, refusals (with nothing sent), and
// signed orders, whose settlement signature is verified against the order
// hash rebuilt from the posted body.

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "../support/client_calls.hpp"
#include "../support/recorded_request.hpp"
#include "exchanges/extended/client.hpp"
#include "http/runtime.hpp"
#include "stark/stark.hpp"

namespace vorn::exchanges::extended {
namespace {

using test::support::run_private;
using test::support::run_public;
using test::support::error_text;

constexpr const char* kPrivateKey = "0x7a7ff6fd3cab02ccdcd4a572563f5976f8976899b03a39773795a3c486d4986";
constexpr const char* kPublicKey = "0x61c5e7e8339b7d56f197f54ea91b776776690e3232313de0f2ecbd0ef76f466";

constexpr const char* kMarkets = R"({"status":"OK","data":[
  {"name":"BTC-USD","isRfq":false,"l2Config":{"type":"STARKX","collateralId":"0x1","collateralResolution":1000000,"syntheticId":"0x4254432d3600000000000000000000","syntheticResolution":1000000}},
  {"name":"XAU-USD","isRfq":true,"l2Config":{"type":"STARKX","collateralId":"0x1","collateralResolution":1000000,"syntheticId":"0x5841552d3300000000000000000000","syntheticResolution":1000}}]})";
constexpr const char* kFees =
    R"({"status":"OK","data":[{"market":"BTC-USD","makerFeeRate":"0.0001","takerFeeRate":"0.00025"},{"market":"XAU-USD","makerFeeRate":"0","takerFeeRate":"0.0005"}]})";

using Received = test::support::RecordedRequest;

// Answers queued ones first, then the markets and fees look-ups and the
// exchange's default.
class Sim : public test::support::QueuedHost {
public:
    Sim()
        : QueuedHost([](const Received& r) -> test::support::HttpReply {
              if (r.target.starts_with("/api/v1/info/markets?")) return {200, kMarkets, {}};
              if (r.target.starts_with("/api/v1/user/fees")) return {200, kFees, {}};
              return {200, R"({"status":"OK","data":{}})", {}};
          }) {}
};

ExtendedClient client_for(const Sim& sim, bool key = true, bool stark = true) {
    auto c = ExtendedClient::with_base_url_and_stark(
        key ? std::optional<std::string>(" key-1 ") : std::nullopt,
        stark ? std::optional<std::string>(kPrivateKey) : std::nullopt,
        stark ? std::optional<std::string>(kPublicKey) : std::nullopt,
        stark ? std::optional<std::uint64_t>(10002) : std::nullopt, std::nullopt, std::chrono::seconds(5),
        sim.base_url(), "vorn-core/0.1");
    return std::move(*c);
}

// ---- construction ----

TEST(ExtendedClientConfig, Construction) {
    using Opt = std::optional<std::string>;
    auto make = [](Opt key, Opt priv, Opt pub, std::optional<std::uint64_t> vault, std::string url,
                   std::string agent = "vorn-core/0.1") {
        return ExtendedClient::with_base_url_and_stark(std::move(key), std::move(priv), std::move(pub), vault, "client",
                                                       std::chrono::seconds(1), std::move(url), std::move(agent));
    };
    auto ok = make(" k ", std::nullopt, std::nullopt, std::nullopt, "  https://x.test///  ");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->base_url(), "https://x.test");
    EXPECT_EQ(*ok->api_key(), "k");
    EXPECT_FALSE(ok->has_signing_credentials());
    EXPECT_EQ(ok->domain().chain_id, "SN_MAIN");
    EXPECT_EQ(ok->domain().name, "Perpetuals");
    EXPECT_EQ(ok->domain().version, "v0");
    EXPECT_EQ(make(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                   "http://127.0.0.1:1/x/api.starknet.sepolia.extended.exchange")
                  ->domain()
                  .chain_id,
              "SN_SEPOLIA");
    EXPECT_EQ(make(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "https://api.starknet.sepolia.extended.exchange")
                  ->domain()
                  .chain_id,
              "SN_SEPOLIA");
    EXPECT_EQ(make(std::nullopt, kPrivateKey, kPublicKey, 1, "https://x")->has_signing_credentials(), true);

    struct Case {
        Result<ExtendedClient> got;
        const char* error;
    } cases[] = {
        {make("  ", std::nullopt, std::nullopt, std::nullopt, "https://x"), "Extended API key must not be empty"},
        {make(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "HTTPS://x"),
         "Extended REST base URL must use http:// or https://"},
        {make(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ftp://x"),
         "Extended REST base URL must use http:// or https://"},
        {make(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "https://"),
         "Extended REST base URL must use http:// or https://"},
        {make(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "https://x", "  "), "Extended User-Agent must not be empty"},
        {make(std::nullopt, kPrivateKey, kPublicKey, std::nullopt, "https://x"),
         "Extended order signing requires stark_private_key, stark_public_key, and vault_number together."},
        {make(std::nullopt, std::nullopt, std::nullopt, 5, "https://x"),
         "Extended order signing requires stark_private_key, stark_public_key, and vault_number together."},
        {make(std::nullopt, std::string(" ") + kPrivateKey, kPublicKey, 5, "https://x"),
         "invalid stark_private_key: failed to create Felt from string: invalid hex string"},
        {make(std::nullopt, kPrivateKey, "0x", 5, "https://x"),
         "invalid stark_public_key: failed to create Felt from string: invalid hex string"},
        {make(std::nullopt, kPrivateKey, "0x" + std::string(65, '1'), 5, "https://x"),
         "invalid stark_public_key: failed to create Felt from string: hex string too big"},
        {make(std::nullopt, "0x0", kPublicKey, 5, "https://x"), "Extended Stark keys and vault_number must be non-zero"},
        {make(std::nullopt, kPrivateKey, kPublicKey, 0, "https://x"), "Extended Stark keys and vault_number must be non-zero"},
    };
    for (auto& c : cases) EXPECT_EQ(c.got ? "ok" : c.got.error().text(), c.error);
}

TEST(ExtendedClientConfig, ProductSymbols) {
    Sim sim;
    auto c = client_for(sim);
    struct Case {
        const char* symbol;
        const char* market;
    } fallback[] = {{"BTC-USD", "BTC-USD"}, {"BTCUSD", "BTCUSD"}, {"BTC-USD-PERP", "BTC-USD"},
                    {"ETH-USDC-SPOT", "ETHSPOT"}, {"A-B-C-D", "A-B"}, {"", ""}};
    for (const auto& f : fallback) EXPECT_EQ(*c.exchange_symbol(f.symbol), f.market) << f.symbol;
    EXPECT_EQ(*c.required_market(ExtendedParams({{"product_symbol", "BTC-USD-PERP"}})), "BTC-USD");
    EXPECT_EQ(c.required_market(ExtendedParams({{"market", "BTC/USD"}})).error().text(),
              "invalid Extended market path: BTC/USD");
    EXPECT_EQ(c.required_market(ExtendedParams({{"market", ".."}})).error().text(), "invalid Extended market path: ..");

    product_table::MarketInfo row;
    row.exchange = "extended";
    row.exchange_symbol = "BTC-USD";
    row.product_symbol = "BTC-USDC-PERP";
    c.set_product_table(product_table::ProductTable({row}));
    EXPECT_EQ(*c.exchange_symbol("BTC-USDC-PERP"), "BTC-USD");
    EXPECT_EQ(*c.exchange_symbol("ETH-USD"), "ETH-USD");  // never looked up
    EXPECT_TRUE(c.exchange_symbol("ETH-USDC-PERP").error().text().starts_with("Not exist exchange_symbol"));
    // A table on the client maps the product symbol of a request.
    ASSERT_TRUE(run_public(c, "get_trades", {{"product_symbol", "BTC-USDC-PERP"}}));
    EXPECT_EQ(sim.last().target, "/api/v1/info/markets/BTC-USD/trades");
}

// ---- the wire ----

TEST(ExtendedClientWire, SignedGetWithEncodedQueryAndKeyHeaders) {
    Sim sim;
    auto c = client_for(sim);
    ASSERT_TRUE(run_private(c, "get_referral_dashboard", {{"period", "a b&c=d"}}));
    const Received r = sim.last();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/api/v1/user/referrals/dashboard?period=a+b%26c%3Dd");
    EXPECT_EQ(r.headers.at("x-api-key"), "key-1");
    EXPECT_EQ(r.headers.at("accept"), "application/json");
    EXPECT_EQ(r.headers.at("content-type"), "application/json");
    EXPECT_EQ(r.headers.at("user-agent"), "vorn-core/0.1");
    EXPECT_TRUE(r.body.empty());

    // Public requests of a client with a key carry it too.
    ASSERT_TRUE(run_public(c, "get_markets", {{"market", "BTC-USD"}, {"market", "ETH-USD"}, {"product_symbol", "SOL-USD-PERP"}}));
    EXPECT_EQ(sim.last().target, "/api/v1/info/markets?market=BTC-USD&market=ETH-USD&market=SOL-USD");
    EXPECT_EQ(sim.last().headers.at("x-api-key"), "key-1");
}

TEST(ExtendedClientWire, SignedPostAndRawRequests) {
    Sim sim;
    auto c = client_for(sim);
    ASSERT_TRUE(run_private(c, "update_leverage", {{"leverage", "5"}, {"market", "BTC-USD"}}));
    EXPECT_EQ(sim.last().method, "PATCH");
    EXPECT_EQ(sim.last().target, "/api/v1/user/leverage");
    EXPECT_EQ(sim.last().body, R"({"market":"BTC-USD","leverage":"5"})");

    auto raw = ExtendedClient::request_raw_blocking(c, HttpMethod::Post, "/raw/path", {{"q", "1"}}, "bytes as given",
                                                    false, {{"User-Agent", "mine"}, {"X-Api-Key", "other"}});
    ASSERT_TRUE(raw);
    EXPECT_EQ(sim.last().target, "/raw/path?q=1");
    EXPECT_EQ(sim.last().body, "bytes as given");
    EXPECT_EQ(sim.last().headers.at("user-agent"), "mine");
    EXPECT_EQ(sim.last().headers.at("x-api-key"), "other");

    // Without a key, signed requests are refused before anything is sent.
    auto keyless = client_for(sim, false, false);
    const std::size_t before = sim.count();
    const char* refusal =
        "Signed Extended requests require api_key; order bodies must already include the exchange-required settlement "
        "signature.";
    EXPECT_EQ(error_text(run_private(keyless, "get_balance", {})), refusal);
    EXPECT_EQ(ExtendedClient::request_raw_blocking(keyless, HttpMethod::Get, "/x", {}, std::nullopt, true, {})
                  .error()
                  .text(),
              refusal);
    EXPECT_EQ(error_text(run_private(keyless, "get_earned_points", {})), refusal);
    EXPECT_EQ(sim.count(), before);
    ASSERT_TRUE(run_public(keyless, "get_vault_summary", {}));
    EXPECT_EQ(sim.last().target, "/api/v1/vault/public/summary");
    EXPECT_FALSE(sim.last().headers.contains("x-api-key"));
}

TEST(ExtendedClientWire, ResponseCheck) {
    Sim sim;
    auto c = client_for(sim);
    sim.answer(200, "ok");
    auto text = run_public(c, "get_assets", {});
    ASSERT_TRUE(text);
    EXPECT_EQ(text->data.dump(), R"("ok")");
    sim.answer(200, "");
    EXPECT_EQ(run_public(c, "get_assets", {})->data.dump(), R"("")");
    // An error object inside a 2xx answer is data.
    sim.answer(200, R"({"status":"ERROR","error":{"code":1001,"message":"bad"}})");
    EXPECT_EQ(run_private(c, "get_balance", {})->data.get("status")->as_string(), "ERROR");
    sim.answer(404, R"({"status":"ERROR","error":{"code":404}})");
    auto missing = run_private(c, "get_balance", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), VornError::Kind::HttpStatus);
    EXPECT_EQ(missing.error().status(), 404);
    EXPECT_EQ(missing.error().text(), R"({"status":"ERROR","error":{"code":404}})");
    sim.answer(200, std::string("\xff\xfe", 2));
    EXPECT_EQ(run_public(c, "get_assets", {}).error().kind(), VornError::Kind::Decode);
}

// ---- dispatch ----

TEST(ExtendedDispatch, PublicOperations) {
    Sim sim;
    auto c = client_for(sim, false, false);
    struct Case {
        const char* name;
        Params params;
        const char* target;  // or the error
    } cases[] = {
        {"get_markets", {}, "/api/v1/info/markets"},
        {"get_market_stats", {{"market", "BTC-USD"}}, "/api/v1/info/markets/BTC-USD/stats"},
        {"get_market_statistics", {{"product_symbol", "ETH-USD-PERP"}}, "/api/v1/info/markets/ETH-USD/stats"},
        {"get_order_book", {{"market", "BTC-USD"}}, "/api/v1/info/markets/BTC-USD/orderbook"},
        {"get_candles", {{"limit", "5"}, {"market", "BTC-USD"}, {"endTime", "9"}, {"candle_type", "mark-prices"}, {"interval", "PT1M"}},
         "/api/v1/info/candles/BTC-USD/mark-prices?interval=PT1M&limit=5&endTime=9"},
        {"get_funding", {{"market", "BTC-USD"}, {"endTime", "5"}, {"startTime", "5"}}, "/api/v1/info/BTC-USD/funding?endTime=5&startTime=5"},
        {"get_open_interest", {{"market", "BTC-USD"}, {"interval", "P1D"}, {"startTime", "1"}, {"endTime", "2"}, {"limit", "300"}},
         "/api/v1/info/BTC-USD/open-interests?interval=P1D&startTime=1&endTime=2&limit=300"},
        {"get_assets", {{"asset", "BTC"}, {"asset", "ETH"}, {"collateral", "true"}}, "/api/v1/info/assets?asset=BTC&asset=ETH&collateral=true"},
        {"get_asset_index_price", {{"asset", "BTC"}}, "/api/v1/info/assets/BTC/price"},
        {"get_vault_performance", {{"interval", "WEEK"}}, "/api/v1/vault/public/performance?interval=WEEK"},
        {"get_latest_interest_rate_curve", {}, "/api/v1/interest/info/latest-rate-curves"},
        // Refusals.
        {"get_markets", {{"product_symbol", "A-B"}, {"product_symbol", "C-D"}}, "duplicate Extended parameter: product_symbol"},
        {"get_trades", {{"market", "BTC-USD"}, {"product_symbol", "BTC-USD"}}, "specify exactly one of market or product_symbol"},
        {"get_trades", {}, "specify exactly one of market or product_symbol"},
        {"get_trades", {{"market", "BTC-USD"}, {"limit", "5"}}, "unsupported Extended parameter: limit"},
        {"get_candles", {{"market", "BTC-USD"}, {"interval", "PT1M"}}, "missing required parameter: limit"},
        {"get_candles", {{"market", "BTC-USD"}, {"interval", "PT1M"}, {"limit", "10001"}}, "Extended parameter limit must be between 1 and 10000"},
        {"get_candles", {{"market", "BTC-USD"}, {"interval", "PT8H"}, {"limit", "1"}}, "unsupported Extended candle interval: PT8H"},
        {"get_candles", {{"market", "BTC-USD"}, {"interval", "PT1M"}, {"limit", "1"}, {"candleType", "x"}}, "unsupported Extended candle type: x"},
        {"get_candles", {{"market", "BTC-USD"}, {"candleType", "trades"}, {"candle_type", "trades"}}, "specify at most one of candleType or candle_type"},
        {"get_funding", {{"market", "BTC-USD"}, {"startTime", "6"}, {"endTime", "5"}}, "Extended startTime must not be after endTime"},
        {"get_open_interest", {{"market", "BTC-USD"}, {"interval", "P1D"}, {"startTime", "1"}, {"endTime", "2"}, {"limit", "301"}},
         "Extended parameter limit must be between 1 and 300"},
        {"get_assets", {{"type", "spot"}}, "invalid Extended type: spot; expected one of SPOT, PERPETUAL"},
        {"get_asset_index_price", {{"asset", ".."}}, "invalid Extended path parameter asset: .."},
        {"get_vault_performance", {}, "interval: required parameter is missing"},
        {"get_vault_performance", {{"interval", "DAY"}}, "invalid Extended interval: DAY; expected one of WEEK, MONTH, YEAR, ALL"},
        {"get_vault_summary", {{"x", "1"}}, "unsupported Extended parameter: x"},
        {"get_earned_points", {}, "unsupported Extended public method: get_earned_points"},
        {"get_balance", {}, "unsupported Extended public method: get_balance"},
    };
    for (auto& k : cases) {
        const std::size_t before = sim.count();
        auto r = run_public(c, k.name, k.params);
        if (std::string_view(k.target).starts_with("/")) {
            ASSERT_TRUE(r) << k.name << ": " << r.error().text();
            EXPECT_EQ(sim.last().method, "GET");
            EXPECT_EQ(sim.last().target, k.target) << k.name;
        } else {
            EXPECT_EQ(error_text(r), k.target) << k.name;
            EXPECT_EQ(sim.count(), before) << k.name;
        }
    }
}

TEST(ExtendedDispatch, PrivateOperations) {
    Sim sim;
    auto c = client_for(sim);
    struct Case {
        const char* name;
        Params params;
        const char* request;  // "METHOD target", or the error
    } cases[] = {
        {"get_interest_payment_chart", {{"accountId", "1"}, {"interval", "MONTH"}, {"accountId", "2"}, {"bucket", "DAILY"}},
         "GET /api/v1/interest/payment-chart?accountId=1&interval=MONTH&accountId=2&bucket=DAILY"},
        {"get_account_pnl_percentage_history", {{"accountId", "1"}, {"interval", "ALL"}, {"pnlType", "TOTAL_PNL"}, {"priceMarket", "A"}, {"priceMarket", "B"}},
         "GET /api/v1/portfolio/charts/pnl/percentage?accountId=1&interval=ALL&pnlType=TOTAL_PNL&priceMarket=A&priceMarket=B"},
        {"get_account_funding_history", {{"accountId", "1"}, {"interval", "DAY"}, {"limit", "500"}},
         "GET /api/v1/portfolio/funding/history?accountId=1&interval=DAY&limit=500"},
        {"get_earned_points", {}, "GET /api/v1/user/rewards/earned"},
        {"get_fills", {{"market", "A"}, {"market", "B"}, {"limit", "10000"}}, "GET /api/v1/user/trades?market=A&market=B&limit=10000"},
        {"get_trades_history", {{"side", "BUY"}}, "GET /api/v1/user/trades?side=BUY"},
        {"get_account_health", {{"accountId", "1"}, {"accountId", "2"}}, "GET /api/v1/portfolio/accounts/health?accountId=1&accountId=2"},
        {"get_asset_operations", {{"type", "DEPOSIT"}, {"type", "CLAIM"}, {"startTime", "5"}, {"endTime", "5"}},
         "GET /api/v1/user/assetOperations?type=DEPOSIT&type=CLAIM&startTime=5&endTime=5"},
        {"get_bridge_quote", {{"asset", "USDC"}, {"amount", "10"}, {"chainOut", "ARB"}, {"chainIn", "STRK"}},
         "GET /api/v1/user/bridge/quote?chainIn=STRK&chainOut=ARB&amount=10&asset=USDC"},
        {"commit_bridge_quote", {{"id", "q1"}}, "POST /api/v1/user/bridge/quote?id=q1"},
        {"get_sub_accounts", {}, "GET /api/v1/user/accounts"},
        {"get_account_details", {}, "GET /api/v1/user/account/info"},
        {"get_order", {{"id", "1"}}, "GET /api/v1/user/orders/1"},
        {"cancel_order", {{"id", "18446744073709551615"}}, "DELETE /api/v1/user/order/18446744073709551615"},
        {"get_orders_history", {{"id", "1"}, {"market", "A"}, {"id", "2"}, {"market", "B"}},
         "GET /api/v1/user/orders/history?id=1&market=A&id=2&market=B"},
        {"get_order_by_external_id", {{"external_id", "ext-1.a"}}, "GET /api/v1/user/orders/external/ext-1.a"},
        {"cancel_order_by_external_id", {{"externalId", "a b"}}, "DELETE /api/v1/user/order?externalId=a+b"},
        {"set_deadman_switch", {{"countdownTime", "0"}}, "POST /api/v1/user/deadmanswitch?countdownTime=0"},
        // Refusals.
        {"get_balance", {{"x", "1"}}, "unsupported Extended parameter: x"},
        {"get_funding_payments", {{"limit", "1001"}, {"startTime", "1"}}, "Extended parameter limit must be between 1 and 1000"},
        {"get_funding_payments", {}, "missing required parameter: startTime"},
        {"get_account_health", {}, "Extended accountId is required for account health"},
        {"get_account_health", {{"accountId", "0"}}, "Extended parameter accountId must be between 1 and 18446744073709551615"},
        {"get_asset_operations", {{"startTime", "6"}, {"endTime", "5"}}, "Extended startTime must not be after endTime"},
        {"get_asset_operations", {{"type", "DEPOSIT"}, {"type", "BONUS"}},
         "invalid Extended type: BONUS; expected one of DEPOSIT, CLAIM, TRANSFER, WITHDRAWAL"},
        {"get_account_funding_history", {{"accountId", "1"}, {"interval", "DAY"}, {"limit", "501"}}, "Extended parameter limit must be between 1 and 500"},
        {"get_account_funding_history", {{"accountId", "1"}, {"interval", "DAY"}, {"cursor", "-1"}},
         "invalid Extended integer cursor: invalid digit found in string"},
        {"get_interest_key_metrics", {{"accountId", "12abc"}}, "invalid Extended integer accountId: invalid digit found in string"},
        {"get_account_pnl_percentage_history", {{"accountId", "1"}, {"interval", "ALL"}, {"pnlType", "TOTAL_PNL"}, {"price_market", "A"}},
         "unsupported Extended parameter: price_market"},
        {"get_interest_payment_chart", {{"accountId", "1"}, {"interval", "MONTH"}, {"bucket", "WEEKLY"}},
         "invalid Extended bucket: WEEKLY; expected one of HOURLY, DAILY"},
        {"create_referral_code", {{"id", "c"}, {"isDefault", "True"}}, "isDefault must be a boolean"},
        {"get_order", {{"id", "0"}}, "Extended parameter id must be between 1 and 18446744073709551615"},
        {"get_order", {{"id", "1"}, {"id", "1"}}, "duplicate Extended parameter: id"},
        {"get_order", {}, "missing required parameter: id"},
        {"GET_ORDER", {{"id", "1"}}, "unsupported Extended private method: GET_ORDER"},
        {"get_orders_history", {{"side", "BUY"}, {"side", "SELL"}}, "duplicate Extended parameter: side"},
        {"get_orders_history", {{"limit", "10001"}}, "Extended parameter limit must be between 1 and 10000"},
        {"get_order_by_external_id", {{"externalId", "a"}, {"external_id", "b"}}, "specify exactly one of externalId or external_id"},
        {"get_order_by_external_id", {{"externalId", "a/b"}}, "invalid Extended path parameter externalId: a/b"},
        // ".." would name /api/v1/user/orders itself, another endpoint.
        {"get_order_by_external_id", {{"externalId", ".."}}, "invalid Extended path parameter externalId: .."},
        {"get_order_by_external_id", {{"externalId", "."}}, "invalid Extended path parameter externalId: ."},
        {"cancel_order_by_external_id", {{"external_id", "a"}}, "unsupported Extended parameter: external_id"},
        {"mass_cancel", {{"order", R"({"cancelAll":true})"}}, "unsupported Extended parameter: order"},
        {"mass_cancel", {{"body", "{}"}}, "Extended mass cancel requires at least one field"},
        {"place_order", {{"body", "{}"}, {"order", "{}"}}, "specify at most one of body or order"},
        {"place_order", {{"body", "{}"}, {"market", "BTC-USD"}}, "unsupported Extended parameter: market"},
        {"get_markets", {}, "unsupported Extended private method: get_markets"},
    };
    for (auto& k : cases) {
        const std::size_t before = sim.count();
        auto r = run_private(c, k.name, k.params);
        const std::string_view want = k.request;
        if (want.starts_with("GET ") || want.starts_with("POST ") || want.starts_with("DELETE ")) {
            ASSERT_TRUE(r) << k.name << ": " << r.error().text();
            EXPECT_EQ(sim.last().method + " " + sim.last().target, want) << k.name;
            EXPECT_EQ(sim.last().headers.at("x-api-key"), "key-1");
        } else {
            EXPECT_EQ(error_text(r), want) << k.name;
            EXPECT_EQ(sim.count(), before) << k.name;
        }
    }
}

TEST(ExtendedDispatch, BodiesArePostedAsGiven) {
    Sim sim;
    auto c = client_for(sim);
    ASSERT_TRUE(run_private(c, "create_referral_code", {{"hiddenAtUi", "false"}, {"id", "CODE"}, {"isDefault", "true"}}));
    EXPECT_EQ(sim.last().method + " " + sim.last().target, "POST /api/v1/user/referrals");
    EXPECT_EQ(sim.last().body, R"({"id":"CODE","isDefault":true,"hiddenAtUi":false})");
    ASSERT_TRUE(run_private(c, "update_referral_code", {{"id", "CODE"}}));
    EXPECT_EQ(sim.last().method + " " + sim.last().body, R"(PUT {"id":"CODE"})");
    ASSERT_TRUE(run_private(c, "use_referral_code", {{"code", "X"}}));
    EXPECT_EQ(sim.last().target + " " + sim.last().body, R"(/api/v1/user/referrals/use {"code":"X"})");
    ASSERT_TRUE(run_private(c, "mass_cancel", {{"body", R"({"markets":["BTC-USD"],"cancelAll":false})"}}));
    EXPECT_EQ(sim.last().target + " " + sim.last().body, R"(/api/v1/user/order/massCancel {"markets":["BTC-USD"],"cancelAll":false})");

    const std::string withdrawal =
        R"({"chainId":"STRK","amount":"12","asset":"USD","accountId":"7","description":"d","settlement":{"recipient":"0x1","positionId":3,"collateralId":"0x2","amount":"12000000","expiration":{"seconds":99},"salt":5,"signature":{"r":"0x1","s":"0x2"},"extra":{"kept":1}}})";
    ASSERT_TRUE(run_private(c, "create_withdrawal_signed", {{"body", withdrawal}}));
    EXPECT_EQ(sim.last().target + " " + sim.last().body, "/api/v1/user/withdrawal " + withdrawal);
    const std::string transfer =
        R"({"fromAccount":"1","toAccount":2,"amount":"5.5","transferredAsset":"USD","settlement":{"amount":5500000,"assetId":"0x1","expirationTimestamp":9,"nonce":1,"receiverPositionId":2,"receiverPublicKey":"0xa","senderPositionId":1,"senderPublicKey":"0xb","signature":{"r":"0x1","s":"0x2"}},"note":"any"})";
    ASSERT_TRUE(run_private(c, "submit_internal_transfer", {{"body", transfer}}));
    EXPECT_EQ(sim.last().target + " " + sim.last().body, "/api/v1/user/transfer " + transfer);

    auto replaced = [](std::string text, std::string_view from, std::string_view to) {
        return text.replace(text.find(from), from.size(), to);
    };
    struct Case {
        const char* name;
        std::string body;
        const char* error;
    } refusals[] = {
        {"create_withdrawal_signed", replaced(withdrawal, "\"chainId\"", "\"x\":1,\"chainId\""), "unsupported Extended withdrawal field: x"},
        // The input contract of the operation speaks first.
        {"create_withdrawal_signed", "[]", "body must be a JSON object"},
        {"create_withdrawal_signed", "{", "body must be a JSON object"},
        {"create_withdrawal_signed", replaced(withdrawal, "\"STRK\"", "\"ETH\""), "missing required JSON field: quoteId"},
        {"create_withdrawal_signed", replaced(withdrawal, "\"12\"", "\"1e3\""), "amount requires a plain decimal string"},
        {"create_withdrawal_signed", replaced(withdrawal, "\"12\"", "\"0.0\""), "Extended amount requires a positive plain decimal string"},
        {"create_withdrawal_signed", replaced(withdrawal, "\"d\"", "\"" + std::string(251, 'd') + "\""),
         "Extended description must not exceed 250 characters"},
        {"create_withdrawal_signed", replaced(withdrawal, "{\"seconds\":99}", "5"), "Extended expiration must be an object"},
        {"submit_internal_transfer", replaced(transfer, "\"toAccount\":2", "\"toAccount\":1"), "Extended internal transfer requires distinct subaccounts"},
        {"submit_internal_transfer", replaced(transfer, "{\"r\":\"0x1\",\"s\":\"0x2\"}", "\"rs\""), "Extended transfer signature must be an object"},
        {"submit_internal_transfer", replaced(transfer, "\"5.5\"", "\"0\""), "Extended parameter amount must be greater than zero"},
    };
    const std::size_t before = sim.count();
    for (auto& k : refusals) EXPECT_EQ(error_text(run_private(c, k.name, {{"body", k.body}})), k.error) << k.body;
    // 250 characters pass, also when each is several bytes.
    std::string long_text;
    for (int i = 0; i < 250; ++i) long_text += "\u00e9";
    ASSERT_TRUE(run_private(c, "create_withdrawal_signed", {{"body", replaced(withdrawal, "\"d\"", "\"" + long_text + "\"")}}));
    EXPECT_EQ(sim.count(), before + 1);
}

// ---- signed orders ----

// The signer of a posted order: the order hash rebuilt from the body and the
// market's settlement settings, verified against the body's Stark key.
bool settlement_verifies(const json::Value& body, std::string_view synthetic_id, std::string_view chain = "SN_MAIN") {
    using stark::Felt;
    const json::Value& amounts = *body.get("debuggingAmounts");
    const json::Value& settlement = *body.get("settlement");
    const std::uint64_t expiry = *body.get("expiryEpochMillis")->as_u64();
    const Felt order[] = {*Felt::from_hex("0x36da8d51815527cabfaa9c982f564c80fa7429616739306036f1f9b608dd112"),
                          Felt::from_u64(std::stoull(settlement.get("collateralPosition")->as_string())),
                          *Felt::from_hex(synthetic_id),
                          Felt::from_i64(std::stoll(amounts.get("syntheticAmount")->as_string())),
                          Felt::from_u64(1),
                          Felt::from_i64(std::stoll(amounts.get("collateralAmount")->as_string())),
                          Felt::from_u64(1),
                          Felt::from_u64(std::stoull(amounts.get("feeAmount")->as_string())),
                          Felt::from_u64((expiry + 999) / 1000 + 14 * 86400),
                          Felt::from_u64(std::stoull(body.get("nonce")->as_string()))};
    const Felt key = *Felt::from_hex(settlement.get("starkKey")->as_string());
    const Felt domain = *stark::domain_hash({"Perpetuals", "v0", chain, 1});
    const Felt hash = stark::typed_message_hash(domain, key, stark::poseidon_hash_many(order));
    const stark::Signature sig{*Felt::from_hex(settlement.get("signature")->get("r")->as_string()),
                               *Felt::from_hex(settlement.get("signature")->get("s")->as_string())};
    return stark::verify(key, hash, sig);
}

TEST(ExtendedSignedOrders, PlaceFetchesMarketAndFeeThenPosts) {
    Sim sim;
    auto c = client_for(sim);
    auto r = run_private(c, "place_order", {{"product_symbol", "BTC-USD-PERP"}, {"side", "buy"}, {"qty", "0.001"}, {"price", "95000.5"}});
    ASSERT_TRUE(r) << r.error().text();
    const auto got = sim.received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].target, "/api/v1/info/markets?market=BTC-USD");
    EXPECT_EQ(got[1].target, "/api/v1/user/fees?market=BTC-USD");
    EXPECT_EQ(got[2].method + " " + got[2].target, "POST /api/v1/user/order");
    const json::Value body = *json::parse(got[2].body);
    EXPECT_EQ(body.get("fee")->as_string(), "0.00025");  // the taker rate
    EXPECT_EQ(body.get("market")->as_string(), "BTC-USD");
    EXPECT_EQ(body.get("debuggingAmounts")->get("feeAmount")->as_string(), "23751");
    EXPECT_TRUE(settlement_verifies(body, "0x4254432d3600000000000000000000"));

    // Post-only asks for the maker rate, by exactly these spellings; the
    // builder id goes along; a given fee sends no fee request.
    ASSERT_TRUE(run_private(c, "create_order", {{"market", "BTC-USD"}, {"side", "SELL"}, {"qty", "1"}, {"price", "10"},
                                                 {"postOnly", "true"}, {"builderId", "9"}, {"builderFee", "0.0001"}}));
    EXPECT_EQ(sim.received()[4].target, "/api/v1/user/fees?market=BTC-USD&builderId=9");
    EXPECT_EQ(json::parse(sim.last().body)->get("fee")->as_string(), "0.0001");
    // Only these spellings: "True" keeps the taker rate although the body
    // says post-only (the named operations refuse "True" before this).
    auto built = http::block_on(
        c.signed_order_from_params(ExtendedParams({{"market", "BTC-USD"}, {"side", "SELL"}, {"qty", "1"}, {"price", "10"},
                                                   {"post_only", "True"}})),
        c.affinity());
    ASSERT_TRUE(built) << built.error().text();
    EXPECT_EQ(built->body.get("fee")->as_string(), "0.00025");
    EXPECT_TRUE(built->body.get("postOnly")->as_bool());
    EXPECT_EQ(error_text(run_private(c, "place_limit_order", {{"market", "BTC-USD"}, {"side", "SELL"}, {"qty", "1"},
                                                            {"price", "10"}, {"post_only", "True"}})),
              "invalid Extended boolean post_only: True");
    const std::size_t before = sim.count();
    ASSERT_TRUE(run_private(c, "create_limit_order", {{"market", "BTC-USD"}, {"side", "SELL"}, {"qty", "1"}, {"price", "10"},
                                                      {"fee", "0"}}));
    EXPECT_EQ(sim.count(), before + 2);  // markets and the order
}

TEST(ExtendedSignedOrders, MarketFromParameterAndRfq) {
    Sim sim;
    auto c = client_for(sim);
    const std::string xau = json::parse(kMarkets)->get("data")->as_array()[1].dump();
    // An RFQ market goes to the RFQ path, with or without the flag.
    ASSERT_TRUE(run_private(c, "place_order", {{"market", "XAU-USD"}, {"side", "BUY"}, {"qty", "1"}, {"price", "4000"},
                                               {"fee", "0.0005"}, {"market_json", xau}}));
    ASSERT_EQ(sim.count(), 1u);
    EXPECT_EQ(sim.last().target, "/api/v1/user/order/rfq");
    EXPECT_TRUE(settlement_verifies(*json::parse(sim.last().body), "0x5841552d3300000000000000000000"));
    ASSERT_TRUE(run_private(c, "create_rfq_order", {{"market", "XAU-USD"}, {"side", "BUY"}, {"qty", "1"}, {"price", "4000"},
                                                    {"fee", "0.0005"}, {"marketJson", xau}}));
    EXPECT_EQ(sim.last().target, "/api/v1/user/order/rfq");
    // The flag on another market: refused after the market read, no order sent.
    EXPECT_EQ(error_text(run_private(c, "place_rfq_order", {{"market", "BTC-USD"}, {"side", "BUY"}, {"qty", "1"},
                                                          {"price", "1"}, {"fee", "0"}})),
              "Extended place_rfq_order requires an RFQ market");
    EXPECT_EQ(sim.last().target, "/api/v1/info/markets?market=BTC-USD");
    // An answer without the order market signs nothing.
    sim.answer(200, R"({"status":"OK","data":[)" + xau + "]}");
    const std::size_t before = sim.count();
    EXPECT_EQ(error_text(run_private(c, "place_order", {{"market", "BTC-USD"}, {"side", "BUY"}, {"qty", "1"}, {"price", "1"}})),
              "Extended market not found: BTC-USD");
    EXPECT_EQ(sim.count(), before + 1);
}

TEST(ExtendedSignedOrders, SignWithoutPlacingAndCallerBodies) {
    Sim sim;
    auto c = client_for(sim);
    auto signed_only = run_private(c, "sign_order", {{"market", "BTC-USD"}, {"side", "SELL"}, {"qty", "0.5"}, {"price", "100000"},
                                                     {"fee", "0.0005"}, {"id", "mine"}});
    ASSERT_TRUE(signed_only) << signed_only.error().text();
    EXPECT_EQ(signed_only->status, 200);
    EXPECT_TRUE(signed_only->headers.empty());
    EXPECT_EQ(signed_only->data.as_object().key(0), "order");
    EXPECT_EQ(signed_only->data.as_object().key(1), "orderHash");
    EXPECT_EQ(signed_only->data.get("order")->get("id")->as_string(), "mine");
    EXPECT_TRUE(settlement_verifies(*signed_only->data.get("order"), "0x4254432d3600000000000000000000"));
    for (const auto& r : sim.received()) EXPECT_FALSE(r.target.starts_with("/api/v1/user/order")) << r.target;

    // The signed body is a valid caller body: placed unchanged.
    const std::string body = signed_only->data.get("order")->dump();
    ASSERT_TRUE(run_private(c, "place_order", {{"body", body}}));
    EXPECT_EQ(sim.last().target + " " + sim.last().body, "/api/v1/user/order " + body);
    ASSERT_TRUE(run_private(c, "create_rfq_order", {{"order", body}}));
    EXPECT_EQ(sim.last().target, "/api/v1/user/order/rfq");

    // Without a key set nothing is signed.
    auto keyless = client_for(sim, true, false);
    EXPECT_EQ(error_text(run_private(keyless, "sign_create_order", {{"market", "BTC-USD"}, {"side", "SELL"}, {"qty", "1"}, {"price", "1"}})),
              "Extended automatic order signing requires stark_private_key, stark_public_key, and vault_number.");
    // Parameter checks come first: a contract-free alias fails in its own checks.
    EXPECT_EQ(error_text(run_private(c, "create_order", {{"market", "BTC-USD"}, {"side", "BUY"}, {"qty", "abc"}, {"price", "1"}})),
              "invalid Extended decimal qty: abc");
}

}  // namespace
}  // namespace vorn::exchanges::extended
