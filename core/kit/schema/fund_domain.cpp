#include "kit/schema/fund_domain.hpp"

namespace vorn::exchanges::schema {

FundDomain fund_domain(std::string_view name) noexcept {
    for (std::string_view part : {"withdraw", "bridge", "send_usd", "send_spot", "send_asset", "send_to_evm"}) {
        if (name.find(part) != std::string_view::npos) return FundDomain::Withdrawal;
    }
    if (name == "transfer_master_internal" || name == "transfer_l2_account" || name == "transfer_sub_account_internal") {
        return FundDomain::Withdrawal;
    }
    if (name.find("transfer") != std::string_view::npos) return FundDomain::Transfer;
    return FundDomain::Other;
}

}  // namespace vorn::exchanges::schema
