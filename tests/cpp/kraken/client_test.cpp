// Kraken transport: the requests as the simulated host receives them
// (spot and futures, signed and unsigned), the refusals that send nothing,
// the export download and the product-symbol helpers.

#include <gtest/gtest.h>

#include "exchanges/kraken/client.hpp"
#include "http/runtime.hpp"
#include "sim_kraken.hpp"

namespace vorn::exchanges::kraken {
namespace {

using namespace std::chrono_literals;
using test::kraken_sim::Reply;
using test::kraken_sim::Seen;
using test::kraken_sim::SimKraken;

// Builds a client whose spot and futures credentials are each the simulator's fixed pair or
// absent, so tests can leave either side unconfigured.
KrakenClient make(const std::string& url, bool spot = true, bool futures = true) {
    using test::kraken_sim::kFuturesKey;
    using test::kraken_sim::kFuturesSecret;
    using test::kraken_sim::kSpotKey;
    using test::kraken_sim::kSpotSecret;
    // The same URL is passed as both the spot and the futures base, so a single simulator sees the
    // traffic of both venues.
    auto c = KrakenClient::with_base_urls(spot ? std::optional<std::string>(kSpotKey) : std::nullopt,
                                          spot ? std::optional<std::string>(kSpotSecret) : std::nullopt,
                                          futures ? std::optional<std::string>(kFuturesKey) : std::nullopt,
                                          futures ? std::optional<std::string>(kFuturesSecret) : std::nullopt, 5s, url,
                                          url);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
}

// Turns a result into one string: "ok" on success, otherwise the error's display text. This lets a
// single equality check cover both outcomes.
std::string error_of(const Result<ValidatedResponse>& r) { return r ? "ok" : r.error().display(); }

// Issues six requests in a fixed order, then checks each one as the simulator recorded it, indexed
// by send order.
TEST(KrakenTransport, SignedAndUnsignedRequestsOnTheWire) {
    SimKraken sim;
    const auto c = make(sim.base_url());
    // Unsigned public GET: the final false leaves it unsigned, and the parameters travel in the
    // query string.
    ASSERT_TRUE(http::block_on(c.request(HttpMethod::Get, true, "/0/public/Depth", {{"pair", "XBTUSD"}, {"count", "10"}},
                                         std::nullopt, false)));
    ASSERT_TRUE(http::block_on(c.private_post(true, "/0/private/QueryOrders", {{"txid", "A B"}})));
    ASSERT_TRUE(http::block_on(c.private_get(false, "/derivatives/api/v3/fills", {{"lastFillTime", "2024-01-01 00:00"}})));
    ASSERT_TRUE(http::block_on(c.private_post(false, "/derivatives/api/v3/cancelallorders", {})));
    // An unsigned POST with a JSON body keeps its parameters in the query and sends the body as
    // given.
    ASSERT_TRUE(http::block_on(c.request(HttpMethod::Post, false, "/api/x", {{"a", "1"}}, R"({"b": 2})", false)));
    // The same body on a GET must be dropped, with no content type sent.
    ASSERT_TRUE(http::block_on(c.request(HttpMethod::Get, false, "/api/y", {}, R"({"b": 2})", false)));

    // The count of six shows that each call reached the host exactly once.
    const auto seen = sim.requests();
    ASSERT_EQ(seen.size(), 6u);
    // Unsigned spot GET: the query in the path, no credentials, no content type.
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/0/public/Depth");
    EXPECT_EQ(seen[0].query, "pair=XBTUSD&count=10");
    EXPECT_EQ(seen[0].header("accept"), "application/json");
    EXPECT_EQ(seen[0].header("content-type"), "<absent>");
    EXPECT_FALSE(seen[0].is_signed);
    // Signed spot POST: the nonce pair first, a space as %20.
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_TRUE(seen[1].signature_ok);
    // For signed spot POSTs the nonce pair leads the form body, and the caller's parameters follow
    // it.
    EXPECT_TRUE(seen[1].body.starts_with("nonce="));
    EXPECT_TRUE(seen[1].body.ends_with("&txid=A%20B"));
    EXPECT_EQ(seen[1].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[1].header("api-key"), "spot-key");
    EXPECT_EQ(seen[1].query, "");
    // Signed futures GET: signed over the query, carried in the path.
    EXPECT_EQ(seen[2].query, "lastFillTime=2024-01-01%2000%3A00");
    EXPECT_TRUE(seen[2].signature_ok);
    EXPECT_EQ(seen[2].header("apikey"), "futures-key");
    EXPECT_NE(seen[2].header("nonce"), "<absent>");
    EXPECT_EQ(seen[2].body, "");
    // Signed futures POST without parameters: no body.
    EXPECT_TRUE(seen[3].signature_ok);
    EXPECT_EQ(seen[3].body, "");
    // Unsigned POST with a JSON body: sent as given; a GET ignores it.
    EXPECT_EQ(seen[4].query, "a=1");
    EXPECT_EQ(seen[4].body, R"({"b": 2})");
    EXPECT_EQ(seen[4].header("content-type"), "application/json");
    EXPECT_EQ(seen[5].body, "");
    EXPECT_EQ(seen[5].header("content-type"), "<absent>");
    // Every request took a nonce of its own, in order.
    EXPECT_LT(std::stoull(test::kraken_sim::body_nonce(seen[1].body)), std::stoull(seen[2].header("nonce")));
    EXPECT_LT(std::stoull(seen[2].header("nonce")), std::stoull(seen[3].header("nonce")));
}

// Calls build_request directly with the signed flag and an explicit nonce ("77", "78"), so the
// exact body bytes can be compared.
TEST(KrakenTransport, SpotJsonBodyTakesTheNonceInItsPlace) {
    const auto c = make("https://example.invalid");
    // A nonce key already in the body is replaced in place and the JSON is re-serialised without
    // spaces: {"nonce": 1, ...} becomes {"nonce":77,...}.
    auto built = c.build_request(HttpMethod::Post, true, "/0/private/AddOrderBatch", {}, R"({"nonce": 1, "pair": "X"})",
                                 true, "77");
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(built->raw_body()->bytes, R"({"nonce":77,"pair":"X"})");
    // With no nonce key, the nonce is appended as the last member.
    auto appended = c.build_request(HttpMethod::Post, true, "/p", {}, R"({"pair":"X"})", true, "78");
    EXPECT_EQ(appended->raw_body()->bytes, R"({"pair":"X","nonce":78})");
    EXPECT_EQ(appended->headers.at("Content-Type"), "application/json");
    EXPECT_EQ(appended->headers.at("Accept"), "application/json");

    struct Case {
        HttpMethod method;
        bool spot;
        Params params;
        std::optional<std::string> body;
        const char* error;
    };
    // Each case is a request that must be refused while it is being built, with a Message-kind
    // error and this exact text.
    const Case cases[] = {
        {HttpMethod::Post, true, {}, "[1]", "Kraken JSON body must be an object"},
        {HttpMethod::Post, true, {{"a", "1"}}, "{}", "Kraken JSON requests cannot also contain form parameters"},
        {HttpMethod::Get, true, {}, std::nullopt, "Signed Kraken spot requests must use POST."},
        {HttpMethod::Patch, false, {}, std::nullopt, "unsupported Kraken HTTP method: PATCH"},
    };
    for (const auto& k : cases) {
        auto r = c.build_request(k.method, k.spot, "/p", k.params, k.body, true, "1");
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), VornError::Kind::Message);
        EXPECT_EQ(r.error().text(), k.error);
    }
    // A futures account-log CSV path asks for text/csv rather than JSON.
    auto csv = c.build_request(HttpMethod::Get, false, "/api/history/v3/accountlogcsv", {}, std::nullopt, true, "1");
    EXPECT_EQ(csv->headers.at("Accept"), "text/csv");
}

