// Bybit transport: signatures against values from Python's hmac, the wire as
// the simulated host receives it, the retCode check and the server-time
// offset of a client family.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "exchanges/bybit/client.hpp"
#include "http/runtime.hpp"
#include "sim_bybit.hpp"
#include "url/url.hpp"
#include "../support/built_request.hpp"
#include "../support/vectors.hpp"
#include "../support/wall_clock.hpp"

namespace vorn::exchanges::bybit {
namespace {

using namespace std::chrono_literals;
using test::bybit_sim::Reply;
using test::bybit_sim::Seen;
using test::bybit_sim::SimBybit;

// This key must equal the fixture's api_key, which the first signing test asserts before comparing
// signatures.
constexpr const char* kKey = "bybit-test-key";
constexpr const char* kSecret = "bybit-test-secret";

// Builds a client with or without credentials. sync turns on server-time synchronisation, and
// window becomes X-BAPI-RECV-WINDOW. Construction is expected to succeed, so its value is
// dereferenced directly.
BybitClient make(const std::string& base_url, bool sync = false, std::uint64_t window = 5000, bool creds = true) {
    auto c = creds ? BybitClient::with_base_url(kKey, kSecret, window, sync, 5s, base_url)
                   : BybitClient::with_base_url(std::nullopt, std::nullopt, window, sync, 5s, base_url);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
}

// Loads the Bybit signing fixture, whose rows come from Python's hmac.
json::Value vectors() { return vorn::test::support::read_json_vectors("bybit_signing.json"); }

using vorn::test::support::header;
using vorn::test::support::now_ms;

// Each row fixes the timestamp so the signature is deterministic. A GET signs its sorted,
// form-encoded query; a POST signs only its body. Every signed request carries the same five
// X-BAPI headers and a JSON content type.
TEST(BybitSigning, BuiltRequestsMatchPythonHmac) {
    const json::Value v = vectors();
    ASSERT_EQ(v.get("api_key")->as_string(), kKey);
    for (const auto& c : v.get("rest")->as_array()) {
        const auto window = *c.get("recv_window")->as_u64();
        const auto ts = *c.get("timestamp")->as_u64();
        const auto client = make("https://example.invalid", false, window);
        const std::string& method = c.get("method")->as_string();
        // Starts as a failure so the Result holds something before either branch assigns it.
        Result<http::HttpRequest> built = fail_message("unset");
        if (method == "GET") {
            Params pairs;
            for (const auto& p : c.get("pairs")->as_array()) {
                pairs.emplace_back(p.as_array()[0].as_string(), p.as_array()[1].as_string());
            }
            // The two trailing arguments ask for signing and supply the fixed timestamp.
            built = client.build_request(HttpMethod::Get, c.get("path")->as_string(), pairs, std::nullopt, true, ts);
            ASSERT_TRUE(built.has_value());
            // The query that is sent is exactly the payload that was signed.
            EXPECT_EQ(url::form_encode_pairs(built->query_pairs), c.get("payload")->as_string());
            EXPECT_TRUE(built->body_empty());
        } else {
            const std::string& body = c.get("body")->as_string();
            // Pairs passed with a POST are dropped, so they cannot change the signature.
            built = client.build_request(HttpMethod::Post, c.get("path")->as_string(), {{"ignored", "1"}},
                                         body.empty() ? std::nullopt : std::optional<std::string>(body), true, ts);
            ASSERT_TRUE(built.has_value());
            EXPECT_TRUE(built->query_pairs.empty());  // pairs of a POST are neither sent nor signed
            if (body.empty()) {
                EXPECT_TRUE(built->body_empty());
            } else {
                EXPECT_EQ(built->raw_body()->bytes, body);
            }
        }
        EXPECT_EQ(header(*built, "X-BAPI-SIGN"), c.get("signature")->as_string()) << method;
        EXPECT_EQ(header(*built, "X-BAPI-API-KEY"), kKey);
        EXPECT_EQ(header(*built, "X-BAPI-TIMESTAMP"), std::to_string(ts));
        EXPECT_EQ(header(*built, "X-BAPI-RECV-WINDOW"), std::to_string(window));
        EXPECT_EQ(header(*built, "X-BAPI-SIGN-TYPE"), "2");
        EXPECT_EQ(header(*built, "Content-Type"), "application/json");
    }
}

// Sorting by name is stable: [b=2, a=z, b=1, a=y] becomes [a=z, a=y, b=2, b=1], so repeated names
// keep their given order.
TEST(BybitSigning, EqualNamesKeepTheirOrderWhenSorted) {
    const auto client = make("https://example.invalid");
    auto built = client.build_request(HttpMethod::Get, "/x", {{"b", "2"}, {"a", "z"}, {"b", "1"}, {"a", "y"}},
                                      std::nullopt, false, 1);
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(built->query_pairs, (Params{{"a", "z"}, {"a", "y"}, {"b", "2"}, {"b", "1"}}));
    // The false argument leaves the request unsigned; "<absent>" is what header returns when a
    // header is missing.
    EXPECT_EQ(header(*built, "X-BAPI-SIGN"), "<absent>");  // unsigned
}

// On the wire, the query is sorted and form-encoded, so "a b/c+d" goes out as a+b%2Fc%2Bd. The
// simulator recomputes each signature. With sync off by default, the timestamp follows the local
// clock within five seconds.
TEST(BybitTransport, SignedGetAndPostOnTheWire) {
    SimBybit sim;
    const auto client = make(sim.base_url());
    auto got = http::block_on(client.get_request("/v5/order/realtime",
                                                 {{"symbol", "BTCUSDT"}, {"category", "linear"}, {"orderLinkId", "a b/c+d"}}));
    ASSERT_TRUE(got.has_value()) << got.error().display();
    auto posted = http::block_on(client.post_request(
        "/v5/order/create", *json::parse(R"({"category":"linear","symbol":"BTCUSDT","qty":"0.010"})")));
    ASSERT_TRUE(posted.has_value()) << posted.error().display();

    const auto seen = sim.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/v5/order/realtime");
    EXPECT_EQ(seen[0].query, "category=linear&orderLinkId=a+b%2Fc%2Bd&symbol=BTCUSDT");
    EXPECT_TRUE(seen[0].signature_ok);
    EXPECT_EQ(seen[0].header("content-type"), "application/json");
    EXPECT_EQ(seen[0].header("x-bapi-recv-window"), "5000");
    EXPECT_NEAR(std::stoll(seen[0].header("x-bapi-timestamp")), now_ms(), 5000);
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].query, "");
    EXPECT_EQ(seen[1].body, R"({"category":"linear","symbol":"BTCUSDT","qty":"0.010"})");
    EXPECT_TRUE(seen[1].signature_ok);
    // The whole body comes back as data, not only its result.
    EXPECT_EQ(posted->data.get("retMsg")->as_string(), "OK");
    EXPECT_EQ(posted->headers.at("x-sim"), "bybit");
}

