// MEXC signing and the response check: spot and contract signatures of
// built requests against values from Python's hmac (tests/vectors), the
// parameter encoding, the server-time offset, and MEXC's error shapes.

#include <gtest/gtest.h>

#include "exchanges/mexc/client.hpp"
#include "exchanges/mexc/params.hpp"
#include "exchanges/mexc/signing.hpp"
#include "exchanges/mexc/websocket/futures.hpp"
#include "json/value.hpp"
#include "../support/built_request.hpp"
#include "../support/vectors.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::mexc {
namespace {

using test::support::header;

json::Value vectors() { return test::support::read_json_vectors("mexc_signing.json"); }

const std::string& text(const json::Value& v, std::string_view key) { return v.get(key)->as_string(); }

MexcClient client_with(const json::Value& v) {
    return *MexcClient::with_base_urls(text(v, "api_key"), text(v, "api_secret"), std::chrono::seconds(5),
                                       "https://spot.invalid", "https://contract.invalid");
}

TEST(MexcSigning, SpotQueryAgainstHmacVector) {
    const auto v = vectors();
    const MexcClient c = client_with(v);
    // The caller's timestamp is kept and signed; no second one is added.
    Params params{{"symbol", "BTCUSDT"}, {"side", "BUY"},     {"type", "LIMIT"},
                  {"quantity", "1"},     {"price", "11"},     {"recvWindow", "5000"},
                  {"timestamp", "1644489390087"}};
    auto r = c.build_request(HttpMethod::Post, true, "/api/v3/order", params, std::string("{\"x\":1}"), true, 1);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(url::form_encode_pairs(Params(r->query_pairs.begin(), r->query_pairs.end() - 1)),
              text(*v.get("spot"), "text"));
    EXPECT_EQ(r->query_pairs.back(), (std::pair<std::string, std::string>("signature", text(*v.get("spot"), "signature"))));
    EXPECT_EQ(header(*r, "X-MEXC-APIKEY"), text(v, "api_key"));
    EXPECT_EQ(header(*r, "Content-Type"), "application/json");
    EXPECT_TRUE(r->body_empty());  // a spot request never carries a body
    EXPECT_EQ(r->base_url, "https://spot.invalid");

    // Without a timestamp pair the computed one is appended before the signature.
    auto s = c.build_request(HttpMethod::Get, true, "/api/v3/order", {{"symbol", "BTCUSDT"}, {"side", "BUY"}},
                             std::nullopt, true, 1700000000123);
    ASSERT_TRUE(s.has_value());
    ASSERT_EQ(s->query_pairs.size(), 4u);
    EXPECT_EQ(s->query_pairs[2], (std::pair<std::string, std::string>("timestamp", "1700000000123")));
    EXPECT_EQ(s->query_pairs[3].second,
              *signing::spot_signature(text(v, "api_secret"), "symbol=BTCUSDT&side=BUY&timestamp=1700000000123"));
}

TEST(MexcSigning, ContractRequestsAgainstHmacVectors) {
    const auto v = vectors();
    const MexcClient c = client_with(v);
    const std::uint64_t t = 1611038237237;

    // GET: pairs sorted by name, the query is the signed text.
    auto get = c.build_request(HttpMethod::Get, false, "/api/v1/private/order/list/history_orders",
                               {{"symbol", "BTC_USDT"}, {"page_num", "1"}}, std::nullopt, true, t);
    ASSERT_TRUE(get.has_value());
    EXPECT_EQ(url::form_encode_pairs(get->query_pairs), text(*v.get("contract_get"), "parameters"));
    EXPECT_EQ(header(*get, "Signature"), text(*v.get("contract_get"), "signature"));
    EXPECT_EQ(header(*get, "ApiKey"), text(v, "api_key"));
    EXPECT_EQ(header(*get, "Request-Time"), "1611038237237");
    EXPECT_EQ(get->base_url, "https://contract.invalid");

    // POST: the body text exactly as given; parameters are dropped.
    auto post = c.build_request(HttpMethod::Post, false, "/api/v1/private/order/create", {{"ignored", "1"}},
                                text(*v.get("contract_post"), "parameters"), true, t);
    ASSERT_TRUE(post.has_value());
    EXPECT_TRUE(post->query_pairs.empty());
    ASSERT_NE(post->raw_body(), nullptr);
    EXPECT_EQ(post->raw_body()->bytes, text(*v.get("contract_post"), "parameters"));
    EXPECT_EQ(header(*post, "Signature"), text(*v.get("contract_post"), "signature"));

    // POST without a body: key + time only, nothing sent.
    auto empty = c.build_request(HttpMethod::Post, false, "/x", {}, std::nullopt, true, t);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->body_empty());
    EXPECT_EQ(header(*empty, "Signature"), text(*v.get("contract_post_empty"), "signature"));

