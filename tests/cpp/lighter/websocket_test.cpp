// Lighter stream messages: the channel vocabulary and its normalisation,
// subscribe and unsubscribe objects, and signed transactions wrapped for the
// socket.

#include <gtest/gtest.h>

#include "exchanges/lighter/websocket/mod.hpp"
#include "exchanges/lighter/websocket/trading.hpp"

namespace vorn::exchanges::lighter::websocket {
namespace {

std::string out(const Result<std::string>& r) { return r ? *r : "error: " + r.error().display(); }
std::string out(const Result<json::Value>& r) { return r ? r->dump() : "error: " + r.error().display(); }

TEST(LighterChannels, Normalisation) {
    struct Case {
        const char* in;
        const char* want;
    };
    const Case cases[] = {
        {" trade/1 ", "trade/1"},          {"trade/32767", "trade/32767"}, {"trade/254", "trade/254"},
        {"trade/256", "trade/256"},        {"trade/+7", "trade/+7"},       {"trade/007", "trade/007"},
        {"market_stats/all", "market_stats/all"}, {"spot_market_stats/all", "spot_market_stats/all"},
        {"candle/3/1h", "candle/3/1h"},    {"mark_price_candle/3/12h", "mark_price_candle/3/12h"},
        {"candle/3/ 4h", "candle/3/ 4h"},  {"account_all/281474976710654", "account_all/281474976710654"},
        {"account_market/1/5", "account_market/1/5"}, {"account_orders/1/5", "account_orders/1/5"},
        {"rfq", "rfq"},                     {"height", "height"},           {"notification/0", "notification/0"},
        {"  ", "error: Lighter WebSocket channel must not be empty."},
    };
    for (const auto& c : cases) EXPECT_EQ(out(normalize_channel(c.in)), c.want) << c.in;
    for (const char* bad : {"Trade/1", "trade", "trade/32768", "trade/255", "trade/-1", "trade/ 1", "trade/1.0", "trade/",
                            "trade/1/2", "trade//1", "market_stats/ALL", "trade/all", "market_stats/all/1", "candle/3/1H",
                            "candle/3/2h", "candle/3", "account_all/281474976710655", "account_market/255/5",
                            "account_market/5", "rfq/1", "height/1", "pool/1"}) {
        EXPECT_EQ(out(normalize_channel(bad)), std::string("error: unsupported Lighter WebSocket channel: ") + bad);
    }
    EXPECT_EQ(out(market_channel("trade", 40000)), "error: unsupported Lighter WebSocket channel: trade/40000");
    EXPECT_EQ(out(market_channel("account_tx", 7)), "account_tx/7");
    EXPECT_EQ(out(normalize_resolution(" 15m ")), "15m");
    EXPECT_EQ(out(normalize_resolution("15M")), "error: unsupported Lighter candle resolution: 15M");
    EXPECT_EQ(out(normalize_resolution("1w")), "error: unsupported Lighter candle resolution: 1w");
}

TEST(LighterChannels, SubscriptionMessages) {
    EXPECT_EQ(out(subscription_payload("subscribe", " trade/1", std::nullopt)), R"({"type":"subscribe","channel":"trade/1"})");
    EXPECT_EQ(out(subscription_payload("subscribe", "account_tx/7", " tok ")),
              R"({"type":"subscribe","channel":"account_tx/7","auth":"tok"})");
    EXPECT_EQ(out(subscription_payload("unsubscribe", "account_tx/7", "tok")), R"({"type":"unsubscribe","channel":"account_tx/7"})");
    EXPECT_EQ(out(subscription_payload("Subscribe", "bad", std::nullopt)), "error: unsupported Lighter WebSocket operation: Subscribe");
    EXPECT_EQ(out(subscription_payload("subscribe", "account_tx/7", "   ")), "error: Lighter WebSocket auth token must not be empty.");
    EXPECT_EQ(out(subscription_payload("subscribe", "nope", "tok")), "error: unsupported Lighter WebSocket channel: nope");
}

std::string signed_order(std::string_view account = "7", std::string_view nonce = "5") {
    return std::string(R"({"AccountIndex":)") + std::string(account) + R"(,"ApiKeyIndex":3,"MarketIndex":1,"Nonce":)" +
           std::string(nonce) + R"(,"ExpiredAt":1800000000000,"Sig":"c2ln","L2TxAttributes":null})";
}

TEST(LighterSocketTransactions, Checks) {
    const std::string p = "error: Lighter WebSocket: ";
    struct Case {
        std::uint64_t type;
        std::string info;
        std::string want;
    };
    const Case cases[] = {
        {12, signed_order(), p + "unsupported trading or risk transaction type"},
        {14, "not json", p + "tx_info must encode a signed JSON object"},
        {14, "[]", p + "tx_info must encode a signed JSON object"},
        {14, signed_order("8"), p + "transaction AccountIndex differs from WebSocket account"},
        {14, signed_order("\"7\""), p + "transaction AccountIndex differs from WebSocket account"},
        {14, signed_order("7", "5.0"), p + "Nonce must be an unsigned integer"},
        {14, signed_order("7", "-5"), p + "Nonce must be an unsigned integer"},
        {14, R"({"AccountIndex":7,"ApiKeyIndex":3,"Nonce":5,"ExpiredAt":1,"Sig":""})", p + "signed transaction Sig is required"},
        {14, R"({"AccountIndex":7,"Nonce":5,"ExpiredAt":1,"Sig":"x"})", p + "ApiKeyIndex must be an unsigned integer"},
    };
    for (const auto& c : cases) EXPECT_EQ(out(trading::transaction(c.type, c.info, 7)), c.want) << c.info;
    for (std::uint64_t type : {14, 15, 16, 17, 20, 28, 29, 41, 42}) EXPECT_TRUE(trading::transaction(type, signed_order(), 7));
}

TEST(LighterSocketTransactions, Messages) {
    const std::string info = " {\"AccountIndex\":7, \"ApiKeyIndex\":3,\"Nonce\":5,\"ExpiredAt\":1,\"Sig\":\"x\",\"Z\":1.50} ";
    EXPECT_EQ(out(trading::single(" a ", 14, info, 7)),
              R"({"type":"jsonapi/sendtx","data":{"id":" a ","tx_type":14,"tx_info":{"AccountIndex":7,"ApiKeyIndex":3,"Nonce":5,"ExpiredAt":1,"Sig":"x","Z":1.50}}})");
    EXPECT_EQ(out(trading::single("  ", 12, "x", 7)), "error: Lighter WebSocket: request id must not be empty");
    const std::vector<std::uint64_t> types{14, 15};
    const std::vector<std::string> infos{info, signed_order()};
    auto batch = trading::batch("b1", types, infos, 7);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->get("type")->as_string(), "jsonapi/sendtxbatch");
    EXPECT_EQ(batch->get("data")->get("tx_types")->as_string(), "[14,15]");
    std::string expected_infos = "[";
    json::write_string(expected_infos, info);
    expected_infos += ",";
    json::write_string(expected_infos, signed_order());
    EXPECT_EQ(batch->get("data")->get("tx_infos")->as_string(), expected_infos + "]");
    const std::string bad = "error: Lighter WebSocket: batch requires an id and 1..15 matching tx_types and tx_infos";
    EXPECT_EQ(out(trading::batch("b", std::vector<std::uint64_t>{}, std::vector<std::string>{}, 7)), bad);
    EXPECT_EQ(out(trading::batch("b", types, std::vector<std::string>{info}, 7)), bad);
    EXPECT_EQ(out(trading::batch(" ", types, infos, 7)), bad);
    std::vector<std::uint64_t> fifteen(15, 14), sixteen(16, 12);
    EXPECT_TRUE(trading::batch("b", fifteen, std::vector<std::string>(15, signed_order()), 7));
    EXPECT_EQ(out(trading::batch("b", sixteen, std::vector<std::string>(16, "x"), 7)), bad);
    EXPECT_EQ(out(trading::batch("b", types, std::vector<std::string>{signed_order(), signed_order("9")}, 7)),
              "error: Lighter WebSocket: transaction AccountIndex differs from WebSocket account");
}

}  // namespace
}  // namespace vorn::exchanges::lighter::websocket
