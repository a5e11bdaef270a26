#include "exchanges/extended/rules.hpp"

#include "kit/schema/schema.hpp"

namespace vorn::exchanges::extended::rules {

Status route_values(const exchange::table::Row& row, const ExtendedParams& params) {
    for (const auto& field : row.fields) {
        auto value = params.get(field.name);
        if (value && (value->starts_with('{') || value->starts_with('[')) && !json::parse_raw(*value)) {
            return fail(schema::invalid(field.name, "requires JSON"));
        }
    }
    static constexpr std::string_view kRepeatable[] = {"accountId", "market", "priceMarket"};
    return params.ensure_allowed_names(row.accepts, kRepeatable);
}

Status route(const exchange::table::Row& row, const ExtendedParams& params) {
    VORN_TRY_VOID(params.repeated_u64_range("accountId", 0, kU64Max));
    VORN_TRY_VOID(params.optional_one_of("interval", {"DAY", "WEEK", "MONTH", "YEAR", "ALL"}));
    if (row.name == "get_vault_performance") {
        VORN_TRY_VOID(params.optional_one_of("interval", {"WEEK", "MONTH", "YEAR", "ALL"}));
    }
    VORN_TRY_VOID(params.optional_one_of("pnlType", {"TOTAL_PNL", "REALISED_PNL"}));
    VORN_TRY_VOID(params.optional_one_of("instrumentType", {"ALL", "PERPS", "SPOT"}));
    VORN_TRY_VOID(params.optional_one_of("marketType", {"ALL", "PERPS", "SPOT"}));
    VORN_TRY_VOID(params.optional_one_of("bucket", {"HOURLY", "DAILY"}));
    VORN_TRY_VOID(params.optional_u64_range("limit", 1, 500));
    VORN_TRY_VOID(params.u64("cursor"));
    return {};
}

}  // namespace vorn::exchanges::extended::rules
