// The public and private name indexes: every table row and every family name
// is found, each by the handler of its table or family; a representative of
// each reaches its handler; and every row can be served (its host, check and
// path are ones the client knows).

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "exchanges/binance/client.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "sim_hosts.hpp"

using namespace vorn;
using namespace vorn::exchanges::binance;
using exchange::table::Auth;
using exchange::table::Row;
using Handler = BinanceClient::Index::Handler;

namespace {

bool served_publicly(const Row& row) { return row.auth == Auth::Public || (row.auth == Auth::Key && row.flag("public")); }

// The handler that serves the rows of each table file.
Handler handler_of(const Row& row) {
    const std::string_view file = row.file;
    const bool pub = served_publicly(row);
    if (file.starts_with("endpoints_")) return &BinanceClient::table_request;
    if (file.starts_with("request_tables_")) return &BinanceClient::catalog_request;
    if (file.starts_with("field_schemas_")) return &BinanceClient::field_schema_request;
    static const std::map<std::string_view, std::pair<Handler, Handler>> kFamilies = {
        // file: (public handler, private handler)
        {"routes_account", {nullptr, &BinanceClient::account_request}},
        {"routes_batch", {nullptr, &BinanceClient::batch_request}},
        {"routes_coin_futures", {&BinanceClient::coin_futures_public_request, &BinanceClient::coin_futures_request}},
        {"routes_convert", {&BinanceClient::convert_public_request, &BinanceClient::convert_request}},
        {"routes_equity", {&BinanceClient::equity_public_request, &BinanceClient::equity_request}},
        {"routes_loans", {nullptr, &BinanceClient::earn_request}},
        {"routes_margin", {nullptr, &BinanceClient::margin_request}},
        {"routes_market", {&BinanceClient::market_request, nullptr}},
        {"routes_options", {&BinanceClient::options_public_request, &BinanceClient::options_request}},
        {"routes_portfolio_margin", {nullptr, &BinanceClient::portfolio_margin_request}},
        {"routes_simple_earn", {nullptr, &BinanceClient::earn_request}},
        {"routes_staking", {nullptr, &BinanceClient::earn_request}},
        {"routes_subaccount", {nullptr, &BinanceClient::subaccount_request}},
        {"routes_trading_controls", {nullptr, &BinanceClient::trading_controls_request}},
    };
    auto it = kFamilies.find(file);
    if (it == kFamilies.end()) return nullptr;
    return pub ? it->second.first : it->second.second;
}

std::vector<const exchange::table::Table*> all_tables() {
    return {&schema_requests::endpoints::ENDPOINTS(), &schema_requests::request_tables::schemas(),
            &schema_requests::field_schemas::schemas(), &family_routes()};
}

}  // namespace

