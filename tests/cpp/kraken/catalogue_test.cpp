// The two Kraken catalogues (the endpoint table and the field-schema
// catalogue) and the batch operations: what they send, the header-signed
// funding requests, the cross-field rules and the refusals that send nothing.

#include <gtest/gtest.h>

#include <map>

#include "exchanges/kraken/client.hpp"
#include "exchanges/kraken/field_schemas.hpp"
#include "exchanges/kraken/trading_controls.hpp"
#include "harness.hpp"

namespace vorn::exchanges::kraken {
namespace {

using test::kraken_sim::Harness;
using test::kraken_sim::Refusal;
using test::kraken_sim::Reply;
using test::kraken_sim::Seen;

TEST(KrakenCatalogues, RowsAsShipped) {
    const auto& table = endpoint_table();
    ASSERT_EQ(table.size(), 55u);
    std::map<std::string, int> counts;
    for (const auto& row : table.rows()) {
        ++counts[row.is_public() ? "public" : "signed"];
        ++counts[std::string(http::method_name(row.method))];
        ++counts[std::string(row.host)];
    }
    EXPECT_EQ(counts, (std::map<std::string, int>{
                          {"public", 15}, {"signed", 40}, {"GET", 30}, {"POST", 22}, {"PUT", 3}, {"futures", 31}, {"spot", 24}}));
    EXPECT_EQ(table.find("get_futures_account_log")->field("info")->choices.size(), 49u);
    EXPECT_EQ(table.find("get_futures_market_analytics")->field("analytics_type")->choices.size(), 16u);

    const auto& schemas = field_schema_table();
    ASSERT_EQ(schemas.size(), 35u);
    std::map<std::string, int> files, modes;
    for (const auto& row : schemas.rows()) {
        ++files[std::string(row.file)];
        ++modes[std::string(row.text("signing"))];
    }
    std::vector<int> per_file;
    for (const auto& [file, n] : files) per_file.push_back(n);
    EXPECT_EQ(per_file, (std::vector<int>{1, 4, 8, 4, 5, 13}));
    EXPECT_EQ(modes, (std::map<std::string, int>{{"header", 16}, {"futures", 17}, {"spot", 2}}));
}

TEST(KrakenEndpointTable, RequestsOnTheWire) {
    Harness h;
    struct Case {
        bool is_public;
        const char* name;
        Params params;
        const char* method;
        const char* path;
        const char* query;
        Params form;
    };
    const Case cases[] = {
        {true, "get_futures_market_price", {{"tradeable", "PF_XBTUSD"}, {"sort", "asc"}, {"count", "5"}}, "GET",
         "/api/history/v3/market/PF_XBTUSD/price", "sort=asc&count=5", {}},
        {false, "get_futures_execution_events", {{"product_symbol", "BTC-USD-SWAP"}, {"since", "1"}}, "GET",
         "/api/history/v3/executions", "since=1&tradeable=PF_XBTUSD", {}},
        {true, "get_futures_instrument_statuses", {{"contractType", R"(["options","all"])"}}, "GET",
         "/derivatives/api/v3/instruments/status", "contractType=options&contractType=all", {}},
        {false, "get_spot_level3_orderbook", {{"pair", "XBTUSD"}, {"depth", "0"}}, "POST", "/0/private/Level3", "",
         {{"pair", "XBTUSD"}, {"depth", "0"}}},
        {false, "edit_spot_order", {{"product_symbol", "BTC-USD-SPOT"}, {"txid", "O1"}, {"volume", "1.5"}}, "POST",
         "/0/private/EditOrder", "", {{"pair", "XBTUSD"}, {"txid", "O1"}, {"volume", "1.5"}}},
        {false, "set_futures_self_trade_strategy", {{"strategy", "REJECT_TAKER"}}, "PUT",
         "/derivatives/api/v3/self-trade-strategy", "strategy=REJECT_TAKER", {}},
        {false, "simulate_futures_portfolio",
         {{"json", R"({ "positions": [ {"instrument": "PF_XBTUSD", "size": "-1.5", "entryPrice": 0} ] })"}}, "POST",
         "/derivatives/api/v3/portfolio-margining/simulate", "",
         {{"json", R"({"positions":[{"instrument":"PF_XBTUSD","size":-1.5,"entryPrice":0}]})"}}},
        {false, "get_spot_trades_info", {{"txid", "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t"}}, "POST",
         "/0/private/QueryTrades", "", {{"txid", "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t"}}},
        {true, "get_spot_post_trade_data", {{"count", "1000"}}, "GET", "/0/public/PostTrade", "count=1000", {}},
        {false, "get_futures_account_log", {{"from", "5"}, {"to", "5"}}, "GET", "/api/history/v3/account-log",
         "from=5&to=5", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(h.refused(c.is_public ? h.pub(c.name, c.params) : h.priv(c.name, c.params)), "ok");
        const Seen s = h.last();
        EXPECT_EQ(s.method, c.method);
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(s.query, c.query);
        EXPECT_EQ(s.is_signed, !c.is_public);
        if (s.is_signed) EXPECT_TRUE(s.signature_ok);
        if (!c.form.empty()) EXPECT_EQ(test::kraken_sim::pairs_of(s.body), c.form);
    }
}

TEST(KrakenEndpointTable, RefusalsSendNothing) {
    Harness h;
    struct Case {
        bool is_public;
        const char* name;
        Params params;
        const char* error;
    };
    const Case cases[] = {
        {true, "get_futures_market_price", {{"tradeable", "PF/XBT"}}, "Kraken: invalid path identifier"},
        {true, "get_futures_market_price", {}, "Kraken: tradeable is required"},
        {true, "get_futures_market_price", {{"tradeable", "X"}, {"sort", ""}}, "Kraken: sort cannot be empty"},
        {true, "get_futures_market_price", {{"tradeable", "X"}, {"sort", "up"}}, "Kraken: invalid sort"},
        {true, "get_futures_market_price", {{"tradeable", "X"}, {"bogus", "1"}}, "unsupported Kraken parameter: bogus"},
        {false, "get_futures_execution_events", {{"product_symbol", "BTC-USD-SWAP"}, {"tradeable", "PF_XBTUSD"}},
         "Kraken: use product_symbol or native symbol, exclusively"},
        {true, "get_futures_instrument_statuses", {{"contractType", "[]"}}, "Kraken: filter arrays cannot be empty"},
        {true, "get_futures_instrument_statuses", {{"contractType", R"(["spot"])"}}, "Kraken: invalid contractType filter"},
        {true, "get_futures_instrument_statuses", {{"contractType", "options"}}, "Kraken: array filters must be JSON string arrays"},
        {false, "get_spot_level3_orderbook", {{"pair", "XBTUSD"}, {"depth", "50"}}, "Kraken: invalid depth"},
        {false, "get_futures_account_log", {{"from", "0"}}, "Kraken: invalid from integer"},
        {false, "get_futures_account_log", {{"from", "5"}, {"to", "3"}}, "Kraken: from must not exceed to"},
        {false, "get_futures_account_log", {{"since", "9"}, {"before", "3"}}, "Kraken: since must not exceed before"},
        {false, "edit_spot_order", {{"pair", "XBTUSD"}, {"txid", "A,B"}}, "Kraken: EditOrder requires one order identifier"},
        {false, "edit_spot_order", {{"pair", "XBTUSD"}, {"txid", "A"}, {"userref", "2147483648"}},
         "Kraken: userref must be an int32"},
        {false, "edit_spot_order", {{"pair", "XBTUSD"}, {"txid", "A"}, {"volume", "0"}}, "Kraken: volume must be positive"},
        {false, "edit_spot_order", {{"pair", "XBTUSD"}, {"txid", "A"}, {"volume", "1."}}, "volume: requires a JSON decimal"},
        {false, "get_spot_trades_info", {{"txid", "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u"}},
         "Kraken: txid requires 1..=20 transaction identifiers"},
        {false, "get_spot_trades_info", {{"txid", "a,,b"}}, "Kraken: txid requires 1..=20 transaction identifiers"},
        {false, "get_spot_ledger_entries", {{"id", "L1, "}}, "Kraken: id requires 1..=20 ledger identifiers"},
        {false, "request_spot_export_report", {{"report", "trades"}, {"description", "d"}, {"starttm", "5"}, {"endtm", "4"}},
         "Kraken: starttm must not exceed endtm"},
        {true, "get_spot_post_trade_data", {{"count", "1001"}}, "Kraken: count must not exceed 1000"},
        {false, "get_spot_deposit_addresses", {{"asset", "XBT"}, {"method", "Bitcoin Lightning"}},
         "Kraken: Bitcoin Lightning requires amount"},
        {false, "get_spot_deposit_addresses", {{"asset", "XBT"}, {"method", "Bitcoin Lightning"}, {"amount", "0"}},
         "Kraken: amount must be positive"},
        {false, "simulate_futures_portfolio", {{"json", "{"}}, "Kraken: portfolio must be valid JSON"},
        {false, "simulate_futures_portfolio", {{"json", R"({"positions":[],"extra":1})"}}, "extra: unknown nested field"},
        {false, "simulate_futures_portfolio",
         {{"json", R"({"positions":[{"instrument":"X","size":"1","entryPrice":"-1"}]})"}},
         "entryPrice: requires a plain decimal number"},
        {false, "set_futures_subaccount_trading_status", {{"subaccountUid", "u"}, {"tradingEnabled", "yes"}},
         "Kraken: tradingEnabled must be true or false"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(h.refused(c.is_public ? h.pub(c.name, c.params) : h.priv(c.name, c.params)), c.error) << c.name;
    }
    EXPECT_EQ(h.count(), 0u);
}

TEST(KrakenEndpointTable, AccountLogCsvComesBackAsText) {
    Harness h;
    std::string answer = "date,type\n2024-01-01,deposit\n";
    h.sim.on([&](const Seen&) { return Reply{200, answer, {{"Content-Type", "text/csv"}}}; });
    auto r = h.priv("get_futures_account_log_csv", {{"conversion_details", "true"}});
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(r->data, json::Value(answer));
    EXPECT_EQ(h.last().header("accept"), "text/csv");
    EXPECT_EQ(h.last().query, "conversion_details=true");
    answer = R"(  {"result":"error","error":"authenticationError"})";
    EXPECT_EQ(h.refused(h.priv("get_futures_account_log_csv")),
              "HTTP request failed with status 200: authenticationError");
}

TEST(KrakenFieldSchemas, FuturesAndSpotRequests) {
    Harness h;
    const std::string uid = "0f4a0ea6-2f8c-4a2c-8f6a-1d2b3c4d5e6f";
    struct Case {
        const char* name;
        Params params;
        const char* method;
        std::string path;
        const char* query;
        const char* body;
    };
    const Case cases[] = {
        {"get_open_rfqs", {}, "GET", "/derivatives/api/v3/rfqs", "", ""},
        {"get_rfq", {{"rfqUid", uid}}, "GET", "/derivatives/api/v3/rfqs/" + uid, "", ""},
        {"update_rfq_assignment_max_leverage", {{"maxLeverage", "2.50"}}, "PUT",
         "/derivatives/api/v3/rfq-assignment/max-leverage", "maxLeverage=2.50", ""},
        {"add_assignment_program",
         {{"enabled", "true"}, {"timeFrame", "ALL"}, {"acceptShort", "false"}, {"acceptLong", "true"},
          {"contractType", "perpetual"}, {"maxSize", "1.0"}},
         "POST", "/derivatives/api/v3/assignmentprogram/add", "",
         "contractType=perpetual&maxSize=1.0&acceptLong=true&acceptShort=false&timeFrame=ALL&enabled=true"},
        {"create_user_rfq", {{"json", R"({"legs":[{"tradeable":"PF_XBTUSD","size":"1.5"}]})"}}, "POST",
         "/derivatives/api/v3/rfqs/open-rfqs", "",
         "json=%7B%22legs%22%3A%5B%7B%22tradeable%22%3A%22PF_XBTUSD%22%2C%22size%22%3A1.5%7D%5D%7D"},
        {"place_rfq_offer", {{"rfqUid", uid}, {"askSide", R"([{"tradeable":"PF_XBTUSD","price":100}])"}}, "POST",
         "/derivatives/api/v3/rfqs/place-offer/" + uid, "",
         "askSide=%5B%7B%22tradeable%22%3A%22PF_XBTUSD%22%2C%22price%22%3A100%7D%5D"},
        {"cancel_rfq_offer", {{"rfqUid", uid}, {"offerUid", uid}}, "DELETE",
         "/derivatives/api/v3/rfqs/cancel-offer/" + uid, "offerUid=0f4a0ea6-2f8c-4a2c-8f6a-1d2b3c4d5e6f", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(h.refused(h.priv(c.name, c.params)), "ok");
        const Seen s = h.last();
        EXPECT_EQ(s.method, c.method);
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(s.query, c.query);
        EXPECT_EQ(s.body, c.body);
        EXPECT_TRUE(s.signature_ok);
        EXPECT_EQ(s.header("apikey"), "futures-key");
    }
    // The two spot endpoints send their fields as a JSON body with the nonce last.
    ASSERT_EQ(h.refused(h.priv("create_spot_withdrawal", {{"amount", "0.5"}, {"key", "cold"}, {"asset", "XBT"},
                                                          {"rebase_multiplier", "base"}})),
              "ok");
    const Seen w = h.last();
    EXPECT_EQ(w.path, "/0/private/Withdraw");
    EXPECT_TRUE(w.signature_ok);
    EXPECT_EQ(w.header("content-type"), "application/json");
    EXPECT_TRUE(w.body.starts_with(R"({"asset":"XBT","key":"cold","amount":"0.5","rebase_multiplier":"base","nonce":)"))
        << w.body;
}

TEST(KrakenFieldSchemas, HeaderSignedFundingRequests) {
    Harness h;
    ASSERT_EQ(h.refused(h.priv("get_funding_methods", {{"direction", "deposit"}, {"otp", "123456"},
                                                       {"asset", R"({"class":"currency","name":"BTC"})"}})),
              "ok");
    Seen s = h.last();
    EXPECT_EQ(s.method, "GET");
    EXPECT_EQ(s.path, "/funding/v1/methods/deposit");
    EXPECT_EQ(s.query, "asset%5Bclass%5D=currency&asset%5Bname%5D=BTC");
    EXPECT_TRUE(s.signature_ok);  // over the path with its query
    EXPECT_EQ(s.header("api-key"), "spot-key");
    EXPECT_EQ(s.header("api-otp"), "123456");
    EXPECT_NE(s.header("api-nonce"), "<absent>");
    EXPECT_EQ(s.header("content-type"), "<absent>");
    EXPECT_EQ(s.body, "");

    ASSERT_EQ(h.refused(h.priv("update_funding_address",
                               {{"id", "ABcdefg-hijkl-mnopqr"}, {"body", R"({"name": "cold wallet"})"}})),
              "ok");
    s = h.last();
    EXPECT_EQ(s.method, "PUT");
    EXPECT_EQ(s.path, "/funding/v1/addresses/ABcdefg-hijkl-mnopqr");
    EXPECT_EQ(s.body, R"({"name":"cold wallet"})");
    EXPECT_EQ(s.header("content-type"), "application/json");
    EXPECT_EQ(s.header("api-otp"), "<absent>");
    EXPECT_TRUE(s.signature_ok);

    ASSERT_EQ(h.refused(h.priv("get_funding_deposits",
                               {{"status", R"({"list":["pending","settled"]})"}, {"limit", "50"}})),
              "ok");
    EXPECT_EQ(h.last().query, "status%5Blist%5D=%5B%27pending%27%2C%20%27settled%27%5D&limit=50");
    EXPECT_TRUE(h.last().signature_ok);
    ASSERT_EQ(h.refused(h.priv("get_affiliate_daily_activity",
                               {{"iiban", "a,b,c,d,e,f,g,h,i,j"}, {"start_date", "2024-01-31"}, {"end_date", "2024-01-31"}})),
              "ok");
    EXPECT_EQ(h.last().query, "iiban=a%2Cb%2Cc%2Cd%2Ce%2Cf%2Cg%2Ch%2Ci%2Cj&start_date=2024-01-31&end_date=2024-01-31");

    auto futures_only = KrakenClient::with_base_urls(std::nullopt, std::nullopt, "k", "c2VjcmV0", std::chrono::seconds(5),
                                                     h.sim.base_url(), h.sim.base_url());
    auto r = http::block_on(futures_only->private_request("get_funding_networks", {}));
    EXPECT_EQ(r.error().text(), "Signed Kraken spot requests require spot_api_key and spot_api_secret.");
}

TEST(KrakenFieldSchemas, RefusalsSendNothing) {
    Harness h;
    const std::string uid = "0f4a0ea6-2f8c-4a2c-8f6a-1d2b3c4d5e6f";
    const Refusal cases[] = {
        {"get_open_rfqs", {{"x", "1"}}, "unsupported Kraken parameter: x"},
        {"get_rfq", {}, "Kraken: rfqUid is required"},
        {"get_rfq", {{"rfqUid", ""}}, "Kraken: rfqUid cannot be empty"},
        {"get_rfq", {{"rfqUid", "not-a-uuid"}}, "rfqUid: requires a UUID"},
        {"add_assignment_program",
         {{"contractType", "c"}, {"acceptLong", "True"}, {"acceptShort", "true"}, {"timeFrame", "ALL"}, {"enabled", "true"}},
         "Kraken: invalid acceptLong JSON value"},
        {"add_assignment_program",
         {{"contractType", "flex"}, {"acceptLong", "true"}, {"acceptShort", "true"}, {"timeFrame", "ALL"}, {"enabled", "true"}},
         "Kraken: flex assignment requires contract or base/quote currencies"},
        {"add_assignment_program",
         {{"contractType", "c"}, {"acceptLong", "true"}, {"acceptShort", "true"}, {"timeFrame", "ALL"}, {"enabled", "true"},
          {"baseCurrency", "XBT"}},
         "Kraken: baseCurrency and quoteCurrency are required together"},
        {"update_rfq_assignment_max_leverage", {{"maxLeverage", "0"}}, "Kraken: maxLeverage must be positive"},
        {"create_user_rfq",
         {{"json", R"({"legs":[{"tradeable":"A","size":1},{"tradeable":"A","size":2}]})"}},
         "Kraken: RFQ legs must be nonempty, unique and nonzero"},
        {"create_user_rfq", {{"json", R"({"legs":[{"tradeable":"A","size":0}]})"}},
         "Kraken: RFQ legs must be nonempty, unique and nonzero"},
        {"place_rfq_offer", {{"rfqUid", uid}, {"bid", "1"}, {"bidSide", "[]"}},
         "Kraken: supply bid/ask or per-leg bidSide/askSide exclusively"},
        {"place_rfq_offer", {{"rfqUid", uid}}, "Kraken: supply bid/ask or per-leg bidSide/askSide exclusively"},
        {"place_rfq_offer", {{"rfqUid", uid}, {"askSide", R"([{"tradeable":"A","price":"1"}])"}},
         "Kraken: side pricing requires tradeable and numeric price"},
        {"place_rfq_offer", {{"rfqUid", uid}, {"askSide", "{}"}}, "Kraken: side pricing must be a JSON array"},
        {"accept_rfq_offer", {{"rfqUid", uid}, {"bidAccepted", "1"}, {"askAccepted", "1"}},
         "Kraken: exactly one of bidAccepted or askAccepted is required"},
        {"accept_rfq_offer", {{"rfqUid", uid}}, "Kraken: exactly one of bidAccepted or askAccepted is required"},
        {"create_spot_withdrawal", {{"asset", "XBT"}, {"key", "k"}, {"amount", "0"}},
         "Kraken: amount must be a positive plain decimal string"},
        {"create_spot_withdrawal", {{"asset", "XBT"}, {"key", "k"}, {"amount", "-1"}},
         "Kraken: amount must be a positive plain decimal string"},
        {"get_affiliate_daily_activity", {}, "Kraken: history requires iiban, start_date and end_date"},
        {"get_affiliate_daily_activity", {{"activity_date", "2024-01-01"}, {"start_date", "2024-01-01"}},
         "Kraken: activity_date and history parameters are mutually exclusive"},
        {"get_affiliate_daily_activity", {{"iiban", "a,a"}, {"start_date", "2024-01-01"}, {"end_date", "2024-01-01"}},
         "Kraken: iiban requires 1..10 distinct identifiers"},
        {"get_affiliate_daily_activity",
         {{"iiban", "a,b,c,d,e,f,g,h,i,j,k"}, {"start_date", "2024-01-01"}, {"end_date", "2024-01-01"}},
         "Kraken: iiban requires 1..10 distinct identifiers"},
        {"get_affiliate_daily_activity", {{"iiban", "a,,b"}, {"start_date", "2024-01-01"}, {"end_date", "2024-01-01"}},
         "Kraken: iiban requires 1..10 distinct identifiers"},
        {"get_affiliate_daily_activity", {{"iiban", "a"}, {"start_date", "2024-02-01"}, {"end_date", "2024-01-31"}},
         "Kraken: start_date must not exceed end_date"},
        {"get_affiliate_daily_activity",
         {{"iiban", "a"}, {"start_date", "2024-01-01"}, {"end_date", "2024-01-31"}, {"all_users", "true"}},
         "Kraken: all_users is only available for daily activity"},
        {"get_funding_deposit_limits", {{"asset_class", "currency"}, {"asset", "X.Y"}}, "Kraken: invalid path identifier"},
        {"get_funding_methods", {{"direction", "deposit"}, {"asset", R"({"name":"BTC"})"}},
         "class: required nested field is missing"},
        {"update_funding_address", {{"id", "ABcdefg-hijkl-mnopqr"}, {"body", "{}"}}, "Kraken: body.name is required"},
        {"claim_funding_deposit_address", {{"body", "{}"}}, "Kraken: body.method_id is required"},
        {"get_funding_addresses", {{"limit", "0"}}, "limit: is outside the documented range"},
        {"get_funding_addresses", {{"scope", R"({"method_id":"x","network_id":"y"})"}},
         "scope: requires exactly one documented variant"},
    };
    h.expect_refusals(cases);
}

TEST(KrakenFieldSchemas, NestedQueryPairs) {
    Params pairs;
    ASSERT_TRUE(field_schemas::nested_query("status", *json::parse(R"({"list":["pending","settled"],"gone":null})"), pairs));
    ASSERT_TRUE(field_schemas::nested_query("asset", *json::parse(R"({"class":"currency","name":"BTC"})"), pairs));
    ASSERT_TRUE(field_schemas::nested_query("limit", *json::parse("50"), pairs));
    ASSERT_TRUE(field_schemas::nested_query("empty", *json::parse("[]"), pairs));
    EXPECT_EQ(pairs, (Params{{"status[list]", "['pending', 'settled']"},
                             {"asset[class]", "currency"},
                             {"asset[name]", "BTC"},
                             {"limit", "50"},
                             {"empty", "[]"}}));
    EXPECT_EQ(field_schemas::nested_query("x", *json::parse("[1]"), pairs).error().text(),
              "Kraken: query list requires strings");
}

TEST(KrakenBatch, SpotBatchesOnTheWire) {
    Harness h;
    const std::string two = R"([{"type":"buy","ordertype":"limit","volume":"1","price":"10"},)"
                            R"({"type":"sell","ordertype":"market","volume":"0","reduce_only":true}])";
    ASSERT_EQ(h.refused(h.priv("place_spot_batch_orders", {{"orders", two}, {"product_symbol", "AAPLx-USD-SPOT"},
                                                           {"validate", "false"}, {"deadline", "2024-01-01T00:00:00Z"}})),
              "ok");
    Seen s = h.last();
    EXPECT_EQ(s.path, "/0/private/AddOrderBatch");
    EXPECT_TRUE(s.signature_ok);
    EXPECT_EQ(s.header("content-type"), "application/json");
    auto body = json::parse(s.body);
    ASSERT_TRUE(body.has_value());
    const json::Object& o = body->as_object();
    ASSERT_EQ(o.size(), 6u);
    EXPECT_EQ(o.key(0), "pair");
    EXPECT_EQ(o.value(0), json::Value("AAPLxUSD"));
    EXPECT_EQ(o.value(1), *json::parse(two));  // the orders as given
    EXPECT_EQ(o.key(2), "validate");
    EXPECT_EQ(o.value(2), json::Value(false));
    EXPECT_EQ(o.key(3), "deadline");
    EXPECT_EQ(o.key(4), "asset_class");
    EXPECT_EQ(o.value(4), json::Value("tokenized_asset"));
    EXPECT_EQ(o.key(5), "nonce");

    ASSERT_EQ(h.refused(h.priv("cancel_spot_batch_orders", {{"cl_ord_ids", R"(["c1"])"}, {"orders", R"(["O1",2147483647])"}})),
              "ok");
    s = h.last();
    EXPECT_EQ(s.path, "/0/private/CancelOrderBatch");
    EXPECT_TRUE(s.signature_ok);
    EXPECT_TRUE(s.body.starts_with(R"({"orders":["O1",2147483647],"cl_ord_ids":["c1"],"nonce":)")) << s.body;
}

TEST(KrakenBatch, FuturesBatchOnTheWire) {
    Harness h;
    const std::string instructions =
        R"([{"order":"send","order_tag":"1","orderType":"lmt","product_symbol":"BTC-USD-SWAP","side":"buy",)"
        R"("size":1,"limitPrice":100.5},{"order":"cancel","order_id":"O1"}])";
    ASSERT_EQ(h.refused(h.priv("manage_futures_batch_orders", {{"orders", instructions}, {"processBefore", "t"}})), "ok");
    const Seen s = h.last();
    EXPECT_EQ(s.path, "/derivatives/api/v3/batchorder");
    EXPECT_TRUE(s.signature_ok);
    const Params form = test::kraken_sim::pairs_of(s.body);
    ASSERT_EQ(form.size(), 2u);
    EXPECT_EQ(form[0].first, "json");
    // product_symbol's place went to the last key; symbol was appended.
    EXPECT_EQ(form[0].second,
              R"({"batchOrder":[{"order":"send","order_tag":"1","orderType":"lmt","limitPrice":100.5,"side":"buy",)"
              R"("size":1,"symbol":"PF_XBTUSD"},{"order":"cancel","order_id":"O1"}]})");
    EXPECT_EQ(form[1], (std::pair<std::string, std::string>{"processBefore", "t"}));
}

std::string orders_of(int n, const char* order) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += std::string(i ? "," : "") + order;
    return out + "]";
}

TEST(KrakenBatch, RefusalsSendNothing) {
    Harness h;
    const char* limit = R"({"type":"buy","ordertype":"limit","volume":"1","price":"1"})";
    // A batch of the limit order and one more.
    const auto spot = [&](std::string order) { return std::string("[") + limit + "," + order + "]"; };
    const Refusal cases[] = {
        {"place_spot_batch_orders", {{"orders", orders_of(1, limit)}, {"product_symbol", "XBTUSD"}},
         "Kraken: batch must contain 2..=15 orders"},
        {"place_spot_batch_orders", {{"orders", orders_of(16, limit)}, {"product_symbol", "XBTUSD"}},
         "Kraken: batch must contain 2..=15 orders"},
        {"place_spot_batch_orders", {{"orders", orders_of(2, limit)}}, "missing required parameter: product_symbol"},
        {"manage_futures_batch_orders", {{"orders", "{"}},
         "Kraken: The JSON document has an improper structure: missing or superfluous commas, braces, missing keys, etc. at byte 1"},
        {"place_spot_batch_orders", {{"orders", "{"}},
         "Kraken: The JSON document has an improper structure: missing or superfluous commas, braces, missing keys, etc. at byte 1"},
        {"place_spot_batch_orders", {{"orders", "{}"}}, "Kraken: expected JSON array"},
        {"place_spot_batch_orders", {{"orders", orders_of(2, limit)}, {"product_symbol", "XBTUSD"}, {"validate", "True"}},
         "Kraken: expected boolean"},
        {"place_spot_batch_orders", {{"orders", orders_of(2, limit)}, {"product_symbol", "XBTUSD"}, {"asset_class", "forex"}},
         "Kraken: unsupported asset_class"},
        {"place_spot_batch_orders", {{"orders", orders_of(2, limit)}, {"pair", "XBTUSD"}}, "unsupported Kraken parameter: pair"},
        {"place_spot_batch_orders",
         {{"orders", spot(R"({"type":"sell","ordertype":"market","volume":"0","reduce_only":"true"})")}, {"product_symbol", "X"}},
         "Kraken: zero volume is reserved for closing margin orders"},
        {"place_spot_batch_orders",
         {{"orders", spot(R"({"type":"sell","ordertype":"market","volume":"1","reduce_only":"true"})")}, {"product_symbol", "X"}},
         "Kraken: reduce_only must be a JSON boolean"},
        {"place_spot_batch_orders",
         {{"orders", spot(R"({"type":"sell","ordertype":"market","volume":"-1"})")}, {"product_symbol", "X"}},
         "Kraken: zero volume is reserved for closing margin orders"},
        {"place_spot_batch_orders",
         {{"orders", spot(R"({"type":"buy","ordertype":"iceberg","volume":"15","price":"1","displayvol":"0.5"})")},
          {"product_symbol", "X"}},
         "Kraken: displayvol must be between volume/15 and volume"},
        {"place_spot_batch_orders",
         {{"orders", spot(R"({"type":"buy","ordertype":"iceberg","volume":"15","price":"1","displayvol":"16"})")},
          {"product_symbol", "X"}},
         "Kraken: displayvol must be between volume/15 and volume"},
        {"place_spot_batch_orders",
         {{"orders", spot(R"({"type":"buy","ordertype":"limit","volume":"1","price":"1","close[price]":"1"})")},
          {"product_symbol", "X"}},
         "Kraken: unsupported batch order field"},
        {"place_spot_batch_orders",
         {{"orders", spot(R"({"type":"buy","ordertype":"stop-loss-limit","volume":"1","price":"1"})")}, {"product_symbol", "X"}},
         "Kraken: price2 is required"},
        {"place_spot_batch_orders",
         {{"orders", spot(R"({"type":"buy","ordertype":"limit","volume":"1","price":"1","timeinforce":"GTD"})")},
          {"product_symbol", "X"}},
         "Kraken: GTD requires expiretm"},
        {"place_spot_batch_orders", {{"orders", spot(R"({"type":"BUY","ordertype":"market","volume":"1"})")}, {"product_symbol", "X"}},
         "Kraken: invalid order side"},
        {"cancel_spot_batch_orders", {{"orders", "[]"}, {"cl_ord_ids", R"(["a"])"}},
         "Kraken: explicit cancellation lists must not be empty"},
        {"cancel_spot_batch_orders", {{"orders", "[2147483648]"}},
         "Kraken: orders require txid strings or int32 userrefs; cl_ord_ids require strings"},
        {"cancel_spot_batch_orders", {{"orders", R"([""])"}},
         "Kraken: orders require txid strings or int32 userrefs; cl_ord_ids require strings"},
        {"cancel_spot_batch_orders", {{"cl_ord_ids", "[1]"}},
         "Kraken: orders require txid strings or int32 userrefs; cl_ord_ids require strings"},
        {"cancel_spot_batch_orders", {}, "Kraken: batch cancellation requires 1..=50 identifiers"},
        {"cancel_spot_batch_orders", {{"orders", orders_of(51, "\"O\"")}}, "Kraken: batch cancellation requires 1..=50 identifiers"},
        {"manage_futures_batch_orders", {{"orders", "[]"}}, "Kraken: batch requires 1..=500 instructions"},
        {"manage_futures_batch_orders", {{"orders", R"(["x"])"}}, "Kraken: batch instruction must be an object"},
        {"manage_futures_batch_orders", {{"orders", R"([{"order":"cancel","order_id":"O","product_symbol":"A","symbol":"B"}])"}},
         "Kraken: use symbol or product_symbol, exclusively"},
        {"manage_futures_batch_orders", {{"orders", R"([{"order":"cancel","order_id":"O","product_symbol":1}])"}},
         "Kraken: product_symbol must be a string"},
        {"manage_futures_batch_orders",
         {{"orders", R"([{"order":"send","order_tag":"1","orderType":"mkt","symbol":"PF_X","side":"buy","size":"1"}])"}},
         "Kraken: batch price and size fields require positive JSON numbers"},
        {"manage_futures_batch_orders",
         {{"orders", R"([{"order":"send","order_tag":"1","orderType":"stp","symbol":"PF_X","side":"buy","size":1,"stopPrice":1}])"}},
         "Kraken: conditional batch order requires stopPrice; stp also requires limitPrice"},
        {"manage_futures_batch_orders", {{"orders", R"([{"order":"edit","order_id":"O","cliOrdId":"C","size":1}])"}},
         "Kraken: provide exactly one of order_id and cliOrdId"},
        {"manage_futures_batch_orders", {{"orders", R"([{"order":"edit","order_id":"O","qtyMode":"ABSOLUTE"}])"}},
         "Kraken: edit requires at least one change"},
        {"manage_futures_batch_orders",
         {{"orders", R"([{"order":"edit","order_id":"O","trailingStopDeviationUnit":"PERCENT","trailingStopMaxDeviation":60}])"}},
         "Kraken: trailing percentage must be 0.1..=50"},
        {"manage_futures_batch_orders", {{"orders", R"([{"order":"amend"}])"}}, "Kraken: order must be send, edit or cancel"},
        {"manage_futures_batch_orders", {{"orders", R"([{"order":"cancel","order_id":"O","side":"buy"}])"}},
         "Kraken: unsupported batch instruction field"},
        {"manage_futures_batch_orders", {{"orders", R"([{"order":"cancel","order_id":" "}])"}},
         "Kraken: batch identifiers and enums must be nonempty strings"},
        {"manage_futures_batch_orders", {{"orders", R"([{"order":"cancel","order_id":"O"}])"}, {"processBefore", ""}},
         "Kraken: processBefore cannot be empty"},
    };
    h.expect_refusals(cases);
    // The bounds themselves are accepted.
    EXPECT_EQ(h.refused(h.priv("place_spot_batch_orders", {{"orders", orders_of(15, limit)}, {"product_symbol", "X"}})), "ok");
    EXPECT_EQ(h.refused(h.priv("cancel_spot_batch_orders", {{"orders", orders_of(50, "\"O\"")}})), "ok");
    EXPECT_EQ(h.refused(h.priv("manage_futures_batch_orders",
                               {{"orders", orders_of(500, R"({"order":"cancel","cliOrdId":"c"})")}})),
              "ok");
}

TEST(KrakenBatch, OrderValidatorCases) {
    using trading_controls::validate_batch_order;
    const auto check = [](const char* order) {
        auto st = validate_batch_order(*json::parse(order));
        return st ? std::string("ok") : st.error().text();
    };
    EXPECT_EQ(check(R"({"type":"sell","ordertype":"market","volume":"0","reduce_only":true})"), "ok");
    EXPECT_EQ(check(R"({"type":"sell","ordertype":"settle-position","volume":"0"})"), "ok");
    EXPECT_EQ(check(R"({"type":"buy","ordertype":"iceberg","volume":"15","price":"1","displayvol":"1"})"), "ok");
    EXPECT_EQ(check(R"({"type":"buy","ordertype":"iceberg","volume":"15","price":"1","displayvol":"15"})"), "ok");
    EXPECT_EQ(check(R"({"type":"buy","ordertype":"limit","volume":"1","price":"1","close":{}})"), "ok");
    EXPECT_EQ(check(R"({"type":"buy","ordertype":"limit","volume":"x","price":"1"})"), "Kraken: invalid volume");
    EXPECT_EQ(check(R"({"type":"buy","ordertype":"limit","volume":"1","price":"1","userref":1,"cl_ord_id":"c"})"),
              "Kraken: userref and cl_ord_id are mutually exclusive");
    EXPECT_EQ(check(R"({"type":"buy","ordertype":"limit","volume":"1"})"), "Kraken: price is required for this order type");
    EXPECT_EQ(check(R"({"type":"buy","ordertype":"limit","volume":1,"price":"1"})"),
              "Kraken: ordertype, type and volume are required strings");
    EXPECT_EQ(check("[]"), "Kraken: batch order must be an object");
    EXPECT_EQ(check(R"({"type":"buy","ordertype":"stop","volume":"1"})"), "Kraken: unsupported ordertype");
}

}  // namespace
}  // namespace vorn::exchanges::kraken
