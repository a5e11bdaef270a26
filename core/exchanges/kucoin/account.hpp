#pragma once
// The account family's checks, shared by its account and transfer operations.

#include <span>
#include <string_view>

#include "error/error.hpp"
#include "exchanges/kucoin/client.hpp"

namespace vorn::exchanges::kucoin::account {

// At most `maximum` comma-separated pieces, none blank: else "KuCoin {} list
// must contain between 1 and {} entries".
Status validate_comma_list(std::string_view value, std::string_view name, std::size_t maximum);
// The account type must be one of the eight; the isolated ones need a tag.
Status validate_account_tag(const Params& params, std::string_view type_name, std::string_view tag_name);
// Who may be named for the transfer type.
Status validate_transfer_parties(const Params& params, std::string_view transfer_type);
// No V2 margin account types outside INTERNAL transfers.
Status validate_transfer_account_versions(const Params& params, std::string_view transfer_type);

// The transfer quotas and the universal transfer (transfers.cpp).
std::span<const KucoinOp> transfer_ops();

}  // namespace vorn::exchanges::kucoin::account
