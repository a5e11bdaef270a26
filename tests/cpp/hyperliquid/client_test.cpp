// The Hyperliquid client against a simulated exchange on 127.0.0.1 that
// records what it receives and answers like the exchange, and recovers the
// signer of every L1 action from the signature over the action as posted.

#include <gtest/gtest.h>

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <deque>
#include <mutex>

#include "../support/client_calls.hpp"
#include "../support/recorded_request.hpp"
#include "crypto/crypto.hpp"
#include "encoding/encoding.hpp"
#include "ethereum/eip712.hpp"
#include "ethereum/ethereum.hpp"
#include "exchanges/hyperliquid/client.hpp"
#include "exchanges/hyperliquid/trade.hpp"
#include "http/runtime.hpp"

namespace vorn::exchanges::hyperliquid {
namespace {

using test::support::run_private;
using test::support::run_public;

constexpr std::string_view kKey = "0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
constexpr std::string_view kWallet = "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23";  // of kKey

using Received = test::support::RecordedRequest;

// The address that signed an L1 body: the digest is rebuilt from the posted
// JSON the way the exchange does (MessagePack of "action", nonce, vault,
// expiry; the "Agent" typed data) and the public key recovered from r, s, v.
std::string l1_signer(const json::Value& body, bool testnet) {
    const auto action = msgpack::from_json(*body.get("action"));
    const std::string bytes = msgpack::encode_msgpack(action);
    std::vector<std::uint8_t> vault;
    if (const json::Value* v = body.get("vaultAddress")) vault = *vorn::encoding::hex_decode(v->as_string().substr(2));
    std::optional<std::uint64_t> expires;
    if (const json::Value* e = body.get("expiresAfter")) expires = e->as_u64();
    const auto id = signing::connection_id(bytes, *body.get("nonce")->as_u64(), vault, expires);
    std::uint8_t message[96];
    auto type = ethereum::keccak_text("Agent(string source,bytes32 connectionId)");
    auto source = ethereum::keccak_text(testnet ? "b" : "a");
    std::memcpy(message, type.data(), 32);
    std::memcpy(message + 32, source.data(), 32);
    std::memcpy(message + 64, id.data(), 32);
    const std::array<std::uint8_t, 20> zero{};
    auto digest = ethereum::eip712_digest(ethereum::eip712_domain_separator("Exchange", "1", 1337, zero),
                                          ethereum::keccak256(message));
    const json::Value* sig = body.get("signature");
    auto r = *vorn::encoding::hex_decode(sig->get("r")->as_string().substr(2));
    auto s = *vorn::encoding::hex_decode(sig->get("s")->as_string().substr(2));
    std::uint8_t compact[64];
    std::memcpy(compact, r.data(), 32);
    std::memcpy(compact + 32, s.data(), 32);
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    secp256k1_ecdsa_recoverable_signature rs;
    secp256k1_pubkey pub;
    std::string out;
    if (secp256k1_ecdsa_recoverable_signature_parse_compact(ctx, &rs, compact, static_cast<int>(*sig->get("v")->as_u64()) - 27) &&
        secp256k1_ecdsa_recover(ctx, &pub, &rs, digest.data())) {
        std::uint8_t raw[65];
        std::size_t len = 65;
        secp256k1_ec_pubkey_serialize(ctx, raw, &len, &pub, SECP256K1_EC_UNCOMPRESSED);
        auto h = ethereum::keccak256(std::span<const std::uint8_t>(raw + 1, 64));
        out = "0x" + encoding::hex_lower(std::span<const std::uint8_t>(h.data() + 12, 20));
    }
    secp256k1_context_destroy(ctx);
    return out;
}

// Answers queued ones first, then the exchange's default.
class Sim : public test::support::QueuedHost {
public:
    Sim()
        : QueuedHost([](const Received&) -> test::support::HttpReply {
              return {200, R"({"status":"ok","response":{"type":"default"}})", {}};
          }) {}
};

HyperliquidClient client_for(const Sim& sim, bool testnet = false, bool keys = true) {
    auto c = HyperliquidClient::with_endpoint(testnet, keys ? std::optional<std::string>(std::string(kWallet)) : std::nullopt,
                                              keys ? std::optional<std::string>(std::string(kKey)) : std::nullopt,
                                              std::chrono::seconds(5), sim.base_url());
    return std::move(*c);
}

json::Value body_of(const Received& r) { return *json::parse(r.body); }

// ---- the wire ----

TEST(HyperliquidClientWire, SignedOrderPostIsWhatTheExchangeRecovers) {
    Sim sim;
    auto c = client_for(sim);
    sim.answer(200, R"({"status":"ok","response":{"type":"order","data":{"statuses":[{"resting":{"oid":77}}]}}})");
    auto r = run_private(c, "place_order", {{"product_symbol", R"(["ETH",1])"}, {"isBuy", "true"}, {"price", "2500.50"},
                                            {"size", "0.010"}, {"reduceOnly", "false"}, {"tif", "Gtc"},
                                            {"cloid", "0X0000000000000000000000000000000A"}});
    ASSERT_TRUE(r) << r.error().display();
    Received got = sim.last();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/exchange");
    EXPECT_EQ(got.headers["content-type"], "application/json");
    const json::Value body = body_of(got);
    EXPECT_EQ(body.get("action")->dump(),
              R"({"type":"order","orders":[{"a":1,"b":true,"p":"2500.5","s":"0.01","r":false,"t":{"limit":{"tif":"Gtc"}},)"
              R"("c":"0x0000000000000000000000000000000a"}],"grouping":"na"})");
    EXPECT_EQ(body.as_object().key(1), "nonce");
    EXPECT_EQ(body.as_object().key(2), "signature");
    EXPECT_EQ(l1_signer(body, false), kWallet);
    EXPECT_EQ(r->data.get("response")->get("data")->dump(), R"({"statuses":[{"resting":{"oid":77}}]})");
}

TEST(HyperliquidClientWire, VaultAndExpiryAreSignedAndSentInOrder) {
    Sim sim;
    auto c = client_for(sim, true);
    auto r = run_private(c, "update_leverage", {{"product_symbol", "BTC-USD-SWAP"}, {"isCross", "true"}, {"leverage", "5"},
                                                {"vaultAddress", "0xABCDEF0123456789ABCDEF0123456789ABCDEF01"},
                                                {"expiresAfter", "1900000000000"}});
    ASSERT_TRUE(r) << r.error().display();
    const json::Value body = body_of(sim.last());
    const auto& o = body.as_object();
    ASSERT_EQ(o.size(), 5u);
    EXPECT_EQ(o.key(1), "vaultAddress");
    EXPECT_EQ(o.key(2), "expiresAfter");
    EXPECT_EQ(body.get("vaultAddress")->as_string(), "0xabcdef0123456789abcdef0123456789abcdef01");
    EXPECT_EQ(body.get("action")->dump(), R"({"type":"updateLeverage","asset":0,"isCross":true,"leverage":5})");
    EXPECT_EQ(l1_signer(body, true), kWallet);
}

TEST(HyperliquidClientWire, RawGetEncodesTheQueryAndSignedRawTakesTheQueryAction) {
    Sim sim;
    auto c = client_for(sim);
    auto raw = http::block_on(c.request_raw(HttpMethod::Get, "/info", R"({"type":"meta","dex":null,"coin":"BTC USD"})",
                                            std::nullopt, false),
                              c.affinity());
    ASSERT_TRUE(raw);
    EXPECT_EQ(sim.last().target, "/info?coin=BTC+USD&type=meta");
    raw = http::block_on(c.request_raw(HttpMethod::Get, "/info", "", std::nullopt, false), c.affinity());
    EXPECT_EQ(sim.last().target, "/info");
    raw = http::block_on(c.request_raw(HttpMethod::Post, "/info", "", std::nullopt, false), c.affinity());
    EXPECT_EQ(sim.last().body, "{}");
    raw = http::block_on(c.request_raw(HttpMethod::Post, "/exchange",
                                       R"({"nonce":1,"action":{"type":"noop"},"vaultAddress":"","expiresAfter":"5"})",
                                       std::nullopt, true),
                         c.affinity());
    ASSERT_TRUE(raw);
    const json::Value body = body_of(sim.last());
    EXPECT_EQ(body.as_object().key(0), "nonce");  // kept in place, new value
    EXPECT_EQ(body.get("expiresAfter")->as_string(), "5");
    json::Value signed_as = body;
    signed_as.as_object().erase("vaultAddress");
    signed_as.as_object().erase("expiresAfter");
    EXPECT_EQ(l1_signer(signed_as, false), kWallet);

    struct Bad {
        HttpMethod method;
        const char* query;
        bool is_signed;
        const char* error;
    };
    const auto unsigned_client = client_for(sim, false, false);
    const Bad bad[] = {
        {HttpMethod::Delete, "", false, "unsupported Hyperliquid HTTP method: DELETE"},
        {HttpMethod::Post, "[1]", false, "Hyperliquid query must be a JSON object."},
        {HttpMethod::Post, R"({"x":1})", true, "Signed Hyperliquid requests require an action payload."},
    };
    const std::size_t before = sim.count();
    for (const auto& b : bad) {
        auto e = c.build_request(b.method, "/x", b.query, std::nullopt, b.is_signed, 1);
        ASSERT_FALSE(e);
        EXPECT_EQ(e.error().text(), b.error);
    }
    auto e = unsigned_client.build_request(HttpMethod::Post, "/exchange", R"({"action":{}})", std::nullopt, true, 1);
    EXPECT_EQ(e.error().text(), "Signed request requires Address and Private Key of wallet.");
    EXPECT_EQ(sim.count(), before);
}

// ---- the answers ----

TEST(HyperliquidClientAnswers, ErrorsInsideASuccessfulStatusRaise) {
    Sim sim;
    auto c = client_for(sim);
    const Params order = {{"product_symbol", "BTC"}, {"isBuy", "true"}, {"price", "1"}, {"size", "1"},
                          {"reduceOnly", "false"}, {"tif", "Gtc"}};
    sim.answer(200, R"({"status":"err","response":"User or API Wallet does not exist."})");
    auto r = run_private(c, "place_order", order);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), VornError::Kind::HttpStatusWithData);
    EXPECT_EQ(r.error().status(), 200);
    EXPECT_EQ(r.error().display(), "HTTP request failed with status 200: Hyperliquid API Error: User or API Wallet does not exist.");
    EXPECT_EQ(r.error().data()->get("status")->as_string(), "err");

