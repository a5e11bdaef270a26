// Algo orders (conditional, oco, chase, trigger, trailing stop, twap, smart
// iceberg) and the position-margin adjustment. Every parameter is checked
// before anything is sent.

#include <algorithm>
#include <cmath>

#include "kit/numbers.hpp"
#include "exchanges/okx/families.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::okx {

namespace algo {

VornError invalid(std::string_view text) { return VornError::message(std::string(text)); }

namespace {

bool contains(Names names, std::string_view name) {
    for (auto n : names) {
        if (n == name) return true;
    }
    return false;
}

using text::blank;

}  // namespace

Status allowed_params(const OkxParams& params, Names allowed) {
    for (const auto& [name, value] : params.pairs()) {
        if (!contains(allowed, name)) return fail(invalid("unsupported algo parameter"));
    }
    for (const auto& [name, value] : params.pairs()) {
        if (blank(value)) return fail(invalid("algo parameters must not be empty"));
    }
    return {};
}

Status identifier(const OkxParams& params) {
    if (params.has("algoId") || params.has("algoClOrdId")) return {};
    return fail(invalid("algoId or algoClOrdId is required"));
}

Status enumeration(const OkxParams& params, std::string_view name, Names allowed) {
    auto value = params.get(name);
    if (!value || contains(allowed, *value)) return {};
    return fail(invalid("unsupported " + std::string(name)));
}

Status number(const OkxParams& params, std::string_view name, bool zero_allowed, bool minus_one_allowed) {
    auto value = params.get(name);
    if (!value) return {};
    auto v = exchange::parse_f64(*value);
    if (v && std::isfinite(*v) && (*v > 0 || (zero_allowed && *v == 0) || (minus_one_allowed && *v == -1))) return {};
    return fail(invalid("invalid " + std::string(name)));
}

Status exactly_one(const OkxParams& params, std::string_view first, std::string_view second) {
    if (params.has(first) != params.has(second)) return {};
    return fail(invalid("exactly one of " + std::string(first) + " or " + std::string(second) + " is required"));
}

Status paired(const OkxParams& params, std::string_view first, std::string_view second) {
    if (params.has(first) == params.has(second)) return {};
    return fail(invalid(std::string(first) + " and " + std::string(second) + " must be provided together"));
}

Status insert_arrays(json::Value& body, const OkxParams& params, Names names) {
    for (auto name : names) {
        VORN_TRY(value, params.json_optional(name));
        if (!value) continue;
        const auto* array = value->if_array();
        bool ok = array != nullptr;
        if (ok) {
            for (const auto& element : *array) ok = ok && element.is_object();
        }
        if (!ok) return fail(invalid(std::string(name) + " must be an array of objects"));
        body.as_object().insert_or_assign(std::string(name), std::move(*value));
    }
    return {};
}

}  // namespace algo

