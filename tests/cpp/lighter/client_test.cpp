// The Lighter client core against a simulated host: construction, the one
// place requests are built, the response check, market indexes, nonces,
// signing keys, auth tokens and headers, and the key check.

#include <gtest/gtest.h>

#include "exchanges/lighter/client.hpp"
#include "exchanges/lighter/endpoints.hpp"
#include "exchanges/lighter/trade.hpp"
#include "product_table/product_table.hpp"
#include "sim_host.hpp"

namespace vorn::exchanges::lighter {
namespace {

using test::client_on;
using test::error_of;
using test::kKey3;
using test::run;
using test::SimHost;

// Tests for the Lighter client core. Checks without a network cover construction, which recognises
// the network from its base URL and derives the chain id and explorer URL, along with the
// credential checks, request building, the response check, market index lookup and auth tokens.
// SimHost from sim_host.hpp records each request and answers with a body the test sets through
// answer. Its count and last show whether a call reached the network and with what target. Clients
// from client_on use account 5 and API key index 3 unless given other credentials, as the targets
// and key indexes checked below show.
constexpr auto kTimeout = std::chrono::seconds(5);

// Two exchanges share the product symbol BTC-USD-PERP under different exchange symbols, 1 and 7,
// so a lookup must pick the row for the client's own network.
product_table::ProductTable markets() {
    // Only the four fields the lookups read are filled, and the rest keep their defaults.
    auto row = [](std::string exchange, std::string symbol, std::string product, std::string type) {
        product_table::MarketInfo m;
        m.exchange = std::move(exchange);
        m.exchange_symbol = std::move(symbol);
        m.product_symbol = std::move(product);
        m.product_type = std::move(type);
        return m;
    };
    return product_table::ProductTable({row("lighter", "1", "BTC-USD-PERP", "perp"),
                                        row("lighter", "2048", "ETH-USDC-SPOT", "Spot"),
                                        row("lighter_robinhood", "7", "BTC-USD-PERP", "perp")});
}

TEST(LighterClientCore, ConstructorsRecogniseNetworksAndCheckCredentials) {
    const std::string mainnet(profile(LighterNetwork::Mainnet).rest_url);
    // A trailing slash still matches the mainnet profile, and the URL is kept exactly as given
    // (423).
    auto c = LighterClient::with_base_url_and_credentials(kTimeout, mainnet + "/", {});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->network(), LighterNetwork::Mainnet);
    EXPECT_EQ(c->chain_id(), 304u);
    EXPECT_EQ(c->explorer_base_url(), std::string(kMainnetExplorerUrl));
    EXPECT_EQ(c->base_url(), mainnet + "/");
    // An unrecognised URL yields no network, no chain id and no explorer URL rather than an error.
    auto unknown = LighterClient::with_base_url_and_credentials(kTimeout, "https://example.test", {});
    EXPECT_EQ(unknown->network(), std::nullopt);
    EXPECT_EQ(unknown->chain_id(), std::nullopt);
    EXPECT_EQ(unknown->explorer_base_url(), std::nullopt);
    // Testnet is recognised but has no explorer URL.
    EXPECT_EQ(LighterClient::with_network(kTimeout, LighterNetwork::Testnet)->explorer_base_url(), std::nullopt);

