// The Bitget endpoint table: its rows as data, the checks of a table
// request in their order, the 25 value rules with good and bad inputs and
// their exact texts, and the bodies the table builds.

#include <gtest/gtest.h>

#include <set>

#include "../support/overrides.hpp"
#include "plan_util.hpp"

namespace vorn::exchanges::bitget {
namespace {

using testing::check;

// A function-local static: the client is built on the first call and then shared by every test in
// this file.
const BitgetClient& client() {
    static const BitgetClient c = testing::public_client();
    return c;
}

// Checks the endpoint table as data and relates it to the catalogue.
TEST(BitgetEndpointTable, RowsAreUniqueAndConsistent) {
    const auto& table = endpoint_table();
    // The endpoint table holds 223 rows.
    ASSERT_EQ(table.size(), 223u);
    std::set<std::string_view> names;
    std::size_t public_rows = 0;
    for (const auto& row : table.rows()) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        // Rows use only GET or POST, and no POST row is public.
        EXPECT_TRUE(row.method == HttpMethod::Get || row.method == HttpMethod::Post) << row.name;
        if (row.method == HttpMethod::Post) EXPECT_FALSE(row.is_public()) << row.name;
        // Only POST rows may list "arrays", and every name in that list must be a field the row
        // accepts.
        if (row.method == HttpMethod::Get) EXPECT_TRUE(row.texts("arrays").empty()) << row.name;
        for (auto a : row.texts("arrays")) EXPECT_TRUE(row.accepts_name(a)) << row.name << " " << a;
        public_rows += row.is_public();
        // No name of the catalogue is repeated here.
        EXPECT_EQ(catalog_table().find(row.name), nullptr) << row.name;
    }
    // 54 of the 223 rows are public.
    EXPECT_EQ(public_rows, 54u);
    // The borrow-history row caps `limit` at 500 and its time span at 90 days. The value-rule
    // cases later send `limit` 500, which passes, and 501, which is refused.
    EXPECT_EQ(schema_requests::row_limit(*table.find("get_cross_margin_borrow_history")), 500u);
    EXPECT_EQ(schema_requests::row_days(*table.find("get_cross_margin_borrow_history")), 90u);
    // A row without a day bound returns an empty optional, not zero.
    EXPECT_FALSE(schema_requests::row_days(*table.find("get_server_time")).has_value());
}

TEST(BitgetEndpointTable, ChecksInOrderAndWhatIsSent) {
    // Each entry gives the name, the parameters, and either the expected wire line or the exact
    // refusal text. Blank values (" ") count as missing. An empty `symbol` still counts as present
    // next to `product_symbol`. The query follows the row's field order: category comes first even
    // when `product_symbol` is given first. Table rows, unlike catalogue rows, refuse `confirm` as
    // an unknown parameter.
    check(client(), {
        {"get_uta_settings", {}, "GET /api/v3/account/settings"},
        {"get_uta_fee_rate", {{"category", "SPOT"}, {"product_symbol", "BTC-USDT-SPOT"}, {"limit", "1"}},
         "unsupported parameter: limit"},
        {"get_uta_settings", {{"product_symbol", "BTCUSDT"}}, "unsupported parameter: product_symbol"},
        {"get_uta_fee_rate", {{"category", "SPOT"}, {"symbol", ""}, {"product_symbol", "BTCUSDT"}},
         "Bitget: symbol and product_symbol are mutually exclusive"},
        {"get_uta_fee_rate", {{"category", "SPOT"}}, "Bitget: product_symbol or symbol is required"},
        {"get_uta_fee_rate", {{"category", " "}, {"symbol", "BTCUSDT"}}, "Bitget: category is required"},
        {"get_uta_fee_rate", {{"product_symbol", "BTC-USDT-SPOT"}, {"category", "SPOT"}},
         "GET /api/v3/account/fee-rate?category=SPOT&symbol=BTCUSDT"},
        {"get_deposit_address", {{"coin", "BTC"}, {"chain", " "}}, "Bitget: chain is required"},
        {"set_futures_asset_mode", {{"productType", "USDT-FUTURES"}, {"assetMode", "union"}, {"confirm", "true"}},
         "unsupported parameter: confirm"},
        {"get_uta_fee_rate", {{"category", "SPOT"}, {"symbol", "BTCUSDT"}}, "GET /api/v3/account/fee-rate?category=SPOT&symbol=BTCUSDT"},
    });
    // Public rows answer only the public dispatcher.
    EXPECT_EQ(testing::show(testing::plan(client(), "get_uta_settings", {}, true)), "<unsupported>");
    // The plan of a public row is shown with a "public" prefix. The look-up is case-sensitive, so
    // "Get_server_time" is unsupported.
    EXPECT_EQ(testing::show(testing::plan(client(), "get_server_time", {}, true)), "public GET /api/v2/public/time");
    EXPECT_EQ(testing::show(testing::plan(client(), "Get_server_time", {}, true)), "<unsupported>");
}

// Grid bot rules, traced from a complete futures request that lacks only `gridType`.
TEST(BitgetEndpointTable, GridRules) {
    // Every field here is valid except that a futures category also needs `gridType`.
    // `investmentAmount` and `fundsSource` are JSON text that the body embeds as arrays.
    const Params bot{{"category", "USDT-FUTURES"}, {"symbol", "BTCUSDT"}, {"maxPrice", "200"}, {"minPrice", "100"},
                     {"gridNum", "10"}, {"gridOrderMode", "arithmetic"}, {"investmentAmount", R"([{"coin":"USDT","amount":"100"}])"},
                     {"fundsSource", R"(["spot"])"}, {"slippage", "0.1"}, {"autoTransferProfits", "yes"}};
    // As the expected bodies show, an override replaces an existing name in place (category stays
    // first) and a new name is appended at the end (`gridType` comes last).
    auto with = [&](const Params& extra) { return vorn::test::support::with_overrides(bot, extra); };
    // The validate row accepts the futures category without `gridType`, `fundsSource` or
    // `slippage`. A `minPrice` equal to `maxPrice` (200) is refused. So are "1e2", a `gridNum` of
    // 0 or -1, and an empty array or object. Grid objects with unlisted fields are refused, as is
    // an investment amount of "0" and a non-JSON `fundsSource`.
    check(client(), {
        {"uta_trade_grid_create_bot", bot, "Bitget: gridType is required for futures"},
        {"uta_trade_grid_create_bot", with({{"category", "SPOT"}}),
         R"(POST /api/v3/trade/grid/create-bot {"category":"SPOT","symbol":"BTCUSDT","maxPrice":"200","minPrice":"100","gridNum":"10","gridOrderMode":"arithmetic","investmentAmount":[{"coin":"USDT","amount":"100"}],"fundsSource":["spot"],"slippage":"0.1","autoTransferProfits":"yes"})"},
        {"uta_trade_grid_validate",
         {{"category", "USDT-FUTURES"}, {"symbol", "BTCUSDT"}, {"maxPrice", "200"}, {"minPrice", "100"}, {"gridNum", "10"},
          {"gridOrderMode", "arithmetic"}, {"investmentAmount", R"([{"coin":"USDT","amount":"100"}])"},
          {"autoTransferProfits", "yes"}},
         R"(POST /api/v3/trade/grid/validate {"category":"USDT-FUTURES","symbol":"BTCUSDT","maxPrice":"200","minPrice":"100","gridNum":"10","gridOrderMode":"arithmetic","investmentAmount":[{"coin":"USDT","amount":"100"}],"autoTransferProfits":"yes"})"},
        {"uta_trade_grid_create_bot", with({{"minPrice", "200"}, {"gridType", "long"}}), "Bitget: grid minPrice must be below maxPrice"},
        {"uta_trade_grid_create_bot", with({{"minPrice", "1e2"}}), "Bitget: grid prices and amounts must be positive decimals"},
        {"uta_trade_grid_create_bot", with({{"gridNum", "0"}}), "Bitget: gridNum must be positive"},
        {"uta_trade_grid_create_bot", with({{"gridNum", "-1"}}), "Bitget: gridNum must be positive"},
        {"uta_trade_grid_create_bot", with({{"gridOrderMode", "linear"}}), "Bitget: invalid gridOrderMode"},
        {"uta_trade_grid_create_bot", with({{"category", "SPOT"}, {"triggerParams", "[]"}}), "Bitget: grid array cannot be empty"},
        {"uta_trade_grid_create_bot", with({{"category", "SPOT"}, {"triggerParams", "{}"}}), "Bitget: grid array cannot be empty"},
        {"uta_trade_grid_create_bot", with({{"category", "SPOT"}, {"triggerParams", R"([{"price":"1"}])"}}),
         "Bitget: invalid grid object fields"},
        {"uta_trade_grid_create_bot", with({{"category", "SPOT"}, {"investmentAmount", R"([{"coin":"USDT","amount":"0"}])"}}),
         "Bitget: investment requires coin and positive decimal amount"},
        {"uta_trade_grid_create_bot", with({{"category", "SPOT"}, {"fundsSource", "spot"}}), "Bitget: expected a JSON array"},
    });
    // A leading plus sign passes the positivity check, and "+5" is sent unchanged.
    check(client(), {{"uta_trade_grid_create_bot", with({{"gridNum", "+5"}, {"gridType", "long"}}),
                      R"(POST /api/v3/trade/grid/create-bot {"category":"USDT-FUTURES","symbol":"BTCUSDT","maxPrice":"200","minPrice":"100","gridNum":"+5","gridOrderMode":"arithmetic","investmentAmount":[{"coin":"USDT","amount":"100"}],"fundsSource":["spot"],"slippage":"0.1","autoTransferProfits":"yes","gridType":"long"})"}});
}

// Each value rule, with inputs just inside and just outside its limits, and the exact texts.
TEST(BitgetEndpointTable, TheValueRules) {
    // A valid sub-API request without permissions and IP list, completed by `api`.
    const Params sub_api{{"subUid", "1"}, {"note", "n"}, {"type", "read_only"}, {"passphrase", "abcd1234"}};
    // Copies the base and appends the permissions and IP list; by default the IP list holds one
    // address.
    auto api = [&](const char* permissions, const char* ips = R"(["1.1.1.1"])") {
        Params p = sub_api;
        p.emplace_back("permissions", permissions);
        p.emplace_back("ips", ips);
        return p;
    };
    const Params range_base{{"startTime", "0"}};
    // Worked bounds: `limit` 500 passes, while 501 and 0 are refused. `endTime` 7776000000 with
    // `startTime` 0 is exactly 90 days × 86,400,000 ms, so one millisecond more is refused, as is
    // an end before the start. `pageNum` 100000 passes and 0 is refused. Eight decimal places pass
    // and nine are refused. A 51-character note and a 65-character `clientOid` are refused. Choice
    // values are case-sensitive: "spot" and "on" pass, "SPOT" and "ON" fail. "+7" passes as a
    // positive quota and is sent as given.
    check(client(), {
        // 1. rate-limit quota
        {"get_uta_rate_limit_quota", {{"category", "spot"}}, "GET /api/v3/user/rate-limit-quota?category=spot"},
        {"get_uta_rate_limit_quota", {{"category", "SPOT"}}, "Bitget: unsupported category"},
        {"uta_set_rate_limit_quota", {{"category", "futures"}, {"uids", R"(["1"])"}, {"quota", "0"}},
         "Bitget: quota must be a positive integer"},
        {"uta_set_rate_limit_quota", {{"category", "futures"}, {"uids", R"(["1"])"}, {"quota", "-3"}},
         "Bitget: quota must be a positive integer"},
        {"uta_set_rate_limit_quota", {{"category", "futures"}, {"uids", R"(["1"])"}, {"quota", "+7"}},
         R"(POST /api/v3/user/set-rate-limit-quota {"category":"futures","uids":["1"],"quota":"+7"})"},
        // 2. position move
        {"move_uta_positions", {{"fromUid", "1"}, {"toUid", "1"}, {"category", "USDT-FUTURES"}, {"positionList", "[]"}},
         "Bitget: source and target accounts must differ"},
        {"move_uta_positions", {{"fromUid", "1"}, {"toUid", "2"}, {"category", "COIN-FUTURES"}, {"positionList", "[]"}},
         "Bitget: unsupported category"},
        {"move_uta_positions",
         {{"fromUid", "1"}, {"toUid", "2"}, {"category", "USDT-FUTURES"},
          {"positionList", R"([{"symbol":"BTCUSDT","side":"buy","qty":"1","x":"1"}])"}},
         "Bitget: position requires native symbol, buy/sell side and positive decimal qty"},
        {"move_uta_positions",
         {{"fromUid", "1"}, {"toUid", "2"}, {"category", "USDT-FUTURES"},
          {"positionList", R"([{"symbol":"BTCUSDT","side":"buy","qty":"1"}])"}},
         R"(POST /api/v3/account/move-positions {"fromUid":"1","toUid":"2","category":"USDT-FUTURES","positionList":[{"symbol":"BTCUSDT","side":"buy","qty":"1"}]})"},
        // 3, 4. conversion
        {"get_classic_quoted_price", {{"fromCoin", "BTC"}, {"toCoin", "USDT"}}, "Bitget: provide exactly one conversion amount"},
        {"get_classic_quoted_price", {{"fromCoin", "BTC"}, {"toCoin", "USDT"}, {"fromCoinSize", "1"}, {"toCoinSize", "2"}},
         "Bitget: provide exactly one conversion amount"},
        {"get_classic_quoted_price", {{"fromCoin", "BTC"}, {"toCoin", "USDT"}, {"fromCoinSize", "1e3"}},
         "fromCoinSize: requires a positive plain decimal string"},
        {"convert_classic_asset",
         {{"fromCoin", "BTC"}, {"fromCoinSize", "1"}, {"cnvtPrice", "2"}, {"toCoin", "BTC"}, {"toCoinSize", "2"}, {"traceId", "t"}},
         "Bitget: conversion coins must differ"},
        // 5. unified and classic account operations
        {"uta_create_sub_api", api(R"(["uta_mgt","uta_mgt"])"), "Bitget: duplicate or unsupported permissions"},
        {"uta_create_sub_api", api(R"(["uta_mgt","uta_trade","uta_mgt"])"), "Bitget: invalid permissions list length"},
        {"uta_create_sub_api", api("uta_mgt"), "Bitget: invalid list JSON"},
        {"uta_create_sub_api", api(R"(["read"])"), "Bitget: duplicate or unsupported permissions"},
        {"uta_update_sub_api", {{"apiKey", "k"}, {"passphrase", "abcdefgh"}}, "Bitget: passphrase requires 8..32 letters and digits"},
        {"uta_update_sub_api", {{"apiKey", "k"}, {"passphrase", "abcd1234"}, {"type", "admin"}}, "Bitget: unsupported type"},
        {"uta_freeze_sub", {{"subUid", "1"}, {"operation", "lock"}}, "Bitget: unsupported operation"},
        {"classic_modify_virtual_subaccount", {{"subAccountUid", "1"}, {"permList", R"(["read"])"}, {"status", "off"}},
         "Bitget: unsupported status"},
        // 6, 7. lists
        {"classic_create_virtual_subaccount", {{"subAccountList", R"(["abcdefgh","ABCDEFG1"])"}},
         "Bitget: virtual aliases must contain eight English letters"},
        {"classic_create_virtual_subaccount", {{"subAccountList", R"(["abcdefgh",1])"}}, "Bitget: subAccountList must be a string array"},
        {"classic_create_virtual_subaccount", {{"subAccountList", R"(["abcdefgh","ABCDEFGH"])"}},
         R"(POST /api/v2/user/create-virtual-subaccount {"subAccountList":["abcdefgh","ABCDEFGH"]})"},
        // 8, 9, 10. choices
        {"set_uta_fee_deduction", {{"deduct", "ON"}}, "Bitget: unsupported deduct"},
        {"set_uta_fee_deduction", {{"deduct", "on"}}, R"(POST /api/v3/account/switch-deduct {"deduct":"on"})"},
        {"set_uta_deposit_account", {{"coin", "USDT"}, {"accountType", "spot"}}, "Bitget: unsupported accountType"},
        {"set_spot_deposit_account", {{"coin", "USDT"}, {"accountType", "usdt-futures"}},
         R"(POST /api/v2/spot/wallet/modify-deposit-account {"coin":"USDT","accountType":"usdt-futures"})"},
        // 11. unified sub-account creation
        {"create_uta_sub_account", {{"username", "Trader"}, {"accountMode", "unified"}},
         "Bitget: username must contain 1..20 lowercase letters"},
        {"create_uta_sub_account", {{"username", "trader"}, {"accountMode", "pro"}}, "Bitget: unsupported accountMode"},
        {"create_uta_sub_account", {{"username", "trader"}, {"accountMode", "unified"}, {"note", std::string(51, 'n')}},
         "Bitget: note must not exceed 50 characters"},
        // The account mode is optional.
        {"create_uta_sub_account", {{"username", "trader"}}, R"(POST /api/v3/user/create-sub {"username":"trader"})"},
        // 12, 13, 14, 15
        {"get_cross_margin_liquidation_orders", {{"type", "other"}}, "Bitget: unsupported type"},
        {"get_deposit_address", {{"coin", "BTC"}, {"size", "0.002"}}, "Bitget: Lightning size must be between 0.000001 and 0.001"},
        {"get_uta_deposit_address", {{"coin", "BTC"}, {"size", "0.002"}}, "GET /api/v3/account/deposit-address?coin=BTC&size=0.002"},
        // 16, 17. enumerations and decimals
        {"set_futures_auto_margin", {{"symbol", "BTCUSDT"}, {"autoMargin", "on"}, {"marginCoin", "USDT"}, {"holdSide", "buy"}},
         "Bitget: unsupported holdSide"},
        {"get_futures_max_open_quantity",
         {{"symbol", "BTCUSDT"}, {"productType", "USDT-FUTURES"}, {"marginCoin", "USDT"}, {"posSide", "buy"},
          {"orderType", "market"}},
         "Bitget: unsupported posSide"},
        {"get_futures_max_open_quantity",
         {{"symbol", "BTCUSDT"}, {"productType", "USDT-FUTURES"}, {"marginCoin", "USDT"}, {"posSide", "long"},
          {"orderType", "limit"}, {"openPrice", "60000"}},
         "GET /api/v2/mix/account/max-open?symbol=BTCUSDT&productType=USDT-FUTURES&marginCoin=USDT&posSide=long&"
         "orderType=limit&openPrice=60000"},
        {"set_futures_all_leverage", {{"productType", "USDT-FUTURES"}, {"leverage", "-5"}}, "leverage: requires a positive plain decimal string"},
        // 18, 19. page bounds and time range
        {"get_cross_margin_borrow_history", {{"startTime", "0"}, {"limit", "500"}},
         "GET /api/v2/margin/crossed/borrow-history?startTime=0&limit=500"},
        {"get_cross_margin_borrow_history", {{"startTime", "0"}, {"limit", "501"}}, "Bitget: limit is outside the documented range"},
        {"get_cross_margin_borrow_history", {{"startTime", "0"}, {"limit", "0"}}, "Bitget: limit is outside the documented range"},
        {"get_cross_margin_borrow_history", {{"startTime", "0"}, {"endTime", "7776000000"}},
         "GET /api/v2/margin/crossed/borrow-history?startTime=0&endTime=7776000000"},
        {"get_cross_margin_borrow_history", {{"startTime", "0"}, {"endTime", "7776000001"}},
         "Bitget: time range exceeds the documented bounds"},
        {"get_cross_margin_borrow_history", {{"startTime", "10"}, {"endTime", "9"}}, "Bitget: time range exceeds the documented bounds"},
        {"get_cross_margin_borrow_history", {{"startTime", "x"}}, "Bitget: startTime must be an unsigned integer"},
        {"get_isolated_margin_risk_rate", {{"pageNum", "0"}}, "Bitget: pageNum is outside the documented range"},
        {"get_isolated_margin_risk_rate", {{"pageNum", "100000"}}, "GET /api/v2/margin/isolated/account/risk-rate?pageNum=100000"},
        // 20, 21. prices and settings
        {"get_futures_liquidation_price",
         {{"symbol", "BTCUSDT"}, {"productType", "USDT-FUTURES"}, {"marginCoin", "USDT"}, {"posSide", "long"},
          {"orderType", "limit"}, {"openAmount", "1"}},
         "Bitget: openPrice is required"},
        {"get_futures_liquidation_price",
         {{"symbol", "BTCUSDT"}, {"productType", "USDT-FUTURES"}, {"marginCoin", "USDT"}, {"posSide", "long"},
          {"orderType", "market"}, {"openAmount", "1"}},
         "GET /api/v2/mix/account/liq-price?symbol=BTCUSDT&productType=USDT-FUTURES&marginCoin=USDT&posSide=long&"
         "orderType=market&openAmount=1"},
        {"get_uta_max_open_available", {{"category", "SPOT"}, {"symbol", "BTCUSDT"}, {"orderType", "limit"}, {"side", "buy"}},
         "Bitget: price is required"},
        {"get_uta_max_open_available",
         {{"category", "SPOT"}, {"symbol", "BTCUSDT"}, {"orderType", "market"}, {"side", "sell"}, {"size", "0.5"}},
         R"(POST /api/v3/account/max-open-available {"category":"SPOT","symbol":"BTCUSDT","orderType":"market","side":"sell","size":"0.5"})"},
        {"set_uta_collateral_type", {{"collateralType", "custom"}}, "Bitget: collateralCoins is required"},
        {"set_uta_account_mode", {{"mode", "basic"}, {"deltaSwitch", "yes"}}, "Bitget: deltaSwitch requires advanced mode"},
        {"set_uta_account_mode", {{"mode", "pro"}}, "Bitget: unsupported mode"},
        // The main account may switch a sub-account's mode, and upgrade a sub-account.
        {"set_uta_account_mode", {{"mode", "basic"}, {"targetUid", "123"}},
         R"(POST /api/v3/account/adjust-account-mode {"mode":"basic","targetUid":"123"})"},
        {"upgrade_classic_account", {{"subUid", "123"}}, R"(POST /api/v2/spot/account/upgrade {"subUid":"123"})"},
        {"get_all_trade_rates", {{"businessType", "futures"}}, "Bitget: unsupported businessType"},
        // 22, 23. transfers
        {"transfer_spot_sub_account",
         {{"fromType", "uta"}, {"toType", "spot"}, {"amount", "1"}, {"coin", "USDT"}, {"fromUserId", "1"}, {"toUserId", "2"}},
         "Bitget: unsupported fromType"},
        {"transfer_spot_sub_account",
         {{"fromType", "spot"}, {"toType", "isolated_margin"}, {"amount", "1"}, {"coin", "USDT"}, {"fromUserId", "1"},
          {"toUserId", "2"}},
         "Bitget: product_symbol or symbol is required"},
        {"transfer_uta_sub_to_master",
         {{"fromType", "p2p"}, {"toType", "spot"}, {"amount", "1"}, {"coin", "USDT"}},
         "Bitget: unsupported fromType"},
        {"transfer_uta_sub_to_master",
         {{"fromType", "uta"}, {"toType", "p2p"}, {"amount", "1"}, {"coin", "USDT"}, {"clientOid", "c-1"}},
         R"(POST /api/v3/account/sub-master-transfer {"fromType":"uta","toType":"p2p","amount":"1","coin":"USDT","clientOid":"c-1"})"},
        // The sub-account's own key moves its funds: no sub-account id goes with it.
        {"transfer_uta_sub_to_master",
         {{"fromType", "uta"}, {"toType", "p2p"}, {"amount", "1"}, {"coin", "USDT"}, {"subUid", "1"}},
         "unsupported parameter: subUid"},
        {"transfer_uta_account", {{"fromType", "uta"}, {"toType", "isolated_margin"}, {"amount", "1"}, {"coin", "USDT"}},
         "Bitget: product_symbol or symbol is required"},
        {"transfer_uta_account",
         {{"fromType", "uta"}, {"toType", "spot"}, {"amount", "1"}, {"coin", "USDT"}, {"clientOid", std::string(65, 'c')}},
         "Bitget: clientOid allows at most 64 characters"},
        {"transfer_uta_sub_account",
         {{"fromType", "isolated_margin"}, {"toType", "spot"}, {"amount", "1"}, {"coin", "USDT"}, {"fromUserId", "1"},
          {"toUserId", "2"}},
         "Bitget: unsupported fromType"},
        // 24. margin operations
        {"borrow_cross_margin_asset", {{"coin", "USDT"}, {"borrowAmount", "1.123456789"}},
         "Bitget: borrowAmount and repayAmount allow at most 8 decimal places"},
        {"borrow_cross_margin_asset", {{"coin", "USDT"}, {"borrowAmount", "1.12345678"}},
         R"(POST /api/v2/margin/crossed/account/borrow {"coin":"USDT","borrowAmount":"1.12345678"})"},
        {"place_cross_margin_order",
         {{"symbol", "BTCUSDT"}, {"orderType", "market"}, {"loanType", "normal"}, {"force", "gtc"}, {"side", "buy"}, {"baseSize", "1"}},
         "Bitget: quoteSize is required"},
        {"place_cross_margin_order",
         {{"symbol", "BTCUSDT"}, {"orderType", "market"}, {"loanType", "normal"}, {"force", "gtc"}, {"side", "sell"}, {"quoteSize", "1"}},
         "Bitget: baseSize is required"},
        {"place_isolated_margin_order",
         {{"symbol", "BTCUSDT"}, {"orderType", "limit"}, {"loanType", "normal"}, {"force", "gtc"}, {"side", "sell"}, {"baseSize", "1"}},
         "Bitget: price is required"},
        {"cancel_isolated_margin_order", {{"symbol", "BTCUSDT"}}, "Bitget: orderId or clientOid is required"},
    });
    // The final `true` sends these through the public dispatcher, as the "public" prefix on the
    // accepted plan shows. Period "1w" is refused by the ratio row but accepted by the long-short
    // row.
    check(client(),
          {
              {"get_uta_cash_dividend_records", {{"type", "due"}}, "Bitget: unsupported type"},
              {"get_uta_futures_long_short_ratio", {{"symbol", "BTCUSDT"}, {"period", "1w"}}, "Bitget: unsupported period"},
              {"get_uta_futures_long_short", {{"symbol", "BTCUSDT"}, {"period", "1w"}},
               "public GET /api/v3/market/futures-long-short?symbol=BTCUSDT&period=1w"},
              {"get_uta_risk_reserve", {{"category", "COIN-FUTURES"}}, "Bitget: marginCoin is required"},
              {"get_uta_risk_reserve", {{"category", "SPOT"}}, "Bitget: unsupported category"},
          },
          true);
}

TEST(BitgetEndpointTable, StringListsAndTheSubAccountBatch) {
    // Builds a JSON array of 101 strings "0" to "100". Only the first element has no leading
    // comma: i=0 adds "\"0\"", i=1 adds ",\"1\"".
    std::string many = "[";
    for (int i = 0; i < 101; ++i) many += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
    many += "]";
    // One valid sub-account object. Two copies make a duplicate name, and one copy forms the
    // accepted batch.
    const std::string account = R"({"subAccountName":"abcdefgh","passphrase":"abcd1234","label":"l","permList":["read"]})";
    // 101 entries exceed the 1..100 bound. Inner spaces such as " a " are kept. List entries in
    // product form become native symbols. The batch body is the bare array, not an object under
    // "accounts". A label of twenty "é" passes even though it takes 40 bytes in UTF-8, so the 20
    // limit counts characters, while the 21-character label is refused.
    check(client(), {
        {"get_cross_margin_flash_repay_result", {{"idList", many}}, "Bitget: list must contain 1 to 100 entries"},
        {"get_cross_margin_flash_repay_result", {{"idList", "abc"}}, "Bitget: expected a JSON array"},
        {"get_cross_margin_flash_repay_result", {{"idList", R"([" a "])"}},
         R"(POST /api/v2/margin/crossed/account/query-flash-repay-status {"idList":[" a "]})"},
        {"flash_repay_isolated_margin_assets", {{"symbolList", R"(["BTC-USDT-SPOT"])"}},
         R"(POST /api/v2/margin/isolated/account/flash-repay {"symbolList":["BTCUSDT"]})"},
        {"batch_create_classic_sub_accounts", {{"accounts", "[" + account + "," + account + "]"}},
         "Bitget: sub-account names must be unique eight-letter aliases"},
        {"batch_create_classic_sub_accounts",
         {{"accounts", R"([{"subAccountName":"abcdefgh","passphrase":"abcdefgh","label":"l","permList":["read"]}])"}},
         "Bitget: passphrase requires 8..32 letters and digits"},
        {"batch_create_classic_sub_accounts",
         {{"accounts", R"([{"subAccountName":"abcdefgh","passphrase":"abcd1234","label":"l"}])"}},
         "Bitget: permList must be an array"},
        {"batch_create_classic_sub_accounts",
         {{"accounts", R"([{"subAccountName":"abcdefgh","passphrase":"abcd1234","label":"l","permList":["read","read"]}])"}},
         "Bitget: duplicate or unsupported permList"},
        {"batch_create_classic_sub_accounts",
         {{"accounts", R"([{"subAccountName":"abcdefgh","passphrase":"abcd1234","label":"l","nick":"x"}])"}},
         "Bitget: unknown sub-account field"},
        {"batch_create_classic_sub_accounts",
         {{"accounts", R"([{"subAccountName":"abcdefgh","passphrase":"abcd1234","label":"ééééééééééééééééééé é","permList":["read"]}])"}},
         "Bitget: label must contain 1..20 characters"},
        {"batch_create_classic_sub_accounts", {{"accounts", "[" + account + "]"}},
         "POST /api/v2/user/batch-create-subaccount-and-apikey [" + account + "]"},
        {"batch_create_classic_sub_accounts",
         {{"accounts", R"([{"subAccountName":"abcdefgh","passphrase":"abcd1234","label":"éééééééééééééééééééé","permList":["read"]}])"}},
         R"(POST /api/v2/user/batch-create-subaccount-and-apikey [{"subAccountName":"abcdefgh","passphrase":"abcd1234","label":"éééééééééééééééééééé","permList":["read"]}])"},
    });
}

TEST(BitgetEndpointTable, RowChoicesKeepTheirPlace) {
    // A cross-margin order with its symbol and a quote size, used with different choice values
    // below.
    const Params margin{{"symbol", "BTCUSDT"}, {"quoteSize", "5"}};
    const Params liquidation{{"symbol", "BTCUSDT"}, {"productType", "USDT-FUTURES"}, {"marginCoin", "USDT"},
                             {"openAmount", "1"}};
    // Plainly appends the extra pairs to a copy of the base. Unlike `with_overrides`, it replaces
    // nothing.
    auto with = [](Params base, Params extra) {
        base.insert(base.end(), extra.begin(), extra.end());
        return base;
    };
    // Only the first failing check is reported. With orderType "market", an invalid side is
    // reported before the invalid loanType. For the liquidation price, orderType is checked before
    // posSide even though posSide comes first in the input. holdSide is checked before autoMargin.
    // Value rules such as the passphrase, username, amount and mode checks come before the
    // enumerations listed behind them.
    check(client(), {
        // The rows' choices in field order, then the enumerations that follow them in the value rules.
        {"place_cross_margin_order", with(margin, {{"orderType", "x"}, {"loanType", "x"}, {"force", "x"}, {"side", "x"}}),
         "Bitget: unsupported orderType"},
        {"place_cross_margin_order",
         with(margin, {{"orderType", "market"}, {"loanType", "x"}, {"force", "x"}, {"side", "x"}}),
         "Bitget: unsupported side"},
        {"place_cross_margin_order",
         with(margin, {{"orderType", "market"}, {"loanType", "x"}, {"force", "x"}, {"side", "buy"}}),
         "Bitget: unsupported loanType"},
        {"get_futures_liquidation_price", with(liquidation, {{"posSide", "x"}, {"orderType", "x"}}),
         "Bitget: unsupported orderType"},
        {"get_futures_liquidation_price", with(liquidation, {{"posSide", "x"}, {"orderType", "market"}}),
         "Bitget: unsupported posSide"},
        {"set_futures_auto_margin",
         {{"symbol", "BTCUSDT"}, {"autoMargin", "x"}, {"marginCoin", "USDT"}, {"holdSide", "x"}},
         "Bitget: unsupported holdSide"},
        {"set_futures_auto_margin",
         {{"symbol", "BTCUSDT"}, {"autoMargin", "x"}, {"marginCoin", "USDT"}, {"holdSide", "long"}},
         "Bitget: unsupported autoMargin"},
        // Rules that run before an enumeration keep it behind them.
        {"uta_create_sub_api",
         {{"subUid", "1"}, {"note", "n"}, {"type", "x"}, {"passphrase", "short"}, {"permissions", R"(["uta_mgt"])"},
          {"ips", R"(["1.1.1.1"])"}},
         "Bitget: passphrase requires 8..32 letters and digits"},
        {"create_uta_sub_account", {{"username", "ABC"}, {"accountMode", "x"}},
         "Bitget: username must contain 1..20 lowercase letters"},
        {"transfer_uta_account", {{"fromType", "x"}, {"toType", "spot"}, {"amount", "-1"}, {"coin", "USDT"}},
         "amount: requires a positive plain decimal string"},
        {"set_uta_account_mode", {{"mode", "x"}, {"deltaSwitch", "x"}}, "Bitget: unsupported mode"},
        {"set_uta_account_mode", {{"mode", "basic"}, {"deltaSwitch", "x"}}, "Bitget: unsupported deltaSwitch"},
        {"set_uta_account_mode", {{"mode", "basic"}, {"deltaSwitch", "yes"}}, "Bitget: deltaSwitch requires advanced mode"},
        {"get_classic_quoted_price", {{"fromCoin", "BTC"}, {"toCoin", "USDT"}, {"fromCoinSize", "1"}, {"toCoinSize", "1"}},
         "Bitget: provide exactly one conversion amount"},
    });
    // A risk reserve takes futures categories only.
    check(client(), {{"get_uta_risk_reserve", {{"category", "SPOT"}}, "Bitget: unsupported category"}}, true);
}

TEST(BitgetEndpointTable, MarginBatchEntriesFollowThePlaceOrderRow) {
    // Calls the margin-order field check directly with a complete market buy, which must pass.
    EXPECT_TRUE(schema_requests::validate_margin_order_fields(
        {{"orderType", "market"}, {"loanType", "normal"}, {"force", "gtc"}, {"side", "buy"}, {"quoteSize", "5"}, {"symbol", "BTCUSDT"}}));
    // With only orderType and symbol given, the first missing field reported is loanType.
    auto refused = schema_requests::validate_margin_order_fields({{"orderType", "market"}, {"symbol", "BTCUSDT"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "Bitget: loanType is required");
    // The row's choices come before the value rules here too.
    refused = schema_requests::validate_margin_order_fields(
        {{"orderType", "market"}, {"loanType", "x"}, {"force", "gtc"}, {"side", "hold"}, {"symbol", "BTCUSDT"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "Bitget: unsupported side");
}

}  // namespace
}  // namespace vorn::exchanges::bitget