// Each refusal below must happen before any network traffic. The final check on the simulator's
// log proves that.
TEST(KrakenTransport, MissingCredentialsSendNothing) {
    SimKraken sim;
    const auto spot_only = make(sim.base_url(), true, false);
    const auto futures_only = make(sim.base_url(), false, true);
    // A futures-only client cannot sign spot requests. The spot-only client on the next call fails
    // the same way for futures.
    EXPECT_EQ(error_of(http::block_on(futures_only.private_post(true, "/0/private/Balance", {}))),
              "Signed Kraken spot requests require spot_api_key and spot_api_secret.");
    EXPECT_EQ(error_of(http::block_on(spot_only.private_get(false, "/derivatives/api/v3/accounts", {}))),
              "Signed Kraken futures requests require futures_api_key and futures_api_secret.");
    // The method check comes before the credentials.
    EXPECT_EQ(error_of(http::block_on(futures_only.private_get(true, "/0/private/Balance", {}))),
              "Signed Kraken spot requests must use POST.");
    // A secret that is not valid base64 is accepted by the constructor and is only rejected when a
    // request is signed. The offset 3 is the space in "not base64!".
    auto bad = KrakenClient::with_base_urls("k", "not base64!", std::nullopt, std::nullopt, 5s, sim.base_url(), sim.base_url());
    EXPECT_EQ(error_of(http::block_on(bad->private_post(true, "/0/private/Balance", {}))),
              "invalid Kraken API secret: Invalid symbol at offset 3.");
    // None of the four refused calls reached the host.
    EXPECT_TRUE(sim.requests().empty());
}

