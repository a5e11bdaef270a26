// The Ondo client against a simulated exchange on 127.0.0.1 that records
// what it receives and checks every signature the exchange's way (OpenSSL's
// HMAC over the timestamp, method, target and body as received); the
// parameter helpers, the symbol mapping, the order validator and the batch
// limit with their exact texts.

#include <gtest/gtest.h>

#include "../support/http_test_server.hpp"
#include "../support/client_calls.hpp"
#include "../support/recorded_request.hpp"
#include "encoding/encoding.hpp"
#include "exchanges/ondo/client.hpp"
#include "exchanges/ondo/trade.hpp"
#include "http/runtime.hpp"
#include "../support/product_tables.hpp"

namespace vorn::exchanges::ondo {
namespace {

using test::support::run_private;
using test::support::run_public;
using test::support::error_text;

// The key id and secret are shared by every signed test, so signature_ok can compare what arrived
// against them without the client's help.
constexpr std::string_view kKeyId = "ondo-key-1";
constexpr std::string_view kSecret = "ondo-secret-0123456789";

using Received = test::support::RecordedRequest;

// Did the request carry the key id and a valid signature of what arrived?
bool signature_ok(const Received& r) {
    // A request without an ondo-sign header is unsigned, so it can never pass; tests that expect
    // unsigned public calls check the header's absence instead.
    if (!r.has("ondo-sign")) return false;
    // The signed text is rebuilt from the request exactly as the server received it: timestamp
    // header, method, target with its encoded query, then body. Any re-encoding by the client
    // after signing would make the two sides disagree.
    const std::string text = r.header("ondo-timestamp") + r.method + r.target + r.body;
    // Both the key id and the hex-encoded HMAC-SHA256 of that text under kSecret must match. A
    // wrong key id fails even when the signature is right.
    return r.header("ondo-key-id") == kKeyId &&
           r.header("ondo-sign") == test::support::hex(test::support::hmac_sha256(std::string(kSecret), text));
}

// A CSV export is answered with text/csv; everything else with an empty success.
class Sim : public test::support::QueuedHost {
public:
    // The default answer applies whenever a test has not queued one with answer(); the clock-skew
    // and response tests queue answers to replace it for single requests.
    Sim()
        : QueuedHost([](const Received& r) -> test::support::HttpReply {
              // Any path ending in /csv gets a CSV body with a text/csv content type, so the
              // export methods can be checked for returning raw text rather than decoded JSON.
              if (r.path.ends_with("/csv")) return {200, "a,b\n1,2\n", {{"Content-Type", "text/csv; charset=utf-8"}}};
              return {200, R"({"success":true,"data":{}})", {}};
          }) {}
};

// Builds a client aimed at the simulator with a five-second timeout. With keys false, both
// credentials are nullopt, giving a client that can only make unsigned calls.
OndoClient client_for(const Sim& sim, bool keys = true) {
    auto c = OndoClient::with_base_url(keys ? std::optional<std::string>(kKeyId) : std::nullopt,
                                       keys ? std::optional<std::string>(kSecret) : std::nullopt,
                                       std::chrono::seconds(5), sim.base_url());
    // Construction is assumed to succeed here, since the base URL comes from the simulator and the
    // credentials are the fixed ones above.
    return std::move(*c);
}

// Mimics the exchange's timestamp_too_far rejection, with the server's clock in milliseconds at
// the end of the message. The client reads that number to learn its offset, so passing now_ms() +
// 3'600'000 presents a server one hour ahead.
std::string rejection(std::int64_t server_ms) {
    return R"({"success":false,"error_code":"timestamp_too_far","error":"timestamp too far: current time unixMilli )" +
           std::to_string(server_ms) + R"("})";
}

// The result of unix_timestamp_ms is dereferenced directly, so the tests assume the local clock is
// readable.
std::int64_t now_ms() { return static_cast<std::int64_t>(*exchange::unix_timestamp_ms()); }

// ---- construction ----

TEST(OndoClientConstruction, CredentialsAndBaseUrl) {
    // Each case is the constructor's input together with the exact error text it must produce.
    struct Case {
        std::optional<std::string> key, secret;
        std::string url;
        // An empty want marks a case whose construction must succeed.
        std::string want;  // "" for success
    };
    const Case cases[] = {
        {"  k  ", "s", " https://h.test// ", ""},
        {"   ", std::nullopt, "https://h", "Ondo API key ID must not be empty"},
        {"k", " \t", "https://h", "Ondo API secret must not be empty"},
        {"k", std::nullopt, "https://h", "Ondo api_key_id and api_secret must be provided together."},
        {std::nullopt, "s", "https://h", "Ondo api_key_id and api_secret must be provided together."},
        {std::nullopt, std::nullopt, "ftp://h", "Ondo REST base URL must use http:// or https://"},
        {std::nullopt, std::nullopt, "HTTPS://h", "Ondo REST base URL must use http:// or https://"},
        {std::nullopt, std::nullopt, " / ", "Ondo REST base URL must use http:// or https://"},
    };
    for (const auto& c : cases) {
        auto r = OndoClient::with_base_url(c.key, c.secret, std::chrono::seconds(1), c.url);
        // The URL is streamed as context so a failing row can be identified.
        EXPECT_EQ(r ? "" : r.error().text(), c.want) << c.url;
    }
    auto ok = OndoClient::with_base_url("  k  ", "s", std::chrono::seconds(1), " https://h.test// ");
    EXPECT_EQ(ok->base_url(), "https://h.test");
    EXPECT_EQ(*ok->api_key_id(), "k");
}

