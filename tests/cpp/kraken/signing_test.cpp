// Kraken signing: the spot example Kraken publishes, spot, header-mode and
// futures signatures against values from Python's hmac (tests/vectors),
// the process-wide nonce, the parameter encoding and the response check.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include "exchanges/kraken/client.hpp"
#include "exchanges/kraken/signing.hpp"
#include "json/value.hpp"
#include "../support/built_request.hpp"
#include "../support/vectors.hpp"

namespace vorn::exchanges::kraken {
namespace {

using namespace std::chrono_literals;

// Reads the shared vector file afresh on every call, so each test works on its own parsed copy.
json::Value vectors() { return vorn::test::support::read_json_vectors("kraken_signing.json"); }

// The key is taken to be present and to hold a string; nothing is checked here, so every key a
// test asks for must exist in the vector file.
const std::string& text(const json::Value& v, std::string_view key) { return v.get(key)->as_string(); }

// Turns the vector's "pairs" array of two-element arrays into Params, keeping the order the file
// gives, since the encoded body follows that order.
Params pairs_of(const json::Value& v) {
    Params out;
    for (const auto& p : v.get("pairs")->as_array()) out.emplace_back(p.as_array()[0].as_string(), p.as_array()[1].as_string());
    return out;
}

using vorn::test::support::header;

// The keys "spot-key" and "futures-key" are the values the futures checks later expect in the
// APIKey header; only the two secrets come from the vectors.
KrakenClient client(const json::Value& v) {
    auto c = KrakenClient::create("spot-key", text(v, "spot_secret"), "futures-key", text(v, "futures_secret"), 5s);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
}

// Checks the bare signing function against the published triple first, then the full request
// builder, which must rebuild the published POST data from loose pairs and put the same signature
// in API-Sign.
TEST(KrakenSigning, SpotSignatureMatchesKrakensPublishedExample) {
    const json::Value v = vectors();
    const json::Value& p = *v.get("published");
    auto sig = signing::spot_signature(text(p, "path"), text(p, "nonce"), text(p, "post_data"), text(p, "secret"));
    ASSERT_TRUE(sig.has_value()) << sig.error().text();
    EXPECT_EQ(*sig, text(p, "signature"));

    // Built from the order's pairs, the body is the published POST data.
    auto c = KrakenClient::create("key", text(p, "secret"), std::nullopt, std::nullopt, 5s);
    // The vector's fixed nonce replaces a fresh one, so the body and signature can be compared
    // byte for byte with the published values.
    auto built = c->build_request(HttpMethod::Post, true, text(p, "path"),
                                  {{"ordertype", "limit"}, {"pair", "XBTUSD"}, {"price", "37500"}, {"type", "buy"},
                                   {"volume", "1.25"}},
                                  std::nullopt, true, text(p, "nonce"));
    ASSERT_TRUE(built.has_value()) << built.error().text();
    EXPECT_EQ(built->raw_body()->bytes, text(p, "post_data"));
    EXPECT_EQ(header(*built, "API-Sign"), text(p, "signature"));
    EXPECT_EQ(header(*built, "API-Key"), "key");
}

// Walks four vector groups: spot form bodies, spot JSON bodies, header-mode signatures checked
// through spot_signature alone, and futures requests in both GET and POST form.
TEST(KrakenSigning, BuiltRequestsMatchPythonHmac) {
    const json::Value v = vectors();
    const KrakenClient c = client(v);
    for (const auto& s : v.get("spot")->as_array()) {
        SCOPED_TRACE(text(s, "path"));
        auto built = c.build_request(HttpMethod::Post, true, text(s, "path"), pairs_of(s), std::nullopt, true,
                                     text(s, "nonce"));
        ASSERT_TRUE(built.has_value()) << built.error().text();
        EXPECT_EQ(built->raw_body()->bytes, text(s, "post_data"));
        EXPECT_EQ(header(*built, "API-Sign"), text(s, "signature"));
        EXPECT_EQ(header(*built, "Content-Type"), "application/x-www-form-urlencoded");
    }
    for (const auto& s : v.get("spot_json")->as_array()) {
        // The caller's body without a nonce: the nonce is appended as a number.
        auto body = json::parse(text(s, "body"));
        body->as_object().erase("nonce");
        auto built = c.build_request(HttpMethod::Post, true, text(s, "path"), {}, body->dump(), true, text(s, "nonce"));
        ASSERT_TRUE(built.has_value()) << built.error().text();
        // Equality with the untouched vector text holds only if the vector's nonce sits last and
        // the builder's serialisation matches json dump exactly.
        EXPECT_EQ(built->raw_body()->bytes, text(s, "body"));
        EXPECT_EQ(header(*built, "API-Sign"), text(s, "signature"));
        EXPECT_EQ(header(*built, "Content-Type"), "application/json");
    }
    // Header-mode vectors sign the given body with the shared spot secret; the dereference assumes
    // the secret decodes.
    for (const auto& s : v.get("header")->as_array()) {
        auto sig = signing::spot_signature(text(s, "path"), text(s, "nonce"), text(s, "body"), text(v, "spot_secret"));
        EXPECT_EQ(*sig, text(s, "signature"));
    }
    // For futures, the signature goes in Authent, the key in APIKey and the nonce in Nonce. POST
    // puts the encoded pairs in the body and keeps the path, while GET sends no body and appends
    // them as a query, adding no '?' when the data is empty.
    for (const auto& f : v.get("futures")->as_array()) {
        SCOPED_TRACE(text(f, "path"));
        const bool post = text(f, "method") == "POST";
        auto built = c.build_request(post ? HttpMethod::Post : HttpMethod::Get, false, text(f, "path"), pairs_of(f),
                                     std::nullopt, true, text(f, "nonce"));
        ASSERT_TRUE(built.has_value()) << built.error().text();
        EXPECT_EQ(header(*built, "Authent"), text(f, "signature"));
        EXPECT_EQ(header(*built, "APIKey"), "futures-key");
        EXPECT_EQ(header(*built, "Nonce"), text(f, "nonce"));
        const std::string& data = text(f, "post_data");
        if (post) {
            EXPECT_EQ(built->raw_body()->bytes, data);
            EXPECT_EQ(built->path, text(f, "path"));
        } else {
            EXPECT_TRUE(built->body_empty());
            EXPECT_EQ(built->path, data.empty() ? text(f, "path") : text(f, "path") + "?" + data);
        }
    }
}

// The 12-character "/derivatives" prefix is dropped before signing, so the prefixed and bare paths
// give the same Authent value.
TEST(KrakenSigning, FuturesPathsSignWithoutTheDerivativesPrefix) {
    const std::string secret = text(vectors(), "futures_secret");
    EXPECT_EQ(*signing::futures_signature("/derivatives/api/v3/openpositions", "", "1", secret),
              *signing::futures_signature("/api/v3/openpositions", "", "1", secret));
    // Shorter than the prefix: used as it is.
    EXPECT_NE(*signing::futures_signature("/derivative", "", "1", secret), *signing::futures_signature("", "", "1", secret));
    // 88 is the Base64 length of a 64-byte HMAC-SHA512: 4 × ceil(64 / 3) = 4 × 22 = 88.
    EXPECT_EQ(signing::futures_signature("/x", "", "1", secret)->size(), 88u);
}

// A bad secret must fail as a Message error whose text holds only the decoder's complaint and
// never the secret itself. Spot and futures report the same text.
TEST(KrakenSigning, MalformedSecretsAreRefusedWithoutShowingThem) {
    struct Case {
        const char* secret;
        const char* message;
    };
    const Case cases[] = {
        {"c2VjcmV0", nullptr},
        {"c2VjcmV0MQ", "invalid Kraken API secret: Invalid padding"},
        {"c2Vj*mV0", "invalid Kraken API secret: Invalid symbol at offset 4."},
        {"c2VjcmV0MR==", "invalid Kraken API secret: Invalid last symbol at offset 9."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secret);
        auto spot = signing::spot_signature("/0/private/Balance", "1", "nonce=1", c.secret);
        auto futures = signing::futures_signature("/api/v3/accounts", "", "1", c.secret);
        // A null message marks the well-formed secret; only the spot signature is checked for it.
        if (!c.message) {
            EXPECT_TRUE(spot.has_value());
            continue;
        }
        ASSERT_FALSE(spot.has_value());
        EXPECT_EQ(spot.error().kind(), VornError::Kind::Message);
        EXPECT_EQ(spot.error().text(), c.message);
        EXPECT_EQ(futures.error().text(), c.message);
    }
}

// Spaces become %20 and not '+', and '+' becomes %2B. '~' is escaped while "*-._" stay literal,
// brackets in names are escaped, and an empty list gives an empty string.
TEST(KrakenSigning, EncodeParamsWritesSpacesAsPercentTwenty) {
    EXPECT_EQ(signing::encode_params({{"a", "x y"}, {"b", "1+1"}}), "a=x%20y&b=1%2B1");
    EXPECT_EQ(signing::encode_params({{"c", "*-._~"}}), "c=*-._%7E");
    EXPECT_EQ(signing::encode_params({{"close[price]", "1"}}), "close%5Bprice%5D=1");
    EXPECT_EQ(signing::encode_params({}), "");
}

TEST(KrakenNonce, StrictlyIncreasingEvenWhenTheClockStandsOrStepsBack) {
    std::atomic<std::uint64_t> last{0};
    // The result is the larger of the reading and last+1, written back to last. Trace: reading
    // 1000 with last 0 gives 1000; 1000 again gives 1001; a reading of 10 gives 1002; 5000 gives
    // 5000.
    EXPECT_EQ(*signing::next_nonce_after(last, 1000), 1000u);
    EXPECT_EQ(*signing::next_nonce_after(last, 1000), 1001u);  // same reading
    EXPECT_EQ(*signing::next_nonce_after(last, 10), 1002u);    // clock stepped back
    EXPECT_EQ(*signing::next_nonce_after(last, 5000), 5000u);
    // With last at the maximum, last+1 cannot be formed, so the call fails with a Runtime error
    // rather than wrapping to a small value.
    last = std::numeric_limits<std::uint64_t>::max();
    auto over = signing::next_nonce_after(last, 1);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().kind(), VornError::Kind::Runtime);
    EXPECT_EQ(over.error().display(), "runtime error: Kraken nonce overflow");

