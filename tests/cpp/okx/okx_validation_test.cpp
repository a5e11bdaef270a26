// OKX parameter checks with their exact texts: the endpoint-table row checks
// and rules, and the hand-written families. Nothing here is sent.

#include <gtest/gtest.h>

#include <thread>

#include "exchanges/okx/client.hpp"
#include "exchanges/okx/families.hpp"
#include "exchanges/okx/rules.hpp"

namespace vorn::exchanges::okx {
namespace {

using namespace std::chrono_literals;

// Tests for the OKX client's parameter checks, which build request plans offline, compare each
// failure's exact text and kind, and show the shapes of accepted plans. One shared client, built
// once on first use, serves the table-row, schema and family tests, while the product-table test
// builds its own clients. Each case table goes through expect_checks, which takes a runner for one
// case: the endpoint-table planner, the hand-written validator, the schema validator or the family
// lookup through the private name index. The last tests cover the parameter helpers, instrument-ID
// normalisation and how a client's product table changes which exchange symbol a product symbol
// maps to.
const OkxClient& client() {
    static const OkxClient c = *OkxClient::with_base_url("k", "s", "p", "0", 5s, "https://example.invalid");
    return c;
}

// Empty text: accepted.
struct Check {
    // Operation or row name. It is also the first word of the label printed when a case fails.
    const char* name;
    // Ordered key/value pairs. Duplicate keys are kept as separate entries, so a case can test
    // repeated parameters.
    Params params;
    // Expected error text, compared exactly with error().text(). A nonempty value also requires
    // the error kind to be Message.
    const char* error;
};

// Runs each case through run and checks the result against its expected text. The label is the
// name followed by " key=value" for each pair, for example "get_greeks ccy=BTC ccy=ETH".
void expect_checks(const std::vector<Check>& cases, const std::function<Status(const Check&)>& run) {
    for (const auto& c : cases) {
        auto got = run(c);
        std::string where = std::string(c.name);
        for (const auto& [k, v] : c.params) where += " " + k + "=" + v;
        if (std::string(c.error).empty()) {
            // Gtest evaluates the streamed message only when the expectation fails, so got.error()
            // is read only when an error is present.
            EXPECT_TRUE(got.has_value()) << where << ": " << got.error().text();
        } else {
            // An ASSERT is used so that a case that was wrongly accepted returns from
            // expect_checks before the next lines read got.error(). This skips the remaining cases
            // in the table.
            ASSERT_FALSE(got.has_value()) << where;
            EXPECT_EQ(got.error().text(), c.error) << where;
            // A failing case must have the right text and also be a plain Message error; a
            // matching text with another kind still fails.
            EXPECT_EQ(got.error().kind(), VornError::Kind::Message) << where;
        }
    }
}

// Asks the shared client for an endpoint-table plan. The outer result carries a validation error,
// which is returned as is. An empty inner result means the row is not served for this public or
// private side.
Status table(const Check& c, bool is_public = false) {
    auto plan = client().table_plan(c.name, c.params, is_public);
    // The planner error is passed on through fail so expect_checks can compare its text and kind.
    if (!plan) return fail(std::move(plan.error()));
    // An accepted case must also produce a plan. Without this, a name the router does not offer
    // would return an empty inner result and pass as if it had been accepted.
    EXPECT_TRUE(plan->has_value()) << c.name;
    return {};
}

// Private rows, planned with is_public false. The cases show that a blank value such as " " counts
// as empty and that a repeated key is rejected. On the same row an empty algoId is rejected while
// an empty tpRatio is accepted. "TRUE" fails the boolean check, a bare "BTC" fails the
// currency-list check, and an empty "[]" orders array passes.
TEST(OkxTableRules, RowChecks) {
    expect_checks(
        {
            {"get_account_risk_state", {{"foo", "1"}}, "OKX: unknown, duplicate or empty parameter"},
            {"get_greeks", {{"ccy", "BTC"}, {"ccy", "ETH"}}, "OKX: unknown, duplicate or empty parameter"},
            {"get_greeks", {{"ccy", " "}}, "OKX: unknown, duplicate or empty parameter"},
            {"trading_bot_grid_amend_order_algo", {{"algoId", ""}, {"instId", "BTC-USDT"}}, "OKX: unknown, duplicate or empty parameter"},
            {"trading_bot_grid_amend_order_algo", {{"algoId", "1"}, {"instId", "BTC-USDT"}, {"tpRatio", ""}}, ""},
            {"trading_bot_grid_amend_order_algo", {{"algoId", "1"}}, "OKX: instId is required"},
            {"set_collateral_assets", {{"type", "all"}}, "missing required parameter: collateralEnabled"},
            {"set_collateral_assets", {{"type", "custom"}, {"collateralEnabled", "TRUE"}, {"ccyList", R"(["BTC"])"}},
             "OKX: boolean must be true or false"},
            {"set_collateral_assets", {{"type", "custom"}, {"collateralEnabled", "true"}, {"ccyList", "BTC"}},
             "OKX: currency list must be an array of strings"},
            {"repay_debt", {{"debtCcy", "USDT"}, {"repayCcyList", R"(["BTC","ETH"])"}}, ""},
            {"trading_bot_grid_stop_order_algo", {{"orders", "[]"}}, ""},
        },
        [](const Check& c) { return table(c); });
    // Public rows, planned with is_public true. Passing both product_symbol and instId is
    // rejected, a missing instId gets its own message, and get_index_candles does not accept
    // product_symbol.
    expect_checks(
        {
            {"get_ticker", {{"product_symbol", "BTC-USDT-SPOT"}, {"instId", "BTC-USDT"}}, "OKX: provide only one instrument parameter"},
            {"get_ticker", {}, "OKX: instId is required"},
            {"get_index_candles", {{"product_symbol", "BTC-USD"}}, "OKX: unknown, duplicate or empty parameter"},
        },
        [](const Check& c) { return table(c, true); });
    // Kind of row: public rows are not offered to the private router and back.
    EXPECT_FALSE(client().table_plan("get_ticker", {{"instId", "BTC-USDT"}}, false)->has_value());
    // get_greeks is a private row, so the public side offers nothing for it.
    EXPECT_FALSE(client().table_plan("get_greeks", {}, true)->has_value());
    // An unknown name gives an empty inner result, not an error; the outer value is dereferenced
    // directly.
    EXPECT_FALSE(client().table_plan("no_such_row", {}, false)->has_value());
    // Fixes the endpoint table's size at 218 rows, so adding or removing a row means updating this
    // count.
    EXPECT_EQ(endpoint_table().size(), 218u);
}

// Checks the JSON bodies of POST rows and the query of a public GET row.
TEST(OkxTableRules, BodiesOfPostRows) {
    auto plan = client().table_plan("set_collateral_assets",
                                    {{"ccyList", R"(["BTC","ETH"])"}, {"type", "custom"}, {"collateralEnabled", "False"}}, false);
    ASSERT_TRUE(plan.has_value() && plan->has_value());
    // The body keeps the caller's parameter order, ccyList becomes a JSON array and "False"
    // becomes false. RowChecks rejects "TRUE", so this case shows which spellings the boolean
    // check accepts.
    EXPECT_EQ((*plan)->body.dump(), R"({"ccyList":["BTC","ETH"],"type":"custom","collateralEnabled":false})");
    plan = client().table_plan("trading_bot_grid_stop_order_algo", {{"orders", R"([{"algoId":"1"}])"}}, false);
    ASSERT_TRUE(plan.has_value() && plan->has_value());
    // The orders parameter becomes the whole body as a parsed array, not a member of an object.
    EXPECT_EQ((*plan)->body.dump(), R"([{"algoId":"1"}])");
    plan = client().table_plan("trading_bot_grid_amend_order_algo",
                               {{"product_symbol", "BTC-USDT-SPOT"}, {"algoId", "1"}, {"slTriggerPx", ""}}, false);
    ASSERT_TRUE(plan.has_value() && plan->has_value());
    // product_symbol BTC-USDT-SPOT becomes instId BTC-USDT and is written after the other fields.
    // The empty slTriggerPx is kept as an empty string.
    EXPECT_EQ((*plan)->body.dump(), R"({"algoId":"1","slTriggerPx":"","instId":"BTC-USDT"})");
    plan = client().table_plan("get_ticker", {{"product_symbol", "ETH-USDT-SWAP"}}, true);
    ASSERT_TRUE(plan.has_value() && plan->has_value());
    // The public row puts its parameters in the query, with product_symbol renamed to instId. A
    // -SWAP symbol keeps its suffix, unlike the -SPOT case above.
    EXPECT_EQ((*plan)->query, (Params{{"instId", "ETH-USDT-SWAP"}}));
    // The plan keeps the public flag that was passed to table_plan.
    EXPECT_TRUE((*plan)->is_public);
}

// Calls the hand-written validator by name, without a client or plan. Examples: the limit for
// get_rfq_rfqs accepts "+100" but rejects "0", "101", "-1", " 5" and "+", while
// get_candles_history accepts up to 300. For timeOut, 0 is accepted but 9 and 121 are rejected. A
// fiat amt allows two decimals, so "10.505" fails. For amend_spread_order, newPx accepts "1e3" and
// "-2.5" but rejects "inf", and newSz must be positive.
TEST(OkxTableRules, HandWrittenRules) {
    expect_checks(
        {
            {"get_rfq_rfqs", {{"limit", "0"}}, "OKX: limit is outside the documented range"},
            {"get_rfq_rfqs", {{"limit", "101"}}, "OKX: limit is outside the documented range"},
            {"get_rfq_rfqs", {{"limit", "-1"}}, "OKX: limit is outside the documented range"},
            {"get_rfq_rfqs", {{"limit", " 5"}}, "OKX: limit is outside the documented range"},
            {"get_rfq_rfqs", {{"limit", "+"}}, "OKX: limit is outside the documented range"},
            {"get_rfq_rfqs", {{"limit", "+100"}}, ""},
            {"get_candles_history", {{"limit", "300"}}, ""},
            {"get_candles_history", {{"limit", "301"}}, "OKX: limit is outside the documented range"},
            {"set_rfq_cancel_all_after", {{"timeOut", "0"}}, ""},
            {"set_rfq_cancel_all_after", {{"timeOut", "9"}}, "OKX: timeOut must be 0 or 10..120 seconds"},
            {"set_rfq_cancel_all_after", {{"timeOut", "121"}}, "OKX: timeOut must be 0 or 10..120 seconds"},
            {"set_rfq_cancel_all_after", {{"timeOut", "abc"}}, "OKX: invalid timeOut"},
            {"set_rfq_cancel_all_after", {}, "missing required parameter: timeOut"},
            {"set_mmp_config", {{"timeInterval", "x"}}, "OKX: timeInterval must be an integer in 0..18446744073709551615"},
            {"set_mmp_config", {{"qtyLimit", "0"}}, "OKX: qtyLimit must be a positive plain decimal string"},
            {"reset_mmp", {{"instType", "SWAP"}}, "OKX: invalid instType"},
            {"reset_mmp", {{"lockInterval", "10001"}}, "OKX: lockInterval must be an integer in 0..10000"},
            {"create_fiat_withdrawal", {{"amt", "10.5"}, {"paymentMethod", "SEPA"}}, ""},
            {"create_fiat_withdrawal", {{"amt", "10.505"}}, "OKX: fiat amt supports at most two decimal places"},
            {"create_fiat_withdrawal", {{"amt", "0"}}, "OKX: amt must be a positive plain decimal string"},
            {"create_fiat_withdrawal", {}, "missing required parameter: amt"},
            {"create_fiat_withdrawal", {{"amt", "1"}, {"paymentMethod", "sepa"}}, "OKX: invalid paymentMethod"},
            {"create_withdrawal", {{"amt", "1"}, {"toAddrType", "2"}}, "OKX: toAddrType=2 requires dest=3"},
            {"create_withdrawal", {{"amt", "1"}, {"dest", "3"}, {"toAddrType", "2"}}, ""},
            {"create_withdrawal", {{"amt", "1"}, {"rcvrInfo", R"({"walletType":"exchange","exchId":" "})"}},
             "OKX: exchange wallet requires exchId"},
            {"create_withdrawal", {{"amt", "1"}, {"rcvrInfo", "5"}}, "OKX: invalid rcvrInfo.walletType"},
            {"create_withdrawal", {{"amt", "1"}, {"rcvrInfo", "{"}}, "OKX: invalid rcvrInfo"},
            {"create_rfq_quote", {{"quoteSide", "buy"}, {"expiresIn", "9"}}, "OKX: expiresIn must be 10..120 seconds"},
            {"create_rfq_quote", {{"quoteSide", "buy"}, {"legs", R"([{"side":"buy","sz":"0"}])"}},
             "OKX: leg.sz must be a positive plain decimal string"},
            {"create_rfq_quote", {{"legs", R"([{"side":"BUY","sz":"1"}])"}}, "OKX: leg.side must be buy or sell"},
            {"create_rfq_quote", {{"legs", "[]"}}, "OKX: legs must be a nonempty array"},
            {"cancel_rfq_quote", {}, "OKX: one of quoteId, clQuoteId is required"},
            {"cancel_rfq_batch_quotes", {{"quoteIds", R"(["1",2])"}}, "OKX: quote IDs must be a string array"},
            {"cancel_rfq_batch_quotes", {{"clQuoteIds", R"([" "])"}}, "OKX: quote IDs must not be empty"},
            {"set_rfq_maker_instrument_settings", {{"instType", "SPOT"}, {"data", R"([{"instFamily":"x"}])"}},
             "OKX: data item requires instId"},
            {"set_rfq_maker_instrument_settings", {{"instType", "SWAP"}, {"data", "{}"}}, "OKX: data must be an array"},
            {"get_affiliate_invitee_detail", {{"periodType", "custom"}}, "OKX: custom period is unsupported for invitee detail"},
            {"get_affiliate_links", {{"periodType", "custom"}, {"end", "1"}}, "missing required parameter: begin"},
            {"get_affiliate_links", {{"joinTimeBegin", "1"}}, "OKX: joinTimeBegin and joinTimeEnd must be provided together"},
            {"trading_bot_grid_close_position", {{"mktClose", "false"}}, "missing required parameter: sz"},
            {"trading_bot_grid_close_position", {{"mktClose", "0"}}, ""},
            {"trading_bot_signal_sub_order", {{"ordType", "limit"}}, "missing required parameter: px"},
            {"set_isolated_mode", {{"isoMode", "auto_transfers_ccy"}, {"type", "CONTRACTS"}},
             "OKX: auto_transfers_ccy only applies to MARGIN"},
            {"get_index_tickers", {}, "OKX: one of instId, product_symbol, quoteCcy is required"},
            {"get_full_orderbook", {{"sz", "5001"}}, "OKX: book depth must be 1..=5000"},
            {"get_trades_history", {{"type", "2"}, {"before", "1"}}, "OKX: before does not support timestamp pagination"},
            {"amend_spread_order", {{"ordId", "1"}, {"newPx", "1e3"}}, ""},
            {"amend_spread_order", {{"ordId", "1"}, {"newPx", "-2.5"}}, ""},
            {"amend_spread_order", {{"ordId", "1"}, {"newPx", "inf"}}, "OKX: spread price must be a finite decimal"},
            {"amend_spread_order", {{"ordId", "1"}, {"newSz", "-1"}}, "newSz: requires a positive plain decimal string"},
            {"set_collateral_assets", {{"type", "custom"}}, "missing required parameter: ccyList"},
            {"set_collateral_assets", {{"type", "all"}, {"ccyList", R"(["BTC"])"}},
             "OKX: ccyList only applies to custom collateral selection"},
            {"get_pm_position_tiers", {{"instFamily", "A,B,C,D,E"}}, ""},
            {"get_pm_position_tiers", {{"instFamily", "A,B,C,D,E,F"}}, "OKX: currency/instrument list is empty or too long"},
            {"get_pm_position_tiers", {{"instFamily", "A,,B"}}, "OKX: currency/instrument list is empty or too long"},
            {"execute_convert_trade", {{"baseCcy", "BTC"}, {"quoteCcy", "BTC"}}, "OKX: conversion currencies must differ"},
            {"execute_convert_trade", {{"baseCcy", "BTC"}, {"quoteCcy", "USDT"}, {"sz", "1"}, {"szCcy", "ETH"}},
             "OKX: amount currency must match the requested pair"},
            {"estimate_convert_quote", {{"baseCcy", "BTC"}, {"quoteCcy", "USDT"}, {"rfqSz", "1"}, {"rfqSzCcy", "USDT"}}, ""},
            {"set_risk_offset_amount", {{"clSpotInUseAmt", "-0"}}, ""},
            {"set_risk_offset_amount", {{"clSpotInUseAmt", "-1"}}, "OKX: risk offset amount must be a nonnegative decimal"},
            {"get_convert_currency_pair", {}, "OKX: conversion currencies must differ"},
            {"get_spread_order_history_archive", {{"begin", "5"}, {"end", "x"}}, "OKX: begin must not exceed end"},
            {"get_spread_order_history_archive", {{"begin", "x"}, {"end", "5"}},
             "OKX: timestamp and order IDs must be unsigned integers"},
            {"get_rfq_rfqs", {{"beginId", "12a"}}, "OKX: timestamp and order IDs must be unsigned integers"},
            {"estimate_convert_quote", {{"baseCcy", "B"}, {"quoteCcy", "Q"}, {"rfqSz", "1"}, {"rfqSzCcy", "B"}, {"clQReqId", "a-b"}},
             "OKX: client request ID must be alphanumeric and no longer than 32 characters"},
            {"set_collateral_assets", {{"type", "custom"}, {"ccyList", R"(["BTC","BTC"])"}},
             "OKX: currency list must be nonempty with distinct entries"},
            {"set_collateral_assets", {{"type", "custom"}, {"ccyList", "[]"}}, "OKX: currency list must be nonempty with distinct entries"},
            {"set_collateral_assets", {{"type", "custom"}, {"ccyList", R"(["BTC",1])"}}, "OKX: currency list must be an array of strings"},
        },
        [](const Check& c) { return schema_requests::validation::validate(c.name, c.params); });
}

// Runs the extra rules stored in each row's JSON schema, then checks how schemas and tables are
// loaded and shared.
TEST(OkxTableRules, SchemaRowRules) {
    // Finds the row by name and returns its parsed schema. The EXPECT reports a missing row or a
    // row without a schema under that name.
    auto schema = [](const char* name) {
        const Row* row = endpoint_table().find(name);
        EXPECT_TRUE(row && row_schema(*row)) << name;
        return row_schema(*row);
    };
    // Examples: the RPI depth allows 1..400, so "401" and "+" fail. idxVol accepts -0.99 and 1 but
    // rejects 0.015 (not a 0.01 step) and 1.01 (out of range). Daily module-1 history accepts
    // begin 0 to end 864000000, which is 10 days in milliseconds, and rejects one more. ANY as
    // instFamilyList is accepted only for some module and aggregation pairs. A demo increase of
    // 5000 passes but 5000.01 fails.
    expect_checks(
        {
            {"get_books_rpi", {{"sz", "400"}}, ""},
            {"get_books_rpi", {{"sz", "401"}}, "OKX: RPI depth must be 1..400"},
            {"get_books_rpi", {{"sz", "+"}}, "OKX: RPI depth must be 1..400"},
            {"simulate_positions", {{"idxVol", "-0.99"}}, ""},
            {"simulate_positions", {{"idxVol", "1"}}, ""},
            {"simulate_positions", {{"idxVol", "0.015"}}, "OKX: idxVol must be -0.99..1 in 0.01 steps"},
            {"simulate_positions", {{"idxVol", "1.01"}}, "OKX: idxVol must be -0.99..1 in 0.01 steps"},
            {"simulate_positions", {{"acctLv", "2"}}, "OKX: invalid acctLv"},
            {"simulate_positions", {{"lever", "0"}}, "lever: requires a positive plain decimal string"},
            {"simulate_positions", {{"simPos", R"([{"pos":"1","avgPx":"x"}])"}}, "OKX: simulated amounts must be finite decimal strings"},
            {"simulate_positions", {{"simPos", "[1"}}, "OKX: invalid JSON parameter"},
            {"rfq_create_rfq", {{"legs", R"([{"sz":"1","side":"buy","lmtPx":"1"},{"sz":"1","side":"sell"}])"}, {"counterparties", R"(["A"])"}},
             "OKX: lmtPx must be supplied for every RFQ leg or none"},
            {"rfq_create_rfq", {{"legs", R"([{"sz":"1","side":"buy"}])"}}, "OKX: counterparties must not be empty"},
            {"rfq_create_rfq", {{"legs", R"([{"sz":"1","side":"hold"}])"}, {"counterparties", R"(["A"])"}}, "OKX: invalid RFQ leg side"},
            {"rfq_execute_quote", {{"rfqId", "1"}, {"quoteId", "2"}}, ""},
            {"rfq_cancel_batch_rfqs", {{"rfqIds", "[]"}}, "OKX: RFQ ID list must not be empty"},
            {"move_positions", {{"fromAcct", "a"}, {"toAcct", "a"}}, "OKX: source and destination accounts must differ"},
            {"move_positions", {{"fromAcct", "a"}, {"toAcct", "b"}, {"legs", R"([{"from":{"side":"buy","sz":"0"}}])"}},
             "OKX: invalid source position side or size"},
            {"adjust_demo_balance", {{"type", "increase"}, {"adjustments", R"([{"ccy":"USDT","amt":"5000"}])"}}, ""},
            {"adjust_demo_balance", {{"type", "increase"}, {"adjustments", R"([{"ccy":"USDT","amt":"5000.01"}])"}},
             "OKX: invalid or duplicate demo adjustment"},
            {"adjust_demo_balance", {{"type", "reduce"}, {"adjustments", R"([{"ccy":"USDT","amt":"9000"}])"}}, ""},
            {"adjust_demo_balance", {{"type", "reduce"}, {"adjustments", R"([{"ccy":"ETH","amt":"1"},{"ccy":"ETH","amt":"1"}])"}},
             "OKX: invalid or duplicate demo adjustment"},
            {"adjust_demo_balance", {{"type", "reduce"}, {"adjustments", R"([{"ccy":"DOGE","amt":"1"}])"}}, "OKX: unsupported demo currency"},
            {"get_market_data_history", {{"instType", "SPOT"}, {"module", "1"}}, "missing required parameter: instIdList"},
            {"get_market_data_history", {{"module", "3"}, {"dateAggrType", "daily"}, {"instFamilyList", "ANY"}}, ""},
            {"get_market_data_history", {{"module", "3"}, {"dateAggrType", "daily"}, {"instFamilyList", "BTC-USD"}},
             "OKX: daily funding history requires instFamilyList=ANY"},
            {"get_market_data_history", {{"module", "4"}, {"dateAggrType", "daily"}, {"instFamilyList", "ANY"}},
             "OKX: ANY is not supported for this module or date aggregation"},
            {"get_market_data_history", {{"module", "1"}, {"dateAggrType", "monthly"}, {"instFamilyList", "ANY"}},
             "OKX: ANY is not supported for this module or date aggregation"},
            {"get_market_data_history",
             {{"module", "1"}, {"dateAggrType", "daily"}, {"instFamilyList", "X"}, {"begin", "0"}, {"end", "864000000"}}, ""},
            {"get_market_data_history",
             {{"module", "1"}, {"dateAggrType", "daily"}, {"instFamilyList", "X"}, {"begin", "0"}, {"end", "864000001"}},
             "OKX: daily historical data range exceeds 10 days"},
            {"get_rfq_trades", {{"beginTs", "10"}, {"endTs", "9"}}, "OKX: begin must not exceed end"},
            {"create_sub_account_api_key", {{"perm", "read_only,trade"}}, ""},
            {"create_sub_account_api_key", {{"perm", "read_only,"}}, "OKX: invalid API key permission"},
            {"create_sub_account_api_key", {{"perm", "Read_only"}}, "OKX: invalid API key permission"},
            {"get_insurance_fund", {{"instType", "SWAP"}}, "missing required parameter: instFamily"},
            {"get_insurance_fund", {{"instType", "MARGIN"}}, ""},
            {"get_asset_withdrawal_history", {{"clientId", "a_b"}}, "OKX: client IDs must contain 1..32 ASCII alphanumeric characters"},
            {"set_sub_account_transfer_out", {{"subAcct", "a,b"}}, ""},
        },
        [&](const Check& c) {
            // The additional rules need the row's parsed schema, which is passed by reference
            // after the lookup.
            return schema_requests::validation::validate_additional(c.name, c.params, *schema(c.name));
        });
    // Parsed once per process: every use of a row's schema reads the same value.
    EXPECT_EQ(schema("get_books_rpi"), row_schema(*exchange::table::exchange_table("okx", "endpoint_").find("get_books_rpi")));
    // Every schema is a JSON object: one that were not would be ignored.
    std::size_t with_schema = 0;
    // row.source is the row's raw JSON. Rows without a "schema" member are skipped.
    for (const auto& row : endpoint_table().rows()) {
        const json::Value* member = row.source->get("schema");
        if (member == nullptr) continue;
        EXPECT_TRUE(member->is_object()) << row.name;
        ++with_schema;
    }
    // At least one row must have a schema, so the check above cannot pass with nothing to check.
    EXPECT_GT(with_schema, 0u);
    // Concurrent first users of a table share one parsed value.
    const exchange::table::Table* a = nullptr;
    const exchange::table::Table* b = nullptr;
    // Two threads request the same table at the same time. Equal addresses afterwards show that
    // both got one shared instance, not two separately built tables.
    std::thread t1([&] { a = &exchange::table::exchange_table("okx", "endpoint_18"); });
    std::thread t2([&] { b = &exchange::table::exchange_table("okx", "endpoint_18"); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);
    // That shared table holds 4 rows.
    EXPECT_EQ(a->size(), 4u);
}

// The plan of a private operation that a family or a finance row serves,
// found through the private name index; nothing is sent.
Status family(const Check& c) {
    // Wraps the case's pairs in an OkxParams view, the form that finance plans and family
    // operations read.
    const OkxParams p(c.params);
    const OkxClient& cl = client();
    // Looks up the name in the private index. An entry refers either to a finance row or to a
    // hand-written family operation.
    const OkxEntry* entry = private_index().find(c.name);
    if (entry == nullptr) {
        // A missing entry is recorded as a test failure, and the function returns success so
        // expect_checks does not report a second, text-mismatch failure.
        ADD_FAILURE() << "no family serves " << c.name;
        return {};
    }
    // A row-backed entry must come from the "finance" file. Only the error from finance_plan
    // matters, and an accepted plan is dropped.
    if (entry->row != nullptr) {
        EXPECT_EQ(entry->row->file, "finance") << c.name;
        auto call = cl.finance_plan(*entry->row, p);
        if (!call) return fail(std::move(call.error()));
        return {};
    }
    if (entry->op == nullptr) {
        ADD_FAILURE() << "no family serves " << c.name;
        return {};
    }
    // A family operation plans with the client, the entry's name and the view. As with finance
    // rows, only the error is passed back.
    auto call = entry->op->plan(cl, entry->name, p);
    if (!call) return fail(std::move(call.error()));
    return {};
}

// Family cases share a base spot market order. Examples: " Sell " is accepted while "short" is
// rejected. slippagePct needs tgtCcy=base_ccy for buy and quote_ccy for sell, and at most 0.05.
// "0.0501" gets the range message while "0.05001", "5." and ".5" get the format message. An empty
// slippagePct is accepted, and on a swap it is rejected.
TEST(OkxFamilies, ChecksAndTexts) {
    // Base order fields. Each case adds only the fields it is testing.
    const Params order = {{"product_symbol", "BTC-USDT-SPOT"}, {"tdMode", "cash"}, {"ordType", "market"}, {"sz", "1"}};
    // Copies the base order and appends the extra pairs after it, so base keys come first in the
    // result.
    auto with = [&](Params extra) {
        Params p = order;
        p.insert(p.end(), extra.begin(), extra.end());
        return p;
    };
    // More examples: easy-convert limits accept 1..100, and "70000" fails the integer check rather
    // than the range check. fromCcy allows 1 to 5 nonblank strings and must not contain toCcy.
    // Algo orders accept closeFraction only as exactly "1", and that also needs reduceOnly=true in
    // net mode. The spread timeOut caps at 120 and rejects " 5". OKUSD amt must be at least 1.
    expect_checks(
        {
            // Trade and order bodies.
            {"place_order", {{"tdMode", "cash"}, {"ordType", "limit"}}, "missing required parameter: sz"},
            {"place_order", {{"tdMode", "cash"}, {"ordType", "limit"}, {"sz", "1"}}, "missing required parameter: product_symbol"},
            {"place_order", with({{"side", "short"}}), "Unknown order side: \"short\""},
            {"place_order", with({{"side", " Sell "}}), ""},
            {"place_order", with({{"side", "buy"}, {"reduceOnly", "yes"}}), "invalid boolean parameter reduceOnly: yes"},
            {"place_order", with({{"side", "buy"}, {"attachAlgoOrds", "{"}}),
             "invalid JSON parameter attachAlgoOrds: The JSON document has an improper structure: missing or "
             "superfluous commas, braces, missing keys, etc. at byte 1"},
            {"place_order", with({{"side", "buy"}, {"slippagePct", "0.01"}}), "OKX slippagePct requires tgtCcy=base_ccy for this side"},
            {"place_order", with({{"side", "sell"}, {"slippagePct", "0.01"}}), "OKX slippagePct requires tgtCcy=quote_ccy for this side"},
            {"place_order", with({{"side", "buy"}, {"slippagePct", "0.05"}, {"tgtCcy", "base_ccy"}}), ""},
            {"place_order", with({{"side", "buy"}, {"slippagePct", "0.0501"}}), "OKX slippagePct must be between 0 and 0.05 inclusive"},
            {"place_order", with({{"side", "buy"}, {"slippagePct", "0.05001"}}),
             "OKX slippagePct must be a decimal with at most four fractional digits"},
            {"place_order", with({{"side", "buy"}, {"slippagePct", "5."}}),
             "OKX slippagePct must be a decimal with at most four fractional digits"},
            {"place_order", with({{"side", "buy"}, {"slippagePct", ".5"}}),
             "OKX slippagePct must be a decimal with at most four fractional digits"},
            {"place_order", with({{"side", "buy"}, {"slippagePct", ""}}), ""},
            {"place_limit_order", {{"product_symbol", "BTC-USDT-SWAP"}, {"tdMode", "cross"}, {"sz", "1"}, {"side", "buy"},
                                   {"ordType", "market"}, {"slippagePct", "0.01"}},
             "OKX slippagePct is only supported for spot and spot-margin market orders"},
            {"place_batch_orders", {{"orders", R"([1])"}}, "each OKX batch order must be a JSON object"},
            {"place_batch_orders", {{"orders", R"({})"}}, "OKX orders must be a JSON array"},
            {"place_batch_orders", {{"orders", R"([{"slippagePct":0.01}])"}}, "OKX slippagePct must be a string"},
            {"place_batch_orders", {{"orders", R"([{"slippagePct":"0.01","instId":"A-B","ordType":"market","side":"BUY"}])"}},
             "OKX slippagePct requires side buy or sell"},
            {"cancel_batch_orders", {{"orders", "5"}}, ""},
            {"cancel_order", {}, "one of ordId, clOrdId is required"},
            {"cancel_order", {{"ordId", "1"}}, "missing required parameter: product_symbol"},
            {"amend_order", {{"ordId", "1"}},
             "one of newSz, newPx, speedBump, newPxUsd, newPxVol, attachAlgoOrds, rpiTakerAccess, rpiPxRound is required"},
            {"close_positions", {{"product_symbol", "BTC-USDT-SWAP"}}, "missing required parameter: mgnMode"},
            {"get_fills_history", {}, "missing required parameter: instType"},
            {"get_easy_convert_currencies", {{"source", "3"}}, "OKX easy convert source must be 1 or 2"},
            {"place_easy_convert", {{"fromCcy", R"(["A","B","C","D","E","F"])"}, {"toCcy", "X"}},
             "OKX easy convert fromCcy must contain 1 to 5 currency strings"},
            {"place_easy_convert", {{"fromCcy", R"(["A"," "])"}, {"toCcy", "X"}},
             "OKX easy convert fromCcy must contain 1 to 5 currency strings"},
            {"place_easy_convert", {{"fromCcy", R"({"a":"b"})"}, {"toCcy", "X"}},
             "OKX easy convert fromCcy must contain 1 to 5 currency strings"},
            {"place_easy_convert", {{"fromCcy", R"(["A","X"])"}, {"toCcy", "X"}}, "OKX easy convert toCcy must differ from fromCcy"},
            {"place_easy_convert", {{"fromCcy", R"(["A"])"}, {"toCcy", "X"}, {"source", "3"}}, "OKX easy convert source must be 1 or 2"},
            {"get_easy_convert_history", {{"limit", "0"}}, "OKX easy convert limit must be between 1 and 100"},
            {"get_easy_convert_history", {{"limit", "101"}}, "OKX easy convert limit must be between 1 and 100"},
            {"get_easy_convert_history", {{"limit", "abc"}}, "OKX easy convert limit must be an integer"},
            {"get_easy_convert_history", {{"limit", "70000"}}, "OKX easy convert limit must be an integer"},
            // Algo orders.
            {"place_algo_order", {{"foo", "1"}}, "unsupported algo parameter"},
            {"place_algo_order", {{"tag", "  "}}, "algo parameters must not be empty"},
            {"place_algo_order", {{"tdMode", "cross"}, {"side", "buy"}, {"ordType", "conditional"}},
             "exactly one of sz or closeFraction is required"},
            {"place_algo_order", {{"tdMode", "cross"}, {"side", "buy"}, {"ordType", "conditional"}, {"closeFraction", "1.0"}},
             "closeFraction must be 1 for conditional or oco orders"},
            {"place_algo_order", {{"tdMode", "cross"}, {"side", "buy"}, {"ordType", "conditional"}, {"closeFraction", "1"}},
             "closeFraction in net mode requires reduceOnly=true"},
            {"place_algo_order", {{"tdMode", "cross"}, {"side", "buy"}, {"ordType", "conditional"}, {"sz", "1"}, {"tpTriggerPx", "5"}},
             "tpTriggerPx and tpOrdPx must be provided together"},
            {"place_algo_order", {{"tdMode", "cross"}, {"side", "buy"}, {"ordType", "oco"}, {"sz", "1"}, {"tpTriggerPx", "5"}, {"tpOrdPx", "-1"}},
             "OCO requires both TP and SL"},
            {"place_algo_order", {{"tdMode", "cross"}, {"side", "buy"}, {"ordType", "conditional"}, {"sz", "1"}, {"tpOrdKind", "limit"},
                                  {"tpOrdPx", "5"}, {"product_symbol", "BTC-USDT-SWAP"}}, ""},
            {"place_algo_order", {{"tdMode", "cross"}, {"side", "buy"}, {"ordType", "trigger"}, {"sz", "1"}, {"triggerPx", "0"},
                                  {"orderPx", "-1"}, {"instId", "BTC-USDT"}}, "invalid triggerPx"},
            {"place_algo_order", {{"tdMode", "cross"}, {"side", "buy"}, {"ordType", "twap"}, {"sz", "1"}, {"pxVar", "0.02"},
                                  {"szLimit", "1"}, {"pxLimit", "1"}, {"timeInterval", "10"}, {"instId", "BTC-USDT"}},
             "pxVar must be 0.0001..=0.01"},
            {"place_algo_order", {{"tdMode", "cross"}, {"side", "buy"}, {"ordType", "move_order_stop"}, {"sz", "1"},
                                  {"callbackRatio", "0.01"}, {"cxlOnClosePos", "true"}, {"reduceOnly", "false"}, {"instId", "X-Y"}},
             "cxlOnClosePos requires reduceOnly=true"},
            {"place_algo_order", {{"tdMode", "cross"}, {"side", "buy"}, {"ordType", "chase"}, {"sz", "1"}, {"chaseVal", "0"},
                                  {"attachAlgoOrds", "{}"}, {"instId", "X-Y"}}, "attachAlgoOrds must be an array of objects"},
            {"amend_algo_order", {{"algoId", "1"}}, "at least one algo amendment is required"},
            {"amend_algo_order", {{"newSz", "1"}}, "algoId or algoClOrdId is required"},
            {"cancel_algo_orders", {{"orders", "[]"}}, "cancel_algo_orders requires 1 to 10 orders"},
            {"cancel_algo_orders", {{"orders", R"([{"algoId":"1"}])"}}, "instId is required"},
            {"cancel_algo_orders", {{"orders", R"([{"algoId":"1","sz":"2"}])"}}, "unsupported cancel algo field"},
            {"get_pending_algo_orders", {{"ordType", "oco"}, {"state", "effective"}}, "unsupported algo parameter"},
            {"get_algo_order_history", {{"ordType", "oco"}}, "state or algoId is required"},
            {"get_algo_order_history", {{"ordType", "oco"}, {"state", "effective"}, {"limit", "101"}}, "limit must be 1..=100"},
            {"get_algo_order_history", {{"ordType", "oco"}, {"state", "effective"}, {"limit", "+50"}}, ""},
            {"adjust_position_margin", {{"posSide", "net"}, {"type", "Add"}, {"amt", "1"}}, "unsupported type"},
            {"adjust_position_margin", {{"posSide", "net"}, {"type", "add"}, {"amt", "1"}}, "product_symbol or instId is required"},
            // Account, funding, sub-accounts.
            {"get_max_order_size", {{"product_symbol", "BTC-USDT-SPOT"}}, "missing required parameter: tdMode"},
            {"get_max_order_size", {{"tdMode", "cash"}}, "missing required parameter: product_symbol"},
            {"spot_manual_borrow_repay", {{"side", "Borrow"}}, "side must be borrow or repay."},
            {"set_spot_auto_repay", {}, "missing required parameter: autoRepay"},
            {"get_deposit_withdraw_status", {}, "Exactly one of wdId or txId is required."},
            {"get_deposit_withdraw_status", {{"txId", "t"}, {"to", "1"}}, "ccy, chain required when querying deposit status by txId."},
            {"get_monthly_statement", {}, "missing required parameter: month"},
            {"funds_transfer", {{"ccy", "USDT"}, {"amt", "1"}, {"from_account", "6"}}, "missing required parameter: to_account"},
            {"get_balances", {{"ccy", "[1,2]"}}, "invalid JSON parameter ccy: expected an array of strings"},
            {"get_subaccount_bills", {}, "missing required parameter: subAcct"},
            // Spread.
            {"place_spread_order", {{"sprdId", "S"}, {"side", "Buy"}}, "OKX spread side must be buy or sell"},
            {"place_spread_order", {{"sprdId", "S"}, {"side", "buy"}, {"ordType", "stop"}}, "unsupported OKX spread order type"},
            {"place_spread_order", {{"sprdId", "S"}, {"side", "buy"}, {"ordType", "limit"}, {"sz", "inf"}}, "OKX spread sz must be positive"},
            {"place_spread_order", {{"sprdId", "S"}, {"side", "buy"}, {"ordType", "limit"}, {"sz", "1"}}, "missing required parameter: px"},
            {"set_spread_cancel_all_after", {{"timeOut", "120"}}, ""},
            {"set_spread_cancel_all_after", {{"timeOut", "121"}}, "OKX spread timeOut must not exceed 120 seconds"},
            {"set_spread_cancel_all_after", {{"timeOut", " 5"}}, "OKX spread timeOut must be a nonnegative integer"},
            // Finance.
            {"subscribe_okusd", {{"amt", "0.5"}}, "OKUSD amt must be at least 1"},
            {"subscribe_okusd", {{"amt", "1"}}, "missing required parameter: clOrdId"},
            {"redeem_okusd", {{"amt", "1"}, {"redeemType", "3"}}, "redeemType must be 1 (fast) or 2 (standard)"},
            {"purchase_redeem_savings", {{"amt", "0"}, {"side", "redeem"}}, "amt must be a positive number"},
            {"purchase_redeem_savings", {{"amt", "1"}, {"side", "redeem"}}, "side must be purchase or redempt"},
            {"set_auto_earn", {{"action", "turn_on"}, {"earnType", "2"}}, "earnType must be 0 or 1"},
            {"purchase_staking", {{"productId", "1"}, {"investData", "{}"}}, "investData must be a JSON array"},
            {"borrow_flexible_loan", {{"loanData", "[]"}, {"clOrdId", "c"}, {"eMode", "yes"}}, "invalid boolean parameter eMode: yes"},
            {"adjust_flexible_loan_collateral", {{"type", "remove"}}, "type must be add or reduce"},
        },
        family);
}

// Tests parameter helpers directly, without a client.
TEST(OkxParams, HelpersAndInstrumentIds) {
    struct Fallback { const char* in; const char* out; };
    // The symbol fallback removes a -SPOT suffix, keeps -SWAP, and cuts an option symbol such as
    // BTC-USD-250328-C-100000 to its first three parts, BTC-USD-250328. Undashed names and names
    // with a trailing dash come back unchanged.
    for (const auto& c : {Fallback{"BTC-USDT-SPOT", "BTC-USDT"}, Fallback{"BTC-USDT-SWAP", "BTC-USDT-SWAP"},
                          Fallback{"BTC-USDT", "BTC-USDT"}, Fallback{"BTCUSDT", "BTCUSDT"},
                          Fallback{"BTC-USD-250328-C-100000", "BTC-USD-250328"}, Fallback{"BTC-USDT-", "BTC-USDT-"}}) {
        EXPECT_EQ(params::exchange_symbol_fallback(c.in), c.out);
    }
    // The list has two "a" entries, and csv reads the first one. A JSON array of strings is joined
    // with commas, so ["x","y"] gives "x,y". " []" with a leading space gives "", "[1,2]" fails
    // because its items are not strings, and "x,y" passes through as is.
    const Params p = {{"a", "[\"x\",\"y\"]"}, {"b", " []"}, {"c", "[1,2]"}, {"d", "x,y"}, {"e", ""}, {"a", "second"}};
    const OkxParams view(p);
    // csv returns an expected holding an optional, so two dereferences reach the string.
    EXPECT_EQ(**view.csv("a"), "x,y");
    EXPECT_EQ(**view.csv("b"), "");
    EXPECT_FALSE(view.csv("c").has_value());
    EXPECT_EQ(**view.csv("d"), "x,y");
    // An empty value is an error for json_optional, while an absent key succeeds with an empty
    // optional.
    EXPECT_FALSE(view.json_optional("e").has_value());
    EXPECT_FALSE(view.json_optional("zz")->has_value());
    // only keeps every entry whose key is listed, so both "a" pairs survive.
    EXPECT_EQ(view.only({"a"}).size(), 2u);
    // With no candidate names, the joined list is empty and the message has two spaces between
    // "of" and "is".
    EXPECT_EQ(params::require_one(p, {}).error().text(), "one of  is required");
    Params q = {{"product_symbol", "BTC-USDT-SPOT"}, {"instId", "ETH-USDT-SPOT"}};
    // Renames product_symbol to instId and removes -SPOT from both entries. The order and the
    // duplicate instId pair are kept.
    params::normalize_inst_id_query(q);
    EXPECT_EQ(q, (Params{{"instId", "BTC-USDT"}, {"instId", "ETH-USDT"}}));
    struct Tier { Params in; Params out; };
    // position tiers add instFamily only for SWAP and FUTURES ids that have a dash. BTC-USDT-SWAP
    // becomes family BTC-USDT, FUTURES BTC-USD keeps BTC-USD, and SPOT and undashed ids get no
    // family.
    for (const auto& t : {Tier{{{"instType", "SWAP"}, {"instId", "BTC-USDT-SWAP"}},
                               {{"instType", "SWAP"}, {"instId", "BTC-USDT-SWAP"}, {"instFamily", "BTC-USDT"}}},
                          Tier{{{"instType", "FUTURES"}, {"instId", "BTC-USD"}},
                               {{"instType", "FUTURES"}, {"instId", "BTC-USD"}, {"instFamily", "BTC-USD"}}},
                          Tier{{{"instType", "SPOT"}, {"instId", "BTC-USDT"}}, {{"instType", "SPOT"}, {"instId", "BTC-USDT"}}},
                          Tier{{{"instType", "SWAP"}, {"instId", "BTCUSDT"}}, {{"instType", "SWAP"}, {"instId", "BTCUSDT"}}}}) {
        Params query = t.in;
        market::normalize_position_tiers_query(query);
        EXPECT_EQ(query, t.out);
    }
    json::Value body = json::Value(json::Object{});
    // "False" is written as JSON false. "1" and "" are rejected, and the message names both the
    // key and the raw value.
    EXPECT_TRUE(params::insert_optional_bool(body, "x", "False").has_value());
    EXPECT_EQ(body.dump(), R"({"x":false})");
    EXPECT_EQ(params::insert_optional_bool(body, "y", "1").error().text(), "invalid boolean parameter y: 1");
    EXPECT_EQ(params::insert_optional_bool(body, "y", "").error().text(), "invalid boolean parameter y: ");
    // spread::positive accepts exponents, a leading plus, a leading dot and a tiny value such as
    // 1e-310. It rejects zero, negative zero, negatives, inf, nan, empty text, leading spaces and
    // repeated signs.
    for (const char* ok : {"1e-3", "1e-310", "0.5", "+.5", "+1E2"}) EXPECT_TRUE(spread::positive(ok, "sz").has_value()) << ok;
    for (const char* bad : {"0", "-0", "-1", "abc", "inf", "nan", "", "nan(1)", "+-1", "--1", " 1"}) {
        EXPECT_FALSE(spread::positive(bad, "sz").has_value()) << bad;
    }
}

}  // namespace
}  // namespace vorn::exchanges::okx

namespace vorn::exchanges::okx {
namespace {

// Builds a three-row product table. Only exchange, exchange_symbol and product_symbol are set on
// each row.
product_table::ProductTable okx_table() {
    auto row = [](const char* exchange, const char* exchange_symbol, const char* product_symbol) {
        product_table::MarketInfo m;
        m.exchange = exchange;
        m.exchange_symbol = exchange_symbol;
        m.product_symbol = product_symbol;
        return m;
    };
    // The binance row shares the product symbol BTC-USDT-SPOT, so the test can show that OKX
    // lookups only match okx rows.
    return product_table::ProductTable({row("okx", "BTC-USDT", "BTC-USDT-SPOT"), row("okx", "ETH-USD-SWAP", "ETH-USD-SWAP"),
                                        row("binance", "BTCUSDT", "BTC-USDT-SPOT")});
}

// Tests how a product table set on a client changes symbol mapping and the plans that depend on
// it.
TEST(OkxProductTable, InstrumentIdsComeFromTheTable) {
    auto with_table = *OkxClient::with_base_url("k", "s", "p", "0", 5s, "https://example.invalid");
    // The clone is taken before the table is set, so later lines can compare a client with a table
    // and one without.
    const OkxClient before = with_table.clone();
    with_table.set_product_table(okx_table());
    // With a table, BTC-USDT-SPOT maps through its okx row to BTC-USDT.
    EXPECT_EQ(*with_table.exchange_symbol("BTC-USDT-SPOT"), "BTC-USDT");
    // An undashed name comes back unchanged even with the table set.
    EXPECT_EQ(*with_table.exchange_symbol("BTCUSDT"), "BTCUSDT");
    // BTC-USDT is only an exchange symbol in the table, not a product symbol, so lookup fails. The
    // error text reports the unset product type and exchange symbol as None.
    auto missing = with_table.exchange_symbol("BTC-USDT");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text(),
              "Not exist exchange_symbol for product_symbol: BTC-USDT, exchange: okx, product_type: None, exchange_symbol: None");
    // A copy taken earlier keeps the table it had: none, so the fallback.
    EXPECT_EQ(*before.exchange_symbol("BTC-USDT"), "BTC-USDT");
    // The earlier copy has no table, so it uses the suffix fallback, and SOL-USDT-SPOT becomes
    // SOL-USDT.
    EXPECT_EQ(*before.exchange_symbol("SOL-USDT-SPOT"), "SOL-USDT");
    // With a table, a product symbol missing from it is an error; the fallback is not used.
    EXPECT_FALSE(with_table.exchange_symbol("SOL-USDT-SPOT").has_value());

    // Helpers and the table rows go through the table too.
    auto plan = with_table.table_plan("get_ticker", {{"product_symbol", "BTC-USDT-SPOT"}}, true);
    // A table row plan also maps product_symbol through the client's product table, giving instId
    // BTC-USDT.
    ASSERT_TRUE(plan.has_value() && plan->has_value());
    EXPECT_EQ((*plan)->query, (Params{{"instId", "BTC-USDT"}}));
    json::Value body(json::Object{});
    const Params by_inst_id = {{"instId", "BTC-USDT"}};
    // With only instId given, algo_inst_id returns no value.
    EXPECT_FALSE(with_table.algo_inst_id(body, OkxParams(by_inst_id)).has_value());
    const Params both = {{"instId", "X-Y"}, {"product_symbol", "ETH-USD-SWAP"}};
    // When both are given, product_symbol ETH-USD-SWAP is used instead of instId X-Y. It maps
    // through its okx row and becomes the body's only instId.
    ASSERT_TRUE(with_table.algo_inst_id(body, OkxParams(both)).has_value());
    EXPECT_EQ(body.dump(), R"({"instId":"ETH-USD-SWAP"})");
}

}  // namespace
}  // namespace vorn::exchanges::okx