namespace {

const Names kTradeModes = {"cross", "isolated", "cash", "spot_isolated"};
const Names kSides = {"buy", "sell"};
const Names kPosSides = {"net", "long", "short"};
const Names kPlaceTypes = {"conditional", "oco", "chase", "trigger", "move_order_stop", "twap", "smart_iceberg"};
const Names kQueryTypes = {"conditional", "oco",           "chase",           "trigger",
                               "move_order_stop", "twap",      "smart_iceberg",   "iceberg",
                               "conditional,oco", "oco,conditional"};
const Names kTgtCcy = {"base_ccy", "quote_ccy"};
const Names kPxTypes = {"last", "index", "mark"};
const Names kTpOrdKinds = {"condition", "limit"};
const Names kChaseTypes = {"distance", "ratio"};
const Names kAdvanceTypes = {"fok", "ioc", "chase"};
const Names kAggressiveness = {"radical", "mid", "conservative"};
const Names kMarginTypes = {"add", "reduce"};
const Names kInstTypes = {"SPOT", "SWAP", "FUTURES", "MARGIN"};
const Names kStates = {"effective", "canceled", "order_failed"};

#define OKX_PLACE_KEYS                                                                                              \
    "tdMode", "ccy", "side", "posSide", "ordType", "sz", "tag", "tgtCcy", "algoClOrdId", "closeFraction",          \
        "tradeQuoteCcy", "tpTriggerPx", "tpTriggerPxType", "tpOrdPx", "tpOrdKind", "slTriggerPx", "slTriggerPxType", \
        "slOrdPx", "chaseType", "chaseVal", "maxChaseType", "maxChaseVal", "triggerPx", "orderPx", "advanceOrdType", \
        "triggerPxType", "callbackRatio", "callbackSpread", "activePx", "pxVar", "pxSpread", "szLimit", "pxLimit",  \
        "timeInterval", "lmtOrderNumber", "aggressiveness"

#define OKX_AMEND_KEYS                                                                                            \
    "algoId", "algoClOrdId", "reqId", "newSz", "newTpTriggerPx", "newTpOrdPx", "newSlTriggerPx", "newSlOrdPx",   \
        "newTpTriggerPxType", "newSlTriggerPxType", "newTriggerPx", "newOrdPx", "newTriggerPxType"

Status required(const OkxParams& params, Names names) {
    for (auto name : names) {
        if (!params.has(name)) return fail(exchange::missing_parameter(name));
    }
    return {};
}

Result<json::Value> place_body(const OkxClient& client, const OkxParams& p) {
    using namespace algo;
    VORN_TRY_VOID(allowed_params(p, {OKX_PLACE_KEYS, "product_symbol", "instId", "reduceOnly", "cxlOnClosePos",
                                     "attachAlgoOrds", "advChaseParams", "triggerParams"}));
    VORN_TRY_VOID(required(p, {"tdMode", "side", "ordType"}));
    VORN_TRY_VOID(enumeration(p, "tdMode", kTradeModes));
    VORN_TRY_VOID(enumeration(p, "side", kSides));
    VORN_TRY_VOID(enumeration(p, "posSide", kPosSides));
    VORN_TRY_VOID(enumeration(p, "ordType", kPlaceTypes));
    VORN_TRY_VOID(enumeration(p, "tgtCcy", kTgtCcy));
    VORN_TRY_VOID(exactly_one(p, "sz", "closeFraction"));
    VORN_TRY_VOID(number(p, "sz", false, false));
    const std::string_view ord_type = *p.get("ordType");
    if (auto fraction = p.get("closeFraction")) {
        if (*fraction != "1" || (ord_type != "conditional" && ord_type != "oco")) {
            return fail(invalid("closeFraction must be 1 for conditional or oco orders"));
        }
        auto pos_side = p.get("posSide");
        if ((!pos_side || *pos_side == "net") && p.get("reduceOnly") != std::optional<std::string_view>("true")) {
            return fail(invalid("closeFraction in net mode requires reduceOnly=true"));
        }
        for (auto name : {"tpOrdPx", "slOrdPx"}) {
            if (auto v = p.get(name); v && *v != "-1") {
                return fail(invalid("closeFraction requires market TP/SL prices (-1)"));
            }
        }
    }
    VORN_TRY_VOID(enumeration(p, "tpTriggerPxType", kPxTypes));
    VORN_TRY_VOID(enumeration(p, "slTriggerPxType", kPxTypes));
    VORN_TRY_VOID(enumeration(p, "triggerPxType", kPxTypes));
    json::Value body = p.body({OKX_PLACE_KEYS});
    if (ord_type == "conditional" || ord_type == "oco") {
        VORN_TRY_VOID(enumeration(p, "tpOrdKind", kTpOrdKinds));
        if (p.get("tpOrdKind") == std::optional<std::string_view>("limit")) {
            VORN_TRY_VOID(required(p, {"tpOrdPx"}));
        } else {
            VORN_TRY_VOID(paired(p, "tpTriggerPx", "tpOrdPx"));
        }
        VORN_TRY_VOID(paired(p, "slTriggerPx", "slOrdPx"));
        const bool tp = p.has("tpOrdPx"), sl = p.has("slOrdPx");
        if (!tp && !sl) return fail(invalid("TP or SL parameters are required"));
        if (ord_type == "oco" && !(tp && sl)) return fail(invalid("OCO requires both TP and SL"));
    } else if (ord_type == "chase") {
        VORN_TRY_VOID(enumeration(p, "chaseType", kChaseTypes));
        VORN_TRY_VOID(enumeration(p, "maxChaseType", kChaseTypes));
        VORN_TRY_VOID(paired(p, "maxChaseType", "maxChaseVal"));
    } else if (ord_type == "trigger") {
        VORN_TRY_VOID(required(p, {"triggerPx"}));
        VORN_TRY_VOID(enumeration(p, "advanceOrdType", kAdvanceTypes));
        if (p.get("advanceOrdType") == std::optional<std::string_view>("chase")) {
            VORN_TRY_VOID(required(p, {"advChaseParams"}));
            if (p.has("orderPx") || p.has("attachAlgoOrds")) {
                return fail(invalid("trigger chase does not accept orderPx or attachAlgoOrds"));
            }
        } else {
            VORN_TRY_VOID(required(p, {"orderPx"}));
        }
    } else if (ord_type == "move_order_stop") {
        VORN_TRY_VOID(exactly_one(p, "callbackRatio", "callbackSpread"));
    } else if (ord_type == "twap") {
        VORN_TRY_VOID(exactly_one(p, "pxVar", "pxSpread"));
        VORN_TRY_VOID(required(p, {"szLimit", "pxLimit", "timeInterval"}));
    } else if (ord_type == "smart_iceberg") {
        VORN_TRY_VOID(required(p, {"szLimit", "lmtOrderNumber", "aggressiveness"}));
        VORN_TRY_VOID(enumeration(p, "aggressiveness", kAggressiveness));
    }
    for (auto name : {"tpTriggerPx", "slTriggerPx", "triggerPx", "callbackRatio", "callbackSpread", "activePx",
                      "szLimit", "timeInterval", "lmtOrderNumber", "maxChaseVal"}) {
        VORN_TRY_VOID(number(p, name, false, false));
    }
    for (auto name : {"tpOrdPx", "slOrdPx", "orderPx"}) VORN_TRY_VOID(number(p, name, false, true));
    for (auto name : {"chaseVal", "pxLimit", "pxSpread"}) VORN_TRY_VOID(number(p, name, true, false));
    if (auto px_var = p.get("pxVar")) {
        auto v = exchange::parse_f64(*px_var);
        if (!v || !(*v >= 0.0001 && *v <= 0.01)) return fail(invalid("pxVar must be 0.0001..=0.01"));
    }
    if (p.get("cxlOnClosePos") == std::optional<std::string_view>("true") &&
        p.get("reduceOnly") != std::optional<std::string_view>("true")) {
        return fail(invalid("cxlOnClosePos requires reduceOnly=true"));
    }
    VORN_TRY_VOID(params::insert_optional_bool(body, "reduceOnly", p.get("reduceOnly")));
    VORN_TRY_VOID(params::insert_optional_bool(body, "cxlOnClosePos", p.get("cxlOnClosePos")));
    VORN_TRY_VOID(algo::insert_arrays(body, p, {"attachAlgoOrds", "advChaseParams", "triggerParams"}));
    VORN_TRY_VOID(client.algo_inst_id(body, p));
    return body;
}

Result<json::Value> amend_body(const OkxClient& client, const OkxParams& p) {
    using namespace algo;
    VORN_TRY_VOID(allowed_params(p, {OKX_AMEND_KEYS, "product_symbol", "instId", "cxlOnFail", "attachAlgoOrds",
                                     "advChaseParams"}));
    VORN_TRY_VOID(identifier(p));
    bool amended = false;
    for (auto name : {"newSz", "newTpTriggerPx", "newTpOrdPx", "newSlTriggerPx", "newSlOrdPx", "newTpTriggerPxType",
                      "newSlTriggerPxType", "newTriggerPx", "newOrdPx", "newTriggerPxType", "attachAlgoOrds",
                      "advChaseParams"}) {
        amended = amended || p.has(name);
    }
    if (!amended) return fail(invalid("at least one algo amendment is required"));
    VORN_TRY_VOID(number(p, "newSz", false, false));
    VORN_TRY_VOID(number(p, "newTpTriggerPx", true, false));
    VORN_TRY_VOID(number(p, "newSlTriggerPx", true, false));
    VORN_TRY_VOID(number(p, "newTriggerPx", false, false));
    VORN_TRY_VOID(number(p, "newTpOrdPx", true, true));
    VORN_TRY_VOID(number(p, "newSlOrdPx", true, true));
    VORN_TRY_VOID(number(p, "newOrdPx", false, true));
    VORN_TRY_VOID(enumeration(p, "newTpTriggerPxType", kPxTypes));
    VORN_TRY_VOID(enumeration(p, "newSlTriggerPxType", kPxTypes));
    VORN_TRY_VOID(enumeration(p, "newTriggerPxType", kPxTypes));
    json::Value body = p.body({OKX_AMEND_KEYS});
    VORN_TRY_VOID(client.algo_inst_id(body, p));
    VORN_TRY_VOID(params::insert_optional_bool(body, "cxlOnFail", p.get("cxlOnFail")));
    VORN_TRY_VOID(algo::insert_arrays(body, p, {"attachAlgoOrds", "advChaseParams"}));
    return body;
}

Result<json::Value> cancel_body(const OkxClient& client, const OkxParams& p) {
    using algo::invalid;
    VORN_TRY_VOID(algo::allowed_params(p, {"orders"}));
    VORN_TRY(orders, p.json_required("orders"));
    auto* array = orders.if_array();
    if (array == nullptr || array->empty() || array->size() > 10) {
        return fail(invalid("cancel_algo_orders requires 1 to 10 orders"));
    }
    for (auto& element : *array) {
        auto* item = element.if_object();
        if (item == nullptr) return fail(invalid("cancel order must be an object"));
        bool keys_ok = true, values_ok = true;
        item->for_each([&](const std::string& key, const json::Value& value) {
            if (key != "algoId" && key != "algoClOrdId" && key != "instId" && key != "product_symbol") keys_ok = false;
            const auto* s = value.if_string();
            if (s == nullptr || s->find_first_not_of(" \t\n\r\f\v") == std::string::npos) values_ok = false;
        });
        if (!keys_ok) return fail(invalid("unsupported cancel algo field"));
        if (!values_ok) return fail(invalid("cancel algo fields must be nonempty strings"));
        if (!item->contains("algoId") && !item->contains("algoClOrdId")) {
            return fail(invalid("algoId or algoClOrdId is required"));
        }
        std::optional<json::Value> taken = item->erase("product_symbol");
        if (!taken) taken = item->erase("instId");
        if (!taken) return fail(invalid("instId is required"));
        VORN_TRY(id, client.exchange_symbol(taken->as_string()));
        item->insert_or_assign("instId", json::Value(std::move(id)));
    }
    return orders;
}

Result<Params> list_query(const OkxClient& client, const OkxParams& p, bool history) {
    using algo::invalid;
    if (history) {
        VORN_TRY_VOID(algo::allowed_params(
            p, {"ordType", "state", "algoId", "instType", "instId", "product_symbol", "after", "before", "limit"}));
    } else {
        VORN_TRY_VOID(algo::allowed_params(
            p, {"ordType", "algoId", "instType", "instId", "product_symbol", "after", "before", "limit"}));
    }
    VORN_TRY(ord_type, p.required("ordType"));
    bool known = false;
    for (auto t : kQueryTypes) known = known || t == ord_type;
    if (!known) return fail(invalid("unsupported ordType"));
    VORN_TRY_VOID(algo::enumeration(p, "instType", kInstTypes));
    VORN_TRY_VOID(algo::enumeration(p, "state", kStates));
    if (history && !p.has("state") && !p.has("algoId")) return fail(invalid("state or algoId is required"));
    if (auto limit = p.get("limit")) {
        auto n = exchange::parse_u64(*limit);
        if (!n || *n > 65535 || *n < 1 || *n > 100) return fail(invalid("limit must be 1..=100"));
    }
    Params query = p.without({"product_symbol", "instId"});
    auto symbol = p.get("product_symbol");
    if (!symbol) symbol = p.get("instId");
    if (symbol) {
        VORN_TRY(id, client.exchange_symbol(*symbol));
        query.emplace_back("instId", std::move(id));
    }
    return query;
}

}  // namespace

