#include "exchanges/extended/rules.hpp"

#include <vector>

#include "kit/schema/schema.hpp"

namespace vorn::exchanges::extended::rules {

Status route(const exchange::table::Row& row, const ExtendedParams& params) {
    for (const auto& field : row.fields) {
        if (field.required && !params.has(field.name)) {
            return fail(schema::invalid(field.name, "required parameter is missing"));
        }
    }
    for (const auto& field : row.fields) {
        auto value = params.get(field.name);
        if (value && (value->starts_with('{') || value->starts_with('[')) && !json::parse_raw(*value)) {
            return fail(schema::invalid(field.name, "requires JSON"));
        }
    }
    std::vector<std::string_view> fields;
    fields.reserve(row.fields.size());
    for (const auto& field : row.fields) fields.push_back(field.name);
    static constexpr std::string_view kRepeatable[] = {"accountId", "market", "priceMarket"};
    VORN_TRY_VOID(params.ensure_allowed_names(fields, kRepeatable));
    for (const auto& field : row.fields) {
        if (field.required) VORN_TRY_VOID(params.required(field.name));
    }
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
