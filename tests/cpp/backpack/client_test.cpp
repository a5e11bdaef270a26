// The Backpack client against a simulated exchange on 127.0.0.1 that records
// what it receives and checks every signature the exchange's way: the text
// rebuilt from the query or body as received, verified with the account's
// Ed25519 public key by OpenSSL.

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <deque>
#include <mutex>

#include "../support/client_calls.hpp"
#include "../support/recorded_request.hpp"
#include "encoding/encoding.hpp"
#include "exchanges/backpack/client.hpp"
#include "exchanges/backpack/signing.hpp"
#include "http/runtime.hpp"
#include "../support/product_tables.hpp"

namespace vorn::exchanges::backpack {
namespace {

using test::support::run_private;
using test::support::run_public;
using test::support::error_text;

// Seed byte i is (7*i + 3) mod 256, as in tests/vectors/backpack_signing.json.
constexpr std::string_view kSecret = "AwoRGB8mLTQ7QklQV15lbHN6gYiPlp2kq7K5wMfO1dw=";
constexpr std::string_view kPublicKey = "dVxMuSVsp83ErP3Gz+7ahJAX5bn5UU6ZGRvWfgsNQnY=";

using Received = test::support::RecordedRequest;

Params parse_query(std::string_view q) {
    Params out;
    while (!q.empty()) {
        const auto amp = q.find('&');
        const auto part = q.substr(0, amp);
        const auto eq = part.find('=');
        out.emplace_back(vorn::test::support::form_decode(part.substr(0, eq)), eq == std::string_view::npos ? "" : vorn::test::support::form_decode(part.substr(eq + 1)));
        if (amp == std::string_view::npos) break;
        q.remove_prefix(amp + 1);
    }
    return out;
}

bool ed25519_verify(std::string_view text, std::string_view signature_b64) {
    auto pub = encoding::base64_decode(kPublicKey);
    auto sig = encoding::base64_decode(signature_b64);
    if (!pub || !sig || sig->size() != 64) return false;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pub->data(), pub->size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestVerify(ctx, sig->data(), sig->size(), reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

// Answers queued ones first, then {"ok":true}.
class Sim : public test::support::QueuedHost {
public:
    Sim() : QueuedHost([](const Received&) -> test::support::HttpReply { return {200, R"({"ok":true})", {}}; }) {}
};

// Did the request carry a valid signature of `instruction` over what was
// sent? The exchange signs the query pairs of a GET and the body of the other
// methods (a withdrawal's body without "recipientInformation").
bool signed_as(const Received& r, std::string_view instruction) {
    Groups groups;
    if (r.method == "GET") {
        if (!r.query.empty()) groups.push_back(parse_query(r.query));
    } else if (!r.body.empty()) {
        json::Value body = *json::parse(r.body);
        if (instruction == "withdraw") body.as_object().erase("recipientInformation");
        groups = params::signature_payload_from_value(body);
    }
    const auto h = r.headers;
    if (!h.contains("x-signature") || h.at("x-api-key") != "bp-key") return false;
    const auto text = signing::signature_message(instruction, groups, h.at("x-timestamp"), std::stoull(h.at("x-window")));
    return ed25519_verify(text, h.at("x-signature"));
}

BackpackClient client_for(const Sim& sim, bool keys = true, std::uint64_t window = 5000) {
    auto c = BackpackClient::with_base_url(keys ? std::optional<std::string>("bp-key") : std::nullopt,
                                           keys ? std::optional<std::string>(std::string(kSecret)) : std::nullopt,
                                           window, std::chrono::seconds(5), sim.base_url());
    return std::move(*c);
}

product_table::ProductTable table_of(std::vector<std::pair<std::string, std::string>> rows) {
    return vorn::test::support::product_table_of("backpack", std::move(rows));
}

// ---- the wire ----

TEST(BackpackWire, SignedGetWithAnEncodedQuery) {
    Sim sim;
    auto c = client_for(sim, true, 0);
    auto r = run_private(c, "get_order_history", {{"marketType", "PERP"}, {"strategyId", "a b/c"},
                                                  {"product_symbol", "SOL-USDC-SWAP"}, {"marketType", "SPOT"}});
    ASSERT_TRUE(r) << r.error().text();
    Received got = sim.last();
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.target, "/wapi/v1/history/orders?marketType=PERP&strategyId=a+b%2Fc&marketType=SPOT&symbol=SOL_USDC_PERP");
    EXPECT_EQ(got.body, "");
    EXPECT_EQ(got.headers.at("x-window"), "0");
    EXPECT_EQ(got.headers.at("accept"), "application/json");
    EXPECT_EQ(got.headers.at("content-type"), "application/json");
    EXPECT_TRUE(signed_as(got, "orderHistoryQueryAll"));
    // The timestamp is now, in milliseconds.
    const auto now = *exchange::unix_timestamp_ms();
    const auto ts = std::stoull(got.headers.at("x-timestamp"));
    EXPECT_LE(ts, now);
    EXPECT_GT(ts + 60000, now);
}

TEST(BackpackWire, SignedPostOfALimitOrder) {
    Sim sim;
    auto c = client_for(sim);
    ASSERT_TRUE(run_private(c, "place_limit_order", {{"product_symbol", "SOL-USDC-SWAP"}, {"side", "Bid"},
                                                     {"quantity", "1"}, {"price", "100"}, {"clientId", "42"},
                                                     {"postOnly", "True"}, {"brokerId", "7"}, {"brokerKey", "bk"}}));
    Received got = sim.last();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/api/v1/order");
    EXPECT_EQ(got.body, R"({"side":"Bid","quantity":"1","price":"100","clientId":42,"postOnly":true,)"
                        R"("symbol":"SOL_USDC_PERP","orderType":"Limit","timeInForce":"GTC"})");
    EXPECT_EQ(got.headers.at("x-broker-id"), "7");
    EXPECT_EQ(got.headers.at("x-broker-key"), "bk");
    EXPECT_TRUE(signed_as(got, "orderExecute"));

    ASSERT_TRUE(run_private(c, "place_order", {{"symbol", "SOL_USDC"}, {"side", "Ask"}, {"orderType", "Market"},
                                               {"quoteQuantity", "5"}, {"timeInForce", "IOC"}}));
    got = sim.last();
    EXPECT_EQ(got.body, R"({"side":"Ask","orderType":"Market","quoteQuantity":"5","timeInForce":"IOC","symbol":"SOL_USDC"})");
    EXPECT_FALSE(got.headers.contains("x-broker-id"));
    EXPECT_TRUE(signed_as(got, "orderExecute"));
}

TEST(BackpackWire, WithdrawalSignsWithoutTheRecipientButSendsIt) {
    Sim sim;
    auto c = client_for(sim);
    ASSERT_TRUE(run_private(c, "create_withdrawal",
                            {{"address", "addr"}, {"blockchain", "Solana"}, {"quantity", "25.5"}, {"symbol", "USDC"},
                             {"autoBorrow", "false"},
                             {"recipientInformation", R"({"withdrawal_address_id":7,"withdrawal_purpose":"rent"})"}}));
    const Received got = sim.last();
    EXPECT_EQ(got.target, "/wapi/v1/capital/withdrawals");
    EXPECT_EQ(got.body, R"({"address":"addr","blockchain":"Solana","quantity":"25.5","symbol":"USDC","autoBorrow":false,)"
                        R"("recipientInformation":{"withdrawal_address_id":7,"withdrawal_purpose":"rent"}})");
    EXPECT_TRUE(signed_as(got, "withdraw"));
}

TEST(BackpackWire, BatchOfOrders) {
    Sim sim;
    auto c = client_for(sim);
    std::string fifty = "[";
    for (int i = 0; i < 50; ++i) {
        fifty += std::string(i ? "," : "") + R"({"product_symbol":"SOL-USDC-SWAP","side":"Bid","orderType":"Limit","quantity":"1","price":")" +
                 std::to_string(100 + i) + R"(","postOnly":true})";
    }
    ASSERT_TRUE(run_private(c, "place_batch_orders", {{"orders", fifty + "]"}, {"brokerId", "9"}}));
    Received got = sim.last();
    EXPECT_EQ(got.target, "/api/v1/orders");
    const json::Value body = *json::parse(got.body);
    ASSERT_EQ(body.as_array().size(), 50u);
    // product_symbol is mapped and removed (the last key takes its place).
    EXPECT_EQ(body.as_array()[0].dump(), R"({"postOnly":true,"side":"Bid","orderType":"Limit","quantity":"1","price":"100","symbol":"SOL_USDC_PERP"})");
    EXPECT_EQ(got.headers.at("x-broker-id"), "9");
    EXPECT_TRUE(signed_as(got, "orderExecute"));