    const std::string testnet(profile(LighterNetwork::Testnet).rest_url);
    // On a known endpoint an explicit chain id must equal that network's own id. On an unknown
    // endpoint, any value above zero is accepted (433).
    EXPECT_EQ(error_of(LighterClient::with_base_url_credentials_and_chain_id(kTimeout, testnet, 304, {})),
              "Lighter chain_id 304 does not match the selected endpoint (expected 300).");
    EXPECT_EQ(LighterClient::with_base_url_credentials_and_chain_id(kTimeout, "https://example.test", 7, {})->chain_id(), 7u);
    EXPECT_EQ(error_of(LighterClient::with_base_url_credentials_and_chain_id(kTimeout, "https://example.test", 0, {})),
              "Lighter chain_id must be greater than zero.");
    struct Case {
        ClientCredentials creds;
        const char* error;
    };
    // The account index must be in range and the API key index within 0 to 254. A private key
    // needs both indexes and must be hexadecimal.
    const Case cases[] = {
        {{281474976710655, 1, std::nullopt}, "Lighter account_index is outside the valid range"},
        {{1, 255, std::nullopt}, "Lighter api_key_index must be between 0 and 254"},
        {{std::nullopt, 3, kKey3}, "Lighter api_private_key requires account_index and api_key_index"},
        {{5, std::nullopt, kKey3}, "Lighter api_private_key requires account_index and api_key_index"},
        {{5, 3, "0xzz"}, "Lighter API private key must be hexadecimal: Invalid character at position 0"},
    };
    for (const auto& k : cases) EXPECT_EQ(error_of(LighterClient::with_network_and_credentials(kTimeout, LighterNetwork::Mainnet, k.creds)), k.error);
    // Indexes without a key are accepted, and such a client reports no private key.
    auto no_key = LighterClient::with_network_and_credentials(kTimeout, LighterNetwork::Mainnet, {5, 3, std::nullopt});
    ASSERT_TRUE(no_key);
    EXPECT_FALSE(no_key->has_private_key());
    EXPECT_EQ(*no_key->private_account_index(0), 0u);

    // Relative URLs and non-HTTP schemes are refused. An accepted URL is kept with its case and
    // path unchanged.
    EXPECT_EQ(error_of(LighterClient::with_explorer_base_url(*unknown, "relative")), "relative URL without a base");
    EXPECT_EQ(error_of(LighterClient::with_explorer_base_url(*unknown, "ftp://example.test")), "invalid explorer base URL");
    EXPECT_EQ(LighterClient::with_explorer_base_url(*unknown, "https://EXP.test/api/")->explorer_base_url(),
              "https://EXP.test/api/");
}

TEST(LighterClientCore, BuildRequest) {
    auto c = *LighterClient::with_base_url_and_credentials(kTimeout, "https://example.test", {});
    // Query pairs keep their order, and an empty value still produces "sort=". A GET carries no
    // body, and Content-Type defaults to JSON.
    auto get = c.build_request(HttpMethod::Get, "/p", {{"limit", "10"}, {"sort", ""}}, {{"x", "1"}}, false, {}, true);
    ASSERT_TRUE(get);
    EXPECT_EQ(get->path, "/p?limit=10&sort=");
    EXPECT_EQ(get->headers.at("Content-Type"), "application/json");
    EXPECT_TRUE(get->body_empty());
    EXPECT_EQ(error_of(c.build_request(HttpMethod::Put, "/p", {}, {}, false, {}, true)), "unsupported Lighter HTTP method: PUT");
    // Setting the signed flag is refused outright, whatever the method.
    EXPECT_EQ(error_of(c.build_request(HttpMethod::Get, "/p", {}, {}, true, {}, true)),
              "Signed raw Lighter requests are not implemented; use private_request methods.");
    // A form body is labelled as the form it is, whatever the JSON flag asks.
    auto post = c.build_request(HttpMethod::Post, "/p", {}, {{"a", "x y"}, {"b", "1"}}, false, {}, true);
    ASSERT_TRUE(post);
    // Form encoding turns the space into "+", and pairs keep their order.
    EXPECT_EQ(post->raw_body()->bytes, "a=x+y&b=1");
    EXPECT_EQ(post->headers.at("Content-Type"), "application/x-www-form-urlencoded");
    auto own = c.build_request(HttpMethod::Post, "/p", {}, {{"a", "1"}}, false, {{"Content-Type", "text/plain"}}, true);
    // A Content-Type given by the caller replaces the default.
    EXPECT_EQ(own->headers.at("Content-Type"), "text/plain");
    EXPECT_TRUE(c.build_request(HttpMethod::Post, "/p", {}, {}, false, {}, false)->body_empty());
}

TEST(LighterClientCore, ResponseCheck) {
    auto check = [](unsigned status, std::string body) {
        http::HttpResponse r;
        r.status = static_cast<std::uint16_t>(status);
        r.body = std::move(body);
        // The headers are set in reverse order, and the error at 496 returns them sorted by name.
        r.headers = {{"x-b", "2"}, {"a-a", "1"}};
        return client::validate_response(r);
    };
    // Code 0, a string "200", a JSON array and an object without a code all pass.
    EXPECT_TRUE(check(200, R"({"code":0})"));
    EXPECT_TRUE(check(200, R"({"code":"200","x":1})"));
    EXPECT_TRUE(check(200, "[1,2]"));
    EXPECT_TRUE(check(200, R"({"nonce":1})"));
    // Any other code turns a 200 reply into an HttpStatus error that still carries status 200.
    auto err = check(200, R"({"code":21120,"message":"invalid signature"})");
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().kind(), VornError::Kind::HttpStatus);
    EXPECT_EQ(err.error().status(), 200);
    EXPECT_EQ(err.error().text(), "Lighter API Error: [21120] invalid signature");
    EXPECT_EQ(err.error().headers(), (HeaderList{{"a-a", "1"}, {"x-b", "2"}}));
    // Without message, "Unknown error" is used. A null code prints as null, and msg is read when
    // message is absent (498).
    EXPECT_EQ(check(200, R"({"code":5})").error().text(), "Lighter API Error: [5] Unknown error");
    EXPECT_EQ(check(200, R"({"code":null,"msg":"m"})").error().text(), "Lighter API Error: [null] m");
    // For a non-2xx status, the display shows the status and the raw body.
    EXPECT_EQ(check(400, R"({"code":1})").error().display(), R"(HTTP request failed with status 400: {"code":1})");
    EXPECT_EQ(check(200, "not json").error().kind(), VornError::Kind::Decode);
}

