// The Binance WebSocket API client without a socket: credentials, request
// frames, signing against published vectors, and the parameter rules.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "crypto/crypto.hpp"
#include "encoding/encoding.hpp"
#include "exchanges/binance/websocket/trading.hpp"
#include "exchanges/binance/websocket/trading_schema.hpp"
#include "json/value.hpp"

using namespace vorn;
using namespace vorn::exchanges::binance::websocket;
using api::BinanceWebSocketApi;
using api::Market;

namespace {

constexpr auto kTimeout = std::chrono::seconds(5);
constexpr const char* kPrefix = "Binance WebSocket API: ";
constexpr const char* kSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";

json::Value vectors() {
    std::ifstream in(std::string(VORN_TEST_DATA_DIR) + "/binance_ws_signing.json");
    std::stringstream ss;
    ss << in.rdbuf();
    auto v = json::parse(ss.str());
    EXPECT_TRUE(v);
    return v ? std::move(*v) : json::Value();
}

std::vector<std::uint8_t> unhex(std::string_view s) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16)));
    return out;
}

json::Value obj(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    return v ? std::move(*v) : json::Value();
}

std::shared_ptr<BinanceWebSocketApi> client(Market m, std::optional<std::string> key, std::optional<std::string> secret,
                                            std::optional<std::string> seed = std::nullopt) {
    auto c = BinanceWebSocketApi::with_url(m, std::move(key), std::move(secret), std::move(seed), kTimeout,
                                           "ws://127.0.0.1:1/ws-api/v3");
    EXPECT_TRUE(c) << (c ? "" : c.error().text());
    return c ? *c : nullptr;
}

std::string error_of(const Result<json::Value>& r) { return r ? std::string("ok") : r.error().text(); }

}  // namespace

TEST(BinanceWsApiSigning, HmacMatchesThePublishedExample) {
    auto v = vectors();
    const json::Value& h = *v.get("hmac");
    auto c = client(Market::Spot, h.get("api_key")->as_string(), h.get("secret")->as_string());
    auto payload_params = h.get("params")->as_object();
    payload_params.push_back("apiKey", json::Value(h.get("api_key")->as_string()));
    auto payload = api::signature_payload(payload_params);
    ASSERT_TRUE(payload);
    EXPECT_EQ(*payload, h.get("payload")->as_string());

    auto frame = c->prepare(h.get("method")->as_string(), *h.get("params"));
    ASSERT_TRUE(frame) << frame.error().text();
    const json::Value& params = *frame->get("params");
    EXPECT_EQ(params.get("signature")->as_string(), h.get("signature")->as_string());
    // The caller's timestamp is signed and sent unchanged, and not repeated.
    EXPECT_EQ(params.get("timestamp")->number_text(), "1645423376532");
    std::size_t timestamps = 0;
    for (std::size_t i = 0; i < params.as_object().size(); ++i) timestamps += params.as_object().key(i) == "timestamp";
    EXPECT_EQ(timestamps, 1u);
    // Frame keys: id, method, params; params keep the caller's order, then apiKey and signature.
    EXPECT_EQ(frame->dump().substr(0, 36), R"({"id":1,"method":"order.place","para)");
    const auto& o = params.as_object();
    EXPECT_EQ(o.key(0), "symbol");
    EXPECT_EQ(o.key(o.size() - 2), "apiKey");
    EXPECT_EQ(o.key(o.size() - 1), "signature");
}

TEST(BinanceWsApiSigning, Ed25519SignatureIsPaddedBase64OfThePayload) {
    auto c = client(Market::Spot, "key", std::nullopt, kSeed);
    auto frame = c->prepare("session.logon", obj(R"({"timestamp": 1700000000000})"));
    ASSERT_TRUE(frame) << frame.error().text();
    const std::string& sig = frame->get("params")->get("signature")->as_string();
    ASSERT_EQ(sig.size(), 88u);
    EXPECT_EQ(sig.substr(86), "==");
    auto key = crypto::Ed25519Key::from_seed(unhex(kSeed));
    auto expected = key->sign("apiKey=key&timestamp=1700000000000");
    EXPECT_EQ(sig, encoding::base64_standard(*expected));
}

