// KuCoin client: key-version-2 signatures and the signed passphrase against
// independent vectors, broker headers, the refusals of the transport, the
// answer check, and requests on the wire of a simulated KuCoin host.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "exchanges/kucoin/client.hpp"
#include "exchanges/kucoin/signing.hpp"
#include "http/runtime.hpp"
#include "sim_kucoin.hpp"
#include "../support/built_request.hpp"
#include "../support/vectors.hpp"
#include "../support/product_tables.hpp"

namespace vorn::exchanges::kucoin {
namespace {

using namespace std::chrono_literals;
using test::KucoinAnswer;
using test::SimKucoin;

json::Value vectors() { return vorn::test::support::read_json_vectors("kucoin_signing.json"); }

std::string text(const json::Value& v, std::string_view key) { return v.get(key)->as_string(); }

KucoinClient client_for(const std::string& base, bool credentials = true, std::string futures = {}) {
    const json::Value v = vectors();
    if (futures.empty()) futures = base + "/futures";
    auto c = credentials ? KucoinClient::with_base_urls(text(v, "api_key"), text(v, "api_secret"),
                                                        text(v, "passphrase"), 5s, base, futures)
                         : KucoinClient::with_base_urls(std::nullopt, std::nullopt, std::nullopt, 5s, base, futures);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
}

using vorn::test::support::header;

template <class T>
Result<T> run(boost::asio::awaitable<Result<T>> op) {
    return http::block_on(std::move(op));
}

std::string error_text(const auto& r) { return r ? std::string("<ok>") : r.error().display(); }

// Each vector case is built with the vector's fixed timestamp, so the signature, signed passphrase
// and signing path are deterministic. No broker is configured, so the partner header must be
// missing.
TEST(KucoinSigning, SignaturesMatchIndependentVectors) {
    const json::Value v = vectors();
    const auto client = client_for("https://example.invalid");
    const std::string ts = text(v, "timestamp");
    // The vector key, secret and passphrase are shared by every case. Only the method, path, query
    // and body vary from case to case.
    for (const auto& c : v.get("cases")->as_array()) {
        const auto method = *http::parse_method(text(c, "method"));
        Params query;
        for (const auto& pair : c.get("query")->as_array()) {
            // Each query pair is a two-element array. Pairs are appended in file order, and the
            // signing path depends on that order.
            query.emplace_back(pair.as_array()[0].as_string(), pair.as_array()[1].as_string());
        }
        const std::string body = text(c, "body");
        // An empty vector body stands for no body at all. The final argument fixes the timestamp
        // so the signature can match the vector.
        auto built = client.build_request(method, KucoinMarket::Spot, text(c, "path"), query,
                                          body.empty() ? std::nullopt : std::optional<std::string>(body), true, ts);
        ASSERT_TRUE(built) << error_text(built);
        EXPECT_EQ(signing::signing_path(*built), text(c, "signing_path"));
        EXPECT_EQ(header(*built, "KC-API-SIGN"), text(c, "signature")) << text(c, "signing_path");
        EXPECT_EQ(header(*built, "KC-API-PASSPHRASE"), text(v, "signed_passphrase"));
        EXPECT_EQ(header(*built, "KC-API-KEY"), text(v, "api_key"));
        EXPECT_EQ(header(*built, "KC-API-TIMESTAMP"), ts);
        EXPECT_EQ(header(*built, "KC-API-KEY-VERSION"), "2");
        EXPECT_EQ(header(*built, "Content-Type"), "application/json");
        // The header helper reports "<absent>" for a header the request does not carry.
        EXPECT_EQ(header(*built, "KC-API-PARTNER"), "<absent>");
        const auto* raw = built->raw_body();
        // raw_body is null when no body was set, so that case is compared as an empty string.
        EXPECT_EQ(raw ? raw->bytes : std::string(), body);
    }
}

// Once a broker is configured, every signed request carries the partner headers, whatever the
// market. An unsigned request carries none of them.
TEST(KucoinSigning, BrokerHeadersOnSignedRequestsOnly) {
    const json::Value v = vectors();
    const json::Value& b = *v.get("broker");
    auto client = client_for("https://spot.invalid");
    ASSERT_TRUE(client.configure_broker("https://broker.invalid", text(b, "partner"), text(b, "key"), text(b, "name")));
    // Spot and Futures requests get the partner headers too, not just the Broker market.
    for (auto market : {KucoinMarket::Spot, KucoinMarket::Futures, KucoinMarket::Broker}) {
        auto signed_get = client.build_request(HttpMethod::Get, market, "/api/v1/x", {}, std::nullopt, true,
                                               text(v, "timestamp"));
        ASSERT_TRUE(signed_get);
        EXPECT_EQ(header(*signed_get, "KC-API-PARTNER"), text(b, "partner"));
        EXPECT_EQ(header(*signed_get, "KC-API-PARTNER-SIGN"), text(b, "partner_sign"));
        EXPECT_EQ(header(*signed_get, "KC-BROKER-NAME"), text(b, "name"));
        EXPECT_EQ(header(*signed_get, "KC-API-PARTNER-VERIFY"), "true");
    }
    // An unsigned Broker request goes to the broker base URL and carries a single header.
    auto broker_get = client.build_request(HttpMethod::Get, KucoinMarket::Broker, "/api/v1/x", {}, std::nullopt, false,
                                           text(v, "timestamp"));
    ASSERT_TRUE(broker_get);
    EXPECT_EQ(broker_get->base_url, "https://broker.invalid");
    EXPECT_EQ(broker_get->headers.size(), 1u);  // Content-Type only

    // A copy taken before the switch keeps its settings; clearing keeps the new URL.
    const KucoinClient before = client.clone();
    // Passing nullopt for partner, key and name clears the broker identity but still takes the new
    // URL.
    ASSERT_TRUE(client.configure_broker("https://broker2.invalid", std::nullopt, std::nullopt, std::nullopt));
    EXPECT_FALSE(client.broker().has_value());
    EXPECT_TRUE(before.broker().has_value());
    EXPECT_EQ(client.base_url(KucoinMarket::Broker), "https://broker2.invalid");

    struct Case {
        std::string url;
        std::optional<std::string> partner, key, name;
        const char* error;
    };
    // A whitespace-only URL counts as empty. A partial identity is refused, and an empty partner
    // string is treated like a missing one.
    const Case refused[] = {
        {"   ", "p", "k", "n", "broker base URL must not be empty"},
        {"https://b.invalid", "p", std::nullopt, std::nullopt, "broker partner, key and name must be provided together"},
        {"https://b.invalid", "", "k", "n", "broker partner, key and name must be provided together"},
    };
    for (const auto& c : refused) {
        auto r = client.configure_broker(c.url, c.partner, c.key, c.name);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), c.error);
        // A refused configure_broker leaves the previously accepted broker URL in place.
        EXPECT_EQ(client.base_url(KucoinMarket::Broker), "https://broker2.invalid");
    }
}