TEST(LighterClientCore, MarketIndexesAndProductSymbols) {
    auto c = *LighterClient::with_network(kTimeout, LighterNetwork::Mainnet);
    // A numeric product_symbol is taken as the index directly, with no table needed.
    EXPECT_EQ(*c.market_index({{"product_symbol", "12"}}), 12);
    EXPECT_EQ(*c.market_index({{"market_index", "3"}}), 3);
    EXPECT_EQ(error_of(c.market_index({{"product_symbol", "ETH-USD"}})), "Lighter product_symbol requires a product table.");
    // Giving both names is refused, even when each would work alone.
    EXPECT_EQ(error_of(c.market_index({{"product_symbol", "x"}, {"market_index", "1"}})),
              "Lighter accepts either market_index or product_symbol, not both");
    // A blank product_symbol is reported by its own name. With neither name present, market_index
    // is reported instead (511).
    EXPECT_EQ(error_of(c.market_index({{"product_symbol", " "}})), "missing required parameter: product_symbol");
    EXPECT_EQ(error_of(c.market_index({})), "missing required parameter: market_index");
    EXPECT_EQ(error_of(c.market_index({{"product_symbol", "abc"}})), "invalid Lighter market id: invalid digit found in string");
    EXPECT_FALSE(c.is_known_spot_market(2048));
    // Once the table is set, symbols resolve through the rows of this client's exchange, and 2048
    // is now known as spot.
    c.set_product_table(markets());
    EXPECT_EQ(*c.market_index({{"product_symbol", "BTC-USD-PERP"}}), 1);
    EXPECT_TRUE(c.is_known_spot_market(2048));
    EXPECT_FALSE(c.is_known_spot_market(1));
    EXPECT_EQ(error_of(c.validate_perps_market_index(2048)), "Lighter leverage and margin updates require a perpetual market");
    // 255 is refused even though it lies inside the range.
    EXPECT_EQ(error_of(c.validate_perps_market_index(255)), "Lighter market_index must be between 0 and 32767 and not 255");
    auto rh = *LighterClient::with_network(kTimeout, LighterNetwork::Robinhood);
    rh.set_product_table(markets());
    // The Robinhood network resolves the same product symbol through its own row, giving 7.
    EXPECT_EQ(*rh.market_index({{"product_symbol", "BTC-USD-PERP"}}), 7);
}

