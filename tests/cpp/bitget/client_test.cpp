// Bitget transport: signatures against values from Python's hmac, the wire
// as the simulated host receives it, the envelope check, the credentials,
// and raw requests that sign exactly what they send.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "exchanges/bitget/client.hpp"
#include "http/runtime.hpp"
#include "sim_bitget.hpp"
#include "url/url.hpp"
#include "../support/built_request.hpp"
#include "../support/vectors.hpp"
#include "../support/wall_clock.hpp"

namespace vorn::exchanges::bitget {
namespace {

using namespace std::chrono_literals;
using test::bitget_sim::Reply;
using test::bitget_sim::Seen;
using test::bitget_sim::SimBitget;

constexpr const char* kKey = "bitget-test-key";
constexpr const char* kSecret = "bitget-test-secret";
constexpr const char* kPassphrase = "bitget-pass 1";

BitgetClient make(const std::string& base_url, bool creds = true) {
    auto c = creds ? BitgetClient::with_base_url(kKey, kSecret, kPassphrase, 5s, base_url)
                   : BitgetClient::with_base_url(std::nullopt, std::nullopt, std::nullopt, 5s, base_url);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
}

json::Value vectors() { return vorn::test::support::read_json_vectors("bitget_signing.json"); }

using vorn::test::support::header;
using vorn::test::support::now_ms;

Params pairs_of(const json::Value& list) {
    Params out;
    for (const auto& p : list.as_array()) out.emplace_back(p.as_array()[0].as_string(), p.as_array()[1].as_string());
    return out;
}

TEST(BitgetSigning, BuiltRequestsMatchPythonHmac) {
    const json::Value v = vectors();
    ASSERT_EQ(v.get("api_key")->as_string(), kKey);
    ASSERT_EQ(v.get("passphrase")->as_string(), kPassphrase);
    const auto client = make("https://example.invalid");
    for (const auto& c : v.get("rest")->as_array()) {
        const auto ts = *c.get("timestamp")->as_u64();
        const auto method = *http::parse_method(c.get("method")->as_string());
        const std::string& body = c.get("body")->as_string();
        const Params pairs = pairs_of(*c.get("pairs"));
        EXPECT_EQ(signing::prehash(ts, method, c.get("path")->as_string(), signing::encode_params(pairs), body),
                  c.get("prehash")->as_string());
        auto built = client.build_request(method, c.get("path")->as_string(), pairs,
                                          body.empty() ? std::nullopt : std::optional<std::string>(body), true, ts);
        ASSERT_TRUE(built.has_value()) << built.error().display();
        // What is sent is what was signed: the query pairs in order, the body byte for byte.
        EXPECT_EQ(url::form_encode_pairs(built->query_pairs), c.get("query")->as_string());
        if (body.empty()) {
            EXPECT_TRUE(built->body_empty());
        } else {
            EXPECT_EQ(built->raw_body()->bytes, body);
        }
        EXPECT_EQ(header(*built, "ACCESS-SIGN"), c.get("signature")->as_string()) << c.get("prehash")->as_string();
        EXPECT_EQ(header(*built, "ACCESS-KEY"), kKey);
        EXPECT_EQ(header(*built, "ACCESS-PASSPHRASE"), kPassphrase);
        EXPECT_EQ(header(*built, "ACCESS-TIMESTAMP"), std::to_string(ts));
        EXPECT_EQ(header(*built, "Content-Type"), "application/json");
        EXPECT_EQ(header(*built, "locale"), "en-US");
        // The header map is ordered by name.
        std::vector<std::string> names;
        for (const auto& [name, value] : built->headers) names.push_back(name);
        EXPECT_EQ(names, (std::vector<std::string>{"ACCESS-KEY", "ACCESS-PASSPHRASE", "ACCESS-SIGN", "ACCESS-TIMESTAMP",
                                                   "Content-Type", "locale"}));
    }
}

TEST(BitgetSigning, AQueryJoinsAPathThatHasOneWithAnAmpersand) {
    EXPECT_EQ(signing::prehash(1, HttpMethod::Get, "/x?a=1", "b=2", ""), "1GET/x?a=1&b=2");
    EXPECT_EQ(signing::prehash(1, HttpMethod::Get, "/x", "", ""), "1GET/x");
}

TEST(BitgetTransport, SignedGetAndPostOnTheWire) {
    SimBitget sim;
    const auto client = make(sim.base_url());
    auto got = http::block_on(client.get_private("/api/v2/spot/trade/history-orders",
                                                 {{"symbol", "BTCUSDT"}, {"note", "a b/c+d"}, {"symbol", "ETHUSDT"}}));
    ASSERT_TRUE(got.has_value()) << got.error().display();
    auto posted = http::block_on(client.post_private(
        "/api/v2/spot/trade/place-order", *json::parse(R"({"symbol":"BTCUSDT","size":"0.010"})")));
    ASSERT_TRUE(posted.has_value()) << posted.error().display();
    auto bare = http::block_on(client.get_private("/api/v2/spot/account/info", {}));
    ASSERT_TRUE(bare.has_value()) << bare.error().display();

    const auto seen = sim.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/api/v2/spot/trade/history-orders");
    EXPECT_EQ(seen[0].query, "symbol=BTCUSDT&note=a+b%2Fc%2Bd&symbol=ETHUSDT");
    EXPECT_TRUE(seen[0].signature_ok);
    EXPECT_EQ(seen[0].header("content-type"), "application/json");
    EXPECT_EQ(seen[0].header("locale"), "en-US");
    const std::string stamp = seen[0].header("access-timestamp");
    EXPECT_EQ(stamp.size(), 13u);
    EXPECT_NEAR(std::stoll(stamp), now_ms(), 5000);
    EXPECT_EQ(seen[0].header("access-sign").size(), 44u);
    EXPECT_EQ(seen[0].header("access-sign").back(), '=');
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].query, "");
    EXPECT_EQ(seen[1].body, R"({"symbol":"BTCUSDT","size":"0.010"})");
    EXPECT_TRUE(seen[1].signature_ok);
    EXPECT_EQ(seen[2].query, "");
    EXPECT_TRUE(seen[2].signature_ok);
    // The whole envelope is the data.
    EXPECT_EQ(posted->data.get("code")->as_string(), "00000");
    EXPECT_EQ(posted->headers.at("x-sim"), "bitget");
}

