// OKX client: timestamps, signing against independent vectors, the answer
// check, and requests through a simulated OKX server.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "crypto/crypto.hpp"
#include "exchanges/okx/client.hpp"
#include "exchanges/okx/signing.hpp"
#include "http/runtime.hpp"
#include "sim_okx.hpp"
#include "../support/built_request.hpp"
#include "../support/vectors.hpp"

namespace vorn::exchanges::okx {
namespace {

using namespace std::chrono_literals;
using test::SimAnswer;
using test::SimOkx;
using test::SimRequest;

constexpr const char* kSecret = "okx-test-secret";

OkxClient client_for(const std::string& base_url, bool credentials = true, std::string flag = "0") {
    auto c = credentials ? OkxClient::with_base_url("key-1", kSecret, "pass-1", std::move(flag), 5s, base_url)
                         : OkxClient::with_base_url(std::nullopt, std::nullopt, std::nullopt, std::move(flag), 5s,
                                                    base_url);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
}

json::Value load_vectors() { return vorn::test::support::read_json_vectors("okx_signing.json"); }

using vorn::test::support::header;

TEST(OkxSigning, IsoTimestamp) {
    struct Case { std::uint64_t ms; const char* text; };
    for (const auto& c : {Case{0, "1970-01-01T00:00:00.000Z"}, Case{951782400000, "2000-02-29T00:00:00.000Z"},
                          Case{1704164645006, "2024-01-02T03:04:05.006Z"}, Case{951868799999, "2000-02-29T23:59:59.999Z"},
                          Case{253402300800000, "10000-01-01T00:00:00.000Z"}, Case{1709164800001, "2024-02-29T00:00:00.001Z"}}) {
        EXPECT_EQ(signing::iso_timestamp(c.ms), c.text) << c.ms;
    }
}

TEST(OkxSigning, SignaturesMatchIndependentVectors) {
    const json::Value vectors = load_vectors();
    const auto client = client_for("https://example.invalid");
    for (const auto& c : vectors.get("cases")->as_array()) {
        const std::string& method = c.get("method")->as_string();
        const std::string& full = c.get("path")->as_string();
        const std::string& body = c.get("body")->as_string();
        const std::string prehash = c.get("timestamp")->as_string() + method + full + body;
        auto sig = crypto::hmac_sha256_base64(crypto::as_bytes(kSecret), crypto::as_bytes(prehash));
        ASSERT_TRUE(sig.has_value());
        EXPECT_EQ(*sig, c.get("signature")->as_string()) << full;
    }
    // Built requests: the path, query text and body that are signed are the ones sent.
    const auto& cases = vectors.get("cases")->as_array();
    auto get = client.build_request(HttpMethod::Get, "/api/v5/market/ticker", {{"instId", "BTC-USDT"}, {"limit", ""}},
                                    std::string("ignored"), true, "2024-01-02T03:04:05.006Z");
    ASSERT_TRUE(get.has_value());
    EXPECT_EQ(get->path, "/api/v5/market/ticker?instId=BTC-USDT");
    EXPECT_TRUE(get->body_empty());
    EXPECT_EQ(header(*get, "OK-ACCESS-SIGN"), cases[0].get("signature")->as_string());
    auto post = client.build_request(HttpMethod::Post, "/api/v5/trade/order", {{"ignored", "1"}},
                                     cases[1].get("body")->as_string(), true, "2024-01-02T03:04:05.006Z");
    ASSERT_TRUE(post.has_value());
    EXPECT_EQ(post->path, "/api/v5/trade/order");
    EXPECT_EQ(post->raw_body()->bytes, cases[1].get("body")->as_string());
    EXPECT_EQ(header(*post, "OK-ACCESS-SIGN"), cases[1].get("signature")->as_string());
    auto encoded = client.build_request(HttpMethod::Get, "/api/v5/asset/balances",
                                        {{"ccy", "BTC,ETH"}, {"note", "a b&c=d#e\xC3\xA9"}}, std::nullopt, true,
                                        "2024-01-02T03:04:05.006Z");
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(encoded->path, cases[2].get("path")->as_string());
    EXPECT_EQ(header(*encoded, "OK-ACCESS-SIGN"), cases[2].get("signature")->as_string());
    auto empty_post = client.build_request(HttpMethod::Post, "/api/v5/trade/order", {}, std::nullopt, true,
                                           "2024-01-02T03:04:05.006Z");
    ASSERT_TRUE(empty_post.has_value());
    ASSERT_NE(empty_post->raw_body(), nullptr);
    EXPECT_EQ(empty_post->raw_body()->bytes, "");
    EXPECT_EQ(header(*empty_post, "OK-ACCESS-SIGN"), cases[3].get("signature")->as_string());
    EXPECT_EQ(header(*post, "OK-ACCESS-KEY"), "key-1");
    EXPECT_EQ(header(*post, "OK-ACCESS-PASSPHRASE"), "pass-1");
    EXPECT_EQ(header(*post, "OK-ACCESS-TIMESTAMP"), "2024-01-02T03:04:05.006Z");
    EXPECT_EQ(header(*post, "Content-Type"), "application/json");
    EXPECT_EQ(header(*post, "x-simulated-trading"), "0");
}

TEST(OkxSigning, BuildRefusalsAndUnsignedRequests) {
    const auto anonymous = client_for("https://example.invalid", false, "1");
    auto unsigned_get = anonymous.build_request(HttpMethod::Get, "/api/v5/public/time", {{"a", ""}}, std::nullopt,
                                                false, "t");
    ASSERT_TRUE(unsigned_get.has_value());
    EXPECT_EQ(unsigned_get->path, "/api/v5/public/time");
    EXPECT_EQ(header(*unsigned_get, "x-simulated-trading"), "1");
    EXPECT_EQ(header(*unsigned_get, "Content-Type"), "application/json");
    for (const auto& [name, value] : unsigned_get->headers) EXPECT_FALSE(name.starts_with("OK-ACCESS-")) << name;

    auto no_creds = anonymous.build_request(HttpMethod::Get, "/x", {}, std::nullopt, true, "t");
    ASSERT_FALSE(no_creds.has_value());
    EXPECT_EQ(no_creds.error().text(), "Signed request requires API Key and Secret and Passphrase.");

    auto del = anonymous.build_request(HttpMethod::Delete, "/x", {}, std::nullopt, true, "t");
    ASSERT_FALSE(del.has_value());
    EXPECT_EQ(del.error().text(), "unsupported OKX HTTP method: DELETE");

    auto empty_creds = OkxClient::with_base_url("", "", "", "0", 5s, "https://example.invalid");
    ASSERT_TRUE(empty_creds.has_value());
    EXPECT_TRUE(empty_creds->build_request(HttpMethod::Get, "/x", {}, std::nullopt, true, "t").has_value());
}

http::HttpResponse response(unsigned status, std::string body) {
    http::HttpResponse r;
    r.status = static_cast<std::uint16_t>(status);
    r.body = std::move(body);
    r.headers["x-trace"] = "1";
    return r;
}

TEST(OkxResponseCheck, CodesItemsAndShapes) {
    struct Case {
        unsigned status;
        const char* body;
        const char* error;  // nullptr: accepted
        VornError::Kind kind = VornError::Kind::HttpStatus;
    };
    const Case cases[] = {
        {200, R"({"code":"0","msg":"","data":[{"sCode":"51000","sMsg":"ignored on success"}]})", nullptr},
        {200, R"({"code":0,"data":[]})", nullptr},
        {200, R"({"msg":"whatever","data":[]})", nullptr},
        {404, R"({"msg":"whatever"})", R"({"msg":"whatever"})"},
        {500, R"({"code":"0"})", R"({"code":"0"})"},
        {200, R"({"code":"00","msg":"m"})", "OKX API Error: [00] m"},
        {200, R"({"code":"","msg":"m"})", "OKX API Error: [] m"},
        {200, R"({"code":"50011","msg":"Too many"})", "OKX API Error: [50011] Too many"},
        {200, R"({"code":"1","msg":"All failed","data":[{"sCode":"51008","sMsg":"Insufficient"},{"sCode":"9"}]})",
         "OKX API Error: [51008] Insufficient"},
        {200, R"({"code":"1","msg":"All failed","data":[{"sCode":"","sMsg":"only msg"}]})",
         "OKX API Error: [1] only msg"},
        {200, R"({"code":"1","msg":"m","data":["x",{"sCode":"2"}]})", "OKX API Error: [1] m"},
        {200, R"({"code":"1","msg":"m","data":[]})", "OKX API Error: [1] m"},
        {200, R"({"code":"1","msg":"m","data":{"sCode":"2"}})", "OKX API Error: [1] m"},
        {400, R"({"code":51000})", "OKX API Error: [51000] Unknown error"},
        {200, "[]", "Unexpected response type: array"},
        {200, "null", "Unexpected response type: null"},
        {200, "\"text\"", "Unexpected response type: string"},
        {200, "12", "Unexpected response type: number"},
        {200, "true", "Unexpected response type: bool"},
    };
    for (const auto& c : cases) {
        auto r = response(c.status, c.body);
        auto checked = signing::validate_response(r);
        if (c.error == nullptr) {
            EXPECT_TRUE(checked.has_value()) << c.body;
            continue;
        }
        ASSERT_FALSE(checked.has_value()) << c.body;
        EXPECT_EQ(checked.error().kind(), c.kind) << c.body;
        EXPECT_EQ(checked.error().text(), c.error) << c.body;
        EXPECT_EQ(checked.error().status(), c.status) << c.body;
        ASSERT_EQ(checked.error().headers().size(), 1u);
    }
    for (unsigned status : {200u, 502u}) {
        auto r = response(status, status == 200 ? "" : "<html>bad gateway</html>");
        auto checked = signing::validate_response(r);
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error().kind(), VornError::Kind::Decode);
    }
}

TEST(OkxClientSim, SignedRequestsReachTheServerIntact) {
    SimOkx sim(kSecret);
    sim.on([](const SimRequest&) { return SimAnswer{200, R"({"code":"0","msg":"","data":[{"ok":true}]})"}; });
    const auto client = client_for(sim.base_url(), true, "1");
    auto got = http::block_on(client.request(HttpMethod::Get, "/api/v5/asset/balances",
                                             {{"ccy", "BTC,ETH"}, {"note", "a b&c=d#e\xC3\xA9"}, {"empty", ""}},
                                             std::nullopt, true));
    ASSERT_TRUE(got.has_value()) << got.error().display();
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->data.get("data")->as_array().size(), 1u);
    auto posted = http::block_on(client.post_request("/api/v5/trade/order", *json::parse(R"({"sz":"0.50","px":"1e3"})")));
    ASSERT_TRUE(posted.has_value()) << posted.error().display();
    auto anonymous = http::block_on(client_for(sim.base_url(), false, "0")
                                        .request(HttpMethod::Get, "/api/v5/public/time", {}, std::nullopt, false));
    ASSERT_TRUE(anonymous.has_value());