    ASSERT_TRUE(run_private(c, "place_batch_orders",
                            {{"orders", R"([{"symbol":"SOL-USDC-SWAP","side":"Ask","orderType":"Market","quantity":1,"brokerKey":"k"}])"}}));
    got = sim.last();
    EXPECT_EQ(got.body, R"([{"symbol":"SOL-USDC-SWAP","side":"Ask","orderType":"Market","quantity":1,"brokerKey":"k"}])");
    EXPECT_FALSE(got.headers.contains("x-broker-key"));
    EXPECT_TRUE(signed_as(got, "orderExecute"));

    const std::string order = R"({"symbol":"S_U","side":"Bid","orderType":"Limit","quantity":"1","price":"1"})";
    std::string many = "[" + order;
    for (int i = 0; i < 50; ++i) many += "," + order;
    struct Case {
        std::string orders;
        const char* error;
    };
    const Case cases[] = {
        {many + "]", "Backpack batch orders must contain between 1 and 50 orders"},
        {"[]", "Backpack batch orders must contain between 1 and 50 orders"},
        {"{}", "Backpack batch orders must be a JSON array."},
        // The input contract reads "orders" first.
        {"[1]", "orders must be a JSON object"},
        {"[", "orders must be a JSON array"},
        {R"([{"symbol":"S_U","side":"Bid","orderType":"Limit","quantity":"1e3","price":"1"}])",
         "quantity requires a plain decimal string"},
        {R"([{"symbol":"S_U","side":"Bid","quantity":"1","price":"1"}])", "missing required parameter: orderType"},
        {R"([{"symbol":"S_U","side":null,"orderType":"Limit"}])", "Backpack batch order field side must be a scalar"},
        {R"([)" + order + R"(,{"symbol":"S_U","side":"Bid","orderType":"Market","quantity":"1","price":"1"}])",
         "Backpack market orders cannot include price or enable postOnly"},
    };
    const std::size_t sent = sim.received().size();
    for (const auto& k : cases) {
        const auto r = run_private(c, "place_batch_orders", {{"orders", k.orders}});
        EXPECT_TRUE(error_text(r).starts_with(k.error)) << error_text(r);
    }
    EXPECT_EQ(run_private(c, "place_batch_orders", {{"orders", "[" + order + "]"}, {"brokerKey", "k"}}).error().text(),
              "unsupported Backpack parameter: brokerKey");
    EXPECT_EQ(sim.received().size(), sent);
}

