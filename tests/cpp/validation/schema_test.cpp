// Request-schema engine: decoding by kind, shaping, the JSON-Schema subset,
// request assembly and form text.

#include <gtest/gtest.h>

#include <string>

#include "kit/schema/schema.hpp"

namespace schema = vorn::exchanges::schema;
using vorn::Params;
using vorn::json::Value;

namespace {

Value J(std::string_view text) {
    auto v = vorn::json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? std::move(*v) : Value();
}

// "" when the result is a success, else the error text.
template <class R>
std::string error_of(const R& r) {
    return r ? std::string() : r.error().text();
}

struct DecodeCase {
    const char* kind;
    const char* raw;
    const char* expected;  // compact JSON of the result, or the error text
    bool ok;
};

}  // namespace

TEST(SchemaDecode, KindsOverGoodAndBadTexts) {
    const DecodeCase cases[] = {
        // Booleans.
        {"bool", "true", "true", true},
        {"b", "false", "false", true},
        {"boolean", "True", "p: requires true or false", false},
        {"bool", "1", "p: requires true or false", false},
        {"bool", " true", "p: requires true or false", false},
        {"bool", "", "p: requires true or false", false},
        // Signed integers: sign, leading zeros, range edges.
        {"int", "+7", "7", true},
        {"i", "-7", "-7", true},
        {"long", "007", "7", true},
        {"int64", "9223372036854775807", "9223372036854775807", true},
        {"integer", "-9223372036854775808", "-9223372036854775808", true},
        {"int", "9223372036854775808", "p: requires an integer", false},
        {"int", "-9223372036854775809", "p: requires an integer", false},
        {"int", "99999999999999999999999", "p: requires an integer", false},
        {"int", "", "p: requires an integer", false},
        {"int", "-", "p: requires an integer", false},
        {"int", "+", "p: requires an integer", false},
        {"int", " 7", "p: requires an integer", false},
        {"int", "7 ", "p: requires an integer", false},
        {"int", "+-1", "p: requires an integer", false},
        {"int", "1e3", "p: requires an integer", false},
        {"int", "1.0", "p: requires an integer", false},
        {"int", "0x10", "p: requires an integer", false},
        {"int", "inf", "p: requires an integer", false},
        {"int", "nan", "p: requires an integer", false},
        // Unsigned integers.
        {"uint", "+5", "5", true},
        {"uint", "18446744073709551615", "18446744073709551615", true},
        {"uint", "18446744073709551616", "p: requires an unsigned integer", false},
        {"uint", "-1", "p: requires an unsigned integer", false},
        {"uint", "-0", "p: requires an unsigned integer", false},
        {"uint", "", "p: requires an unsigned integer", false},
        // Positive plain decimals stay texts.
        {"decimal", "0.50", "\"0.50\"", true},
        {"d", "01", "\"01\"", true},
        {"positive", "1", "\"1\"", true},
        {"decimal", "0", "p: requires a positive plain decimal string", false},
        {"decimal", "0.000", "p: requires a positive plain decimal string", false},
        {"decimal", "-1", "p: requires a positive plain decimal string", false},
        {"decimal", "+1", "p: requires a positive plain decimal string", false},
        {"decimal", ".5", "p: requires a positive plain decimal string", false},
        {"decimal", "5.", "p: requires a positive plain decimal string", false},
        {"decimal", "1e3", "p: requires a positive plain decimal string", false},
        {"decimal", " 1", "p: requires a positive plain decimal string", false},
        {"decimal", "", "p: requires a positive plain decimal string", false},
        {"decimal", "inf", "p: requires a positive plain decimal string", false},
        {"decimal", "nan", "p: requires a positive plain decimal string", false},
        // "number": plain decimal or plain zero, as a JSON number with its text kept.
        {"number", "0", "0", true},
        {"number", "0.0", "0.0", true},
        {"number", "1.50", "1.50", true},
        {"number", "-1", "p: requires a nonnegative plain decimal", false},
        {"number", ".5", "p: requires a nonnegative plain decimal", false},
        {"number", "1e3", "p: requires a nonnegative plain decimal", false},
        {"number", "inf", "p: requires a nonnegative plain decimal", false},
        {"number", "", "p: requires a nonnegative plain decimal", false},
        {"number", "00.5", "p: requires a JSON decimal", false},
        {"number", "00", "p: requires a JSON decimal", false},
        // JSON kinds.
        {"json", "5", "5", true},
        {"json", " {\"a\": 1} ", "{\"a\":1}", true},
        {"json", "{bad", "p: requires JSON", false},
        {"json", "", "p: requires JSON", false},
        {"json", "nan", "p: requires JSON", false},
        {"json", "[1] x", "p: requires JSON", false},
        {"string[]", "[\"a\"]", "[\"a\"]", true},
        {"string[]", "{}", "p: has the wrong JSON type", false},
        {"string[]", "x", "p: requires JSON", false},
        {"array", "[]", "[]", true},
        {"array<object>", "[{\"a\":1}]", "[{\"a\":1}]", true},
        {"array<object>", "{}", "p: has the wrong JSON type", false},
        {"object", "{}", "{}", true},
        {"object", "[]", "p: has the wrong JSON type", false},
        // Everything else keeps the text, including kinds that merely resemble others.
        {"string", "", "\"\"", true},
        {"s", " x ", "\" x \"", true},
        {"enum", "{", "\"{\"", true},
        {"", "1", "\"1\"", true},
        {"arra", "x", "\"x\"", true},
        {"Int", "x", "\"x\"", true},
    };
    for (const auto& c : cases) {
        auto r = schema::decode("p", c.raw, c.kind);
        SCOPED_TRACE(std::string(c.kind) + " <" + c.raw + ">");
        ASSERT_EQ(r.has_value(), c.ok) << error_of(r);
        if (c.ok) {
            EXPECT_EQ(r->dump(), c.expected);
        } else {
            EXPECT_EQ(r.error().kind(), vorn::VornError::Kind::Message);
            EXPECT_EQ(r.error().text(), c.expected);
        }
    }
    // encode is the same operation under a second name.
    EXPECT_EQ(schema::encode("q", "x", "int").error().text(), "q: requires an integer");
    // A decoded "number" is a JSON number, not a text.
    EXPECT_TRUE(schema::decode("p", "1.50", "number")->is_number());
}

