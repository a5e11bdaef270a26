// The checks of caller-built order and mass-cancel bodies, of the parameters
// of automatic order signing, and the fee-schedule reader.

#include <gtest/gtest.h>

#include "exchanges/extended/trade.hpp"

namespace vorn::exchanges::extended::trade {
namespace {

std::string outcome(const Status& s) { return s ? "ok" : s.error().text(); }

std::uint64_t now() { return *signing::now_ms(); }
constexpr std::uint64_t kDay = 86400000;

const char* kSettlement = R"({"signature":{"r":"0x1a","s":"BC"},"starkKey":"0x61c5","collateralPosition":"10002"})";

// A valid LIMIT body with one member replaced (or removed when `value` is
// empty), or added at the end.
std::string limit_body(std::string_view key = "", std::string_view value = "") {
    json::Object o;
    o.push_back("id", "1");
    o.push_back("market", "BTC-USD");
    o.push_back("type", "LIMIT");
    o.push_back("side", "BUY");
    o.push_back("qty", "0.1");
    o.push_back("price", "95000");
    o.push_back("timeInForce", "GTT");
    o.push_back("expiryEpochMillis", json::Value::from_u64(now() + kDay));
    o.push_back("fee", "0.0005");
    o.push_back("nonce", json::Value::number("42"));
    o.push_back("selfTradeProtectionLevel", "ACCOUNT");
    o.push_back("settlement", *json::parse(kSettlement));
    if (!key.empty()) {
        if (value.empty()) {
            o.erase(key);
        } else {
            o.insert_or_assign(std::string(key), *json::parse(value));
        }
    }
    return json::Value(std::move(o)).dump();
}

std::string body_check(const std::string& text, std::string chain = "SN_MAIN") {
    ExtendedSigningDomain d;
    d.chain_id = std::move(chain);
    return outcome(validate_order_body(*json::parse(text), d));
}

TEST(ExtendedOrderBody, Table) {
    const std::string tpsl_leg =
        std::string(R"({"triggerPrice":"90000","triggerPriceType":"MARK","price":"89000","priceType":"LIMIT","settlement":)") +
        kSettlement + "}";
    const std::string tpsl = R"({"id":"t","market":"BTC-USD","type":"TPSL","side":"SELL","qty":"0","timeInForce":"GTT","expiryEpochMillis":)" +
                             std::to_string(now() + kDay) +
                             R"(,"fee":"0.0005","nonce":1,"selfTradeProtectionLevel":"ACCOUNT","reduceOnly":true,"tpSlType":"POSITION","price":"0","stopLoss":)" +
                             tpsl_leg + "}";
    const auto tpsl_with = [&](std::string_view key, std::string_view value) {
        json::Value v = *json::parse(tpsl);
        if (value.empty()) {
            v.as_object().erase(key);
        } else {
            v.as_object().insert_or_assign(std::string(key), *json::parse(value));
        }
        return v.dump();
    };
    struct Case {
        std::string body;
        const char* want;
    } cases[] = {
        {limit_body(), "ok"},
        {"[]", "Extended order body must be a JSON object"},
        {R"({"clientId":"x","other":1})", "unsupported Extended JSON field: clientId"},
        {limit_body("type", R"("limit")"),
         "invalid Extended JSON field type: limit; expected one of LIMIT, MARKET, CONDITIONAL, TPSL"},
        {limit_body("id", ""), "missing required JSON field: id"},
        {limit_body("qty", "0.1"), "Extended JSON field qty must be a decimal string"},
        {limit_body("qty", R"("-1")"), "Extended parameter qty must not be negative"},
        {limit_body("nonce", "0"), "Extended JSON field nonce must be between 1 and 2147483648"},
        {limit_body("nonce", "2147483649"), "Extended JSON field nonce must be between 1 and 2147483648"},
        {limit_body("nonce", "2147483648"), "ok"},
        {limit_body("nonce", R"("42")"), "ok"},
        {limit_body("nonce", "-1"), "Extended JSON field nonce must be a non-negative integer"},
        {limit_body("fee", R"("1")"), "ok"},
        {limit_body("fee", R"("1.5")"), "Extended fee must not exceed 1"},
        {limit_body("expiryEpochMillis", std::to_string(now() + 91 * kDay)),
         "Extended expiryEpochMillis must be in the future and no more than 90 days away"},
        {limit_body("expiryEpochMillis", "1000"),
         "Extended expiryEpochMillis must be in the future and no more than 90 days away"},
        {limit_body("qty", R"("0")"), "Extended LIMIT order qty must be greater than zero"},
        // The settlement is checked before the quantity.
        {[] {
             std::string b = limit_body("qty", R"("0")");
             return b.replace(b.find("\"0x1a\""), 6, "\"0x\"");
         }(),
         "Extended JSON field settlement.signature.r must be hexadecimal"},
        {limit_body("settlement", R"({"signature":{"r":"0X1","s":"1"},"starkKey":"0x1","collateralPosition":"1"})"),
         "Extended JSON field settlement.signature.r must be hexadecimal"},
        {limit_body("settlement", R"({"signature":{"r":"ab","s":"1"},"starkKey":"0x1","collateralPosition":"1"})"), "ok"},
        {limit_body("settlement", R"({"signature":{"r":"1","s":"1"},"starkKey":"0x1","collateralPosition":"1 "})"),
         "invalid Extended JSON field settlement.collateralPosition: invalid digit found in string"},
        {limit_body("settlement", R"({"signature":{"r":"1","s":"1"},"starkKey":"0x1","collateralPosition":1})"),
         "Extended JSON field collateralPosition must be a string"},
        {limit_body("settlement", R"({"signature":{"r":"1","s":"1"},"starkKey":"0x1","collateralPosition":"1","x":1})"),
         "unsupported Extended JSON field: x"},
        {limit_body("settlement", R"({"signature":"rs","starkKey":"0x1","collateralPosition":"1"})"),
         "Extended settlement.signature must be a JSON object"},
        {limit_body("rfqStartPrice", R"("1")"), "Extended rfqStartPrice is only valid for MARKET orders"},
        {limit_body("builderFee", R"("0.001")"), "Extended builderFee and builderId must be provided together"},
        {limit_body("cancelId", "null"), "ok"},
        {limit_body("cancelId", R"("")"), "Extended JSON field cancelId must not be empty"},
        {limit_body("trigger", R"("anything")"), "ok"},  // allowed key, not used by LIMIT
        {limit_body("type", R"("MARKET")"), "Extended MARKET orders require IOC and cannot be post-only"},
        {limit_body("type", R"("CONDITIONAL")"), "missing required JSON field: trigger"},
        {tpsl, "ok"},
        {tpsl_with("reduceOnly", ""), "Extended TPSL orders must be reduce-only and cannot be post-only"},
        {tpsl_with("price", R"("1")"), "Extended TPSL price must be zero when provided"},
        {tpsl_with("qty", R"("1")"), "Extended TPSL ORDER qty must be positive and POSITION qty must be zero"},
        {tpsl_with("stopLoss", ""), "Extended TPSL orders require takeProfit or stopLoss"},
        {tpsl_with("takeProfit", "null"), "Extended takeProfit must be a JSON object"},
        {tpsl_with("takeProfit",
                   R"({"triggerPrice":"1","triggerPriceType":"MARK","price":"1","priceType":"LIMIT","settlement":{"signature":{"r":"1","s":"1"},"starkKey":"k","collateralPosition":"1"}})"),
         "Extended JSON field takeProfit.settlement.starkKey must be hexadecimal"},
    };
    for (const auto& c : cases) EXPECT_EQ(body_check(c.body), c.want) << c.body;

    // The expiry window: exactly 90 days passes on the main network; Sepolia has 28.
    EXPECT_EQ(outcome(validate_expiry(now() + 90 * kDay + 60000, "SN_MAIN")),
              "Extended expiryEpochMillis must be in the future and no more than 90 days away");
    EXPECT_EQ(outcome(validate_expiry(now() + 89 * kDay, "SN_MAIN")), "ok");
    EXPECT_EQ(body_check(limit_body("expiryEpochMillis", std::to_string(now() + 29 * kDay)), "SN_SEPOLIA"),
              "Extended expiryEpochMillis must be in the future and no more than 28 days away");
}

TEST(ExtendedOrderBody, MarketAndConditional) {
    auto market = [](std::string_view extra) {
        std::string b = limit_body("type", R"("MARKET")");
        b = b.replace(b.find("\"GTT\""), 5, "\"IOC\"");
        if (!extra.empty()) b = b.substr(0, b.size() - 1) + "," + std::string(extra) + "}";
        return b;
    };
    EXPECT_EQ(body_check(market("")), "ok");
    EXPECT_EQ(body_check(market(R"("postOnly":true)")), "Extended MARKET orders require IOC and cannot be post-only");
    EXPECT_EQ(body_check(market(R"("rfqStartPrice":"0")")), "Extended parameter rfqStartPrice must be greater than zero");
    const std::string trigger = R"({"triggerPrice":"1","triggerPriceType":"LAST","direction":"UP","executionPriceType":"MARKET"})";
    EXPECT_EQ(body_check(limit_body("type", R"("CONDITIONAL")").insert(1, std::string(R"("trigger":)") + trigger + ",")), "ok");
    EXPECT_EQ(body_check(limit_body("type", R"("CONDITIONAL")").insert(1, R"("trigger":{"triggerPrice":"0","triggerPriceType":"LAST","direction":"UP","executionPriceType":"MARKET"},)")),
              "Extended parameter trigger.triggerPrice must be greater than zero");
    EXPECT_EQ(body_check(limit_body("type", R"("CONDITIONAL")").insert(1, R"("trigger":{"triggerPrice":"1","triggerPriceType":"LAST","direction":"SIDEWAYS","executionPriceType":"MARKET"},)")),
              "invalid Extended JSON field direction: SIDEWAYS; expected one of UP, DOWN");
}

TEST(ExtendedMassCancel, Table) {
    struct Case {
        const char* body;
        const char* want;
    } cases[] = {
        {R"({"cancelAll":false})", "ok"},
        {R"({"markets":["BTC-USD"],"orderIds":[1,18446744073709551615],"externalOrderIds":["a"]})", "ok"},
        {"{}", "Extended mass cancel requires at least one field"},
        {"[]", "Extended mass cancel body must be a JSON object"},
        {R"({"all":true})", "unsupported Extended JSON field: all"},
        {R"({"cancelAll":"true"})", "Extended JSON field cancelAll must be a boolean"},
        {R"({"markets":"BTC-USD"})", "Extended JSON field markets must be an array"},
        {R"({"markets":[" "]})", "Extended JSON field markets must be a non-empty array of valid values"},
        {R"({"orderIds":[]})", "Extended JSON field orderIds must be a non-empty array of valid values"},
        {R"({"orderIds":[0]})", "Extended JSON field orderIds must be a non-empty array of valid values"},
        {R"({"orderIds":["5"]})", "Extended JSON field orderIds must be a non-empty array of valid values"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(validate_mass_cancel_body(*json::parse(c.body))), c.want) << c.body;
}

TEST(ExtendedSigningParams, Table) {
    const Params base = {{"market", "BTC-USD"}, {"side", "BUY"}, {"qty", "1"}, {"price", "10"}};
    auto with = [&](Params extra) {
        Params p = base;
        p.insert(p.end(), extra.begin(), extra.end());
        return outcome(validate_signing_params(ExtendedParams(std::move(p))));
    };
    struct Case {
        std::string got;
        const char* want;
    } cases[] = {
        {with({}), "ok"},
        {with({{"order_type", "Limit"}, {"builder_fee", "0.001"}, {"builderId", "3"}, {"nonce", "2147483648"}}), "ok"},
        {with({{"clientId", "x"}}), "unsupported Extended parameter: clientId"},
        {with({{"side", "SELL"}}), "duplicate Extended parameter: side"},
        {with({{"fee", " "}}), "Extended parameter fee must not be empty"},
        {with({{"product_symbol", "BTC-USD-PERP"}}), "specify exactly one of market or product_symbol"},
        {with({{"amount", "1"}}), "specify exactly one of qty or quantity or amount or amount_of_synthetic"},
        {with({{"fee", "0"}, {"takerFee", "0"}}), "specify at most one of fee or taker_fee or takerFee"},
        {with({{"type", "MARKET"}}), "Extended automatic order signing currently supports LIMIT orders only"},
        {with({{"postOnly", "yes"}}), "invalid Extended boolean postOnly: yes"},
        {with({{"time_in_force", "gtt"}}), "unsupported Extended time_in_force: gtt"},
        {with({{"expire_time_ms", "0"}}), "Extended parameter expire_time_ms must be between 1 and 18446744073709551615"},
        {with({{"nonce", "2147483649"}}), "Extended parameter nonce must be between 1 and 2147483648"},
        {with({{"fee", "1.01"}}), "Extended fee must not exceed 1"},
        {with({{"selfTradeProtectionLevel", "account"}}), "unsupported Extended self trade protection level: account"},
        {with({{"builderFee", "2"}, {"builder_id", "1"}}), "Extended builderFee must not exceed 1"},
        {with({{"builder_id", "0"}, {"builder_fee", "0"}}), "Extended parameter builder_id must be between 1 and 18446744073709551615"},
        {with({{"builder_fee", "0.1"}}), "Extended builderFee and builderId must be provided together"},
        {outcome(validate_signing_params(ExtendedParams({{"market", "BTC-USD"}, {"qty", "1"}, {"price", "1"}}))),
         "missing required parameter: side"},
        {outcome(validate_signing_params(ExtendedParams({{"market", "BTC-USD"}, {"side", "BUY"}, {"qty", "1"}}))),
         "missing required parameter: price"},
        {outcome(validate_signing_params(
             ExtendedParams({{"market", "BTC-USD"}, {"side", "BUY"}, {"quantity", "0"}, {"price", "1"}}))),
         "Extended parameter qty must be greater than zero"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ExtendedFeeSchedule, FirstEntryOfTheMarketDecides) {
    const json::Value fees = *json::parse(
        R"({"status":"OK","data":[{"market":"ETH-USD","makerFeeRate":"0.0001","takerFeeRate":"0.0004"},
                                  {"market":"BTC-USD","makerFeeRate":"0.0000","takerFeeRate":"0.00025"},
                                  {"market":"BTC-USD","makerFeeRate":"0.1","takerFeeRate":"0.1"},
                                  {"market":"SOL-USD","takerFeeRate":"0.0005"},
                                  {"market":"SOL-USD","makerFeeRate":"0.0002"}]})");
    EXPECT_EQ(*fee_from_response(fees, "BTC-USD", false), "0.00025");
    EXPECT_EQ(*fee_from_response(fees, "BTC-USD", true), "0.0000");
    auto missing = fee_from_response(fees, "SOL-USD", true);
    EXPECT_EQ(missing.error().kind(), VornError::Kind::Decode);
    EXPECT_EQ(missing.error().text(), "Extended get_fees response did not contain a fee rate for SOL-USD");
    EXPECT_EQ(fee_from_response(fees, "XRP-USD", false).error().text(),
              "Extended get_fees response did not contain a fee rate for XRP-USD");
    EXPECT_EQ(fee_from_response(*json::parse(R"({"data":{}})"), "BTC-USD", false).error().text(),
              "Extended get_fees response did not contain data");
}

}  // namespace
}  // namespace vorn::exchanges::extended::trade