    // The process-wide nonce: nanoseconds, never below the clock.
    const auto before = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    const auto n = signing::next_nonce();
    ASSERT_TRUE(n.has_value());
    // The reading taken just before is a lower bound only while the system clock does not step
    // back between the two reads.
    EXPECT_GE(*n, before);
    EXPECT_GT(*signing::next_nonce(), *n);
}

// Eight threads each take 5000 nonces, 40000 in all. Each thread's run must rise strictly. After
// merging and sorting, no value may repeat, so the shared counter never hands the same nonce to
// two threads.
TEST(KrakenNonce, ConcurrentCallersNeverShareANonce) {
    constexpr int kThreads = 8;
    constexpr int kEach = 5000;
    std::vector<std::vector<std::uint64_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            seen[t].reserve(kEach);
            for (int i = 0; i < kEach; ++i) seen[t].push_back(*signing::next_nonce());
        });
    }
    for (auto& t : threads) t.join();
    std::vector<std::uint64_t> all;
    for (const auto& s : seen) {
        // is_sorted still allows equal neighbours; the adjacent_find below rules those out.
        EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
        EXPECT_EQ(std::adjacent_find(s.begin(), s.end()), s.end());  // strictly increasing per thread
        all.insert(all.end(), s.begin(), s.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

// The marker header lets the response tests check that a refusal carries the response's headers
// along with its status.
http::HttpResponse response(std::uint16_t status, std::string body) {
    http::HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers["x-sim"] = "kraken";
    return r;
}

// Kraken reports some failures inside HTTP 200. An error array is joined with ", ", a futures
// "errors" list is rendered as JSON text, and a bare "result":"error" gets a generic text. An
// empty error string still counts as a refusal. Accepted bodies, including arrays, empty objects
// and a null error, come back whole.
TEST(KrakenResponse, ErrorShapesInsideHttp200) {
    struct Case {
        const char* body;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {R"({"error":[],"result":{"unixtime":1}})", nullptr},
        {R"({"error":["EOrder:Insufficient funds","EGeneral:Invalid arguments"]})",
         "EOrder:Insufficient funds, EGeneral:Invalid arguments"},
        {R"({"error":"EGeneral:Too many requests"})", "EGeneral:Too many requests"},
        {R"({"result":"error","errors":[{"code":11,"message":"bad"}]})", R"({"code":11,"message":"bad"})"},
        {R"({"result":"error","error":"apiLimitExceeded"})", "apiLimitExceeded"},
        {R"({"result":"error"})", "Kraken API error"},
        {R"({"error":"","result":"error"})", ""},
        {R"({"result":"success","serverTime":"2024-01-01T00:00:00Z"})", nullptr},
        {R"([1,2])", nullptr},
        {R"({})", nullptr},
        {R"({"error":null,"result":{}})", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto v = signing::validate_response(response(200, c.body));
        if (!c.error) {
            ASSERT_TRUE(v.has_value()) << v.error().display();
            EXPECT_EQ(v->dump(), json::parse(c.body)->dump());  // the whole document
            continue;
        }
        ASSERT_FALSE(v.has_value());
        EXPECT_EQ(v.error().kind(), VornError::Kind::HttpStatus);
        EXPECT_EQ(v.error().status(), 200);
        EXPECT_EQ(v.error().text(), c.error);
        EXPECT_EQ(v.error().display(), std::string("HTTP request failed with status 200: ") + c.error);
        EXPECT_EQ(v.error().headers(), (HeaderList{{"x-sim", "kraken"}}));
    }
    // A non-2xx status is reported with the raw body as its text, before any look at the error
    // fields.
    auto status = signing::validate_response(response(503, R"({"error":["EService:Unavailable"]})"));
    EXPECT_EQ(status.error().status(), 503);
    EXPECT_EQ(status.error().text(), R"({"error":["EService:Unavailable"]})");
    // A 200 whose body is not JSON fails as a Decode error, not as an HTTP status error.
    auto html = signing::validate_response(response(200, "<html>"));
    EXPECT_EQ(html.error().kind(), VornError::Kind::Decode);
}

// Strings lose their quotes and arrays are flattened recursively with ", " between items. Objects,
// null and numbers appear as their JSON text.
TEST(KrakenResponse, JsonValueString) {
    EXPECT_EQ(signing::json_value_string(*json::parse(R"("a")")), "a");
    EXPECT_EQ(signing::json_value_string(*json::parse(R"(["a",["b",1],{"c":true}])")), R"(a, b, 1, {"c":true})");
    EXPECT_EQ(signing::json_value_string(*json::parse("null")), "null");
    EXPECT_EQ(signing::json_value_string(*json::parse("42")), "42");
}

}  // namespace
}  // namespace vorn::exchanges::kraken
