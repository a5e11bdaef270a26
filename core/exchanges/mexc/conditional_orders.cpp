// The trading family, conditional half: plan (trigger) orders, stop and
// TP/SL orders, trailing orders, and reversing or closing whole positions.
// Every request is a signed contract request.

#include <array>
#include <limits>
#include <vector>

#include "error/text.hpp"
#include "exchanges/mexc/client.hpp"
#include "exchanges/mexc/trade.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::mexc {

namespace {

using N = std::string_view;
constexpr std::uint64_t kNoMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::array<N, 0> kNone{};

enum class Symbol { None, Optional, Required };

// A POST whose body is the listed keys; the checks are the required names.
struct BodySpec {
    std::vector<N> accepted;
    std::vector<N> required;
    std::vector<N> keys;
    std::vector<N> numeric;
    std::vector<N> boolean;
    Symbol symbol = Symbol::None;
    std::vector<N> one_of = {};  // one of these must be given and not blank
};

const BodySpec& body_spec(const Operation& op) { return *static_cast<const BodySpec*>(op.spec); }

Served body_post(const MexcClient& c, const Operation& op, Params params) {
    const BodySpec& spec = body_spec(op);
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(spec.accepted));
    json::Object body = p.body(spec.keys, spec.numeric, spec.boolean);
    for (N name : spec.required) VORN_CO_TRY_VOID(p.required(name));
    if (!spec.one_of.empty()) {
        bool given = false;
        std::string joined;
        for (N name : spec.one_of) {
            if (auto v = p.get(name); v && !text::blank(*v)) given = true;
            if (!joined.empty()) joined += ", ";
            joined += name;
        }
        if (!given) co_return fail_message(fill("one of {} is required", joined));
    }
    if (spec.symbol == Symbol::Required) VORN_CO_TRY_VOID(c.insert_required_product_symbol(body, params, kContractSeparator));
    if (spec.symbol == Symbol::Optional) VORN_CO_TRY_VOID(c.insert_product_symbol(body, params, kContractSeparator));
    co_return co_await c.contract_post_json(std::string(op.path), json::Value(std::move(body)));
}

Served cancel_plans(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed({"orders"}));
    VORN_CO_TRY(orders, p.json_required("orders"));
    const json::Array* list = orders.if_array();
    if (!list) co_return fail_message("MEXC plan orders must be a JSON array");
    if (list->empty() || list->size() > 50) co_return fail_message("MEXC plan order cancellation requires 1 to 50 orders");
    co_return co_await c.contract_post_json(std::string(op.path), std::move(orders));
}

Served cancel_tpsl(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed({"orders"}));
    VORN_CO_TRY(orders, p.json_required("orders"));
    const json::Array* list = orders.if_array();
    if (!list) co_return fail_message("MEXC TP/SL cancellation requires an array.");
    bool valid = !list->empty() && list->size() <= 50;
    for (const auto& element : *list) {
        const json::Object* object = element.if_object();
        if (!object || !object->contains("stopPlanOrderId")) valid = false;
    }
    if (!valid) co_return fail_message("MEXC TP/SL cancellation requires 1 to 50 stopPlanOrderId entries.");
    co_return co_await c.contract_post_json(std::string(op.path), std::move(orders));
}

// A GET list: range checks, copied pairs, the optional symbol, page defaults.
struct ListSpec {
    std::vector<N> accepted;
    std::vector<std::pair<N, std::vector<N>>> enums;
    std::vector<std::tuple<N, std::uint64_t, std::uint64_t>> ranges;
    bool pages = true;
};

const ListSpec& list_spec(const Operation& op) { return *static_cast<const ListSpec*>(op.spec); }

Served list_get(const MexcClient& c, const Operation& op, Params params) {
    const ListSpec& spec = list_spec(op);
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(spec.accepted));
    std::string states;
    if (op.name == "get_contract_trailing_orders") {
        VORN_CO_TRY(value, p.required("states"));
        states = trade::comma_separated(value);
    }
    for (const auto& [name, choices] : spec.enums) VORN_CO_TRY_VOID(params::validate_enum(params, name, choices));
    for (const auto& [name, low, high] : spec.ranges) VORN_CO_TRY_VOID(params::validate_u64_range(params, name, low, high));
    Params out;
    std::vector<N> copied;
    for (N name : spec.accepted) {
        if (name == "product_symbol" || name == "symbol") continue;
        if (name == "states" && op.name == "get_contract_trailing_orders") continue;
        copied.push_back(name);
    }
    if (op.name == "get_contract_trailing_orders") out.emplace_back("states", std::move(states));
    for (auto& pair : p.only(copied)) out.push_back(std::move(pair));
    VORN_CO_TRY_VOID(c.push_product_symbol(out, params, kContractSeparator));
    if (spec.pages) params::add_pagination_defaults(out);
    co_return co_await c.contract_get(std::string(op.path), std::move(out));
}

