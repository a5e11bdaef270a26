// Extended parameter accessors and JSON field readers with their exact texts.

#include <gtest/gtest.h>

#include "exchanges/extended/params.hpp"

namespace vorn::exchanges::extended {
namespace {

std::string outcome(const Status& s) { return s ? "ok" : s.error().text(); }
template <class T>
std::string outcome(const Result<T>& r) {
    return r ? "ok" : r.error().text();
}

ExtendedParams P(Params pairs) { return ExtendedParams(std::move(pairs)); }

TEST(ExtendedParams, Accessors) {
    const auto two = P({{"a", "1"}, {"a", "2"}, {"b", " "}});
    EXPECT_EQ(*two.required("a"), "1");
    EXPECT_EQ(outcome(two.required("b")), "Extended parameter b must not be empty");
    EXPECT_EQ(outcome(two.required("c")), "missing required parameter: c");
    EXPECT_EQ(outcome(two.ensure_allowed({"a", "b"})), "duplicate Extended parameter: a");
    EXPECT_EQ(outcome(P({{"a", "1"}, {"a", "2"}}).ensure_allowed({"a"}, {"a"})), "ok");
    EXPECT_EQ(outcome(two.ensure_allowed({"a", "b"}, {"a"})), "Extended parameter b must not be empty");
    EXPECT_EQ(outcome(two.ensure_allowed({"b"}, {"b"})), "unsupported Extended parameter: a");
    EXPECT_EQ(outcome(P({}).ensure_allowed({})), "ok");
    EXPECT_EQ(outcome(P({{"x", "1"}}).ensure_allowed({})), "unsupported Extended parameter: x");
    EXPECT_EQ(outcome(P({{"n", "7"}, {"n", "x"}}).repeated_u64_range("n", 0, 9)),
              "invalid Extended integer n: invalid digit found in string");
    EXPECT_EQ(outcome(P({{"n", "7"}, {"n", "10"}}).repeated_u64_range("n", 0, 9)),
              "Extended parameter n must be between 0 and 9");

    struct U64 {
        const char* text;
        const char* want;
    } u64_cases[] = {
        {"+7", "7"},
        {" 7", "invalid Extended integer n: invalid digit found in string"},
        {"-7", "invalid Extended integer n: invalid digit found in string"},
        {"+", "invalid Extended integer n: invalid digit found in string"},
        {"7.0", "invalid Extended integer n: invalid digit found in string"},
        {"", "invalid Extended integer n: cannot parse integer from empty string"},
        {"18446744073709551616", "invalid Extended integer n: number too large to fit in target type"},
    };
    for (const auto& c : u64_cases) {
        auto r = P({{"n", c.text}}).u64("n");
        EXPECT_EQ(r ? std::to_string(**r) : r.error().text(), c.want) << c.text;
    }

    EXPECT_EQ(outcome(P({}).ensure_exactly_one({"market", "product_symbol"})),
              "specify exactly one of market or product_symbol");
    EXPECT_EQ(outcome(P({{"x", "1"}, {"y", "2"}}).ensure_at_most_one({"x", "y", "z"})), "specify at most one of x or y or z");
    EXPECT_EQ(*P({{"b", "2"}}).first_required({"a", "b"}), "2");
    EXPECT_EQ(outcome(P({{"a", " "}, {"b", "2"}}).first_required({"a", "b"})), "Extended parameter a or b must not be empty");
    EXPECT_EQ(outcome(P({}).first_required({"a", "b"})), "missing required parameter: a or b");
    EXPECT_EQ(outcome(P({{"interval", "day"}}).optional_one_of("interval", {"DAY", "WEEK"})),
              "invalid Extended interval: day; expected one of DAY, WEEK");
    EXPECT_EQ(outcome(P({{"s", "A"}, {"s", "C"}}).repeated_one_of("s", {"A", "B"})),
              "invalid Extended s: C; expected one of A, B");
    EXPECT_EQ(outcome(P({{"c", "True"}}).optional_bool("c")), "invalid Extended boolean c: True");
    EXPECT_EQ(outcome(P({{"c", "1"}}).optional_bool("c")), "invalid Extended boolean c: 1");
    EXPECT_EQ(outcome(P({{"t0", "5"}, {"t1", "4"}}).ensure_time_order("t0", "t1")), "Extended t0 must not be after t1");
    EXPECT_EQ(outcome(P({{"t0", "5"}, {"t1", "5"}}).ensure_time_order("t0", "t1")), "ok");
    EXPECT_EQ(P({{"a", "1"}}).with("b", "2").pairs(), (Params{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(P({{"a", "1"}, {"b", "2"}, {"a", "3"}}).only({"a"}), (Params{{"a", "1"}, {"a", "3"}}));
    EXPECT_EQ(params::path_with_id("/api/v1/user/orders//", "42"), "/api/v1/user/orders/42");
}

TEST(ExtendedParams, PathSegmentsCannotLeaveTheirPath) {
    for (const char* good : {"BTC-USD", "a_b.c", "..a", "x.."}) {
        EXPECT_EQ(outcome(P({{"id", good}}).path_segment("id")), "ok") << good;
    }
    for (const char* bad : {".", "..", "a/b", "a b", "%2e%2e", "?x"}) {
        EXPECT_EQ(outcome(P({{"id", bad}}).path_segment("id")), std::string("invalid Extended path parameter id: ") + bad);
    }
    EXPECT_EQ(outcome(P({{"id", ""}}).path_segment("id")), "Extended parameter id must not be empty");
}

TEST(ExtendedParams, Bodies) {
    EXPECT_EQ(P({{"order", "{\"a\":1}"}}).body_optional()->value().dump(), R"({"a":1})");
    EXPECT_FALSE(*P({}).body_optional());
    EXPECT_EQ(outcome(P({{"body", "{}"}, {"order", "{}"}}).body_optional()), "specify at most one of body or order");
    EXPECT_TRUE(outcome(P({{"body", "{"}}).body_optional()).starts_with("invalid JSON body: "));
    EXPECT_EQ(outcome(P({}).body_required()), "missing required parameter: body or order JSON");
}

TEST(ExtendedParams, Decimals) {
    using params::validate_decimal;
    using params::validate_non_negative_decimal;
    using params::validate_positive_decimal;
    for (const char* ok : {"5", "-5", "+0.25", ".5", " 7 "}) EXPECT_EQ(outcome(validate_decimal("x", ok)), "ok") << ok;
    for (const char* bad : {"5.", ".", "-", "1.2.3", "1e5", "0x10", ""}) {
        EXPECT_EQ(outcome(validate_decimal("x", bad)), std::string("invalid Extended decimal x: ") + bad) << bad;
    }
    EXPECT_EQ(outcome(validate_positive_decimal("p", "0.001")), "ok");
    for (std::string zero : {std::string("0"), std::string("-1"), std::string("0.000"), "0." + std::string(400, '0') + "1"}) {
        EXPECT_EQ(outcome(validate_positive_decimal("p", zero)), "Extended parameter p must be greater than zero") << zero;
    }
    EXPECT_EQ(outcome(validate_positive_decimal("p", "5.")), "invalid Extended decimal p: 5.");
    EXPECT_EQ(outcome(validate_positive_decimal("p", "abc")), "invalid Extended decimal p: abc");
    // Trimmed for the syntax, untrimmed for the number.
    EXPECT_EQ(outcome(validate_positive_decimal("p", " 1")), "invalid Extended decimal p: invalid float literal");
    EXPECT_EQ(outcome(validate_positive_decimal("p", "1" + std::string(400, '0'))),
              "Extended parameter p must be greater than zero");
    for (const char* ok : {"0", "-0", "3"}) EXPECT_EQ(outcome(validate_non_negative_decimal("f", ok)), "ok") << ok;
    EXPECT_EQ(outcome(validate_non_negative_decimal("f", "-1")), "Extended parameter f must not be negative");
}

TEST(ExtendedParams, JsonReaders) {
    const json::Value v = *json::parse(
        R"({"n":5,"s":"5","neg":-1,"frac":5.5,"sneg":"-1","empty":"","blank":" ","t":true,"null":null,"obj":{}})");
    const json::Object& o = v.as_object();
    EXPECT_EQ(*params::json_u64(o, "n"), 5u);
    EXPECT_EQ(*params::json_u64(o, "s"), 5u);
    for (const char* bad : {"neg", "frac", "sneg", "empty", "t"}) {
        EXPECT_EQ(outcome(params::json_u64(o, bad)), std::string("Extended JSON field ") + bad + " must be a non-negative integer");
    }
    EXPECT_EQ(outcome(params::json_u64(o, "missing")), "missing required JSON field: missing");
    EXPECT_FALSE(*params::json_u64(o, "missing", false));
    EXPECT_EQ(outcome(params::json_string(o, "n")), "Extended JSON field n must be a string");
    EXPECT_EQ(outcome(params::json_string(o, "null")), "Extended JSON field null must be a string");
    EXPECT_EQ(outcome(params::json_string(o, "blank")), "Extended JSON field blank must not be empty");
    EXPECT_EQ(outcome(params::json_bool(o, "null")), "Extended JSON field null must be a boolean");
    EXPECT_EQ(**params::json_bool(o, "t"), true);
    EXPECT_EQ(outcome(params::object_required(o, "null")), "Extended JSON field null must not be empty");
    EXPECT_EQ(outcome(params::object_required(o, "obj")), "ok");
    EXPECT_EQ(outcome(params::body_object(*json::parse("[]"), "withdrawal")), "Extended withdrawal must be a JSON object");
    EXPECT_EQ(outcome(params::object_allowed(o, {"n", "s"})), "unsupported Extended JSON field: neg");
}

}  // namespace
}  // namespace vorn::exchanges::extended