// Every case below must fail with a Message error, and the simulator must see no request at all.
TEST(KucoinTransport, RefusalsBeforeAnythingIsSent) {
    SimKucoin sim;
    const auto signed_client = client_for(sim.base_url());
    const auto public_client = client_for(sim.base_url(), false);
    // This client holds a key and a secret but no passphrase. It uses the simulator URL for both
    // spot and futures.
    auto secret_only = KucoinClient::with_base_urls("k", "s", std::nullopt, 5s, sim.base_url(), sim.base_url());
    ASSERT_TRUE(secret_only);
    struct Case {
        const KucoinClient* client;
        HttpMethod method;
        Params query;
        std::optional<std::string> body;
        bool is_signed;
        const char* error;
    };
    const Case cases[] = {
        {&public_client, HttpMethod::Patch, {}, std::nullopt, false, "unsupported KuCoin HTTP method: PATCH"},
        {&public_client, HttpMethod::Get, {}, std::nullopt, true,
         "Signed request requires API Key, Secret, and Passphrase."},
        {&*secret_only, HttpMethod::Get, {}, std::nullopt, true,
         "Signed request requires API Key, Secret, and Passphrase."},
        // Query pairs on POST and PUT and a body on GET would never reach KuCoin.
        {&signed_client, HttpMethod::Post, {{"a", "1"}}, std::nullopt, true,
         "KuCoin POST requests take no query parameters; send them in the body"},
        {&signed_client, HttpMethod::Put, {{"a", "1"}}, "{}", true,
         "KuCoin PUT requests take no query parameters; send them in the body"},
        {&signed_client, HttpMethod::Get, {}, "{\"a\":1}", true,
         "KuCoin GET requests take no body; send their parameters as query parameters"},
    };
    // request_raw is used so that any refusal shows up as an error rather than as an HTTP answer.
    for (const auto& c : cases) {
        auto r = run(c.client->request_raw(c.method, KucoinMarket::Spot, "/api/v1/x", c.query, c.body, c.is_signed));
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error().kind(), VornError::Kind::Message);
        EXPECT_EQ(r.error().text(), c.error);
    }
    // A count of zero shows that every refusal happened before anything reached the wire.
    EXPECT_EQ(sim.count(), 0u);
    // An empty body on GET and an empty list on POST are nothing to refuse.
    EXPECT_TRUE(run(public_client.request_raw(HttpMethod::Get, KucoinMarket::Spot, "/api/v1/x", {}, "", false)));
    // A signed POST with an empty body and no query is allowed, and the simulator receives an
    // empty body.
    EXPECT_TRUE(run(signed_client.request_raw(HttpMethod::Post, KucoinMarket::Spot, "/api/v1/x", {}, "", true)));
    EXPECT_EQ(sim.last().body, "");
}

