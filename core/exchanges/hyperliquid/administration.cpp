#include "exchanges/hyperliquid/administration.hpp"

#include <algorithm>

#include "error/text.hpp"
#include "exchanges/hyperliquid/params.hpp"

namespace vorn::exchanges::hyperliquid::administration {

std::span<const std::string_view> action_variants(std::string_view type) noexcept {
    static constexpr std::string_view kValidator[] = {"register", "changeProfile", "unregister"};
    static constexpr std::string_view kSigner[] = {"unjailSelf", "jailSelf"};
    static constexpr std::string_view kOutcomeDeployer[] = {"activate", "deactivate"};
    static constexpr std::string_view kUserOutcome[] = {"splitOutcome", "mergeOutcome", "mergeQuestion",
                                                        "negateOutcome"};
    if (type == "CValidatorAction") return kValidator;
    if (type == "CSignerAction") return kSigner;
    if (type == "activateOutcomeDeployer") return kOutcomeDeployer;
    if (type == "userOutcome") return kUserOutcome;
    return {};
}

Status validate_multisig_nonce(std::string_view type, const json::Value& action, std::uint64_t nonce) {
    if (type != "convertToMultiSigUser") return {};
    const json::Value* n = action.get("nonce");
    if (!n || n->as_u64() != nonce) return fail_message("Hyperliquid: action nonce must match the envelope nonce");
    return {};
}

}  // namespace vorn::exchanges::hyperliquid::administration

namespace vorn::exchanges::hyperliquid::deployment {

Status validate_action_shape(const json::Value& action, std::span<const std::string_view> variants,
                             std::span<const std::string_view> required, std::string_view variant) {
    const json::Object& o = action.as_object();
    if (!variants.empty()) {
        const auto present = std::count_if(variants.begin(), variants.end(), [&](auto v) { return o.contains(v); });
        if (o.size() != 2 || present != 1) return fail(params::invalid("action must contain exactly one documented variant"));
        return {};
    }
    for (auto member : required) {
        if (!o.contains(member)) return fail(params::invalid(fill("action is missing {}", member)));
    }
    if (!variant.empty() && o.size() != 2) {
        return fail(params::invalid("deploy action must contain only type and its named variant"));
    }
    return {};
}

}  // namespace vorn::exchanges::hyperliquid::deployment