    sim.answer(200, R"({"status":"ok","response":{"type":"order","data":{"statuses":[{"error":"Order has invalid price."}]}}})");
    r = run_private(c, "place_order", order);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "HTTP request failed with status 200: Hyperliquid API Error: Order has invalid price.");

    sim.answer(200, R"({"status":"ok","response":{"type":"cancel","data":{"statuses":[{"error":"Order was never placed."}]}}})");
    r = run_private(c, "cancel_order", {{"product_symbol", "BTC"}, {"oid", "5"}});
    ASSERT_FALSE(r);

    // A batch returns its statuses, errors included.
    const std::string batch = R"({"status":"ok","response":{"type":"order","data":{"statuses":[{"error":"Order has invalid size."}]}}})";
    sim.answer(200, batch);
    r = run_private(c, "place_batch_orders", {{"orders", R"([{"product_symbol":"BTC","isBuy":true,"price":"1","size":"1","tif":"Gtc"}])"}});
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->data.dump(), batch);

    // Caller-signed actions too.
    sim.answer(200, R"({"status":"err","response":"bad signature"})");
    r = run_private(c, "withdraw_staking_signed", {{"wei", "1"}, {"nonce", "1"}, {"signatureChainId", "0x66eee"},
                                                   {"signature", R"({"r":"0x1","s":"0x2","v":27})"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), VornError::Kind::HttpStatusWithData);

    // Info answers are data; statuses outside 2xx fail as HTTP errors.
    sim.answer(200, R"({"status":"err"})");
    r = run_public(c, "get_meta", {});
    EXPECT_TRUE(r);
    sim.answer(500, R"({"x":1})");
    r = run_public(c, "get_meta", {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), R"(HTTP request failed with status 500: {"x":1})");
}