// The spot and futures markets each get their own simulator, so the test can check which host each
// request reached.
TEST(KucoinTransport, SignedRequestsOnTheWire) {
    SimKucoin sim;
    SimKucoin futures_sim;
    const auto client = client_for(sim.base_url(), true, futures_sim.base_url());
    // The note value contains a comma, a space, a colon, a slash and a non-ASCII letter to
    // exercise query encoding.
    auto get = run(client.request(HttpMethod::Get, KucoinMarket::Spot, "/api/v1/hf/orders/done",
                                  {{"symbol", "BTC-USDT"}, {"note", "a,b c:d/é"}}, std::nullopt, true));
    ASSERT_TRUE(get) << error_text(get);
    auto rec = sim.last();
    EXPECT_EQ(rec.method, "GET");
    // Parameter order is kept. The space becomes '+', ',' becomes %2C, ':' becomes %3A and '/'
    // becomes %2F. 'é' is sent as its UTF-8 bytes %C3%A9.
    EXPECT_EQ(rec.target, "/api/v1/hf/orders/done?symbol=BTC-USDT&note=a%2Cb+c%3Ad%2F%C3%A9");
    // The simulator recomputes the signature and the signed passphrase itself, independently of
    // the client code.
    EXPECT_TRUE(rec.signature_ok);
    EXPECT_TRUE(rec.passphrase_ok);
    EXPECT_EQ(rec.header("kc-api-key-version"), "2");
    EXPECT_EQ(rec.header("content-type"), "application/json");

    // private_post signs a JSON body and sends it to the futures base URL.
    auto post = run(client.private_post(KucoinMarket::Futures, "/api/v1/orders",
                                        *json::parse(R"({"size":2,"price":"0.50","symbol":"XBTUSDTM"})")));
    ASSERT_TRUE(post);
    // The spot simulator still counts one request, which shows the POST went to the futures host.
    EXPECT_EQ(sim.count(), 1u);
    rec = futures_sim.last();
    EXPECT_EQ(rec.target, "/api/v1/orders");
    // The body reaches the wire with its key order and the string price "0.50" unchanged.
    EXPECT_EQ(rec.body, R"({"size":2,"price":"0.50","symbol":"XBTUSDTM"})");
    EXPECT_TRUE(rec.signature_ok);

    // A DELETE may carry a body, unlike a GET. That body is covered by the signature.
    auto del = run(client.request(HttpMethod::Delete, KucoinMarket::Spot, "/api/v1/x", {}, R"({"a":1})", true));
    ASSERT_TRUE(del);
    rec = sim.last();
    EXPECT_EQ(rec.body, R"({"a":1})");
    EXPECT_TRUE(rec.signature_ok);

    // Unsigned: only Content-Type, whatever credentials the client holds.
    ASSERT_TRUE(run(client.request(HttpMethod::Get, KucoinMarket::Spot, "/api/v1/timestamp", {}, std::nullopt, false)));
    rec = sim.last();
    EXPECT_FALSE(rec.has("kc-api-key"));
    EXPECT_FALSE(rec.has("kc-api-sign"));
}