// An unsigned request needs no credentials. A signed one is refused before anything is sent unless
// both key and secret are present.
TEST(BybitTransport, UnsignedNeedsNoCredentialsAndSignedRefusesWithoutThem) {
    SimBybit sim;
    const auto anonymous = make(sim.base_url(), true, 5000, false);
    auto open = http::block_on(anonymous.request(HttpMethod::Get, "/v5/market/tickers", {{"category", "spot"}},
                                                 std::nullopt, false));
    ASSERT_TRUE(open.has_value()) << open.error().display();
    auto refused = http::block_on(anonymous.get_request("/v5/order/realtime", {}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), VornError::Kind::Message);
    EXPECT_EQ(refused.error().text(), "Signed request requires API Key and Secret.");

    auto key_only = BybitClient::with_base_url(kKey, std::nullopt, 5000, false, 5s, sim.base_url());
    auto refused_too = http::block_on(key_only->get_request("/v5/order/realtime", {}));
    ASSERT_FALSE(refused_too.has_value());
    EXPECT_EQ(refused_too.error().text(), "Signed request requires API Key and Secret.");

    const auto seen = sim.requests();
    ASSERT_EQ(seen.size(), 1u);  // only the unsigned one went out
    EXPECT_EQ(seen[0].query, "category=spot");
    EXPECT_FALSE(seen[0].is_signed);
    for (const auto& [name, value] : seen[0].headers) EXPECT_FALSE(name.starts_with("x-bapi-")) << name;
    EXPECT_EQ(sim.time_requests(), 0);  // unsigned requests never ask for the server time
}