TEST(LighterClientCore, NoncesFromTheCallerOrTheExchange) {
    SimHost host;
    auto c = client_on(host);
    // A nonce given by the caller is returned as it is, and no request is sent.
    EXPECT_EQ(*run(c.next_nonce(0, std::nullopt)), 0);
    EXPECT_EQ(host.count(), 0u);
    // The key index passed in (4) goes into the query in place of the configured 3, and 41 comes
    // from the host's default reply.
    EXPECT_EQ(*run(c.next_nonce(std::nullopt, 4)), 41);
    EXPECT_EQ(host.last().target, "/api/v1/nextNonce?account_index=5&api_key_index=4");
    struct Case {
        const char* body;
        const char* result;
    };
    // Integer nonce strings are accepted, including negative ones. A decimal string, a missing
    // nonce and a number one past the largest signed 64-bit value are decode errors that quote the
    // reply. An API error code arrives as an HTTP status error.
    const Case cases[] = {
        {R"({"code":200,"nonce":"42"})", "42"},
        {R"({"code":200,"nonce":"-7"})", "-7"},
        {R"({"code":200,"nonce":"4.2"})", R"(failed to decode response: Unexpected Lighter nonce response: Object {"code": Number(200), "nonce": String("4.2")})"},
        {R"({"code":200})", R"(failed to decode response: Unexpected Lighter nonce response: Object {"code": Number(200)})"},
        {R"({"nonce":9223372036854775808})", R"(failed to decode response: Unexpected Lighter nonce response: Object {"nonce": Number(9223372036854775808)})"},
        {R"({"code":21104,"message":"bad"})", "HTTP request failed with status 200: Lighter API Error: [21104] bad"},
    };
    for (const auto& k : cases) {
        host.answer(200, k.body);
        auto n = run(c.next_nonce(std::nullopt, std::nullopt));
        EXPECT_EQ(n ? std::to_string(*n) : n.error().display(), k.result);
    }
    // A caller's negative nonce is refused here, although a negative nonce fetched from the host
    // passed through at 536.
    EXPECT_EQ(error_of(trade::validate_nonce({{"nonce", "-1"}})), "Lighter nonce must be non-negative");
}

TEST(LighterClientCore, SigningKeyIndexAndChainId) {
    SimHost host;
    auto c = client_on(host);
    // With no api_key_index parameter, the configured index 3 is used.
    EXPECT_EQ(*c.signing_api_key_index({}), 3u);
    EXPECT_EQ(error_of(c.signing_api_key_index({{"api_key_index", "255"}})), "Lighter signing api_key_index must be between 0 and 254");
    // An index in range is still refused unless it is the configured one.
    EXPECT_EQ(error_of(c.signing_api_key_index({{"api_key_index", "4"}})), "Lighter API key index 4 is not configured.");
    EXPECT_EQ(error_of(c.signing_api_key_index({{"api_key_index", "x"}})), "invalid integer parameter api_key_index: invalid digit found in string");
    auto no_key = client_on(host, {5, 3, std::nullopt});
    EXPECT_EQ(error_of(no_key.signing_api_key_index({})), "Lighter private requests require api_private_key.");
    auto custom = *LighterClient::with_base_url_and_credentials(kTimeout, host.base_url(), {5, 3, kKey3});
    // A custom base URL has no known chain id, so signing needs one given explicitly.
    EXPECT_EQ(error_of(custom.signing_chain_id()), "Lighter signed requests with a custom base_url require an explicit chain_id.");
    // The nonce is fetched first, then the chain id is refused: nothing is signed.
    auto r = run(custom.sign_request("sign_cancel_order", {{"market_index", "1"}, {"order_index", "1"}}));
    EXPECT_EQ(error_of(r), "Lighter signed requests with a custom base_url require an explicit chain_id.");
    EXPECT_EQ(host.count(), 1u);
}

