// OKX dispatch: the two name indexes hold every operation name once, each
// with the handler of the table or family that serves it, and every family
// serves each name it registers. Nothing here is sent.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "exchanges/okx/families.hpp"

namespace vorn::exchanges::okx {
namespace {

using namespace std::chrono_literals;
using Handler = OkxIndex::Handler;
using Plan = Planned (OkxClient::*)(std::string_view, const OkxParams&) const;

const OkxClient& client() {
    static const OkxClient c = *OkxClient::with_base_url("k", "s", "p", "0", 5s, "https://example.invalid");
    return c;
}

struct Family {
    const char* what;
    std::span<const std::string_view> names;
    Plan plan;
    Handler handler;
    std::size_t count;
};

const std::vector<Family>& families() {
    static const std::vector<Family> f = {
        {"algo", algo_names(), &OkxClient::algo_plan, &OkxClient::family_request<&OkxClient::algo_plan>, 7},
        {"account", account_names(), &OkxClient::account_plan, &OkxClient::family_request<&OkxClient::account_plan>, 30},
        {"funding", asset_names(), &OkxClient::asset_plan, &OkxClient::family_request<&OkxClient::asset_plan>, 14},
        {"sub-account", subaccount_names(), &OkxClient::subaccount_plan,
         &OkxClient::family_request<&OkxClient::subaccount_plan>, 7},
        {"spread", spread_names(), &OkxClient::spread_plan, &OkxClient::family_request<&OkxClient::spread_plan>, 8},
        {"trade", trade_names(), &OkxClient::trade_plan, &OkxClient::family_request<&OkxClient::trade_plan>, 28},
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
        EXPECT_EQ(family.names.size(), family.count) << family.what;
        for (auto name : family.names) {
            const OkxEntry* entry = private_index().find(name);
            ASSERT_NE(entry, nullptr) << name;
            EXPECT_TRUE(entry->handler == family.handler) << family.what << ": " << name;
            EXPECT_EQ(entry->row, nullptr) << name;
            EXPECT_TRUE(private_names.insert(std::string(name)).second) << name;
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
    };
    const std::vector<Case> cases = {
        {"get_ticker", true, &OkxClient::endpoint_request},
        {"trading_bot_grid_min_investment", true, &OkxClient::endpoint_request},
        {"get_orderbook", true, &OkxClient::market_request},
        {"get_spread_books", true, &OkxClient::market_request},
        {"get_greeks", false, &OkxClient::endpoint_request},
        {"place_algo_order", false, &OkxClient::family_request<&OkxClient::algo_plan>},
        {"get_positions", false, &OkxClient::family_request<&OkxClient::account_plan>},
        {"funds_transfer", false, &OkxClient::family_request<&OkxClient::asset_plan>},
        {"subscribe_okusd", false, &OkxClient::finance_request},
        {"get_subaccount_list", false, &OkxClient::family_request<&OkxClient::subaccount_plan>},
        {"place_spread_order", false, &OkxClient::family_request<&OkxClient::spread_plan>},
        {"cancel_all_orders", false, &OkxClient::cancel_all_request},
        {"place_order", false, &OkxClient::family_request<&OkxClient::trade_plan>},
    };
    for (const auto& c : cases) {
        const OkxEntry* entry = (c.is_public ? public_index() : private_index()).find(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->name, c.name);
        EXPECT_TRUE(entry->handler == c.handler) << c.name;
    }
    // Names are found byte for byte.
    for (const char* name : {"Get_Ticker", "get_ticker ", "", "place_order\n"}) {
        EXPECT_EQ(public_index().find(name), nullptr) << name;
        EXPECT_EQ(private_index().find(name), nullptr) << name;
    }
}

// A family never answers "not mine" for a name it registers: with no
// parameters it plans a request or refuses them.
TEST(OkxDispatch, FamiliesServeTheNamesTheyRegister) {
    const Params none;
    for (const auto& family : families()) {
        for (auto name : family.names) {
            auto plan = (client().*family.plan)(name, OkxParams(none));
            EXPECT_TRUE(!plan.has_value() || plan->has_value()) << family.what << ": " << name;
        }
    }
}

}  // namespace
}  // namespace vorn::exchanges::okx
