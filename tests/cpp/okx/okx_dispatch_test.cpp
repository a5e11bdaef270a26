// OKX dispatch: the two name indexes hold every operation name once, each
// with the handler of the table row or family operation that serves it.
// Nothing here is sent.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "exchanges/okx/families.hpp"

namespace vorn::exchanges::okx {
namespace {

using namespace std::chrono_literals;
using Handler = OkxIndex::Handler;

struct Family {
    const char* what;
    std::span<const FamilyOp> ops;
    std::size_t count;
};

const std::vector<Family>& families() {
    static const std::vector<Family> f = {
        {"algo", algo_ops(), 7},   {"account", account_ops(), 30}, {"funding", asset_ops(), 14},
        {"sub-account", subaccount_ops(), 7}, {"spread", spread_ops(), 8}, {"trade", trade_ops(), 28},
    };
    return f;
}

TEST(OkxDispatch, IndexesHoldEveryOperationOnce) {
    std::set<std::string> public_names, private_names;
    for (const auto& row : endpoint_table().rows()) {
        const OkxEntry* entry = (row.is_public() ? public_index() : private_index()).find(row.name);
        ASSERT_NE(entry, nullptr) << row.name;
        EXPECT_EQ(entry->row, &row) << row.name;
        EXPECT_TRUE(entry->handler == &OkxClient::endpoint_request) << row.name;
        // A row of one kind is not served by the other dispatcher.
        EXPECT_EQ((row.is_public() ? private_index() : public_index()).find(row.name), nullptr) << row.name;
        (row.is_public() ? public_names : private_names).insert(std::string(row.name));
    }
    EXPECT_EQ(public_names.size(), 51u);
    EXPECT_EQ(private_names.size(), 167u);
    for (const auto& row : market_table().rows()) {
        const OkxEntry* entry = public_index().find(row.name);
        ASSERT_NE(entry, nullptr) << row.name;
        EXPECT_EQ(entry->row, &row) << row.name;
        EXPECT_TRUE(entry->handler == &OkxClient::market_request) << row.name;
        EXPECT_TRUE(public_names.insert(std::string(row.name)).second) << row.name;
    }
    EXPECT_EQ(market_table().size(), 41u);
    for (const auto& row : finance_table().rows()) {
        const OkxEntry* entry = private_index().find(row.name);
        ASSERT_NE(entry, nullptr) << row.name;
        EXPECT_EQ(entry->row, &row) << row.name;
        EXPECT_TRUE(entry->handler == &OkxClient::finance_request) << row.name;
        EXPECT_TRUE(private_names.insert(std::string(row.name)).second) << row.name;
    }
    EXPECT_EQ(finance_table().size(), 49u);
    for (const auto& family : families()) {
        EXPECT_EQ(family.ops.size(), family.count) << family.what;
        for (const auto& op : family.ops) {
            const OkxEntry* entry = private_index().find(op.name);
            ASSERT_NE(entry, nullptr) << op.name;
            EXPECT_TRUE(entry->handler == &OkxClient::family_request) << family.what << ": " << op.name;
            EXPECT_EQ(entry->op, &op) << op.name;
            EXPECT_EQ(entry->row, nullptr) << op.name;
            EXPECT_TRUE(private_names.insert(std::string(op.name)).second) << op.name;
        }
    }
    const OkxEntry* cancel_all = private_index().find("cancel_all_orders");
    ASSERT_NE(cancel_all, nullptr);
    EXPECT_TRUE(cancel_all->handler == &OkxClient::cancel_all_request);
    EXPECT_TRUE(private_names.insert("cancel_all_orders").second);
    // Nothing else: no name is held twice or by both dispatchers.
    EXPECT_EQ(public_index().size(), public_names.size());
    EXPECT_EQ(private_index().size(), private_names.size());
    EXPECT_EQ(public_names.size(), 92u);
    EXPECT_EQ(private_names.size(), 311u);
    for (const auto& name : public_names) EXPECT_FALSE(private_names.contains(name)) << name;
}

TEST(OkxDispatch, ARepresentativeOfEachFamilyReachesItsHandler) {
    struct Case {
        const char* name;
        bool is_public;
        Handler handler;
        std::span<const FamilyOp> family;  // empty: a table row or a handler of its own
    };
    const std::vector<Case> cases = {
        {"get_ticker", true, &OkxClient::endpoint_request, {}},
        {"trading_bot_grid_min_investment", true, &OkxClient::endpoint_request, {}},
        {"get_orderbook", true, &OkxClient::market_request, {}},
        {"get_spread_books", true, &OkxClient::market_request, {}},
        {"get_greeks", false, &OkxClient::endpoint_request, {}},
        {"place_algo_order", false, &OkxClient::family_request, algo_ops()},
        {"get_positions", false, &OkxClient::family_request, account_ops()},
        {"funds_transfer", false, &OkxClient::family_request, asset_ops()},
        {"subscribe_okusd", false, &OkxClient::finance_request, {}},
        {"get_subaccount_list", false, &OkxClient::family_request, subaccount_ops()},
        {"place_spread_order", false, &OkxClient::family_request, spread_ops()},
        {"cancel_all_orders", false, &OkxClient::cancel_all_request, {}},
        {"place_order", false, &OkxClient::family_request, trade_ops()},
    };
    for (const auto& c : cases) {
        const OkxEntry* entry = (c.is_public ? public_index() : private_index()).find(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->name, c.name);
        EXPECT_TRUE(entry->handler == c.handler) << c.name;
        if (c.family.empty()) {
            EXPECT_EQ(entry->op, nullptr) << c.name;
        } else {
            ASSERT_NE(entry->op, nullptr) << c.name;
            EXPECT_TRUE(entry->op >= c.family.data() && entry->op < c.family.data() + c.family.size()) << c.name;
        }
    }
    // Names are found byte for byte.
    for (const char* name : {"Get_Ticker", "get_ticker ", "", "place_order\n"}) {
        EXPECT_EQ(public_index().find(name), nullptr) << name;
        EXPECT_EQ(private_index().find(name), nullptr) << name;
    }
}

}  // namespace
}  // namespace vorn::exchanges::okx