TEST(BinanceWsApiSigning, PayloadSortsKeysAndRefusesNonScalars) {
    auto p = api::signature_payload(obj(R"({"symbol":"BTCUSDT","quantity":"0.01","newOrderRespType":"ACK","b":true,"n":0.50})").as_object());
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, "b=true&n=0.50&newOrderRespType=ACK&quantity=0.01&symbol=BTCUSDT");
    for (const char* bad : {R"({"a":null})", R"({"a":[1]})", R"({"a":{}})"}) {
        auto r = api::signature_payload(obj(bad).as_object());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), std::string(kPrefix) + "signed parameters must be scalar JSON values");
    }
}

TEST(BinanceWsApiClient, ConstructionChecks) {
    struct Case {
        std::optional<std::string> key, secret, seed;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {"k", "s", kSeed, "choose HMAC or Ed25519 credentials"},
        {"   ", std::nullopt, std::nullopt, "credentials must not be empty"},
        {"k", "", std::nullopt, "credentials must not be empty"},
        {"k", "  ", std::nullopt, nullptr},
        {std::nullopt, "s", std::nullopt, "api_key is required with signing credentials"},
        {std::nullopt, std::nullopt, kSeed, "api_key is required with signing credentials"},
        {"k", std::nullopt, std::string(kSeed).substr(0, 62), "ed25519_seed must contain exactly 32 bytes"},
        {"k", std::nullopt, std::string(kSeed).substr(0, 63), "ed25519_seed must be 64 hexadecimal characters"},
        {"k", std::nullopt, "g" + std::string(kSeed).substr(1), "ed25519_seed must be 64 hexadecimal characters"},
        {"k", std::nullopt, "", "ed25519_seed must contain exactly 32 bytes"},
        {"k", std::nullopt, "9D61B19DEFFD5A60BA844AF492EC2CC44449C5697B326919703BAC031CAE7F60", nullptr},
        {"k", std::nullopt, std::nullopt, nullptr},
        {std::nullopt, std::nullopt, std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        auto r = BinanceWebSocketApi::create(Market::Spot, c.key, c.secret, c.seed, kTimeout);
        if (!c.error) {
            EXPECT_TRUE(r) << r.error().text();
        } else {
            ASSERT_FALSE(r) << c.error;
            EXPECT_EQ(r.error().text(), std::string(kPrefix) + c.error);
            EXPECT_EQ(r.error().kind(), VornError::Kind::Message);
        }
    }
    auto spot = BinanceWebSocketApi::create(Market::Spot, std::nullopt, std::nullopt, std::nullopt, kTimeout);
    EXPECT_EQ((*spot)->config().url(), "wss://ws-api.binance.com:443/ws-api/v3");
    auto url = BinanceWebSocketApi::with_url(Market::Futures, std::nullopt, std::nullopt, std::nullopt, kTimeout, " ");
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().text(), "WebSocket URL must not be empty.");
}