TEST(BitgetTransport, PublicRequestsCarryNoAccessHeadersAndSignedOnesNeedAllCredentials) {
    SimBitget sim;
    const auto anonymous = make(sim.base_url(), false);
    auto open = http::block_on(anonymous.public_get("/api/v2/spot/market/tickers", {{"symbol", "BTCUSDT"}}));
    ASSERT_TRUE(open.has_value()) << open.error().display();
    auto refused = http::block_on(anonymous.get_private("/api/v2/spot/account/info", {}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), VornError::Kind::Message);
    EXPECT_EQ(refused.error().text(), "Signed Bitget requests require api_key, api_secret, and passphrase.");
    auto no_passphrase = BitgetClient::with_base_url(kKey, kSecret, std::nullopt, 5s, sim.base_url());
    auto refused_too = http::block_on(no_passphrase->post_private("/x", json::Value(json::Object())));
    ASSERT_FALSE(refused_too.has_value());
    EXPECT_EQ(refused_too.error().text(), "Signed Bitget requests require api_key, api_secret, and passphrase.");

    // An empty passphrase counts as given and is sent as it is.
    SimBitget empty_sim(kKey, kSecret, "");
    auto empty = BitgetClient::with_base_url(kKey, kSecret, "", 5s, empty_sim.base_url());
    ASSERT_TRUE(http::block_on(empty->get_private("/api/v2/spot/account/info", {})).has_value());
    EXPECT_EQ(empty_sim.requests().at(0).header("access-passphrase"), "");
    EXPECT_TRUE(empty_sim.requests().at(0).signature_ok);

    const auto seen = sim.requests();
    ASSERT_EQ(seen.size(), 1u);  // only the public request went out
    EXPECT_EQ(seen[0].query, "symbol=BTCUSDT");
    EXPECT_EQ(seen[0].header("locale"), "en-US");
    for (const auto& [name, value] : seen[0].headers) EXPECT_FALSE(name.starts_with("access-")) << name;
}

TEST(BitgetTransport, ABasePathPrefixIsSentButNotSigned) {
    SimBitget sim;
    const auto client = make(sim.base_url() + "/prefix/");
    auto got = http::block_on(client.get_private("/api/v2/spot/account/assets", {{"coin", "USDT"}}));
    const auto seen = sim.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/prefix/api/v2/spot/account/assets");
    // The host checks the path it received, so the signature over the bare path fails there.
    EXPECT_FALSE(seen[0].signature_ok);
    auto built = client.build_request(HttpMethod::Get, "/api/v2/spot/account/assets", {{"coin", "USDT"}}, std::nullopt,
                                      true, 1700000000123);
    EXPECT_EQ(header(*built, "ACCESS-SIGN"), "NKaL7ZAJUZ/1+jKTs5NS4NJpsq+dsIKK8JexH6orcLA=");
}

