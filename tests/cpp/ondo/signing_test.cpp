// Ondo signatures against tests/vectors/ondo_signing.json (CPython's hmac),
// the signing texts of a signed GET, POST and DELETE, the corrected clock and
// the reading of a clock-skew rejection.

#include <gtest/gtest.h>

#include <limits>

#include "../support/vectors.hpp"
#include "kit/exchange_http_client.hpp"
#include "exchanges/ondo/client.hpp"
#include "exchanges/ondo/signing.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::ondo {
namespace {

json::Value vectors() { return test::support::read_json_vectors("ondo_signing.json"); }

TEST(OndoSigning, RestSignaturesMatchPythonHmac) {
    const json::Value v = vectors();
    ASSERT_FALSE(v.get("rest")->as_array().empty());
    for (const auto& c : v.get("rest")->as_array()) {
        const std::string& body = c.get("body")->as_string();
        const auto method = http::parse_method(c.get("method")->as_string());
        ASSERT_TRUE(method);
        auto sign = signing::rest_signature(c.get("secret")->as_string(), c.get("timestamp")->as_string(), *method,
                                            c.get("path")->as_string(),
                                            body.empty() ? std::nullopt : std::optional<std::string_view>(body));
        ASSERT_TRUE(sign) << sign.error().text();
        EXPECT_EQ(*sign, c.get("sign")->as_string()) << c.get("text")->as_string();
        EXPECT_EQ(signing::hmac_hex(c.get("secret")->as_string(), c.get("text")->as_string()),
                  c.get("sign")->as_string());
    }
}

TEST(OndoSigning, LoginSignaturesMatchPythonHmac) {
    const json::Value v = vectors();
    for (const auto& c : v.get("login")->as_array()) {
        EXPECT_EQ(signing::websocket_signature(c.get("secret")->as_string(), c.get("timestamp")->as_string()),
                  c.get("sign")->as_string());
    }
}

TEST(OndoSigning, BuiltRequestsSignTheTextTheExchangeRebuilds) {
    auto client = OndoClient::with_base_url("key-1", "ondo-secret-0123456789", std::chrono::seconds(5),
                                            "https://example.test/base/");
    ASSERT_TRUE(client);
    const json::Value v = vectors();
    const auto& rest = v.get("rest")->as_array();
    // GET with a query, POST with a body, DELETE of an id path.
    auto get = client->build_request(HttpMethod::Get, "/v1/perps/orders", {{"market", "BTC-USD.P"}, {"status", "open"}},
                                     std::nullopt, true, {}, "1700000000000");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->path, "/v1/perps/orders?market=BTC-USD.P&status=open");
    EXPECT_EQ(get->headers.at("ONDO-SIGN"), rest[0].get("sign")->as_string());
    EXPECT_EQ(get->headers.at("ONDO-KEY-ID"), "key-1");
    EXPECT_EQ(get->headers.at("ONDO-TIMESTAMP"), "1700000000000");
    EXPECT_EQ(*get->url(), "https://example.test/base/v1/perps/orders?market=BTC-USD.P&status=open");

    auto post = client->build_request(HttpMethod::Post, "/v1/perps/orders", {}, rest[1].get("body")->as_string(), true,
                                      {}, "1700000000000");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->headers.at("ONDO-SIGN"), rest[1].get("sign")->as_string());
    ASSERT_TRUE(post->raw_body());
    EXPECT_EQ(post->raw_body()->bytes, rest[1].get("body")->as_string());

    auto del = client->build_request(HttpMethod::Delete, "/v1/perps/orders/42", {}, std::nullopt, true, {},
                                     "1700000000000");
    ASSERT_TRUE(del);
    EXPECT_EQ(del->headers.at("ONDO-SIGN"), rest[2].get("sign")->as_string());
    EXPECT_TRUE(del->body_empty());

    auto spaced = client->build_request(HttpMethod::Get, "/v1/perps/trades", {{"market", "BTC-USD.P"}, {"cursor", "a b/c"}},
                                        std::nullopt, false, {}, "1");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->path, "/v1/perps/trades?market=BTC-USD.P&cursor=a+b%2Fc");
    EXPECT_FALSE(spaced->headers.contains("ONDO-SIGN"));
}

