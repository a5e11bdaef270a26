#pragma once
// One account's Lighter signing identity: account index, API key index and
// API private key text, from arguments or a network's environment variables.

#include <cstdint>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "exchanges/lighter/chains.hpp"

namespace vorn::exchanges::lighter {

inline constexpr std::uint64_t kMaxAccountIndex = 281474976710654;  // 2^48 - 2
inline constexpr std::uint64_t kMaxApiKeyIndex = 254;

struct LighterCredentials {
    std::uint64_t account_index = 0;
    std::uint64_t api_key_index = 0;
    std::string api_private_key;  // exactly as given

    // Range checks of both indexes, then a key that is not blank.
    static Result<LighterCredentials> create(std::uint64_t account_index, std::uint64_t api_key_index,
                                             std::string api_private_key);
    // The network's three variables, read in order; a missing one is named
    // after all three were read.
    static Result<LighterCredentials> from_env(LighterNetwork network);
};

struct CredentialVariables {
    std::string_view account_index;
    std::string_view api_key_index;
    std::string_view api_private_key;
};
const CredentialVariables& credential_variables(LighterNetwork network) noexcept;

namespace credentials {
// An index variable: trimmed, then an unsigned 64-bit decimal with an
// optional "+"; else "invalid Lighter environment variable {}: {}".
Result<std::uint64_t> parse_index(std::string_view text, std::string_view name);
}  // namespace credentials

}  // namespace vorn::exchanges::lighter