TEST(HyperliquidClientAnswers, NoncesNeverRepeatAcrossCopies) {
    Sim sim;
    auto c = client_for(sim);
    for (int i = 0; i < 20; ++i) {
        auto copy = c.clone();
        ASSERT_TRUE(run_private(copy, "schedule_cancel", {}));
    }
    ASSERT_TRUE(run_private(c, "transfer_between_dexes", {{"destinationDex", "xyz"}, {"token", "USDC"}, {"amount", "1"}}));
    ASSERT_TRUE(run_private(c, "transfer_between_dexes", {{"destinationDex", "xyz"}, {"token", "USDC"}, {"amount", "1"}}));
    std::uint64_t last = 0;
    for (const auto& got : sim.received()) {
        const std::uint64_t nonce = *body_of(got).get("nonce")->as_u64();
        EXPECT_GT(nonce, last);
        last = nonce;
    }
    const json::Value send = body_of(sim.last());
    EXPECT_EQ(send.get("action")->get("nonce")->as_u64(), send.get("nonce")->as_u64());
    EXPECT_EQ(send.get("action")->get("destination")->as_string(), kWallet);
    EXPECT_EQ(l1_signer(send, false), kWallet);
}

// ---- refusals ----

TEST(HyperliquidClientRefusals, NothingIsSent) {
    Sim sim;
    auto c = client_for(sim);
    struct Case {
        const char* op;
        Params params;
        const char* error;
    };
    const Case cases[] = {
        {"Place_order", {}, "unsupported Hyperliquid private method: Place_order"},
        {"place_order ", {}, "unsupported Hyperliquid private method: place_order "},
        {"place_future_market_buy_order", {{"isBuy", "true"}}, "unsupported Hyperliquid parameter: isBuy"},
        {"place_order", {{"product_symbol", "BTC-USDC-FUTURE"}, {"isBuy", "1"}, {"price", "1"}, {"size", "1"}, {"reduceOnly", "0"}, {"tif", "Gtc"}},
         "cannot safely resolve Hyperliquid asset id for BTC-USDC-FUTURE; load the product table or pass an exchange symbol JSON pair"},
        {"cancel_order", {{"product_symbol", "BTC-USD-OPTION"}, {"oid", "1"}},
         "cannot safely resolve Hyperliquid asset id for BTC-USD-OPTION; load the product table or pass an exchange symbol JSON pair"},
        {"place_order", {{"product_symbol", "BTC"}, {"isBuy", "1"}, {"price", "0.123456789"}, {"size", "1"}, {"reduceOnly", "0"}, {"tif", "Gtc"}},
         "Hyperliquid price must have at most 8 decimal places"},
        {"place_order", {{"product_symbol", "BTC"}, {"isBuy", "1"}, {"price", "1"}, {"size", "1"}, {"reduceOnly", "0"}, {"tif", "Gtc"}, {"tpsl", ""}},
         "Hyperliquid limit orders cannot include trigger fields"},
        {"place_order", {{"product_symbol", "BTC"}, {"isBuy", "1"}, {"price", "1"}, {"size", "1"}, {"reduceOnly", "0"}},
         "Hyperliquid orders require tif or trigger fields."},
        {"place_order", {{"product_symbol", "BTC"}, {"isBuy", "1"}, {"price", "1"}, {"size", "1"}, {"reduceOnly", "0"}, {"tif", "Gtc"}, {"builder_address", "0x0000000000000000000000000000000000000001"}},
         "builder_address and fee_ten_bp must be provided together"},
        {"noop", {}, "missing required parameter: nonce"},
        {"cancel_order", {{"product_symbol", "BTC"}, {"cloid", "0x00000000000000000000000000000001"}}, "unsupported Hyperliquid parameter: cloid"},
        {"schedule_cancel", {{"time", "1"}}, "Hyperliquid schedule cancel time must be at least"},
        {"reserve_request_weight", {{"weight", "0"}}, "weight must be positive"},
        {"transfer_vault_usd", {{"usd", "0"}}, "amount must be positive"},
        {"transfer_sub_account_usd", {{"usd", "0"}}, "usd must be positive"},
        {"transfer_between_dexes", {}, "Hyperliquid internal transfer requires distinct source and destination DEXes"},
        {"withdraw_staking_signed", {{"wei", "0"}, {"nonce", "1"}, {"signatureChainId", "0x1"}, {"signature", R"({"r":"0x1","s":"0x1","v":27})"}}, "wei must be positive"},
        {"send_usd_signed", {{"destination", "0x0000000000000000000000000000000000000001"}, {"amount", "1"}, {"nonce", "1"}, {"signatureChainId", "0X1"}, {"signature", "{}"}},
         "signatureChainId must be a hexadecimal chain ID"},
        {"send_usd_signed", {{"destination", "0x0000000000000000000000000000000000000001"}, {"amount", "1"}, {"nonce", "1"}, {"signatureChainId", "0x1"}, {"signature", R"({"r":"0x","s":"0x1","v":27})"}},
         "signature requires 32-byte r/s and v 27 or 28"},
        {"send_usd_signed", {{"destination", "0x0000000000000000000000000000000000000001"}, {"amount", "1.0e1"}, {"nonce", "1"}, {"signatureChainId", "0x1"}, {"signature", R"({"r":"0x1","s":"0x1","v":27})"}},
         "amount must be a positive plain decimal string"},
        {"approve_builder_fee_signed", {{"builder", "0x0000000000000000000000000000000000000001"}, {"maxFeeRate", "0.01"}, {"nonce", "1"}, {"signatureChainId", "0x1"}, {"signature", R"({"r":"0x1","s":"0x1","v":27})"}},
         "maxFeeRate must be a percent string"},
        {"borrow_lend_signed", {{"action", R"({"type":"BorrowLend"})"}}, "action.type must be borrowLend"},
        {"perp_deploy_star", {}, "Hyperliquid: this action is documented for testnet only"},
        {"perp_deploy_disable_dex", {{"confirm", "True"}}, "Hyperliquid: this irreversible operation requires confirm=true"},
        {"claim_rewards", {{"action", R"({"type":"setReferrer"})"}}, "Hyperliquid: action.type must be claimRewards"},
        {"c_signer_action", {{"action", R"({"type":"CSignerAction","jailSelf":null,"unjailSelf":null})"}}, "Hyperliquid: action must contain exactly one documented variant"},
        {"perp_deploy_set_oracle", {{"action", R"({"type":"perpDeploy","setOracle":{},"extra":1})"}}, "Hyperliquid: deploy action must contain only type and its named variant"},
        {"get_extra_agents", {}, "unsupported Hyperliquid private method: get_extra_agents"},
    };
    for (const auto& cse : cases) {
        auto r = run_private(c, cse.op, cse.params);
        ASSERT_FALSE(r) << cse.op;
        EXPECT_TRUE(r.error().text().starts_with(cse.error)) << cse.op << ": " << r.error().text();
    }
    EXPECT_EQ(sim.count(), 0u);
}

