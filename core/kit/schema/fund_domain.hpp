#pragma once
// Sorts an operation name into the withdrawal family, the transfer family or
// neither; exchange clients branch on it in their request paths.

#include <cstdint>
#include <string_view>

namespace vorn::exchanges::schema {

enum class FundDomain : std::uint8_t { Withdrawal, Transfer, Other };

// Withdrawal: the name contains "withdraw", "bridge", "send_usd", "send_spot",
// "send_asset" or "send_to_evm", or is "transfer_master_internal",
// "transfer_l2_account" or "transfer_sub_account_internal".
// Transfer: any other name containing "transfer". Other: the rest.
FundDomain fund_domain(std::string_view name) noexcept;

}  // namespace vorn::exchanges::schema
