// Bitget parameters and symbols: the accessors over the caller's pairs, the
// message helpers, and product symbols through a product table or the
// fallback.

#include <gtest/gtest.h>

#include "plan_util.hpp"

namespace vorn::exchanges::bitget {
namespace {

using testing::market_row;

// Collapses a Status to "ok" or its error text, so one EXPECT_EQ checks both outcomes and prints
// the message when it fails.
std::string text_of(const Status& s) { return s ? std::string("ok") : s.error().text(); }
// Same for a Result, dropping the value on success; tests that need the value dereference the
// Result instead.
template <class T>
std::string text_of(const Result<T>& r) {
    return r ? std::string("ok") : r.error().text();
}

TEST(BitgetParams, AccessorsReadTheFirstPair) {
    // Two "a" pairs, an empty value, a JSON array, and an array followed by extra text: each
    // accessor below is checked against one of these shapes.
    const Params pairs{{"a", "1"}, {"a", "2"}, {"e", ""}, {"j", "[1,2]"}, {"bad", "[1,2] x"}};
    const BitgetParams p(pairs);
    // required takes the first matching pair, so "1" wins over the later "2".
    EXPECT_EQ(*p.required("a"), "1");
    // An empty value still counts as present; only an absent name is refused.
    EXPECT_EQ(*p.required("e"), "");
    EXPECT_EQ(text_of(p.required("z")), "missing required parameter: z");
    // only keeps every pair whose name is listed, duplicates included, in the caller's order.
    EXPECT_EQ(p.only(NameList("a")), (Params{{"a", "1"}, {"a", "2"}}));
    // Two layers: the Result fails only on bad JSON, and the optional inside it is empty when the
    // name is absent.
    EXPECT_FALSE(p.json_optional("z")->has_value());
    EXPECT_EQ((*p.json_optional("j"))->dump(), "[1,2]");
    // The trailing " x" makes the parse fail; only the prefix is compared because the parser's own
    // detail follows it.
    EXPECT_TRUE(text_of(p.json_optional("bad")).starts_with("invalid JSON parameter bad: "));
    EXPECT_EQ(text_of(p.json_required("z")), "missing required parameter: z");

    const Params body_pairs{{"a", "1"}, {"b", "2"}, {"c", "3"}};
    // body follows the order of the NameList ("b" then "a"), drops unlisted names such as "c" and
    // keeps the values as JSON strings.
    EXPECT_EQ(BitgetParams(body_pairs).body(NameList("b a")).dump(), R"({"b":"2","a":"1"})");
}

TEST(BitgetParams, AllowedNames) {
    const Params pairs{{"symbol", "x"}, {"product_symbol", "y"}};
    const std::string_view symbol[] = {"symbol"};
    // With the flag set, product_symbol is accepted on top of the listed names; with it cleared,
    // product_symbol is reported by name.
    EXPECT_EQ(text_of(BitgetParams(pairs).ensure_allowed(symbol, true)), "ok");
    EXPECT_EQ(text_of(BitgetParams(pairs).ensure_allowed(symbol, false)), "unsupported parameter: product_symbol");
    const Params none;
    // No parameters at all pass whatever the list holds.
    EXPECT_EQ(text_of(BitgetParams(none).ensure_allowed(symbol, false)), "ok");
    const Params product{{"product_symbol", "y"}};
    // An empty list with the flag set still admits product_symbol, so the flag alone allows it.
    EXPECT_EQ(text_of(BitgetParams(product).ensure_allowed(std::span<const std::string_view>(), true)), "ok");
}

TEST(BitgetParams, MessageHelpers) {
    const Params pairs{{"empty", ""}, {"spaces", "  "}, {"x", "1"}};
    // nonempty refuses the empty string but, as the next line shows, returns whitespace unchanged
    // without trimming.
    EXPECT_EQ(text_of(params::nonempty(pairs, "empty")), "empty is required");
    EXPECT_EQ(*params::nonempty(pairs, "spaces"), "  ");
    EXPECT_EQ(text_of(params::schema_required(pairs, "empty")), "Bitget: empty is required");
    // schema_required is stricter: whitespace-only, empty and absent values all give the same
    // "Bitget: "-prefixed message.
    EXPECT_EQ(text_of(params::schema_required(pairs, "spaces")), "Bitget: spaces is required");
    EXPECT_EQ(text_of(params::schema_required(pairs, "none")), "Bitget: none is required");
    // Neither orderId nor clientOid is in the pairs, so the refusal joins both names with "or".
    EXPECT_EQ(text_of(params::require_one_identifier(pairs, NameList("orderId clientOid"))),
              "Specify orderId or clientOid.");
    // "empty" is present with an empty value and that satisfies the check: presence, not content,
    // is what counts here.
    EXPECT_EQ(text_of(params::require_one_identifier(pairs, NameList("orderId empty"))), "ok");
    EXPECT_EQ(params::schema_invalid("x").text(), "Bitget: x");
}

// Without a table the native symbol comes from the text alone. With three or more dash-separated
// parts the first two are concatenated ("A-B-C-D" gives "AB", "-B-C" gives "" + "B", "A--C" gives
// "A"). With one or two parts the symbol comes back unchanged.
TEST(BitgetSymbols, FallbackWithoutATable) {
    for (const auto& [symbol, native] : std::vector<std::pair<std::string, std::string>>{
             {"BTC-USDT-SWAP", "BTCUSDT"}, {"BTC-USDT", "BTC-USDT"}, {"A-B-C-D", "AB"}, {"-B-C", "B"}, {"A--C", "A"},
             {"BTCUSDT", "BTCUSDT"}}) {
        EXPECT_EQ(params::exchange_symbol_fallback(symbol), native) << symbol;
    }
}

TEST(BitgetSymbols, ThroughAProductTable) {
    auto client = testing::public_client();
    // public_client starts with no product table, so this goes through the fallback.
    EXPECT_EQ(*client.exchange_symbol("BTC-USDT-SPOT"), "BTCUSDT");
    // The two DUP rows share one product symbol, and the okx row belongs to another exchange; both
    // feed the error cases below.
    client.set_product_table(product_table::ProductTable({market_row("bitget", "PEPEUSDT", "PEPE-USDT-SPOT", "SPOT"),
                                                          market_row("bitget", "X1", "DUP-USDT-SWAP", "USDT-FUTURES"),
                                                          market_row("bitget", "X2", "DUP-USDT-SWAP", "USDT-FUTURES"),
                                                          market_row("okx", "ETH-USDT", "ETH-USDT-SPOT", "SPOT")}));
    EXPECT_EQ(*client.exchange_symbol("PEPE-USDT-SPOT"), "PEPEUSDT");
    EXPECT_EQ(*client.exchange_symbol("NOTINTABLE"), "NOTINTABLE");  // no "-": never looked up
    // The row exists only under okx, so the bitget lookup finds nothing; once a table is set, a
    // miss is an error instead of a fallback.
    EXPECT_EQ(text_of(client.exchange_symbol("ETH-USDT-SPOT")),
              "Not exist exchange_symbol for product_symbol: ETH-USDT-SPOT, exchange: bitget, product_type: None, "
              "exchange_symbol: None");
    // Two bitget rows for one product symbol are refused rather than one being picked.
    EXPECT_EQ(text_of(client.exchange_symbol("DUP-USDT-SWAP")),
              "Exist multiple exchange_symbol for product_symbol: DUP-USDT-SWAP, exchange: bitget, product_type: None");
}

TEST(BitgetSymbols, PushAndInsertForms) {
    const auto client = testing::public_client();
    const Params both{{"symbol", "S"}, {"product_symbol", "P-Q-SWAP"}};
    Params out;
    ASSERT_TRUE(client.push_uta_symbol(out, BitgetParams(both)));
    // push_product_symbol converts "P-Q-SWAP" to "PQ" and appends it as a second "symbol" pair
    // after the one push_uta_symbol added unchanged.
    ASSERT_TRUE(client.push_product_symbol(out, BitgetParams(both)));
    EXPECT_EQ(out, (Params{{"symbol", "S"}, {"symbol", "PQ"}}));
    const Params none{{"limit", "5"}};
    EXPECT_EQ(text_of(client.push_required_product_symbol(out, BitgetParams(none))),
              "missing required parameter: product_symbol");
    json::Object object;
    // "symbol" goes in first so the dump below shows whether its position survives the insert.
    object.push_back("symbol", json::Value("old"));
    object.push_back("size", json::Value("1"));
    ASSERT_TRUE(client.insert_product_symbol(object, BitgetParams(both)));
    EXPECT_EQ(json::Value(object).dump(), R"({"symbol":"PQ","size":"1"})");  // replaced in place
    // product_symbol is renamed to symbol in place with its converted value, and an existing
    // hyphenated symbol "B-C-D" is converted too ("BC"); other pairs and their order are kept.
    EXPECT_EQ(*client.normalize_symbol_params({{"product_symbol", "P-Q-SWAP"}, {"limit", "5"}, {"symbol", "B-C-D"}}),
              (Params{{"symbol", "PQ"}, {"limit", "5"}, {"symbol", "BC"}}));
}

}  // namespace
}  // namespace vorn::exchanges::bitget
