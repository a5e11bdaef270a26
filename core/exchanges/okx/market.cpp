// Public operations (market data, public instrument data, spread market
// data, trading statistics, savings and staking rates), served from the rows
// of tables/market.json, and the position-tier query rule.

#include <algorithm>
#include <array>

#include "exchanges/okx/families.hpp"
#include "kit/table/engine.hpp"

namespace vorn::exchanges::okx {

const exchange::table::Table& market_table() {
    static const exchange::table::Table& table = exchange::table::exchange_table("okx", "market");
    return table;
}

namespace {

using exchange::table::Step;

// A required product_symbol is met by an instId too.
constexpr exchange::table::SymbolAlias kAlias{
    .product = "instId", .field = "product_symbol", .missing = "one of product_symbol, instId is required"};
constexpr Step kOrder[] = {Step::Required, Step::Rules};
constexpr exchange::table::SendOptions kOptions{.order = kOrder};

// The market rows as the table engine sees them: nothing is mapped (the
// query keeps the accepted pairs in the caller's order), the mark-price type
// check is the one rule, and the row's "inst_id" form completes the query.
struct MarketRows {
    const exchange::ParamTexts& param_texts() const { return kParamTexts; }
    std::optional<exchange::table::SymbolAlias> symbol_alias(const Row&) const { return kAlias; }
    Status rules(const Row& row, const exchange::ParamView& view) const {
        if (row.name == "get_mark_price") {
            static constexpr std::array<std::string_view, 5> types = {"SWAP", "FUTURES", "MARGIN", "OPTION", "EVENTS"};
            auto inst_type = view.get("instType");
            if (!inst_type || std::find(types.begin(), types.end(), *inst_type) == types.end()) {
                return fail_message("unsupported mark-price instType");
            }
        }
        return {};
    }
    Result<OkxCall> build(const Row& row, Params query) const {
        const std::string_view inst_id = row.text("inst_id");
        if (inst_id == "fallback") params::normalize_inst_id_query(query);
        if (inst_id == "position_tiers") market::normalize_position_tiers_query(query);
        OkxCall call = OkxCall::get(std::string(row.path), std::move(query));
        call.is_public = true;
        return call;
    }
};

}  // namespace

// A market row: its required fields in order, the mark-price type check,
// then the query of the accepted fields in the caller's order (other pairs
// dropped) with the instrument ids of the row's "inst_id" form; sent unsigned.
Result<OkxCall> OkxClient::market_plan(const Row& row, const Params& params) const {
    return exchange::table::prepare(MarketRows{}, row, params, kOptions);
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