// validate_response checks the body's retCode whatever the HTTP status. 0 or "0", a missing
// retCode, or a non-object body is accepted. Any other code is an HttpStatus error; a non-string
// retMsg reads "Unknown error" and a true code prints as "true". A status of 500 is refused even
// with retCode 0, and a non-JSON body is a Decode error at any status.
TEST(BybitResponse, RetCodeDecidesWhateverTheStatus) {
    struct Case {
        unsigned status;
        const char* body;
        VornError::Kind kind;  // Message: accepted
        const char* text;
    };
    const std::vector<Case> cases = {
        {200, R"({"retCode":0,"retMsg":"OK","result":{"a":1}})", VornError::Kind::Message, ""},
        {200, R"({"retCode":"0","result":{}})", VornError::Kind::Message, ""},
        {200, R"([1,2])", VornError::Kind::Message, ""},
        {200, R"({"result":{}})", VornError::Kind::Message, ""},
        {200, R"({"retCode":10001,"retMsg":"params error"})", VornError::Kind::HttpStatus,
         "HTTP request failed with status 200: Bybit API Error: [10001] params error"},
        {200, R"({"retCode":10001})", VornError::Kind::HttpStatus,
         "HTTP request failed with status 200: Bybit API Error: [10001] Unknown error"},
        {403, R"({"retCode":"10003","retMsg":7})", VornError::Kind::HttpStatus,
         "HTTP request failed with status 403: Bybit API Error: [10003] Unknown error"},
        {200, R"({"retCode":true,"retMsg":"odd"})", VornError::Kind::HttpStatus,
         "HTTP request failed with status 200: Bybit API Error: [true] odd"},
        {500, R"({"retCode":0,"retMsg":"OK"})", VornError::Kind::HttpStatus,
         R"(HTTP request failed with status 500: {"retCode":0,"retMsg":"OK"})"},
        {500, "<html>busy</html>", VornError::Kind::Decode, ""},
        {200, "", VornError::Kind::Decode, ""},
    };
    for (const auto& c : cases) {
        http::HttpResponse response;
        response.status = static_cast<std::uint16_t>(c.status);
        response.body = c.body;
        // A marker header that each HttpStatus error must carry through unchanged.
        response.headers["x-h"] = "v";
        auto data = signing::validate_response(response);
        if (c.kind == VornError::Kind::Message) {
            ASSERT_TRUE(data.has_value()) << c.body;
            EXPECT_EQ(data->dump(), json::parse(c.body)->dump());
            continue;
        }
        ASSERT_FALSE(data.has_value()) << c.body;
        EXPECT_EQ(data.error().kind(), c.kind) << c.body;
        // display adds the "HTTP request failed with status" prefix. The status and headers stay
        // on the error, so the caller can still inspect them.
        if (c.kind == VornError::Kind::HttpStatus) {
            EXPECT_EQ(data.error().display(), c.text);
            EXPECT_EQ(data.error().status(), c.status);
            EXPECT_EQ(data.error().headers(), (HeaderList{{"x-h", "v"}}));
        } else {
            EXPECT_TRUE(data.error().display().starts_with("failed to decode response: ")) << data.error().display();
        }
    }
}