TEST(BinanceWsApiClient, PrepareRefusalsConsumeNoId) {
    auto none = client(Market::Spot, std::nullopt, std::nullopt);
    auto key_only = client(Market::Spot, "k", std::nullopt);
    auto hmac = client(Market::Spot, "k", "s");
    auto futures = client(Market::Futures, "k", "s");
    struct Case {
        BinanceWebSocketApi* c;
        const char* method;
        const char* params;
        const char* error;
    };
    const Case cases[] = {
        {none.get(), "order.place", "{}", "unsupported method for this market"},  // wrong case below
        {none.get(), "Ping", "{}", "unsupported method for this market"},
        {futures.get(), "myTrades", "{}", "unsupported method for this market"},
        {none.get(), "ping", "[]", "params must be a JSON object"},
        {hmac.get(), "ping", R"({"apiKey":"x"})", "apiKey and signature are managed by the client"},
        {hmac.get(), "ping", R"({"signature":"x"})", "apiKey and signature are managed by the client"},
        {hmac.get(), "session.logon", "{}", "session.logon requires Ed25519 credentials"},
        {none.get(), "userDataStream.start", "{}", "unsupported method for this market"},
        {key_only.get(), "account.status", "{}", "signing credentials are required"},
    };
    for (const auto& c : cases) {
        const auto before = c.c->peek_next_id();
        auto r = c.c->prepare(c.method, obj(c.params));
        if (std::string_view(c.method) == "order.place") {
            // order.place exists on spot but needs symbol first.
            EXPECT_EQ(error_of(r), std::string(kPrefix) + "symbol is required");
        } else {
            EXPECT_EQ(error_of(r), std::string(kPrefix) + c.error) << c.method << " " << c.params;
        }
        EXPECT_EQ(c.c->peek_next_id(), before);
    }
    auto futures_none = client(Market::Futures, std::nullopt, std::nullopt);
    EXPECT_EQ(error_of(futures_none->prepare("userDataStream.start", obj("{}"))),
              std::string(kPrefix) + "api_key is required");

    // Public and API-key methods with an API key only; ids count from 1.
    auto a = key_only->prepare("ping", obj("{}"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->dump(), R"({"id":1,"method":"ping","params":{}})");
    auto fk = client(Market::Futures, "k", std::nullopt);
    auto b = fk->prepare("userDataStream.start", obj("{}"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->dump(), R"({"id":1,"method":"userDataStream.start","params":{"apiKey":"k"}})");
}

TEST(BinanceWsApiClient, SignedRequestGetsCurrentTimestamp) {
    auto c = client(Market::Spot, "k", "s");
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    auto f = c->prepare("account.status", obj("{}"));
    ASSERT_TRUE(f);
    const auto& p = f->get("params")->as_object();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p.key(0), "apiKey");
    EXPECT_EQ(p.key(1), "timestamp");
    EXPECT_GE(*p.value(1).as_i64(), before);
    EXPECT_LE(*p.value(1).as_i64(), before + 5000);
    auto expected = crypto::hmac_sha256_hex(crypto::as_bytes("s"),
                                            crypto::as_bytes("apiKey=k&timestamp=" + p.value(1).number_text()));
    EXPECT_EQ(p.value(2).as_string(), *expected);
}

struct RuleCase {
    Market market;
    const char* method;
    const char* params;
    const char* error;  // without the prefix; nullptr: accepted
};

class BinanceWsApiRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(BinanceWsApiRules, Validate) {
    const RuleCase& c = GetParam();
    auto api = client(c.market, "k", "s");
    auto r = api->prepare(c.method, obj(c.params));
    if (!c.error) {
        EXPECT_TRUE(r) << r.error().text();
    } else {
        std::string want = c.error;
        if (!want.starts_with("Binance order list")) want = kPrefix + want;
        EXPECT_EQ(error_of(r), want);
    }
}

constexpr const char* kType = "invalid JSON type or value for {}; decimal amounts must be positive strings and integers must be JSON numbers";

std::string type_error(const char* name) {
    std::string s = kType;
    s.replace(s.find("{}"), 2, name);
    return s;
}

const std::string kTypeLimit = type_error("limit");
const std::string kTypePrice = type_error("price");
const std::string kTypeRecv = type_error("recvWindow");

INSTANTIATE_TEST_SUITE_P(
    Table, BinanceWsApiRules,
    ::testing::Values(
        RuleCase{Market::Spot, "ping", R"({"returnRateLimits":false})", nullptr},
        RuleCase{Market::Spot, "ping", R"({"returnRateLimits":"false"})", "returnRateLimits must be boolean"},
        RuleCase{Market::Spot, "ping", R"({"symbol":"BTCUSDT"})", "unsupported parameter symbol"},
        RuleCase{Market::Spot, "depth", R"({})", "symbol is required"},
        RuleCase{Market::Spot, "depth", R"({"symbol":null})", "invalid JSON type or value for symbol; decimal amounts must be positive strings and integers must be JSON numbers"},
        RuleCase{Market::Spot, "depth", R"({"symbol":"BTCUSDT","limit":"5"})", kTypeLimit.c_str()},
        RuleCase{Market::Spot, "depth", R"({"symbol":"BTCUSDT","limit":5.0})", kTypeLimit.c_str()},
        RuleCase{Market::Spot, "depth", R"({"symbol":"BTCUSDT","limit":-5})", kTypeLimit.c_str()},
        RuleCase{Market::Spot, "depth", R"({"symbol":"BTCUSDT","limit":18446744073709551616})", kTypeLimit.c_str()},
        RuleCase{Market::Spot, "depth", R"({"symbol":""})", "invalid JSON type or value for symbol; decimal amounts must be positive strings and integers must be JSON numbers"},
        RuleCase{Market::Spot, "ticker", R"({"symbols":[]})", "invalid JSON type or value for symbols; decimal amounts must be positive strings and integers must be JSON numbers"},
        RuleCase{Market::Spot, "ticker", R"({"symbols":["A",""]})", "invalid JSON type or value for symbols; decimal amounts must be positive strings and integers must be JSON numbers"},
        RuleCase{Market::Spot, "ticker", R"({"symbol":"A","symbols":["B"]})", "symbol, symbols are mutually exclusive"},
        RuleCase{Market::Spot, "order.place", R"({"symbol":"B","side":"BUY","type":"LIMIT","timeInForce":"GTC","quantity":"1","price":1.5})", kTypePrice.c_str()},
        RuleCase{Market::Spot, "order.place", R"({"symbol":"B","side":"BUY","type":"LIMIT","timeInForce":"GTC","quantity":"1","price":"0"})", kTypePrice.c_str()},
        RuleCase{Market::Spot, "order.place", R"({"symbol":"B","side":"BUY","type":"LIMIT","timeInForce":"GTC","quantity":"1","price":"1.5"})", nullptr},
        RuleCase{Market::Spot, "account.status", R"({"recvWindow":"0.5"})", nullptr},
        RuleCase{Market::Spot, "account.status", R"({"recvWindow":"60000"})", nullptr},
        RuleCase{Market::Spot, "account.status", R"({"recvWindow":5000})", nullptr},
        RuleCase{Market::Spot, "account.status", R"({"recvWindow":"6000.346"})", nullptr},
        RuleCase{Market::Spot, "account.status", R"({"recvWindow":"60000.5"})", kTypeRecv.c_str()},
        RuleCase{Market::Spot, "account.status", R"({"recvWindow":"0"})", kTypeRecv.c_str()},
        RuleCase{Market::Spot, "account.status", R"({"recvWindow":"-1"})", kTypeRecv.c_str()},
        RuleCase{Market::Spot, "account.status", R"({"recvWindow":"1.2345"})", kTypeRecv.c_str()},
        RuleCase{Market::Spot, "account.status", R"({"recvWindow":true})", kTypeRecv.c_str()},
        RuleCase{Market::Spot, "account.status", R"({"recvWindow":"nan"})", kTypeRecv.c_str()},
        RuleCase{Market::Futures, "v2/account.status", R"({"recvWindow":0})", "recvWindow must be 1..=60000"},
        RuleCase{Market::Futures, "v2/account.status", R"({"recvWindow":60001})", "recvWindow must be 1..=60000"},
        RuleCase{Market::Futures, "v2/account.status", R"({"recvWindow":60000})", nullptr},
        RuleCase{Market::CoinFutures, "account.status", R"({"recvWindow":"5000"})", kTypeRecv.c_str()},
        RuleCase{Market::Spot, "order.place", R"({"symbol":"B","side":"BUY","type":"LIMIT","quantity":"1","price":"1"})", "one of timeInForce is required"},
        RuleCase{Market::Spot, "order.place", R"({"symbol":"B","side":"BUY","type":"MARKET","quantity":"1","quoteOrderQty":"1"})", "quantity, quoteOrderQty are mutually exclusive"},
        RuleCase{Market::Spot, "order.place", R"({"symbol":"B","side":"BUY","type":"LIMIT","timeInForce":"GTC","quoteOrderQty":"1","price":"1"})", "quoteOrderQty is only valid for MARKET orders"},
        RuleCase{Market::Spot, "order.place", R"({"symbol":"B","side":"BUY","type":"MARKET"})", "one of quantity, quoteOrderQty is required"},
        RuleCase{Market::Spot, "order.place", R"({"symbol":"B","side":"BUY","type":"OCO","quantity":"1"})", "unsupported order type"},
        RuleCase{Market::Spot, "order.place", R"({"symbol":"B","side":"BUY","type":"STOP_LOSS","quantity":"1"})", "one of stopPrice, trailingDelta is required"},
        RuleCase{Market::Spot, "order.place", R"({"symbol":"B","side":"BUY","type":"LIMIT","timeInForce":"IOC","quantity":"1","price":"1","icebergQty":"0.1"})", "iceberg orders require GTC"},
        RuleCase{Market::Spot, "order.place", R"({"symbol":"B","side":"BUY","type":"LIMIT_MAKER","quantity":"1","price":"1","icebergQty":"0.1"})", nullptr},
        RuleCase{Market::Spot, "order.place", R"({"symbol":"B","side":"BUY","type":"LIMIT","timeInForce":"GTC","quantity":"1","pegPriceType":"PRIMARY_PEG","pegOffsetValue":1})", "pegOffsetValue and pegOffsetType must be supplied together"},
        RuleCase{Market::Spot, "order.place", R"({"symbol":"B","side":"buy","type":"MARKET","quantity":"1"})", "invalid side"},
        RuleCase{Market::Spot, "sor.order.place", R"({"symbol":"B","side":"BUY","type":"STOP_LOSS","quantity":"1"})", "unsupported order type"},
        RuleCase{Market::Futures, "order.place", R"({"symbol":"B","side":"BUY","type":"STOP","quantity":"1"})", "unsupported order type; USD-M conditional orders use algoOrder.place"},
        RuleCase{Market::CoinFutures, "order.place", R"({"symbol":"B","side":"BUY","type":"STOP","quantity":"1"})", "unsupported order type; COIN-M conditional orders use place_coin_futures_algo_order (REST /dapi/v1/algoOrder) after migration"},
        RuleCase{Market::Futures, "order.place", R"({"symbol":"B","side":"BUY","type":"LIMIT","timeInForce":"GTD","quantity":"1","price":"1"})", "one of goodTillDate is required"},
        RuleCase{Market::Futures, "order.place", R"({"symbol":"B","side":"BUY","type":"MARKET","quantity":"1","positionSide":"LONG","reduceOnly":"true"})", "reduceOnly cannot be sent in hedge mode"},
        RuleCase{Market::Futures, "order.place", R"({"symbol":"B","side":"BUY","type":"MARKET","quantity":"1","positionSide":"BOTH","reduceOnly":"true"})", nullptr},
        RuleCase{Market::Futures, "order.place", R"({"symbol":"B","side":"BUY","type":"MARKET","quantity":"1","reduceOnly":true})", "invalid JSON type or value for reduceOnly; decimal amounts must be positive strings and integers must be JSON numbers"},
        RuleCase{Market::Spot, "order.cancel", R"({"symbol":"B"})", "one of orderId, origClientOrderId is required"},
        RuleCase{Market::Futures, "order.modify", R"({"symbol":"B","side":"BUY","quantity":"1","orderId":1})", "one of price, priceMatch is required"},
        RuleCase{Market::Spot, "orderList.status", R"({})", "one of orderListId, listClientOrderId, origClientOrderId is required"},
        RuleCase{Market::Futures, "algoOrder.cancel", R"({})", "one of algoId, clientAlgoId is required"},
        RuleCase{Market::Futures, "algoOrder.place", R"({"algoType":"CONDITIONAL","symbol":"B","side":"BUY","type":"TRAILING_STOP_MARKET","quantity":"1","callbackRate":"10"})", nullptr},
        RuleCase{Market::Futures, "algoOrder.place", R"({"algoType":"CONDITIONAL","symbol":"B","side":"BUY","type":"TRAILING_STOP_MARKET","quantity":"1","callbackRate":"10.01"})", "callbackRate must be 0.1..=10"},
        RuleCase{Market::Futures, "algoOrder.place", R"({"algoType":"CONDITIONAL","symbol":"B","side":"BUY","type":"TRAILING_STOP_MARKET","quantity":"1","callbackRate":"0.09"})", "callbackRate must be 0.1..=10"},
        RuleCase{Market::Futures, "algoOrder.place", R"({"algoType":"CONDITIONAL","symbol":"B","side":"BUY","type":"STOP_MARKET","quantity":"1","closePosition":"true"})", "closePosition requires STOP_MARKET/TAKE_PROFIT_MARKET without quantity/reduceOnly"},
        RuleCase{Market::Futures, "algoOrder.place", R"({"algoType":"CONDITIONAL","symbol":"B","side":"BUY","type":"STOP_MARKET","closePosition":"true","triggerPrice":"1"})", nullptr},
        RuleCase{Market::Futures, "algoOrder.place", R"({"algoType":"CONDITIONAL","symbol":"B","side":"BUY","type":"STOP","quantity":"1","triggerPrice":"1"})", "one of price, priceMatch is required"},
        RuleCase{Market::Futures, "algoOrder.place", R"({"algoType":"CONDITIONAL","symbol":"B","side":"BUY","type":"STOP_MARKET","quantity":"1","workingType":"LIMIT","triggerPrice":"1"})", "invalid workingType"},
        RuleCase{Market::Spot, "allOrders", R"({"symbol":"B","startTime":10,"endTime":5})", "startTime cannot exceed endTime"},
        RuleCase{Market::Spot, "allOrders", R"({"symbol":"B","startTime":5,"endTime":5})", nullptr},
        RuleCase{Market::Spot, "orderList.place.oto", R"({"symbol":"B","workingType":"LIMIT","workingSide":"BUY","workingClientOrderId":"same","workingPrice":"1","workingQuantity":"1","pendingType":"MARKET","pendingSide":"SELL","pendingClientOrderId":"same","pendingQuantity":"1"})", "Binance order list: client order identifiers must be distinct across the list"}));
