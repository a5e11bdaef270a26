// Input-contract catalogue: look-ups, every x- keyword through the catalogue
// entries and through hand-made nodes, decimal ordering and the operation
// name lists.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "kit/input_contracts/input_contracts.hpp"
#include "json/walk.hpp"

namespace ic = vorn::exchanges::input_contracts;
using vorn::Params;
using vorn::json::Value;

extern "C" const char vorn_input_contracts_catalog[];
extern "C" const char vorn_input_contracts_catalog_end[];

namespace {

Value J(std::string_view text) {
    auto v = vorn::json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? std::move(*v) : Value();
}

std::string error_of(const vorn::Status& s) { return s ? std::string() : s.error().text(); }

struct PairsCase {
    const char* exchange;
    const char* operation;
    Params params;
    const char* error;  // "" for success
};

void run(const std::vector<PairsCase>& cases) {
    for (const auto& c : cases) {
        std::string trace = std::string(c.exchange) + "." + c.operation + ":";
        for (const auto& [k, v] : c.params) trace += " " + k + "=" + v;
        SCOPED_TRACE(trace);
        const auto status = ic::pairs(c.exchange, c.operation, c.params);
        EXPECT_EQ(error_of(status), c.error);
        if (!status) EXPECT_EQ(status.error().kind(), vorn::VornError::Kind::Message);
    }
}

}  // namespace

TEST(InputContractsPairs, UnknownOperationsAndParametersPass) {
    run({
        {"bybit", "no_such_operation", {{"qty", "0"}}, ""},
        {"no_such_exchange", "place_order", {{"qty", "0"}}, ""},
        {"bybit", "place_order", {{"unknown", "anything"}, {"symbol", ""}}, ""},
        {"bybit", "get_open_orders", {{"qty", "garbage"}}, ""},  // a contract without that property
        {"Bybit", "place_order", {{"qty", "0"}}, ""},            // names are exact
    });
}

TEST(InputContractsPairs, PositiveAndZeroWhen) {
    run({
        {"bybit", "place_order", {{"qty", "0.01"}}, ""},
        {"bybit", "place_order", {{"qty", "0"}}, "qty must be a positive plain decimal string"},
        {"bybit", "place_order", {{"qty", "0.000"}}, "qty must be a positive plain decimal string"},
        {"bybit", "place_order", {{"qty", "-1"}}, "qty requires a plain decimal string"},
        {"bybit", "place_order", {{"qty", "1e3"}}, "qty requires a plain decimal string"},
        {"bybit", "place_order", {{"qty", ""}}, "qty requires a plain decimal string"},
        // Both conditions of the object form must hold, in either accepted spelling.
        {"bybit", "place_order", {{"qty", "0"}, {"reduceOnly", "true"}, {"closeOnTrigger", "True"}}, ""},
        {"bybit", "place_order", {{"reduceOnly", "true"}, {"closeOnTrigger", "true"}, {"qty", "0"}}, ""},
        {"bybit", "place_order", {{"qty", "0"}, {"reduceOnly", "true"}}, "qty must be a positive plain decimal string"},
        {"bybit", "place_order", {{"qty", "0"}, {"reduceOnly", "TRUE"}, {"closeOnTrigger", "true"}},
         "qty must be a positive plain decimal string"},
        // A repeated name counts with its last value.
        {"bybit", "place_order", {{"reduceOnly", "true"}, {"closeOnTrigger", "true"}, {"reduceOnly", "false"}, {"qty", "0"}},
         "qty must be a positive plain decimal string"},
        // The array form holds when any alternative does.
        {"kraken", "place_spot_order", {{"volume", "0"}, {"reduce_only", "true"}}, ""},
        {"kraken", "place_spot_order", {{"volume", "0"}, {"ordertype", "settle-position"}}, ""},
        {"kraken", "place_spot_order", {{"volume", "0"}, {"ordertype", "limit"}}, "volume must be a positive plain decimal string"},
        {"kraken", "place_spot_order", {{"volume", "0"}}, "volume must be a positive plain decimal string"},
        // Lifting positivity does not lift the decimal rule.
        {"kraken", "place_spot_order", {{"volume", "abc"}, {"reduce_only", "true"}}, "volume requires a plain decimal string"},
    });
}

