#pragma once
// The cross-field rules of the endpoint-table operations (conversions,
// sub-account creation and API keys, unified-account transfers and ledgers,
// time bounds, ...), run over the caller's whole parameter list after the
// row's own parameter steps.

#include <string_view>

#include "error/error.hpp"

namespace vorn::exchanges::kucoin::rules {

Status validate(std::string_view name, const Params& params);

// A product symbol of the product table: at least five bytes ending in
// "-SPOT", "-SWAP" or "-PERP".
bool canonical(std::string_view text) noexcept;

}  // namespace vorn::exchanges::kucoin::rules