TEST(BinanceNameIndex, FindsEveryRowWithItsTablesHandler) {
    std::size_t rows = 0;
    for (const auto* table : all_tables()) {
        for (const auto& row : table->rows()) {
            ++rows;
            const auto& index = served_publicly(row) ? BinanceClient::public_index() : BinanceClient::private_index();
            const auto* entry = index.find(row.name);
            ASSERT_NE(entry, nullptr) << row.file << " " << row.name;
            // No row of one dispatcher shadows another of the same name.
            EXPECT_EQ(entry->row, &row) << row.file << " " << row.name;
            const Handler expected = handler_of(row);
            ASSERT_NE(expected, nullptr) << row.file << " " << row.name << ": a table without a handler";
            EXPECT_EQ(entry->handler, expected) << row.file << " " << row.name;
            // Every row names a host the client has a base URL for.
            EXPECT_TRUE(row.host == "alpha" || row_market(row)) << row.file << " " << row.name << " " << row.host;
        }
    }
    // The names served by code rather than a row: those whose request
    // depends on the product symbol's market or a market type.
    const std::set<std::string_view> public_code = {"get_klines", "get_server_time"};
    const std::set<std::string_view> private_code = {
        "get_spot_fee_rates", "get_futures_fee_rates", "get_account_balance", "get_income_history",
        "get_futures_account_info", "get_wallet_balance", "get_funding_wallet", "create_universal_transfer",
        "get_universal_transfer_history", "create_futures_listen_key", "keep_alive_futures_listen_key",
        "close_futures_listen_key", "place_order", "test_order", "place_limit_order", "place_limit_buy_order",
        "place_limit_sell_order", "place_market_order", "place_market_buy_order", "place_market_sell_order",
        "place_post_only_limit_order", "place_post_only_limit_buy_order", "place_post_only_limit_sell_order",
        "get_order", "cancel_order", "get_open_orders", "get_all_open_orders", "cancel_all_open_orders",
        "get_all_orders", "get_future_all_order", "get_account_trades", "set_leverage", "get_future_position",
        "place_futures_algo_order", "get_futures_algo_order", "cancel_futures_algo_order",
        "get_all_futures_algo_orders", "get_all_open_futures_algo_orders", "cancel_all_open_futures_algo_orders"};
    for (const auto& [index, code] : {std::pair{&BinanceClient::public_index(), &public_code},
                                      std::pair{&BinanceClient::private_index(), &private_code}}) {
        std::set<std::string_view> without_row;
        for (auto name : index->names()) {
            if (!index->find(name)->row) without_row.insert(name);
        }
        EXPECT_EQ(without_row, *code);
    }
    // Every name the dispatchers served before their sources became tables.
    EXPECT_EQ(BinanceClient::public_index().size(), 116u);
    EXPECT_EQ(BinanceClient::private_index().size(), 632u);
    EXPECT_EQ(rows + public_code.size() + private_code.size(), 116u + 632u);
}

TEST(BinanceNameIndex, ServesEveryOperationOfTheInputContracts) {
    const auto* ops = exchanges::input_contracts::CATALOG().get("exchanges");
    ASSERT_NE(ops, nullptr);
    ops = ops->get("binance");
    ASSERT_NE(ops, nullptr);
    // Names the catalogue describes that no Binance dispatcher serves.
    const std::set<std::string> unserved = {"borrow_margin_asset", "encode_batch_orders", "repay_margin_asset"};
    std::size_t served = 0;
    const auto& object = ops->as_object();
    for (std::size_t i = 0; i < object.size(); ++i) {
        const std::string& name = object.key(i);
        const bool found =
            BinanceClient::public_index().find(name) != nullptr || BinanceClient::private_index().find(name) != nullptr;
        EXPECT_EQ(found, !unserved.contains(name)) << name;
        served += found ? 1 : 0;
    }
    EXPECT_EQ(served, object.size() - unserved.size());
}