// Prices, sizes and amounts that an operation reads itself get that
// operation's answer: exponent forms it accepts are sent as typed, and its
// own texts name what it refuses. The spot sub-account transfer keeps its
// plain-decimal check in front of its own.
TEST(HyperliquidClientRefusals, OperationsReadTheirOwnNumbers) {
    Sim sim;
    auto c = client_for(sim);
    const std::string sig = R"({"r":"0x1","s":"0x2","v":27})";
    struct Case {
        const char* op;
        Params params;
        const char* error;
    };
    const Case cases[] = {
        {"place_order", {{"product_symbol", "BTC"}, {"isBuy", "1"}, {"price", "1"}, {"size", "0"}, {"reduceOnly", "0"}, {"tif", "Gtc"}},
         "parameter size must be a finite positive decimal"},
        {"place_future_limit_buy_order", {{"product_symbol", "BTC"}, {"price", "abc"}, {"size", "1"}, {"tif", "Gtc"}},
         "invalid decimal parameter price: invalid float literal"},
        {"place_future_market_order", {{"product_symbol", "BTC"}, {"isBuy", "1"}, {"size", "-1"}},
         "parameter size must be a finite positive decimal"},
        {"modify_order", {{"oid", "1"}, {"product_symbol", "BTC"}, {"isBuy", "1"}, {"price", "1"}, {"size", "1"}, {"reduceOnly", "0"}, {"triggerPx", "0"}, {"tpsl", "tp"}},
         "parameter triggerPx must be a finite positive decimal"},
        {"transfer_between_dexes", {{"destinationDex", "xyz"}, {"token", "USDC"}, {"amount", "0"}},
         "parameter amount must be a finite positive decimal"},
        {"send_spot_signed", {{"destination", "0x0000000000000000000000000000000000000001"}, {"token", "PURR"}, {"amount", "abc"},
                              {"nonce", "1"}, {"signatureChainId", "0x1"}, {"signature", sig}},
         "amount must be a positive plain decimal string"},
        {"transfer_sub_account_spot", {{"subAccountUser", "0x0000000000000000000000000000000000000001"}, {"isDeposit", "true"},
                                       {"token", "PURR"}, {"amount", "1e2"}},
         "amount requires a plain decimal string"},
    };
    for (const auto& cse : cases) {
        auto r = run_private(c, cse.op, cse.params);
        ASSERT_FALSE(r) << cse.op;
        EXPECT_EQ(r.error().text(), cse.error) << cse.op;
    }
    EXPECT_EQ(sim.count(), 0u);
    auto r = run_private(c, "transfer_usdc_spot_perp", {{"amount", "1e2"}, {"toPerp", "true"}, {"nonce", "8"}, {"signatureChainId", "0x1"}, {"signature", sig}});
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(body_of(sim.last()).get("action")->get("amount")->as_string(), "1e2");
}

