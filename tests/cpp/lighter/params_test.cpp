// Lighter's networks, credentials, parameter readers and the stateless
// signing pieces: attributes, keys, clocks and form encoding.

#include <gtest/gtest.h>

#include <cstdlib>

#include "exchanges/lighter/chains.hpp"
#include "exchanges/lighter/credentials.hpp"
#include "exchanges/lighter/params.hpp"
#include "exchanges/lighter/signing.hpp"

namespace vorn::exchanges::lighter {
namespace {

template <class T>
std::string error_of(const Result<T>& r) {
    return r ? std::string("ok") : r.error().display();
}

constexpr std::string_view kKey = "11111111111111111111111111111111111111111111111111111111111111111111111111111111";

TEST(LighterNetworks, NamesAndBaseUrls) {
    EXPECT_EQ(*network_from_str("  MainNet "), LighterNetwork::Mainnet);
    EXPECT_EQ(*network_from_str("Robinhood-Testnet"), LighterNetwork::RobinhoodTestnet);
    EXPECT_EQ(error_of(network_from_str(" main net ")), "unsupported Lighter network:  main net ");
    EXPECT_EQ(error_of(network_from_str("moon")), "unsupported Lighter network: moon");
    const std::string mainnet(profile(LighterNetwork::Mainnet).rest_url);
    EXPECT_EQ(network_from_api_url(mainnet + "///"), LighterNetwork::Mainnet);
    EXPECT_EQ(network_from_api_url(std::string(profile(LighterNetwork::Testnet).rest_url)), LighterNetwork::Testnet);
    EXPECT_EQ(network_from_api_url("https://Mainnet.zklighter.elliot.ai"), std::nullopt);
    EXPECT_EQ(network_from_api_url(mainnet + "/api"), std::nullopt);
    EXPECT_EQ(network_from_api_url("/"), std::nullopt);
    const std::uint64_t chains[] = {304, 300, 466324, 300};
    for (int i = 0; i < 4; ++i) {
        const auto& p = profile(static_cast<LighterNetwork>(i));
        EXPECT_EQ(p.chain_id, chains[i]);
        EXPECT_EQ(std::string(p.ws_url), "wss://" + std::string(p.rest_url.substr(8)) + "/stream");
    }
}

TEST(LighterCredentialsTest, BoundsAndEnvironment) {
    EXPECT_TRUE(LighterCredentials::create(281474976710654, 254, "k"));
    EXPECT_EQ(error_of(LighterCredentials::create(281474976710655, 0, "k")),
              "Lighter account_index is outside the valid range");
    EXPECT_EQ(error_of(LighterCredentials::create(1, 255, "k")), "Lighter api_key_index must be between 0 and 254");
    EXPECT_EQ(error_of(LighterCredentials::create(1, 1, "   ")), "Lighter api_private_key cannot be empty");
    EXPECT_EQ(LighterCredentials::create(1, 1, " k ")->api_private_key, " k ");

    for (const char* v : {"LIGHTER_TESTNET_ACCOUNT_INDEX", "LIGHTER_TESTNET_API_KEY_INDEX", "LIGHTER_TESTNET_API_PRIVATE_KEY",
                          "LIGHTER_MAINNET_ACCOUNT_INDEX", "LIGHTER_MAINNET_API_KEY_INDEX", "LIGHTER_MAINNET_API_PRIVATE_KEY"}) {
        ::unsetenv(v);
    }
    ::setenv("LIGHTER_TESTNET_API_PRIVATE_KEY", "key", 1);
    EXPECT_EQ(error_of(LighterCredentials::from_env(LighterNetwork::Testnet)),
              "missing Lighter credential environment variable: LIGHTER_TESTNET_ACCOUNT_INDEX");
    ::setenv("LIGHTER_MAINNET_ACCOUNT_INDEX", " 7 ", 1);
    ::setenv("LIGHTER_MAINNET_API_KEY_INDEX", "+3", 1);
    ::setenv("LIGHTER_MAINNET_API_PRIVATE_KEY", " key ", 1);
    auto c = LighterCredentials::from_env(LighterNetwork::Mainnet);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->account_index, 7u);
    EXPECT_EQ(c->api_key_index, 3u);
    EXPECT_EQ(c->api_private_key, " key ");
    ::setenv("LIGHTER_MAINNET_ACCOUNT_INDEX", "-1", 1);
    EXPECT_EQ(error_of(LighterCredentials::from_env(LighterNetwork::Mainnet)),
              "invalid Lighter environment variable LIGHTER_MAINNET_ACCOUNT_INDEX: invalid digit found in string");
    ::setenv("LIGHTER_MAINNET_ACCOUNT_INDEX", "281474976710655", 1);
    EXPECT_EQ(error_of(LighterCredentials::from_env(LighterNetwork::Mainnet)),
              "Lighter account_index is outside the valid range");
    ::setenv("LIGHTER_MAINNET_ACCOUNT_INDEX", "\xff", 1);
    EXPECT_EQ(error_of(LighterCredentials::from_env(LighterNetwork::Mainnet)),
              "Lighter environment variable LIGHTER_MAINNET_ACCOUNT_INDEX is not valid Unicode");
    for (const char* v : {"LIGHTER_TESTNET_API_PRIVATE_KEY", "LIGHTER_MAINNET_ACCOUNT_INDEX", "LIGHTER_MAINNET_API_KEY_INDEX",
                          "LIGHTER_MAINNET_API_PRIVATE_KEY"}) {
        ::unsetenv(v);
    }
    EXPECT_EQ(error_of(credentials::parse_index("", "X")), "invalid Lighter environment variable X: cannot parse integer from empty string");
    EXPECT_EQ(error_of(credentials::parse_index("99999999999999999999", "X")),
              "invalid Lighter environment variable X: number too large to fit in target type");
}

TEST(LighterParamsTest, Readers) {
    const Params p{{"market_index", "1"}, {"market_index", "2"}, {"blank", "  "}, {"empty", ""},
                   {"padded", " x "},     {"flag", "TRUE"},      {"one", "1"},     {"side", "Ask"},
                   {"big", "255"},        {"start", "6"},        {"end", "5"},     {"min", "-9223372036854775808"},
                   {"under", "-9223372036854775809"}, {"plus", "+7"}};
    const LighterParams v(p);
    EXPECT_EQ(*v.required_i64("market_index"), 1);
    constexpr std::string_view allowed[] = {"market_index"};
    EXPECT_EQ(error_of(LighterParams(Params{{"market_index", "1"}, {"market_index", "2"}}).ensure_allowed(allowed)),
              "duplicate Lighter parameter: market_index");
    EXPECT_EQ(error_of(LighterParams(Params{{"a", "1"}, {"a", "2"}, {"zz", "3"}}).ensure_allowed({"a"})),
              "duplicate Lighter parameter: a");
    EXPECT_EQ(error_of(LighterParams(Params{{"zz", "3"}, {"a", "1"}, {"a", "2"}}).ensure_allowed({"a"})),
              "unsupported Lighter parameter: zz");
    EXPECT_EQ(error_of(v.required("blank")), "missing required parameter: blank");
    EXPECT_EQ(error_of(v.optional_u64("blank")), "invalid integer parameter blank: invalid digit found in string");
    EXPECT_EQ(error_of(v.optional_u64("empty")), "invalid integer parameter empty: cannot parse integer from empty string");
    EXPECT_EQ(*v.required("padded"), " x ");
    EXPECT_EQ(error_of(v.optional_bool("flag")), "invalid boolean parameter: flag");
    EXPECT_EQ(*v.optional_bool("one"), true);
    EXPECT_EQ(*v.required_u64_range("big", 0, 255), 255u);
    EXPECT_EQ(error_of(v.required_u64_range("big", 0, 254)), "Lighter parameter big must be between 0 and 254");
    EXPECT_EQ(error_of(v.ensure_time_order("start", "end")), "Lighter start must not be greater than end");
    EXPECT_TRUE(LighterParams(Params{{"s", "5"}, {"e", "5"}}).ensure_time_order("s", "e"));
    EXPECT_EQ(error_of(LighterParams(Params{{"e", "x"}}).ensure_time_order("s", "e")),
              "invalid integer parameter e: invalid digit found in string");
    EXPECT_EQ(*v.required_i64("min"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(error_of(v.required_i64("under")), "invalid integer parameter under: number too small to fit in target type");
    EXPECT_EQ(*v.required_u64("plus"), 7u);
    constexpr std::string_view sides[] = {"ask", "bid"};
    EXPECT_EQ(error_of(v.required_one_of("side", sides)), "invalid Lighter side: Ask; expected one of ask, bid");
    EXPECT_EQ(error_of(v.optional_one_of("blank", sides)), "missing required parameter: blank");
    EXPECT_FALSE(*v.optional_one_of("absent", sides));
    const Params q{{"b", "2"}, {"x", "9"}, {"a", "1"}, {"b", "3"}};
    EXPECT_EQ(LighterParams(q).query({"a", "b"}), (Params{{"b", "2"}, {"a", "1"}, {"b", "3"}}));
}

TEST(LighterSigningTest, AttributesInKeyOrderAndTheirRules) {
    using A = Attributes;
    EXPECT_EQ(*signing::attributes(0, 0, 0, 0, 255, 0, 0), A{});
    EXPECT_EQ(*signing::attributes(7, 0, 0, 1, 255, 2, 1), (A{{1, 7}, {4, 1}, {6, 2}, {7, 1}}));
    EXPECT_EQ(*signing::attributes(9, 5, 6, 0, 3, 0, 0), (A{{1, 9}, {2, 5}, {3, 6}, {5, 3}}));
    struct Case {
        std::array<std::uint64_t, 7> in;
        const char* error;
    };
    const Case cases[] = {
        {{281474976710655, 0, 0, 0, 255, 0, 0}, "Lighter integrator_account_index is outside the valid range"},
        {{0, 1000001, 0, 0, 255, 0, 0}, "Lighter integrator fees must be between 0 and 1000000"},
        {{0, 5, 0, 0, 255, 0, 0}, "Lighter integrator_account_index is required for non-zero integrator fees"},
        {{0, 0, 0, 2, 255, 0, 0}, "Lighter skip_nonce must be 0 or 1"},
        {{0, 0, 0, 0, 32768, 0, 0}, "Lighter cancel_all_market_index must be between 0 and 32767"},
        {{0, 0, 0, 0, 255, 4, 0}, "Lighter self_trade_behavior_mode must be between 0 and 3"},
        {{0, 0, 0, 0, 255, 0, 2}, "Lighter self_trade_equality_mode must be 0 or 1"},
        {{3, 1, 0, 0, 255, 1, 0}, "Lighter self-trade settings cannot be combined with non-zero integrator fees"},
        {{0, 0, 0, 0, 255, 3, 1}, "Lighter self-trade reduce mode cannot use master-account equality"},
    };
    for (const auto& c : cases) {
        const auto& i = c.in;
        EXPECT_EQ(error_of(signing::attributes(i[0], i[1], i[2], i[3], i[4], i[5], i[6])), c.error);
    }
}

TEST(LighterSigningTest, PrivateKeysAndTheirSelection) {
    EXPECT_TRUE(signing::normalize_private_key(std::string("0x") + std::string(kKey)));
    EXPECT_TRUE(signing::normalize_private_key(kKey));
    // The position of a bad digit, never the digit: a key is a secret.
    EXPECT_EQ(error_of(signing::normalize_private_key("0X" + std::string(kKey.substr(2)))),
              "Lighter API private key must be hexadecimal: Invalid character at position 1");
    EXPECT_EQ(error_of(signing::normalize_private_key(std::string(kKey.substr(0, 40)) + "q" + std::string(kKey.substr(41)))),
              "Lighter API private key must be hexadecimal: Invalid character at position 40");
    EXPECT_EQ(error_of(signing::normalize_private_key(kKey.substr(1))),
              "Lighter API private key must be hexadecimal: Odd number of digits");
    EXPECT_EQ(error_of(signing::normalize_private_key(kKey.substr(2))), "Lighter API private key must contain exactly 40 bytes.");
    EXPECT_EQ(error_of(signing::normalize_private_key(std::string(80, '0'))), "Lighter API private key must not reduce to zero.");

    const Key40 key = *signing::normalize_private_key(kKey);
    PrivateKeys one{{3, key}};
    EXPECT_EQ(*signing::private_key_for(one, 255), &one.at(3));
    EXPECT_EQ(*signing::private_key_for(one, 3), &one.at(3));
    EXPECT_EQ(error_of(signing::private_key_for(one, 4)), "Lighter API key index 4 is not configured.");
    EXPECT_EQ(error_of(signing::private_key_for(PrivateKeys{}, 255)), "Lighter API key index is ambiguous.");
}

TEST(LighterSigningTest, ClocksTokensAndForms) {
    const auto before = *signing::unix_timestamp_ms();
    const auto expiry = *signing::expiry_ms();
    const auto after = *signing::unix_timestamp_ms();
    EXPECT_GE(expiry, before + 590000);
    EXPECT_LE(expiry, after + 590000);
    EXPECT_GE(*signing::order_expiry_ms(), before + 2419200000);

    const Key40 key = *signing::normalize_private_key(kKey);
    const auto a = *signing::create_auth_token(5, 3, key, std::nullopt);
    const auto b = *signing::create_auth_token(5, 3, key, std::nullopt);
    EXPECT_NE(a, b);  // a fresh signing nonce each time
    const auto expiry_secs = std::stoull(a.substr(0, a.find(':')));
    EXPECT_NEAR(static_cast<double>(expiry_secs), static_cast<double>(before / 1000 + 600), 2.0);
    EXPECT_EQ(a.substr(a.find(':'), 5), ":5:3:");
    EXPECT_EQ(a.size(), a.find(":5:3:") + 5 + 160);

    EXPECT_EQ(signing::encode_params({{"a", "x y"}, {"sort", ""}, {"p", "a/b&c=d"}}), "a=x+y&sort=&p=a%2Fb%26c%3Dd");
    EXPECT_EQ(signing::encode_params({}), "");
}

}  // namespace
}  // namespace vorn::exchanges::lighter
