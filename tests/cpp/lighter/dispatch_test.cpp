// Lighter's named operations on the wire, as the simulated host received
// them: the public and private dispatch, each family's rows and checks, the
// declines of the other kind of call, authorization headers, transaction
// submission and RFQs; refusals with their texts and nothing sent.

#include <gtest/gtest.h>

#include "exchanges/lighter/client.hpp"
#include "exchanges/lighter/endpoints.hpp"
#include "sim_host.hpp"

namespace vorn::exchanges::lighter {
namespace {

using test::client_on;
using test::error_of;
using test::run;
using test::SimHost;

struct Wire {
    std::string method;
    std::string target;
    bool authorized = false;
    std::string body;
};

// One call's request as received, or its error.
std::string sent(SimHost& host, const LighterClient& c, bool is_private, std::string name, Params params) {
    // Clearing the host first means that count() and last() describe only this call. A refusal
    // that still reached the host gains " (sent)". No expected text contains that suffix, so every
    // refusal row also asserts that nothing was sent.
    host.clear();
    // The same name and parameters go to either the private or the public dispatch, so one table
    // can check both sides of a name. The parameters are moved in because each row's copy is used
    // only once.
    auto r = is_private ? run(c.private_request(name, std::move(params))) : run(c.public_request(name, std::move(params)));
    // A failed call becomes "error: " plus the error's display text. Rows compare refusal wording
    // exactly, so a reworded message breaks them.
    if (!r) return "error: " + r.error().display() + (host.count() ? " (sent)" : "");
    // Only the last request received is rendered. A call that first fetches a nonce therefore
    // shows only its final request here.
    auto got = host.last();
    std::string out = got.method + " " + got.target;
    // Only the presence of an authorization header is recorded, as " [auth]". Its value is never
    // compared.
    if (got.headers.contains("authorization")) out += " [auth]";
    // The body follows after a space and is left out when empty. A GET row reads just "GET
    // target", with the query in the target.
    if (!got.body.empty()) out += " " + got.body;
    return out;
}

// The public dispatch is driven over a table of rows, each naming its client, operation,
// parameters and the exact wire line or error expected.
TEST(LighterDispatch, PublicOperations) {
    SimHost host;
    auto c = client_on(host);
    // The client has a 5-second timeout, points at the simulated host and has empty credentials.
    // The leading * assumes construction succeeds. Rows using it show what a public call does with
    // no account or key to fall back on.
    auto bare = *LighterClient::with_base_url_credentials_and_chain_id(std::chrono::seconds(5), host.base_url(), 304, {});
    // Each row holds a pointer to its client, so the credential-free and credentialed clients can
    // share one table.
    struct Case {
        const LighterClient* client;
        std::string name;
        Params params;
        std::string want;
    };
    // Trailing underscores are stripped on the wire, so from_ becomes from and type_ becomes type.
    // A space encodes as '+'. An empty cursor or a whitespace-only authorization counts as
    // missing. A numeric product_symbol "7" is sent as market_id=7, placed after the caller's
    // filter, while "ETH-USD" needs a product table. The deposit amount "1e-9" passes, but "inf"
    // is refused as not positive.
    const Case cases[] = {
        {&bare, "get_status", {}, "GET /"},
        {&bare, "get_info", {}, "GET /info"},
        {&bare, "get_info", {{"x", "1"}}, "error: unsupported Lighter parameter: x"},
        {&bare, "get_order_book_details", {}, "GET /api/v1/orderBookDetails"},
        {&bare, "get_order_books", {{"product_symbol", "7"}, {"filter", "perp"}}, "GET /api/v1/orderBooks?filter=perp&market_id=7"},
        {&bare, "get_order_books", {{"product_symbol", "ETH-USD"}}, "error: Lighter product_symbol requires a product table."},
        {&bare, "get_candles", {{"market_id", "1"}, {"product_symbol", "1"}},
         "error: Lighter accepts either market_id or product_symbol, not both"},
        {&bare, "get_candles", {{"resolution", "1h"}}, "error: missing required parameter: market_id or product_symbol"},
        {&bare, "get_candles", {{"market_id", "1"}, {"resolution", "1h"}, {"start_timestamp", "5000000000001"}, {"end_timestamp", "1"}, {"count_back", "1"}},
         "error: Lighter parameter start_timestamp must be between 0 and 5000000000000"},
        {&bare, "get_candles", {{"market_id", "1"}, {"resolution", "1h"}, {"start_timestamp", "6"}, {"end_timestamp", "5"}, {"count_back", "1"}},
         "error: Lighter start_timestamp must not be greater than end_timestamp"},
        {&bare, "get_candles", {{"market_id", "1"}, {"resolution", "1h"}, {"start_timestamp", "5000000000000"}, {"end_timestamp", "5000000000000"}, {"count_back", "1"}, {"set_timestamp_to_end", ""}},
         "error: invalid boolean parameter: set_timestamp_to_end"},
        {&bare, "get_fundings", {{"market_id", "1"}, {"resolution", "4h"}}, "error: invalid Lighter resolution: 4h; expected one of 1h, 1d"},
        {&bare, "get_order_book_orders", {{"market_id", "1"}, {"limit", "250"}}, "GET /api/v1/orderBookOrders?market_id=1&limit=250"},
        {&bare, "get_recent_trades", {{"market_id", "1"}, {"limit", "250"}}, "error: Lighter parameter limit must be between 1 and 100"},
        {&bare, "get_recent_trades", {{"market_id", "1"}, {"limit", "5"}, {"limit", "5"}}, "error: duplicate Lighter parameter: limit"},
        {&bare, "get_market_price_charts", {{"market_ids", "1"}, {"market_ids", "2"}, {"market_ids", "32767"}},
         "GET /api/v1/marketPriceCharts?market_ids=1&market_ids=2&market_ids=32767"},
        {&bare, "get_market_price_charts", {{"market_ids", "-1"}}, "error: Lighter market_ids must be non-negative 16-bit integers"},
        {&bare, "get_trades", {{"sort_by", "timestamp"}, {"limit", "10"}, {"from_", "3"}, {"type_", "trade"}, {"cursor", ""}},
         "error: missing required parameter: cursor"},
        {&bare, "get_trades", {{"sort_by", "timestamp"}, {"limit", "10"}, {"from_", "3"}, {"type_", "trade"}},
         "GET /api/v1/trades?sort_by=timestamp&limit=10&from=3&type=trade"},
        {&c, "get_trades", {{"sort_by", "timestamp"}, {"limit", "10"}}, "GET /api/v1/trades?sort_by=timestamp&limit=10 [auth]"},
        {&bare, "get_tokens", {{"account_index", "5"}, {"authorization", " "}}, "error: missing required parameter: authorization"},
        {&bare, "get_tokens", {{"account_index", "5"}, {"authorization", "tok"}}, "GET /api/v1/tokens?account_index=5 [auth]"},
        {&bare, "get_api_keys", {{"account_index", "5"}, {"api_key_index", "255"}}, "GET /api/v1/apikeys?account_index=5&api_key_index=255"},
        {&bare, "get_api_keys", {{"account_index", "5"}, {"api_key_index", "256"}}, "error: Lighter parameter api_key_index must be between 0 and 255"},
        {&bare, "get_pnl", {{"by", "l1_address"}}, "error: invalid Lighter by: l1_address; expected one of index"},
        {&bare, "get_transaction", {{"by", "hash"}, {"value", "a b"}}, "GET /api/v1/tx?by=hash&value=a+b"},
        {&bare, "get_latest_deposit", {{"l1_address", "0xab"}}, "GET /api/v1/deposit/latest?l1_address=0xab"},
        {&bare, "create_deposit_intent_address", {{"chain_id", "1"}, {"from_addr", "0xab"}, {"amount", "1e-9"}},
         "POST /api/v1/createIntentAddress chain_id=1&from_addr=0xab&amount=1e-9"},
        {&bare, "create_deposit_intent_address", {{"chain_id", "1"}, {"from_addr", "0xab"}, {"amount", "inf"}},
         "error: Lighter deposit amount must be positive"},
        {&bare, "get_pnl_leaderboard", {{"time_window", "7d"}, {"sort_by", "pnl"}, {"sort_dir", "asc"}, {"limit", "100"}, {"offset", "100001"}},
         "error: Lighter parameter offset must be between 0 and 100000"},
        {&bare, "get_pnl_leaderboard", {{"time_window", "7d"}, {"sort_by", "pnl"}, {"sort_dir", "asc"}, {"limit", "100"}, {"offset", "100000"}},
         "GET /api/v1/pnlLeaderboard?time_window=7d&sort_by=pnl&sort_dir=asc&limit=100&offset=100000"},
        // Names served to private calls only, or not at all.
        {&c, "create_read_only_token", {{"bogus", "1"}}, "error: unsupported Lighter public method: create_read_only_token"},
        {&c, "submit_lit_lease", {}, "error: unsupported Lighter public method: submit_lit_lease"},
        {&c, "export_historical_trades", {{"date", "x"}}, "error: missing required parameter: l1_address"},
        {&c, "export_historical_trades", {{"date", "x"}, {"l1_address", "y"}}, "error: unsupported Lighter public method: export_historical_trades"},
        {&c, "create_order", {}, "error: unsupported Lighter public method: create_order"},
        {&c, "nope", {}, "error: unsupported Lighter public method: nope"},
    };
    // Each row runs as a public call. Streaming the name labels any mismatch with the row that
    // produced it, since several rows share a name.
    for (const auto& k : cases) EXPECT_EQ(sent(host, *k.client, false, k.name, k.params), k.want) << k.name;
}

// The explorer operations run against a client whose explorer base sits under /api on the
// simulated host. The same client is then used for private calls that decline or serve these
// names.
TEST(LighterDispatch, ExplorerOperations) {
    SimHost host;
    auto on_host = client_on(host);
    // The explorer base is the host's base URL plus "/api", so explorer targets below read
    // /api/logs, /api/blocks and so on. on_host keeps no explorer base and is used later for the
    // unconfigured-network case.
    auto c = *LighterClient::with_explorer_base_url(on_host, host.base_url() + "/api");
    // The hash fills a path segment. The space becomes '+' and the slash becomes %2F, so "a b/c"
    // stays one segment instead of adding a path level.
    EXPECT_EQ(sent(host, c, false, "get_explorer_log", {{"hash", "a b/c"}}), "GET /api/logs/a+b%2Fc");
    // blockId must parse as an integer, yet the text is sent as given: "007" is not reduced to 7.
    EXPECT_EQ(sent(host, c, false, "get_explorer_block", {{"blockId", "007"}}), "GET /api/blocks/007");
    EXPECT_EQ(sent(host, c, false, "get_explorer_block", {{"blockId", "x"}}),
              "error: invalid integer parameter blockId: invalid digit found in string");
    // The JSON array in pub_data_type is expanded into one repeated query key per element, in
    // array order. limit and offset follow it.
    EXPECT_EQ(sent(host, c, false, "get_explorer_account_logs",
                   {{"param", "5"}, {"pub_data_type", R"(["Trade","Withdraw"])"}, {"limit", "10"}, {"offset", "0"}}),
              "GET /api/accounts/5/logs?pub_data_type=Trade&pub_data_type=Withdraw&limit=10&offset=0");
    // A bare string is refused even though it names a valid type; only a JSON string array is
    // accepted.
    EXPECT_EQ(sent(host, c, false, "get_explorer_account_logs", {{"param", "5"}, {"pub_data_type", "Trade"}}),
              "error: pub_data_type must be a JSON string array");
    // The lowercase "trade" is refused while "Trade" passes above, so the type names are matched
    // case-sensitively.
    EXPECT_EQ(sent(host, c, false, "get_explorer_account_logs", {{"param", "5"}, {"pub_data_type", R"(["trade"])"}}),
              "error: invalid pub_data_type");
    // An offset without a limit is refused: limit is required here, not defaulted.
    EXPECT_EQ(sent(host, c, false, "get_explorer_account_logs", {{"param", "5"}, {"offset", "0"}}),
              "error: missing required parameter: limit");
    EXPECT_EQ(sent(host, c, false, "get_explorer_market_logs", {{"symbol", "ETH"}}), "GET /api/markets/ETH/logs");
    // Unknown parameters are refused for explorer names just as for the main API.
    EXPECT_EQ(sent(host, c, false, "get_explorer_blocks", {{"x", "1"}}), "error: unsupported Lighter parameter: x");
    // On a network without an explorer, after the checks.
    EXPECT_EQ(sent(host, on_host, false, "get_explorer_blocks", {}),
              "error: explorer_base_url must be configured for this network; no documented default is available");
    // Private calls decline the explorer's public operations after their checks.
    EXPECT_EQ(sent(host, c, true, "get_explorer_markets", {}), "error: unsupported Lighter private method: get_explorer_markets");
    // get_explorer_markets has no required parameter to miss, so its decline appears at once. Here
    // the missing hash is reported instead of the decline.
    EXPECT_EQ(sent(host, c, true, "get_explorer_log", {}), "error: missing required parameter: hash");
    // export_historical_trades, refused by the public dispatch in the previous test, is served
    // privately with an authorization header. Its date passes through unchanged.
    EXPECT_EQ(sent(host, c, true, "export_historical_trades", {{"l1_address", "0xab"}, {"date", "2026-01-01"}}),
              "GET /api/v1/export/historicalTrades?l1_address=0xab&date=2026-01-01 [auth]");
    // The reverse also holds: get_transaction, served publicly, is declined by the private
    // dispatch.
    EXPECT_EQ(sent(host, c, true, "get_transaction", {{"by", "hash"}, {"value", "v"}}),
              "error: unsupported Lighter private method: get_transaction");
}

// The private dispatch is driven over three clients: full credentials, credentials without a
// private key, and none at all.
TEST(LighterDispatch, PrivateOperations) {
    SimHost host;
    auto c = client_on(host);
    // no_key puts the same account 5 and key index 3 on the wire as c, but its third field is
    // empty. Signed-header rows then fail with the api_private_key error, while optional-header
    // rows go out without [auth].
    auto no_key = client_on(host, {5, 3, std::nullopt});
    auto bare = *LighterClient::with_base_url_credentials_and_chain_id(std::chrono::seconds(5), host.base_url(), 304, {});
    struct Case {
        const LighterClient* client;
        std::string name;
        Params params;
        std::string want;
    };
    // Builds "1,2,...,20", exactly twenty values: the most client_order_indexes accepts. Appending
    // ",21" gives twenty-one and is refused.
    std::string twenty = "1";
    for (int i = 2; i <= 20; ++i) twenty += "," + std::to_string(i);
    // account_index defaults to the credentials' 5 and an explicit value overrides it. Caller
    // parameters come first in the query, with the defaulted account_index appended, except for
    // nextNonce. A caller "auth" goes in the query and suppresses the header. get_partner_stats
    // sends no header and refuses authorization. api_key_index tops out at 254 here, against 255
    // in the public get_api_keys. The referral limit reaches 300, and the two side lists are
    // worded in different orders.
    const Case cases[] = {
        {&c, "get_account_limits", {}, "GET /api/v1/accountLimits?account_index=5 [auth]"},
        {&c, "get_account_limits", {{"account_index", "7"}}, "GET /api/v1/accountLimits?account_index=7 [auth]"},
        {&bare, "get_account_limits", {{"account_index", "5"}, {"authorization", "tok"}}, "GET /api/v1/accountLimits?account_index=5 [auth]"},
        {&bare, "get_account_limits", {{"account_index", "5"}}, "error: Lighter private requests require account_index."},
        {&bare, "get_account_limits", {}, "error: Lighter private requests require account_index."},
        {&c, "get_account_limits", {{"cursor", "x"}}, "error: unsupported Lighter parameter: cursor"},
        {&c, "get_account_limits", {{"account_index", "1"}, {"account_index", "2"}}, "error: duplicate Lighter parameter: account_index"},
        {&c, "get_account_limits", {{"authorization", "\t"}}, "error: missing required parameter: authorization"},
        {&no_key, "get_account_limits", {}, "error: Lighter private requests require api_private_key."},
        {&c, "get_leases", {{"auth", "q"}}, "GET /api/v1/leases?auth=q&account_index=5"},
        {&c, "get_leases", {}, "GET /api/v1/leases?account_index=5 [auth]"},
        {&no_key, "get_leases", {}, "GET /api/v1/leases?account_index=5"},
        {&c, "get_partner_stats", {{"authorization", "x"}}, "error: unsupported Lighter parameter: authorization"},
        {&c, "get_partner_stats", {}, "GET /api/v1/partnerStats?account_index=5"},
        {&c, "get_next_nonce", {}, "GET /api/v1/nextNonce?account_index=5&api_key_index=3"},
        {&c, "get_next_nonce", {{"api_key_index", "2"}, {"account_index", "9"}}, "GET /api/v1/nextNonce?account_index=9&api_key_index=2"},
        {&c, "get_next_nonce", {{"api_key_index", "255"}}, "error: Lighter parameter api_key_index must be between 0 and 254"},
        {&bare, "get_next_nonce", {{"account_index", "1"}}, "error: Lighter private requests require api_key_index."},
        {&c, "get_account_orders", {{"client_order_indexes", twenty}}, "GET /api/v1/accountOrders?client_order_indexes=" + std::string("1%2C2%2C3%2C4%2C5%2C6%2C7%2C8%2C9%2C10%2C11%2C12%2C13%2C14%2C15%2C16%2C17%2C18%2C19%2C20") + "&account_index=5 [auth]"},
        {&c, "get_account_orders", {{"client_order_indexes", twenty + ",21"}}, "error: Lighter client_order_indexes must contain 1..=20 values"},
        {&c, "get_account_orders", {{"client_order_indexes", "1,,2"}},
         "error: invalid integer parameter client_order_indexes: cannot parse integer from empty string"},
        {&c, "get_transfer_history", {{"type_", "all"}, {"type_", "L2Transfer"}}, "GET /api/v1/transfer/history?type=all&type=L2Transfer&account_index=5 [auth]"},
        {&c, "get_transfer_history", {{"type_", "l2transfer"}},
         "error: invalid Lighter type_: l2transfer; expected one of all, L2Transfer, L2MintShares, L2BurnShares, L2StakeAssets, L2UnstakeAssets"},
        {&no_key, "get_transfer_history", {}, "GET /api/v1/transfer/history?account_index=5"},
        {&c, "get_export", {}, "error: missing required parameter: type_"},
        {&c, "get_export", {{"type_", "trade"}, {"start_timestamp", "1735689599999"}},
         "error: Lighter parameter start_timestamp must be between 1735689600000 and 1830297600000"},
        {&c, "get_export", {{"type_", "trade"}, {"start_timestamp", "1735689600001"}, {"end_timestamp", "1735689600000"}},
         "error: Lighter start_timestamp must not be greater than end_timestamp"},
        {&c, "get_export", {{"type_", "funding"}, {"side", "both"}}, "error: invalid Lighter side: both; expected one of all, long, short"},
        {&c, "get_position_funding", {{"limit", "1"}, {"side", "both"}}, "error: invalid Lighter side: both; expected one of long, short, all"},
        {&c, "get_liquidations", {}, "error: missing required parameter: limit"},
        {&c, "get_liquidations", {{"market_id", "1"}, {"product_symbol", "ETH-USD"}, {"limit", "1"}},
         "error: Lighter accepts either market_id or product_symbol, not both"},
        {&c, "get_liquidations", {{"product_symbol", "7"}, {"limit", "1"}}, "GET /api/v1/liquidations?limit=1&account_index=5&market_id=7 [auth]"},
        {&c, "get_referral_user_referrals", {{"l1_address", "0xab"}, {"limit", "300"}}, "GET /api/v1/referral/userReferrals?l1_address=0xab&limit=300 [auth]"},
        {&c, "get_referral_user_referrals", {{"l1_address", "0xab"}, {"limit", "301"}}, "error: Lighter parameter limit must be between 1 and 300"},
        {&c, "get_order_books", {}, "error: unsupported Lighter private method: get_order_books"},
        {&c, "nope", {}, "error: unsupported Lighter private method: nope"},
        // Account, lease and field-schema endpoints.
        {&bare, "create_read_only_token", {{"name", "n"}, {"account_index", "5"}, {"expiry", "1"}, {"sub_account_access", "true"}},
         "error: Lighter private requests require account_index."},
        {&c, "create_read_only_token", {{"name", "n"}, {"account_index", "5"}, {"expiry", "-1"}, {"sub_account_access", "true"}},
         "error: invalid integer parameter expiry: invalid digit found in string"},
        {&c, "create_read_only_token", {{"name", "n"}, {"account_index", "5"}, {"expiry", "1"}, {"sub_account_access", "yes"}},
         "error: invalid Lighter sub_account_access: yes; expected one of true, false"},
        {&c, "set_maker_only_api_keys", {{"account_index", "5"}, {"api_key_indexes", "[0,254]"}},
         "POST /api/v1/setMakerOnlyApiKeys [auth] account_index=5&api_key_indexes=%5B0%2C254%5D"},
        {&c, "set_maker_only_api_keys", {{"account_index", "5"}, {"api_key_indexes", "[1,1]"}}, "error: API key indexes must be distinct and within 0..254"},
        {&c, "set_maker_only_api_keys", {{"account_index", "5"}, {"api_key_indexes", "[255]"}}, "error: API key indexes must be distinct and within 0..254"},
        {&c, "set_maker_only_api_keys", {{"account_index", "5"}, {"api_key_indexes", "1"}}, "error: api_key_indexes must be a JSON integer array"},
        {&c, "set_maker_only_api_keys", {{"account_index", "281474976710655"}, {"api_key_indexes", "[]"}},
         "error: Lighter parameter account_index must be between 0 and 281474976710654"},
        {&c, "submit_lit_lease", {{"tx_info", R"({"Sig":"x"})"}, {"lease_amount", "000"}, {"duration_days", "1"}},
         "error: lease_amount must be positive integer raw units"},
        {&c, "submit_lit_lease", {{"tx_info", R"({"Sig":""})"}, {"lease_amount", "1"}, {"duration_days", "1"}}, "error: tx_info must contain Sig"},
        {&c, "submit_lit_lease", {{"tx_info", R"({"Sig":"x"})"}, {"lease_amount", "01"}, {"duration_days", "0"}},
         "error: Lighter parameter duration_days must be between 1 and 18446744073709551615"},
        {&c, "update_referral_kickback", {{"account_index", "5"}, {"kickback_percentage", "100.5"}}, "error: Lighter: percentage must be within 0..100"},
        {&c, "update_referral_kickback", {{"account_index", "5"}, {"kickback_percentage", "100"}},
         "POST /api/v1/referral/kickback/update [auth] account_index=5&kickback_percentage=100"},
        {&c, "respond_to_rfq", {{"rfq_id", "1"}, {"status", "ACKNOWLEDGED"}}, "error: Lighter: invalid status"},
        {&c, "respond_to_rfq", {{"status", "acknowledged"}}, "error: Lighter: rfq_id is required"},
        {&c, "use_referral_code", {{"l1_address", std::string(40, 'a')}, {"referral_code", "r"}}, "error: Lighter: address must contain 20 hex bytes"},
        {&c, "submit_fast_withdrawal", {{"tx_info", R"({"Sig":"x"})"}, {"to_address", "0x" + std::string(40, 'a')}},
         "error: Lighter: fast withdrawal requires L1Sig"},
        {&c, "get_referral_stats", {{"l1_address", "0x" + std::string(40, 'A')}, {"auth", "q"}},
         "GET /api/v1/referral/stats?l1_address=0x" + std::string(40, 'A') + "&auth=q [auth]"},
        {&c, "get_referral_stats", {{"l1_address", "0x" + std::string(40, 'A')}, {"bogus", "q"}}, "error: unsupported Lighter parameter: bogus"},
    };
    // Each row runs as a private call, labelled by name as in the public test.
    for (const auto& k : cases) EXPECT_EQ(sent(host, *k.client, true, k.name, k.params), k.want) << k.name;
}

// Covers signed transactions and their nonce fetch, raw submissions, RFQs, and how a rejected
// submission is reported.
TEST(LighterDispatch, TradingAndSubmission) {
    SimHost host;
    auto c = client_on(host);
    auto bare = *LighterClient::with_base_url_credentials_and_chain_id(std::chrono::seconds(5), host.base_url(), 304, {});
    // Clearing first lets received() below hold exactly this call's requests.
    host.clear();
    // price_protection is given as "1" here. The body check below shows it normalized to "true" on
    // the wire.
    auto r = run(c.private_request("cancel_order", {{"market_index", "0"}, {"order_index", "1"}, {"price_protection", "1"}}));
    ASSERT_TRUE(r) << r.error().display();
    auto got = host.received();
    ASSERT_EQ(got.size(), 2u);  // the nonce, then the transaction
    // With no nonce given, the client first asks for one, using the credentials' account 5 and key
    // index 3.
    EXPECT_EQ(got[0].target, "/api/v1/nextNonce?account_index=5&api_key_index=3");
    EXPECT_EQ(got[1].method, "POST");
    EXPECT_EQ(got[1].target, "/api/v1/sendTx");
    // The transaction goes as a form-encoded body, not JSON.
    EXPECT_EQ(got[1].headers.at("content-type"), "application/x-www-form-urlencoded");
    // tx_info is URL-encoded JSON whose first field is AccountIndex, filled from the credentials'
    // account 5.
    EXPECT_TRUE(got[1].body.starts_with("tx_type=15&tx_info=%7B%22AccountIndex%22%3A5%2C"));
    EXPECT_TRUE(got[1].body.ends_with("&price_protection=true"));
    // The host's JSON reply is returned as the call's data.
    EXPECT_EQ(r->data.dump(), R"({"code":200,"tx_hash":"ab"})");

    // Here a nonce is supplied and price_protection is omitted.
    const std::string without = sent(host, c, true, "cancel_order", {{"market_index", "0"}, {"order_index", "1"}, {"nonce", "3"}});
    // When omitted, price_protection is left out of the body entirely rather than sent as false.
    EXPECT_EQ(without.find("price_protection"), std::string::npos);
    EXPECT_TRUE(without.starts_with("POST /api/v1/sendTx tx_type=15&tx_info="));
    struct Case {
        const LighterClient* client;
        std::string name;
        Params params;
        std::string want;
    };
    // withdraw_l2 refuses price_protection. cancel_order rejects "yes" though it took "1". send_tx
    // passes tx_type 255, non-JSON tx_info and "True" through as written, with no boolean
    // normalization, and refuses nonce. A missing market_index is reported before any amount
    // check. "1e3" is refused as not plain decimal, although the deposit intent took "1e-9".
    const Case cases[] = {
        {&c, "withdraw_l2", {{"price_protection", "true"}}, "error: unsupported Lighter parameter: price_protection"},
        {&c, "cancel_order", {{"market_index", "0"}, {"order_index", "1"}, {"nonce", "3"}, {"price_protection", "yes"}},
         "error: invalid boolean parameter: price_protection"},
        {&c, "send_tx", {{"tx_type", "256"}, {"tx_info", "{}"}}, "error: Lighter parameter tx_type must be between 0 and 255"},
        {&c, "send_tx", {{"tx_type", "255"}, {"tx_info", "not json"}, {"price_protection", "True"}},
         "POST /api/v1/sendTx tx_type=255&tx_info=not+json&price_protection=True"},
        {&c, "send_tx", {{"tx_type", "0"}, {"tx_info", "{}"}, {"nonce", "1"}}, "error: unsupported Lighter parameter: nonce"},
        {&c, "send_tx_batch", {{"tx_types", "[]"}, {"tx_infos", "[]"}}, "POST /api/v1/sendTxBatch tx_types=%5B%5D&tx_infos=%5B%5D"},
        {&c, "get_rfq", {{"rfq_id", "1"}, {"authorization", "  "}}, "error: missing required parameter: authorization"},
        {&c, "get_rfq", {{"rfq_id", "7"}}, "GET /api/v1/rfq/get?rfq_id=7 [auth]"},
        {&c, "list_rfqs", {}, "GET /api/v1/rfq/list [auth]"},
        {&bare, "list_rfqs", {}, "error: Lighter private requests require account_index."},
        {&c, "create_rfq", {{"market_index", "1"}, {"direction", "0"}}, "error: Lighter RFQ requires base_amount or quote_amount"},
        {&c, "create_rfq", {{"direction", "0"}}, "error: missing required parameter: market_index"},
        {&c, "create_rfq", {{"market_index", "1"}, {"direction", "0"}, {"base_amount", "0"}}, "error: Lighter RFQ base_amount must be positive"},
        // The input contract: amounts are plain decimals.
        {&c, "create_rfq", {{"market_index", "1"}, {"direction", "0"}, {"base_amount", "1e3"}},
         "error: base_amount requires a plain decimal string"},
        {&c, "create_rfq", {{"market_index", "1"}, {"direction", "0"}, {"base_amount", "1"}, {"quote_amount", "0.0"}},
         "error: Lighter RFQ quote_amount must be positive"},
        {&c, "create_rfq", {{"market_index", "1"}, {"direction", "0"}, {"quote_amount", "2.5"}},
         "POST /api/v1/rfq/create [auth] market_index=1&direction=0&quote_amount=2.5"},
        {&c, "update_rfq", {{"rfq_id", "1"}, {"status", "done"}}, "POST /api/v1/rfq/update [auth] rfq_id=1&status=done"},
    };
    // Each row runs privately, labelled by name.
    for (const auto& k : cases) EXPECT_EQ(sent(host, *k.client, true, k.name, k.params), k.want) << k.name;
    // A rejected submission is returned; the next call asks for a nonce again.
    host.clear();
    // Two answers are queued in order: a nonce reply, then a rejection of the transaction it leads
    // to.
    host.answer(200, R"({"code":200,"nonce":8})");
    host.answer(400, R"({"code":21120,"message":"invalid signature"})");
    // This call consumes both queued answers: the nonce fetch succeeds with 8, and the submission
    // gets the 400.
    auto rejected = run(c.private_request("cancel_order", {{"market_index", "0"}, {"order_index", "1"}}));
    // The failure carries the HTTP status and the host's body verbatim, so the exchange's code and
    // message reach the caller.
    EXPECT_EQ(error_of(rejected), "HTTP request failed with status 400: {\"code\":21120,\"message\":\"invalid signature\"}");
    EXPECT_TRUE(run(c.private_request("cancel_order", {{"market_index", "0"}, {"order_index", "1"}})));
    // Two requests for the rejected call and two for the next one make four. A client that reused
    // a remembered nonce on the second call would stop at three.
    EXPECT_EQ(host.count(), 4u);
}

// Every row of every endpoint table is checked with empty parameters against the credentialed
// client.
TEST(LighterDispatch, EveryRowCheckIsKnown) {
    SimHost host;
    auto c = client_on(host);
    // The eight table prefixes cover the public, explorer, transaction, deposit, account, lease,
    // trade and private families.
    for (std::string_view prefix : {"public_", "explorer", "transactions", "deposits", "account", "leases", "trade", "private"}) {
        for (const auto& row : endpoints::table(prefix).rows()) {
            // Empty parameters make rows with required inputs fail. Those failures are expected;
            // only their kind is constrained.
            auto status = endpoints::check(c, row, {});
            // A failing check must report a Message error. Any other kind fails the test, with the
            // row name and error text shown.
            if (!status) EXPECT_EQ(status.error().kind(), VornError::Kind::Message) << row.name << ": " << status.error().display();
        }
    }
}

}  // namespace
}  // namespace vorn::exchanges::lighter