const BodySpec kPlanOrder{
    {"product_symbol", "symbol", "price", "vol", "leverage", "side", "openType", "triggerPrice", "triggerType",
     "executeCycle", "orderType", "trend", "externalOid", "priceProtect", "positionMode", "lossTrend", "profitTrend",
     "stopLossPrice", "takeProfitPrice", "reduceOnly"},
    {"vol", "leverage", "side", "openType", "triggerPrice", "triggerType", "executeCycle", "orderType", "trend"},
    {"price", "vol", "leverage", "side", "openType", "triggerPrice", "triggerType", "executeCycle", "orderType",
     "trend", "externalOid", "priceProtect", "positionMode", "lossTrend", "profitTrend", "stopLossPrice",
     "takeProfitPrice", "reduceOnly"},
    {"vol", "leverage", "side", "openType", "triggerPrice", "triggerType", "executeCycle", "orderType", "trend",
     "priceProtect", "positionMode", "lossTrend", "profitTrend"},
    {"reduceOnly"},
    Symbol::Required};
const BodySpec kAmendPlan{
    {"product_symbol", "symbol", "orderId", "triggerPrice", "price", "orderType", "triggerType", "trend", "from"},
    {"orderId", "triggerPrice", "price", "orderType", "triggerType", "trend", "from"},
    {"orderId", "triggerPrice", "price", "orderType", "triggerType", "trend", "from"},
    {"orderId", "orderType", "triggerType", "trend", "from"},
    {},
    Symbol::Required};
const BodySpec kCancelAllPlans{{"product_symbol", "symbol"}, {}, {}, {}, {}, Symbol::Optional};
const BodySpec kPositionTpsl{
    {"lossTrend", "profitTrend", "positionId", "vol", "stopLossPrice", "takeProfitPrice", "priceProtect",
     "profitLossVolType", "takeProfitVol", "stopLossVol", "volType", "takeProfitReverse", "stopLossReverse",
     "takeProfitType", "takeProfitOrderPrice", "stopLossType", "stopLossOrderPrice"},
    {"lossTrend", "profitTrend", "positionId", "vol"},
    {"lossTrend", "profitTrend", "positionId", "vol", "stopLossPrice", "takeProfitPrice", "priceProtect",
     "profitLossVolType", "takeProfitVol", "stopLossVol", "volType", "takeProfitReverse", "stopLossReverse",
     "takeProfitType", "takeProfitOrderPrice", "stopLossType", "stopLossOrderPrice"},
    {"lossTrend", "profitTrend", "positionId", "priceProtect", "volType", "takeProfitReverse", "stopLossReverse",
     "takeProfitType", "stopLossType"},
    {},
    Symbol::None,
    {"stopLossPrice", "takeProfitPrice"}};
const std::vector<N> kTpslAmendAccepted{"product_symbol", "symbol",      "orderId",         "stopPlanOrderId",
                                        "lossTrend",      "profitTrend", "stopLossPrice",   "takeProfitPrice",
                                        "takeProfitReverse", "stopLossReverse"};
const std::vector<N> kTpslAmendKeys{"orderId",       "stopPlanOrderId", "lossTrend",         "profitTrend",
                                    "stopLossPrice", "takeProfitPrice", "takeProfitReverse", "stopLossReverse"};
const std::vector<N> kTpslAmendNumeric{"orderId",   "stopPlanOrderId",   "lossTrend",
                                       "profitTrend", "takeProfitReverse", "stopLossReverse"};
const BodySpec kAmendTpsl{kTpslAmendAccepted, {"stopPlanOrderId"}, kTpslAmendKeys, kTpslAmendNumeric, {}, Symbol::None};
const BodySpec kAmendLimitTpsl{kTpslAmendAccepted, {"orderId"}, kTpslAmendKeys, kTpslAmendNumeric, {}, Symbol::None};
const BodySpec kAmendPlanTpsl{kTpslAmendAccepted, {"orderId"}, kTpslAmendKeys, kTpslAmendNumeric, {}, Symbol::Required};
const BodySpec kCancelAllTpsl{{"product_symbol", "symbol", "positionId"}, {}, {"positionId"}, {"positionId"}, {},
                              Symbol::Optional};
const BodySpec kTrailing{
    {"product_symbol", "symbol", "leverage", "side", "vol", "openType", "trend", "backType", "backValue",
     "positionMode", "activePrice", "reduceOnly"},
    {"leverage", "side", "vol", "openType", "trend", "backType", "backValue", "positionMode"},
    {"leverage", "side", "vol", "openType", "trend", "backType", "backValue", "positionMode", "activePrice",
     "reduceOnly"},
    {"leverage", "side", "openType", "trend", "backType", "positionMode"},
    {"reduceOnly"},
    Symbol::Required};
