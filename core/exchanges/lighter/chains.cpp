#include "exchanges/lighter/chains.hpp"

#include <array>
#include <string>

#include "error/text.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::lighter {
namespace {

constexpr std::array<LighterNetworkProfile, 4> kProfiles{{
    // REST and stream: https://apidocs.lighter.xyz/docs/environments
    {"mainnet", "https://mainnet.zklighter.elliot.ai", "wss://mainnet.zklighter.elliot.ai/stream", 304},
    // REST and stream: https://github.com/elliottech/lighter-python/releases/tag/v1.2.0 ("Testnet now
    // points at api.testnet.lighter.xyz (API and WS)"); the environments page still shows the earlier
    // testnet.zklighter.elliot.ai host.
    {"testnet", "https://api.testnet.lighter.xyz", "wss://api.testnet.lighter.xyz/stream", 300},
    // REST and stream: https://apidocs.lighter.xyz/docs/lighter-rh
    {"robinhood", "https://api.rh.lighter.xyz", "wss://api.rh.lighter.xyz/stream", 466324},
    // REST: https://apidocs.lighter.xyz/docs/lighter-rh; no page found for the stream, which is the
    // REST host with "/stream" as on every other network.
    {"robinhood_testnet", "https://api.rh-testnet.lighter.xyz", "wss://api.rh-testnet.lighter.xyz/stream", 300},
}};

}  // namespace

const LighterNetworkProfile& profile(LighterNetwork network) noexcept {
    return kProfiles[static_cast<std::size_t>(network)];
}

Result<LighterNetwork> network_from_str(std::string_view text) {
    std::string name(text::trim(text));
    for (char& c : name) {
        c = text::ascii_lower(c);
        if (c == '-') c = '_';
    }
    for (std::size_t i = 0; i < kProfiles.size(); ++i) {
        if (name == kProfiles[i].name) return static_cast<LighterNetwork>(i);
    }
    return fail_message(fill("unsupported Lighter network: {}", text));
}

std::optional<LighterNetwork> network_from_api_url(std::string_view url) noexcept {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    if (url.empty()) return std::nullopt;
    for (std::size_t i = 0; i < kProfiles.size(); ++i) {
        if (url == kProfiles[i].rest_url) return static_cast<LighterNetwork>(i);
    }
    return std::nullopt;
}

std::string_view product_exchange(std::optional<LighterNetwork> network) noexcept {
    if (network == LighterNetwork::Robinhood || network == LighterNetwork::RobinhoodTestnet) return "lighter_robinhood";
    return "lighter";
}

}  // namespace vorn::exchanges::lighter