    // Unsigned contract POST: parameters in the query, the body raw.
    auto unsigned_post = c.build_request(HttpMethod::Post, false, "/x", {{"b", "2"}, {"a", "1"}}, "raw", false, t);
    ASSERT_TRUE(unsigned_post.has_value());
    EXPECT_EQ(url::form_encode_pairs(unsigned_post->query_pairs), "b=2&a=1");
    EXPECT_EQ(unsigned_post->raw_body()->bytes, "raw");
    EXPECT_EQ(header(*unsigned_post, "Signature"), "<absent>");

    // A body that is not UTF-8 is refused before anything is signed.
    EXPECT_FALSE(c.build_request(HttpMethod::Post, false, "/x", {}, std::string("\xff"), true, t).has_value());
}

TEST(MexcSigning, FuturesLoginAgainstHmacVector) {
    const auto v = vectors();
    const auto& login = *v.get("futures_login");
    EXPECT_EQ(*websocket::futures::login_signature(text(v, "api_key"), text(v, "api_secret"), text(login, "request_time")),
              text(login, "signature"));
}

TEST(MexcSigning, MissingCredentialsAreRefused) {
    const MexcClient c = *MexcClient::with_base_urls("key", std::nullopt, std::chrono::seconds(5), "https://a.invalid",
                                                     "https://b.invalid");
    for (bool spot : {true, false}) {
        auto r = c.build_request(HttpMethod::Get, spot, "/x", {}, std::nullopt, true, 1);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().display(), "Signed MEXC requests require api_key and api_secret.");
    }
}

TEST(MexcSigning, ParameterEncoding) {
    EXPECT_EQ(signing::encode_params({}), "");
    EXPECT_EQ(signing::encode_params({{"a b", "x/y?z#"}, {"c", "*-._~"}}), "a+b=x%2Fy%3Fz%23&c=*-._%7E");
    EXPECT_EQ(signing::json_value_string(json::Value("s")), "s");
    EXPECT_EQ(signing::json_value_string(json::Value::from_i64(0)), "0");
    EXPECT_EQ(signing::json_value_string(json::Value(true)), "true");
    EXPECT_EQ(signing::json_value_string(json::Value()), "null");
}

http::HttpResponse response(std::uint16_t status, std::string body) {
    http::HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers["x-trace"] = "t1";
    return r;
}

TEST(MexcResponseCheck, ErrorShapes) {
    struct Case {
        std::uint16_t status;
        const char* body;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {200, R"({"code":0,"data":{"a":1}})", nullptr},
        {200, R"({"code":"200","success":true})", nullptr},
        {200, R"([1,2])", nullptr},
        {200, R"({"symbol":"BTCUSDT"})", nullptr},
        {200, R"({"success":false})", "HTTP request failed with status 200: MEXC API Error: [null] Unknown error"},
        {200, R"({"code":10001,"msg":"bad symbol"})", "HTTP request failed with status 200: MEXC API Error: [10001] bad symbol"},
        {200, R"({"code":500,"msg":7,"message":"x"})", "HTTP request failed with status 200: MEXC API Error: [500] Unknown error"},
        {200, R"({"code":0,"success":false,"message":"m"})", "HTTP request failed with status 200: MEXC API Error: [0] m"},
        {200, R"({"code":0.0})", "HTTP request failed with status 200: MEXC API Error: [0.0] Unknown error"},
        {200, R"({"code":"00","success":true})", "HTTP request failed with status 200: MEXC API Error: [00] Unknown error"},
        {200, R"({"success":false,"code":602,"message":"Signature verification failed!"})",
         "HTTP request failed with status 200: MEXC API Error: [602] Signature verification failed!"},
        {400, R"({"code":700002,"msg":"bad"})", "HTTP request failed with status 400: {\"code\":700002,\"msg\":\"bad\"}"},
    };
    for (const auto& c : cases) {
        auto r = signing::validate_response(response(c.status, c.body));
        if (!c.error) {
            EXPECT_TRUE(r.has_value()) << c.body;
            continue;
        }
        ASSERT_FALSE(r.has_value()) << c.body;
        EXPECT_EQ(r.error().display(), c.error) << c.body;
        EXPECT_EQ(r.error().kind(), VornError::Kind::HttpStatus);
    }
    // A non-JSON body is a decode error, even with a failing status.
    auto html = signing::validate_response(response(502, "<html>bad gateway</html>"));
    ASSERT_FALSE(html.has_value());
    EXPECT_EQ(html.error().kind(), VornError::Kind::Decode);
}

}  // namespace
}  // namespace vorn::exchanges::mexc