const BodySpec kAmendTrailing{
    {"product_symbol", "symbol", "trackOrderId", "trend", "activePrice", "backType", "backValue", "vol"},
    {"trackOrderId", "trend", "backType", "backValue", "vol"},
    {"trackOrderId", "trend", "activePrice", "backType", "backValue", "vol"},
    {"trackOrderId", "trend", "backType"},
    {},
    Symbol::Required};
const BodySpec kCancelTrailing{{"product_symbol", "symbol", "trackOrderId"},
                               {},
                               {"trackOrderId"},
                               {"trackOrderId"},
                               {},
                               Symbol::Optional,
                               {"product_symbol", "symbol", "trackOrderId"}};
const BodySpec kReverse{{"product_symbol", "symbol", "positionId", "vol"},
                        {"positionId", "vol"},
                        {"positionId", "vol"},
                        {"positionId"},
                        {},
                        Symbol::Required};
const BodySpec kCloseAll{{}, {}, {}, {}, {}, Symbol::None};

const ListSpec kPlanList{
    {"product_symbol", "symbol", "states", "side", "start_time", "end_time", "page_num", "page_size"},
    {},
    {{"page_num", 1, kNoMax}, {"page_size", 1, 100}}};
const ListSpec kStopList{
    {"product_symbol", "symbol", "is_finished", "state", "type", "start_time", "end_time", "page_num", "page_size"},
    {{"is_finished", {"0", "1"}}, {"state", {"1", "2", "3", "4", "5"}}, {"type", {"1", "2"}}},
    {{"page_num", 1, kNoMax}, {"page_size", 1, 100}}};
const ListSpec kOpenStops{{"product_symbol", "symbol"}, {}, {}, false};
const ListSpec kTrailingList{
    {"product_symbol", "symbol", "states", "side", "start_time", "end_time", "pageIndex", "pageSize"},
    {},
    {{"pageIndex", 1, kNoMax}, {"pageSize", 1, 100}},
    false};

constexpr auto G = HttpMethod::Get;
constexpr auto P = HttpMethod::Post;

const Operation kOperations[] = {
    {"place_contract_plan_order", &body_post, false, P, "/api/v1/private/planorder/place/v2", {}, "", "", &kPlanOrder},
    {"amend_contract_plan_order", &body_post, false, P, "/api/v1/private/planorder/change_price", {}, "", "",
     &kAmendPlan},
    {"cancel_contract_plan_orders", &cancel_plans, false, P, "/api/v1/private/planorder/cancel", {}},
    {"cancel_all_contract_plan_orders", &body_post, false, P, "/api/v1/private/planorder/cancel_all", {}, "", "",
     &kCancelAllPlans},
    {"get_contract_plan_orders", &list_get, false, G, "/api/v1/private/planorder/list/orders", {}, "", "", &kPlanList},
    {"get_contract_stop_orders", &list_get, false, G, "/api/v1/private/stoporder/list/orders", {}, "", "", &kStopList},
    {"get_contract_open_stop_orders", &list_get, false, G, "/api/v1/private/stoporder/open_orders", {}, "", "",
     &kOpenStops},
    {"place_contract_position_tpsl", &body_post, false, P, "/api/v1/private/stoporder/place", {}, "", "",
     &kPositionTpsl},
    {"amend_contract_tpsl_order", &body_post, false, P, "/api/v1/private/stoporder/change_plan_price", {}, "", "",
     &kAmendTpsl},
    {"amend_contract_limit_tpsl", &body_post, false, P, "/api/v1/private/stoporder/change_price", {}, "", "",
     &kAmendLimitTpsl},
    {"amend_contract_plan_tpsl", &body_post, false, P, "/api/v1/private/planorder/change_stop_order", {}, "", "",
     &kAmendPlanTpsl},
    {"cancel_contract_tpsl_orders", &cancel_tpsl, false, P, "/api/v1/private/stoporder/cancel", {}},
    {"cancel_all_contract_tpsl_orders", &body_post, false, P, "/api/v1/private/stoporder/cancel_all", {}, "", "",
     &kCancelAllTpsl},
    {"place_contract_trailing_order", &body_post, false, P, "/api/v1/private/trackorder/place", {}, "", "",
     &kTrailing},
    {"amend_contract_trailing_order", &body_post, false, P, "/api/v1/private/trackorder/change_order", {}, "", "",
     &kAmendTrailing},
    {"cancel_contract_trailing_order", &body_post, false, P, "/api/v1/private/trackorder/cancel", {}, "", "",
     &kCancelTrailing},
    {"get_contract_trailing_orders", &list_get, false, G, "/api/v1/private/trackorder/list/orders", {}, "", "",
     &kTrailingList},
    {"reverse_contract_position", &body_post, false, P, "/api/v1/private/position/reverse", {}, "", "", &kReverse},
    {"close_all_contract_positions", &body_post, false, P, "/api/v1/private/position/close_all", {}, "", "",
     &kCloseAll},
};

}  // namespace

std::span<const Operation> conditional_trade_operations() { return kOperations; }

}  // namespace vorn::exchanges::mexc