// Each case sets the simulator's answer, sends one unsigned GET, and checks whether the client
// accepts or rejects the answer.
TEST(KucoinTransport, AnswerCheck) {
    SimKucoin sim;
    const auto client = client_for(sim.base_url(), false);
    struct Case {
        unsigned status;
        std::string body;
        const char* error;  // nullptr: accepted
        VornError::Kind kind = VornError::Kind::HttpStatus;
    };
    // Only a 2xx status with the string code "200000" is accepted. A numeric code, a null code, a
    // non-object body, a missing code or a non-string msg are all rejected. The bracket shows the
    // code, or "Unknown", and the message falls back to "Unknown error".
    const Case cases[] = {
        {200, R"({"code":"200000","data":{"a":1}})", nullptr},
        {503, R"({"code":"200000","data":{}})", R"(HTTP request failed with status 503: {"code":"200000","data":{}})"},
        {400, R"({"code":"400100","msg":"Parameter error"})",
         "HTTP request failed with status 400: KUCOIN API Error: [400100] Parameter error"},
        {200, R"({"code":"400100","msg":"Parameter error"})",
         "HTTP request failed with status 200: KUCOIN API Error: [400100] Parameter error"},
        {200, R"({"code":200000,"data":{}})", "HTTP request failed with status 200: KUCOIN API Error: [200000] Unknown error"},
        {200, R"({"code":null,"msg":5})", "HTTP request failed with status 200: KUCOIN API Error: [null] Unknown error"},
        {200, R"([1,2])", "HTTP request failed with status 200: KUCOIN API Error: [Unknown] Unknown error"},
        {500, R"({"msg":"boom"})", "HTTP request failed with status 500: KUCOIN API Error: [Unknown] boom"},
        {502, "<html>bad gateway</html>", "failed to decode response: ", VornError::Kind::Decode},
    };
    for (const auto& c : cases) {
        // The handler is replaced for each case. It captures c by reference, which stays valid
        // because the request finishes within the same iteration.
        sim.on([&](const auto&) { return KucoinAnswer{c.status, c.body}; });
        auto r = run(client.request(HttpMethod::Get, KucoinMarket::Spot, "/api/v1/x", {}, std::nullopt, false));
        if (!c.error) {
            ASSERT_TRUE(r) << error_text(r);
            // data holds the whole envelope, not just its data field. The dump reproduces this
            // compact body exactly.
            EXPECT_EQ(r->data.dump(), c.body);  // the whole envelope
            continue;
        }
        ASSERT_FALSE(r) << c.body;
        EXPECT_EQ(r.error().kind(), c.kind) << c.body;
        // rfind with position 0 is a prefix check. The decode message continues with parser detail
        // after the expected prefix.
        EXPECT_EQ(r.error().display().rfind(c.error, 0), 0u) << r.error().display();
        // Only HttpStatus errors carry the status, so it is checked just for them.
        if (c.kind == VornError::Kind::HttpStatus) EXPECT_EQ(r.error().status(), c.status);
    }
    // The raw path returns every answer unchecked.
    sim.on([](const auto&) { return KucoinAnswer{404, R"({"code":"404000","msg":"nope"})"}; });
    // Unlike request, request_raw hands back a 404 with an error code as a successful result.
    auto raw = run(client.request_raw(HttpMethod::Get, KucoinMarket::Spot, "/api/v1/x", {}, std::nullopt, false));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->status, 404);
}

// Builds a product table for the exchange "kucoin" from pairs of product symbol and exchange
// symbol.
product_table::ProductTable table_of(std::vector<std::pair<std::string, std::string>> rows) {
    return vorn::test::support::product_table_of("kucoin", std::move(rows));
}