// Through the client, text() holds only the Bybit part of the message. The status 200 and the
// simulator's x-sim header still reach the caller.
TEST(BybitResponse, ErrorInsideStatus200ReachesTheCallerWithItsHeaders) {
    SimBybit sim;
    sim.on([](const Seen&) { return Reply{200, R"({"retCode":110007,"retMsg":"ab not enough for new order"})"}; });
    const auto client = make(sim.base_url());
    auto r = http::block_on(client.post_request("/v5/order/create", json::Value(json::Object{})));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), VornError::Kind::HttpStatus);
    EXPECT_EQ(r.error().text(), "Bybit API Error: [110007] ab not enough for new order");
    EXPECT_EQ(r.error().status(), 200);
    bool tagged = false;
    for (const auto& [k, v] : r.error().headers()) tagged = tagged || (k == "x-sim" && v == "bybit");
    EXPECT_TRUE(tagged);
}

// The top-level "time" counts as milliseconds, as a number or a "+"-signed string. Otherwise
// result.timeNano is divided by one million ("5000000" gives 5) or timeSecond is multiplied by
// 1000. An unusable form falls through to the next: time -1 and timeNano "x" both fail, so
// timeSecond "2" gives 2000. Fractional seconds are rejected.
TEST(BybitServerTime, ExtractedFromEachForm) {
    struct Case {
        const char* body;
        std::optional<std::uint64_t> ms;
    };
    for (const auto& c : std::vector<Case>{
             {R"({"time":42})", 42},
             {R"({"time":"+42"})", 42},
             {R"({"result":{"timeNano":"5000000"}})", 5},
             {R"({"result":{"timeSecond":"7"}})", 7000},
             {R"({"time":"soon","result":{"timeSecond":1}})", 1000},
             {R"({"time":-1,"result":{"timeNano":"x","timeSecond":"2"}})", 2000},
             {R"({"result":[1]})", std::nullopt},
             {R"({"result":{"timeSecond":"1.5"}})", std::nullopt},
             {R"([])", std::nullopt},
         }) {
        EXPECT_EQ(signing::extract_server_time_ms(*json::parse(c.body)), c.ms) << c.body;
    }
}

// Signed requests from many threads, each on its own copy of one client.
std::vector<long long> signed_timestamps(SimBybit& sim, const BybitClient& client, int n) {
    // Each thread owns a clone and blocks on the clone's own affinity; failures are counted
    // atomically and checked after join.
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < n; ++i) {
        threads.emplace_back([&, copy = client.clone()] {
            auto r = http::block_on(copy.get_request("/v5/account/info", {}), copy.affinity());
            if (!r) ++failures;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    std::vector<long long> stamps;
    // Timestamps are read from what the simulator saw, which the caller compares with the skewed
    // clock.
    for (const auto& s : sim.requests()) stamps.push_back(std::stoll(s.header("x-bapi-timestamp")));
    return stamps;
}

// The simulator reports a clock one hour ahead. Eight clones make one time request between them
// and all sign with the learned offset. A separately built client starts a family of its own and
// asks again.
TEST(BybitServerTime, OneFetchServesEveryCopy) {
    SimBybit sim;
    const long long skew = 3'600'000;  // the exchange's clock runs an hour ahead
    sim.server_time(Reply{200, R"({"retCode":0,"result":{"timeSecond":")" + std::to_string((now_ms() + skew) / 1000) +
                                   R"("}})"});
    const auto client = make(sim.base_url(), true);
    const auto stamps = signed_timestamps(sim, client, 8);
    ASSERT_EQ(stamps.size(), 8u);
    EXPECT_EQ(sim.time_requests(), 1);
    for (long long ts : stamps) EXPECT_NEAR(ts, now_ms() + skew, 5000);
    // A client built separately has its own offset.
    const auto other = make(sim.base_url(), true);
    ASSERT_TRUE(http::block_on(other.get_request("/v5/account/info", {})).has_value());
    EXPECT_EQ(sim.time_requests(), 2);
}

