/*
 * Reads and checks one network's Lighter credentials. from_env takes the network's three variable
 * names from a table indexed by the network's integer value and reads each one with read_variable.
 * It reports a missing variable only after all three reads have succeeded. It then parses the two
 * indexes with parse_index and passes everything to create for the range and blank-key checks.
 */
#include "exchanges/lighter/credentials.hpp"

#include <array>
#include <cstdlib>
#include <optional>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "http/message.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::lighter {
namespace {

// Row N serves the network whose integer value is N, because credential_variables indexes this
// array by that value.
constexpr std::array<CredentialVariables, 4> kVariables{{
    {"LIGHTER_MAINNET_ACCOUNT_INDEX", "LIGHTER_MAINNET_API_KEY_INDEX", "LIGHTER_MAINNET_API_PRIVATE_KEY"},
    {"LIGHTER_TESTNET_ACCOUNT_INDEX", "LIGHTER_TESTNET_API_KEY_INDEX", "LIGHTER_TESTNET_API_PRIVATE_KEY"},
    {"LIGHTER_ROBINHOOD_ACCOUNT_INDEX", "LIGHTER_ROBINHOOD_API_KEY_INDEX", "LIGHTER_ROBINHOOD_API_PRIVATE_KEY"},
    {"LIGHTER_ROBINHOOD_TESTNET_ACCOUNT_INDEX", "LIGHTER_ROBINHOOD_TESTNET_API_KEY_INDEX",
     "LIGHTER_ROBINHOOD_TESTNET_API_PRIVATE_KEY"},
}};

// The variable's value; none when unset or blank; an error when not UTF-8.
Result<std::optional<std::string>> read_variable(std::string_view name) {
    const char* raw = std::getenv(std::string(name).c_str());
    if (!raw) return std::optional<std::string>();
    std::string value(raw);
    // The UTF-8 check runs before the blank check, so invalid bytes are an error even in a value
    // that would otherwise count as blank.
    if (!http::utf8_error(value).empty()) {
        return fail_message(fill("Lighter environment variable {} is not valid Unicode", name));
    }
    // A whitespace-only value is treated like an unset one, so from_env reports it as missing.
    if (text::blank(value)) return std::optional<std::string>();
    return std::optional<std::string>(std::move(value));
}

}  // namespace

const CredentialVariables& credential_variables(LighterNetwork network) noexcept {
    // There is no bounds check here, so the network's integer value must be below 4.
    return kVariables[static_cast<std::size_t>(network)];
}

Result<LighterCredentials> LighterCredentials::create(std::uint64_t account_index, std::uint64_t api_key_index,
                                                      std::string api_private_key) {
    // The limit is 2^48 - 2: that value passes, and 2^48 - 1 fails. The private key is stored
    // untrimmed; only its blankness is checked.
    if (account_index > kMaxAccountIndex) return fail_message("Lighter account_index is outside the valid range");
    if (api_key_index > kMaxApiKeyIndex) return fail_message("Lighter api_key_index must be between 0 and 254");
    if (text::blank(api_private_key)) return fail_message("Lighter api_private_key cannot be empty");
    return LighterCredentials{account_index, api_key_index, std::move(api_private_key)};
}

Result<LighterCredentials> LighterCredentials::from_env(LighterNetwork network) {
    const CredentialVariables& names = credential_variables(network);
    VORN_TRY(account, read_variable(names.account_index));
    VORN_TRY(key_index, read_variable(names.api_key_index));
    VORN_TRY(key, read_variable(names.api_private_key));
    constexpr std::string_view kMissing = "missing Lighter credential environment variable: {}";
    if (!account) return fail_message(fill(kMissing, names.account_index));
    if (!key_index) return fail_message(fill(kMissing, names.api_key_index));
    if (!key) return fail_message(fill(kMissing, names.api_private_key));
    // Parsing starts only once all three values are present, and a parse failure names the
    // variable that holds the bad text.
    VORN_TRY(account_value, credentials::parse_index(*account, names.account_index));
    VORN_TRY(key_index_value, credentials::parse_index(*key_index, names.api_key_index));
    return create(account_value, key_index_value, std::move(*key));
}

namespace credentials {

Result<std::uint64_t> parse_index(std::string_view text, std::string_view name) {
    // The text is trimmed before parsing, so " 3 " yields 3.
    auto value = exchange::parse_u64(text::trim(text));
    if (!value) return fail_message(fill("invalid Lighter environment variable {}: {}", name, value.error()));
    return *value;
}

}  // namespace credentials

}  // namespace vorn::exchanges::lighter
