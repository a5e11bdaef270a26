#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "json/value.hpp"

using vorn::json::Value;

TEST(Json, KeepsKeyOrderAndNumberText) {
    auto v = vorn::json::parse(R"( {"b": 0.50, "a": [1, -2e3, "x\n"], "c": null} )");
    ASSERT_TRUE(v) << v.error().display();
    EXPECT_EQ(v->dump(), R"({"b":0.50,"a":[1,-2e3,"x\n"],"c":null})");
    EXPECT_EQ(v->get("b")->number_text(), "0.50");
}

TEST(Json, EraseMovesLastKeyIntoHole) {
    auto v = vorn::json::parse(R"({"a":1,"b":2,"c":3,"d":4})");
    ASSERT_TRUE(v);
    auto removed = v->as_object().erase("b");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->number_text(), "2");
    EXPECT_EQ(v->dump(), R"({"a":1,"d":4,"c":3})");
    EXPECT_FALSE(v->as_object().erase("zz"));
}

// A repeated key keeps its first place and takes its last value, in small
// objects and in wide ones alike, and at every depth.
TEST(Json, DuplicateKeyKeepsFirstPositionLastValue) {
    // The members "k0".."k{n-1}", with the values 0..n-1 unless `value` says otherwise.
    const auto members = [](int n, std::function<std::string(int)> value = nullptr) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            if (i) out += ",";
            out += "\"k" + std::to_string(i) + "\":" + (value ? value(i) : std::to_string(i));
        }
        return out;
    };
    const auto z0_x5 = [](int i) { return i == 0 ? std::string("\"z\"") : i == 5 ? std::string("\"x\"") : std::to_string(i); };
    struct Case { std::string in, out; };
    const Case cases[] = {
        {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
        {R"({"a":1,"a":2,"a":3,"b":4,"a":5})", R"({"a":5,"b":4})"},
        {R"({"":1,"x":{"y":1,"y":[2]},"":3})", R"({"":3,"x":{"y":[2]}})"},
        {"{" + members(40) + R"(,"k5":"x","k0":"y","new":1,"k0":"z"})", "{" + members(40, z0_x5) + R"(,"new":1})"},
        {"{" + members(2000) + "," + members(2000, [](int i) { return "-" + std::to_string(i); }) + "}",
         "{" + members(2000, [](int i) { return "-" + std::to_string(i); }) + "}"},
        {"[{" + members(30) + R"(,"k29":{"k1":1,"k1":2}},{"a":1,"a":2}])",
         "[{" + members(29) + R"(,"k29":{"k1":2}},{"a":2}])"},
    };
    for (const auto& c : cases) {
        auto v = vorn::json::parse(c.in);
        ASSERT_TRUE(v) << c.in.substr(0, 80);
        EXPECT_EQ(v->dump(), c.out) << c.in.substr(0, 80);
    }
}

TEST(Json, RejectsMalformedInput) {
    for (const char* bad : {"", "   ", "{", "[1,]", "{\"a\":1} x", "01", "1.", "-", "[1e]", "nul", "\"\\x\""}) {
        auto v = vorn::json::parse(bad);
        EXPECT_FALSE(v) << "accepted: " << bad;
        if (!v) EXPECT_EQ(v.error().kind(), vorn::VornError::Kind::Decode);
    }
}

// Nesting is bounded: deep input is refused with a reason instead of
// overflowing the stack, however deep it goes.
TEST(Json, NestingDepthIsBounded) {
    auto nested = [](std::size_t depth, char open, char close, const char* inner) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) {
            text += open;
            if (open == '{') text += "\"k\":";
        }
        text += inner;
        text.append(depth, close);
        return text;
    };
    EXPECT_TRUE(vorn::json::parse(nested(128, '[', ']', "1")));
    EXPECT_TRUE(vorn::json::parse(nested(128, '{', '}', "1")));
    for (std::size_t depth : {129u, 100000u, 2000000u}) {
        for (char open : {'[', '{'}) {
            auto v = vorn::json::parse(nested(depth, open, open == '[' ? ']' : '}', "1"));
            ASSERT_FALSE(v) << depth;
            EXPECT_EQ(v.error().kind(), vorn::VornError::Kind::Decode);
            EXPECT_NE(v.error().text().find("recursion limit exceeded"), std::string::npos) << v.error().text();
        }
    }
}

TEST(Json, ScalarsAndNumberViews) {
    auto big = vorn::json::parse("18446744073709551616");
    ASSERT_TRUE(big);
    EXPECT_FALSE(big->as_u64());
    EXPECT_TRUE(big->as_f64());
    auto u = vorn::json::parse(" 18446744073709551615 ");
    ASSERT_TRUE(u);
    EXPECT_EQ(*u->as_u64(), 18446744073709551615ull);
    EXPECT_FALSE(u->as_i64());
    auto huge = vorn::json::parse("1e400");
    ASSERT_TRUE(huge);
    EXPECT_FALSE(huge->as_f64());
    EXPECT_EQ(huge->number_text(), "1e400");
    EXPECT_EQ(Value::from_f64(0.1).number_text(), "0.1");
    EXPECT_EQ(Value::from_f64(3.0).number_text(), "3.0");
}

TEST(Json, WriterEscapes) {
    Value v(std::string("q\"\\/\x01\xc3\xa9"));
    EXPECT_EQ(v.dump(), "\"q\\\"\\\\/\\u0001\xc3\xa9\"");
}