TEST(OndoSigning, HeadersAndBodies) {
    auto client = OndoClient::with_base_url("key-1", "s", std::chrono::seconds(5), "http://h");
    ASSERT_TRUE(client);
    // Caller headers replace Accept, and the signing headers replace the caller's.
    auto r = client->build_request(HttpMethod::Get, "/x", {}, std::string(), true,
                                   {{"Accept", "text/plain"}, {"ONDO-KEY-ID", "forged"}, {"X-Extra", "1"}}, "5");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->headers.at("Accept"), "text/plain");
    EXPECT_EQ(r->headers.at("Content-Type"), "application/json");
    EXPECT_EQ(r->headers.at("ONDO-KEY-ID"), "key-1");
    EXPECT_EQ(r->headers.at("X-Extra"), "1");
    EXPECT_TRUE(r->body_empty());  // an empty body is no body
    // Not UTF-8: refused when signed, sent as it is when not.
    const std::string bad("\xff\xfe", 2);
    auto refused = client->build_request(HttpMethod::Post, "/x", {}, bad, true, {}, "5");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text().starts_with("Ondo body must be UTF-8: ")) << refused.error().text();
    auto unsigned_request = client->build_request(HttpMethod::Post, "/x", {}, bad, false, {}, "5");
    ASSERT_TRUE(unsigned_request);
    EXPECT_EQ(unsigned_request->raw_body()->bytes, bad);
    // A client without credentials refuses to sign.
    auto anonymous = OndoClient::public_client(std::chrono::seconds(5));
    auto none = anonymous->build_request(HttpMethod::Get, "/x", {}, std::nullopt, true, {}, "5");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(), "Signed Ondo requests require api_key_id and api_secret.");
}

TEST(OndoSigning, ServerClockOffsetFromARejection) {
    struct Case {
        const char* text;
        std::uint64_t local;
        std::optional<std::int64_t> want;
    };
    const Case cases[] = {
        {"timestamp too far: current time unixMilli 1700000012345", 1700000000000, 11345},
        {"current time unixMilli 1700000012345 and timestamp too far", 1700000000000, 11345},
        {"timestamp too far, current time unixMilli 1699999990000ms", 1700000000000, -11000},
        {"timestamp too far; current time unixMilli 5 then current time unixMilli 9", 0, -995},
        {"Timestamp too far: current time unixMilli 1700000012345", 1700000000000, std::nullopt},
        {"timestamp too far: current time unixMilli", 1700000000000, std::nullopt},
        {"timestamp too far: current time unixMilli x1", 1700000000000, std::nullopt},
        {"timestamp too far: current time unixMilli  1", 1700000000000, std::nullopt},
        {"timestamp too far: current time unixMilli 99999999999999999999", 1, std::nullopt},
        {"timestamp too far: server time 1700000012345", 1700000000000, std::nullopt},
        {"timestamp too far: current time unixMilli 1", 9223372036854775808ull, std::nullopt},
        {"timestamp too far: current time unixMilli 9223372036854775807", 0, 9223372036854774807},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signing::server_clock_offset_ms(c.text, c.local), c.want) << c.text;
    }
}

TEST(OndoSigning, AdjustedTimestamp) {
    const std::uint64_t before = *exchange::unix_timestamp_ms();
    auto now = signing::adjusted_timestamp_ms(0);
    ASSERT_TRUE(now);
    EXPECT_GE(std::stoull(*now), before);
    auto later = signing::adjusted_timestamp_ms(60000);
    ASSERT_TRUE(later);
    EXPECT_GE(std::stoull(*later), before + 60000);
    auto negative = signing::adjusted_timestamp_ms(-static_cast<std::int64_t>(before) - 100000);
    ASSERT_FALSE(negative);
    EXPECT_EQ(negative.error().text(), "invalid adjusted Ondo timestamp");
    EXPECT_EQ(negative.error().kind(), VornError::Kind::Runtime);
    auto overflow = signing::adjusted_timestamp_ms(std::numeric_limits<std::int64_t>::max());
    ASSERT_FALSE(overflow);
    EXPECT_EQ(overflow.error().text(), "invalid adjusted Ondo timestamp");
}

}  // namespace
}  // namespace vorn::exchanges::ondo