TEST(LighterClientCore, AuthTokensAndHeaders) {
    SimHost host;
    auto c = client_on(host);
    // Both bounds are inclusive: 0 and 28801 fail, while 28800 passes.
    EXPECT_EQ(error_of(c.create_auth_token_with_deadline(0)), "Lighter auth deadline must be between 1 and 28800 seconds");
    EXPECT_EQ(error_of(c.create_auth_token_with_deadline(28801)), "Lighter auth deadline must be between 1 and 28800 seconds");
    EXPECT_TRUE(c.create_auth_token_with_deadline(28800));
    EXPECT_EQ(error_of(c.create_auth_token_with_api_key_index(255)), "Lighter auth api_key_index must be between 0 and 254");
    EXPECT_EQ(error_of(c.create_auth_token_with_api_key_index(4)), "Lighter API key index 4 is not configured.");
    auto bare = *LighterClient::with_network(kTimeout, LighterNetwork::Mainnet);
    // The account index is checked first, then the API key index (579).
    EXPECT_EQ(error_of(bare.create_auth_token()), "Lighter private requests require account_index.");
    EXPECT_EQ(error_of(client_on(host, {5, std::nullopt, std::nullopt}).create_auth_token()),
              "Lighter private requests require api_key_index.");

    // A blank authorization value counts as missing. A filled one is sent as the Authorization
    // header untrimmed.
    EXPECT_EQ(error_of(market::auth_header_required(c, {{"authorization", "  "}})), "missing required parameter: authorization");
    EXPECT_EQ(market::auth_header_required(c, {{"authorization", " mine "}})->at("Authorization"), " mine ");
    EXPECT_EQ(error_of(market::auth_header_required(client_on(host, {5, 3, std::nullopt}), {})),
              "Lighter private requests require api_private_key.");
    // An explicit auth parameter means nothing is generated. A blank one is refused (587), a
    // client without credentials also gets nothing, and a fully configured client generates a
    // token (589).
    EXPECT_EQ(*c.auto_auth({{"auth", "q"}}), std::nullopt);
    EXPECT_EQ(error_of(c.auto_auth({{"auth", " "}})), "missing required parameter: auth");
    EXPECT_EQ(*bare.auto_auth({}), std::nullopt);
    EXPECT_TRUE(c.auto_auth({})->has_value());
}

TEST(LighterClientCore, KeyCheck) {
    SimHost host;
    auto c = client_on(host);
    // The expected public key is derived locally from the test's private key.
    const std::string pub = *signing::public_key_hex(*signing::normalize_private_key(kKey3));
    // A result of nullopt means the keys match. Otherwise the text explains why: here no entry
    // exists for index 3.
    EXPECT_EQ(*c.check_client_data(*json::parse(R"({"api_keys":[]})")), "private key does not match the one on Lighter on api key 3");
    // A non-array api_keys is reported with the reply quoted.
    EXPECT_EQ(*c.check_client_data(*json::parse(R"({"api_keys":{}})")), R"(failed to get API keys: Object {"api_keys": Object {}})");
    // A stored key carrying an extra "0x0x" prefix still matches the local key.
    EXPECT_EQ(*c.check_client_data(*json::parse(R"({"api_keys":[{"api_key_index":3,"public_key":"0x0x)" + pub + R"("}]})")),
              std::nullopt);
    // Without a private key, nothing is compared, even for a malformed entry.
    EXPECT_EQ(*client_on(host, {5, 3, std::nullopt}).check_client_data(*json::parse(R"({"api_keys":[1]})")), std::nullopt);
    host.answer(200, R"({"code":200,"api_keys":[{"api_key_index":3,"public_key":")" + pub + R"("}]})");
    EXPECT_EQ(*LighterClient::check_client_blocking(c), std::nullopt);
    // The blocking check fetches the key list for account 5, and the matching reply yields nullopt
    // at 602.
    EXPECT_EQ(host.last().target, "/api/v1/apikeys?account_index=5");
}

TEST(LighterClientCore, ExportWindowFollowsTheClock) {
    constexpr std::uint64_t kOldEnd = 1830297600000;  // 2028-01-01
    // While the clock is before the old end, the old end is kept.
    EXPECT_EQ(endpoints::export_window_end(kOldEnd, 1767225600000), kOldEnd);
    const std::uint64_t in_2030 = 1893456000000;
    // Once the clock has passed it, the end moves beyond the current time.
    EXPECT_GT(endpoints::export_window_end(kOldEnd, in_2030), in_2030);
}

}  // namespace
}  // namespace vorn::exchanges::lighter