TEST(HyperliquidClientRefusals, PublicChecks) {
    Sim sim;
    auto c = client_for(sim, false, false);
    struct Case {
        const char* op;
        Params params;
        const char* error;
    };
    const Case cases[] = {
        {"get_meta", {{"dex", "   "}}, "parameter dex must not be empty"},
        {"get_perp_dex_status", {}, "dex is required; empty means the first DEX"},
        {"get_l2book", {{"product_symbol", "BTC"}, {"mantissa", "2"}, {"nSigFigs", "4"}}, "Hyperliquid mantissa must be 1, 2, or 5 and requires nSigFigs=5"},
        {"get_l2book", {{"product_symbol", "BTC"}, {"nSigFigs", "6"}}, "Hyperliquid nSigFigs must be 2, 3, 4, or 5"},
        {"get_candle_snapshot", {{"product_symbol", "BTC"}, {"interval", "1H"}, {"startTime", "1"}, {"endTime", "2"}},
         "invalid Hyperliquid interval: 1H; expected one of 1m, 3m, 5m, 15m, 30m, 1h, 2h, 4h, 8h, 12h, 1d, 3d, 1w, 1M"},
        {"get_candle_snapshot", {{"product_symbol", "BTC"}, {"interval", "1m"}, {"startTime", "2"}, {"endTime", "1"}}, "Hyperliquid endTime must be greater than or equal to startTime"},
        {"user_funding", {{"startTime", "2"}, {"endTime", "1"}}, "Hyperliquid endTime must not precede startTime"},
        {"user_funding", {{"user", "0x0000000000000000000000000000000000000001"}, {"startTime", "1"}, {"aggregateByTime", "true"}}, "unsupported Hyperliquid parameter: aggregateByTime"},
        {"get_token_details", {{"tokenId", "0X0000000000000000000000000000000a"}}, "tokenId must be a 16-byte hex ID"},
        {"get_perp_dexs", {{"x", "1"}}, "unsupported Hyperliquid parameter: x"},
        {"get_delegations", {{"user", "0x0000000000000000000000000000000000000001"}, {"user", "0x0000000000000000000000000000000000000001"}}, "duplicate Hyperliquid parameter: user"},
        {"order_status", {{"user", "0x0000000000000000000000000000000000000001"}, {"oid", "-1"}}, "Hyperliquid oid must be an unsigned integer or client order id: invalid digit found in string"},
        {"get_l2book", {{"product_symbol", "ABC-USDC-SPOT"}}, "cannot safely resolve Hyperliquid spot coin for ABC-USDC-SPOT; load the product table or pass the official raw coin"},
        {"get_extra_agents", {}, "missing required parameter: user"},
        {"get_outcome_templates", {{"x", "1"}}, "unsupported Hyperliquid parameter: x"},
        {"set_referrer", {}, "unsupported Hyperliquid public method: set_referrer"},
        {"nope", {}, "unsupported Hyperliquid public method: nope"},
    };
    for (const auto& cse : cases) {
        auto r = run_public(c, cse.op, cse.params);
        ASSERT_FALSE(r) << cse.op;
        EXPECT_EQ(r.error().text(), cse.error) << cse.op;
    }
    EXPECT_EQ(sim.count(), 0u);
}

// ---- info queries ----