// Symbol mapping is tested first without a product table, then with one. The second half covers
// how symbol parameters are pushed into a query and how symbol lists are normalized.
TEST(KucoinSymbols, WithAndWithoutATable) {
    auto client = client_for("https://example.invalid", false);
    struct Case {
        const char* text;
        bool futures;
        const char* want;
    };
    // Without a table, a spot symbol drops "-SPOT". A futures symbol is joined with an M suffix,
    // and BTC becomes XBT. A plain "BTC-USDT" stays as it is. "BTCX" is not renamed.
    for (const auto& c : {Case{"BTC-USDT-SPOT", false, "BTC-USDT"}, Case{"BTC-USDT-SPOT", true, "XBTUSDTM"},
                          Case{"ETH-USDT-PERP", true, "ETHUSDTM"}, Case{"BTC-USDT", true, "BTC-USDT"},
                          Case{"XBTUSDTM", false, "XBTUSDTM"}, Case{"BTCX-USDT-PERP", true, "BTCXUSDTM"}}) {
        EXPECT_EQ(*client.exchange_symbol(c.text, c.futures), c.want) << c.text;
    }
    // "D-U-PERP" is listed twice, so looking it up must report an ambiguity rather than picking
    // one of the two.
    client.set_product_table(table_of({{"P-Q-PERP", "PQM"}, {"D-U-PERP", "D1"}, {"D-U-PERP", "D2"}}));
    EXPECT_EQ(*client.exchange_symbol("P-Q-PERP", false), "PQM");
    // With a table, the table decides, and the same product maps to "PQM" for both the spot and
    // the futures flag.
    EXPECT_EQ(*client.exchange_symbol("P-Q-PERP", true), "PQM");
    // "XBTUSDTM" is not in the table but is still accepted as an exchange symbol. "BTC-USDT" fails
    // because the table has no row for it.
    EXPECT_EQ(*client.exchange_symbol("XBTUSDTM", true), "XBTUSDTM");
    EXPECT_EQ(client.exchange_symbol("BTC-USDT", false).error().text(),
              "Not exist exchange_symbol for product_symbol: BTC-USDT, exchange: kucoin, product_type: None, "
              "exchange_symbol: None");
    EXPECT_EQ(client.exchange_symbol("D-U-PERP", false).error().text(),
              "Exist multiple exchange_symbol for product_symbol: D-U-PERP, exchange: kucoin, product_type: None");

    Params query;
    // product_symbol takes precedence over symbol here, so the query receives "PQM" rather than
    // "X".
    ASSERT_TRUE(client.push_optional_symbol(query, {{"symbol", "X"}, {"product_symbol", "P-Q-PERP"}}, true));
    ASSERT_TRUE(client.push_optional_symbol(query, {{"product_symbol", " "}, {"symbol", "Y"}}, true));
    // With neither symbol key present, the optional form adds nothing and still succeeds.
    ASSERT_TRUE(client.push_optional_symbol(query, {{"limit", "5"}}, true));
    // The expected list records exactly what the three calls appended, in call order.
    EXPECT_EQ(query, (Params{{"symbol", "PQM"}, {"symbol", " "}}));
    // A blank product_symbol and an empty symbol both count as missing for the required form.
    auto missing = client.push_required_symbol(query, {{"product_symbol", " "}, {"symbol", ""}}, false);
    EXPECT_EQ(missing.error().text(), "missing required parameter: product_symbol or symbol");

    auto plain = client_for("https://example.invalid", false);
    // A comma-separated product list is trimmed and mapped item by item. Other parameters stay in
    // place.
    Params list{{"product_symbol", " BTC-USDT-PERP , ETH-USDT-PERP "}, {"limit", "5"}};
    ASSERT_TRUE(plain.normalize_symbol_list_query(list, true, 10));
    EXPECT_EQ(list, (Params{{"symbol", "XBTUSDTM,ETHUSDTM"}, {"limit", "5"}}));
    // A JSON array of strings is accepted as well and is rewritten into the same comma-joined
    // form.
    Params json_list{{"symbol", R"(["BTC-USDT-PERP","ETH-USDT-PERP"])"}};
    ASSERT_TRUE(plain.normalize_symbol_list_query(json_list, true, 10));
    EXPECT_EQ(json_list[0].second, "XBTUSDTM,ETHUSDTM");
    // An empty item, an empty string, an empty array and eleven symbols against a limit of 10 all
    // fail with the same message.
    for (const char* bad : {"A,,B", "", "[]", "A,B,C,D,E,F,G,H,I,J,K"}) {
        Params q{{"symbol", bad}};
        EXPECT_EQ(plain.normalize_symbol_list_query(q, true, 10).error().text(),
                  "KuCoin symbol list must contain between 1 and 10 symbols")
            << bad;
    }
    // A JSON array holding a number is refused with a separate message.
    Params numbers{{"symbol", "[1]"}};
    EXPECT_EQ(plain.normalize_symbol_list_query(numbers, true, 10).error().text(),
              "KuCoin symbol list must contain strings");
}

}  // namespace
}  // namespace vorn::exchanges::kucoin