// ---- answers ----

TEST(BackpackAnswers, ResponseCheck) {
    Sim sim;
    auto c = client_for(sim, false);
    sim.answer(200, "pong");
    auto r = run_public(c, "ping", {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, json::Value("pong"));
    sim.answer(200, "");
    EXPECT_EQ(run_public(c, "get_time", {})->data, json::Value(""));

    sim.answer(400, R"({"code":"INVALID_CLIENT_REQUEST","message":"Invalid market"})");
    r = run_public(c, "get_markets", {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), VornError::Kind::HttpStatusWithData);
    EXPECT_EQ(r.error().status(), 400);
    EXPECT_EQ(r.error().display(), R"(HTTP request failed with status 400: {"code":"INVALID_CLIENT_REQUEST","message":"Invalid market"})");
    EXPECT_EQ(r.error().data()->get("code")->as_string(), "INVALID_CLIENT_REQUEST");

    sim.answer(502, "<html>bad gateway</html>");
    r = run_public(c, "get_status", {});
    EXPECT_EQ(r.error().kind(), VornError::Kind::HttpStatus);
    EXPECT_EQ(r.error().display(), "HTTP request failed with status 502: <html>bad gateway</html>");

    sim.answer(200, "\xff\xfe");
    EXPECT_EQ(run_public(c, "get_wallets", {}).error().kind(), VornError::Kind::Decode);
}

// ---- dispatch ----

TEST(BackpackDispatch, EachFamilyByARepresentativeOperation) {
    Sim sim;
    auto c = client_for(sim);
    struct Case {
        bool is_private;
        const char* name;
        Params params;
        const char* method;
        const char* target;
        const char* instruction;  // nullptr: unsigned
        const char* body;
    };
    const Case cases[] = {
        {false, "get_prediction_events", {{"limit", "+5"}, {"resolved", "true"}}, "GET", "/api/v1/prediction?resolved=true&limit=%2B5", nullptr, ""},
        {false, "get_vault_history", {{"interval", "1w"}}, "GET", "/api/v1/vaults/history?interval=1w", nullptr, ""},
        {false, "get_market", {{"product_symbol", "SOL-USDC"}}, "GET", "/api/v1/market?symbol=SOL_USDC_PERP", nullptr, ""},
        {false, "get_borrow_lend_market_history", {{"symbol", "SOL-USDC"}, {"interval", "1d"}}, "GET",
         "/api/v1/borrowLend/markets/history?symbol=SOL-USDC&interval=1d", nullptr, ""},
        {true, "submit_rfq_quote", {{"rfqId", "r1"}, {"bidPrice", "1.5"}, {"askPrice", "1.6"}, {"autoLend", "true"}, {"clientId", "7"}},
         "POST", "/api/v1/rfq/quote", "quoteSubmit", R"({"rfqId":"r1","bidPrice":"1.5","askPrice":"1.6","autoLend":true,"clientId":7})"},
        {true, "execute_borrow_lend", {{"quantity", "1.5"}, {"side", "Borrow"}, {"symbol", "USDC"}}, "POST",
         "/api/v1/borrowLend", "borrowLendExecute", R"({"quantity":"1.5","side":"Borrow","symbol":"USDC"})"},
        {true, "vault_redeem_cancel", {{"vaultId", "+7"}}, "DELETE", "/api/v1/vault/redeem", "vaultRedeemCancel", R"({"vaultId":7})"},
        {true, "get_vault_pending_redeems", {{"vaultId", "+7"}}, "GET", "/api/v1/vault/redeems/pending?vaultId=%2B7",
         "vaultPendingRedeemsQuery", ""},
        {true, "vault_redeem", {{"vaultId", "3"}, {"all", "true"}}, "POST", "/api/v1/vault/redeem", "vaultRedeemRequest", R"({"vaultId":3})"},
        {true, "create_strategy", {{"product_symbol", "SOL-USDC-SPOT"}, {"strategyType", "Scheduled"}, {"side", "Bid"},
                                   {"quantity", "10"}, {"duration", "60"}, {"interval", "10"}, {"postOnly", "true"},
                                   {"clientStrategyId", "+3"}},
         "POST", "/api/v1/strategy", "strategyCreate",
         R"({"strategyType":"Scheduled","side":"Bid","quantity":"10","postOnly":true,"clientStrategyId":3,"duration":60,"interval":10,"symbol":"SOL_USDC"})"},
        {true, "cancel_strategy", {{"symbol", "SOL_USDC"}, {"clientStrategyId", "12"}}, "DELETE",
         "/api/v1/strategy", nullptr, nullptr},
        {true, "cancel_open_strategies", {{"all_symbols", "true"}, {"strategyType", "Scheduled"}}, "DELETE",
         "/api/v1/strategies", "strategyCancelAll", R"({"strategyType":"Scheduled"})"},
        {true, "get_strategy_history", {{"marketType", "SPOT"}, {"marketType", "PERP"}}, "GET",
         "/wapi/v1/history/strategies?marketType=SPOT&marketType=PERP", "strategyHistoryQueryAll", ""},
        {true, "get_account", {}, "GET", "/api/v1/account", "accountQuery", ""},
        {true, "update_account", {{"autoLend", "true"}}, "PATCH", "/api/v1/account", "accountUpdate", R"({"autoLend":true})"},
        {true, "convert_dust", {{"symbol", "SOL-USDC"}}, "POST", "/api/v1/account/convertDust", "convertDust", R"({"symbol":"SOL-USDC"})"},
        {true, "get_deposits", {{"to", "4"}, {"from", "4"}}, "GET", "/wapi/v1/capital/deposits?to=4&from=4", "depositQueryAll", ""},
        {true, "submit_rfq", {{"symbol", "SOL-USDC-RFQ"}, {"side", "Bid"}, {"quantity", "2"}, {"executionMode", "AwaitAccept"}},
         "POST", "/api/v1/rfq", "rfqSubmit", R"({"quantity":"2","side":"Bid","executionMode":"AwaitAccept","symbol":"SOL_USDC_RFQ"})"},
        {true, "accept_rfq_quote", {{"quoteId", "q"}, {"clientId", "5"}}, "POST", "/api/v1/rfq/accept", "quoteAccept",
         R"({"clientId":5,"quoteId":"q"})"},
        {true, "get_rfqs", {{"rfqId", "1"}}, "GET", "/api/v1/rfqs?rfqId=1", "rfqQuery", ""},
        {true, "cancel_order", {{"clientId", "4294967295"}, {"product_symbol", "SOL-USDC-SPOT"}}, "DELETE", "/api/v1/order",
         "orderCancel", R"({"symbol":"SOL_USDC","clientId":4294967295})"},
        {true, "get_open_order", {{"product_symbol", "SOL-USDC-SPOT"}, {"orderId", "7"}}, "GET",
         "/api/v1/order?orderId=7&symbol=SOL_USDC", "orderQuery", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto r = k.is_private ? run_private(c, k.name, k.params) : run_public(c, k.name, k.params);
        ASSERT_TRUE(r) << r.error().text();
        const Received got = sim.last();
        EXPECT_EQ(got.method, k.method);
        EXPECT_EQ(got.target, k.target);
        if (k.body) EXPECT_EQ(got.body, k.body);
        if (k.instruction) EXPECT_TRUE(signed_as(got, k.instruction));
        if (!k.is_private) EXPECT_FALSE(got.headers.contains("x-signature"));
    }
    EXPECT_EQ(sim.last().target, "/api/v1/order?orderId=7&symbol=SOL_USDC");
    const auto cancel = sim.received()[10];
    EXPECT_EQ(cancel.body, R"({"clientStrategyId":12,"symbol":"SOL_USDC"})");
    EXPECT_TRUE(signed_as(cancel, "strategyCancel"));
}

TEST(BackpackDispatch, UnknownNamesAndRefusalsSendNothing) {
    Sim sim;
    auto c = client_for(sim);
    struct Case {
        bool is_private;
        const char* name;
        Params params;
        const char* error;
    };
    const Case cases[] = {
        {true, "get_orders", {}, "unsupported Backpack private method: get_orders"},
        {true, "get_markets", {}, "unsupported Backpack private method: get_markets"},
        {false, "execute_borrow_lend", {}, "unsupported Backpack public method: execute_borrow_lend"},
        {false, "Ping", {}, "unsupported Backpack public method: Ping"},
        {false, "ping", {{"a", "1"}}, "unsupported Backpack parameter: a"},
        {false, "get_markets", {{"marketType", "spot"}}, "invalid Backpack marketType: spot; expected one of SPOT, PERP, IPERP, DATED, PREDICTION, RFQ"},
        {false, "get_recent_trades", {{"symbol", "S_U"}, {"limit", "1001"}}, "Backpack parameter limit must be between 1 and 1000"},
        {false, "get_order_book_depth", {{"symbol", "S_U"}, {"limit", "25"}}, "invalid Backpack limit: 25; expected one of 5, 10, 20, 50, 100, 500, 1000"},
        {false, "get_klines", {{"symbol", "S_U"}, {"interval", "1m"}}, "missing required parameter: startTime"},
        {false, "get_klines", {{"symbol", "S_U"}, {"interval", "1m"}, {"startTime", "5"}, {"endTime", "4"}}, "Backpack startTime must not be after endTime"},
        {false, "get_klines", {{"symbol", "S_U"}, {"interval", "1m"}, {"startTime", "1"}, {"source", "External"}, {"priceType", "Mark"}},
         "Backpack External K-line data requires priceType=Last"},
        {false, "get_ticker", {{"symbol", "S_U"}, {"source", "External"}}, "Backpack External ticker data requires interval=1d"},
        {false, "get_market", {{"symbol", "S_U"}, {"product_symbol", "S-U"}}, "Backpack accepts either product_symbol or symbol, not both"},
        {false, "get_market", {}, "missing required parameter: product_symbol or symbol"},
        {false, "get_borrow_lend_liquidation_price", {{"borrow", "e30"}}, "invalid Backpack borrow base64"},
        {false, "get_borrow_lend_liquidation_price", {{"borrow", "W10="}}, "Backpack borrow payload must be a JSON object"},
        {false, "get_borrow_lend_apy", {{"tierId", "2147483648"}}, "Backpack parameter tierId must be between -2147483648 and 2147483647"},
        {false, "get_rfq_constraints", {{"symbol", "SOL_USDC_PERP"}, {"sessionName", "Day"}}, "Backpack RFQ constraints require an *_USDC_RFQ symbol"},
        {false, "get_prediction_tags", {{"x", "1"}}, "unsupported Backpack parameter: x"},
        {false, "get_prediction_events", {{"sortBy", "Volume"}}, "invalid sortBy"},
        {false, "get_prediction_events", {{"limit", "-1"}}, "invalid unsigned integer"},
        {false, "get_prediction_events", {{"resolved", "True"}}, "resolved: requires true or false"},
        {false, "get_vault_history", {}, "interval is required"},
        {true, "vault_mint", {{"vaultId", "4294967296"}, {"symbol", "U"}, {"quantity", "1"}}, "vaultId must be uint32"},
        {true, "vault_mint", {{"vaultId", "1"}, {"symbol", "U"}, {"quantity", "1"}, {"autoBorrow", "True"}}, "invalid boolean"},
        {true, "vault_redeem", {{"vaultId", "1"}, {"vaultTokenQuantity", "0.0"}}, "quantity must be positive"},
        {true, "vault_redeem", {{"vaultId", "1"}}, "vault_redeem: provide vaultTokenQuantity or all=true, exclusively"},
        {true, "execute_borrow_lend", {{"quantity", "1"}, {"side", "borrow"}, {"symbol", "U"}}, "invalid side"},
        {true, "place_limit_order", {{"symbol", "S_U"}, {"side", "Bid"}, {"orderType", "Limit"}}, "unsupported Backpack parameter: orderType"},
        {true, "place_order", {{"symbol", "S_U"}, {"side", "Bid"}, {"orderType", "limit"}}, "invalid Backpack orderType: limit"},
        {true, "place_market_order", {{"symbol", "S_U"}, {"side", "Bid"}}, "specify exactly one of quantity or quoteQuantity"},
        {true, "place_market_order", {{"symbol", "S_U"}, {"side", "Bid"}, {"quantity", "1"}, {"postOnly", "1"}},
         "Backpack market orders cannot include price or enable postOnly"},
        {true, "place_limit_order", {{"symbol", "S_U"}, {"side", "Bid"}, {"quantity", "1"}, {"price", "1"}, {"quoteQuantity", "1"}},
         "Backpack limit orders cannot include quoteQuantity"},
        {true, "place_limit_order", {{"symbol", "S_U"}, {"side", "Bid"}, {"quantity", "1"}, {"price", "1"}, {"clientId", "4294967296"}},
         "Backpack parameter clientId must be between 0 and 4294967295"},
        {true, "place_limit_order", {{"symbol", "S_U"}, {"side", "Bid"}, {"quantity", "1"}, {"price", "1"}, {"brokerId", "65536"}},
         "Backpack parameter brokerId must be between 0 and 65535"},
        {true, "place_limit_order", {{"symbol", "S_U"}, {"side", "Buy"}}, "invalid Backpack side: Buy; expected one of Bid, Ask"},
        {true, "place_limit_order", {{"symbol", "S_U"}, {"side", "Bid"}, {"quantity", "1"}, {"price", "-1"}}, "price requires a plain decimal string"},
        {true, "place_limit_order", {{"symbol", "S_U"}, {"side", "Bid"}, {"quantity", "1e3"}, {"price", "1"}}, "quantity requires a plain decimal string"},
        {true, "get_open_orders", {{"marketType", "SPOT"}, {"marketType", "PERP"}}, "duplicate Backpack parameter: marketType"},
        {true, "cancel_order", {{"symbol", "S_U"}, {"orderId", "1"}, {"clientId", "2"}}, "specify exactly one of orderId or clientId"},
        {true, "get_withdrawals", {{"id", "2147483648"}}, "Backpack parameter id must be between -2147483648 and 2147483647"},
        {true, "get_withdrawals", {{"from", "5"}, {"to", "4"}}, "Backpack from must not be after to"},
        {true, "get_borrow_history", {{"type", "Repay"}}, "invalid Backpack type: Repay; expected one of Borrow, BorrowRepay, Lend, LendRedeem"},
        {true, "get_account", {{"x", "1"}}, "unsupported Backpack parameter: x"},
        {true, "update_account", {}, "Backpack update_account requires at least one setting"},
        {true, "update_account", {{"leverageLimit", "0"}}, "invalid Backpack leverageLimit: 0"},
        {true, "update_account", {{"leverageLimit", "-1"}}, "leverageLimit requires a plain decimal string"},
        {true, "create_withdrawal", {{"address", "a"}, {"blockchain", "b"}, {"quantity", "1"}}, "symbol: required parameter is missing"},
        {true, "create_withdrawal", {{"address", "a"}, {"blockchain", "b"}, {"quantity", "0"}, {"symbol", "U"}}, "quantity: requires a positive plain decimal string"},
        {true, "create_withdrawal", {{"address", "a"}, {"blockchain", "b"}, {"quantity", "1"}, {"symbol", "U"}, {"clientId", "fulfill-1"}},
         "Backpack: clientId must be at most 255 bytes and must not start with fulfill-"},
        {true, "create_withdrawal", {{"address", "a"}, {"blockchain", "b"}, {"quantity", "1"}, {"symbol", "U"}, {"autoBorrow", "True"}},
         "Backpack: autoBorrow requires a boolean"},
        {true, "create_withdrawal", {{"address", "a"}, {"blockchain", "b"}, {"quantity", "1"}, {"symbol", "U"},
                                    {"recipientInformation", R"({"withdrawal_address_id":"7"})"}},
         "Backpack: recipientInformation.withdrawal_address_id requires int32"},
        {true, "create_withdrawal", {{"address", "a"}, {"blockchain", "b"}, {"quantity", "1"}, {"symbol", "U"},
                                    {"recipientInformation", R"({"withdrawal_address_id":7,"note":"x"})"}},
         "Backpack: invalid recipientInformation.note"},
        {true, "create_withdrawal", {{"address", "a"}, {"blockchain", "b"}, {"quantity", "1"}, {"symbol", "U"},
                                    {"recipientInformation", "not json"}},
         "Backpack: recipientInformation requires an object"},
        {true, "submit_rfq_quote", {{"rfqId", "r"}, {"bidPrice", "1"}, {"askPrice", "1"}, {"clientId", "4294967296"}},
         "Backpack: clientId requires uint32"},
        {true, "submit_rfq", {{"symbol", "S_U_RFQ"}, {"side", "Bid"}, {"quantity", "1"}, {"executionMode", "Immediate"}},
         "Backpack RFQ executionMode=Immediate requires price."},
        {true, "submit_rfq", {{"symbol", "S_U_RFQ"}, {"side", "Bid"}, {"quantity", "1"}, {"price", "1"}},
         "Backpack RFQ price is supported only with executionMode=Immediate."},
        {true, "submit_rfq", {{"symbol", "AAPL.US_USDC_RFQ"}, {"side", "Bid"}, {"quoteQuantity", "1"}},
         "Backpack stock RFQs require quantity; quoteQuantity is not supported."},
        {true, "accept_rfq_quote", {{"rfqId", "1"}}, "missing required parameter: quoteId"},
        {true, "create_strategy", {{"symbol", "S_U"}, {"strategyType", "Scheduled"}, {"side", "Bid"}, {"duration", "60"}, {"interval", "7"}},
         "Backpack strategy: duration must be a multiple of interval"},
        {true, "create_strategy", {{"symbol", "S_U"}, {"strategyType", "Scheduled"}, {"side", "Bid"}, {"postOnly", "true"}, {"timeInForce", "IOC"}},
         "Backpack strategy: postOnly requires GTC"},
        {true, "create_strategy", {{"symbol", "S_U"}, {"strategyType", "Twap"}, {"side", "Bid"}}, "invalid Backpack strategyType: Twap; expected one of Scheduled"},
        {true, "create_strategy", {{"symbol", "S_U"}, {"strategyType", "Scheduled"}, {"side", "Bid"}, {"interval", "0"}},
         "Backpack parameter interval must be between 1 and 18446744073709551615"},
        {true, "create_strategy", {{"symbol", "S_U"}, {"strategyType", "Scheduled"}, {"side", "Bid"}, {"price", "0"}},
         "Backpack strategy: quantity, price and slippageTolerance must be positive decimals"},
        {true, "get_open_strategy", {{"symbol", "S_U"}, {"strategyId", "[1"}}, "strategyId: requires JSON"},
        {true, "cancel_strategy", {{"symbol", "S_U"}, {"strategyId", "s"}, {"clientStrategyId", "12"}},
         "specify exactly one of strategyId or clientStrategyId"},
        {true, "get_open_strategies", {{"marketType", "SPOT"}, {"marketType", "PERP"}}, "duplicate Backpack parameter: marketType"},
        {true, "cancel_open_strategies", {}, "cancel_open_strategies: provide a symbol, order IDs, or all_symbols=true, exclusively"},
        {true, "cancel_open_strategies", {{"symbol", "S_U"}, {"all_symbols", "true"}},
         "cancel_open_strategies: provide a symbol, order IDs, or all_symbols=true, exclusively"},
        {true, "cancel_open_strategies", {{"all_symbols", "yes"}}, "all_symbols: must be a single boolean"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto r = k.is_private ? run_private(c, k.name, k.params) : run_public(c, k.name, k.params);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), k.error);
        EXPECT_EQ(r.error().kind(), VornError::Kind::Message);
    }
    EXPECT_TRUE(sim.received().empty());
}

// ---- symbols ----

TEST(BackpackSymbols, WithAndWithoutAProductTable) {
    Sim sim;
    auto c = client_for(sim, false);
    struct Case {
        const char* given;
        const char* mapped;  // nullptr: refused
    };
    const Case without[] = {
        {"SOL-USDC", "SOL_USDC_PERP"},      {"SOL-USDC-SWAP", "SOL_USDC_PERP"}, {"SOL-USDC-PERP", "SOL_USDC_PERP"},
        {"SOL-USDC-SPOT", "SOL_USDC"},      {"SOL-USDC-RFQ", "SOL_USDC_RFQ"},   {"SOL_USDC", "SOL_USDC"},
        {"SOLUSDC", "SOLUSDC"},             {"", ""},
        // Anything else would otherwise have traded the perpetual.
        {"BTC-USDC-FUTURES", nullptr},      {"A-B-C-D", nullptr},               {"SOL-USDC-SPTO", nullptr},
        {"sol-usdc-spot", nullptr},         {"SOL--SPOT", nullptr},             {"-USDC", nullptr},
    };
    for (const auto& k : without) {
        auto m = c.exchange_symbol(k.given);
        if (k.mapped) {
            EXPECT_EQ(m.value_or("error"), k.mapped) << k.given;
        } else {
            ASSERT_FALSE(m) << k.given;
            EXPECT_EQ(m.error().text(),
                      std::string("unsupported Backpack product symbol ") + k.given +
                          " without a product table; use BASE-QUOTE-SPOT, BASE-QUOTE-SWAP, BASE-QUOTE-PERP or "
                          "BASE-QUOTE-RFQ, an exchange symbol, or set a product table");
        }
    }
    // A refused symbol sends nothing.
    EXPECT_FALSE(run_public(c, "get_market", {{"product_symbol", "BTC-USDC-FUTURES"}}));
    EXPECT_TRUE(sim.received().empty());

    c.set_product_table(table_of({{"BTC-USDC-FUTURES", "BTC_USDC_20261225"}, {"SOL-USDC-SWAP", "SOL_USDC_PERP"}}));
    EXPECT_EQ(c.exchange_symbol("BTC-USDC-FUTURES").value_or("error"), "BTC_USDC_20261225");
    EXPECT_EQ(c.exchange_symbol("SOL_USDC").value_or("error"), "SOL_USDC");
    EXPECT_EQ(c.exchange_symbol("SOL-USDC-SPOT").error().text(),
              "Not exist exchange_symbol for product_symbol: SOL-USDC-SPOT, exchange: backpack, product_type: None, exchange_symbol: None");
    ASSERT_TRUE(run_public(c, "get_ticker", {{"product_symbol", "BTC-USDC-FUTURES"}, {"interval", "1w"}}));
    EXPECT_EQ(sim.last().target, "/api/v1/ticker?interval=1w&symbol=BTC_USDC_20261225");
}

TEST(BackpackRfqConstraints, SessionOfTheSecurity) {
    Sim sim;
    auto c = client_for(sim, false);
    const char* securities = R"([{"asset":"ETH","sessions":[]},{"asset":"btc","sessions":[{"name":"night"},{"name":"DAY","minQuantity":"0.1"}]}])";
    sim.answer(200, securities);
    auto r = run_public(c, "get_rfq_constraints", {{"product_symbol", "BTC-USDC-RFQ"}, {"sessionName", "day"}});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->data.dump(), R"({"asset":"BTC","symbol":"BTC_USDC_RFQ","session":{"name":"DAY","minQuantity":"0.1"}})");
    EXPECT_EQ(sim.last().target, "/api/v1/securities");
    sim.answer(200, securities);
    EXPECT_EQ(error_text(run_public(c, "get_rfq_constraints", {{"symbol", "SOL_USDC_RFQ"}, {"sessionName", "day"}})),
              "unknown Backpack RFQ security: SOL");
    sim.answer(200, securities);
    EXPECT_EQ(error_text(run_public(c, "get_rfq_constraints", {{"symbol", "ETH_USDC_RFQ"}, {"sessionName", "day"}})),
              "unknown Backpack session day for ETH");
}

