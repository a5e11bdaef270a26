// Transfers between the caller's own Bitget accounts.

#include "exchanges/bitget/families.hpp"

namespace vorn::exchanges::bitget {

namespace {

// A transfer from or to an isolated-margin account names its symbol (a
// Bitget symbol, sent as given).
Status isolated_margin_symbol(const BitgetParams& params) {
    if (params.get("fromType") == "isolated_margin" || params.get("toType") == "isolated_margin") {
        VORN_TRY_VOID(params.required("symbol"));
    }
    return {};
}

const FamilyOp kOps[] = {
    {.name = "transfer", .method = HttpMethod::Post, .path = "/api/v2/spot/wallet/transfer",
     .checks = "coin amount fromType toType", .sent = "coin amount fromType toType symbol clientOid",
     .rule = isolated_margin_symbol},
    {.name = "get_transfer_records", .method = HttpMethod::Get, .path = "/api/v2/spot/account/transferRecords",
     .checks = "coin", .sent = "coin fromType startTime endTime clientOid pageNum limit idLessThan"},
    {.name = "get_transferable_coins", .method = HttpMethod::Get, .path = "/api/v2/spot/wallet/transfer-coin-info",
     .checks = "fromType toType", .sent = "fromType toType"},
};

}  // namespace

std::span<const FamilyOp> transfer_ops() { return kOps; }

}  // namespace vorn::exchanges::bitget