TEST(HyperliquidClientInfo, QueriesAsPosted) {
    Sim sim;
    auto c = client_for(sim, false, false);
    struct Case {
        const char* op;
        Params params;
        const char* body;
    };
    const std::string u = "0x00000000000000000000000000000000000000aa";
    const Case cases[] = {
        {"get_all_mids", {}, R"({"type":"allMids","dex":""})"},
        {"get_meta", {}, R"({"type":"meta"})"},
        {"get_perps_at_open_interest_cap", {{"dex", ""}}, R"({"type":"perpsAtOpenInterestCap","dex":""})"},
        {"get_l2book", {{"product_symbol", "eth-usd-swap"}, {"nSigFigs", "5"}, {"mantissa", "2"}}, R"({"type":"l2Book","coin":"ETH","nSigFigs":5,"mantissa":2})"},
        {"get_candle_snapshot", {{"product_symbol", R"(["@107",10107])"}, {"interval", "1M"}, {"startTime", "5"}, {"endTime", "5"}},
         R"({"type":"candleSnapshot","req":{"coin":"@107","interval":"1M","startTime":5,"endTime":5}})"},
        {"get_token_details", {{"tokenId", "0x0000000000000000000000000000000A"}}, R"({"type":"tokenDetails","tokenId":"0x0000000000000000000000000000000a"})"},
        {"order_status", {{"user", "0X00000000000000000000000000000000000000AA"}, {"oid", "+42"}}, R"({"type":"orderStatus","user":"0x00000000000000000000000000000000000000aa","oid":42})"},
        {"user_fills", {{"user", u}, {"aggregateByTime", "False"}}, R"({"type":"userFills","user":"0x00000000000000000000000000000000000000aa"})"},
        {"user_fills_by_time", {{"user", u}, {"startTime", "1"}, {"aggregateByTime", "False"}},
         R"({"type":"userFillsByTime","user":"0x00000000000000000000000000000000000000aa","startTime":1,"aggregateByTime":false})"},
        {"get_vault_details", {{"vaultAddress", u}}, R"({"type":"vaultDetails","vaultAddress":"0x00000000000000000000000000000000000000aa"})"},
        {"get_extra_agents", {{"user", u}}, R"({"type":"extraAgents","user":"0x00000000000000000000000000000000000000aa"})"},
        {"user_vault_equities", {{"user", u}}, R"({"type":"userVaultEquities","user":"0x00000000000000000000000000000000000000aa"})"},
    };
    for (const auto& cse : cases) {
        auto r = run_public(c, cse.op, cse.params);
        ASSERT_TRUE(r) << cse.op << ": " << r.error().display();
        EXPECT_EQ(sim.last().target, "/info");
        EXPECT_EQ(sim.last().body, cse.body) << cse.op;
    }
    sim.answer(200, "null");
    auto r = run_public(c, "subaccounts", {{"user", u}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data.dump(), "[]");
}

// ---- symbols ----

TEST(HyperliquidClientSymbols, FallbackAndTable) {
    Sim sim;
    auto c = client_for(sim, false, false);
    EXPECT_EQ(c.symbol_parts("BTC-USD-SWAP")->second, 0u);
    EXPECT_EQ(c.symbol_parts("btc-usdc-swap")->second, 0u);
    EXPECT_EQ(c.symbol_parts("BTC")->second, 0u);
    for (const char* refused : {"btc", "ETH-USD-SWAP", "BTC-USDC-SPOT", "BTC-USDC-FUTURE", "BTC-USD-OPTION"}) {
        EXPECT_FALSE(c.symbol_parts(refused)) << refused;
    }
    EXPECT_EQ(*c.coin("eth-usd-swap"), "ETH");
    EXPECT_EQ(c.coin("   ").error().text(), "Hyperliquid product_symbol must not be empty");
    EXPECT_EQ(c.coin("-SWAP").error().text(), "Hyperliquid product_symbol must not be empty");

    auto row = [](std::string ex_symbol, std::string product) {
        product_table::MarketInfo m;
        m.exchange = "hyperliquid";
        m.exchange_symbol = std::move(ex_symbol);
        m.product_symbol = std::move(product);
        return m;
    };
    c.set_product_table(product_table::ProductTable({row(R"(["PURR/USDC",10000])", "PURR-USDC-SPOT"),
                                                     row("not json", "BTC-USD-SWAP"),
                                                     row(R"(["BTC",0])", "BTC-USDC-SWAP"),
                                                     row(R"(["xyz:BTC",110000])", "BTC-USDC-SWAP")}));
    EXPECT_EQ(*c.symbol_parts("PURR-USDC-SPOT"), (std::pair<std::string, std::uint64_t>("PURR/USDC", 10000)));
    EXPECT_TRUE(c.symbol_parts("BTC-USD-SWAP").error().text().starts_with("invalid Hyperliquid exchange symbol: "));
    // Two rows claim the symbol: refused rather than guessed.
    EXPECT_TRUE(c.symbol_parts("BTC-USDC-SWAP").error().text().starts_with("cannot safely resolve Hyperliquid asset id"));
    EXPECT_EQ(*c.coin("PURR-USDC-SPOT"), "PURR/USDC");
}

// ---- parameters and wire forms ----

TEST(HyperliquidParamsReaders, Texts) {
    HyperliquidParams p(Params{{"size", "1"}, {"size", "2"}, {"price", " 5"}, {"nonce", ""}, {"big", "18446744073709551616"},
                         {"neg", "-1"}, {"b", "TRUE"}, {"z", "0"}, {"e", "1e-3"}, {"tif", "gtc"}});
    EXPECT_EQ(*p.required("size"), "1");
    EXPECT_EQ(p.ensure_allowed({"size"}).error().text(), "duplicate Hyperliquid parameter: size");
    EXPECT_EQ(HyperliquidParams(Params{{"a", "1"}, {"x", "1"}, {"a", "1"}}).ensure_allowed({"a"}).error().text(),
              "unsupported Hyperliquid parameter: x");
    EXPECT_EQ(HyperliquidParams(Params{{"a", "1"}, {"a", "1"}, {"x", "1"}}).ensure_allowed({"a"}).error().text(),
              "duplicate Hyperliquid parameter: a");
    EXPECT_EQ(p.positive_decimal("price").error().text(), "invalid decimal parameter price: invalid float literal");
    EXPECT_EQ(p.optional_u64("nonce").error().text(), "invalid integer parameter nonce: cannot parse integer from empty string");
    EXPECT_EQ(p.required_u64("nonce").error().text(), "parameter nonce must not be empty");
    EXPECT_EQ(p.required_u64("big").error().text(), "invalid unsigned integer parameter big: number too large to fit in target type");
    EXPECT_EQ(p.required_u64("neg").error().text(), "invalid unsigned integer parameter neg: invalid digit found in string");
    EXPECT_EQ(p.required_bool("b").error().text(), "invalid boolean parameter: b");
    EXPECT_EQ(p.positive_decimal("z").error().text(), "parameter z must be a finite positive decimal");
    EXPECT_EQ(*p.positive_decimal("e"), "1e-3");
    EXPECT_EQ(p.required_one_of("tif", {"Alo", "Ioc", "Gtc"}).error().text(), "invalid Hyperliquid tif: gtc; expected one of Alo, Ioc, Gtc");
    auto o = HyperliquidParams(Params{{"isBuy", "false"}, {"size", "1"}}).with_overrides({{"price", "10"}, {"isBuy", "true"}});
    EXPECT_EQ(o.pairs(), (Params{{"isBuy", "true"}, {"size", "1"}, {"price", "10"}}));
    EXPECT_EQ(params::fallback_coin("btc-usdc-swap"), "BTC");
    EXPECT_EQ(params::fallback_coin("-SPOT"), "");
    EXPECT_EQ(params::fallback_coin("BTC-USDC"), "BTC-USDC");
    EXPECT_TRUE(params::is_canonical_product_symbol("x-option"));
    EXPECT_FALSE(params::is_canonical_product_symbol("BTC-SWAPS"));
}

TEST(HyperliquidWire, PricesAndSizesTakeTheFormTheExchangeHashes) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {{"2.50", "2.5"}, {"1e3", "1000"}, {"+3", "3"}, {".5", "0.5"}, {"5.", "5"},
                          {"0012.3400", "12.34"}, {"1.5E-2", "0.015"}, {"0.00000001", "0.00000001"}, {"100", "100"}};
    for (const auto& c : cases) EXPECT_EQ(*params::wire_decimal(c.in, "p"), c.out) << c.in;
    EXPECT_EQ(params::wire_decimal("1e-9", "p").error().text(), "Hyperliquid p must have at most 8 decimal places");

    auto order = msgpack::parse_json(R"({"b":true,"a":3,"s":"1","p":"2.50","r":false,"t":{"limit":{"tif":"Gtc"}}})");
    auto normal = trade::normalize_wire_order(*order);
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->to_json().dump(), R"({"a":3,"b":true,"p":"2.5","s":"1","r":false,"t":{"limit":{"tif":"Gtc"}}})");
    struct Bad {
        const char* json;
        const char* error;
    };
    const Bad bad[] = {
        {R"({"a":-1,"b":true,"p":"1","s":"1","r":false,"t":{"limit":{"tif":"Gtc"}}})", "Hyperliquid a must be an unsigned integer"},
        {R"({"a":1,"b":true,"p":2.5,"s":"1","r":false,"t":{"limit":{"tif":"Gtc"}}})", "Hyperliquid p must be a decimal string"},
        {R"({"a":1,"b":true,"p":"0","s":"1","r":false,"t":{"limit":{"tif":"Gtc"}}})", "Hyperliquid p must be a finite positive decimal string"},
        {R"({"a":1,"b":true,"p":"1","s":"1","r":false,"t":{"limit":{"tif":"Gtc"}},"x":1})", "unsupported Hyperliquid modify order field: x"},
        {R"({"a":1,"b":true,"p":"1","s":"1","t":{"limit":{"tif":"Gtc"}}})", "missing Hyperliquid modify order field: r"},
        {R"({"a":1,"b":true,"p":"1","s":"1","r":false,"t":{"limit":{"tif":"GTC"}}})", "invalid Hyperliquid tif: GTC"},
        {R"({"a":1,"b":true,"p":"1","s":"1","r":false,"t":{}})", "Hyperliquid modify order type requires exactly one of limit or trigger"},
        {R"({"a":1,"b":true,"p":"1","s":"1","r":false,"t":{"trigger":{"triggerPx":"1","tpsl":"stop","isMarket":1}}})", "invalid Hyperliquid tpsl: stop"},
        {R"({"a":1,"b":true,"p":"1","s":"1","r":false,"t":{"limit":{"tif":"Gtc"}},"c":5})", "Hyperliquid modify order c must be a string"},
    };
    for (const auto& b : bad) {
        auto r = trade::normalize_wire_order(*msgpack::parse_json(b.json));
        ASSERT_FALSE(r) << b.json;
        EXPECT_EQ(r.error().text(), b.error);
    }
    auto trig = trade::normalize_wire_order_type(*msgpack::parse_json(R"({"trigger":{"triggerPx":"1.50","tpsl":"tp","isMarket":true}})"));
    EXPECT_EQ(trig->to_json().dump(), R"({"trigger":{"isMarket":true,"triggerPx":"1.5","tpsl":"tp"}})");
}

