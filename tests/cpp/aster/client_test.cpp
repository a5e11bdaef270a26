// The Aster client against a simulated exchange on 127.0.0.1 that records
// what it receives, and recovers the signer of every signed request from the
// EIP-712 signature over the exact form text it received (libsecp256k1's
// recovery; the address of the key is eth-account's, see
// tests/vectors/aster_signer_addresses.txt).

#include <gtest/gtest.h>

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <set>
#include <thread>

#include "../support/client_calls.hpp"
#include "../support/recorded_request.hpp"
#include "encoding/encoding.hpp"
#include "ethereum/ethereum.hpp"
#include "exchanges/aster/client.hpp"
#include "exchanges/aster/signing.hpp"
#include "exchanges/aster/trade.hpp"
#include "http/runtime.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::aster {
namespace {

using test::support::run_private;
using test::support::run_public;

constexpr std::string_view kKey = "0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
constexpr std::string_view kSigner = "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23";  // of kKey, by eth-account
constexpr std::string_view kUser = "0x63DD5aCC6b1aa0f563956C0e534DD30B6dcF7C4e";

using test::support::RecordedRequest;

// The address whose key made `signature` ("0x" r s v) over `text`.
std::string recover(std::string_view text, std::string_view signature) {
    auto raw = encoding::hex_decode(signature.substr(2));
    if (!raw || raw->size() != 65) return "";
    auto digest = signing::message_digest(text);
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    secp256k1_ecdsa_recoverable_signature rs;
    secp256k1_pubkey pub;
    std::string out;
    if (secp256k1_ecdsa_recoverable_signature_parse_compact(ctx, &rs, raw->data(), (*raw)[64] - 27) &&
        secp256k1_ecdsa_recover(ctx, &pub, &rs, digest.data())) {
        std::uint8_t key[65];
        std::size_t len = 65;
        secp256k1_ec_pubkey_serialize(ctx, key, &len, &pub, SECP256K1_EC_UNCOMPRESSED);
        auto h = ethereum::keccak256(std::span<const std::uint8_t>(key + 1, 64));
        out = "0x" + encoding::hex_lower(std::span<const std::uint8_t>(h.data() + 12, 20));
    }
    secp256k1_context_destroy(ctx);
    return out;
}

// The form text of a request: the query of a GET, else the body.
std::string form_of(const RecordedRequest& r) {
    if (r.method == "GET") {
        auto q = r.target.find('?');
        return q == std::string::npos ? "" : r.target.substr(q + 1);
    }
    return r.body;
}

// Names of the pairs of a form text, in order.
std::vector<std::string> names_of(std::string_view form) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= form.size() && !form.empty()) {
        auto amp = form.find('&', start);
        auto pair = form.substr(start, amp - start);
        out.emplace_back(pair.substr(0, pair.find('=')));
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return out;
}

