// Arcus: signatures of the legacy, order and withdrawal messages against
// values made by Python's cryptography from the RFC 8032 TEST 1 key
// (tests/vectors/arcus_signing.json); a signed order built against a local
// market list; the exact decimal arithmetic with its refusals; client
// construction; swap-log decoding and the signed socket frame check.

#include <gtest/gtest.h>

#include "exchanges/arcus/client.hpp"
#include "exchanges/arcus/signing.hpp"
#include "exchanges/arcus/spot.hpp"
#include "exchanges/arcus/websocket/socket.hpp"
#include "http/runtime.hpp"
#include "../support/http_test_server.hpp"
#include "../support/vectors.hpp"

namespace vorn::exchanges::arcus {
namespace {

using namespace std::chrono_literals;

// Each numbered check pairs inputs with the exact result or error text expected from the Arcus
// client code, so any change to a message or format must be matched here. vectors and vector_field
// load the shared JSON vectors and pick one field of a named signature entry. The order checks run
// against a local HTTP server that serves only a market list, and every payload is built at one
// fixed timestamp so its signature can be reproduced. swap_log and words assemble one well-formed
// swap log, and each refusal case alters one part of it.
json::Value vectors() { return test::support::read_json_vectors("arcus_signing.json"); }

// Scans the signatures array in order and returns the chosen field of the first entry with that
// name; an unknown name yields an empty string, which then fails the comparison.
std::string vector_field(const json::Value& v, std::string_view name, std::string_view field) {
    for (const auto& s : v.get("signatures")->as_array()) {
        if (s.get("name")->as_string() == name) return s.get(field)->as_string();
    }
    return {};
}

// Lower-case wallet address used throughout; creating a client from the upper-case 0X form is
// expected to give back exactly this text.
constexpr std::string_view kAddress = "0x00000000000000000000000000000000000000ab";

TEST(ArcusSigning, MessagesAndSignaturesMatchTheOracle) {
    const json::Value v = vectors();
    auto key = signing::signing_key(v.get("secret")->as_string());
    ASSERT_TRUE(key);
    // The key derived from the secret must reproduce the stored public key before the per-message
    // signatures are compared.
    EXPECT_EQ(signing::public_key_hex(*key), v.get("public_key")->as_string());
    // RFC 8032 TEST 1 itself, then the messages the venue verifies.
    for (std::string_view name : {"rfc8032_test1_empty", "order_place", "legacy_set_leverage", "withdrawal"}) {
        SCOPED_TRACE(name);
        auto signature = signing::sign_hex(*key, vector_field(v, name, "message"));
        ASSERT_TRUE(signature);
        EXPECT_EQ(*signature, vector_field(v, name, "signature"));
    }
    // Keys go in unsorted; the expected message shows that legacy_signing_message reorders the top
    // level, which the next check tests in isolation.
    json::Object body;
    body.push_back("marketId", json::Value::from_u64(7));
    body.push_back("leverage", json::Value::from_u64(10));
    body.push_back("address", json::Value(kAddress));
    body.push_back("accountIndex", json::Value::from_u64(0));
    auto legacy = signing::legacy_signing_message(1700000000000000000ull, "setLeverage", body);
    ASSERT_TRUE(legacy);
    EXPECT_EQ(*legacy, vector_field(v, "legacy_set_leverage", "message"));

    auto request = json::parse(R"({"ethereumAddress":"0x00000000000000000000000000000000000000AB","nonce":"n1","amount":"250"})");
    auto withdrawal = withdrawals::withdrawal_message(*request, 7);
    ASSERT_TRUE(withdrawal);
    EXPECT_EQ(*withdrawal, vector_field(v, "withdrawal", "message"));
}

TEST(ArcusSigning, LegacyMessageSortsOnlyTheTopLevelAndKeepsNumberTexts) {
    // Only the outer keys b and a swap; the nested d stays before c, the number keeps its trailing
    // zero as 1.50, the escaped é becomes raw UTF-8 bytes and the newline stays escaped. The
    // message is the timestamp 5, then the method x, then the compact JSON.
    auto value = json::parse(R"({"b":1.50,"a":{"d":1,"c":"x/\u00e9\n"}})");
    auto message = signing::legacy_signing_message(5, "x", value->as_object());
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "5x{\"a\":{\"d\":1,\"c\":\"x/\xc3\xa9\\n\"},\"b\":1.50}");
}

TEST(ArcusSigning, SecretsKeysAndAddressesAtConstruction) {
    const std::string secret = vectors().get("secret")->as_string();
    const std::string public_key = vectors().get("public_key")->as_string();
    // Each case goes through ArcusClient::create; an empty error means success is expected, and
    // when a secret is given the reported API key must equal the public key derived from it.
    struct Case {
        std::optional<std::string> key, secret, address;
        int index;
        std::string error;
    };
    std::string upper = public_key;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The first case fails on the account index even though its secret and address are also bad,
    // so the index is checked first. A doubled 0x prefix on the secret is accepted. Dropping the
    // first two characters gives a length error, while dropping one gives a hex error. An
    // upper-case API key matching the derived key passes, but a 0x-prefixed one does not. Without
    // a secret, key text such as not-hex is kept unchecked.
    const Case cases[] = {
        {std::nullopt, "zz", "bad", 10, "Arcus account_index must be 0\u20139"},
        {std::nullopt, "0x0x" + secret, std::nullopt, 0, ""},
        {std::nullopt, secret.substr(2), std::nullopt, 0, "Arcus API secret must be 32 bytes"},
        {std::nullopt, "0x", std::nullopt, 0, "Arcus API secret must be 32 bytes"},
        {std::nullopt, secret.substr(1), std::nullopt, 0, "invalid Arcus API secret hex"},
        {std::nullopt, "g" + secret.substr(1), std::nullopt, 0, "invalid Arcus API secret hex"},
        {upper, secret, std::nullopt, 0, ""},
        {"0x" + public_key, secret, std::nullopt, 0, "Arcus API key does not match signing key"},
        {"not-hex", std::nullopt, "0X00000000000000000000000000000000000000AB", 0, ""},
        {std::nullopt, std::nullopt, "0x" + std::string(39, 'a'), 0, "invalid Arcus wallet address"},
        {std::nullopt, std::nullopt, "0x" + std::string(39, 'a') + "g", 0, "invalid Arcus wallet address"},
    };
    for (const auto& c : cases) {
        auto client = ArcusClient::create(c.key, c.secret, c.address, static_cast<std::uint8_t>(c.index), false, 1s);
        if (c.error.empty()) {
            ASSERT_TRUE(client) << client.error().text();
            if (c.secret) EXPECT_EQ(*client->api_key(), public_key);
        } else {
            ASSERT_FALSE(client);
            EXPECT_EQ(client.error().text(), c.error);
        }
    }
    // With no secret the key string is kept verbatim, and the upper-case 0X address comes back
    // lower-case as kAddress.
    auto kept = ArcusClient::create("not-hex", std::nullopt, "0X00000000000000000000000000000000000000AB", 0, false, 1s);
    EXPECT_EQ(*kept->api_key(), "not-hex");
    EXPECT_EQ(*kept->wallet_address(), kAddress);
    // with_base_url refuses non-HTTP schemes and unparsable text. It keeps an accepted URL exactly
    // as written, including host case and the trailing slash.
    EXPECT_EQ(ArcusClient::with_base_url(*kept, "ftp://x").error().text(), "Arcus base URL must use HTTP(S)");
    EXPECT_EQ(ArcusClient::with_base_url(*kept, "not a url").error().text(), "invalid Arcus base URL");
    EXPECT_EQ(ArcusClient::with_base_url(*kept, "http://Host:80/x/")->base_url(), "http://Host:80/x/");
}

TEST(ArcusOrders, SignedPlaceOrderIsTheOracleMessage) {
    // Only /v1/markets is answered; every other path gets 404. Market 7 has tick 0.01, step 0.001,
    // minimum size 0.001 and minimum notional 10, which the refusals below exercise.
    test::support::HttpTestServer server([](const test::support::HttpRequest& req) {
        if (req.target() == "/v1/markets") {
            return test::support::HttpReply{200,
                R"({"markets":[{"marketId":3,"marketDisplayName":"ETH-USD","tickSize":"0.1","stepSize":"0.1"},)"
                R"({"marketId":7,"marketDisplayName":"BTC-USD","tickSize":"0.01","stepSize":"0.001",)"
                R"("minOrderSize":"0.001","minOrderNotional":"10"}]})"};
        }
        return test::support::HttpReply{404, "{}"};
    });
    const json::Value v = vectors();
    auto client = ArcusClient::create(std::nullopt, v.get("secret")->as_string(), std::string(kAddress), 0, false, 5s);
    ASSERT_TRUE(client);
    auto local = ArcusClient::with_base_url(*client, server.base_url());
    ASSERT_TRUE(local);
    const ArcusClient& c = *local;
    // run blocks on the asynchronous payload builder with the timestamp fixed at
    // 1700000000000000000; position switches to the positionTpsl form checked at the end.
    const auto run = [&](std::string method, ParamMap map, bool position = false) {
        return http::block_on(c.signed_order_payload(std::move(method), std::move(map), 1700000000000000000ull, position));
    };
    // BTC-USD-SWAP resolves to market 7, named BTC-USD. With no order_type or time_in_force given,
    // the body defaults to LIMIT and GTT, and reduceOnly defaults to false. The lower-case side
    // buy is sent as BUY.
    ParamMap order{{"product_symbol", "BTC-USD-SWAP"}, {"side", "buy"}, {"price", "101.25"}, {"quantity", "0.5"},
                   {"good_til_time", "1800000000000000"}};
    auto signed_order = run("place_order", order);
    ASSERT_TRUE(signed_order) << signed_order.error().text();
    EXPECT_EQ(signed_order->signature, vector_field(v, "order_place", "signature"));
    EXPECT_EQ(signed_order->path, "/v1/placeOrder");
    // The dump shows a fixed field order: account fields, then market, then order details, then
    // timestamp and reduceOnly.
    EXPECT_EQ(signed_order->body.dump(),
              R"({"address":"0x00000000000000000000000000000000000000ab","accountIndex":0,"marketId":7,)"
              R"("orderSide":"BUY","orderType":"LIMIT","quantity":"0.5","price":"101.25","timeInForce":"GTT",)"
              R"("goodTilTime":"1800000000000000","timestamp":1700000000000000000,"reduceOnly":false})");
    // The market may be named by id; the first match wins.
    order["product_symbol"] = "7";
    EXPECT_EQ(run("place_order", order)->signature, signed_order->signature);

    struct Refusal {
        std::string field, value, error;
    };
    // Each refusal changes one field of the valid order. For market 7, 101.255 is not a multiple
    // of tick 0.01 and 0.0001 is not a multiple of step 0.001. 0.05 is a valid step multiple, but
    // 0.05 × 101.25 = 5.0625 is under minOrderNotional 10. An order_type or time_in_force that is
    // present but empty is refused, unlike an absent one. reduce_only is case-sensitive,
    // client_order_id may not exceed 36 characters or contain a space, and stop_price alone is
    // refused.
    const Refusal refusals[] = {
        {"price", "101.255", "Arcus price/quantity is not a positive multiple of market tick/step"},
        {"price", "0", "Arcus price/quantity is not a positive multiple of market tick/step"},
        {"price", ".5", "invalid Arcus decimal: .5"},
        {"quantity", "0.0001", "Arcus price/quantity is not a positive multiple of market tick/step"},
        {"quantity", "0.05", "Arcus order is below minOrderNotional"},
        {"side", "hold", "Arcus side must be BUY or SELL"},
        {"order_type", "", "Arcus supports LIMIT or MARKET orders"},
        {"order_type", "market", "Arcus MARKET orders require IOC"},
        {"time_in_force", "", "unsupported Arcus time in force"},
        {"good_til_time", "", "invalid good_til_time"},
        {"good_til_time", "1702678399999999", "Arcus good_til_time must be at least one month ahead"},
        {"reduce_only", "True", "Arcus reduce_only must be true or false"},
        {"client_order_id", std::string(37, 'a'), "invalid Arcus client_order_id"},
        {"client_order_id", "a b", "invalid Arcus client_order_id"},
        {"stop_price", "100", "Arcus tpsl_type and stop_price must be supplied together"},
        {"tpsl_type", "take_profit", "invalid Arcus tpsl_type"},
        {"product_symbol", "DOGE-USD", "unknown Arcus market: DOGE-USD"},
        {"product_symbol", "", "Arcus product_symbol is required"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.field + "=" + r.value);
        ParamMap map = order;
        map[r.field] = r.value;
        auto result = run("place_order", map);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), r.error);
    }
    // The good-til-time floor is exactly 31 days after the request.
    order["good_til_time"] = "1702678400000000";
    // The timestamp 1700000000000000000 scaled down by 1000 is 1700000000000000; adding 31 × 86400
    // × 1000000 = 2678400000000 gives 1702678400000000, and the refused 1702678399999999 is one
    // below that.
    EXPECT_TRUE(run("place_order", order));
    // Thirty-six characters is accepted, while the 37-character id above was refused.
    order["client_order_id"] = std::string(36, 'Z');
    EXPECT_TRUE(run("place_order", order));

    // Cancel ignores parameters it does not use, such as the junk price, and names the order with
    // kind orderId.
    auto cancel = run("cancel_order", {{"product_symbol", "BTC-USD"}, {"order_id", "42"}, {"price", "junk"}});
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->body.dump(),
              R"({"address":"0x00000000000000000000000000000000000000ab","accountIndex":0,"marketId":7,)"
              R"("kind":"orderId","orderId":"42","timestamp":1700000000000000000})");
    EXPECT_EQ(run("cancel_order", {{"product_symbol", "BTC-USD"}, {"order_id", ""}}).error().text(),
              "Arcus order_id is required");
    // place_orders is refused as an unknown method even though place_order is known.
    EXPECT_EQ(run("place_orders", {{"product_symbol", "BTC-USD"}}).error().text(),
              "unknown Arcus private method: place_orders");
    // Upper-case SELL and lower-case ioc are both accepted. Without order_id or client_order_id
    // the request is refused, and an empty order_id gets its own message.
    ParamMap modify{{"product_symbol", "BTC-USD"}, {"side", "SELL"}, {"price", "100"}, {"quantity", "1"},
                    {"time_in_force", "ioc"}, {"good_til_time", "1800000000000000"}, {"reduce_only", "false"}};
    EXPECT_EQ(run("modify_order", modify).error().text(),
              "Arcus modify_order requires exactly one of order_id or client_order_id");
    modify["order_id"] = "";
    EXPECT_EQ(run("modify_order", modify).error().text(), "Arcus order_id is empty");
    modify["order_id"] = "9";
    auto modified = run("modify_order", modify);
    ASSERT_TRUE(modified);
    // Modify carries the fixed timestamp as clientTime, written as a decimal string, and sends ioc
    // as IOC.
    EXPECT_EQ(modified->body.get("clientTime")->as_string(), "1700000000000000000");
    EXPECT_EQ(modified->body.get("timeInForce")->as_string(), "IOC");
    // A position leg signs quantity zero and skips the size floors.
    ParamMap leg{{"product_symbol", "BTC-USD"}, {"side", "SELL"}, {"price", "90"}, {"quantity", "0"},
                 {"good_til_time", "1800000000000000"}, {"reduce_only", "true"}, {"tpsl_type", "STOP_LOSS"},
                 {"stop_price", "90.5"}};
    // Quantity 0 passes on this path even though a normal order would refuse it on the tick/step
    // check; tpsl_type STOP_LOSS is paired with stop_price 90.5.
    EXPECT_TRUE(run("place_order", leg, true));
    // Any non-zero quantity is refused on the position path.
    leg["quantity"] = "1";
    EXPECT_EQ(run("place_order", leg, true).error().text(), "Arcus positionTpsl requires quantity zero");
}

