// Endpoint-table loading, route rows and route look-ups.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kit/schema/tables.hpp"

namespace schema = vorn::exchanges::schema;
using vorn::Params;
using vorn::http::HttpMethod;
using vorn::json::Value;

namespace {

Value J(std::string_view text) { return vorn::json::parse(text).value(); }

constexpr std::string_view kRoutes = R"([
  {"name": "get_login_challenge", "path": "/v1/auth/erc-4361/login/get_challenge", "method": "POST", "is_public": true,
   "fields": ["walletAddress", "chainId"], "required": ["walletAddress", "chainId"]},
  {"name": "put_row", "method": "HttpMethod::HttpMethod::Put", "presigned": true, "verb": "v", "instruction": "strategyCreate"},
  {"name": "lower_case", "method": "post", "is_public": "true", "fields": "notalist", "input_schema": {}},
  {"name": "delete_row", "method": "Delete"},
  {"name": "patch_row", "method": "PATCH", "path": 5},
  {"name": "withdraw", "method": "HttpMethod::Post", "fields": ["address", "blockchain", "quantity", "limit", "payload"],
   "required": ["address", "quantity"], "integers": ["limit"], "decimals": ["quantity"], "strings": ["address"]},
  {"name": "get_login_challenge", "path": "/second"}
])";

}  // namespace

TEST(RouteTables, LoadTablesConcatenatesInOrder) {
    const auto rows = schema::load_tables({R"([{"n": 1}, {"n": 2}])", R"( [{"n": 3}, {"n": 4}, {"n": 5}] )"});
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].get("n")->as_i64(), static_cast<std::int64_t>(i + 1));
    EXPECT_TRUE(schema::load_tables({}).empty());
    EXPECT_TRUE(schema::load_tables({"[]"}).empty());

    const Value names = J(R"(["a", "b"])");
    const auto views = schema::static_strings(names);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[1], "b");
}

TEST(RouteTablesDeathTest, DefectsOfTheBuildStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(schema::load_tables({"[1]", "{\"a\": 1}"}), "checked endpoint table JSON");
    EXPECT_DEATH(schema::load_tables({"[1,"}), "checked endpoint table JSON");
    const Value mixed = J(R"(["a", 1])");
    EXPECT_DEATH(schema::static_strings(mixed), "schema string");
}

TEST(RouteTables, ReadsRowsWithDefaults) {
    static schema::RouteCache cache;
    const schema::Route* r = schema::route(cache, kRoutes, "get_login_challenge");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->path, "/v1/auth/erc-4361/login/get_challenge");  // the first row of that name
    EXPECT_EQ(r->method, HttpMethod::Post);
    EXPECT_TRUE(r->is_public);
    EXPECT_FALSE(r->presigned);
    EXPECT_EQ(r->fields, (std::vector<std::string_view>{"walletAddress", "chainId"}));
    EXPECT_TRUE(r->integers.empty());

    r = schema::route(cache, kRoutes, "put_row");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->method, HttpMethod::Put);
    EXPECT_TRUE(r->presigned);
    EXPECT_EQ(r->verb, "v");
    EXPECT_EQ(r->instruction, "strategyCreate");
    EXPECT_TRUE(r->path.empty());

    r = schema::route(cache, kRoutes, "lower_case");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->method, HttpMethod::Get);
    EXPECT_FALSE(r->is_public);
    EXPECT_TRUE(r->fields.empty());

    EXPECT_EQ(schema::route(cache, kRoutes, "delete_row")->method, HttpMethod::Delete);
    EXPECT_EQ(schema::route(cache, kRoutes, "patch_row")->method, HttpMethod::Patch);
    EXPECT_TRUE(schema::route(cache, kRoutes, "patch_row")->path.empty());
    EXPECT_EQ(schema::route(cache, kRoutes, "missing"), nullptr);
    EXPECT_EQ(schema::route(cache, kRoutes, "GET_LOGIN_CHALLENGE"), nullptr);
}

TEST(RouteTables, FirstUseIsBuiltOnce) {
    static schema::RouteCache cache;
    std::vector<const schema::Route*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] { seen[i] = schema::route(cache, kRoutes, "withdraw"); });
    }
    for (auto& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (const auto* r : seen) EXPECT_EQ(r, seen[0]);
    EXPECT_EQ(cache.routes.size(), 7u);
}

TEST(RouteTables, ValidateDecodesByList) {
    static schema::RouteCache cache;
    const schema::Route& w = *schema::route(cache, kRoutes, "withdraw");
    struct Case {
        Params params;
        const char* error;
    } cases[] = {
        {{{"address", "0xabc"}, {"quantity", "1.5"}}, ""},
        {{{"quantity", "1.5"}}, "address: required parameter is missing"},
        {{{"address", "a"}}, "quantity: required parameter is missing"},
        {{{"address", "a"}, {"quantity", "0"}}, "quantity: requires a positive plain decimal string"},
        {{{"address", "a"}, {"quantity", "1"}, {"limit", "-1"}}, "limit: requires an unsigned integer"},
        {{{"address", "a"}, {"quantity", "1"}, {"limit", "+7"}}, ""},
        {{{"address", "a"}, {"quantity", "1"}, {"payload", "{bad"}}, "payload: requires JSON"},
        {{{"address", "a"}, {"quantity", "1"}, {"payload", "[1]"}}, ""},
        {{{"address", "a"}, {"quantity", "1"}, {"blockchain", "x{"}}, ""},
        // The first value of a name is the one checked.
        {{{"address", "a"}, {"quantity", "1"}, {"quantity", "0"}}, ""},
        // Names outside the route's lists are not this check's business.
        {{{"address", "a"}, {"quantity", "1"}, {"other", "{bad"}}, ""},
    };
    for (const auto& c : cases) {
        auto status = w.validate(c.params);
        EXPECT_EQ(status ? std::string() : status.error().text(), c.error);
    }
    // The look-up form: any callable giving the first value of a name.
    auto lookup = [](std::string_view name) -> std::optional<std::string> {
        if (name == "address") return "a";
        if (name == "quantity") return "abc";
        return std::nullopt;
    };
    EXPECT_EQ(w.validate(lookup).error().text(), "quantity: requires a positive plain decimal string");
}