TEST(SchemaField, ReadsMembersWithDefaults) {
    auto f = schema::Field::read(J(R"({"key": "qty", "type": "decimal", "required": true, "location": "body", "x": 1})"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->name, "qty");
    EXPECT_EQ(f->kind, "decimal");
    EXPECT_TRUE(f->required);
    EXPECT_EQ(f->location, "body");
    EXPECT_TRUE(f->schema.is_null());

    // "wire" wins over "name"; a non-text kind and a non-boolean required give defaults.
    f = schema::Field::read(J(R"({"wire": "a", "name": "b", "kind": 5, "type": "int", "required": "true"})"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->name, "a");
    EXPECT_EQ(f->kind, "string");
    EXPECT_FALSE(f->required);

    // The first present name member must be a text, even when a later one is.
    EXPECT_EQ(error_of(schema::Field::read(J(R"({"wire": 1, "name": "b"})"))), "field name is required");
    EXPECT_EQ(error_of(schema::Field::read(J(R"({"kind": "int"})"))), "field name is required");
    EXPECT_EQ(error_of(schema::Field::read_list(J(R"([{"name": "a"}, {"kind": "int"}])"))), "field name is required");
}

TEST(SchemaField, EncodeChoosesKindFromSchema) {
    // "format": "decimal" overrides an integer kind.
    auto f = schema::Field::read(J(R"({"name": "px", "kind": "integer", "schema": {"format": "decimal"}})")).value();
    EXPECT_EQ(f.encode("1.5")->dump(), "\"1.5\"");
    EXPECT_EQ(error_of(f.encode("0")), "px: requires a positive plain decimal string");

    // The schema's type decides next; a "number" schema turns the text into a number.
    f = schema::Field::read(J(R"({"name": "px", "kind": "string", "schema": {"type": "number"}})")).value();
    EXPECT_EQ(f.encode("0.10")->dump(), "0.10");

    // Without a schema the field's kind is used and nothing else is checked.
    f = schema::Field::read(J(R"({"name": "n", "kind": "int"})")).value();
    EXPECT_EQ(f.encode("12")->dump(), "12");

    // Shaped values are then validated: nested numbers, ranges and enums.
    f = schema::Field::read(J(R"({"name": "orders", "kind": "json", "schema": {"type": "array", "items": {
        "type": "object", "required": ["px"],
        "properties": {"px": {"type": "number"}, "side": {"enum": ["buy", "sell"]}}}}})")).value();
    EXPECT_EQ(f.encode(R"([{"px": "1.50", "side": "buy"}])")->dump(), R"([{"px":1.50,"side":"buy"}])");
    EXPECT_EQ(error_of(f.encode(R"([{"px": "1", "side": "hold"}])")), "side: is outside the allowed values");
    EXPECT_EQ(error_of(f.encode(R"([{"side": "buy"}])")), "px: required nested field is missing");
    EXPECT_EQ(error_of(f.encode(R"([{"px": "abc"}])")), "px: requires a plain decimal number");
}