    const auto seen = sim.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].target, "/api/v5/asset/balances?ccy=BTC%2CETH&note=a%20b%26c%3Dd%23e%C3%A9");
    EXPECT_TRUE(seen[0].signature_ok);
    EXPECT_EQ(seen[0].header("x-simulated-trading"), "1");
    EXPECT_EQ(seen[0].header("ok-access-key"), "key-1");
    EXPECT_EQ(seen[0].header("ok-access-passphrase"), "pass-1");
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].body, R"({"sz":"0.50","px":"1e3"})");
    EXPECT_TRUE(seen[1].signature_ok);
    EXPECT_FALSE(seen[2].is_signed);
    EXPECT_EQ(seen[2].header("x-simulated-trading"), "0");
}

TEST(OkxClientSim, FixedClockRequestsVerifiedByTheServer) {
    SimOkx sim(kSecret);
    const auto client = client_for(sim.base_url(), true, "1");
    const json::Value vectors = load_vectors();
    const auto& cases = vectors.get("cases")->as_array();
    auto http_client = http::AsyncHttpClient::create(5s);
    ASSERT_TRUE(http_client.has_value());
    auto get = client.build_request(HttpMethod::Get, "/api/v5/market/ticker", {{"instId", "BTC-USDT"}}, std::nullopt,
                                    true, "2024-01-02T03:04:05.006Z");
    auto post = client.build_request(HttpMethod::Post, "/api/v5/trade/order", {}, cases[1].get("body")->as_string(),
                                     true, "2024-01-02T03:04:05.006Z");
    ASSERT_TRUE(get.has_value() && post.has_value());
    ASSERT_TRUE(http::block_on(http_client->execute(std::move(*get))).has_value());
    ASSERT_TRUE(http::block_on(http_client->execute(std::move(*post))).has_value());
    const auto seen = sim.requests();
    ASSERT_EQ(seen.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(seen[i].signature_ok);
        EXPECT_EQ(seen[i].header("ok-access-timestamp"), "2024-01-02T03:04:05.006Z");
        EXPECT_EQ(seen[i].header("ok-access-sign"), cases[i].get("signature")->as_string());
        EXPECT_EQ(seen[i].header("x-simulated-trading"), "1");
        EXPECT_EQ(seen[i].header("content-type"), "application/json");
    }
    EXPECT_EQ(seen[0].target, cases[0].get("path")->as_string());
    EXPECT_EQ(seen[1].body, cases[1].get("body")->as_string());

    // The blocking form sends the same way from a plain thread.
    auto raw = OkxClient::request_raw_blocking(client.clone(), HttpMethod::Get, "/api/v5/account/balance", {}, std::nullopt,
                                               true);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->status, 200);
    EXPECT_TRUE(sim.requests().back().signature_ok);
}

TEST(OkxClientSim, ErrorAnswersBecomeErrors) {
    SimOkx sim(kSecret);
    sim.on([](const SimRequest&) {
        return SimAnswer{200, R"({"code":"1","msg":"Operation failed","data":[{"sCode":"51121","sMsg":"lot size"}]})"};
    });
    const auto client = client_for(sim.base_url());
    auto got = http::block_on(client.get_request("/api/v5/trade/order", {}));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().text(), "OKX API Error: [51121] lot size");
    EXPECT_EQ(got.error().status(), 200);
}

}  // namespace
}  // namespace vorn::exchanges::okx