// A 502 from the time endpoint does not fail the signed request, which goes out on the local
// clock. The next request, even from a clone, asks again. Once an offset is learned, the original
// client also uses it without another fetch.
TEST(BybitServerTime, AFailedFirstSyncIsTriedAgain) {
    SimBybit sim;
    sim.server_time(Reply{502, "<html>bad gateway</html>"});
    const auto client = make(sim.base_url(), true);
    ASSERT_TRUE(http::block_on(client.get_request("/v5/account/info", {})).has_value());
    EXPECT_EQ(sim.time_requests(), 1);
    // The request still went out, on the local clock.
    EXPECT_NEAR(std::stoll(sim.requests().back().header("x-bapi-timestamp")), now_ms(), 5000);

    const long long skew = -7'200'000;
    sim.server_time(Reply{200, R"({"retCode":0,"time":)" + std::to_string(now_ms() + skew) + "}"});
    const auto copy = client.clone();
    ASSERT_TRUE(http::block_on(copy.get_request("/v5/account/info", {})).has_value());
    EXPECT_EQ(sim.time_requests(), 2);  // asked again, and learned it
    EXPECT_NEAR(std::stoll(sim.requests().back().header("x-bapi-timestamp")), now_ms() + skew, 5000);
    ASSERT_TRUE(http::block_on(client.get_request("/v5/account/info", {})).has_value());
    EXPECT_EQ(sim.time_requests(), 2);  // kept for the whole family
    EXPECT_NEAR(std::stoll(sim.requests().back().header("x-bapi-timestamp")), now_ms() + skew, 5000);
}

// With synchronisation off, no time request is made, and an empty JSON object is sent and signed
// as "{}".
TEST(BybitServerTime, NoFetchWhenSynchronisationIsOff) {
    SimBybit sim;
    const auto client = make(sim.base_url(), false);
    ASSERT_TRUE(http::block_on(client.get_request("/v5/account/info", {})).has_value());
    ASSERT_TRUE(http::block_on(client.post_request("/v5/account/upgrade-to-uta", json::Value(json::Object{}))).has_value());
    EXPECT_EQ(sim.time_requests(), 0);
    EXPECT_TRUE(sim.requests()[1].signature_ok);
    EXPECT_EQ(sim.requests()[1].body, "{}");
}

// The raw path returns every answer as it came, skipping the retCode check, so a 404 and a 200
// carrying error 10001 both arrive as values.
TEST(BybitTransport, RawRequestsReturnEveryAnswerUnchecked) {
    SimBybit sim;
    sim.on([](const Seen& s) {
        if (s.path == "/missing") return Reply{404, R"({"retCode":10001,"retMsg":"no"})"};
        return Reply{200, R"({"retCode":10001,"retMsg":"params error"})"};
    });
    const auto client = make(sim.base_url());
    auto missing = BybitClient::request_raw_blocking(client.clone(), HttpMethod::Get, "/missing", {}, std::nullopt, false);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->status, 404);
    // A signed DELETE with a body sends no query even though pairs were given, as the recorded
    // request shows.
    auto refused = BybitClient::request_raw_blocking(client.clone(), HttpMethod::Delete, "/v5/x", {{"a", "1"}},
                                                     std::string("{}"), true);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status, 200);
    EXPECT_NE(refused->body.find("10001"), std::string::npos);
    const auto seen = sim.requests();
    EXPECT_EQ(seen[1].method, "DELETE");
    EXPECT_EQ(seen[1].query, "");
    EXPECT_EQ(seen[1].body, "{}");
    EXPECT_TRUE(seen[1].signature_ok);
}

}  // namespace
}  // namespace vorn::exchanges::bybit