// ---- the raw request ----

TEST(BackpackRaw, BuildRules) {
    Sim sim;
    auto c = client_for(sim);
    auto raw = [&](HttpMethod m, Params params, std::optional<std::string> body, bool is_signed,
                   std::optional<std::string> instruction, std::optional<Groups> groups, HeaderMap headers = {}) {
        return BackpackClient::request_raw_blocking(c, m, "/api/v1/x", std::move(params), std::move(body), is_signed,
                                                    std::move(instruction), std::move(groups), std::move(headers));
    };
    EXPECT_EQ(raw(HttpMethod::Put, {}, std::nullopt, true, std::nullopt, std::nullopt).error().text(),
              "unsupported Backpack HTTP method: PUT");
    EXPECT_EQ(raw(HttpMethod::Get, {}, std::nullopt, true, std::nullopt, std::nullopt).error().text(),
              "Signed Backpack requests require an instruction.");
    EXPECT_EQ(BackpackClient::request_raw_blocking(client_for(sim, false), HttpMethod::Get, "/", {}, std::nullopt, true,
                                                   std::nullopt, std::nullopt, {})
                  .error()
                  .text(),
              "Signed Backpack requests require api_key and api_secret.");
    // Nothing the caller gives is dropped on the way.
    EXPECT_EQ(raw(HttpMethod::Post, {{"a", "1"}}, std::nullopt, false, std::nullopt, std::nullopt).error().text(),
              "Backpack sends params only with GET; put the fields of a POST request in its body");
    EXPECT_EQ(raw(HttpMethod::Get, {}, std::string("{}"), false, std::nullopt, std::nullopt).error().text(),
              "Backpack GET requests carry no body; pass the query as params");
    EXPECT_TRUE(sim.received().empty());

    auto r = raw(HttpMethod::Patch, {}, std::string(R"({"b":"2","a":"1"})"), true, std::string("accountUpdate"),
                 Groups{{{"b", "2"}, {"a", "1"}}}, {{"X-Window", "1"}, {"Accept", "text/plain"}, {"X-Extra", "e"}});
    ASSERT_TRUE(r) << r.error().text();
    const Received got = sim.last();
    EXPECT_EQ(got.method, "PATCH");
    EXPECT_EQ(got.body, R"({"b":"2","a":"1"})");
    EXPECT_EQ(got.headers.at("accept"), "text/plain");
    EXPECT_EQ(got.headers.at("x-extra"), "e");
    EXPECT_EQ(got.headers.at("x-window"), "5000");
    EXPECT_TRUE(signed_as(got, "accountUpdate"));

    ASSERT_TRUE(raw(HttpMethod::Get, {{"z", "1"}, {"a", "2"}}, std::nullopt, false, std::nullopt, std::nullopt));
    EXPECT_EQ(sim.last().target, "/api/v1/x?z=1&a=2");
    EXPECT_FALSE(sim.last().headers.contains("x-signature"));
}

}  // namespace
}  // namespace vorn::exchanges::backpack