TEST(SchemaShape, NumbersAndNesting) {
    const Value number = J(R"({"type": "number"})");
    const Value signed_number = J(R"({"type": "number", "x-signed": true})");
    EXPECT_EQ(schema::encode_shape(Value("0.50"), number, "p")->dump(), "0.50");
    EXPECT_EQ(schema::encode_shape(J("7"), number, "p")->dump(), "7");
    EXPECT_EQ(schema::encode_shape(Value("-1.5"), signed_number, "p")->dump(), "-1.5");
    EXPECT_EQ(error_of(schema::encode_shape(Value("-1.5"), number, "p")), "p: requires a plain decimal number");
    EXPECT_EQ(error_of(schema::encode_shape(Value("--1"), signed_number, "p")), "p: requires a plain decimal number");
    EXPECT_EQ(error_of(schema::encode_shape(Value("1e5"), number, "p")), "p: requires a plain decimal number");
    EXPECT_EQ(error_of(schema::encode_shape(Value(true), number, "p")), "p: requires a plain decimal number");
    EXPECT_EQ(error_of(schema::encode_shape(Value("00.5"), number, "p")), "p: invalid JSON number");
    EXPECT_EQ(error_of(schema::encode_shape(Value("-00"), signed_number, "p")), "p: invalid JSON number");

    // Members are reshaped under their own names; undeclared members stay as they are.
    const Value nested = J(R"({"properties": {"a": {"properties": {"px": {"type": "number"}}}}})");
    EXPECT_EQ(schema::encode_shape(J(R"({"a": {"px": "2.0", "q": "x"}, "b": "3"})"), nested, "req")->dump(),
              R"({"a":{"px":2.0,"q":"x"},"b":"3"})");
    EXPECT_EQ(error_of(schema::encode_shape(J(R"({"a": {"px": "x"}})"), nested, "req")), "px: requires a plain decimal number");
    // Array elements keep the array's name.
    EXPECT_EQ(error_of(schema::encode_shape(J(R"(["1", "x"])"), J(R"({"items": {"type": "number"}})"), "list")),
              "list: requires a plain decimal number");
}

namespace {

struct SchemaCase {
    const char* schema;
    const char* value;
    bool reject_unknown;
    bool reject_empty;
    const char* error;  // "" for success
};

}  // namespace