TEST(InputContractsPairs, RelativePrices) {
    run({
        {"kraken", "place_spot_order", {{"price", "+5%"}}, ""},
        {"kraken", "place_spot_order", {{"price", "-1.5"}}, ""},
        {"kraken", "place_spot_order", {{"price", "#2"}}, ""},
        {"kraken", "place_spot_order", {{"price", "#2.25%"}}, ""},
        {"kraken", "place_spot_order", {{"price", "+0"}}, ""},  // accepted before the positivity rule
        {"kraken", "place_spot_order", {{"price", "27000.5"}}, ""},
        {"kraken", "place_spot_order", {{"price", "5%"}}, "price requires a plain decimal string"},
        {"kraken", "place_spot_order", {{"price", "+5%%"}}, "price requires a plain decimal string"},
        {"kraken", "place_spot_order", {{"price", "+.5"}}, "price requires a plain decimal string"},
        {"kraken", "place_spot_order", {{"price", "x+5"}}, "price requires a plain decimal string"},
        {"kraken", "place_spot_order", {{"price", "0"}}, "price must be a positive plain decimal string"},
    });
}

TEST(InputContractsPairs, Percentages) {
    const char* range = "trigger_quantity requires a decimal percentage greater than 0% and at most 100%";
    run({
        {"backpack", "place_order", {{"trigger_quantity", "100%"}}, ""},
        {"backpack", "place_order", {{"trigger_quantity", "100.000%"}}, ""},
        {"backpack", "place_order", {{"trigger_quantity", "0.5%"}}, ""},
        {"backpack", "place_order", {{"trigger_quantity", "099.9%"}}, ""},
        {"backpack", "place_order", {{"trigger_quantity", "50"}}, ""},
        {"backpack", "place_order", {{"trigger_quantity", "100.5%"}}, range},
        {"backpack", "place_order", {{"trigger_quantity", "101%"}}, range},
        {"backpack", "place_order", {{"trigger_quantity", "1000%"}}, range},
        {"backpack", "place_order", {{"trigger_quantity", "0%"}}, range},
        {"backpack", "place_order", {{"trigger_quantity", "0.0%"}}, range},
        {"backpack", "place_order", {{"trigger_quantity", "1e2%"}}, range},
        {"backpack", "place_order", {{"trigger_quantity", "%"}}, range},
        {"backpack", "place_order", {{"trigger_quantity", "5%%"}}, range},
        {"backpack", "place_order", {{"triggerQuantity", "0%"}}, "triggerQuantity must be a positive plain decimal string"},
        {"backpack", "place_order", {{"triggerQuantity", "25%"}}, ""},
    });
}