// ---- the wire ----

TEST(OndoWire, SignedGetWithAnEncodedQuery) {
    // Each test owns its simulator, so sim.last() is always the request this test made.
    Sim sim;
    auto c = client_for(sim);
    // The cursor contains a space and a slash, which exercise form encoding. The SWAP symbol
    // exercises the mapping to the exchange's .P form.
    auto r = run_private(c, "get_orders", {{"limit", "10"}, {"cursor", "a b/c"}, {"market", "BTC-USD-SWAP"}});
    ASSERT_TRUE(r) << r.error().text();
    const Received got = sim.last();
    EXPECT_EQ(got.method, "GET");
    // Parameters stay in the caller's order. The space becomes +, the slash becomes %2F, and
    // BTC-USD-SWAP is sent as BTC-USD.P.
    EXPECT_EQ(got.target, "/v1/perps/orders?limit=10&cursor=a+b%2Fc&market=BTC-USD.P");
    // A GET carries no body, so the signed text ends at the target.
    EXPECT_EQ(got.body, "");
    EXPECT_TRUE(signature_ok(got));
    EXPECT_EQ(got.headers.at("ondo-key-id"), kKeyId);
    EXPECT_EQ(got.headers.at("accept"), "application/json");
    EXPECT_EQ(got.headers.at("content-type"), "application/json");
    // The timestamp is in milliseconds and must lie within the last minute: not after now, and
    // less than 60000 ms before it.
    const auto ts = std::stoll(got.headers.at("ondo-timestamp"));
    EXPECT_LE(ts, now_ms());
    EXPECT_GT(ts + 60000, now_ms());
}

TEST(OndoWire, SignedPostOfALimitOrder) {
    Sim sim;
    auto c = client_for(sim);
    // postOnly and reduceOnly arrive as text, and takeProfit arrives as JSON text. The body must
    // turn them into real JSON values.
    ASSERT_TRUE(run_private(c, "place_order", {{"market", "BTC-USD-SWAP"}, {"side", "buy"}, {"price", "100"},
                                               {"size", "1"}, {"postOnly", "true"}, {"reduceOnly", "false"},
                                               {"takeProfit", R"({"price":"120"})"}}));
    const Received got = sim.last();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/v1/perps/orders");
    // Members keep their input order, and price and size stay strings. The flags become JSON
    // booleans, takeProfit is embedded as an object, and the market is mapped to BTC-USD.P.
    EXPECT_EQ(got.body, R"({"market":"BTC-USD.P","side":"buy","price":"100","size":"1","postOnly":true,)"
                        R"("reduceOnly":false,"takeProfit":{"price":"120"}})");
    EXPECT_TRUE(signature_ok(got));
}