TEST(BinanceNameIndex, RepresentativesReachTheirHandlers) {
    struct Case {
        bool is_public;
        const char* name;
        Handler handler;
        const char* file;  // the row's table file; empty for a name without a row
    };
    const Case cases[] = {
        {true, "alpha_ticker", &BinanceClient::catalog_request, "request_tables_01"},
        {true, "get_spot_24h_ticker", &BinanceClient::table_request, "endpoints_10"},
        {true, "get_coin_futures_klines", &BinanceClient::coin_futures_public_request, "routes_coin_futures"},
        {true, "get_convert_pairs", &BinanceClient::convert_public_request, "routes_convert"},
        {true, "get_equity_quote", &BinanceClient::equity_public_request, "routes_equity"},
        {true, "get_options_ticker", &BinanceClient::options_public_request, "routes_options"},
        {true, "get_futures_open_interest_history", &BinanceClient::market_request, "routes_market"},
        {true, "get_klines", &BinanceClient::market_request, ""},
        {true, "get_server_time", &BinanceClient::market_request, ""},
        {false, "get_c2c_trade_history", &BinanceClient::catalog_request, "request_tables_02"},
        {false, "create_options_block_order", &BinanceClient::field_schema_request, "field_schemas_01"},
        {false, "get_pm_margin_loan_records", &BinanceClient::table_request, "endpoints_08"},
        {false, "create_margin_listen_key", &BinanceClient::table_request, "endpoints_09"},
        {false, "place_futures_batch_orders", &BinanceClient::batch_request, "routes_batch"},
        {false, "cancel_replace_spot_order", &BinanceClient::trading_controls_request, "routes_trading_controls"},
        {false, "place_pm_um_order", &BinanceClient::portfolio_margin_request, "routes_portfolio_margin"},
        {false, "place_coin_futures_order", &BinanceClient::coin_futures_request, "routes_coin_futures"},
        {false, "get_convert_quote", &BinanceClient::convert_request, "routes_convert"},
        {false, "transfer_subaccount_to_master", &BinanceClient::subaccount_request, "routes_subaccount"},
        {false, "subscribe_eth_staking", &BinanceClient::earn_request, "routes_staking"},
        {false, "borrow_flexible_loan", &BinanceClient::earn_request, "routes_loans"},
        {false, "redeem_flexible_earn", &BinanceClient::earn_request, "routes_simple_earn"},
        {false, "place_equity_order", &BinanceClient::equity_request, "routes_equity"},
        {false, "place_options_order", &BinanceClient::options_request, "routes_options"},
        {false, "place_margin_order", &BinanceClient::margin_request, "routes_margin"},
        {false, "get_allocations", &BinanceClient::account_request, "routes_account"},
        {false, "get_spot_fee_rates", &BinanceClient::account_request, ""},
        {false, "create_futures_listen_key", &BinanceClient::account_request, ""},
        {false, "place_limit_buy_order", &BinanceClient::trade_request, ""},
        {false, "cancel_all_open_futures_algo_orders", &BinanceClient::trade_request, ""},
    };
    for (const auto& c : cases) {
        const auto& index = c.is_public ? BinanceClient::public_index() : BinanceClient::private_index();
        const auto& other = c.is_public ? BinanceClient::private_index() : BinanceClient::public_index();
        const auto* entry = index.find(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->name, c.name);
        EXPECT_EQ(entry->handler, c.handler) << c.name;
        if (std::string_view(c.file).empty()) {
            EXPECT_EQ(entry->row, nullptr) << c.name;
        } else {
            ASSERT_NE(entry->row, nullptr) << c.name;
            EXPECT_EQ(entry->row->file, c.file) << c.name;
        }
        EXPECT_EQ(other.find(c.name), nullptr) << c.name << " is served by both dispatchers";
    }
}

// Every row called with no parameters against simulated hosts: refused by a
// check, or sent to the row's own host with its method and path; never
// refused for a host, check or name the client does not know.
TEST(BinanceNameIndex, EveryRowCanBeServed) {
    vorn::test::binance_sim::SimHosts hosts("idx-secret");
    auto client = hosts.client("idx-key", "idx-secret");
    std::map<std::string_view, vorn::test::binance_sim::SimServer*> by_host = {
        {"spot", &hosts.spot},   {"equity", &hosts.spot},         {"futures", &hosts.futures},
        {"options", &hosts.options}, {"coin_futures", &hosts.coin}, {"portfolio_margin", &hosts.pm},
        {"alpha", &hosts.alpha},
    };
    const char* defects[] = {"unsupported Binance host", "unsupported Binance public method",
                             "unsupported Binance private method", "check: "};
    std::size_t sent = 0;
    for (const auto* table : all_tables()) {
        for (const auto& row : table->rows()) {
            hosts.clear();
            auto r = vorn::test::binance_sim::call(client, served_publicly(row), std::string(row.name), {});
            if (!r) {
                for (const char* defect : defects) {
                    EXPECT_EQ(r.error().text().find(defect), std::string::npos)
                        << row.file << " " << row.name << ": " << r.error().text();
                }
            }
            std::vector<vorn::test::binance_sim::SimRequest> seen;
            vorn::test::binance_sim::SimServer* where = nullptr;
            for (auto* s : hosts.all()) {
                for (auto& req : vorn::test::binance_sim::sent(*s)) {
                    seen.push_back(req);
                    where = s;
                }
            }
            if (seen.empty()) continue;
            ++sent;
            ASSERT_EQ(seen.size(), 1u) << row.name;
            EXPECT_EQ(where, by_host.at(row.host)) << row.file << " " << row.name;
            EXPECT_EQ(seen[0].method, http::method_name(row.method)) << row.name;
            EXPECT_EQ(seen[0].path, row.path) << row.name;
        }
    }
    EXPECT_GT(sent, 200u);
}
