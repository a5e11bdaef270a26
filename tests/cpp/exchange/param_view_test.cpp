#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/params.hpp"

namespace {

using vorn::Params;
using vorn::exchange::Blank;
using vorn::exchange::PairRules;
using vorn::exchange::ParamTexts;
using vorn::exchange::ParamView;

constexpr ParamTexts kTexts{
    .unknown = "unsupported Sample parameter: {}",
    .duplicate = "duplicate Sample parameter: {}",
    .blank = "Sample parameter {} must not be empty",
    .json = "invalid Sample JSON {}: {}",
    .invalid = "Sample: {}",
};

std::string outcome(const vorn::Status& s) { return s ? "ok" : s.error().text(); }

}  // namespace

// Each pair is checked whole (name, then value, then repeat) before the next
// one, so the first offending pair decides whichever rule it breaks.
TEST(ParamView, AllowedChecksPairByPair) {
    const std::vector<std::string_view> repeatable = {"r"};
    const PairRules strict{.blanks = false, .repeats = false, .repeatable = repeatable};
    struct Case {
        Params pairs;
        PairRules rules;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{{"x", " "}}, strict, "unsupported Sample parameter: x"},
        {{{"a", "1"}, {"a", "\u3000"}}, strict, "Sample parameter a must not be empty"},
        {{{"a", "\t"}, {"x", "1"}}, strict, "Sample parameter a must not be empty"},
        {{{"a", "1"}, {"b", "2"}, {"a", "3"}, {"x", "4"}}, strict, "duplicate Sample parameter: a"},
        {{{"r", "1"}, {"r", "2"}, {"b", "2"}, {"b", "3"}}, strict, "duplicate Sample parameter: b"},
        {{{"r", "1"}, {"a", ""}, {"a", " "}}, {.repeats = false}, "duplicate Sample parameter: a"},
        {{{"a", ""}, {"a", " "}, {"x", "1"}}, {.blanks = false}, "Sample parameter a must not be empty"},
        {{{"a", ""}, {"a", " "}, {"r", "1"}}, {}, "ok"},
        {{{"a", "1"}, {"r", "1"}, {"r", "2"}, {"b", "1"}}, strict, "ok"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(ParamView(c.pairs, kTexts).allowed({"a", "b", "r"}, c.rules)), c.expected);
    }

    const Params with_symbol = {{"product_symbol", "BTC-USDT"}, {"a", "1"}, {"c", "2"}};
    const auto accepts = [](std::string_view name) { return name == "product_symbol" || name == "a"; };
    EXPECT_EQ(outcome(ParamView(with_symbol, kTexts).allowed_if(accepts)), "unsupported Sample parameter: c");
}

TEST(ParamView, RequiredReadingsTakeBlanksAsTold) {
    struct Case {
        std::optional<std::string> value;
        Blank blank;
        const char* required;  // the value, or the message
        const char* json;      // the JSON text, or the message
    };
    const std::vector<Case> cases = {
        {std::nullopt, Blank::passes, "missing required parameter: v", "missing required parameter: v"},
        {std::nullopt, Blank::refused, "missing required parameter: v", "missing required parameter: v"},
        {" ", Blank::passes, " ", "invalid Sample JSON v: "},
        {" ", Blank::refused, "Sample parameter v must not be empty", "Sample parameter v must not be empty"},
        {"\u00a0", Blank::absent, "missing required parameter: v", "missing required parameter: v"},
        {" [1] ", Blank::refused, " [1] ", "[1]"},
        {"{", Blank::absent, "{", "invalid Sample JSON v: "},
    };
    for (const Case& c : cases) {
        Params pairs;
        if (c.value) pairs.emplace_back("v", *c.value);
        const ParamView view(pairs, kTexts);
        const auto value = view.required("v", c.blank);
        EXPECT_EQ(value ? std::string(*value) : value.error().text(), c.required);
        const auto json = view.json_required("v", c.blank);
        if (json) {
            EXPECT_EQ(json->dump(), c.json);
        } else {
            // A parse failure quotes the reader's reason after the pattern's text.
            EXPECT_TRUE(json.error().text().starts_with(c.json)) << json.error().text();
        }
    }
}

TEST(ParamView, OwnMessagesTakeTheExchangeForm) {
    EXPECT_EQ(vorn::exchange::invalid(kTexts, "price must be positive").text(), "Sample: price must be positive");
    EXPECT_EQ(vorn::exchange::invalid(ParamTexts{}, "price must be positive").text(), "price must be positive");
    const Params none;
    EXPECT_EQ(ParamView(none, kTexts).invalid("{} stays").text(), "Sample: {} stays");
}