TEST(SchemaValidate, KeywordsRefuseAndAccept) {
    const SchemaCase cases[] = {
        // The input contract runs first, with its own message form.
        {R"({"format": "decimal"})", R"("abc")", false, false, "p requires a plain decimal string"},
        // allOf
        {R"({"allOf": [{"type": "string"}, {"enum": ["a"]}]})", R"("a")", false, false, ""},
        {R"({"allOf": [{"type": "string"}, {"enum": ["a"]}]})", R"("b")", false, false, "p: is outside the allowed values"},
        // oneOf
        {R"({"oneOf": [{"properties": {"price": {}}}, {"properties": {"price": {}, "qty": {}}}]})", R"({"price": "1"})", false, false,
         "p: requires exactly one documented variant"},
        {R"({"oneOf": [{"properties": {"price": {}}}, {"properties": {"qty": {}}}]})", R"({"other": 1})", false, false,
         "p: requires exactly one documented variant"},
        {R"({"oneOf": [{"properties": {"price": {}}}, {"type": "object"}]})", R"({"other": 1})", false, false, ""},
        {R"({"oneOf": [{"properties": {"price": {"type": "string"}}}, {"properties": {"qty": {}}}]})", R"({"price": 5})", false, false,
         "price: has the wrong JSON type"},
        // type
        {R"({"type": "array"})", "{}", false, false, "p: has the wrong JSON type"},
        {R"({"type": "integer"})", "1.0", false, false, "p: has the wrong JSON type"},
        {R"({"type": "integer"})", "18446744073709551615", false, false, ""},
        {R"({"type": "integer"})", "18446744073709551616", false, false, "p: has the wrong JSON type"},
        {R"({"type": "boolean"})", R"("true")", false, false, "p: has the wrong JSON type"},
        {R"({"type": "string"})", "1", false, false, "p: has the wrong JSON type"},
        {R"({"type": "number"})", R"("0.5")", false, false, ""},
        {R"({"type": "number"})", R"("-0.5")", false, false, "p: has the wrong JSON type"},
        {R"({"type": "number"})", "-0.5", false, false, ""},
        {R"({"type": "object"})", "[]", false, false, "p must be a JSON object"},  // the contract check speaks first
        {R"({"type": "whatever"})", "[]", false, false, ""},
        // enum compares JSON values: the text "1" is not the number 1.
        {R"({"enum": [1, "a"]})", R"("1")", false, false, "p: is outside the allowed values"},
        {R"({"enum": [1, "a"]})", "1", false, false, ""},
        // Range: minimum inclusive unless exclusiveMinimum; maximum inclusive; texts are not numbers here.
        {R"({"minimum": 1})", "1", false, false, ""},
        {R"({"minimum": 1, "exclusiveMinimum": true})", "1", false, false, "p: is outside the documented range"},
        {R"({"minimum": 1})", "0.5", false, false, "p: is outside the documented range"},
        {R"({"maximum": 10})", "10.5", false, false, "p: is outside the documented range"},
        {R"({"maximum": 10})", "1e400", false, false, "p: is outside the documented range"},
        {R"({"maximum": 10})", "-1e400", false, false, ""},
        {R"({"minimum": -10})", "-0.0001e99999", false, false, "p: is outside the documented range"},
        {R"({"minimum": 0, "exclusiveMinimum": true})", "1e-400", false, false, "p: is outside the documented range"},
        {R"({"minimum": 0})", "-1e-400", false, false, ""},
        {R"({"maximum": 10, "exclusiveMaximum": true})", "10", false, false, ""},
        {R"({"minimum": 1})", R"("0")", false, false, ""},
        // Arrays.
        {R"({"minItems": 1})", "[]", false, false, "p: array length is outside the documented range"},
        {R"({"maxItems": 1})", "[1, 2]", false, false, "p: array length is outside the documented range"},
        {R"({"items": {"type": "string"}})", R"(["a", 1])", false, false, "p: has the wrong JSON type"},
        // Objects.
        {R"({"required": ["a", "b"]})", R"({"a": 1})", false, false, "b: required nested field is missing"},
        {R"({"properties": {"a": {}}})", R"({"a": 1, "b": 2})", false, false, ""},
        {R"({"properties": {"a": {}}})", R"({"a": 1, "b": 2})", true, false, "b: unknown nested field"},
        {R"({"properties": {"a": {}}, "additionalProperties": false})", R"({"b": 2})", false, false, "b: unknown nested field"},
        {R"({"properties": {"a": {"properties": {"b": {}}}}})", R"({"a": {"c": 1}})", true, false, "c: unknown nested field"},
        {R"({"properties": {"a": {"type": "string"}}})", R"({"a": 1})", false, false, "a: has the wrong JSON type"},
        // Texts: blank refusal, lengths in characters, pattern, uuid.
        {"{}", R"("  ")", false, true, "p: has an invalid string length"},
        {"{}", R"("  ")", false, false, ""},
        {R"({"x-allow-empty": true})", R"("  ")", false, true, ""},
        {R"({"properties": {"a": {}}})", R"({"a": " "})", false, true, "a: has an invalid string length"},
        {R"({"minLength": 2})", R"("é")", false, false, "p: has an invalid string length"},
        {R"({"maxLength": 2})", R"("éé")", false, false, ""},
        {R"({"maxLength": 2})", R"("abc")", false, false, "p: has an invalid string length"},
        {R"({"pattern": "[0-9]+"})", R"("ab12cd")", false, false, ""},
        {R"({"pattern": "^[0-9]+$"})", R"("ab12cd")", false, false, "p: has an invalid format"},
        {R"({"pattern": "([a-"})", R"("a")", false, false, "p: invalid embedded pattern"},
        {R"({"format": "uuid"})", R"("123e4567-E89B-12d3-a456-426614174000")", false, false, ""},
        {R"({"format": "uuid"})", R"("123e4567e89b12d3a456426614174000")", false, false, "p: requires a UUID"},
        {R"({"format": "uuid"})", R"("123e4567-e89b-12d3-a456-42661417400g")", false, false, "p: requires a UUID"},
        // A null schema imposes nothing.
        {"null", R"({"a": [1, "x"]})", true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.schema) + " / " + c.value);
        auto r = schema::validate_with(J(c.value), J(c.schema), "p", c.reject_unknown, c.reject_empty);
        EXPECT_EQ(error_of(r), c.error);
    }
    // validate is validate_with with both flags off.
    EXPECT_TRUE(schema::validate(J(R"({"b": " "})"), J(R"({"properties": {"a": {}}})"), "p"));
}

// Catalogue patterns may carry the look-ahead "(?=.*[1-9a-fA-F])". RE2 has
// none: every occurrence is dropped and only the form is checked, so an
// all-zero value of the right form passes here (the operation refuses it
// with its own text, e.g. Arcus's signature check).
TEST(SchemaValidate, NonZeroLookaheadIsDroppedFromPatterns) {
    const Value component = J(R"({"type": "string", "pattern": "^(?=.*[1-9a-fA-F])(0x)?[0-9a-fA-F]{1,64}$"})");
    struct Case {
        std::string text;
        const char* error;  // empty: accepted
    } cases[] = {
        {"0x" + std::string(64, '0'), ""},
        {std::string(64, '0'), ""},
        {"0x" + std::string(63, '0') + "a", ""},
        {"0x", "r: has an invalid format"},
        {"0x" + std::string(65, '1'), "r: has an invalid format"},
        {"0xzz", "r: has an invalid format"},
    };
    for (const auto& c : cases) {
        const auto r = schema::validate(Value(c.text), component, "r");
        if (*c.error) {
            EXPECT_EQ(error_of(r), c.error) << c.text;
        } else {
            EXPECT_TRUE(r) << c.text;
        }
    }
    // Every occurrence goes, wherever it stands; what is left is searched
    // unanchored.
    const Value twice = J(R"({"pattern": "(?=.*[1-9a-fA-F])0x(?=.*[1-9a-fA-F])[0-9a-fA-F]{4}"})");
    EXPECT_TRUE(schema::validate(Value("to 0x0000 z"), twice, "to"));
    EXPECT_EQ(error_of(schema::validate(Value("0x00"), twice, "to")), "to: has an invalid format");
    // A pattern that is nothing but the look-ahead matches every text.
    EXPECT_TRUE(schema::validate(Value(""), J(R"x({"pattern": "(?=.*[1-9a-fA-F])"})x"), "to"));
}

TEST(SchemaRequest, AssemblesAndRefuses) {
    const auto fields = schema::Field::read_list(J(R"([
        {"name": "symbol", "required": true},
        {"name": "qty", "kind": "decimal", "required": true},
        {"name": "limit", "kind": "int"}])")).value();

    auto r = schema::request(fields, Params{{"qty", "1.5"}, {"symbol", "BTCUSDT"}, {"limit", "+10"}});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->dump(), R"({"qty":"1.5","symbol":"BTCUSDT","limit":10})");
    r = schema::request_in_schema_order(fields, Params{{"limit", "3"}, {"qty", "2"}, {"symbol", "X"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->dump(), R"({"symbol":"X","qty":"2","limit":3})");

    struct Case {
        Params params;
        const char* error;
    } cases[] = {
        {{{"bogus", "x"}, {"qty", "not a number"}}, "bogus: unknown parameter"},
        {{{"symbol", " "}, {"qty", "1"}}, "symbol: required parameter is empty"},
        {{{"symbol", "X"}, {"qty", "1"}, {"qty", "2"}}, "qty: duplicate parameter"},
        {{{"symbol", "X"}, {"qty", "1"}, {"qty", "0"}}, "qty: requires a positive plain decimal string"},
        {{{"symbol", "X"}}, "qty: required parameter is missing"},
        {{}, "symbol: required parameter is missing"},
        {{{"symbol", "X"}, {"qty", "1"}, {"limit", "1.5"}}, "limit: requires an integer"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(schema::request(fields, c.params)), c.error);
        EXPECT_EQ(error_of(schema::request_in_schema_order(fields, c.params)), c.error);
    }
    EXPECT_EQ(error_of(schema::request({}, Params{{"a", "1"}})), "a: unknown parameter");
    EXPECT_EQ(schema::request({}, Params{})->dump(), "{}");
}

TEST(SchemaForm, EncodesPairsInOrder) {
    const Params pairs{{"a[]", "1 2"}, {"b", "[x]"}};
    EXPECT_EQ(schema::form(pairs, true), "a[]=1+2&b=%5Bx%5D");
    EXPECT_EQ(schema::form(pairs, false), "a%5B%5D=1+2&b=%5Bx%5D");
    EXPECT_EQ(schema::form({}, true), "");
    EXPECT_EQ(schema::form(Params{{"k", "é=&*-._~"}}, false), "k=%C3%A9%3D%26*-._%7E");
    EXPECT_EQ(schema::form(Params{{"", ""}, {"x", ""}}, false), "=&x=");
}

TEST(SchemaPlain, PositiveOrZero) {
    for (const char* yes : {"1", "0.5", "01", "0", "0.0", "000.000"}) EXPECT_TRUE(schema::plain(yes)) << yes;
    for (const char* no : {"", ".", ".0", "0.", "0..0", "-0", "+1", "1e3", " 1", "0.0.0"}) EXPECT_FALSE(schema::plain(no)) << no;
}
