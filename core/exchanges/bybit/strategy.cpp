// Strategy orders: TWAP, percentage of volume, iceberg and chase orders,
// created, stopped and listed with their child orders.

#include <limits>

#include "exchanges/bybit/client.hpp"

namespace vorn::exchanges::bybit {

namespace strategy {

VornError invalid(std::string_view text) { return VornError::message(std::string(text)); }

namespace {

// Every name is checked first, then every value.
constexpr exchange::ParamTexts kTexts{
    .unknown = "unsupported strategy parameter: {}",
    .blank = "strategy parameters must not be empty",
};

}  // namespace

Status ensure_allowed(const Params& pairs, Names allowed) {
    const exchange::ParamView view(pairs, kTexts);
    VORN_TRY_VOID(view.allowed(allowed));
    return view.no_blanks();
}

Status required_enum(const BybitParams& params, std::string_view name, Names allowed) {
    VORN_TRY(value, params.required(name));
    if (!params::listed(allowed, value)) return fail_message(fill("unsupported {}", name));
    return {};
}

Status positive(std::string_view value, std::string_view name) {
    if (!params::positive_finite(value)) return fail_message(fill("{} must be positive", name));
    return {};
}

Status range(const BybitParams& params, std::string_view name, std::int64_t min, std::int64_t max) {
    if (!params.has(name)) return {};
    VORN_TRY(n, params.i64_required(name));
    if (n < min || n > max) {
        return fail_message(fill("{} must be {}..={}", name, std::to_string(min), std::to_string(max)));
    }
    return {};
}

Status validate_pov(const json::Value& pov) {
    const json::Object* object = pov.if_object();
    if (!object) return fail(invalid("povParams must be an object"));
    for (std::size_t i = 0; i < object->size(); ++i) {
        if (!params::listed({"mode", "depthReference", "referenceWindow", "participationRate"}, object->key(i))) {
            return fail(invalid("unsupported povParams field"));
        }
    }
    const json::Value* rate = object->find("participationRate");
    if (!rate || !rate->is_string()) return fail(invalid("participationRate must be a decimal string"));
    const std::string& text = rate->as_string();
    auto value = exchange::parse_f64(text);
    const auto dot = text.find('.');
    const bool fraction_ok = dot == std::string::npos || text.size() - dot - 1 <= 1;
    if (!value || !(*value >= 1.0 && *value <= 100.0) || !fraction_ok) {
        return fail(invalid("participationRate must be 1..=100 with at most one decimal"));
    }
    const json::Value* mode = object->find("mode");
    const std::string* mode_text = mode ? mode->if_string() : nullptr;
    if (!mode_text || !params::listed({"TradedVolume", "SameSideLiquidity", "OppositeSideLiquidity"}, *mode_text)) {
        return fail(invalid("unsupported POV mode"));
    }
    if (*mode_text == "TradedVolume") {
        const json::Value* window = object->find("referenceWindow");
        const std::string* w = window ? window->if_string() : nullptr;
        std::optional<std::uint64_t> n;
        if (w) {
            if (auto parsed = exchange::parse_u64(*w)) n = *parsed;
        }
        if (!n || *n < 60 || *n > 14400) return fail(invalid("referenceWindow must be a string integer from 60 to 14400"));
        return {};
    }
    const json::Value* depth = object->find("depthReference");
    const auto n = depth && depth->is_number() ? depth->as_u64() : std::nullopt;
    if (!n || *n < 1 || *n > 10) return fail(invalid("depthReference must be an integer from 1 to 10"));
    return {};
}

}  // namespace strategy

namespace {

using namespace strategy;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();


Status check_list(const BybitParams& params, bool orders) {
    if (orders) VORN_TRY_VOID(params.required("strategyId"));
    if (orders) {
        VORN_TRY_VOID(ensure_allowed(params.pairs(), {"strategyId", "symbol", "product_symbol", "status", "strategyType",
                                                      "beginTimeE0", "endTimeE0", "pageSize", "cursor"}));
    } else {
        VORN_TRY_VOID(ensure_allowed(params.pairs(), {"strategyId", "symbol", "product_symbol", "status", "strategyType",
                                                      "beginTimeE0", "endTimeE0", "pageSize", "cursor", "category"}));
    }
    if (params.has("strategyType")) VORN_TRY_VOID(required_enum(params, "strategyType", {"twap", "chaseOrder", "iceberg", "pov"}));
    if (params.has("category")) {
        VORN_TRY_VOID(required_enum(params, "category", {"UTA_USDT", "UTA_USDC", "UTA_SPOT", "UTA_INVERSE",
                                                         "UTA_INVERSE_FUTURE", "UTA_USDT_FUTURE", "UTA_USDC_FUTURE"}));
    }
    if (params.has("status")) {
        if (orders) {
            VORN_TRY_VOID(required_enum(params, "status", {"2", "3", "4", "5", "6", "7"}));
        } else {
            VORN_TRY_VOID(required_enum(params, "status", {"2", "3", "4", "5", "6"}));
        }
    }
    VORN_TRY_VOID(range(params, "pageSize", 1, orders ? kMax : 50));
    VORN_TRY_VOID(range(params, "beginTimeE0", 0, kMax));
    VORN_TRY_VOID(range(params, "endTimeE0", 0, kMax));
    if (params.has("beginTimeE0") && params.has("endTimeE0") &&
        *params.i64_required("beginTimeE0") > *params.i64_required("endTimeE0")) {
        return fail(invalid("beginTimeE0 must not exceed endTimeE0"));
    }
    return {};
}

Status check_type_names(const Params& working, std::string_view type) {
    if (type == "twap") {
        return ensure_allowed(working, {"category", "side", "strategyType", "size", "positionValue", "reduceOnly",
                                        "positionIdx", "leverageType", "symbol", "product_symbol", "duration", "interval",
                                        "isRandom", "triggerPrice", "maxChasePrice", "chaseDistance", "chasePercentE4"});
    }
    if (type == "pov") {
        return ensure_allowed(working, {"category", "side", "strategyType", "size", "positionValue", "reduceOnly",
                                        "positionIdx", "leverageType", "symbol", "product_symbol", "duration", "interval",
                                        "povParams"});
    }
    if (type == "iceberg") {
        return ensure_allowed(working, {"category", "side", "strategyType", "size", "positionValue", "reduceOnly",
                                        "positionIdx", "leverageType", "symbol", "product_symbol", "subSize",
                                        "subPositionValue", "orderCount", "postOnly", "maxChasePrice", "limitPrice",
                                        "chaseDistance", "chasePercentE4"});
    }
    return ensure_allowed(working, {"category", "side", "strategyType", "size", "positionValue", "reduceOnly",
                                    "positionIdx", "leverageType", "symbol", "product_symbol", "chaseDistance",
                                    "chasePercentE4", "triggerPrice", "maxChasePrice"});
}

Result<std::int64_t> parse_interval(std::string_view text) {
    auto n = exchange::parse_i64(text);
    if (!n) return fail(invalid("invalid interval"));
    return *n;
}

}  // namespace

Planned BybitClient::strategy_plan(std::string_view name, const BybitParams& params) const {
    if (name == "stop_strategy") {
        VORN_TRY_VOID(ensure_allowed(params.pairs(), {"strategyId"}));
        VORN_TRY(id, params.required("strategyId"));
        return BybitCall::post("/v5/strategy/stop", params::string_body({{"strategyId", id}}));
    }
    if (name == "get_strategy_list" || name == "get_strategy_orders") {
        const bool orders = name == "get_strategy_orders";
        VORN_TRY_VOID(check_list(params, orders));
        Params query = params.without({"product_symbol", "symbol"});
        auto symbol = params.get("product_symbol");
        if (!symbol) symbol = params.get("symbol");
        if (symbol) {
            VORN_TRY(native, exchange_symbol(*symbol));
            query.emplace_back("symbol", std::move(native));
        }
        return BybitCall::get(orders ? "/v5/strategy/order-list" : "/v5/strategy/list", std::move(query));
    }
    if (name != "create_strategy") return fail_message(concat("unsupported Bybit private method: ", name));

    VORN_TRY_VOID(ensure_allowed(params.pairs(),
                                 {"category", "side", "strategyType", "size", "positionValue", "triggerPrice",
                                  "maxChasePrice", "chaseDistance", "subSize", "subPositionValue", "limitPrice",
                                  "duration", "interval", "positionIdx", "leverageType", "chasePercentE4", "orderCount",
                                  "postOnly", "reduceOnly", "isRandom", "product_symbol", "symbol", "povParams",
                                  "maker_only"}));
    auto product = params.get("product_symbol");
    auto native = params.get("symbol");
    if (!product && !native) return fail(invalid("product_symbol or symbol is required"));
    if (product && native) return fail(invalid("provide only one symbol parameter"));
    const std::string_view symbol = product ? *product : *native;
    VORN_TRY(category, strategy_category(symbol, params.get("category")));

    Params working = params.without({"category", "maker_only"});
    working.emplace_back("category", category);
    if (auto maker = params.get("maker_only")) {
        if (params.has("postOnly")) return fail(invalid("maker_only and deprecated postOnly are mutually exclusive"));
        if (*maker != "true" && *maker != "false") return fail(invalid("maker_only must be boolean"));
        // Bybit's postOnly 0 means maker only.
        working.emplace_back("postOnly", *maker == "true" ? "0" : "1");
    }
    const BybitParams w(working);
    if (!params::listed({"UTA_USDT", "UTA_USDC", "UTA_SPOT", "UTA_INVERSE", "UTA_INVERSE_FUTURE", "UTA_USDT_FUTURE"},
                        category)) {
        return fail(invalid("unsupported category"));
    }
    if (w.has("chaseDistance") && w.has("chasePercentE4")) {
        return fail(invalid("chaseDistance and chasePercentE4 are mutually exclusive"));
    }
    if (int(w.has("subSize")) + int(w.has("subPositionValue")) + int(w.has("orderCount")) >= 2) {
        return fail(invalid("subSize, subPositionValue and orderCount are mutually exclusive"));
    }
    VORN_TRY_VOID(required_enum(w, "side", {"Buy", "Sell"}));
    VORN_TRY_VOID(required_enum(w, "strategyType", {"twap", "chaseOrder", "iceberg", "pov"}));
    const std::string type(*w.get("strategyType"));
    if ((w.has("size") && w.has("positionValue")) || (!w.has("size") && !w.has("positionValue") && type != "pov")) {
        return fail(invalid("provide exactly one of size or positionValue"));
    }
    for (std::string_view n : {"size", "positionValue", "subSize", "subPositionValue", "triggerPrice", "maxChasePrice",
                               "limitPrice"}) {
        if (auto v = w.get(n)) VORN_TRY_VOID(positive(*v, n));
    }
    VORN_TRY_VOID(range(w, "positionIdx", 0, 2));
    VORN_TRY_VOID(range(w, "leverageType", 0, 1));
    if (w.has("leverageType") && category != "UTA_SPOT") return fail(invalid("leverageType is only supported for UTA_SPOT"));

    std::optional<json::Value> pov;
    if (type == "chaseOrder") {
        VORN_TRY_VOID(range(w, "chasePercentE4", 0, 500));
    } else if (type == "twap") {
        VORN_TRY(duration, w.i64_required("duration"));
        VORN_TRY_VOID(range(w, "duration", 300, 86400));
        VORN_TRY(interval, parse_interval(w.get("interval").value_or("30")));
        if (!params::listed({"5", "10", "15", "30", "60", "120"}, std::to_string(interval)) || duration % interval != 0) {
            return fail(invalid("TWAP duration must be divisible by an allowed interval"));
        }
    } else if (type == "iceberg") {
        VORN_TRY_VOID(range(w, "orderCount", 1, 200));
        VORN_TRY_VOID(range(w, "postOnly", 0, 1));
        VORN_TRY_VOID(range(w, "chasePercentE4", 0, 100));
        if (!w.has("subSize") && !w.has("subPositionValue") && !w.has("orderCount")) {
            return fail(invalid("iceberg requires subSize, subPositionValue or orderCount"));
        }
    } else {  // pov
        VORN_TRY_VOID(range(w, "duration", 900, 86400));
        if (auto text = w.get("interval")) {
            VORN_TRY(interval, parse_interval(*text));
            if (interval != 0 && (interval < 5 || interval > 3600)) return fail(invalid("POV interval must be 0 or 5..=3600"));
        }
        const bool stop = w.has("size") || w.has("positionValue") || w.has("duration") || w.get("interval") == "0";
        if (!stop) return fail(invalid("POV requires a size, value, duration or one-time stop condition"));
        VORN_TRY(parsed, w.json_required("povParams"));
        VORN_TRY_VOID(validate_pov(parsed));
        pov = std::move(parsed);
    }
    VORN_TRY_VOID(check_type_names(working, type));

    json::Object body;
    for (std::string_view n : {"category", "side", "strategyType", "size", "positionValue", "triggerPrice",
                               "maxChasePrice", "chaseDistance", "subSize", "subPositionValue", "limitPrice"}) {
        params::insert_optional_string(body, n, w.get(n));
    }
    for (std::string_view n : {"duration", "interval", "positionIdx", "leverageType", "chasePercentE4", "orderCount",
                               "postOnly"}) {
        VORN_TRY_VOID(params::insert_optional_i64(body, n, w.get(n)));
    }
    for (std::string_view n : {"reduceOnly", "isRandom"}) VORN_TRY_VOID(params::insert_optional_bool(body, n, w.get(n)));
    if (pov) body.insert_or_assign("povParams", std::move(*pov));
    VORN_TRY(exchange_sym, exchange_symbol(symbol));
    body.insert_or_assign("symbol", json::Value(std::move(exchange_sym)));
    return BybitCall::post("/v5/strategy/create", json::Value(std::move(body)));
}

}  // namespace vorn::exchanges::bybit