TEST(InputContractsPairs, SignedMinimumSentinelsAndForbiddenKeys) {
    const char* range = "newTpTriggerRatio requires a decimal within its declared range";
    auto amend = [](std::string ratio) {
        return Params{{"attachAlgoOrds", R"([{"newTpTriggerRatio": ")" + ratio + R"("}])"}};
    };
    const char* nonzero = "tpTriggerRatio requires a decimal within its declared range";
    run({
        {"okx", "amend_algo_order", amend("-0.5"), ""},
        {"okx", "amend_algo_order", amend("0"), ""},
        {"okx", "amend_algo_order", amend("0.5"), ""},
        {"okx", "amend_algo_order", amend("-1"), range},
        {"okx", "amend_algo_order", amend("-1.0"), range},
        {"okx", "amend_algo_order", amend("-2"), range},
        {"okx", "amend_algo_order", amend("--0.5"), "newTpTriggerRatio requires a plain decimal string"},
        {"okx", "place_algo_order", {{"tpTriggerRatio", "0"}}, nonzero},
        {"okx", "place_algo_order", {{"tpTriggerRatio", "-0"}}, nonzero},
        {"okx", "place_algo_order", {{"tpTriggerRatio", "-0.25"}}, ""},
        {"okx", "place_order", {{"attachAlgoOrds", R"([{"tpTriggerRatio": "0.000"}])"}}, nonzero},
        {"okx", "place_order", {{"attachAlgoOrds", R"([{"tpTriggerRatio": "0.1"}])"}}, ""},
        // Sentinels are exact texts.
        {"okx", "amend_algo_order", {{"attachAlgoOrds", R"([{"newTpOrdPx": "-1"}])"}}, ""},
        {"okx", "amend_algo_order", {{"attachAlgoOrds", R"([{"newTpOrdPx": "-1.0"}])"}}, "newTpOrdPx requires a plain decimal string"},
        {"okx", "place_order", {{"attachAlgoOrds", R"([{"slOrdPx": ""}])"}}, ""},
        {"okx", "place_order", {{"attachAlgoOrds", R"([{"slOrdPx": " "}])"}}, "slOrdPx requires a plain decimal string"},
        // A forbidden member is refused whatever its value.
        {"okx", "amend_algo_order", {{"attachAlgoOrds", R"([{"newSz": null}])"}}, "attachAlgoOrds contains unsupported fields"},
        {"okx", "amend_algo_order", {{"attachAlgoOrds", R"([{"newTpOrdPx": "5"}, {"newSz": "1"}])"}},
         "attachAlgoOrds contains unsupported fields"},
        {"okx", "amend_algo_order", {{"attachAlgoOrds", "{bad"}}, "attachAlgoOrds must be a JSON array"},
        // A JSON number inside a body counts through its exact text when it is an integer.
        {"okx", "amend_algo_order", {{"attachAlgoOrds", R"([{"newTpOrdPx": 5}])"}}, ""},
        {"okx", "amend_algo_order", {{"attachAlgoOrds", R"([{"newTpOrdPx": 5.5}])"}}, "newTpOrdPx requires a plain decimal string"},
        {"okx", "amend_algo_order", {{"attachAlgoOrds", R"([{"newTpOrdPx": true}])"}}, "newTpOrdPx requires a plain decimal string"},
    });
}

TEST(InputContractsPairs, ObjectsListsAndRepeatedQueries) {
    run({
        // Empty-as-absent, non-empty objects and nested decimals of type number.
        {"bingx", "place_coin_swap_order", {{"stopLoss", "  "}}, ""},
        {"bingx", "place_coin_swap_order", {{"stopLoss", "{}"}}, "stopLoss must be a nonempty JSON object"},
        {"bingx", "place_coin_swap_order", {{"stopLoss", "[1]"}}, "stopLoss must be a JSON object"},
        {"bingx", "place_coin_swap_order", {{"stopLoss", "{bad"}}, "stopLoss must be a JSON object"},
        {"bingx", "place_coin_swap_order", {{"stopLoss", R"({"price": 1.5, "type": "x"})"}}, ""},
        {"bingx", "place_coin_swap_order", {{"stopLoss", R"({"price": 0})"}}, "price must be a positive plain decimal string"},
        {"bingx", "place_coin_swap_order", {{"stopLoss", R"({"price": -1.5})"}}, "price requires a plain decimal string"},
        {"bingx", "place_coin_swap_order", {{"stopLoss", R"({"price": 1e3})"}}, "price requires a plain decimal string"},
        // Delimited identifiers, or a JSON array text.
        {"bingx", "cancel_spot_batch_orders", {{"order_ids", "a,b"}}, ""},
        {"bingx", "cancel_spot_batch_orders", {{"order_ids", " a , b "}}, ""},
        {"bingx", "cancel_spot_batch_orders", {{"order_ids", "a,,b"}}, "order_ids requires nonempty comma-separated identifiers"},
        {"bingx", "cancel_spot_batch_orders", {{"order_ids", "a,b,"}}, "order_ids requires nonempty comma-separated identifiers"},
        {"bingx", "cancel_spot_batch_orders", {{"order_ids", ""}}, "order_ids requires nonempty comma-separated identifiers"},
        {"bingx", "cancel_spot_batch_orders", {{"order_ids", R"(["a","b"])"}}, ""},
        {"bingx", "cancel_spot_batch_orders", {{"order_ids", R"( ["a",)"}}, "order_ids must be a JSON array"},
        // A repeated query parameter: every occurrence is checked as one element.
        {"backpack", "get_order_history", {{"marketType", "SPOT"}, {"marketType", "PERP"}}, ""},
    });
}

