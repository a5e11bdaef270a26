#pragma once
// The four Lighter networks: each one's REST endpoint, stream endpoint and
// the chain id that enters every signed transaction, and the two ways a
// network is named (its text name, or a REST base URL).

#include <cstdint>
#include <optional>
#include <string_view>

#include "error/error.hpp"

namespace vorn::exchanges::lighter {

enum class LighterNetwork : std::uint8_t { Mainnet, Testnet, Robinhood, RobinhoodTestnet };

struct LighterNetworkProfile {
    std::string_view name;
    std::string_view rest_url;  // an HTTPS origin without a trailing "/"
    std::string_view ws_url;    // the same host with the path "/stream"
    std::uint64_t chain_id;
};

// The block explorer of mainnet; other networks have none by default.
// https://apidocs.lighter.xyz/docs/environments ("Explorer API").
inline constexpr std::string_view kMainnetExplorerUrl = "https://explorer.elliot.ai/api";

const LighterNetworkProfile& profile(LighterNetwork network) noexcept;

// Trimmed, ASCII letters lowered, "-" read as "_"; else
// "unsupported Lighter network: {}" with the text as given.
Result<LighterNetwork> network_from_str(std::string_view text);

// The network whose REST endpoint equals the URL without its trailing "/"
// characters, byte for byte; none otherwise.
std::optional<LighterNetwork> network_from_api_url(std::string_view url) noexcept;

// The product-table exchange name of a network's markets.
std::string_view product_exchange(std::optional<LighterNetwork> network) noexcept;

}  // namespace vorn::exchanges::lighter