TEST(HyperliquidWire, CallerSignaturesArePaddedToThirtyTwoBytes) {
    // The exchange's SDK writes r and s without leading zeros.
    HyperliquidParams p(Params{{"signature", R"({"r":"0x53749d5b30552aeb2fca34b530185976545bb22d0b3ce6f62e31be961a59298","s":"0xAB","v":27})"}});
    auto sig = trade::signature_param(p);
    ASSERT_TRUE(sig) << sig.error().text();
    EXPECT_EQ(sig->get("r")->as_string(), "0x053749d5b30552aeb2fca34b530185976545bb22d0b3ce6f62e31be961a59298");
    EXPECT_EQ(sig->get("s")->as_string(), "0x" + std::string(62, '0') + "AB");
    for (const char* bad : {R"({"r":"0x1","s":"0x1","v":27,"x":1})", R"({"r":"0X1","s":"0x1","v":27})",
                            R"({"r":"0x1","s":"0x1","v":"27"})", R"({"r":"0x1","s":"0x1","v":29})",
                            R"({"r":"0x1","s":"0x)" "11111111111111111111111111111111111111111111111111111111111111111" R"(","v":27})"}) {
        EXPECT_FALSE(trade::signature_param(HyperliquidParams(Params{{"signature", bad}}))) << bad;
    }
}

TEST(HyperliquidMarketOrders, PricesFromTheMid) {
    struct Case {
        bool buy;
        std::uint32_t decimals;
        double x;
        const char* price;
    };
    const Case cases[] = {{true, 2, 1234.5678 * 1.05, "1296.3"}, {false, 2, 1234.5678 * 0.95, "1172.8"},
                          {true, 8, 0.0123456, "0.012346"},       {false, 8, 0.0123456, "0.012345"},
                          {true, 0, 2.5, "3"},                    {true, 2, 100, "100"},
                          {true, 2, 0, "0"}};
    for (const auto& c : cases) EXPECT_EQ(trade::format_market_order_price(c.buy, c.decimals, c.x), c.price) << c.x;
}