namespace {

Result<OkxCall> algo_order_list(const OkxClient& client, std::string_view name, const OkxParams& params) {
    const bool history = name == "get_algo_order_history";
    VORN_TRY(query, list_query(client, params, history));
    return OkxCall::get(history ? "/api/v5/trade/orders-algo-history" : "/api/v5/trade/orders-algo-pending",
                        std::move(query));
}

}  // namespace

std::span<const FamilyOp> algo_ops() {
    static constexpr FamilyOp ops[] = {
        {"place_algo_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(body, place_body(client, params));
             return OkxCall::post("/api/v5/trade/order-algo", std::move(body));
         }},
        {"amend_algo_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(body, amend_body(client, params));
             return OkxCall::post("/api/v5/trade/amend-algos", std::move(body));
         }},
        {"cancel_algo_orders",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(body, cancel_body(client, params));
             return OkxCall::post("/api/v5/trade/cancel-algos", std::move(body));
         }},
        {"get_algo_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY_VOID(algo::allowed_params(params, {"algoId", "algoClOrdId"}));
             VORN_TRY_VOID(algo::identifier(params));
             return OkxCall::get("/api/v5/trade/order-algo", params.pairs());
         }},
        {"get_algo_order_history", algo_order_list},
        {"get_pending_algo_orders", algo_order_list},
        {"adjust_position_margin",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY_VOID(algo::allowed_params(params, {"product_symbol", "instId", "posSide", "type", "amt", "ccy"}));
             VORN_TRY_VOID(required(params, {"posSide", "type", "amt"}));
             VORN_TRY_VOID(algo::enumeration(params, "posSide", kPosSides));
             VORN_TRY_VOID(algo::enumeration(params, "type", kMarginTypes));
             VORN_TRY_VOID(algo::number(params, "amt", false, false));
             json::Value body = params.body({"posSide", "type", "amt", "ccy"});
             VORN_TRY_VOID(client.algo_inst_id(body, params));
             return OkxCall::post("/api/v5/account/position/margin-balance", std::move(body));
         }},
    };
    return ops;
}

}  // namespace vorn::exchanges::okx