std::string value_of(std::string_view form, std::string_view name) {
    std::size_t start = 0;
    for (;;) {
        auto amp = form.find('&', start);
        auto pair = form.substr(start, amp - start);
        auto eq = pair.find('=');
        if (pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
        if (amp == std::string_view::npos) return "";
        start = amp + 1;
    }
}

// The signer recovered from a received signed request.
std::string signer_of(const RecordedRequest& r) {
    std::string form = form_of(r);
    auto cut = form.rfind("&signature=");
    if (cut == std::string::npos) return "";
    return recover(form.substr(0, cut), form.substr(cut + 11));
}

// Answers every request with an order acknowledgement unless a test queued another answer.
struct Sim : test::support::QueuedHost {
    Sim() : QueuedHost([](const RecordedRequest&) { return test::support::HttpReply{200, R"({"orderId":1})", {}}; }) {}
};

AsterClient client_for(const Sim& sim, bool user = true, bool keys = true) {
    auto c = AsterClient::with_base_urls(user ? std::optional<std::string>(std::string(kUser)) : std::nullopt,
                                         keys ? std::optional<std::string>(std::string(kSigner)) : std::nullopt,
                                         keys ? std::optional<std::string>(std::string(kKey)) : std::nullopt,
                                         std::chrono::seconds(5), sim.base_url() + "/", sim.base_url());
    return std::move(*std::move(*c).with_prediction_base_url(sim.base_url()));
}

std::uint64_t now_us() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// ---- the wire ----

TEST(AsterClientWire, SignedFuturesOrderIsRecoveredOverTheExactFormText) {
    Sim sim;
    auto c = client_for(sim);
    auto r = run_private(c, "place_futures_order", {{"type", "LIMIT"}, {"price", "65000.5"}, {"product_symbol", "BTC-USDT-SWAP"},
                                                    {"quantity", "0.010"}, {"side", "buy"}, {"timeInForce", "GTC"}});
    ASSERT_TRUE(r) << r.error().display();
    RecordedRequest got = sim.last();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/fapi/v3/order");
    EXPECT_EQ(got.headers["content-type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(got.headers["accept"], "application/json");
    EXPECT_EQ(names_of(got.body), (std::vector<std::string>{"type", "price", "quantity", "timeInForce", "symbol", "side",
                                                            "nonce", "user", "signer", "signature"}));
    EXPECT_EQ(value_of(got.body, "symbol"), "BTCUSDT");
    EXPECT_EQ(value_of(got.body, "side"), "BUY");
    EXPECT_EQ(value_of(got.body, "user"), kUser);
    EXPECT_EQ(value_of(got.body, "signer"), kSigner);
    const std::uint64_t nonce = std::stoull(value_of(got.body, "nonce"));
    EXPECT_LE(nonce > now_us() ? nonce - now_us() : now_us() - nonce, 60'000'000u);
    EXPECT_EQ(signer_of(got), kSigner);
    EXPECT_EQ(r->data.dump(), R"({"orderId":1})");
}

TEST(AsterClientWire, SignedSpotGetEncodesLikeAFormAndCarriesNoUser) {
    Sim sim;
    auto c = client_for(sim);
    auto raw = http::block_on(c.request_raw(HttpMethod::Get, AsterMarket::Spot, "/api/v3/x",
                                            {{"note", "a b&c=d"}, {"sym", "é*-._~"}}, true),
                              c.affinity());
    ASSERT_TRUE(raw) << raw.error().display();
    RecordedRequest got = sim.last();
    EXPECT_TRUE(got.target.starts_with("/api/v3/x?note=a+b%26c%3Dd&sym=%C3%A9*-._%7E&nonce="));
    EXPECT_EQ(names_of(form_of(got)), (std::vector<std::string>{"note", "sym", "nonce", "signer", "signature"}));
    EXPECT_TRUE(got.body.empty());
    EXPECT_EQ(got.headers.count("content-type"), 0u);
    EXPECT_EQ(signer_of(got), kSigner);
}

TEST(AsterClientWire, UnsignedGetAndBarePostHeaders) {
    Sim sim;
    auto c = client_for(sim);
    ASSERT_TRUE(http::block_on(
        c.request_raw(HttpMethod::Get, AsterMarket::Futures, "/fapi/v3/depth", {{"symbol", "BTCUSDT"}, {"limit", "5"}}, false),
        c.affinity()));
    EXPECT_EQ(sim.last().target, "/fapi/v3/depth?symbol=BTCUSDT&limit=5");
    EXPECT_EQ(sim.last().headers.count("content-type"), 0u);
    ASSERT_TRUE(http::block_on(c.request_raw(HttpMethod::Post, AsterMarket::Futures, "/fapi/v3/x", {}, false), c.affinity()));
    EXPECT_EQ(sim.last().headers["content-type"], "application/x-www-form-urlencoded");
    EXPECT_TRUE(sim.last().body.empty());
    auto patch = http::block_on(c.request_raw(HttpMethod::Patch, AsterMarket::Futures, "/fapi/v3/x", {}, false), c.affinity());
    ASSERT_FALSE(patch);
    EXPECT_EQ(patch.error().text(), "unsupported Aster HTTP method: PATCH");
}

TEST(AsterClientWire, FuturesNeedAUserAddressSpotDoesNot) {
    Sim sim;
    auto c = client_for(sim, false);
    auto futures = run_private(c, "get_futures_balance", {});
    ASSERT_FALSE(futures);
    EXPECT_EQ(futures.error().text(), "Signed Aster futures requests require user_address.");
    EXPECT_EQ(sim.count(), 0u);
    ASSERT_TRUE(run_private(c, "get_spot_account", {}));
    EXPECT_EQ(sim.last().target.substr(0, 22), "/api/v3/account?nonce=");
    auto bare = client_for(sim, true, false);
    auto unsigned_client = run_private(bare, "get_spot_account", {});
    ASSERT_FALSE(unsigned_client);
    EXPECT_EQ(unsigned_client.error().text(), "Signed Aster requests require signer_address and private_key.");
}

TEST(AsterClientWire, GuardedCancelsKeepAnOldCallerNonceOtherPathsCheckTheWindow) {
    Sim sim;
    auto c = client_for(sim);
    const std::string old = std::to_string(now_us() - 3'600'000'000ULL);
    ASSERT_TRUE(run_private(c, "guarded_cancel_futures_order", {{"symbol", "BTCUSDT"}, {"orderId", "7"}, {"nonce", old}}));
    EXPECT_EQ(sim.last().method, "DELETE");
    EXPECT_EQ(value_of(sim.last().body, "nonce"), old);
    EXPECT_EQ(signer_of(sim.last()), kSigner);
    ASSERT_TRUE(run_private(c, "guarded_cancel_futures_batch_orders",
                            {{"symbol", "BTCUSDT"}, {"orderIdList", "[1, 2]"}, {"nonce", old}}));
    EXPECT_EQ(value_of(sim.last().body, "orderIdList"), "%5B1%2C2%5D");
    const std::size_t sent = sim.count();
    auto refused = run_private(c, "place_futures_order", {{"symbol", "BTCUSDT"}, {"side", "BUY"}, {"type", "MARKET"},
                                                          {"quantity", "1"}, {"nonce", old}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "Aster nonce must be within 60 seconds of current time (microseconds)");
    EXPECT_EQ(sim.count(), sent);
}

TEST(AsterClientNonce, StrictlyIncreasingAcrossConcurrentCopiesAndAboveACallerNonce) {
    Sim sim;
    auto c = client_for(sim);
    std::vector<std::vector<std::uint64_t>> drawn(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t, copy = c.clone()] {
            for (int i = 0; i < 500; ++i) drawn[t].push_back(*copy.next_nonce());
        });
    }
    for (auto& t : threads) t.join();
    std::set<std::uint64_t> all;
    for (const auto& list : drawn) {
        for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1], list[i]);
        all.insert(list.begin(), list.end());
    }
    EXPECT_EQ(all.size(), 8u * 500u);

    const std::uint64_t ahead = now_us() + 59'000'000;
    ASSERT_TRUE(run_private(c, "noop_futures", {{"nonce", std::to_string(ahead)}}));
    EXPECT_EQ(value_of(sim.last().body, "nonce"), std::to_string(ahead));
    EXPECT_GT(*c.reserve_nonce(), ahead);
    auto far = run_private(c, "noop_futures", {{"nonce", std::to_string(now_us() + 61'000'000)}});
    ASSERT_FALSE(far);
    EXPECT_EQ(far.error().text(), "Aster nonce must be within 60 seconds of current time (microseconds)");
}

// ---- the response check ----

TEST(AsterResponse, AcceptedAndRefusedShapes) {
    struct Case {
        unsigned status;
        std::string body;
        VornError::Kind kind;  // Message for accepted
        std::string text;
    };
    const Case cases[] = {
        {200, R"({"code":0,"msg":"ok"})", VornError::Kind::Message, ""},
        {200, R"({"code":"200"})", VornError::Kind::Message, ""},
        {200, R"({"code":"000000"})", VornError::Kind::Message, ""},
        {200, R"([1,2])", VornError::Kind::Message, ""},
        {200, R"({"code":0.0,"msg":"x"})", VornError::Kind::HttpStatusWithData, "Aster API error [0.0]: x"},
        {200, R"({"code":-2011,"msg":"Unknown order sent."})", VornError::Kind::HttpStatusWithData,
         "Aster API error [-2011]: Unknown order sent."},
        {200, R"({"success":false})", VornError::Kind::HttpStatusWithData, "Aster API error [null]: Unknown error"},
        {200, R"({"code":5,"msg":7,"message":"m"})", VornError::Kind::HttpStatusWithData, "Aster API error [5]: Unknown error"},
        {200, R"({"code":5,"message":"m"})", VornError::Kind::HttpStatusWithData, "Aster API error [5]: m"},
        {400, R"({"code":-1102,"msg":"bad"})", VornError::Kind::HttpStatusWithData, ""},
        {502, "<html>bad gateway</html>", VornError::Kind::Decode, ""},
        {200, "", VornError::Kind::Decode, ""},
    };
    for (const auto& k : cases) {
        http::HttpResponse response;
        response.status = static_cast<std::uint16_t>(k.status);
        response.body = k.body;
        auto data = client::validate_response(response);
        SCOPED_TRACE(k.body);
        if (k.text.empty() && k.kind == VornError::Kind::Message) {
            EXPECT_TRUE(data);
            continue;
        }
        ASSERT_FALSE(data);
        EXPECT_EQ(data.error().kind(), k.kind);
        if (k.kind == VornError::Kind::HttpStatusWithData) {
            EXPECT_EQ(data.error().status(), k.status);
            if (!k.text.empty()) EXPECT_EQ(data.error().text(), k.text);
        }
    }
}

// ---- construction ----

TEST(AsterClientConfig, RefusalsInOrder) {
    using O = std::optional<std::string>;
    struct Case {
        O user, signer, key;
        std::string spot, futures;
        std::string message;
    };
    const std::string key(kKey), signer(kSigner);
    std::string bad_char_key = "0xab" + std::string(62, 'c');
    bad_char_key[4] = 'Z';
    const Case cases[] = {
        {{}, {}, {}, " ", "https://f", "Aster REST base URLs must not be empty."},
        {{}, signer, {}, "https://s", "https://f", "Aster signer_address and private_key must be provided together."},
        {{}, {}, key, "https://s", "https://f", "Aster signer_address and private_key must be provided together."},
        {{}, "0X2c7536e3605d9c16a7a3d7b1898e529396a65c23", key, "https://s", "https://f",
         "Aster signer_address must be a 0x-prefixed 20-byte hexadecimal address."},
        {"0x2c7536e3605d9c16a7a3d7b1898e529396a65g23", {}, {}, "https://s", "https://f",
         "Aster user_address must be a 0x-prefixed 20-byte hexadecimal address."},
        {{}, {}, {}, "https://sapi.asterdex-testnet.com", "https://fapi.asterdex.com",
         "Aster network mismatch: configure both spot and futures URLs for testnet"},
        {{}, signer, "0x" + std::string(62, 'a'), "https://s", "https://f", "Aster private key must contain 32 bytes, got 31"},
        {{}, signer, std::string(63, 'a'), "https://s", "https://f", "invalid Aster private key: Odd number of digits"},
        // A bad character is reported by its position only: the key is a secret.
        {{}, signer, bad_char_key, "https://s", "https://f", "invalid Aster private key: Invalid character at position 2"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.message);
        auto c = AsterClient::with_base_urls(k.user, k.signer, k.key, std::chrono::seconds(1), k.spot, k.futures);
        ASSERT_FALSE(c);
        EXPECT_EQ(c.error().text(), k.message);
        EXPECT_EQ(c.error().text().find('Z'), std::string::npos);
    }
    auto spaced = AsterClient::with_base_urls(" " + std::string(kUser) + " ", {}, {}, std::chrono::seconds(1),
                                              "https://sapi.asterdex-testnet.com//", "https://fapi.asterdex-testnet.com");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(*spaced->user_address(), " " + std::string(kUser) + " ");
    EXPECT_EQ(spaced->spot_base_url(), "https://sapi.asterdex-testnet.com");
    EXPECT_EQ(spaced->prediction_base_url(), kPredictionTestnetBaseUrl);
    auto pub = AsterClient::public_client(std::chrono::seconds(1));
    ASSERT_TRUE(pub);
    EXPECT_EQ(pub->prediction_base_url(), kPredictionBaseUrl);
    EXPECT_EQ(std::move(*pub).with_auxiliary_base_urls(" ", "https://a").error().text(),
              "Aster auxiliary base URLs cannot be empty");
}

TEST(AsterClientConfig, MarketOfAPath) {
    EXPECT_EQ(*market_from_path("/api/"), AsterMarket::Spot);
    EXPECT_EQ(*market_from_path("/fapi/v3/order"), AsterMarket::Futures);
    EXPECT_EQ(market_from_path("/fapi").error().text(), "unsupported Aster API path: /fapi");
    EXPECT_EQ(market_from_path("/sapi/v1").error().text(), "unsupported Aster API path: /sapi/v1");
}

// ---- dispatch ----

TEST(AsterDispatch, EachFamilyReachedByARepresentativeName) {
    Sim sim;
    auto c = client_for(sim);
    struct Case {
        bool is_private;
        std::string name;
        Params params;
        std::string method, target_prefix;
        bool is_signed;
    };
    const Case cases[] = {
        {false, "ping_spot", {}, "GET", "/api/v3/ping", false},
        {false, "get_spot_klines", {{"product_symbol", "BTC-USDT-SPOT"}, {"interval", "1h"}, {"limit", "+0100"}}, "GET",
         "/api/v3/klines?symbol=BTCUSDT&interval=1h&limit=100", false},
        {false, "get_futures_index_price_klines", {{"pair", "BTC-USDT-SWAP"}, {"interval", "1m"}}, "GET",
         "/fapi/v3/indexPriceKlines?pair=BTC-USDT-SWAP&interval=1m", false},
        {false, "get_futures_market_klines", {{"symbol", "X"}, {"any", "1"}}, "GET", "/fapi/v3/marketKlines?symbol=X&any=1",
         false},
        {false, "get_asset_logos", {}, "GET", "/fapi/v3/common/asset/all-asset-logo", false},
        {false, "get_prediction_ping", {}, "GET", "/api/v3/ping", false},
        {true, "get_direct_announcement", {{"id", "3"}}, "GET", "/fapi/v3/announcement/directById?id=3&nonce=", true},
        {true, "get_sub_accounts", {}, "GET", "/fapi/v3/getSubAccountList?nonce=", true},
        {true, "get_builder_user_balances", {{"userAddresses", "a,b"}}, "GET", "/fapi/v3/builder/userBalances?userAddresses=a%2Cb&nonce=", true},
        {true, "transfer_spot_futures", {{"amount", "1"}, {"asset", "USDT"}, {"clientTranId", "t1"}, {"kindType", "SPOT_FUTURE"},
                                          {"market", "futures"}}, "POST", "/fapi/v3/asset/wallet/transfer", true},
        {true, "keep_alive_futures_listen_key", {}, "PUT", "/fapi/v3/listenKey", true},
        {true, "cancel_spot_batch_orders_raw", {{"symbol", "B"}, {"anything", "x"}}, "DELETE", "/api/v3/batchOrders", true},
        {true, "get_spot_open_orders", {}, "GET", "/api/v3/openOrders?nonce=", true},
        {true, "trigger_futures_asset_exchange", {{"confirm", "true"}}, "POST", "/fapi/v3/assetExchange", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto r = k.is_private ? run_private(c, k.name, k.params) : run_public(c, k.name, k.params);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(sim.last().method, k.method);
        EXPECT_TRUE(sim.last().target.starts_with(k.target_prefix)) << sim.last().target;
        EXPECT_EQ(!signer_of(sim.last()).empty(), k.is_signed);
    }
    EXPECT_EQ(value_of(sim.last().body, "confirm"), "");
}

TEST(AsterDispatch, UnknownNamesAndRefusalsSendNothing) {
    Sim sim;
    auto c = client_for(sim);
    struct Case {
        bool is_private;
        std::string name;
        Params params;
        std::string message;
    };
    const Case cases[] = {
        {false, "get_spot_foo", {}, "unsupported Aster public method: get_spot_foo"},
        {false, "get_direct_announcements", {}, "unsupported Aster public method: get_direct_announcements"},
        {true, "get_prediction_ping", {}, "unsupported Aster private method: get_prediction_ping"},
        {true, "place_spot_batch_orders", {}, "unsupported Aster private method: place_spot_batch_orders"},
        {false, "ping_spot", {{"x", "1"}}, "unsupported Aster parameter: x"},
        {false, "get_spot_klines", {{"product_symbol", "BTCUSDT"}, {"interval", "1H"}},
         "invalid Aster interval: 1H; expected one of 1m, 3m, 5m, 15m, 30m, 1h, 2h, 4h, 6h, 8h, 12h, 1d, 3d, 1w, 1M"},
        {false, "get_spot_klines", {{"product_symbol", "BTCUSDT"}, {"interval", "1m"}, {"limit", "1501"}},
         "Aster parameter limit must be between 1 and 1500"},
        {false, "get_futures_orderbook", {{"product_symbol", "BTCUSDT"}, {"limit", "30"}},
         "Aster depth limit must be one of 5, 10, 20, 50, 100, 500, 1000"},
        {false, "get_spot_agg_trades", {{"product_symbol", "B"}, {"startTime", "0"}, {"endTime", "3600001"}},
         "Aster startTime/endTime range exceeds 3600000 milliseconds"},
        {false, "get_futures_index_price_klines", {{"product_symbol", "B"}, {"interval", "1m"}},
         "unsupported Aster parameter: product_symbol"},
        {false, "get_spot_withdraw_fee", {{"chainId", "10"}, {"asset", "USDT"}}, "invalid Aster chainId: 10; expected one of 1, 56, 42161"},
        {false, "search_announcements", {{"page", "1"}, {"size", "0"}}, "size must be positive"},
        {false, "search_announcements", {{"page", "1"}, {"size", "2"}, {"category", "news"}}, "invalid announcement category"},
        {false, "get_chain_locked_aster", {{"a", "1"}}, "unsupported Aster parameter: a"},
        {true, "trigger_futures_asset_exchange", {}, ""},
        {true, "get_builder_user_balances", {{"userAddresses", "a, ,b"}}, "Aster: userAddresses requires 1..50 nonempty addresses"},
        {true, "get_builder_approved_users", {{"userAddresses", "a"}}, "unsupported Aster parameter: userAddresses"},
        {true, "withdraw_futures_signed", {{"chainId", "1"}, {"asset", "USDT"}, {"amount", "0"}, {"fee", "0"}, {"receiver", "r"},
                                           {"userNonce", "1"}, {"userSignature", "s"}},
         "Aster: amount requires a positive plain decimal string"},
        {true, "withdraw_spot_solana_signed", {{"chainId", "101"}, {"asset", "USDT"}, {"amount", "1"}, {"fee", "0"},
                                               {"receiver", "r"}, {"userSignature", "abc"}},
         "Aster: userSignature requires a Base58 Ed25519 signature"},
        {true, "create_prediction_order", {{"symbol", "S"}, {"side", "BUY"}, {"type", "MARKET"}},
         "missing required parameter: quantity or quoteOrderQty"},
        {true, "create_prediction_split", {{"event", "e"}, {"symbol", "s"}, {"quantity", "1.5"}},
         "quantity must be a positive whole integer"},
        {true, "noop_prediction", {{"nonce", "-1"}}, "nonce must be an unsigned integer"},
        {true, "register_agent_signed", {{"user", "u"}, {"nonce", "1"}, {"agentName", "a"}, {"agentAddress", "b"}, {"expired", "2"},
                                         {"signatureChainId", "56"}, {"canSpotTrade", "true"}, {"canPerpTrade", "true"},
                                         {"canWithdraw", "false"}, {"signature", "0x12"}},
         "invalid Aster signature encoding"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto r = k.is_private ? run_private(c, k.name, k.params) : run_public(c, k.name, k.params);
        ASSERT_FALSE(r);
        if (!k.message.empty()) EXPECT_EQ(r.error().text(), k.message);
    }
    EXPECT_EQ(sim.count(), 0u);
}

// ---- private parameter checks ----

TEST(AsterPrivateParams, RefusalsFromTheTable) {
    struct Case {
        std::string name;
        Params params;
        std::string message;  // empty: passes
    };
    const std::string id37(37, 'a'), id36(36, 'b');
    std::string fifty = "[";
    for (int i = 0; i < 50; ++i) fifty += (i ? "," : "") + std::to_string(i);
    fifty += "]";
    const Case cases[] = {
        {"place_spot_order", {{"symbol", "B"}, {"side", "sell"}, {"type", "MARKET"}, {"quantity", "1"}}, ""},
        {"place_spot_order", {{"symbol", "B"}, {"side", " sell"}, {"type", "MARKET"}, {"quantity", "1"}},
         "invalid Aster side:  SELL; expected one of BUY, SELL"},
        {"place_spot_order", {{"symbol", "B"}, {"side", "BUY"}, {"type", "MARKET"}, {"quantity", "1"}, {"quoteOrderQty", "2"}},
         "specify exactly one of quantity or quoteOrderQty"},
        {"place_spot_order", {{"symbol", "B"}, {"side", "BUY"}, {"type", "MARKET"}}, "specify exactly one of quantity or quoteOrderQty"},
        {"place_spot_order", {{"symbol", "B"}, {"side", "BUY"}, {"type", "LIMIT"}, {"timeInForce", "GTC"}, {"quantity", "1"},
                              {"price", "2"}, {"quoteOrderQty", "3"}},
         "Aster quoteOrderQty is only supported for MARKET orders"},
        {"place_spot_order", {{"symbol", "B"}, {"side", "BUY"}, {"type", "STOP_MARKET"}, {"quantity", "1"}},
         "missing required parameter: stopPrice"},
        {"place_spot_order", {{"symbol", "B"}, {"side", "BUY"}, {"type", "STOP_MARKET"}, {"quantity", "0"}},
         "Aster parameter quantity must be greater than zero"},
        {"place_spot_order", {{"symbol", "B"}, {"side", "BUY"}, {"type", "MARKET"}, {"quantity", " 3 "}},
         "invalid Aster decimal quantity: invalid float literal"},
        {"place_spot_order", {{"symbol", "B"}, {"side", "BUY"}, {"type", "MARKET"}, {"quantity", "1"}, {"nonce", "0"}},
         "Aster parameter nonce must be between 1 and 18446744073709551615"},
        {"place_spot_order", {{"symbol", "B"}, {"side", "BUY"}, {"type", "MARKET"}, {"quantity", "1"}, {"newClientOrderId", id36}}, ""},
        {"place_spot_order", {{"symbol", "B"}, {"side", "BUY"}, {"type", "MARKET"}, {"quantity", "1"}, {"newClientOrderId", id37}},
         "invalid Aster newClientOrderId; expected 1-36 characters matching [A-Za-z0-9._:/-]"},
        {"place_spot_order", {{"symbol", "B"}, {"side", "BUY"}, {"type", "MARKET"}, {"quantity", "1"}, {"newClientOrderId", "a#b"}},
         "invalid Aster newClientOrderId; expected 1-36 characters matching [A-Za-z0-9._:/-]"},
        {"place_futures_order", {{"symbol", "B"}, {"side", "BUY"}, {"type", "STOP_MARKET"}, {"closePosition", "TRUE"}, {"stopPrice", "1"}}, ""},
        {"place_futures_order", {{"symbol", "B"}, {"side", "BUY"}, {"type", "STOP_MARKET"}, {"closePosition", "TRUE"}, {"stopPrice", "1"},
                                 {"reduceOnly", "true"}},
         "Aster parameter closePosition cannot be combined with quantity or reduceOnly"},
        {"place_futures_order", {{"symbol", "B"}, {"side", "BUY"}, {"type", "TRAILING_STOP_MARKET"}, {"callbackRate", "1"},
                                 {"closePosition", "true"}},
         "Aster closePosition is only supported for STOP_MARKET or TAKE_PROFIT_MARKET"},
        {"place_futures_order", {{"symbol", "B"}, {"side", "BUY"}, {"type", "TRAILING_STOP_MARKET"}, {"callbackRate", "5"}}, ""},
        {"place_futures_order", {{"symbol", "B"}, {"side", "BUY"}, {"type", "TRAILING_STOP_MARKET"}, {"callbackRate", "0.09"}},
         "Aster parameter callbackRate must be between 0.1 and 5"},
        {"get_futures_user_trades", {{"symbol", "B"}, {"fromId", "1"}, {"endTime", "2"}},
         "Aster parameter fromId cannot be combined with startTime or endTime"},
        {"get_futures_user_trades", {{"symbol", "B"}, {"startTime", "0"}, {"endTime", "604800000"}}, ""},
        {"get_futures_user_trades", {{"symbol", "B"}, {"startTime", "0"}, {"endTime", "604800001"}},
         "Aster startTime/endTime range exceeds 604800000 milliseconds"},
        {"get_futures_user_trades", {{"symbol", "B"}, {"limit", "1001"}}, "Aster parameter limit must be between 1 and 1000"},
        {"get_spot_user_trades", {}, ""},
        {"get_spot_user_trades", {{"orderId", "1"}}, "missing required parameter: product_symbol or symbol"},
        {"cancel_futures_batch_orders", {{"symbol", "B"}, {"orderIdList", "[1,2]"}}, ""},
        {"cancel_futures_batch_orders", {{"symbol", "B"}, {"orderIdList", "[]"}}, "Aster orderIdList must contain between 1 and 10 values"},
        {"cancel_futures_batch_orders", {{"symbol", "B"}, {"orderIdList", "[1,2,3,4,5,6,7,8,9,10,11]"}},
         "Aster orderIdList must contain between 1 and 10 values"},
        {"cancel_futures_batch_orders", {{"symbol", "B"}, {"orderIdList", "[\"1\"]"}}, "Aster orderIdList contains an invalid value"},
        {"cancel_futures_batch_orders", {{"symbol", "B"}, {"orderIdList", "[-1]"}}, "Aster orderIdList contains an invalid value"},
        {"cancel_futures_batch_orders", {{"symbol", "B"}, {"orderIdList", "[1.5]"}}, "Aster orderIdList contains an invalid value"},
        {"cancel_futures_batch_orders", {{"symbol", "B"}, {"origClientOrderIdList", "[\" \"]"}},
         "Aster origClientOrderIdList contains an invalid value"},
        {"cancel_futures_batch_orders", {{"symbol", "B"}, {"orderIdList", "{}"}}, "Aster orderIdList must be a JSON array"},
        {"cancel_futures_batch_orders", {{"symbol", "B"}, {"orderIdList", "[1]"}, {"origClientOrderIdList", "[\"a\"]"}},
         "specify exactly one of orderIdList or origClientOrderIdList"},
        {"cancel_all_spot_open_orders", {{"symbol", "B"}, {"orderIdList", fifty}}, ""},
        {"cancel_all_spot_open_orders", {{"symbol", "B"}, {"orderIdList", "[]"}},
         "Aster orderIdList must contain between 1 and 18446744073709551615 values"},
        {"get_spot_account", {{"symbol", "B"}}, "unsupported Aster parameter: symbol"},
        {"get_futures_mmp", {}, ""},
        {"set_futures_leverage", {{"symbol", "B"}, {"leverage", "125"}}, ""},
        {"set_futures_leverage", {{"symbol", "B"}, {"leverage", "126"}}, "Aster parameter leverage must be between 1 and 125"},
        {"set_futures_countdown_cancel_all", {{"symbol", "B"}, {"countdownTime", "0"}}, ""},
        {"guarded_cancel_futures_order", {{"symbol", "B"}, {"orderId", "1"}}, "missing required parameter: nonce"},
        {"get_futures_force_orders", {{"limit", "100"}}, ""},
        {"get_futures_force_orders", {{"limit", "101"}}, "Aster parameter limit must be between 1 and 100"},
        {"get_futures_position_margin_history", {{"symbol", "B"}, {"limit", "100000"}}, ""},
        {"get_futures_order", {{"product_symbol", "A"}, {"symbol", "B"}, {"orderId", "1"}},
         "specify at most one of product_symbol or symbol"},
        {"get_futures_order", {{"symbol", "B"}}, "Specify orderId or origClientOrderId."},
        {"get_futures_order", {{"symbol", "B"}, {"orderId", "1"}, {"orderId", "2"}}, "duplicate Aster parameter: orderId"},
        {"get_futures_order", {{"symbol", " "}, {"orderId", "1"}}, "Aster parameter symbol must not be empty"},
        {"place_futures_chase_order", {{"symbol", "B"}, {"side", "BUY"}, {"quantityUnit", "BASE"}, {"quantity", "1"},
                                       {"clientStrategyId", std::string(29, 'c')}},
         "invalid Aster clientStrategyId; expected 1-28 characters matching [A-Za-z0-9._:/-]"},
        {"get_futures_strategy_history_order", {{"strategyId", "1"}, {"strategyType", "OTO"}, {"startTime", "0"},
                                                {"endTime", "7776000000"}}, ""},
        {"get_futures_strategy_history_order", {{"strategyId", "1"}, {"strategyType", "OTO"}, {"startTime", "0"},
                                                {"endTime", "7776000001"}},
         "Aster startTime/endTime range exceeds 7776000000 milliseconds"},
        {"place_futures_nothing", {{"any", "thing"}, {"any", "again"}}, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name + " " + k.message);
        Params normal = trade::normalize_order_side(k.name, k.params);
        auto status = trade::validate_private_params(k.name, AsterParams(normal));
        if (k.message.empty()) {
            EXPECT_TRUE(status) << status.error().text();
        } else {
            ASSERT_FALSE(status);
            EXPECT_EQ(status.error().text(), k.message);
        }
    }
}

TEST(AsterPrivateParams, BatchOrdersAreTranslatedCheckedAndSentCompact) {
    Sim sim;
    auto c = client_for(sim);
    ASSERT_TRUE(run_private(c, "place_futures_batch_orders",
                            {{"batchOrders", R"([{"product_symbol":"BTC-USDT-SWAP","side":"sell","type":"MARKET","quantity":1.50},
                                                {"product_symbol":"ETH-USDT-SWAP","symbol":"BTCUSDT","side":"BUY","type":"MARKET","quantity":"2"}])"}}));
    std::string sent = value_of(sim.last().body, "batchOrders");
    // Removing product_symbol moves the object's last member into its place; the symbol then
    // takes an existing "symbol" member's place or comes last.
    EXPECT_EQ(sent, url::form_encode(R"([{"quantity":1.50,"side":"SELL","type":"MARKET","symbol":"BTCUSDT"},)"
                                     R"({"quantity":"2","symbol":"ETHUSDT","side":"BUY","type":"MARKET"}])"));
    struct Case {
        std::string name, payload, message;
    };
    std::string six = "[";
    for (int i = 0; i < 6; ++i) six += std::string(i ? "," : "") + R"({"symbol":"B","side":"BUY","type":"MARKET","quantity":"1"})";
    six += "]";
    const Case cases[] = {
        {"place_futures_batch_orders", six, "Aster batchOrders must contain between 1 and 5 orders."},
        {"modify_futures_batch_orders", six, "Aster batch amendments must contain between 1 and 5 orders"},
        {"place_futures_batch_orders", "{}", "Aster batchOrders must be a JSON array."},
        {"modify_futures_batch_orders", "{}", "Aster batchOrders must be a JSON array"},
        {"place_futures_batch_orders", R"(["x"])", "Aster order payload must be a JSON object."},
        {"place_futures_batch_orders", R"([{"price":[1]}])", "Aster order field price must be a scalar"},
        {"place_futures_batch_orders", R"([{"foo":1}])", "unsupported Aster parameter: foo"},
        {"place_futures_batch_orders", R"([{"symbol":"B","side":"BUY","type":"TRAILING_STOP_MARKET","callbackRate":"5","quantity":"1"}])",
         "Aster parameter callbackRate must be between 0.1 and 4"},
        {"place_futures_batch_orders", R"([{"symbol":"B","side":"BUY","type":"TRAILING_STOP_MARKET","callbackRate":"4"}])",
         "missing required parameter: quantity"},
        {"modify_futures_batch_orders", R"([{"symbol":"B","quantity":"1","price":"2"}])", "Specify orderId or origClientOrderId."},
    };
    const std::size_t before = sim.count();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.message);
        auto r = run_private(c, k.name, {{"batchOrders", k.payload}});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), k.message);
    }
    EXPECT_EQ(sim.count(), before);
    ASSERT_TRUE(run_private(c, "modify_futures_batch_orders", {{"batchOrders", R"([{"symbol":"B","orderId":1,"quantity":"1","price":"2"}])"}}));
}

TEST(AsterPrivateParams, StrategyOrderCountsAndPositions) {
    Sim sim;
    auto c = client_for(sim);
    const std::string leg1 = R"({"strategySubId":1,"securityType":"USDT_FUTURES","symbol":"B","side":"BUY","type":"MARKET","quantity":"1"})";
    const std::string leg2 = R"({"strategySubId":2,"securityType":"USDT_FUTURES","symbol":"B","side":"SELL","type":"STOP_MARKET","quantity":"1","stopPrice":"9"})";
    const std::string leg2_first = R"({"strategySubId":2,"securityType":"USDT_FUTURES","symbol":"B","side":"SELL","type":"MARKET","quantity":"1"})";
    const std::string leg1_second = R"({"strategySubId":1,"securityType":"USDT_FUTURES","symbol":"B","side":"BUY","type":"MARKET","quantity":"1"})";
    struct Case {
        std::string name;
        Params params;
        std::string message;
    };
    const Case cases[] = {
        {"place_futures_strategy_order", {{"strategyType", "OTOCO"}, {"subOrderList", "[" + leg1 + "," + leg2 + "]"}},
         "Aster OTOCO subOrderList must contain exactly 3 orders."},
        {"update_futures_strategy_order", {{"strategyId", "1"}, {"strategyType", "OCO"}, {"subOrderList", "[" + leg1 + "," + leg2 + "," + leg2 + "]"}},
         "Aster OCO subOrderList must contain between 1 and 2 orders."},
        {"place_futures_strategy_order", {{"strategyType", "OTO"}, {"subOrderList", "[" + leg2_first + "," + leg1_second + "]"}},
         "Aster strategySubId values must start at 1 and match their array positions"},
        {"place_futures_strategy_order", {{"strategyType", "OTO"}, {"subOrderList", R"([{"strategySubId":1,"symbol":"B"},{}])"}},
         "missing required parameter: securityType"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.message);
        auto r = run_private(c, k.name, k.params);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), k.message);
    }
    ASSERT_TRUE(run_private(c, "update_futures_strategy_order",
                            {{"strategyId", "1"}, {"strategyType", "OTO"}, {"subOrderList", "[" + leg2_first + "," + leg1_second + "]"}}));
    ASSERT_TRUE(run_private(c, "place_futures_strategy_order", {{"strategyType", "OTO"}, {"subOrderList", "[" + leg1 + "," + leg2 + "]"}}));
    EXPECT_EQ(sim.last().target, "/fapi/v3/placeStrategyOrder");
    EXPECT_EQ(names_of(sim.last().body),
              (std::vector<std::string>{"strategyType", "subOrderList", "nonce", "user", "signer", "signature"}));
    EXPECT_EQ(signer_of(sim.last()), kSigner);
}

