// Order checks and the normalisation of JSON order batches.

#include <algorithm>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/bingx/trade.hpp"
#include "kit/schema/schema.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bingx {

namespace trade {

using params::validate_enum;

Status validate_list_size(const BingxParams& p, std::string_view name, std::size_t max) {
    auto v = p.get(name);
    if (!v) return {};
    std::size_t count = 0;
    auto parsed = json::parse(*v);
    if (parsed && parsed->is_array()) {
        count = parsed->as_array().size();
    } else {
        std::string_view rest = *v;
        for (;;) {
            const std::size_t comma = rest.find(',');
            if (!text::trim(rest.substr(0, comma)).empty()) ++count;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    if (count >= 1 && count <= max) return {};
    return fail_message(fill("BingX parameter {} must contain between 1 and {} identifiers", name, std::to_string(max)));
}

namespace {

constexpr std::string_view kTimeInForce[] = {"GTC", "IOC", "FOK", "PostOnly"};

struct TypeRule {
    std::string_view type;
    std::string_view first;   // required fields, in order; empty: none
    std::string_view second;
};

constexpr TypeRule kSpotTypes[] = {
    {"LIMIT", "price", ""},           {"MARKET", "", ""},
    {"TRIGGER_LIMIT", "stopPrice", "price"}, {"TRIGGER_MARKET", "stopPrice", ""},
    {"TAKE_STOP_LIMIT", "stopPrice", "price"}, {"TAKE_STOP_MARKET", "stopPrice", ""},
};
constexpr TypeRule kSwapTypes[] = {
    {"STOP", "stopPrice", "price"},           {"LIMIT", "price", ""},
    {"MARKET", "", ""},                       {"STOP_MARKET", "stopPrice", ""},
    {"TAKE_PROFIT", "stopPrice", "price"},    {"TRIGGER_LIMIT", "stopPrice", "price"},
    {"TRAILING_TP_SL", "priceRate", ""},      {"TRIGGER_MARKET", "stopPrice", ""},
    {"TAKE_PROFIT_MARKET", "stopPrice", ""},  {"TRAILING_STOP_MARKET", "priceRate", ""},
};

template <std::size_t N>
const TypeRule* find_type(const TypeRule (&rules)[N], std::string_view type) {
    for (const auto& r : rules) {
        if (r.type == type) return &r;
    }
    return nullptr;
}

Status type_fields(const BingxParams& p, const TypeRule& rule) {
    for (auto name : {rule.first, rule.second}) {
        if (!name.empty()) VORN_TRY_VOID(p.required(name));
    }
    return {};
}

Status quantity_given(const BingxParams& p) {
    if (p.has("quantity") || p.has("quoteOrderQty")) return {};
    return fail_message("one of quantity, quoteOrderQty is required");
}

}  // namespace

Status validate_spot_order(const BingxParams& p, std::string_view type) {
    const TypeRule* rule = find_type(kSpotTypes, type);
    if (!rule) return fail_message(concat("unsupported BingX type: ", type));
    VORN_TRY_VOID(validate_enum(p, "timeInForce", kTimeInForce));
    VORN_TRY_VOID(params::validate_client_id(p, "newClientOrderId", true));
    VORN_TRY_VOID(params::validate_client_id(p, "clientOrderId", true));
    VORN_TRY_VOID(params::validate_u64_range(p, "recvWindow", 1, 5000));
    for (std::string_view n : {"quantity", "quoteOrderQty", "price", "stopPrice"}) {
        VORN_TRY_VOID(params::validate_positive_number(p, n));
    }
    VORN_TRY_VOID(quantity_given(p));
    return type_fields(p, *rule);
}

Status validate_swap_order(const BingxParams& p, std::string_view type) {
    const TypeRule* rule = find_type(kSwapTypes, type);
    if (!rule) return fail_message(concat("unsupported BingX type: ", type));
    VORN_TRY_VOID(validate_enum(p, "positionSide", {"BOTH", "LONG", "SHORT"}));
    VORN_TRY_VOID(validate_enum(p, "timeInForce", kTimeInForce));
    VORN_TRY_VOID(validate_enum(p, "workingType", {"MARK_PRICE", "CONTRACT_PRICE", "INDEX_PRICE"}));
    VORN_TRY_VOID(validate_enum(p, "stopGuaranteed", {"true", "false", "True", "False", "cutfee"}));
    VORN_TRY_VOID(params::validate_bool(p, "reduceOnly"));
    VORN_TRY_VOID(params::validate_bool(p, "closePosition"));
    VORN_TRY_VOID(params::validate_client_id(p, "clientOrderId", false));
    VORN_TRY_VOID(params::validate_json_object(p, "stopLoss"));
    VORN_TRY_VOID(params::validate_json_object(p, "takeProfit"));
    VORN_TRY_VOID(params::validate_u64_range(p, "recvWindow", 1, 5000));
    VORN_TRY_VOID(params::validate_u64_range(p, "positionId", 1, params::kU64Max));
    for (std::string_view n : {"quantity", "quoteOrderQty", "price", "stopPrice", "priceRate", "activationPrice"}) {
        VORN_TRY_VOID(params::validate_positive_number(p, n));
    }
    if (auto rate = p.get("priceRate")) {
        if (auto n = exchange::parse_f64(*rate); n && *n > 1.0) {
            return fail_message("BingX parameter priceRate must not exceed 1");
        }
    }
    auto close = p.get("closePosition");
    if (close && text::ascii_iequals(*close, "true")) {
        if (p.has("quantity") || p.has("quoteOrderQty")) {
            return fail_message("BingX closePosition cannot be used with quantity or quoteOrderQty");
        }
        if (type != "STOP_MARKET" && type != "TAKE_PROFIT_MARKET") {
            return fail_message("BingX closePosition only supports STOP_MARKET or TAKE_PROFIT_MARKET");
        }
        VORN_TRY_VOID(p.required("stopPrice"));
    } else {
        VORN_TRY_VOID(quantity_given(p));
        VORN_TRY_VOID(type_fields(p, *rule));
    }
    if (p.has("reduceOnly")) {
        auto side = p.get("positionSide");
        if (side && (*side == "LONG" || *side == "SHORT")) {
            return fail_message("BingX reduceOnly is not accepted in hedge mode");
        }
    }
    return {};
}

void push_parameter_alias(Params& out, const BingxParams& p, std::string_view alias, std::string_view source) {
    if (std::any_of(out.begin(), out.end(), [&](const auto& pair) { return pair.first == alias; })) return;
    if (auto v = p.get(source)) out.emplace_back(std::string(alias), std::string(*v));
}

void normalize_bool_fields(Params& pairs) {
    for (auto& [name, value] : pairs) {
        if (name == "reduceOnly" || name == "closePosition" || name == "stopGuaranteed") {
            value = params::bool_or_string(value);
        }
    }
}

}  // namespace trade

namespace params {

namespace {

json::Value number_shape() {
    json::Object o;
    o.push_back("type", json::Value("number"));
    return json::Value(std::move(o));
}

json::Value object_shape(std::initializer_list<std::string_view> numbers) {
    json::Object props;
    for (auto n : numbers) props.push_back(std::string(n), number_shape());
    json::Object shape;
    shape.push_back("type", json::Value("object"));
    shape.push_back("properties", json::Value(std::move(props)));
    return json::Value(std::move(shape));
}

}  // namespace

Result<json::Value> normalize_batch_value(json::Value value) {
    json::Object batch;
    batch.push_back("type", json::Value("array"));
    batch.push_back("items", object_shape({"quantity", "quoteOrderQty", "price", "stopPrice", "priceRate",
                                           "activationPrice"}));
    VORN_TRY(shaped, schema::encode_shape(std::move(value), json::Value(std::move(batch)), "batchOrders"));
    const json::Value nested = object_shape({"stopPrice", "price"});
    for (auto& element : shaped.as_array()) {
        json::Object& order = element.as_object();
        for (std::string_view member : {"takeProfit", "stopLoss"}) {
            json::Value* v = order.find(member);
            if (!v) continue;
            if (v->is_null() || (v->is_string() && text::blank(v->as_string()))) {
                order.erase(member);
                continue;
            }
            const VornError not_object = invalid(fill("parameter {} must be a JSON object", member));
            json::Value object;
            if (v->is_string()) {
                auto parsed = json::parse(text::trim(v->as_string()));
                if (!parsed) return fail(not_object);
                object = std::move(*parsed);
            } else if (v->is_object()) {
                object = *v;
            } else {
                return fail(not_object);
            }
            if (!object.is_object()) return fail(not_object);
            if (object.as_object().empty()) {
                return fail(invalid(fill("parameter {} must be a nonempty JSON object", member)));
            }
            VORN_TRY(reshaped, schema::encode_shape(std::move(object), nested, member));
            *order.find(member) = json::Value(reshaped.dump());
        }
    }
    return shaped;
}

Result<std::string> batch_orders_query(std::string_view text) {
    auto parsed = json::parse_raw(text);
    if (!parsed) return fail_message(concat("invalid batch order JSON parameter: ", parsed.error()));
    if (!parsed->is_array()) return fail_message("BingX batch orders must be a JSON array");
    const auto& orders = parsed->as_array();
    if (orders.empty() || orders.size() > 5) {
        return fail_message("BingX batch orders must contain between 1 and 5 orders");
    }
    for (const auto& order : orders) {
        if (!order.is_object()) return fail_message("each BingX batch order must be a JSON object");
        for (std::string_view member : {"symbol", "side", "type"}) {
            const json::Value* v = order.as_object().find(member);
            if (!v || !v->is_string() || text::blank(v->as_string())) {
                return fail_message(concat("BingX batch order is missing required field: ", member));
            }
        }
    }
    VORN_TRY(normalized, normalize_batch_value(std::move(*parsed)));
    return normalized.dump();
}

}  // namespace params
}  // namespace vorn::exchanges::bingx
