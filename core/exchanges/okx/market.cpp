// Public operations (market data, public instrument data, spread market
// data, trading statistics, savings and staking rates), served from the rows
// of tables/market.json, and the position-tier query rule.

#include <algorithm>
#include <array>

#include "exchanges/okx/families.hpp"

namespace vorn::exchanges::okx {

const exchange::table::Table& market_table() {
    static const exchange::table::Table& table = exchange::table::exchange_table("okx", "market");
    return table;
}

// A market row: its required fields in order (a required product_symbol is
// met by an instId too), the query of the accepted fields in the caller's
// order (other pairs dropped), the mark-price type check, then the
// instrument ids of the row's "inst_id" form; sent unsigned.
Result<OkxCall> OkxClient::market_plan(const Row& row, const Params& params) const {
    const OkxParams view(params);
    for (const auto& field : row.fields) {
        if (!field.required) continue;
        if (field.name == "product_symbol") {
            if (!view.has("product_symbol") && !view.has("instId")) {
                return fail_message("one of product_symbol, instId is required");
            }
        } else if (!view.has(field.name)) {
            return fail(exchange::missing_parameter(field.name));
        }
    }
    Params query;
    for (const auto& pair : params) {
        if (row.accepts_name(pair.first)) query.push_back(pair);
    }
    if (row.name == "get_mark_price") {
        static constexpr std::array<std::string_view, 5> types = {"SWAP", "FUTURES", "MARGIN", "OPTION", "EVENTS"};
        auto inst_type = view.get("instType");
        if (!inst_type || std::find(types.begin(), types.end(), *inst_type) == types.end()) {
            return fail_message("unsupported mark-price instType");
        }
    }
    const std::string_view inst_id = row.text("inst_id");
    if (inst_id == "fallback") params::normalize_inst_id_query(query);
    if (inst_id == "position_tiers") market::normalize_position_tiers_query(query);
    OkxCall call = OkxCall::get(std::string(row.path), std::move(query));
    call.is_public = true;
    return call;
}

namespace market {

void normalize_position_tiers_query(Params& query) {
    params::normalize_inst_id_query(query);
    const std::string* inst_type = nullptr;
    const std::string* inst_id = nullptr;
    bool has_family = false;
    for (const auto& [name, value] : query) {
        if (name == "instType" && inst_type == nullptr) inst_type = &value;
        if (name == "instId" && inst_id == nullptr) inst_id = &value;
        if (name == "instFamily") has_family = true;
    }
    if (inst_type == nullptr || has_family || inst_id == nullptr) return;
    if (*inst_type != "FUTURES" && *inst_type != "OPTION" && *inst_type != "SWAP") return;
    const std::string& id = *inst_id;
    const auto first = id.find('-');
    if (first == std::string::npos) return;
    const auto second = id.find('-', first + 1);
    std::string family = id.substr(0, second == std::string::npos ? std::string::npos : second);
    query.emplace_back("instFamily", std::move(family));
}

}  // namespace market
}  // namespace vorn::exchanges::okx