struct EnvelopeCase {
    unsigned status;
    std::string body;
    std::string error;  // empty: accepted
    VornError::Kind kind = VornError::Kind::HttpStatus;
};

TEST(BitgetEnvelope, CodeDecidesWhateverTheStatus) {
    const std::vector<EnvelopeCase> cases = {
        {200, R"({"code":"00000","msg":"success","data":{"a":1}})", ""},
        {400, R"({"code":"40034","msg":"Parameter error"})",
         "HTTP request failed with status 400: Bitget API Error: [40034] Parameter error"},
        {200, R"({"code":"43011","msg":"The parameter does not meet the requirements"})",
         "HTTP request failed with status 200: Bitget API Error: [43011] The parameter does not meet the requirements"},
        {200, R"({"code":0,"msg":"x"})", "HTTP request failed with status 200: Bitget API Error: [0] x"},
        {200, R"({"msg":"no code"})", "HTTP request failed with status 200: Bitget API Error: [] no code"},
        {200, R"({"code":"1","message":"other key"})", "HTTP request failed with status 200: Bitget API Error: [1] other key"},
        {200, R"({"code":"1","msg":null,"message":"ignored"})",
         "HTTP request failed with status 200: Bitget API Error: [1] Unknown error"},
        {200, R"([1,2])", "HTTP request failed with status 200: Bitget API Error: [] Unknown error"},
        {503, R"({"code":"00000","msg":"success"})",
         R"(HTTP request failed with status 503: {"code":"00000","msg":"success"})"},
        {502, "<html>bad gateway</html>", "failed to decode response: ", VornError::Kind::Decode},
    };
    SimBitget sim;
    const auto client = make(sim.base_url(), false);
    for (const auto& c : cases) {
        sim.on([&](const Seen&) { return Reply{c.status, c.body}; });
        auto got = http::block_on(client.public_get("/api/v2/spot/market/tickers", {}));
        if (c.error.empty()) {
            ASSERT_TRUE(got.has_value()) << c.body << ": " << got.error().display();
            EXPECT_EQ(got->data.dump(), c.body);
            continue;
        }
        ASSERT_FALSE(got.has_value()) << c.body;
        EXPECT_EQ(got.error().kind(), c.kind) << c.body;
        EXPECT_TRUE(got.error().display().starts_with(c.error)) << got.error().display();
        if (c.kind == VornError::Kind::HttpStatus) EXPECT_EQ(got.error().status(), c.status);
    }
    // A raw request returns whatever arrived.
    sim.on([](const Seen&) { return Reply{400, R"({"code":"40034","msg":"Parameter error"})"}; });
    auto raw = http::block_on(client.request_raw(HttpMethod::Get, "/api/x", {}, std::nullopt, false));
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->status, 400);
    EXPECT_EQ(raw->body, R"({"code":"40034","msg":"Parameter error"})");
}

TEST(BitgetRawRequests, ParamsOfAnyMethodTravelInTheSignedQuery) {
    SimBitget sim;
    const auto client = make(sim.base_url());
    auto post = http::block_on(client.request_raw(HttpMethod::Post, "/api/v3/p2p/order-release", {{"orderId", "123 45"}},
                                                  std::string(R"({"a":"b"})"), true));
    ASSERT_TRUE(post.has_value()) << post.error().display();
    auto del = http::block_on(client.request_raw(HttpMethod::Delete, "/api/x", {{"id", "7"}}, std::nullopt, true));
    ASSERT_TRUE(del.has_value()) << del.error().display();
    const auto seen = sim.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].query, "orderId=123+45");
    EXPECT_EQ(seen[0].body, R"({"a":"b"})");
    EXPECT_TRUE(seen[0].signature_ok);
    EXPECT_EQ(seen[1].method, "DELETE");
    EXPECT_EQ(seen[1].query, "id=7");
    EXPECT_TRUE(seen[1].signature_ok);
}

TEST(BitgetRawRequests, ABodyOnAMethodThatSendsNoneIsRefusedUnsent) {
    SimBitget sim;
    const auto client = make(sim.base_url());
    for (auto method : {HttpMethod::Get, HttpMethod::Delete}) {
        auto got = http::block_on(client.request_raw(method, "/api/x", {}, std::string("{}"), true));
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().kind(), VornError::Kind::Message);
        EXPECT_EQ(got.error().text(), std::string("Bitget ") + std::string(http::method_name(method)) +
                                          " requests cannot carry a body; pass params instead.");
    }
    EXPECT_TRUE(sim.requests().empty());
}

}  // namespace
}  // namespace vorn::exchanges::bitget
