// Extended order signing against the exchange's own SDK: whole LIMIT order
// bodies, settlement signatures and message hashes made by
// x10-python-trading-starknet (tests/vectors/extended_orders.json, by
// tests/vectors/tools/make_extended_vectors.py); then the builder's amounts,
// defaults and refusals, the market readers and the order-hash fields.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "exchanges/extended/signing.hpp"
#include "json/value.hpp"
#include "../support/vectors.hpp"

namespace vorn::exchanges::extended::signing {
namespace {

// Parsed once, on the first call, through a function-local static, so every test and every loop
// iteration shares one tree instead of rereading the file.
const json::Value& vectors() {
    static const json::Value v = vorn::test::support::read_json_vectors("extended_orders.json");
    return v;
}

// The fields are read in the order private key, public key, vault number; each dereference
// requires the field to exist in the fixture and the vault number to read as a u64.
ExtendedSigningCredentials account() {
    const json::Value& a = *vectors().get("account");
    return {a.get("stark_private_key")->as_string(), a.get("stark_public_key")->as_string(),
            *a.get("vault_number")->as_u64()};
}

// Dereferences the result of ExtendedMarket::read, so every record under "markets" in the fixture
// must have a complete l2Config.
ExtendedMarket market(std::string_view name) {
    return *ExtendedMarket::read(*vectors().get("markets")->get(name));
}

// Only the chain id is set; every other field keeps ExtendedSigningDomain's defaults, so the
// vector cases can differ from each other only by chain.
ExtendedSigningDomain domain(std::string chain = "SN_MAIN") {
    ExtendedSigningDomain d;
    d.chain_id = std::move(chain);
    return d;
}

// The clock the builder reads in these tests.
std::uint64_t g_now = 1767225600000;  // the fixtures' clock, 2026-01-01T00:00:00Z
// Returns the mutable global rather than a constant so each test or vector case can move the
// clock. Tests assign g_now before building because an earlier test may have left it at a
// different value.
Result<std::uint64_t> fixed_clock() { return g_now; }

// Pairs are appended in the given order, so a repeated key stays as two separate entries; which
// one ExtendedParams uses is up to that class.
ExtendedParams params(std::initializer_list<std::pair<const char*, std::string>> pairs) {
    Params out;
    for (const auto& [k, v] : pairs) out.emplace_back(k, v);
    return ExtendedParams(std::move(out));
}

// Collapses a result to a single string ("ok" on success) so one EXPECT_EQ can cover both accepted
// and refused cases in a table.
std::string error_of(const Result<ExtendedSignedOrder>& r) { return r ? std::string("ok") : r.error().text(); }

// The body is compared through dump(), so key order and number formatting must match the generated
// vectors, not only the values.
TEST(ExtendedSignedOrder, EqualsTheExchangeSdk) {
    for (const json::Value& c : vectors().get("cases")->as_array()) {
        const std::string name = c.get("name")->as_string();
        Params pairs;
        for (const json::Value& p : c.get("params")->as_array()) {
            // Each params entry is a two-element array of key and value strings.
            pairs.emplace_back(p.as_array()[0].as_string(), p.as_array()[1].as_string());
        }
        // Moves the clock to the vector's own time, because the default expiry is derived from the
        // clock and enters both the body and the hash.
        g_now = *c.get("now_ms")->as_u64();
        auto order = build_signed_order(ExtendedParams(pairs), market(c.get("market")->as_string()), account(),
                                        domain(c.get("chain_id")->as_string()), fixed_clock);
        ASSERT_TRUE(order) << name << ": " << order.error().text();
        EXPECT_EQ(order->body.dump(), c.get("body")->dump()) << name;
        EXPECT_EQ(order->message_hash.to_hex(), c.get("order_hash")->as_string()) << name;
        // The only RFQ market in the vectors is expected to be XAU-USD; every other market must
        // build with is_rfq false.
        EXPECT_EQ(order->is_rfq, c.get("market")->as_string() == "XAU-USD") << name;
    }
}

TEST(ExtendedSignedOrder, AmountsAndDefaults) {
    // Resets the clock, because the vector test leaves g_now at its last case's now_ms.
    g_now = 1767225600000;
    struct Case {
        ExtendedParams params;
        const char* synthetic;
        const char* collateral;
        const char* fee;
    } cases[] = {
        // 0.001 x 95000.5 at 10^6: exact both ways, signs swapped.
        {params({{"side", "buy"}, {"qty", "0.001"}, {"price", "95000.5"}, {"fee", "0"}}), "1000", "-95000500", "0"},
        {params({{"side", "SELL"}, {"qty", "0.001"}, {"price", "95000.5"}, {"fee", "0"}}), "-1000", "95000500", "0"},
        // 0.0000015 at 10^6 is 1.5 units: up for a buy, truncated for a sell.
        {params({{"side", "BUY"}, {"quantity", "0.0000015"}, {"price", "1"}, {"fee", "0"}}), "2", "-2", "0"},
        {params({{"side", "SELL"}, {"amount", "0.0000015"}, {"price", "1"}, {"fee", "0"}}), "-1", "1", "0"},
        // fee 0.0005 + builder 0.0001 on 95.0005 is 57000.3 units: up.
        {params({{"side", "BUY"}, {"qty", "0.001"}, {"price", "95000.5"}, {"takerFee", "0.0005"},
                 {"builderFee", "0.0001"}, {"builderId", "5"}}),
         "1000", "-95000500", "57001"},
        // A fee below one unit is still one unit.
        {params({{"side", "SELL"}, {"qty", "0.000001"}, {"price", "1"}, {"fee", "0.0001"}}), "-1", "1", "1"},
    };
    // Worked example for the builder-fee case: collateral 0.001 × 95000.5 = 95.0005, fee rate
    // 0.0005 + 0.0001 = 0.0006, giving 0.0570003, or 57000.3 units at 10^6, which rounds up to
    // 57001. A buy carries a positive synthetic amount and a negative collateral amount; a sell
    // carries the reverse.
    for (auto& c : cases) {
        auto order = build_signed_order(c.params, market("BTC-USD"), account(), domain(), fixed_clock);
        ASSERT_TRUE(order) << order.error().text();
        const json::Value& amounts = *order->body.get("debuggingAmounts");
        // In the 0.0000015 cases, the buy's synthetic 1.5 units becomes 2 and its collateral
        // becomes -2. The sell's amounts become -1 and 1, so the rounding depends on the side as
        // well as the value.
        EXPECT_EQ(amounts.get("syntheticAmount")->as_string(), c.synthetic);
        EXPECT_EQ(amounts.get("collateralAmount")->as_string(), c.collateral);
        EXPECT_EQ(amounts.get("feeAmount")->as_string(), c.fee);
    }

    // Defaults: one hour of expiry, a random nonce in 1 .. 2^31 - 1, the
    // hash as id, GTT, ACCOUNT, not post-only or reduce-only; texts normalised.
    auto order = build_signed_order(params({{"side", "buy"}, {"qty", "0.0100"}, {"price", "1e3"}, {"fee", "0.00050"}}),
                                    market("BTC-USD"), account(), domain(), fixed_clock);
    // Texts are normalised: qty "0.0100" becomes "0.01", price "1e3" becomes "1000", fee "0.00050"
    // becomes "0.0005" and side "buy" becomes "BUY".
    ASSERT_TRUE(order) << order.error().text();
    const json::Value& body = order->body;
    // With no expiry given, it is the clock plus 3,600,000 ms: 1767225600000 + 3600000 =
    // 1767229200000.
    EXPECT_EQ(*body.get("expiryEpochMillis")->as_u64(), g_now + 3600000);
    // The nonce travels as a decimal string. Because it is random, only its bounds can be checked.
    const std::uint64_t nonce = std::stoull(body.get("nonce")->as_string());
    EXPECT_GE(nonce, 1u);
    EXPECT_LT(nonce, 2147483648u);
    // The body's id carries the message hash in decimal, while the signing response at the end of
    // this test carries the same hash in hexadecimal.
    EXPECT_EQ(body.get("id")->as_string(), order->message_hash.to_decimal());
    EXPECT_EQ(body.get("qty")->as_string(), "0.01");
    EXPECT_EQ(body.get("price")->as_string(), "1000");
    EXPECT_EQ(body.get("fee")->as_string(), "0.0005");
    EXPECT_EQ(body.get("side")->as_string(), "BUY");
    EXPECT_EQ(body.get("timeInForce")->as_string(), "GTT");
    EXPECT_EQ(body.get("selfTradeProtectionLevel")->as_string(), "ACCOUNT");
    EXPECT_FALSE(body.get("postOnly")->as_bool());
    EXPECT_FALSE(body.get("reduceOnly")->as_bool());
    // 10002 is also the position_id the expiration test uses when it rebuilds a hash by hand.
    EXPECT_EQ(body.get("settlement")->get("collateralPosition")->as_string(), "10002");
    // Without a builder fee and builder id, the key is left out of the body entirely rather than
    // written as zero.
    EXPECT_FALSE(body.get("builderFee"));
    // The response of signing without placing: the same hash in hexadecimal.
    auto response = signed_order_response(order->body, order->message_hash);
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.headers.empty());
    // Key order of the data object is part of the contract: "order" must come first.
    EXPECT_EQ(response.data.as_object().key(0), "order");
    EXPECT_EQ(response.data.get("orderHash")->as_string(), order->message_hash.to_hex());
}

// Instead of using vectors, this test rebuilds the expected hash with order_message_hash. The
// settlement expiration must equal ceil(expiry_ms / 1000) plus 1,209,600 seconds (14 days), so a
// single extra millisecond moves it by one whole second.
TEST(ExtendedSignedOrder, SettlementExpirationRoundsSecondsUp) {
    // E = k*1000 gives k + 14 days; E = k*1000 + 1 gives k + 1 + 14 days: the
    // two orders then differ exactly as orders whose expirations differ.
    g_now = 1767225600000;
    // k is 1767225600 + 3600, the fixed clock's second plus one hour.
    const std::uint64_t k = 1767229200;
    auto at = [&](std::uint64_t expiry_ms) {
        // The nonce is fixed at 5 so that it can equal the salt in the hand-built message.
        return build_signed_order(params({{"side", "BUY"}, {"qty", "1"}, {"price", "1"}, {"fee", "0"}, {"nonce", "5"},
                                          {"expiry_epoch_millis", std::to_string(expiry_ms)}}),
                                  market("BTC-USD"), account(), domain(), fixed_clock);
    };
    // Mirrors a buy of qty 1 at price 1 on BTC-USD: base amount 1 × 10^6 = 1000000, quote amount
    // -1000000, fee 0 in the quote asset, and the account's public key.
    auto hash_with_expiration = [&](std::uint64_t seconds) {
        StarkOrderMessage m;
        m.domain = domain();
        m.position_id = 10002;
        m.base_asset_id = *Felt::from_hex("0x4254432d3600000000000000000000");
        m.base_amount = 1000000;
        m.quote_asset_id = Felt::from_u64(1);
        m.quote_amount = -1000000;
        m.fee_asset_id = Felt::from_u64(1);
        m.fee_amount = 0;
        m.expiration = seconds;
        m.salt = 5;
        m.public_key = *Felt::from_hex(account().stark_public_key);
        return *order_message_hash(m);
    };
    // Both expirations are compared through the whole hash, so any other field that differs from
    // the hand-built message would also fail here.
    EXPECT_EQ(at(k * 1000)->message_hash, hash_with_expiration(k + 1209600));
    EXPECT_EQ(at(k * 1000 + 1)->message_hash, hash_with_expiration(k + 1 + 1209600));
}

TEST(ExtendedSignedOrder, Refusals) {
    // The expiry limits below are measured from this clock value.
    g_now = 1767225600000;
    const std::string now = std::to_string(g_now);
    // Starts from a valid buy order, so each case tests only the one parameter it adds.
    auto base = [](std::initializer_list<std::pair<const char*, std::string>> extra) {
        Params p = {{"side", "BUY"}, {"qty", "1"}, {"price", "10"}, {"fee", "0.001"}};
        for (const auto& [k, v] : extra) p.emplace_back(k, v);
        return ExtendedParams(std::move(p));
    };
    // Texts are compared exactly. Some keep the raw input: the untrimmed " BUY" shows up as two
    // spaces after the colon. Others are upper-cased, such as "fok" shown as FOK. A fee made only
    // of whitespace counts as empty. The nonce cases show that 0 and 2147483649 are both refused.
    // An expiry equal to the clock is not in the future, and 90 days plus 1 ms is too far.
    // Quantities or prices of 10^20 overflow i64 once scaled to units.
    struct Case {
        ExtendedParams params;
        const char* error;
    } cases[] = {
        {params({{"qty", "1"}, {"price", "1"}, {"fee", "0"}}), "missing required parameter: side"},
        {params({{"side", " BUY"}, {"qty", "1"}, {"price", "1"}, {"fee", "0"}}), "unsupported Extended order side:  BUY"},
        // A missing side is reported before the order type.
        {params({{"type", "market"}, {"qty", "1"}, {"price", "1"}, {"fee", "0"}}), "missing required parameter: side"},
        {base({{"type", "market"}}), "Extended automatic order signing currently supports LIMIT orders only"},
        {params({{"side", "BUY"}, {"price", "1"}, {"fee", "0"}}),
         "missing required parameter: qty or quantity or amount or amount_of_synthetic"},
        {params({{"side", "BUY"}, {"qty", "1"}, {"price", "1"}, {"fee", " "}}),
         "Extended parameter fee or taker_fee or takerFee must not be empty"},
        {base({{"builder_fee", "x"}}), "invalid builder_fee: x"},
        {base({{"builder_id", "-1"}}), "invalid builder_id: invalid digit found in string"},
        {params({{"side", "BUY"}, {"qty", "0"}, {"price", "1"}, {"fee", "0"}}), "Extended qty must be positive"},
        {params({{"side", "BUY"}, {"qty", "1"}, {"price", "-1"}, {"fee", "0"}}), "Extended price must be positive"},
        {params({{"side", "BUY"}, {"qty", "1"}, {"price", "1"}, {"fee", "1.0001"}}),
         "Extended fee must be between zero and one"},
        {base({{"builder_fee", "-0.1"}, {"builder_id", "1"}}), "Extended builder_fee must be between zero and one"},
        {base({{"builder_id", "1"}}), "Extended builder_fee and builder_id must be provided together"},
        {base({{"time_in_force", "fok"}}), "unsupported Extended time_in_force: FOK"},
        {base({{"self_trade_protection_level", "none"}}), "unsupported Extended self_trade_protection_level: NONE"},
        {base({{"post_only", "maybe"}}), "invalid boolean value: maybe"},
        {base({{"nonce", "0"}}), "Extended nonce must be between 1 and 2147483648"},
        {base({{"nonce", "2147483649"}}), "Extended nonce must be between 1 and 2147483648"},
        {base({{"expiry_epoch_millis", now}}),
         "Extended expiry_epoch_millis must be in the future and no more than 90 days away"},
        {base({{"expiry_epoch_millis", std::to_string(g_now + 90 * 86400000ULL + 1)}}),
         "Extended expiry_epoch_millis must be in the future and no more than 90 days away"},
        {params({{"side", "BUY"}, {"qty", "99999999999999999999"}, {"price", "1"}, {"fee", "0"}}),
         "Extended stark amount exceeds i64 range"},
        {params({{"side", "BUY"}, {"qty", "1"}, {"price", "99999999999999999999"}, {"fee", "0"}}),
         "Extended stark amount exceeds i64 range"},
    };
    // Every case runs against BTC-USD on the main chain, so the 90-day limit applies.
    for (auto& c : cases) {
        EXPECT_EQ(error_of(build_signed_order(c.params, market("BTC-USD"), account(), domain(), fixed_clock)), c.error);
    }
    // The window ends exactly 90 days ahead on the main network, 28 on Sepolia.
    const auto ahead = [&](std::uint64_t ms, std::string chain) {
        return error_of(build_signed_order(base({{"expiry_epoch_millis", std::to_string(g_now + ms)}}),
                                           market("BTC-USD"), account(), domain(std::move(chain)), fixed_clock));
    };
    EXPECT_EQ(ahead(90 * 86400000ULL, "SN_MAIN"), "ok");
    EXPECT_EQ(ahead(28 * 86400000ULL, "SN_SEPOLIA"), "ok");
    EXPECT_EQ(ahead(28 * 86400000ULL + 1, "SN_SEPOLIA"),
              "Extended expiry_epoch_millis must be in the future and no more than 28 days away");

    // Key and asset ids that are not hexadecimal are named, never quoted.
    ExtendedSigningCredentials bad = account();
    // The error names the field and the parse failure, and it must not include the key text
    // itself.
    bad.stark_private_key = "0xzz";
    EXPECT_EQ(error_of(build_signed_order(base({}), market("BTC-USD"), bad, domain(), fixed_clock)),
              "invalid stark_private_key: failed to create Felt from string: invalid hex string");
    // A copy of a valid market with only the collateral id made non-hexadecimal, so the refusal
    // can only come from that field.
    ExtendedMarket odd = market("BTC-USD");
    odd.l2_config.collateral_id = "USD";
    EXPECT_EQ(error_of(build_signed_order(base({}), odd, account(), domain(), fixed_clock)),
              "invalid collateral asset id: failed to create Felt from string: invalid hex string");
}

TEST(ExtendedOrderHash, EveryFieldCountsAndSellsEnterNegated) {
    // Builds a message by hand with small, distinct values for every field, so each field can be
    // changed on its own.
    StarkOrderMessage m;
    m.position_id = 7;
    m.base_asset_id = Felt::from_u64(0x10);
    m.base_amount = -1;
    m.quote_asset_id = Felt::from_u64(0x20);
    m.quote_amount = 33;
    m.fee_asset_id = Felt::from_u64(0x20);
    m.fee_amount = 2;
    m.expiration = 1000;
    m.salt = 9;
    m.public_key = Felt::from_u64(0x99);
    const Felt h = *order_message_hash(m);
    // Hashing the same message twice gives the same value, so the hash has no randomness or hidden
    // state.
    EXPECT_EQ(*order_message_hash(m), h);
    // -1 enters as p - 1.
    StarkOrderMessage same = m;
    same.base_amount = 0;
    EXPECT_NE(*order_message_hash(same), h);
    // Nine copies, each differing in exactly one field. base_amount changes from -1 to 1, which
    // shows that the sign counts and not only the magnitude.
    std::vector<StarkOrderMessage> changed(9, m);
    changed[0].position_id++;
    changed[1].base_amount = 1;
    changed[2].quote_amount++;
    changed[3].fee_amount++;
    changed[4].expiration++;
    changed[5].salt++;
    changed[6].public_key = Felt::from_u64(0x98);
    // The chain id lives in the domain, so the domain enters the hash too.
    changed[7].domain.chain_id = "SN_SEPOLIA";
    changed[8].fee_asset_id = Felt::from_u64(0x21);
    for (const auto& c : changed) EXPECT_NE(*order_message_hash(c), h);
    // The decimal and hexadecimal forms name one number.
    EXPECT_EQ(*Felt::from_hex(h.to_hex()), h);

    // The chain id is encoded as a Starknet short string: 31 ASCII characters are accepted, 32 are
    // refused, and a non-ASCII character is refused even when the string is short.
    StarkOrderMessage long_chain = m;
    long_chain.domain.chain_id = std::string(31, 'A');
    EXPECT_TRUE(order_message_hash(long_chain));
    long_chain.domain.chain_id = std::string(32, 'A');
    EXPECT_EQ(order_message_hash(long_chain).error().text(), "invalid Starknet short string: " + std::string(32, 'A'));
    long_chain.domain.chain_id = "SN_MAÏN";
    EXPECT_EQ(order_message_hash(long_chain).error().text(), "invalid Starknet short string: SN_MAÏN");
}

// The Order type string hashed with starknet_keccak must equal kOrderSelector, so any change to
// the field list, the type names or the constant breaks this check.
TEST(ExtendedOrderHash, SelectorsAreTheTypeHashes) {
    EXPECT_EQ(stark::starknet_keccak(
                  R"t("Order"("position_id":"felt","base_asset_id":"AssetId","base_amount":"i64","quote_asset_id":"AssetId","quote_amount":"i64","fee_asset_id":"AssetId","fee_amount":"u64","expiration":"Timestamp","salt":"felt")"PositionId"("value":"u32")"AssetId"("value":"felt")"Timestamp"("seconds":"u64"))t")
                  .to_hex(),
              kOrderSelector);
    EXPECT_EQ(stark::domain_type_hash().to_hex(), kDomainSelector);
}

TEST(ExtendedSigning, SignatureRangeAndNonce) {
    // Signing uses the fixture's private key, parsed from hexadecimal.
    const Felt key = *Felt::from_hex(account().stark_private_key);
    // A hash at this value is refused with a message and is not signed.
    EXPECT_EQ(sign_message(key, *Felt::from_hex("0x800000000000000000000000000000000000000000000000000000000000000"))
                  .error()
                  .text(),
              "Extended message hash is outside the Stark signing range");
    // Signing is deterministic: the same key and hash give equal signatures.
    EXPECT_EQ(*sign_message(key, Felt::from_u64(12345)), *sign_message(key, Felt::from_u64(12345)));
    // 200 draws of random_nonce must all fall within [1, 2^31), the same range the default order
    // nonce is checked against.
    for (int i = 0; i < 200; ++i) {
        auto n = random_nonce();
        ASSERT_TRUE(n);
        EXPECT_GE(*n, 1u);
        EXPECT_LT(*n, 2147483648u);
    }
    // parse_felt_hex does not trim, so a leading space makes the input invalid, and the error
    // names the field it was given.
    EXPECT_EQ(parse_felt_hex(" 0x1", "stark_public_key").error().text(),
              "invalid stark_public_key: failed to create Felt from string: invalid hex string");
}

// Two forms are accepted. The object form ignores unknown keys such as "extra" and treats a
// missing isRfq as false. The array form is [name, isRfq, [collateralId, collateralResolution,
// syntheticId, syntheticResolution]].
TEST(ExtendedMarketRecord, ReadsObjectsAndArrays) {
    const char* l2 = R"({"collateralId":"0x1","collateralResolution":1000000,"syntheticId":"0x2","syntheticResolution":10})";
    auto from_object = ExtendedMarket::read(*json::parse(std::string(R"({"name":"BTC-USD","extra":1,"l2Config":)") + l2 + "}"));
    ASSERT_TRUE(from_object);
    EXPECT_FALSE(from_object->is_rfq);
    EXPECT_EQ(from_object->l2_config.synthetic_resolution, 10u);
    auto from_array = ExtendedMarket::read(*json::parse(R"(["ETH-USD",true,["0x1",5,"0x3",7]])"));
    ASSERT_TRUE(from_array);
    EXPECT_TRUE(from_array->is_rfq);
    EXPECT_EQ(from_array->l2_config.collateral_resolution, 5u);

    // ExtendedMarket::read reports its errors as plain text, compared exactly: missing fields,
    // wrong types, a float where a u64 is needed, a wrong top-level type and arrays of the wrong
    // length.
    struct Case {
        const char* json;
        const char* reason;
    } cases[] = {
        {R"({"l2Config":{}})", "missing field `name`"},
        {R"({"name":"A"})", "missing field `l2Config`"},
        {R"({"name":1,"l2Config":{}})", "invalid type: integer `1`, expected a string"},
        {R"({"name":"A","isRfq":"yes","l2Config":{}})", "invalid type: string \"yes\", expected a boolean"},
        {R"({"name":"A","l2Config":{"collateralId":"0x1","collateralResolution":1.5,"syntheticId":"0x2","syntheticResolution":1}})",
         "invalid type: floating point `1.5`, expected u64"},
        {R"({"name":"A","l2Config":{"collateralId":"0x1","collateralResolution":1,"syntheticId":"0x2"}})",
         "missing field `syntheticResolution`"},
        {R"("A")", "invalid type: string \"A\", expected struct ExtendedMarket"},
        {R"(["A",false])", "invalid length 2, expected struct ExtendedMarket with 3 elements"},
        {R"({"name":"A","l2Config":[1]})", "invalid length 1, expected struct ExtendedL2Config with 4 elements"},
    };
    for (const auto& c : cases) {
        auto r = ExtendedMarket::read(*json::parse(c.json));
        EXPECT_EQ(r ? "ok" : r.error(), c.reason) << c.json;
    }
}

// extract_market_from_response accepts either a {"data": [...]} wrapper or a bare array. It picks
// the row whose name matches, not the first row; ETH-USD comes first in this answer.
TEST(ExtendedMarketRecord, AnswerWithoutTheOrderMarketIsRefused) {
    const std::string btc = vectors().get("markets")->get("BTC-USD")->dump();
    const std::string eth = vectors().get("markets")->get("ETH-USD")->dump();
    auto answer = *json::parse(R"({"status":"OK","data":[)" + eth + "," + btc + "]}");
    EXPECT_EQ(extract_market_from_response(answer, "BTC-USD")->name, "BTC-USD");
    EXPECT_EQ(extract_market_from_response(*json::parse("[" + btc + "]"), "BTC-USD")->name, "BTC-USD");
    // Only another market in the answer: signing that row would put the order
    // on that market, so nothing is signed.
    auto other = *json::parse(R"({"data":[)" + eth + "]}");
    auto refused = extract_market_from_response(other, "BTC-USD");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), VornError::Kind::Message);
    EXPECT_EQ(refused.error().text(), "Extended market not found: BTC-USD");
    EXPECT_EQ(extract_market_from_response(*json::parse(R"({"data":[]})"), "BTC-USD").error().text(),
              "Extended market not found: BTC-USD");
    auto no_rows = extract_market_from_response(*json::parse(R"({"data":{}})"), "BTC-USD");
    EXPECT_EQ(no_rows.error().kind(), VornError::Kind::Decode);
    EXPECT_EQ(no_rows.error().text(), "Extended markets response did not contain a data array");
    auto bad_row = extract_market_from_response(*json::parse(R"({"data":[{"name":"BTC-USD"}]})"), "BTC-USD");
    EXPECT_EQ(bad_row.error().kind(), VornError::Kind::Decode);
    EXPECT_EQ(bad_row.error().text(), "invalid Extended market schema: missing field `l2Config`");

    // extract_market_from_param returns an empty optional when no market JSON is given. It accepts
    // market_json or marketJson, holding an object, an array or a wrapped answer. A record for
    // another market is refused and both names are given. Unparsable text gets the prefix "invalid
    // market_json: ".
    auto with = [](std::string text) { return ExtendedParams({{"market_json", std::move(text)}}); };
    EXPECT_FALSE(*extract_market_from_param(ExtendedParams({{"market", "BTC-USD"}}), "BTC-USD"));
    EXPECT_EQ((*extract_market_from_param(with(btc), "BTC-USD"))->name, "BTC-USD");
    EXPECT_EQ((*extract_market_from_param(ExtendedParams({{"marketJson", "[" + btc + "]"}}), "BTC-USD"))->name,
              "BTC-USD");
    EXPECT_EQ(extract_market_from_param(with(eth), "BTC-USD").error().text(),
              "market_json describes ETH-USD, not the order market BTC-USD");
    EXPECT_EQ(extract_market_from_param(with(R"({"data":[)" + eth + "]}"), "BTC-USD").error().text(),
              "Extended market not found: BTC-USD");
    EXPECT_TRUE(extract_market_from_param(with("{"), "BTC-USD").error().text().starts_with("invalid market_json: "));
    EXPECT_EQ(extract_market_from_param(with(R"({"name":"BTC-USD"})"), "BTC-USD").error().text(),
              "invalid market_json: missing field `l2Config`");
}

}  // namespace
}  // namespace vorn::exchanges::extended::signing
