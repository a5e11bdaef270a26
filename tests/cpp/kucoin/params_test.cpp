// KuCoin parameter readers and value checks: first pair of a name, blank
// values, bodies in list order, the value checks with their exact texts,
// timeframes, generated client order ids and the symbol fallback.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "exchanges/kucoin/params.hpp"

namespace vorn::exchanges::kucoin {
namespace {

using namespace params;

// Tests for the KuCoin parameter reader over a list of name/value pairs and for the free checks
// that go with it. Every check is reduced to "ok" or its exact error text through outcome, so a
// change to any message fails here. Lookups use the first pair of a name, so a blank first value
// shadows a later filled one. The timeframe normalisers rewrite the list in place. The client
// order id generator is called from several threads at once, and the symbol fallback maps product
// symbols to exchange symbols.
std::string outcome(const Status& s) { return s ? std::string("ok") : s.error().text(); }
// Result counterpart of the Status overload. The held value is dropped, so only success or the
// error text is compared.
template <class T>
std::string outcome(const Result<T>& r) {
    return r ? std::string("ok") : r.error().text();
}

TEST(KucoinParams, FirstPairOfANameCounts) {
    // symbol appears twice with a blank first value, and orderId is present but empty. These two
    // pairs drive the first-pair and blank rules below.
    const Params pairs{{"symbol", "  "}, {"symbol", "BTC-USDT"}, {"orderId", ""}, {"clientOid", "c1"}};
    const KucoinParams p(pairs);
    EXPECT_EQ(*p.get("symbol"), "  ");
    // required treats the blank first symbol as missing and never looks at the later BTC-USDT
    // pair, while get at 27 returns the blank as it is.
    EXPECT_EQ(outcome(p.required("symbol")), "missing required parameter: symbol");
    // required_any passes over the empty orderId and takes clientOid. get_any at 30 stops at the
    // first name present, even when its value is empty.
    EXPECT_EQ(*p.required_any({"orderId", "clientOid"}), "c1");
    EXPECT_EQ(*p.get_any({"orderId", "clientOid"}), "");
    // When every name is missing, the error joins the names with "or" in the order they were
    // given.
    EXPECT_EQ(outcome(KucoinParams(Params{}).required_any({"orderId", "clientOid"})),
              "missing required parameter: orderId or clientOid");
    // The first pair whose name is not in the allowed list is reported.
    EXPECT_EQ(outcome(p.ensure_allowed({"symbol", "orderId"})), "unsupported KuCoin parameter: clientOid");
    EXPECT_EQ(outcome(KucoinParams(Params{}).ensure_allowed({})), "ok");
    // only keeps every pair of a listed name, duplicates included, in input order rather than list
    // order.
    EXPECT_EQ(p.only({"clientOid", "symbol"}), (Params{{"symbol", "  "}, {"symbol", "BTC-USDT"}, {"clientOid", "c1"}}));
    // Only the fixed prefix is pinned here, because the parser's own detail follows it.
    EXPECT_EQ(outcome(KucoinParams(Params{{"j", "{"}}).json_required("j")).rfind("invalid JSON parameter j: ", 0), 0u);
    // Surrounding whitespace is accepted, and the value is dumped back in compact form.
    EXPECT_EQ(KucoinParams(Params{{"j", " [1] "}}).json_required("j")->dump(), "[1]");
}

TEST(KucoinParams, BodiesInListOrder) {
    const Params pairs{{"reduceOnly", "True"}, {"leverage", "+5"}, {"symbol", "X"}, {"other", "y"}};
    // The three lists place each name as a string, an integer or a boolean. "other" is in none of
    // them, so it is dropped.
    auto body = KucoinParams(pairs).body({"symbol"}, {"leverage"}, {"reduceOnly"});
    ASSERT_TRUE(body);
    // Keys follow the order of the lists, not the input order. "+5" becomes the integer 5 and
    // "True" becomes true.
    EXPECT_EQ(body->dump(), R"({"symbol":"X","leverage":5,"reduceOnly":true})");
    // A decimal form is refused even when its value is whole.
    EXPECT_EQ(outcome(KucoinParams(Params{{"leverage", "5.0"}}).body({}, {"leverage"}, {})),
              "KuCoin parameter leverage must be an integer");
    // "True" passes at 44, but "yes" and "TRUE" do not, so the accepted spellings are fixed words.
    for (const char* bad : {"yes", "TRUE"}) {
        EXPECT_EQ(outcome(KucoinParams(Params{{"reduceOnly", bad}}).body({}, {}, {"reduceOnly"})),
                  "KuCoin parameter reduceOnly must be true or false");
    }
}

TEST(KucoinParams, ValueChecks) {
    struct Case {
        Status got;
        const char* want;
    };
    // Builds a list holding one pair, so each case tests one value alone.
    auto one = [](const char* name, std::string value) { return Params{{name, std::move(value)}}; };
    // Bounds are inclusive: "100" and "+1" pass, while "0" and "101" get this text.
    const std::string range = "KuCoin parameter n must be between 1 and 100";
    // "-1", a leading space and an empty value get the integer text rather than the range text, so
    // the form of the value is checked before its range.
    const std::string integer = "KuCoin parameter n must be an integer";
    // Zero, a bare "+" and 18446744073709551616, one past the largest 64-bit unsigned value, all
    // share this text. Overflow has no message of its own.
    const std::string positive = "KuCoin parameter n must be a positive integer";
    // ".5" and "1e-3" pass. Zero, negative zero, inf, NaN, 1e400 (beyond the double range) and a
    // leading space all get this text.
    const std::string number = "KuCoin parameter n must be a positive finite number";
    // Exactly 40 ASCII letters pass and 41 fail. A dot, an empty value and a non-ASCII letter also
    // fail.
    const std::string oid = "KuCoin parameter c must be 1-40 ASCII letters, numbers, underscores, or hyphens";
    // Further rules: enum values are case-sensitive and an absent name passes. text_length counts
    // characters, so "ééé" counts as three, unless the ASCII flag is set. A time range with only
    // an end passes, an end before the start fails, and a span of exactly the limit passes. A
    // start that is not an integer is reported even when the end is absent. require_exactly_one
    // treats a blank value as absent.
    const Case cases[] = {
        {validate_enum(one("side", "buy"), "side", {"buy", "sell"}), "ok"},
        {validate_enum(one("side", "BUY"), "side", {"buy", "sell"}), "unsupported KuCoin side: BUY"},
        {validate_enum({}, "side", {"buy"}), "ok"},
        {validate_u64_range(one("n", "100"), "n", 1, 100), "ok"},
        {validate_u64_range(one("n", "+1"), "n", 1, 100), "ok"},
        {validate_u64_range(one("n", "0"), "n", 1, 100), range.c_str()},
        {validate_u64_range(one("n", "101"), "n", 1, 100), range.c_str()},
        {validate_u64_range(one("n", "-1"), "n", 1, 100), integer.c_str()},
        {validate_u64_range(one("n", " 5"), "n", 1, 100), integer.c_str()},
        {validate_u64_range(one("n", ""), "n", 1, 100), integer.c_str()},
        {validate_positive_u64(one("n", "0"), "n"), positive.c_str()},
        {validate_positive_u64(one("n", "+"), "n"), positive.c_str()},
        {validate_positive_u64(one("n", "18446744073709551616"), "n"), positive.c_str()},
        {validate_positive_u64(one("n", "7"), "n"), "ok"},
        {validate_positive_number(one("n", "0.5"), "n"), "ok"},
        {validate_positive_number(one("n", ".5"), "n"), "ok"},
        {validate_positive_number(one("n", "1e-3"), "n"), "ok"},
        {validate_positive_number(one("n", "0"), "n"), number.c_str()},
        {validate_positive_number(one("n", "-0"), "n"), number.c_str()},
        {validate_positive_number(one("n", "inf"), "n"), number.c_str()},
        {validate_positive_number(one("n", "NaN"), "n"), number.c_str()},
        {validate_positive_number(one("n", "1e400"), "n"), number.c_str()},
        {validate_positive_number(one("n", " 1"), "n"), number.c_str()},
        {validate_client_oid(one("c", std::string(40, 'a')), "c"), "ok"},
        {validate_client_oid(one("c", std::string(41, 'a')), "c"), oid.c_str()},
        {validate_client_oid(one("c", "a.b"), "c"), oid.c_str()},
        {validate_client_oid(one("c", ""), "c"), oid.c_str()},
        {validate_client_oid(one("c", "é"), "c"), oid.c_str()},
        {validate_text_length(one("t", "ééé"), "t", 3, false), "ok"},
        {validate_text_length(one("t", ""), "t", 3, false), "KuCoin parameter t must contain 1-3 characters"},
        {validate_text_length(one("t", "ééé"), "t", 3, true), "KuCoin parameter t must contain 1-3 ASCII characters"},
        {validate_time_range(one("e", "5"), "s", "e", std::nullopt), "ok"},
        {validate_time_range({{"s", "10"}, {"e", "5"}}, "s", "e", std::nullopt),
         "KuCoin parameter e must be greater than or equal to s"},
        {validate_time_range({{"s", "0"}, {"e", "100"}}, "s", "e", 100), "ok"},
        {validate_time_range({{"s", "0"}, {"e", "101"}}, "s", "e", 100), "KuCoin time range between s and e is too large"},
        {validate_time_range({{"s", "x"}}, "s", "e", std::nullopt), "KuCoin parameter s must be an integer"},
        {require_exactly_one({{"a", "1"}, {"b", "2"}}, {"a", "b", "c"}), "KuCoin requires exactly one of a, b, c"},
        {require_exactly_one({{"a", " "}, {"b", "2"}}, {"a", "b"}), "ok"},
    };
    // Each Status was computed when the table was built, and the loop only compares the texts.
    for (const auto& c : cases) EXPECT_EQ(outcome(c.got), c.want);
}

TEST(KucoinParams, Timeframes) {
    Params spot{{"timeframe", "1M"}, {"type", "6hour"}, {"symbol", "X"}};
    // "1M" becomes a type pair holding "1month" in the place of timeframe. The type pair already
    // there is kept behind it, so first-pair readers see the converted value.
    ASSERT_TRUE(normalize_spot_timeframe(spot));
    EXPECT_EQ(spot, (Params{{"type", "1month"}, {"type", "6hour"}, {"symbol", "X"}}));
    Params bad_type{{"type", "6h"}};
    // A type given directly must already be a KuCoin kline type, and "6h" is not one.
    EXPECT_EQ(outcome(normalize_spot_timeframe(bad_type)), "KuCoin spot kline type is not supported");
    Params bad_word{{"timeframe", "2d"}};
    EXPECT_EQ(outcome(normalize_spot_timeframe(bad_word)), "timeframe not supported");

    Params futures{{"timeframe", "1w"}, {"granularity", "+60"}};
    // "1w" becomes a granularity of 10080 (7 × 24 × 60 minutes) placed first, and the caller's
    // "+60" pair stays behind it.
    ASSERT_TRUE(normalize_futures_timeframe(futures));
    EXPECT_EQ(futures, (Params{{"granularity", "10080"}, {"granularity", "+60"}}));
    struct Case {
        Params params;
        const char* want;
    };
    // Each failure has its own text. "3m" has no mapping, "3" and "0" are integers but not allowed
    // granularities, and "1h" is not an integer at all.
    for (auto& c : std::vector<Case>{{{{"timeframe", "3m"}}, "timeframe not supported"},
                                     {{{"granularity", "3"}}, "KuCoin futures granularity is not supported"},
                                     {{{"granularity", "0"}}, "KuCoin futures granularity is not supported"},
                                     {{{"granularity", "1h"}}, "KuCoin futures granularity must be an integer number of minutes"}}) {
        EXPECT_EQ(outcome(normalize_futures_timeframe(c.params)), c.want);
    }
}

TEST(KucoinParams, GeneratedClientOrderIds) {
    std::set<std::string> ids;
    std::vector<std::thread> threads;
    std::mutex mu;
    // Four threads each make 250 ids. The set reaching 1000 at 146 shows that no id repeated
    // across threads.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                auto id = generate_client_oid();
                // Only the set is locked. Each generate_client_oid call runs outside the lock, so
                // the calls really do overlap.
                std::lock_guard lk(mu);
                ids.insert(id);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ids.size(), 1000u);
    const std::string id = generate_client_oid();
    EXPECT_EQ(id.rfind("vorn-", 0), 0u);
    // A generated id also passes the client oid check, so it stays within 40 allowed characters.
    EXPECT_TRUE(validate_client_oid({{"clientOid", id}}, "clientOid"));
}

TEST(KucoinParams, FallbackAndValueTexts) {
    // When the flag is true, the -SPOT suffix is dropped, BTC becomes XBT, the hyphen goes and M
    // is appended.
    EXPECT_EQ(exchange_symbol_fallback("BTC-USDT-SPOT", true), "XBTUSDTM");
    EXPECT_EQ(exchange_symbol_fallback("BTC-USDT-SPOT", false), "BTC-USDT");
    // A symbol with no product suffix is returned unchanged in both modes, as is the native form
    // at 156.
    EXPECT_EQ(exchange_symbol_fallback("ETH-USDT", true), "ETH-USDT");
    EXPECT_EQ(exchange_symbol_fallback("XBTUSDTM", false), "XBTUSDTM");
    // BTCX is not BTC, so it is not renamed, but a PERP suffix still produces the M form.
    EXPECT_EQ(exchange_symbol_fallback("BTCX-USDT-PERP", true), "BTCXUSDTM");
    // Strings come back without quotes or escapes and null comes back as an empty string. A number
    // keeps its text ("1.50"), and objects are dumped in compact form.
    EXPECT_EQ(json_value_string(*json::parse(R"("a\"b")")), "a\"b");
    EXPECT_EQ(json_value_string(json::Value()), "");
    EXPECT_EQ(json_value_string(*json::parse("1.50")), "1.50");
    EXPECT_EQ(json_value_string(*json::parse(R"({"a": [1, true]})")), R"({"a":[1,true]})");
    // Accepted words are exact: "True" and "0" parse, but "TRUE" gives nullopt.
    EXPECT_EQ(bool_value("True"), true);
    EXPECT_EQ(bool_value("0"), false);
    EXPECT_EQ(bool_value("TRUE"), std::nullopt);
    Params list{{"a", "1"}, {"b", "2"}, {"a", "3"}};
    // Only the first "a" pair is removed and returned, and the later "a" stays in place.
    EXPECT_EQ(take_param(list, "a"), "1");
    EXPECT_EQ(list, (Params{{"b", "2"}, {"a", "3"}}));
}

}  // namespace
}  // namespace vorn::exchanges::kucoin