// Kraken can report failure inside a 200 reply. The checked request forms must turn that into an
// error, while the raw form returns the reply untouched.
TEST(KrakenTransport, ErrorFieldsInHttp200AndRawResponses) {
    SimKraken sim;
    // The handler routes by path: spot AddOrder gets an error array, any path starting with
    // /derivatives (rfind at 0) gets a futures error object, and everything else gets 418.
    sim.on([](const Seen& s) {
        if (s.path == "/0/private/AddOrder") return Reply{200, R"({"error":["EOrder:Insufficient funds"]})"};
        if (s.path.rfind("/derivatives", 0) == 0) return Reply{200, R"({"result":"error","error":"invalidArgument"})"};
        return Reply{418, R"({"error":["teapot"]})"};
    });
    const auto c = make(sim.base_url());
    auto spot = http::block_on(c.private_post(true, "/0/private/AddOrder", {}));
    // Spot errors come from the "error" array, futures errors from the "error" string beside
    // "result":"error". Both are reported with status 200.
    EXPECT_EQ(error_of(spot), "HTTP request failed with status 200: EOrder:Insufficient funds");
    auto futures = http::block_on(c.private_post(false, "/derivatives/api/v3/sendorder", {{"a", "b"}}));
    EXPECT_EQ(error_of(futures), "HTTP request failed with status 200: invalidArgument");
    // When the status is not successful, the message carries the whole response body verbatim.
    auto status = http::block_on(c.request(HttpMethod::Get, true, "/0/public/Time", {}, std::nullopt, false));
    EXPECT_EQ(error_of(status), R"(HTTP request failed with status 418: {"error":["teapot"]})");
    // The raw form does not look at status or body.
    auto raw = KrakenClient::request_raw_blocking(c, HttpMethod::Get, true, "/0/public/Time", {}, std::nullopt, false);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->status, 418);
}

// The handler captures answer and content_type by reference, so each case can change the reply
// without registering a new handler.
TEST(KrakenTransport, SpotExportDownload) {
    SimKraken sim;
    std::string answer;
    std::string content_type = "application/zip";
    sim.on([&](const Seen&) { return Reply{200, answer, {{"Content-Type", content_type}}}; });
    const auto c = make(sim.base_url());
    // An id that is only whitespace is rejected locally, and nothing is sent.
    auto blank = http::block_on(c.retrieve_spot_export(" \t"));
    EXPECT_EQ(blank.error().text(), "Kraken: report id is required");
    EXPECT_TRUE(sim.requests().empty());

    // Twelve bytes whose opening bytes satisfy the client's archive check. They must come back
    // unchanged as the export.
    answer = std::string("PK\x03\x04zipbytes", 12);
    auto zip = http::block_on(c.retrieve_spot_export("TCJA"));
    ASSERT_TRUE(zip.has_value()) << zip.error().display();
    EXPECT_EQ(*zip, answer);
    EXPECT_TRUE(sim.requests()[0].signature_ok);
    EXPECT_EQ(sim.requests()[0].path, "/0/private/RetrieveExport");
    // The report id is sent as the id form field after the nonce.
    EXPECT_TRUE(sim.requests()[0].body.ends_with("&id=TCJA"));

    struct Case {
        std::string body;
        std::string type;
        VornError::Kind kind;
        std::string text;
    };
    // Failure cases. A JSON reply is recognised even with leading whitespace or a non-JSON content
    // type. An error array under a JSON content type becomes an HttpStatus error carrying Kraken's
    // text. A one-byte body is not accepted as an archive.
    const Case cases[] = {
        {"  \n{\"error\":[],\"result\":{}}", "application/octet-stream", VornError::Kind::Decode,
         "Kraken export returned JSON instead of ZIP bytes"},
        {R"({"error":["EExport:Unknown id"]})", "application/json; charset=utf-8", VornError::Kind::HttpStatus,
         "EExport:Unknown id"},
        {"P", "application/zip", VornError::Kind::Decode, "Kraken export did not return a ZIP archive"},
        {"[1]", "text/JSON", VornError::Kind::Decode, "Kraken export returned JSON instead of ZIP bytes"},
    };
    // The case body is attached to each assertion message, so a failure shows which reply caused
    // it.
    for (const auto& k : cases) {
        answer = k.body;
        content_type = k.type;
        auto r = http::block_on(c.retrieve_spot_export("TCJA"));
        ASSERT_FALSE(r.has_value()) << k.body;
        EXPECT_EQ(r.error().kind(), k.kind) << k.body;
        EXPECT_EQ(r.error().text(), k.text);
    }
}