// A single client and simulator run every row in turn. Each check reads sim.last(), so the rows do
// not depend on one another.
TEST(OndoWire, RequestsOfTheFamilies) {
    struct Case {
        bool is_private;
        const char* name;
        Params params;
        const char* method;
        const char* target;
        const char* body;
    };
    // Some rows show reshaping. get_open_orders adds status=open. Ids such as orderID, apiKeyID
    // and withdrawalID leave the parameters and become path segments. delete_api_key consumes
    // confirm without sending it. runningTime and frequency become JSON numbers. Batch orders have
    // their market mapped inside the array. get_liquidation_history passes "anything" through
    // unmapped.
    const Case cases[] = {
        {false, "get_markets", {}, "GET", "/v1/markets", ""},
        {false, "get_trades", {{"product_symbol", "BTC-USD-SWAP"}, {"limit", "50"}}, "GET",
         "/v1/perps/trades?market=BTC-USD.P&limit=50", ""},
        {false, "get_spot_trades", {{"market", "SPY-USDC-SPOT"}}, "GET", "/v1/spot/trades?market=SPY-USDC", ""},
        {false, "get_spot_price_history", {{"to", "2"}, {"symbol", "SPYUSDC"}, {"resolution", "1"}, {"from", "1"}},
         "GET", "/v1/spot/history?to=2&symbol=SPYUSDC&resolution=1&from=1", ""},
        {false, "get_login_challenge", {{"chainId", "43114"}, {"walletAddress", "0xAb"}}, "POST",
         "/v1/auth/erc-4361/login/get_challenge", R"({"chainId":"43114","walletAddress":"0xAb"})"},
        {false, "complete_login_challenge", {{"id", "c-1"}, {"signature", "0x5e"}}, "POST",
         "/v1/auth/erc-4361/login/complete_challenge", R"({"id":"c-1","signature":"0x5e"})"},
        {true, "get_account", {}, "GET", "/v1/account", ""},
        {true, "get_open_orders", {{"market", "BTC-USD.P"}}, "GET", "/v1/perps/orders?market=BTC-USD.P&status=open", ""},
        {true, "get_fills_by_order", {{"orderID", "42"}}, "GET", "/v1/perps/orders/42/fills", ""},
        {true, "cancel_twap_order", {{"orderID", "7"}}, "DELETE", "/v1/perps/twap/order/7", ""},
        {true, "cancel_all_orders", {}, "DELETE", "/v1/perps/orders", ""},
        {true, "place_twap_order",
         {{"market", "BTC-USD-SWAP"}, {"side", "buy"}, {"size", "1"}, {"runningTime", "600"}, {"frequency", "30"},
          {"reduceOnly", "true"}},
         "POST", "/v1/perps/twap/order",
         R"({"market":"BTC-USD.P","side":"buy","size":"1","runningTime":600,"frequency":30,"reduceOnly":true})"},
        {true, "get_klines", {{"resolution", "1H"}, {"product_symbol", "ETH-USD-SWAP"}, {"from", "1"}, {"to", "2"}},
         "GET", "/v1/perps/candles?market=ETH-USD.P&resolution=1H&from=1&to=2", ""},
        {true, "get_liquidation_history", {{"market", "anything"}}, "GET",
         "/v1/perps/liquidation_history?market=anything", ""},
        {true, "set_api_key_ip_whitelist", {{"apiKeyID", "k1"}, {"ip", "10.0.0.1"}}, "POST",
         "/v1/api_keys/k1/ip_whitelist", R"({"ip":"10.0.0.1"})"},
        {true, "remove_address_book_entry", {{"withdrawalAddress", "0xabc"}}, "DELETE", "/v1/wallet/address_book",
         R"({"withdrawalAddress":"0xabc"})"},
        {true, "edit_address_book_entry", {{"withdrawalAddress", "0xabc"}, {"addressLabel", "cold"}}, "PUT",
         "/v1/wallet/address_book", R"({"withdrawalAddress":"0xabc","addressLabel":"cold"})"},
        {true, "export_withdrawals_csv", {}, "POST", "/v1/wallet/withdrawals/csv", "{}"},
        {true, "delete_api_key", {{"confirm", "true"}, {"apiKeyID", "k-9"}}, "DELETE", "/v1/api_keys/k-9", ""},
        {true, "create_withdrawal",
         {{"customer_withdrawal_id", "w1"}, {"symbol", "USDC"}, {"network", "ethereum"}, {"amount", "1.5"},
          {"address", "0xabc"}, {"from", R"({"id":"a1","wallet":"margin"})"}},
         "POST", "/v1/withdraw",
         R"({"customer_withdrawal_id":"w1","symbol":"USDC","network":"ethereum","amount":"1.5","address":"0xabc",)"
         R"("from":{"id":"a1","wallet":"margin"}})"},
        {true, "place_batch_orders",
         {{"body", R"({"orders":[{"market":"BTC-USD-SWAP","side":"sell","type":"market","size":"2"}]})"}}, "POST",
         "/v1/perps/orders/batch", R"({"orders":[{"market":"BTC-USD.P","side":"sell","type":"market","size":"2"}]})"},
    };
    Sim sim;
    auto c = client_for(sim);
    for (const auto& k : cases) {
        // The flag chooses the public or the private dispatch table, and the same name may exist
        // in only one of them.
        auto r = k.is_private ? run_private(c, k.name, k.params) : run_public(c, k.name, k.params);
        ASSERT_TRUE(r) << k.name << ": " << r.error().text();
        const Received got = sim.last();
        EXPECT_EQ(got.method, k.method) << k.name;
        EXPECT_EQ(got.target, k.target) << k.name;
        EXPECT_EQ(got.body, k.body) << k.name;
        // Only private calls may carry an ondo-sign header; public calls must be sent unsigned.
        EXPECT_EQ(got.headers.contains("ondo-sign"), k.is_private) << k.name;
        if (k.is_private) EXPECT_TRUE(signature_ok(got)) << k.name;
    }
}

// ---- the clock-skew resend ----

TEST(OndoClockSkew, OneResendWithTheLearnedOffsetSharedByCopies) {
    Sim sim;
    auto c = client_for(sim);
    // This is one hour in milliseconds: the simulated server clock runs this far ahead.
    const std::int64_t ahead = 3'600'000;
    // Only the first request gets the rejection. The resend falls through to the default success.
    sim.answer(401, rejection(now_ms() + ahead));
    auto r = run_private(c, "get_account", {});
    ASSERT_TRUE(r) << r.error().text();
    auto got = sim.received();
    // Exactly two requests arrive: the original and a single resend.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(signature_ok(got[0]));
    EXPECT_TRUE(signature_ok(got[1]));
    // The resend is signed again with a new timestamp, so its signature must differ from the
    // first.
    EXPECT_NE(got[0].headers.at("ondo-sign"), got[1].headers.at("ondo-sign"));
    const auto second = std::stoll(got[1].headers.at("ondo-timestamp"));
    // The resent timestamp must fall in a window ending at now plus the hour minus 1000 ms and
    // starting 5000 ms earlier. This shows the learned offset was added to the local clock.
    EXPECT_GE(second, now_ms() + ahead - 1000 - 5000);
    EXPECT_LE(second, now_ms() + ahead - 1000);
    // A copy made afterwards starts with the corrected clock and sends once.
    const OndoClient copy = c.clone();
    ASSERT_TRUE(run_private(copy, "get_balance", {}));
    got = sim.received();
    // A third request only, so the copy sent once and was not rejected.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_GE(std::stoll(got[2].headers.at("ondo-timestamp")), now_ms() + ahead - 1000 - 5000);
}

