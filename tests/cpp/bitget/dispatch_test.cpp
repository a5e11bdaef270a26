// Bitget named operations end to end against the simulated host: the order
// of the dispatch steps, the catalogue and its confirmation gate, repeated
// parameter names, and what reaches the wire.

#include <gtest/gtest.h>

#include <set>

#include "http/runtime.hpp"
#include "plan_util.hpp"
#include "sim_bitget.hpp"

namespace vorn::exchanges::bitget {
namespace {

using namespace std::chrono_literals;
using test::bitget_sim::Reply;
using test::bitget_sim::Seen;
using test::bitget_sim::SimBitget;

// Each test gets its own simulated host and a client aimed at it. The members are initialised in
// declaration order, so `sim` exists and has a base URL before `client` is built from it.
class BitgetDispatch : public ::testing::Test {
protected:
    SimBitget sim;
    // The client uses fixed test credentials and a five-second timeout. The result of
    // `with_base_url` is dereferenced straight away, so every test in the fixture relies on that
    // construction succeeding.
    BitgetClient client = *BitgetClient::with_base_url("bitget-test-key", "bitget-test-secret", "bitget-pass 1", 5s,
                                                       sim.base_url());

    // Runs one named operation to completion through `block_on`. `is_public` chooses which
    // dispatcher looks the name up, and the two dispatchers refuse each other's names, so a wrong
    // flag gives an "unsupported" error rather than a request.
    Result<ValidatedResponse> call(const std::string& name, Params params, bool is_public = false) {
        return is_public ? http::block_on(client.public_request(name, std::move(params)))
                         : http::block_on(client.private_request(name, std::move(params)));
    }
    // Turns a result into a comparable string: "<accepted>" when the call succeeded, otherwise the
    // error's text. This lets each test compare exact refusal messages.
    std::string refusal(const std::string& name, Params params, bool is_public = false) {
        auto got = call(name, std::move(params), is_public);
        return got ? std::string("<accepted>") : got.error().text();
    }
    // "METHOD path?query body" of the last request the host received.
    std::string last() {
        // Reads the host's full request log and keeps only the newest entry. Each check therefore
        // describes the request just made, provided one was sent.
        const auto seen = sim.requests();
        // Returns "<nothing>" when no request has been sent yet, so a refusal that never reaches
        // the wire still compares as a string instead of failing on an empty log.
        if (seen.empty()) return "<nothing>";
        const Seen& s = seen.back();
        // A signed request must also carry a valid signature; unsigned public requests are exempt.
        // A bad signature is reported with its path, but the wire string is still returned.
        EXPECT_TRUE(!s.is_signed || s.signature_ok) << s.path;
        // Builds, for example, "GET /api/v2/public/time" when there is no query and no body. A
        // query is added after "?" and a body after one space.
        return s.method + " " + s.path + (s.query.empty() ? "" : "?" + s.query) + (s.body.empty() ? "" : " " + s.body);
    }
};

// Runs one operation from each family and checks the exact line that reached the host. The table
// also shows translations: `product_symbol` "BTC-USDT-SPOT" goes out as `symbol=BTCUSDT`, and the
// `orderList` string is embedded as a raw JSON array, not a quoted string.
TEST_F(BitgetDispatch, EachFamilyIsReachedAndSignedAsSent) {
    // One route: the operation name, its parameters, which dispatcher to use, the expected wire
    // line, and whether the host should see it signed.
    struct Route {
        const char* name;
        Params params;
        bool is_public;
        const char* wire;
        bool is_signed;
    };
    const std::vector<Route> routes = {
        {"classic_common_apidata_long_short", {{"symbol", "BTCUSDT"}}, true, "GET /api/v2/mix/market/long-short?symbol=BTCUSDT", false},
        {"get_server_time", {}, true, "GET /api/v2/public/time", false},
        {"get_uta_open_interest", {{"category", "USDT-FUTURES"}}, true, "GET /api/v3/market/open-interest?category=USDT-FUTURES", false},
        {"get_spot_orderbook", {{"product_symbol", "BTC-USDT-SPOT"}, {"limit", "5"}}, true,
         "GET /api/v2/spot/market/orderbook?symbol=BTCUSDT&limit=5", false},
        {"cfd_trade_cancel_order", {{"symbol", "XAUUSD"}, {"orderId", "1"}}, false,
         R"(POST /api/v3/cfd/trade/cancel-order {"symbol":"XAUUSD","orderId":"1"})", true},
        {"cancel_spot_withdrawal", {{"orderId", "9"}}, false, R"(POST /api/v2/spot/wallet/cancel-withdrawal {"orderId":"9"})", true},
        {"create_uta_agent_sub_account", {{"username", "abc"}, {"passphrase", "abcd1234"}}, false,
         R"(POST /api/v3/user/sub-account/agent-create {"username":"abc","passphrase":"abcd1234"})", true},
        {"batch_cancel_replace_spot_orders", {{"orderList", R"([{"symbol":"BTCUSDT","price":"1","size":"2","orderId":"5"}])"}}, false,
         R"(POST /api/v2/spot/trade/batch-cancel-replace-order {"orderList":[{"symbol":"BTCUSDT","price":"1","size":"2","orderId":"5"}]})",
         true},
        {"get_uta_settings", {}, false, "GET /api/v3/account/settings", true},
        {"cancel_spot_orders_by_symbol", {{"symbol", "BTCUSDT"}}, false,
         R"(POST /api/v2/spot/trade/cancel-symbol-order {"symbol":"BTCUSDT"})", true},
        {"get_spot_account_assets", {{"coin", "USDT"}}, false, "GET /api/v2/spot/account/assets?coin=USDT", true},
        {"get_savings_account", {}, false, "GET /api/v2/earn/savings/account", true},
        {"get_crypto_loan_coins", {{"coin", "BTC"}}, false, "GET /api/v3/loan/coins?coin=BTC", true},
        {"get_uta_order", {{"orderId", "1"}}, false, "GET /api/v3/trade/order-info?orderId=1", true},
    };
    // Routes run one after another against the same host, so `last()` after each call describes
    // that route's own request.
    for (const auto& r : routes) {
        auto got = call(r.name, r.params, r.is_public);
        // The first route that fails stops the test and shows its name with the full error
        // display.
        ASSERT_TRUE(got.has_value()) << r.name << ": " << got.error().display();
        EXPECT_EQ(last(), r.wire) << r.name;
        // In every row, public routes arrive unsigned and private routes arrive signed.
        EXPECT_EQ(sim.requests().back().is_signed, r.is_signed) << r.name;
        // The host's default reply carries code "00000", and it is read from the parsed response
        // data.
        EXPECT_EQ(got->data.get("code")->as_string(), "00000");
    }
}

// Names are matched exactly: a leading space or upper case is refused, and the error text repeats
// the name as given, space included. Each dispatcher knows only its own rows.
TEST_F(BitgetDispatch, UnknownNamesAndTheOtherDispatchersNames) {
    EXPECT_EQ(refusal("get_nothing", {}), "unsupported Bitget private method: get_nothing");
    EXPECT_EQ(refusal("get_nothing", {}, true), "unsupported Bitget public method: get_nothing");
    EXPECT_EQ(refusal(" get_uta_order", {{"orderId", "1"}}), "unsupported Bitget private method:  get_uta_order");
    EXPECT_EQ(refusal("GET_UTA_ORDER", {{"orderId", "1"}}), "unsupported Bitget private method: GET_UTA_ORDER");
    // A public row named through the private dispatcher, and a signed one through the public.
    EXPECT_EQ(refusal("classic_common_apidata_long_short", {{"symbol", "BTCUSDT"}}),
              "unsupported Bitget private method: classic_common_apidata_long_short");
    EXPECT_EQ(refusal("get_uta_settings", {}, true), "unsupported Bitget public method: get_uta_settings");
    EXPECT_EQ(refusal("cancel_spot_orders_by_symbol", {{"symbol", "BTCUSDT"}}, true),
              "unsupported Bitget public method: cancel_spot_orders_by_symbol");
    // `get_spot_tickers` is a public operation, so asking for it through the private dispatcher is
    // refused.
    EXPECT_EQ(refusal("get_spot_tickers", {}), "unsupported Bitget private method: get_spot_tickers");
    // None of the refusals above reached the host: unknown names fail before any request is sent.
    EXPECT_TRUE(sim.requests().empty());
}

// The steps of one dispatch in order: the operation's contract, then its guard, then the family's
// own checks. Any refusal along the way sends nothing.
TEST_F(BitgetDispatch, ContractsThenGuardsThenTheFamily) {
    // The guard takes confirm out before the table sees it.
    ASSERT_TRUE(call("set_uta_account_mode", {{"mode", "advanced"}, {"confirm", "true"}}).has_value());
    // The sent body holds only `mode`; `confirm` is gone from it.
    EXPECT_EQ(last(), R"(POST /api/v3/account/adjust-account-mode {"mode":"advanced"})");
    // The same call without `confirm=true` is refused with the operation's name in the message.
    EXPECT_EQ(refusal("set_uta_account_mode", {{"mode", "advanced"}}), "set_uta_account_mode: confirm=true is required");
    // Closing positions needs exactly one selector; giving only `productType` is refused.
    EXPECT_EQ(refusal("close_futures_positions", {{"productType", "USDT-FUTURES"}}),
              "close_futures_positions: provide a symbol, order IDs, or all_symbols=true, exclusively");
    // `all_symbols=true` satisfies the selector rule but is not itself sent, as the next expected
    // body shows.
    ASSERT_TRUE(call("close_futures_positions", {{"productType", "USDT-FUTURES"}, {"all_symbols", "true"}}).has_value());
    EXPECT_EQ(last(), R"(POST /api/v2/mix/order/close-positions {"productType":"USDT-FUTURES"})");
    // A family's refusal stops the dispatch before anything is sent.
    const std::size_t before = sim.requests().size();
    // A `transferType` outside the two allowed values is refused by the withdrawal family itself.
    EXPECT_EQ(refusal("create_spot_withdrawal",
                      {{"coin", "USDT"}, {"transferType", "wire"}, {"address", "a"}, {"size", "1"}}),
              "transferType must be on_chain or internal_transfer");
    // The request count is unchanged, so the family's refusal sent nothing.
    EXPECT_EQ(sim.requests().size(), before);
}

TEST_F(BitgetDispatch, ARepeatedNameIsRefusedUnsent) {
    // Every check reads the first pair while a request would carry both: "spot" would pass and
    // "isolated_margin" be sent.
    const std::vector<std::pair<std::string, Params>> cases = {
        {"transfer", {{"coin", "BTC"}, {"amount", "1"}, {"fromType", "usdt_futures"}, {"toType", "spot"}, {"toType", "isolated_margin"}}},
        {"get_spot_fills", {{"limit", "5"}, {"limit", "500"}}},
        {"get_uta_rate_limit_quota", {{"category", "spot"}, {"category", "SPOT"}}},
        {"set_spot_deposit_account", {{"coin", "USDT"}, {"accountType", "spot"}, {"accountType", "otc"}}},
        {"cfd_trade_cancel_all_orders", {{"confirm", "true"}, {"symbol", "A"}, {"symbol", "B"}}},
    };
    // In each case the repeated name is the last pair, so the expected message is built from
    // `params.back().first`.
    for (const auto& [name, params] : cases) {
        const std::string repeated = params.back().first;
        EXPECT_EQ(refusal(name, params), "duplicate Bitget parameter: " + repeated) << name;
    }
    // The public dispatcher refuses repeats in the same way.
    EXPECT_EQ(refusal("get_spot_tickers", {{"product_symbol", "A-B-C"}, {"product_symbol", "D-E-F"}}, true),
              "duplicate Bitget parameter: product_symbol");
    // Different names are not repeats: a symbol and a product_symbol both reach the UTA tickers.
    ASSERT_TRUE(call("get_uta_tickers", {{"category", "SPOT"}, {"symbol", "ETHUSDT"}, {"product_symbol", "BTC-USDT-SPOT"}}, true));
    // Exactly one request exists in this test, so none of the refused repeats reached the host.
    EXPECT_EQ(sim.requests().size(), 1u);
    // Both values go out as separate `symbol` pairs in the order given, with the product symbol
    // converted from "BTC-USDT-SPOT" to "BTCUSDT".
    EXPECT_EQ(last(), "GET /api/v3/market/tickers?category=SPOT&symbol=ETHUSDT&symbol=BTCUSDT");
}

// Catalogue rows flagged for confirmation, and catalogue rows whose fields travel in the query or
// are checked as JSON.
TEST_F(BitgetDispatch, TheCatalogueConfirmGateAndItsQueries) {
    EXPECT_EQ(refusal("cfd_trade_cancel_all_orders", {}), "Bitget: confirm=true is required");
    // The confirm value must be exactly "true"; "True" is refused like a missing confirm.
    EXPECT_EQ(refusal("cfd_trade_cancel_all_orders", {{"confirm", "True"}}), "Bitget: confirm=true is required");
    // Once the confirm gate is met, any name the row does not list is still refused.
    EXPECT_EQ(refusal("cfd_trade_cancel_all_orders", {{"confirm", "true"}, {"other", "1"}}), "unsupported parameter: other");
    // All three refusals above stayed off the wire.
    EXPECT_TRUE(sim.requests().empty());
    ASSERT_TRUE(call("cfd_trade_cancel_all_orders", {{"confirm", "true"}}));
    // With no other fields the body is the empty object "{}", and `confirm` is never sent.
    EXPECT_EQ(last(), "POST /api/v3/cfd/trade/cancel-all {}");
    ASSERT_TRUE(call("cfd_trade_cancel_all_orders", {{"symbol", "XAUUSD"}, {"confirm", "true"}}));
    // Confirm may appear anywhere in the parameters; only the row's own fields reach the body.
    EXPECT_EQ(last(), R"(POST /api/v3/cfd/trade/cancel-all {"symbol":"XAUUSD"})");
    // A POST row whose fields travel in the query reaches the host with that query
    // (signed with it), and without a body.
    ASSERT_TRUE(call("p2p_order_management_release_asset", {{"confirm", "true"}, {"orderId", "12 3/4"}}));
    // The query is form-encoded: the space in "12 3/4" becomes "+" and the slash becomes "%2F".
    EXPECT_EQ(last(), "POST /api/v3/p2p/order-release?orderId=12+3%2F4");
    // With `dest` set to "on_chain" the row also requires an address, and the refusal names it.
    EXPECT_EQ(refusal("broker_subaccount_withdrawal", {{"subUid", "1"}, {"coin", "USDT"}, {"dest", "on_chain"}}),
              "Bitget: missing address");
    // This catalogue row does not accept `product_symbol`, so the name is refused rather than
    // translated.
    EXPECT_EQ(refusal("cfd_market_get_tickers", {{"product_symbol", "XAUUSD"}}), "unsupported parameter: product_symbol");
    // A non-array value is refused with a message that starts with the field name. Only the first
    // ten characters, "coinList: ", are compared.
    EXPECT_EQ(refusal("classic_spot_bgb_convert_bgb_convert", {{"coinList", "ETH"}}).substr(0, 10), "coinList: ");
    ASSERT_TRUE(call("classic_spot_bgb_convert_bgb_convert", {{"coinList", R"(["ETH", "XRP"])"}}));
    // The accepted array is re-serialised compactly: the space after the comma in the input is
    // gone from the body.
    EXPECT_EQ(last(), R"(POST /api/v2/convert/bgb-convert {"coinList":["ETH","XRP"]})");
    ASSERT_TRUE(call("cfd_trade_get_unfilled_orders", {}));
    // A GET with no parameters is sent with no query string at all.
    EXPECT_EQ(last(), "GET /api/v3/cfd/trade/unfilled-order");
}

// Checks the catalogue as plain data, without a host or a client.
TEST(BitgetCatalogue, RowsAsTheTableGivesThem) {
    const auto& table = catalog_table();
    // The catalogue holds 224 rows.
    ASSERT_EQ(table.size(), 224u);
    std::size_t gets = 0, public_rows = 0, confirm_rows = 0;
    std::set<std::string_view> names;
    for (const auto& row : table.rows()) {
        // `insert(...).second` is false for a name already seen, so any repeated row name fails
        // here.
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        // The boolean tests are added as 0 or 1 to count GET, public and confirm rows.
        gets += row.method == HttpMethod::Get;
        public_rows += row.is_public();
        confirm_rows += row.flag("confirm");
        // In the catalogue every public row is a GET, and every confirm row is a POST.
        if (row.is_public()) EXPECT_EQ(row.method, HttpMethod::Get) << row.name;
        if (row.flag("confirm")) EXPECT_EQ(row.method, HttpMethod::Post) << row.name;
        for (const auto& f : row.fields) {
            // Every field lives in either the query or the body; a GET row's fields are all in the
            // query.
            EXPECT_TRUE(f.location == "query" || f.location == "body") << row.name << " " << f.name;
            if (row.method == HttpMethod::Get) EXPECT_EQ(f.location, "query") << row.name;
        }
    }
    // Of the 224 rows, 153 are GET, 12 are public and 7 require confirmation.
    EXPECT_EQ(gets, 153u);
    EXPECT_EQ(public_rows, 12u);
    EXPECT_EQ(confirm_rows, 7u);
}

TEST_F(BitgetDispatch, ResponsesAndErrorsPassThrough) {
    // The host answers every request with HTTP 400 and an exchange error body.
    sim.on([](const Seen&) { return Reply{400, R"({"code":"40034","msg":"Parameter error"})"}; });
    auto got = call("get_uta_order", {{"orderId", "1"}});
    ASSERT_FALSE(got.has_value());
    // A non-2xx status arrives as an `HttpStatus` error rather than as data.
    EXPECT_EQ(got.error().kind(), VornError::Kind::HttpStatus);
    // The display joins the HTTP status with the exchange's code and message taken from the body.
    EXPECT_EQ(got.error().display(), "HTTP request failed with status 400: Bitget API Error: [40034] Parameter error");
}

TEST_F(BitgetDispatch, BoxedRequestsTakeTheSameRoad) {
    // The boxed public request resolves the name and sends it exactly like `public_request`.
    auto got = http::block_on(client.public_request_boxed("get_spot_coins", {{"coin", "BTC"}}));
    ASSERT_TRUE(got.has_value()) << got.error().display();
    EXPECT_EQ(last(), "GET /api/v2/spot/public/coins?coin=BTC");
}

}  // namespace
}  // namespace vorn::exchanges::bitget