namespace {

struct NodeCase {
    const char* node;
    const char* value;
    const char* error;
};

}  // namespace

TEST(InputContractsValidate, KeywordsOnHandMadeNodes) {
    const NodeCase cases[] = {
        {"null", R"("x")", ""},
        {R"({"format": "decimal"})", "null", ""},
        // "type" is enforced only for arrays and objects.
        {R"({"type": "integer"})", R"("abc")", ""},
        {R"({"type": "boolean"})", R"("abc")", ""},
        {R"({"type": "array"})", "5", ""},
        {R"({"type": "object"})", "5", "p must be a JSON object"},
        {R"({"type": "array", "items": {"format": "decimal"}})", R"("[\"1\", \"x\"]")", "p requires a plain decimal string"},
        {R"({"type": "object", "properties": {"q": {"format": "decimal"}}})", R"(" {\"q\": \"2\"} ")", ""},
        {R"({"type": "object", "x-nonempty-object": true})", R"("{}")", "p must be a nonempty JSON object"},
        {R"({"x-empty-as-absent": true, "format": "decimal"})", R"("")", ""},
        {R"({"x-empty-as-absent": true, "format": "decimal"})", R"("x")", "p requires a plain decimal string"},
        // Minimum without a sign rule: the bound itself passes unless exclusive.
        {R"({"format": "decimal", "x-minimum": "0"})", R"("0")", ""},
        {R"({"format": "decimal", "x-minimum": "0", "x-exclusive-minimum": true})", R"("0.0")",
         "p requires a decimal within its declared range"},
        {R"({"format": "decimal", "x-minimum": "0", "x-nonzero": true})", R"("0")", "p requires a decimal within its declared range"},
        {R"({"format": "decimal", "x-nonzero": true})", R"("0")", ""},
        // Percent without a range: one "%" dropped, no bound.
        {R"({"format": "decimal", "x-percent": true})", R"("250%")", ""},
        {R"({"format": "decimal", "x-percent": true})", R"("25%%")", "p requires a plain decimal string"},
        // Numbers: integers count, other numbers only under "type": "number".
        {R"({"format": "decimal"})", "18446744073709551615", ""},
        {R"({"format": "decimal"})", "18446744073709551616", "p requires a plain decimal string"},
        {R"({"format": "decimal"})", "-3", "p requires a plain decimal string"},
        {R"({"format": "decimal", "x-signed": true})", "-3", ""},
        {R"({"format": "decimal", "type": "number"})", "0.25", ""},
        {R"({"format": "decimal"})", R"({"a": 1})", "p requires a plain decimal string"},
        // A definition reference replaces the node.
        {R"({"$ref": "#/definitions/kraken_relative_price"})", R"("abc")", ""},
        {R"({"$ref": "#/definitions/missing", "format": "decimal"})", R"("abc")", ""},
        // Array elements are checked under the array's name, members under their own.
        {R"({"items": {"properties": {"px": {"format": "decimal"}}}})", R"([{"px": "1"}, {"px": "y"}])", "px requires a plain decimal string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.node) + " / " + c.value);
        EXPECT_EQ(error_of(ic::validate(J(c.value), J(c.node), "p")), c.error);
    }
}

TEST(InputContractsLookups, EndpointResolveAndInput) {
    EXPECT_TRUE(ic::endpoint("bybit", "place_order", false).is_object());
    EXPECT_TRUE(ic::endpoint("bybit", "place_order", true).is_null());
    EXPECT_TRUE(ic::endpoint("bybit", "order.create", true).is_object());
    EXPECT_TRUE(ic::endpoint("bybit", "missing", false).is_null());
    EXPECT_TRUE(ic::endpoint("missing", "place_order", false).is_null());

    // A whole socket message against its array-typed contract.
    const Value& multi = ic::endpoint("kucoin", "futures.multi_order", true);
    EXPECT_TRUE(ic::validate(J(R"([{"price": "1"}, {"price": "2.5"}])"), multi, "futures.multi_order"));
    EXPECT_EQ(error_of(ic::validate(J(R"([{"price": "1"}, {"price": "1,5"}])"), multi, "futures.multi_order")),
              "price requires a plain decimal string");

    const Value ref = J(R"({"$ref": "#/definitions/#/definitions/kraken_relative_price"})");
    EXPECT_EQ(ic::resolve(ref).get("pattern")->as_string(), R"([+\-#][0-9]+(\.[0-9]+)?%?)");
    EXPECT_TRUE(ic::resolve(J(R"({"$ref": "#/definitions/none"})")).is_null());
    const Value plain = J(R"({"$ref": 5})");
    EXPECT_EQ(&ic::resolve(plain), &plain);

    // One value: "x-zero-when" lifts positivity, since the other parameters are not visible.
    EXPECT_EQ(ic::input("bybit", "place_order", "qty", std::string("0")).value(), "0");
    EXPECT_EQ(ic::input("kraken", "place_spot_order", "price", "+5%").value(), "+5%");
    EXPECT_EQ(ic::input("kraken", "place_spot_order", "price", std::string_view("0")).error().text(),
              "price must be a positive plain decimal string");
    EXPECT_EQ(ic::input("bybit", "place_order", "qty", "x").error().text(), "qty requires a plain decimal string");
    EXPECT_EQ(ic::input("bybit", "place_order", "unknown", "x").value(), "x");
    EXPECT_EQ(ic::input("nobody", "nothing", "qty", "x").value(), "x");
}

TEST(InputContractsDecimal, OrderAndRelativePrice) {
    using std::strong_ordering;
    struct Case {
        const char* a;
        const char* b;
        strong_ordering order;
    } cases[] = {
        {"1.10", "1.1", strong_ordering::equal},  {"-0", "0", strong_ordering::equal},
        {"007", "7", strong_ordering::equal},     {"-2", "-1.5", strong_ordering::less},
        {"-0.00", "0", strong_ordering::equal},   {"10", "9.99", strong_ordering::greater},
        {"0.001", "0.0009", strong_ordering::greater}, {"-1", "0", strong_ordering::less},
        {"-1.5", "-1.50", strong_ordering::equal}, {"-0.5", "-1", strong_ordering::greater},
        {"123456789012345678901234567890", "123456789012345678901234567889", strong_ordering::greater},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ic::decimal_order(c.a, c.b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(ic::decimal_order(c.b, c.a), 0 <=> c.order) << c.b << " vs " << c.a;
    }
    for (const char* yes : {"+5", "-1.5", "#2%", "+0", "#10.25%"}) EXPECT_TRUE(ic::relative_price(yes)) << yes;
    for (const char* no : {"5", "+", "+5.", "+.5", "+5%%", " +5", "+5 ", "++5", "+5\n"}) {
        EXPECT_FALSE(ic::relative_price(no)) << no;
    }
}

TEST(InputContractsDecimal, AllowsZeroForms) {
    const Value params = J(R"({"reduceOnly": "true", "closeOnTrigger": true})");
    struct Case {
        const char* node;
        bool expected;
    } cases[] = {
        {R"({"x-zero-when": {"reduceOnly": ["true"]}})", true},
        {R"({"x-zero-when": {"reduceOnly": [true]}})", false},  // JSON equality: text is not boolean
        {R"({"x-zero-when": {"closeOnTrigger": [true]}})", true},
        {R"({"x-zero-when": {"reduceOnly": ["true"], "missing": ["x"]}})", false},
        {R"({"x-zero-when": {"missing": [null]}})", true},  // an absent member reads as null
        {R"({"x-zero-when": {"reduceOnly": "true"}})", false},
        {R"({"x-zero-when": {}})", true},
        {R"({"x-zero-when": [5, {"missing": ["x"]}, {"reduceOnly": ["true"]}]})", true},
        {R"({"x-zero-when": [5, {"missing": ["x"]}]})", false},
        {R"({"x-zero-when": [{}]})", true},
        {R"({"x-zero-when": "yes"})", false},
        {R"({})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ic::allows_zero(J(c.node), params), c.expected) << c.node;
}

namespace {

// Reads the catalogue text keeping every key, so that a name written twice
// within one exchange is seen (the shared JSON value keeps the last).
struct KeySink {
    using Node = int;
    using ArrayBuilder = int;
    struct ObjectBuilder {
        int depth;
    };
    int depth = 0;
    std::vector<std::pair<int, std::string>> keys;  // (nesting depth, key)
    Node null() { return 0; }
    Node boolean(bool) { return 0; }
    Node number(std::string_view) { return 0; }
    Node string(std::string_view) { return 0; }
    ArrayBuilder begin_array() { return 0; }
    bool push(ArrayBuilder&, Node&&) { return true; }
    Node end_array(ArrayBuilder&&) { return 0; }
    ObjectBuilder begin_object() { return {depth++}; }
    bool set(ObjectBuilder& o, std::string_view k, Node&&) {
        keys.emplace_back(o.depth, std::string(k));
        return true;
    }
    Node end_object(ObjectBuilder&&) {
        --depth;
        return 0;
    }
    void drop(Node&&) {}
};

}  // namespace

TEST(InputContractsCatalog, OperationNamesPerExchange) {
    const Value& catalog = ic::CATALOG();
    ASSERT_TRUE(catalog.is_object());
    const std::map<std::string, std::size_t> rest = {
        {"arcus", 22}, {"aster", 59},   {"backpack", 43}, {"binance", 351}, {"bingx", 114},
        {"bitget", 284}, {"bybit", 171}, {"extended", 18}, {"hyperliquid", 35}, {"kraken", 73},
        {"kucoin", 219}, {"lighter", 63}, {"mexc", 91},  {"okx", 154},     {"ondo", 36},
    };
    const std::map<std::string, std::size_t> sockets = {{"binance", 83}, {"bybit", 4}, {"kraken", 3}, {"kucoin", 7}};
    auto counts = [](const Value& section) {
        std::map<std::string, std::size_t> out;
        section.as_object().for_each([&](const std::string& k, const Value& v) { out[k] = v.as_object().size(); });
        return out;
    };
    EXPECT_EQ(counts(*catalog.get("exchanges")), rest);
    EXPECT_EQ(counts(*catalog.get("websocket")), sockets);

    // Every REST contract is an object schema; every socket contract but one too.
    catalog.get("exchanges")->as_object().for_each([](const std::string& exchange, const Value& ops) {
        ops.as_object().for_each([&](const std::string& op, const Value& contract) {
            EXPECT_EQ(contract.get("type")->as_string(), "object") << exchange << "." << op;
            EXPECT_TRUE(contract.get("properties")->is_object()) << exchange << "." << op;
        });
    });

    // No name occurs twice within one exchange file in the embedded text.
    KeySink sink;
    std::string error;
    const std::string_view text(vorn_input_contracts_catalog,
                                static_cast<std::size_t>(vorn_input_contracts_catalog_end - vorn_input_contracts_catalog));
    ASSERT_TRUE(vorn::json::walk(sink, text, error)) << error;
    std::size_t operation_keys = 0;
    for (const auto& [depth, key] : sink.keys) operation_keys += depth == 3;
    // The embedded text is {"shared": shared.json, "exchanges": {name: contracts/<name>.json}}:
    // depth 3 holds the operations of both sections of every exchange file and
    // the members of the one definition.
    EXPECT_EQ(operation_keys, 1733u + 97u + catalog.get("definitions")->get("kraken_relative_price")->as_object().size());
}