TEST(HyperliquidMarketOrders, MarketBuyAsksTheMidThenPlacesAnIocLimit) {
    Sim sim;
    auto c = client_for(sim);
    sim.answer(200, R"([{"universe":[{"name":"BTC","szDecimals":5},{"name":"ETH","szDecimals":4}]},[{"midPx":"1"},{"midPx":"1234.5678"}]])");
    sim.answer(200, R"({"status":"ok","response":{"type":"order","data":{"statuses":[{"filled":{"oid":1}}]}}})");
    auto r = run_private(c, "place_future_market_buy_order", {{"product_symbol", R"(["ETH",1])"}, {"size", "0.5"}});
    ASSERT_TRUE(r) << r.error().display();
    const auto got = sim.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].body, R"({"type":"metaAndAssetCtxs"})");
    EXPECT_EQ(body_of(got[1]).get("action")->get("orders")->dump(),
              R"([{"a":1,"b":true,"p":"1296.3","s":"0.5","r":false,"t":{"limit":{"tif":"Ioc"}}}])");
    EXPECT_EQ(l1_signer(body_of(got[1]), false), kWallet);

    auto bad = run_private(c, "place_future_market_order", {{"product_symbol", "BTC"}, {"isBuy", "1"}, {"size", "1"}, {"slippage", "1"}});
    EXPECT_EQ(bad.error().text(), "Hyperliquid slippage must be finite and at least 0 but less than 1");
    bad = run_private(c, "place_future_market_order", {{"product_symbol", "BTC"}, {"isBuy", "1"}, {"size", "1"}, {"slippage", ""}});
    EXPECT_EQ(bad.error().text(), "invalid Hyperliquid slippage: cannot parse float from empty string");
    EXPECT_EQ(sim.count(), 2u);
}

TEST(HyperliquidCatalog, RecordsAndTheirKinds) {
    const auto& rows = exchange::table::exchange_table("hyperliquid", "catalog_").rows();
    ASSERT_EQ(rows.size(), 46u);
    std::size_t l1 = 0, user_signed = 0, info = 0;
    for (const auto& r : rows) {
        if (r.is_public()) ++info;
        else if (r.flag("user_signed")) ++user_signed;
        else ++l1;
    }
    EXPECT_EQ(info, 3u);
    EXPECT_EQ(user_signed, 2u);
    EXPECT_EQ(l1, 41u);
    EXPECT_EQ(exchange::table::exchange_table("hyperliquid", "info_").size(), 56u);
}

TEST(HyperliquidCatalog, ActionsAreSignedOrPassedWithTheCallersSignature) {
    Sim sim;
    auto c = client_for(sim, true);
    auto r = run_private(c, "set_referrer", {{"action", R"({"code":"ABC","type":"setReferrer"})"}, {"nonce", "1700000000000"}});
    ASSERT_TRUE(r) << r.error().display();
    json::Value body = body_of(sim.last());
    EXPECT_EQ(body.get("action")->dump(), R"({"code":"ABC","type":"setReferrer"})");
    EXPECT_EQ(body.get("nonce")->as_u64(), 1700000000000u);
    EXPECT_EQ(l1_signer(body, true), kWallet);

    r = run_private(c, "convert_to_multi_sig_user_signed",
                    {{"confirm", "true"},
                     {"action", R"({"type":"convertToMultiSigUser","signers":"{}","nonce":5,"signatureChainId":"0x66eee","hyperliquidChain":"Testnet"})"},
                     {"nonce", "5"}, {"signature", R"({"r":"0x1","s":"0x2","v":28})"}, {"expiresAfter", "9"}});
    ASSERT_TRUE(r) << r.error().display();
    body = body_of(sim.last());
    EXPECT_EQ(body.dump(),
              R"({"action":{"type":"convertToMultiSigUser","signers":"{}","nonce":5,"signatureChainId":"0x66eee","hyperliquidChain":"Testnet"},)"
              R"("nonce":5,"signature":{"r":"0x0000000000000000000000000000000000000000000000000000000000000001",)"
              R"("s":"0x0000000000000000000000000000000000000000000000000000000000000002","v":28},"expiresAfter":9})");
}

TEST(HyperliquidCallerSigned, BodiesAsTheCallerSignedThem) {
    Sim sim;
    auto c = client_for(sim, true, false);
    const std::string sig = R"({"r":"0x1","s":"0x2","v":27})";
    auto r = run_private(c, "send_asset_signed", {{"destination", "0xAbCdEf0123456789aBcDeF0123456789abcdef01"}, {"sourceDex", ""},
                                                  {"destinationDex", "xyz"}, {"token", "USDC"}, {"amount", "1.50"},
                                                  {"fromSubAccount", ""}, {"nonce", "7"}, {"signatureChainId", "0x66eee"}, {"signature", sig}});
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(body_of(sim.last()).get("action")->dump(),
              R"({"type":"sendAsset","hyperliquidChain":"Testnet","signatureChainId":"0x66eee","destination":"0xAbCdEf0123456789aBcDeF0123456789abcdef01",)"
              R"("sourceDex":"","destinationDex":"xyz","token":"USDC","amount":"1.50","fromSubAccount":"","nonce":7})");
    r = run_private(c, "transfer_usdc_spot_perp", {{"amount", "2"}, {"toPerp", "false"}, {"nonce", "8"}, {"signatureChainId", "0x1"}, {"signature", sig}});
    ASSERT_TRUE(r);
    EXPECT_EQ(body_of(sim.last()).get("action")->dump(),
              R"({"type":"usdClassTransfer","hyperliquidChain":"Testnet","signatureChainId":"0x1","amount":"2","toPerp":false,"nonce":8})");
    r = run_private(c, "approve_agent_signed", {{"agentAddress", "0x00000000000000000000000000000000000000AA"}, {"nonce", "9"}, {"signatureChainId", "0x1"}, {"signature", sig}});
    ASSERT_TRUE(r);
    EXPECT_EQ(body_of(sim.last()).get("action")->dump(),
              R"({"type":"approveAgent","hyperliquidChain":"Testnet","signatureChainId":"0x1","nonce":9,"agentAddress":"0x00000000000000000000000000000000000000aa"})");
    r = run_private(c, "borrow_lend_signed", {{"action", R"({"type":"borrowLend","x":1})"}, {"nonce", "3"}, {"signature", sig}});
    ASSERT_TRUE(r);
    EXPECT_EQ(body_of(sim.last()).as_object().size(), 3u);
}

}  // namespace
}  // namespace vorn::exchanges::hyperliquid