// Two rejections are queued, so the resend is rejected too. That second answer must reach the
// caller as an error instead of causing another try.
TEST(OndoClockSkew, ASecondRejectionIsReturnedNotRetried) {
    Sim sim;
    auto c = client_for(sim);
    sim.answer(401, rejection(now_ms() + 50'000));
    sim.answer(401, rejection(now_ms() + 90'000));
    auto r = run_private(c, "get_account", {});
    ASSERT_FALSE(r);
    // The second 401 surfaces as an HttpStatus error carrying the status, after exactly two
    // requests.
    EXPECT_EQ(r.error().kind(), VornError::Kind::HttpStatus);
    EXPECT_EQ(r.error().status(), 401);
    EXPECT_EQ(sim.received().size(), 2u);
    // The cell holds the offset of the first rejection.
    EXPECT_GT(c.clock_offset_ms(), 40'000);
    EXPECT_LT(c.clock_offset_ms(), 50'000);
    // The raw request returns the second answer as it is.
    sim.answer(401, rejection(now_ms() + 200'000));
    sim.answer(401, R"({"error_code":"other"})");
    // The fifth argument asks for a signed request, the only kind that is ever resent.
    auto raw = http::block_on(c.request_raw(HttpMethod::Get, "/v1/account", {}, std::nullopt, true, {}), c.affinity());
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->status, 401);
    EXPECT_EQ(raw->body, R"({"error_code":"other"})");
    // Two more requests raise the total from two to four, confirming one resend on the raw path.
    EXPECT_EQ(sim.received().size(), 4u);
}

TEST(OndoClockSkew, NotAResendableRejection) {
    struct Case {
        bool signed_request;
        unsigned status;
        std::string body;
    };
    // One minute ahead is enough to trigger a resend if any of these rejections were taken as a
    // skew.
    const std::int64_t t = now_ms() + 60'000;
    // None of these may trigger a resend. They are an unsigned request, a status other than 401, a
    // timestamp_too_far error without the server time, a different error_code with the same
    // message, and a body that is not JSON.
    const Case cases[] = {
        {false, 401, rejection(t)},
        {true, 400, rejection(t)},
        {true, 401, R"({"error_code":"timestamp_too_far","error":"timestamp too far"})"},
        {true, 401, R"({"error_code":"invalid_signature","error":"timestamp too far: current time unixMilli 5"})"},
        {true, 401, "not json"},
    };
    for (const auto& k : cases) {
        // A fresh simulator and client per case keep the request count and the clock offset
        // starting from zero.
        Sim sim;
        auto c = client_for(sim);
        sim.answer(k.status, k.body);
        auto raw = http::block_on(c.request_raw(HttpMethod::Get, "/x", {}, std::nullopt, k.signed_request, {}),
                                  c.affinity());
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->status, k.status);
        EXPECT_EQ(sim.received().size(), 1u) << k.body;
        // The offset stays zero, so a rejection the client refuses to act on teaches it nothing.
        EXPECT_EQ(c.clock_offset_ms(), 0);
    }
}

// ---- the response check ----

TEST(OndoResponse, Checks) {
    struct Case {
        unsigned status;
        std::string body;
        // An empty want means success. The marker "x" means only the error kind is checked,
        // because the text comes from elsewhere.
        std::string want;  // "" for success
        VornError::Kind kind = VornError::Kind::Message;
    };
    // A JSON false in success gives a Runtime error written as "Ondo <error_code>: <error>", with
    // defaults when both are missing. The string "false" is not treated as failure, and neither is
    // an array body. An empty or non-JSON body is a Decode error. A 500 becomes an HttpStatus
    // error before the body is examined.
    const Case cases[] = {
        {200, R"({"success":false})", "Ondo unknown_error: Ondo request failed", VornError::Kind::Runtime},
        {200, R"({"success":false,"error_code":"bad","error":"no"})", "Ondo bad: no", VornError::Kind::Runtime},
        {200, R"({"success":"false"})", ""},
        {200, R"({"success":true})", ""},
        {200, R"([1,2])", ""},
        {200, "", "x", VornError::Kind::Decode},
        {200, "a,b", "x", VornError::Kind::Decode},
        {500, R"({"success":false})", "x", VornError::Kind::HttpStatus},
    };
    Sim sim;
    auto c = client_for(sim);
    for (const auto& k : cases) {
        sim.answer(k.status, k.body);
        auto r = run_public(c, "get_markets", {});
        if (k.want.empty()) {
            ASSERT_TRUE(r) << k.body << ": " << r.error().text();
            continue;
        }
        ASSERT_FALSE(r) << k.body;
        EXPECT_EQ(r.error().kind(), k.kind) << k.body;
        if (k.want != "x") EXPECT_EQ(r.error().text(), k.want);
    }
    // The default CSV answer reaches the caller as a plain string in data, not as parsed JSON.
    auto csv = run_private(c, "export_fills_csv", {});
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->data.as_string(), "a,b\n1,2\n");
}

// ---- refusals: exact texts, nothing sent ----

TEST(OndoRefusals, ExactTextsAndNothingSent) {
    struct Case {
        bool is_private;
        const char* name;
        Params params;
        const char* want;
    };
    // Builds a JSON array of 21 identical limit orders, one more than the batch limit.
    std::string orders21 = "[";
    for (int i = 0; i < 21; ++i) orders21 += std::string(i ? "," : "") + R"({"market":"BTC-USD.P","side":"buy","price":"1","size":"1"})";
    orders21 += "]";
    // Cutting at the last ",{" drops the final order and closes the array again, leaving exactly
    // 20.
    std::string orders20 = orders21.substr(0, orders21.rfind(",{")) + "]";
    // Every row must be refused before anything is sent. Method names are case-sensitive and tied
    // to their family. Ids made only of dots, or containing / or a leading space, are refused as
    // path segments. Order bodies are checked for field types, for combinations of type, size,
    // quoteSize and price, and for enumerated values.
    const Case cases[] = {
        {false, "get_market", {}, "unsupported Ondo public method: get_market"},
        {false, "Get_markets", {}, "unsupported Ondo public method: Get_markets"},
        {true, "Get_Account", {}, "unsupported Ondo private method: Get_Account"},
        {true, "get_markets", {}, "unsupported Ondo private method: get_markets"},
        {false, "get_markets", {{"x", "1"}}, "unsupported Ondo parameter: x"},
        {false, "get_contracts", {{"sparkline", "yes"}}, "invalid Ondo boolean sparkline: yes"},
        {false, "get_trades", {{"market", "BTC-USD.P"}, {"limit", "-5"}}, "invalid Ondo integer limit: invalid digit found in string"},
        {false, "get_depth", {}, "missing required parameter: market or product_symbol"},
        {false, "get_depth", {{"market", "SPY-USDC-SPOT"}}, "Ondo -SPOT symbols are only valid for get_spot_* endpoints"},
        {false, "get_depth", {{"market", "BTC-USD-swap"}}, "invalid Ondo product symbol: BTC-USD-swap"},
        {false, "get_funding_rate_history", {{"market", "BTC-USD.P"}, {"startTime", "2000"}, {"endTime", "1000"}},
         "Ondo startTime must not be after endTime"},
        {false, "get_price_history", {{"symbol", "x"}, {"resolution", "1"}, {"from", "1"}}, "missing required parameter: to"},
        {false, "get_spot_price_history", {{"symbol", "SPY/USDC"}, {"resolution", "1"}, {"from", "1"}, {"to", "2"}},
         "Ondo spot history requires a TradingView symbol such as SPYUSDC"},
        {false, "get_spot_trades", {{"market", "SPY.USDC-USDC"}}, "Ondo spot market requires BASE-QUOTE or BASE-QUOTE-SPOT"},
        {false, "get_spot_trades", {{"market", "SPY-USDC-X"}}, "Ondo spot market requires BASE-QUOTE or BASE-QUOTE-SPOT"},
        {false, "get_spot_depth", {}, "missing Ondo spot market"},
        {false, "get_login_challenge", {{"walletAddress", "0xab"}, {"chainId", "137"}}, "Ondo login chainId must be 1 or 43114"},
        {false, "get_login_challenge", {{"chainId", "1"}}, "walletAddress: required parameter is missing"},
        {false, "get_login_challenge", {{"walletAddress", "0xab"}, {"chainId", "1"}, {"nonce", "n"}},
         "unsupported Ondo parameter: nonce"},
        {true, "get_account", {{"x", ""}}, "unsupported Ondo parameter: x"},
        {true, "get_order", {{"orderID", "abc/def"}}, "invalid Ondo path parameter orderID: abc/def"},
        {true, "get_order", {{"orderID", ".."}}, "invalid Ondo path parameter orderID: .."},
        {true, "cancel_order", {{"orderID", "."}}, "invalid Ondo path parameter orderID: ."},
        {true, "get_withdrawal", {{"withdrawalID", "..."}}, "invalid Ondo path parameter withdrawalID: ..."},
        {true, "delete_api_key", {{"confirm", "true"}, {"apiKeyID", ".."}}, "invalid Ondo path parameter apiKeyID: .."},
        {true, "get_order", {{"orderID", " 42"}}, "invalid Ondo path parameter orderID:  42"},
        {true, "place_order", {{"market", "BTC-USD.P"}, {"side", "buy"}, {"size", "1"}}, "missing required parameter: price"},
        {true, "place_order", {{"market", "BTC-USD.P"}, {"side", "buy"}, {"price", "1"}, {"size", "1"}, {"quoteSize", "1"}},
         "Ondo limit orders cannot include quoteSize"},
        {true, "place_order", {{"market", "BTC-USD.P"}, {"side", "sell"}, {"type", "market"}, {"quoteSize", "10"}},
         "Ondo market sell orders cannot use quoteSize"},
        {true, "place_order", {{"market", "BTC-USD.P"}, {"side", "buy"}, {"type", "market"}, {"size", "1"}, {"quoteSize", "10"}},
         "Ondo market orders require exactly one of size or quoteSize"},
        {true, "place_order", {{"market", "BTC-USD.P"}, {"side", "buy"}, {"type", "market"}, {"timeInForce", "IOC"}, {"size", "1"}},
         "Ondo market orders cannot include price, timeInForce, or postOnly"},
        {true, "place_order", {{"market", "BTC-USD.P"}, {"side", "BUY"}}, "invalid Ondo side: BUY; expected one of buy, sell"},
        {true, "place_order", {{"market", "BTC-USD.P"}, {"side", "buy"}, {"postOnly", "yes"}}, "invalid Ondo boolean postOnly: yes"},
        {true, "place_order", {{"body", R"({"market":"BTC-USD.P","side":"buy","type":"market","size":"1","postOnly":false})"}},
         "invalid Ondo market order fields"},
        {true, "place_order", {{"body", R"({"market":"BTC-USD.P","side":"buy","leverage":"2"})"}},
         "unsupported Ondo body field: leverage"},
        {true, "place_order", {{"body", R"([1])"}}, "Ondo JSON body must be an object"},
        {true, "place_order", {{"body", R"({"market":"BTC-USD.P","side":"buy","price":"1"})"}},
         "Ondo limit order requires price and size, but not quoteSize"},
        {true, "place_batch_orders", {{"orders", orders21}}, "Ondo batch orders must contain between 1 and 20 orders"},
        {true, "place_batch_orders", {{"orders", "[]"}}, "Ondo batch orders must contain between 1 and 20 orders"},
        {true, "place_batch_orders", {{"orders", R"({"a":1})"}}, "Ondo orders must be a JSON array"},
        {true, "place_batch_orders", {{"orders", R"([{"market":"BTC-USD.P","price":"1","size":"1"}])"}}, "Ondo order requires side"},
        {true, "place_batch_orders", {{"orders", R"([{"market":"BTC-USD.P","side":"buy","price":"1","size":"1","timeInForce":"FOK"}])"}},
         "Ondo timeInForce must be GTC or IOC"},
        {true, "place_batch_orders", {{"orders", R"([{"market":" ","side":"buy"}])"}}, "Ondo order field market must be a nonempty string"},
        {true, "place_batch_orders", {{"orders", R"([{"market":"m","side":"buy","type":"stop"}])"}}, "Ondo order type must be limit or market"},
        {true, "place_batch_orders", {{"orders", R"([{"market":"m","side":"buy","price":"1","size":"1","reduceOnly":"true"}])"}},
         "Ondo order field reduceOnly must be boolean"},
        {true, "place_batch_orders", {{"orders", R"([1])"}}, "Ondo order body must be a JSON object"},
        {true, "place_twap_order", {{"market", "m"}, {"side", "buy"}, {"size", "1"}, {"runningTime", "1.5"}, {"frequency", "3"}},
         "runningTime: requires an unsigned integer"},
        {true, "set_stop_order", {{"market", "m"}, {"positionDirection", "long"}, {"type", "tp"}}, "missing required parameter: triggerPrice"},
        {true, "get_portfolio_summary_graph", {{"range", "1y"}}, "invalid Ondo range: 1y; expected one of 24h, 7d, 30d, all"},
        {true, "create_withdrawal", {{"customer_withdrawal_id", "w"}, {"symbol", "USDC"}, {"network", "ethereum"}, {"amount", "0.00"}, {"address", "a"}},
         "Ondo withdrawal amount must be a positive plain decimal string"},
        {true, "create_withdrawal", {{"customer_withdrawal_id", "w"}, {"symbol", "USDC"}, {"network", "Ethereum"}, {"amount", "1"}, {"address", "a"}},
         "invalid Ondo network: Ethereum; expected one of avalanche, ethereum, solana"},
        {true, "sandbox_withdrawal", {{"customer_withdrawal_id", "w"}, {"symbol", "USDC"}, {"amount", "1"}, {"from", R"({"id":"a1","wallet":"spot"})"}},
         "Ondo body field from.wallet must be main or margin"},
        {true, "sandbox_withdrawal", {{"customer_withdrawal_id", "w"}, {"symbol", "USDC"}, {"amount", "1"}, {"from", R"({"id":"a1","wallet":"main","x":1})"}},
         "unsupported Ondo from field: x"},
        {true, "get_withdrawal_status", {}, "Ondo withdrawal status requires exactly one of withdrawal_id or customer_withdrawal_id"},
        {true, "get_withdrawal_status", {{"body", R"({"withdrawal_id":""})"}}, "Ondo body field withdrawal_id must be a nonempty string"},
        {true, "create_api_key", {{"name", "n"}, {"scopes", R"(["trade","read"])"}}, "Ondo API-key scopes must contain only trade or transfer"},
        {true, "set_api_key_ip_whitelist", {{"apiKeyID", "k"}, {"ip", "10.0.0.256"}}, "invalid Ondo IPv4 address: invalid IPv4 address syntax"},
        {true, "set_api_key_ip_whitelist", {{"apiKeyID", "k"}, {"ip", "10.0.0.0/8"}}, "invalid Ondo IPv4 address: invalid IPv4 address syntax"},
        {true, "get_address_book_challenge", {{"walletAddress", "a"}, {"chainId", "137"}, {"withdrawalAddress", "b"}},
         "invalid Ondo chainId: 137; expected one of 1, 43114"},
        {true, "sandbox_deposit", {{"amount", "1"}, {"symbol", "USDC"}, {"deposit_destination", R"({"id":"a","wallet":"main"})"}, {"chain_id", "eth-goerli"}},
         "invalid Ondo chain_id: eth-goerli; expected one of avax-c-chain, avax-fuji-c-chain, eth-mainnet, eth-sepolia, "
         "btc-mainnet, btc-testnet, sol-mainnet, sol-testnet, bsc-mainnet, bsc-testnet"},
        {true, "delete_api_key", {{"apiKeyID", "k"}}, "delete_api_key: confirm=true is required"},
        {true, "delete_api_key", {{"apiKeyID", "k"}, {"confirm", "yes"}}, "confirm: must be a single boolean"},
        {true, "get_klines", {{"resolution", "1"}, {"from", "1"}, {"to", "2"}}, "missing required parameter: market or product_symbol"},
        {true, "get_orders", {{"startTime", "5"}, {"endTime", "1"}}, "Ondo startTime must not be after endTime"},
        {true, "batch_cancel_orders", {}, "missing required parameter: orderIDs"},
    };
    Sim sim;
    auto c = client_for(sim);
    // The rows share one client and simulator, which is valid only because none of them reaches
    // the network.
    for (const auto& k : cases) {
        auto r = k.is_private ? run_private(c, k.name, k.params) : run_public(c, k.name, k.params);
        EXPECT_EQ(error_text(r), k.want) << k.name;
    }
    // Zero requests received proves every refusal happened locally.
    EXPECT_EQ(sim.count(), 0u);
    // Twenty orders are one batch.
    ASSERT_TRUE(run_private(c, "place_batch_orders", {{"orders", orders20}}));
    EXPECT_EQ(sim.last().target, "/v1/perps/orders/batch");
    // A client without credentials sends no signed request.
    auto anonymous = client_for(sim, false);
    EXPECT_EQ(error_text(run_private(anonymous, "get_account", {})),
              "Signed Ondo requests require api_key_id and api_secret.");
    // The only request is the twenty-order batch. The anonymous signed call was refused locally.
    EXPECT_EQ(sim.count(), 1u);
}

// ---- parameter helpers ----

TEST(OndoParams, Helpers) {
    // Turns a Status into "ok" or its error text, so success and failure can be compared as
    // strings.
    auto status_text = [](const Status& s) { return s ? std::string("ok") : s.error().text(); };
    // A repeated name is refused even when the name itself is allowed.
    const Params dup{{"market", "X"}, {"market", "Y"}};
    EXPECT_EQ(status_text(OndoParams(dup).ensure_allowed({"market"})), "duplicate Ondo parameter: market");
    // The name check comes first: an unknown name is refused even though its value is empty.
    const Params empty_foo{{"foo", ""}};
    EXPECT_EQ(status_text(OndoParams(empty_foo).ensure_allowed({"market"})), "unsupported Ondo parameter: foo");
    // A value of an ASCII space and an ideographic space (U+3000) counts as empty, so trimming
    // covers Unicode whitespace.
    const Params blank{{"market", " \u3000"}};
    EXPECT_EQ(status_text(OndoParams(blank).ensure_allowed({"market"})), "Ondo parameter market must not be empty");

    struct U64 {
        const char* value;
        const char* want;
    };
    // A leading + is accepted. A sign of -, a fraction, the value one past the largest 64-bit
    // unsigned, and an empty string are each refused with the parser's own message after the
    // parameter name.
    const U64 numbers[] = {
        {"+10", "ok"},
        {"-1", "invalid Ondo integer n: invalid digit found in string"},
        {"1.5", "invalid Ondo integer n: invalid digit found in string"},
        {"18446744073709551616", "invalid Ondo integer n: number too large to fit in target type"},
        {"", "invalid Ondo integer n: cannot parse integer from empty string"},
    };
    for (const auto& n : numbers) {
        const Params p{{"n", n.value}};
        EXPECT_EQ(status_text(OndoParams(p).optional_u64("n")), n.want) << n.value;
    }
    // Equal start and end times are in order; only a start after the end is refused.
    const Params order{{"startTime", "100"}, {"endTime", "100"}};
    EXPECT_EQ(status_text(OndoParams(order).ensure_time_order("startTime", "endTime")), "ok");
    // Both values are parsed before they are compared, and startTime is parsed first, so its error
    // is the one reported.
    const Params bad_start{{"startTime", "abc"}, {"endTime", "x"}};
    EXPECT_EQ(status_text(OndoParams(bad_start).ensure_time_order("startTime", "endTime")),
              "invalid Ondo integer startTime: invalid digit found in string");

    struct Segment {
        const char* value;
        bool ok;
    };
    // A segment may hold letters, digits, -, _, . and :, and "..a" is fine. Names made only of
    // dots, percent escapes, spaces, / and ? are refused.
    const Segment segments[] = {{"a-B_9.c:d", true}, {"42", true}, {"..a", true}, {"abc/def", false}, {"a b", false},
                                {".", false},        {"..", false}, {"....", false}, {"%2e%2e", false}, {"a?b", false}};
    for (const auto& s : segments) {
        const Params p{{"id", s.value}};
        EXPECT_EQ(OndoParams(p).path_segment("id").has_value(), s.ok) << s.value;
    }
    // Trailing slashes on the base path collapse, so exactly one / separates it from the id.
    EXPECT_EQ(params::path_with_id("/v1/perps/orders//", "42"), "/v1/perps/orders/42");

    // Form B keeps the caller's order; a name in both lists decodes as a boolean.
    const Params members{{"b", "true"}, {"a", "x"}, {"n", "7"}, {"j", R"({"k":[1]})"}};
    // From this call and its result: all four names are allowed, a is required, b becomes a
    // boolean, n becomes an integer, and j is parsed as embedded JSON. b appears in the last list
    // too and still yields true.
    auto body = OndoParams(members).body({"a", "b", "n", "j"}, {"a"}, {"b"}, {"n"}, {"j", "b"});
    ASSERT_TRUE(body);
    // n's text "7" becomes the number 7, j's text becomes a nested object, and a stays the string
    // "x".
    EXPECT_EQ(body->dump(), R"({"b":true,"a":"x","n":7,"j":{"k":[1]}})");
    // Form A: alone, an object, known members, required members present.
    struct FormA {
        Params params;
        const char* want;
    };
    // A body parameter must come alone and must parse as an object with only allowed members. A
    // required member that is null or blank counts as missing. Types are strict: the string "true"
    // is not a boolean, and neither 1.0 nor -1 is an unsigned integer, while the largest 64-bit
    // unsigned value is accepted.
    const FormA forms[] = {
        {{{"body", "{}"}, {"a", "1"}}, "unsupported Ondo parameter: a"},
        {{{"body", "[1]"}}, "Ondo JSON body must be an object"},
        {{{"body", "{"}}, "x"},
        {{{"body", R"({"zz":1})"}}, "unsupported Ondo body field: zz"},
        {{{"body", R"({"a":null})"}}, "missing required Ondo body field: a"},
        {{{"body", R"({"a":" "})"}}, "missing required Ondo body field: a"},
        {{{"body", R"({"a":0,"b":"true"})"}}, "Ondo body field b must be boolean"},
        {{{"body", R"({"a":0,"n":1.0})"}}, "Ondo body field n must be an unsigned integer"},
        {{{"body", R"({"a":0,"n":-1})"}}, "Ondo body field n must be an unsigned integer"},
        {{{"body", R"({"a":0,"n":18446744073709551615})"}}, "ok"},
    };
    for (const auto& f : forms) {
        auto r = OndoParams(f.params).body({"a", "b", "n"}, {"a"}, {"b"}, {"n"}, {});
        const std::string got = r ? "ok" : r.error().text();
        // The marker "x" stands for a JSON syntax error, whose detail comes from the parser, so
        // only the fixed prefix is checked.
        if (std::string(f.want) == "x") {
            EXPECT_TRUE(got.starts_with("invalid Ondo JSON body: ")) << got;
        } else {
            EXPECT_EQ(got, f.want);
        }
    }
}

// ---- symbols ----

product_table::ProductTable table_of(std::vector<std::pair<std::string, std::string>> rows) {
    // Builds an "ondo" product table from pairs of unified symbol and exchange symbol.
    return vorn::test::support::product_table_of("ondo", std::move(rows));
}

TEST(OndoSymbols, WithAndWithoutATable) {
    Sim sim;
    auto c = client_for(sim);
    struct Case {
        const char* symbol;
        const char* want;
    };
    // Without a table, BASE-QUOTE-SWAP becomes BASE-QUOTE.P and a .P symbol passes through. A
    // -SPOT symbol, a missing or lowercase suffix, an empty base and an extra dash are each
    // refused.
    const Case plain[] = {
        {"BTC-USD-SWAP", "BTC-USD.P"},
        {"BTC-USD.P", "BTC-USD.P"},
        {"SPY-USDC-SPOT", "error: Ondo -SPOT symbols are only valid for get_spot_* endpoints"},
        {"BTC-USD", "error: invalid Ondo product symbol: BTC-USD"},
        {"BTC-USD-swap", "error: invalid Ondo product symbol: BTC-USD-swap"},
        {"-USD-SWAP", "error: invalid Ondo product symbol: -USD-SWAP"},
        {"A-B-C-SWAP", "error: invalid Ondo product symbol: A-B-C-SWAP"},
    };
    // Flattens success and failure into one string so each row is a single comparison.
    auto mapped = [&](const OndoClient& client, const char* s) {
        auto r = client.exchange_symbol(s);
        return r ? *r : "error: " + r.error().text();
    };
    for (const auto& k : plain) EXPECT_EQ(mapped(c, k.symbol), k.want) << k.symbol;
    // The table is set on a clone only, so the original client keeps mapping by rule alone.
    auto with_table = c.clone();
    // The BTC-USD.P row maps to a bogus value; the next check shows it is never consulted.
    with_table.set_product_table(table_of({{"TSLA-USD-SWAP", "TSLA-USDX.P"}, {"BTC-USD.P", "WRONG"}}));
    EXPECT_EQ(mapped(with_table, "TSLA-USD-SWAP"), "TSLA-USDX.P");
    // A symbol already in .P form passes through before the table is looked up.
    EXPECT_EQ(mapped(with_table, "BTC-USD.P"), "BTC-USD.P");
    // A symbol absent from the table falls back to the -SWAP to .P rule.
    EXPECT_EQ(mapped(with_table, "ETH-USD-SWAP"), "ETH-USD.P");
    EXPECT_EQ(mapped(c, "TSLA-USD-SWAP"), "TSLA-USD.P");  // the earlier copy keeps no table
    // The query keeps product_symbol out and puts market first.
    const Params p{{"buffer", "0.1"}, {"market", "X-Y-SWAP"}, {"product_symbol", "TSLA-USD-SWAP"}};
    // When both are given, product_symbol decides the market: TSLA-USD-SWAP is mapped through the
    // table, X-Y-SWAP is dropped, and the allowed extra, buffer, follows the market.
    auto query = with_table.market_query(OndoParams(p), {"buffer"});
    ASSERT_TRUE(query);
    EXPECT_EQ(*query, (Params{{"market", "TSLA-USDX.P"}, {"buffer", "0.1"}}));
}

}  // namespace
}  // namespace vorn::exchanges::ondo