TEST(ArcusDecimals, UnitsScalesAndRefusals) {
    struct Units {
        std::string value, unit;
        std::uint64_t units;
        std::string error;
    };
    // exact_units needs value / unit to be a whole positive number: 101.25 / 0.01 = 10125, 0.250 /
    // 0.25 = 1, and 5. with a bare trailing point counts as 5. A quotient of 10^20 exceeds uint64
    // and is reported as a tick/quantum overflow. A unit with 40 decimal places hits the precision
    // limit, and 10^39 is too large. The error echoes the input, so the leading-space case shows
    // two spaces.
    const Units cases[] = {
        {"101.25", "0.01", 10125, ""},
        {"0.5", "0.001", 500, ""},
        {"5.", "1", 5, ""},
        {"0.250", "0.25", 1, ""},
        {"101.255", "0.01", 0, "Arcus price/quantity is not a positive multiple of market tick/step"},
        {"0", "1", 0, "Arcus price/quantity is not a positive multiple of market tick/step"},
        {"100000000000000000000", "1", 0, "Arcus tick/quantum overflow"},
        {"1.5", "0." + std::string(39, '0') + "1", 0, "Arcus decimal precision overflow"},
        {"1" + std::string(39, '0'), "1", 0, "Arcus decimal is too large"},
        {"-1", "1", 0, "invalid Arcus decimal: -1"},
        {"+1", "1", 0, "invalid Arcus decimal: +1"},
        {"1e3", "1", 0, "invalid Arcus decimal: 1e3"},
        {" 1", "1", 0, "invalid Arcus decimal:  1"},
        {"", "1", 0, "invalid Arcus decimal: "},
        {"1.2.3", "1", 0, "invalid Arcus decimal: 1.2.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value + " / " + c.unit);
        auto n = params::exact_units(c.value, c.unit);
        if (c.error.empty()) {
            ASSERT_TRUE(n) << n.error().text();
            EXPECT_EQ(*n, c.units);
        } else {
            ASSERT_FALSE(n);
            EXPECT_EQ(n.error().text(), c.error);
        }
    }
    // scaled moves the decimal point by the given places, so 1.5 with 3 gives 1500.
    // compare_decimals ignores trailing zeros, so 0.250 equals 0.25.
    EXPECT_EQ(*params::scaled("1.5", 3), static_cast<u128>(1500));
    EXPECT_EQ(*params::compare_decimals("0.250", "0.25"), std::strong_ordering::equal);
    EXPECT_EQ(*params::compare_decimals("1.5", "1.49"), std::strong_ordering::greater);
    // Leading zeros are harmless even past 39 digits.
    EXPECT_EQ(params::decimal_parts(std::string(45, '0') + "7")->first, static_cast<u128>(7));
    // decimal_product_below asks whether a × b < c. 0.5 × 19.99 = 9.995 is below 10, but 0.5 × 20
    // = 10 is not. 10^30 × 10^30 = 10^60 exceeds the 128-bit range and is refused instead of
    // wrapping.
    EXPECT_TRUE(*params::decimal_product_below("0.5", "19.99", "10"));
    EXPECT_FALSE(*params::decimal_product_below("0.5", "20", "10"));
    EXPECT_EQ(params::decimal_product_below("1" + std::string(30, '0'), "1" + std::string(30, '0'), "1").error().text(),
              "Arcus notional overflow");
}

// Builds a log with four topics: a fixed 64-digit first topic, the taker, and two zero-padded
// 40-digit addresses. blockNumber and logIndex are hex strings, and callers change one part to
// reach a single refusal.
json::Value swap_log(std::string taker, std::string data) {
    json::Object log;
    json::Array topics;
    topics.push_back(json::Value("0x" + std::string(64, 'e')));
    topics.push_back(json::Value(std::move(taker)));
    topics.push_back(json::Value("0x" + std::string(24, '0') + std::string(40, '1')));
    topics.push_back(json::Value("0x" + std::string(24, '0') + std::string(40, '2')));
    log.push_back("topics", json::Value(std::move(topics)));
    log.push_back("data", json::Value(std::move(data)));
    log.push_back("blockNumber", json::Value("0x10"));
    log.push_back("logIndex", json::Value("0x0"));
    return json::Value(std::move(log));
}

// Returns 0x plus eleven 64-digit words, 706 characters in all. The fifth word is amountOut 4, the
// ninth is routeTag, and the tenth is the word passed in, which decides success.
std::string words(std::string word9 = std::string(63, '0') + "1") {
    std::string out = "0x";
    out += std::string(48, '0') + "ffffffffffffffff";  // minAmountOut: 2^64 - 1
    out += std::string(63, '0') + "a";                   // amountIn 10
    out += std::string(64, 'f');                         // quotedAmountIn 2^256 - 1
    out += std::string(63, '0') + "3";
    out += std::string(63, '0') + "4";
    out += std::string(64 * 3, '0');
    out += std::string(64, 'A');  // routeTag, kept as written
    out += word9;
    out += std::string(64, '0');
    return out;
}

TEST(ArcusSwapLogs, DecodingAndRefusals) {
    namespace wq = wallet_queries;
    // The taker topic is 24 zero digits of padding followed by a mixed-case 40-digit address, and
    // decoding keeps that case.
    const std::string taker = "0x" + std::string(24, '0') + "AbCdEf" + std::string(34, '9');
    auto trade = wq::decode_swap_log(swap_log(taker, words()));
    ASSERT_TRUE(trade) << trade.error().text();
    // The log has no transactionHash field, so the decoded value is null; blockNumber 0x10 comes
    // back as decimal 16.
    EXPECT_EQ(trade->get("transactionHash")->is_null(), true);
    EXPECT_EQ(trade->get("blockNumber")->as_string(), "16");
    EXPECT_EQ(trade->get("taker")->as_string(), "0xAbCdEf" + std::string(34, '9'));
    // Amounts come back as exact decimal strings, up to the full 256-bit maximum for
    // quotedAmountIn.
    EXPECT_EQ(trade->get("minAmountOut")->as_string(), "18446744073709551615");
    EXPECT_EQ(trade->get("quotedAmountIn")->as_string(),
              "115792089237316195423570985008687907853269984665640564039457584007913129639935");
    EXPECT_EQ(trade->get("amountIn")->as_string(), "10");
    EXPECT_EQ(trade->get("amountOut")->as_string(), "4");
    EXPECT_EQ(trade->get("routeTag")->as_string(), "0x" + std::string(64, 'A'));
    EXPECT_TRUE(trade->get("success")->as_bool());
    // The undecoded log is echoed unchanged under raw.
    EXPECT_EQ(*trade->get("raw"), swap_log(taker, words()));
    // A tenth word of 2 instead of 1 decodes with success false.
    EXPECT_FALSE(wq::decode_swap_log(swap_log(taker, words(std::string(63, '0') + "2")))->get("success")->as_bool());

    struct Bad {
        json::Value log;
        std::string error;
    };
    // Each bad log breaks one thing: a missing fourth topic, a number in place of a hex topic, a
    // missing logIndex, data one character short of 706 or ending in a non-hex z, data of just ab,
    // a taker without 0x, and taker topics with non-ASCII bytes.
    json::Value three = swap_log(taker, words());
    three.as_object().find("topics")->as_array().pop_back();
    json::Value numeric = swap_log(taker, words());
    numeric.as_object().find("topics")->as_array()[1] = json::Value::from_u64(5);
    json::Value no_index = swap_log(taker, words());
    no_index.as_object().erase("logIndex");
    // 66 bytes whose cut point falls inside a two-byte character, and a
    // topic of the right length with any other non-ASCII character.
    const std::string mid_char = "0x" + std::string(23, '0') + "\xc3\xa9" + std::string(39, '1');
    const std::string non_ascii = "0x" + std::string(62, '0') + "\xc3\xa9";
    const Bad bad[] = {
        {std::move(three), "failed to decode response: Arcus SwapExecuted log has invalid topics"},
        {std::move(numeric), "failed to decode response: Arcus SwapExecuted topic must be hex"},
        {std::move(no_index), "failed to decode response: Arcus wallet RPC quantity must be 0x-prefixed hex"},
        {swap_log(taker, words().substr(0, 705)), "failed to decode response: Arcus SwapExecuted log has invalid data"},
        {swap_log(taker, words() + "z"), "failed to decode response: Arcus SwapExecuted log has invalid data"},
        {swap_log(taker, "ab"), "failed to decode response: Arcus SwapExecuted log has no data"},
        {swap_log(taker.substr(2), words()), "failed to decode response: Arcus SwapExecuted address topic is invalid"},
        {swap_log(mid_char, words()), "failed to decode response: Arcus SwapExecuted address topic is invalid"},
        {swap_log(non_ascii, words()), "failed to decode response: Arcus SwapExecuted address topic is invalid"},
    };
    for (const auto& b : bad) {
        auto r = wq::decode_swap_log(b.log);
        ASSERT_FALSE(r) << b.error;
        EXPECT_EQ(r.error().display(), b.error);
    }
    // The full 706-character data decodes, so only the one missing character causes the refusal at
    // 705.
    EXPECT_TRUE(wq::decode_swap_log(swap_log(taker, words().substr(0, 706))));
    // The event topic constant must equal the value stored with the vectors.
    EXPECT_EQ(wq::swap_event_topic(), vectors().get("swap_executed_topic")->as_string());
}

TEST(ArcusWalletCodecs, QuantitiesBlocksAndAddresses) {
    namespace wq = wallet_queries;
    // decimal_quantity turns 0x-prefixed hex of any length into decimal text: 0x000 is 0, 0xFF is
    // 255 and 0x10000000000000000 is 2^64. A bare 0x is refused here, but decimal_token_quantity
    // reads it as 0. Upper-case 0X, a missing prefix, non-hex digits, spaces and JSON numbers are
    // all refused.
    EXPECT_EQ(*wq::decimal_quantity(json::Value("0x000")), "0");
    EXPECT_EQ(*wq::decimal_quantity(json::Value("0xFF")), "255");
    EXPECT_EQ(*wq::decimal_quantity(json::Value("0x10000000000000000")), "18446744073709551616");
    EXPECT_EQ(*wq::decimal_token_quantity(json::Value("0x")), "0");
    for (const char* bad : {"0x", "0xg1", "12", "0X1", "0x "}) {
        EXPECT_FALSE(wq::decimal_quantity(json::Value(bad))) << bad;
    }
    EXPECT_FALSE(wq::decimal_quantity(json::Value::from_u64(1)));
    // decimal_block accepts values up to 18446744073709551615 and a leading plus. It refuses one
    // past that maximum, surrounding spaces, empty text, a minus sign and a lone plus, all with
    // the same message.
    EXPECT_EQ(*wq::decimal_block("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(*wq::decimal_block("+5"), 5u);
    for (const char* bad : {"18446744073709551616", " 5", "5 ", "", "-1", "+"}) {
        EXPECT_EQ(wq::decimal_block(bad).error().text(), "Arcus spot block number must be a decimal u64") << bad;
    }
    // encode_address lower-cases the 40 digits and left-pads them with 24 zeros to a 64-digit word
    // without 0x.
    EXPECT_EQ(wq::encode_address("0xABCDEF0000000000000000000000000000000001"),
              std::string(24, '0') + "abcdef0000000000000000000000000000000001");
    // validate_address accepts upper-case digits, but only a lower-case 0x prefix followed by
    // exactly 40 hex digits.
    EXPECT_TRUE(wq::validate_address("0x" + std::string(40, 'F')));
    for (std::string bad : {"0X" + std::string(40, 'f'), "0x" + std::string(39, 'f'), "0x" + std::string(41, 'f'),
                            "0x" + std::string(39, 'f') + "g"}) {
        EXPECT_FALSE(wq::validate_address(bad)) << bad;
    }
}

TEST(ArcusSocket, SignedFrameCheck) {
    // The signature is 128 hex characters and the key 64. frame builds a post request whose
    // payload and request can each gain extra members. The envelope timestamp is inserted as raw
    // JSON text, a quoted 5 by default.
    const std::string sig(128, 'a');
    const std::string key(64, 'B');
    const auto frame = [&](std::string request_extra, std::string payload_extra, std::string timestamp = "\"5\"") {
        return *json::parse(R"({"type":"post","id":1,"request":{"type":"placeOrder","payload":{"address":"0x)" +
                            std::string(40, 'C') + "\"" + payload_extra + R"(},"apiKey":")" + key +
                            R"(","timestamp":)" + timestamp + R"(,"signature":")" + sig + "\"" + request_extra + "}}");
    };
    const std::string m1 = "Arcus requires a complete signed trading RPC frame";
    // m2 covers a payload timestamp that is not the number equal to the envelope, and m3 a
    // clientTime that is not the envelope value as a string; m1 covers every structural problem.
    const std::string m2 = "Arcus payload timestamp differs from signed envelope";
    const std::string m3 = "Arcus clientTime differs from signed envelope";
    const std::string item = R"({"signature":")" + sig + R"(","clientTime":"5"})";
    struct Case {
        json::Value frame;
        std::string error;
    };
    json::Value fourth = frame("", "");
    fourth.as_object().push_back("extra", json::Value(true));
    // Accepted: a numeric payload timestamp 5 against the envelope "5", an envelope "+5", and an
    // orders item whose clientTime is "5". Refused as incomplete: an extra top-level member, an
    // extra request member, a negative or unquoted envelope timestamp, and an empty orders list. A
    // cancels item carrying timestamp 6 also reports m1 rather than m2.
    const Case cases[] = {
        {frame("", R"(,"timestamp":5)"), ""},
        {frame("", "", "\"+5\""), ""},
        {frame("", R"(,"orders":[)" + item + "]"), ""},
        {std::move(fourth), m1},
        {frame(R"(,"x":1)", ""), m1},
        {frame("", "", "\"-5\""), m1},
        {frame("", "", "5"), m1},
        {frame("", R"(,"timestamp":"5")"), m2},
        {frame("", R"(,"timestamp":6)"), m2},
        {frame("", R"(,"clientTime":5)"), m3},
        {frame("", R"(,"orders":[])"), m1},
        {frame("", R"(,"cancels":[{"signature":")" + sig + R"(","timestamp":6}])"), m1},
    };
    for (const auto& c : cases) {
        auto r = websocket::validate_signed_frame(c.frame);
        if (c.error.empty()) {
            EXPECT_TRUE(r) << c.frame.dump() << " " << r.error().text();
        } else {
            ASSERT_FALSE(r) << c.frame.dump();
            EXPECT_EQ(r.error().text(), c.error);
        }
    }
}

}  // namespace
}  // namespace vorn::exchanges::arcus