TEST(AsterPrivateParams, SubAccountTransferSignsItsOwnPayloadWithoutUser) {
    Sim sim;
    auto c = client_for(sim);
    ASSERT_TRUE(run_private(c, "transfer_sub_account", {{"toAccountAddress", "0xabc"}, {"asset", "USDT"}, {"amount", "5"},
                                                        {"kindType", "FUTURE_SPOT"}, {"fromAccountAddress", "0xdef"}}));
    EXPECT_EQ(names_of(sim.last().body), (std::vector<std::string>{"toAccountAddress", "asset", "amount", "kindType", "nonce",
                                                                   "signer", "fromAccountAddress", "signature"}));
    EXPECT_EQ(signer_of(sim.last()), kSigner);
    auto bare = client_for(sim, true, false);
    auto r = run_private(bare, "transfer_sub_account", {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "missing required parameter: toAccountAddress");
    r = run_private(bare, "transfer_sub_account", {{"toAccountAddress", "a"}, {"asset", "USDT"}, {"amount", "5"}, {"kindType", "SPOT_SPOT"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "Aster sub-account transfers require an approved signer.");
}

TEST(AsterPreparedRequests, ListenKeyRequestsCheckTheirKeyAndSendNothingWhenRefused) {
    Sim sim;
    auto c = client_for(sim);
    auto refused = http::block_on(c.keep_alive_spot_listen_key("").send(), c.affinity());
    ASSERT_FALSE(refused);
    EXPECT_EQ(sim.count(), 0u);
    ASSERT_TRUE(http::block_on(c.keep_alive_spot_listen_key("abc").send(), c.affinity()));
    EXPECT_EQ(sim.last().method, "PUT");
    EXPECT_EQ(sim.last().target, "/api/v3/listenKey");
    EXPECT_EQ(names_of(sim.last().body), (std::vector<std::string>{"listenKey", "nonce", "signer", "signature"}));
    EXPECT_EQ(value_of(sim.last().body, "listenKey"), "abc");
}

TEST(AsterSymbols, ProductSymbolsWithAndWithoutATable) {
    auto c = AsterClient::public_client(std::chrono::seconds(1));
    EXPECT_EQ(*c->exchange_symbol("BTC-USDT-SWAP"), "BTCUSDT");
    EXPECT_EQ(*c->exchange_symbol("BTC-USDT-"), "BTCUSDT");
    EXPECT_EQ(*c->exchange_symbol("BTC-USDT"), "BTC-USDT");
    EXPECT_EQ(*c->exchange_symbol("ETHUSDT"), "ETHUSDT");
    product_table::ProductTable table;
    c->set_product_table(std::move(table));
    EXPECT_FALSE(c->exchange_symbol("ETH-USDT-SWAP"));
    EXPECT_EQ(*c->exchange_symbol("ETHUSDT"), "ETHUSDT");
}

}  // namespace
}  // namespace vorn::exchanges::aster