// Builds one product-table row for the kraken exchange with only the fields these lookups read.
product_table::MarketInfo row(std::string exchange_symbol, std::string product, std::string type) {
    product_table::MarketInfo m;
    m.exchange = "kraken";
    m.exchange_symbol = std::move(exchange_symbol);
    m.product_symbol = std::move(product);
    m.exchange_type = std::move(type);
    return m;
}

// Covers the symbol rules used before any product table is set, then how a table replaces them.
TEST(KrakenSymbols, FallbackAndProductTable) {
    auto c = make("https://example.invalid");
    struct Case {
        const char* symbol;
        const char* prefix;
        const char* expected;
    };
    // BTC becomes XBT as a whole asset (WBTC stays), SWAP takes the given prefix, an empty quote
    // leaves just the base, and anything not in three-part product form passes through unchanged.
    const Case cases[] = {
        {"BTC-USD-SPOT", "", "XBTUSD"}, {"BTC-USD-SWAP", "PF_", "PF_XBTUSD"}, {"ETH-BTC-SPOT", "", "ETHXBT"},
        {"XBTUSD", "PF_", "XBTUSD"},    {"BTC--SPOT", "", "XBT"},              {"WBTC-USD-SPOT", "", "WBTCUSD"},
        {"BTC-USD", "", "BTC-USD"},
    };
    for (const auto& k : cases) EXPECT_EQ(*c.exchange_symbol(k.symbol, k.prefix), k.expected) << k.symbol;
    // Without a table, a base ending in lowercase x marks a tokenized asset, but only for a
    // non-empty base in full product form.
    EXPECT_EQ(*c.spot_asset_class("AAPLx-USD-SPOT"), "tokenized_asset");
    EXPECT_EQ(*c.spot_asset_class("AAPL-USD-SPOT"), std::nullopt);
    EXPECT_EQ(*c.spot_asset_class("-USD-SPOT"), std::nullopt);
    EXPECT_EQ(*c.spot_asset_class("AAPLx"), std::nullopt);

    // The product_symbol entry is renamed to the target key and converted in place, and an
    // existing pair value is converted too. Order is kept, and so is the resulting duplicate key.
    Params q{{"product_symbol", "BTC-USD-SPOT"}, {"pair", "ETH-USD-SPOT"}, {"count", "5"}};
    ASSERT_TRUE(c.normalize_symbol_query(q, "pair", ""));
    EXPECT_EQ(q, (Params{{"pair", "XBTUSD"}, {"pair", "ETHUSD"}, {"count", "5"}}));
    Params t{{"product_symbol", "ETH-USD-SWAP"}, {"symbol", "PI_XBTUSD"}};
    // An explicit symbol entry is returned as is and removed. It takes precedence over
    // product_symbol, which stays in the list.
    EXPECT_EQ(*c.take_symbol(t, "PF_"), "PI_XBTUSD");
    EXPECT_EQ(t, (Params{{"product_symbol", "ETH-USD-SWAP"}}));
    Params none;
    EXPECT_EQ(c.take_symbol(none, "PF_").error().text(), "Kraken symbol is required.");

    // Once a table is set, lookups use its rows instead of the fallback. The asset class comes
    // from the row's exchange_type, and a "spot" row gives none.
    c.set_product_table(product_table::ProductTable(
        {row("XXBTZUSD", "BTC-USD-SPOT", "spot"), row("AAPLxUSD", "AAPL-USD-SPOT", "tokenized_asset")}));
    EXPECT_EQ(*c.exchange_symbol("BTC-USD-SPOT", ""), "XXBTZUSD");
    EXPECT_EQ(*c.spot_asset_class("AAPL-USD-SPOT"), "tokenized_asset");
    EXPECT_EQ(*c.spot_asset_class("BTC-USD-SPOT"), std::nullopt);
    // A product missing from the table is an error rather than a fallback conversion.
    auto missing = c.exchange_symbol("ETH-USD-SPOT", "");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text(),
              "Not exist exchange_symbol for product_symbol: ETH-USD-SPOT, exchange: kraken, product_type: None, "
              "exchange_symbol: None");
}

}  // namespace
}  // namespace vorn::exchanges::kraken
