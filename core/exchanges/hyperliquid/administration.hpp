#pragma once
// Shape checks of administrative, validator, outcome and deployment actions
// that callers send as whole JSON objects.

#include <cstdint>
#include <span>
#include <string_view>

#include "error/error.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::hyperliquid::administration {

// The documented sub-actions of a typed action, in order; empty for others.
std::span<const std::string_view> action_variants(std::string_view type) noexcept;

// "convertToMultiSigUser" only: the action's "nonce" must equal the envelope's.
Status validate_multisig_nonce(std::string_view type, const json::Value& action, std::uint64_t nonce);

}  // namespace vorn::exchanges::hyperliquid::administration

namespace vorn::exchanges::hyperliquid::deployment {

Status validate_action_shape(const json::Value& action, std::span<const std::string_view> variants,
                             std::span<const std::string_view> required, std::string_view variant);

}  // namespace vorn::exchanges::hyperliquid::deployment
