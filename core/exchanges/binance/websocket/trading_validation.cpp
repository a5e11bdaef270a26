#include "exchanges/binance/websocket/trading_validation.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "error/text.hpp"
#include "exchanges/binance/rules.hpp"
#include "exchanges/binance/params.hpp"
#include "kit/input_contracts/input_contracts.hpp"

namespace vorn::exchanges::binance::websocket::api_validation {
namespace {

using params::invalid_ws;

std::unexpected<VornError> refuse(std::string_view reason) { return fail(invalid_ws(reason)); }

std::string join(std::initializer_list<std::string_view> names) {
    std::string out;
    for (auto n : names) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

const json::Value* find(const json::Object& params, std::string_view name) { return params.find(name); }

bool string_equals(const json::Object& params, std::string_view name, std::string_view value) {
    const json::Value* v = find(params, name);
    return v && v->is_string() && v->as_string() == value;
}

std::optional<std::string_view> string_of(const json::Object& params, std::string_view name) {
    const json::Value* v = find(params, name);
    if (v && v->is_string()) return std::string_view(v->as_string());
    return std::nullopt;
}

// A JSON number written with digits only, within u64.
std::optional<std::uint64_t> whole_number(const json::Value& v) {
    if (!v.is_number()) return std::nullopt;
    const std::string& t = v.number_text();
    if (t.empty()) return std::nullopt;
    for (char c : t)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t out = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
    return out;
}

const json::Value& positive_decimal_node() {
    static const json::Value node = [] {
        json::Object o;
        o.push_back("format", json::Value("decimal"));
        o.push_back("x-positive", json::Value(true));
        return json::Value(std::move(o));
    }();
    return node;
}

bool spot_recv_window_ok(const json::Value& v) {
    std::string text = v.is_string() ? v.as_string() : v.dump();
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return false;
    if (!(value > 0) || !std::isfinite(value) || value > 60000) return false;
    auto dot = text.find('.');
    if (dot != std::string::npos && text.size() - dot - 1 > 3) return false;
    return true;
}

bool kind_ok(const Field& spec, const json::Value& v) {
    const std::string_view kind = spec.kind;
    if (kind == "str") return v.is_string() && !v.as_string().empty();
    if (kind == "uint") return whole_number(v).has_value();
    if (kind == "decimal") {
        if (spec.name == "recvWindow") return spot_recv_window_ok(v);
        return v.is_string() && input_contracts::validate(v, positive_decimal_node(), spec.name).has_value();
    }
    if (kind == "bool") return v.is_bool();
    if (kind == "array") {
        const json::Array* a = v.if_array();
        if (!a || a->empty()) return false;
        for (const auto& e : *a)
            if (!e.is_string() || e.as_string().empty()) return false;
        return true;
    }
    return false;
}

const Field* spec_of(std::span<const Field> list, std::string_view name) {
    for (const auto& s : list)
        if (s.name == name) return &s;
    return nullptr;
}

Status order_type_rules(Market market, std::string_view method, const json::Object& p) {
    auto type = string_of(p, "type");
    if (!type) return refuse("type is required");
    const bool sor = method.starts_with("sor.");
    bool allowed = *type == "LIMIT" || *type == "MARKET";
    if (market == Market::Spot && !sor)
        allowed = allowed || *type == "STOP_LOSS" || *type == "STOP_LOSS_LIMIT" || *type == "TAKE_PROFIT" ||
                  *type == "TAKE_PROFIT_LIMIT" || *type == "LIMIT_MAKER";
    if (!allowed) {
        if (market == Market::Spot) return refuse("unsupported order type");
        if (market == Market::Futures) return refuse("unsupported order type; USD-M conditional orders use algoOrder.place");
        return refuse(
            "unsupported order type; COIN-M conditional orders use place_coin_futures_algo_order (REST "
            "/dapi/v1/algoOrder) after migration");
    }
    VORN_TRY_VOID(any(p, {"quantity", "quoteOrderQty"}));
    if (p.contains("quoteOrderQty") && *type != "MARKET") return refuse("quoteOrderQty is only valid for MARKET orders");
    if (*type == "LIMIT") {
        VORN_TRY_VOID(any(p, {"price", "priceMatch", "pegPriceType"}));
        VORN_TRY_VOID(any(p, {"timeInForce"}));
    } else if (*type == "LIMIT_MAKER") {
        VORN_TRY_VOID(any(p, {"price", "priceMatch", "pegPriceType"}));
    } else if (*type == "STOP_LOSS" || *type == "TAKE_PROFIT") {
        VORN_TRY_VOID(any(p, {"stopPrice", "trailingDelta"}));
    } else if (*type == "STOP_LOSS_LIMIT" || *type == "TAKE_PROFIT_LIMIT") {
        VORN_TRY_VOID(any(p, {"price", "priceMatch", "pegPriceType"}));
        VORN_TRY_VOID(any(p, {"timeInForce"}));
        VORN_TRY_VOID(any(p, {"stopPrice", "trailingDelta"}));
    }
    if (p.contains("icebergQty") && !string_equals(p, "timeInForce", "GTC") && *type != "LIMIT_MAKER")
        return refuse("iceberg orders require GTC");
    if (p.contains("pegOffsetValue") != p.contains("pegOffsetType"))
        return refuse("pegOffsetValue and pegOffsetType must be supplied together");
    return {};
}

Status algo_order_rules(const json::Object& p) {
    VORN_TRY_VOID(enum_value(p, "algoType", {"CONDITIONAL"}));
    VORN_TRY_VOID(enum_value(p, "type", {"STOP", "TAKE_PROFIT", "STOP_MARKET", "TAKE_PROFIT_MARKET", "TRAILING_STOP_MARKET"}));
    std::string_view type = string_of(p, "type").value_or("");
    if (string_equals(p, "closePosition", "true")) {
        if ((type != "STOP_MARKET" && type != "TAKE_PROFIT_MARKET") || p.contains("quantity") || p.contains("reduceOnly"))
            return refuse("closePosition requires STOP_MARKET/TAKE_PROFIT_MARKET without quantity/reduceOnly");
    } else {
        VORN_TRY_VOID(any(p, {"quantity"}));
        if (type == "TRAILING_STOP_MARKET") {
            VORN_TRY_VOID(any(p, {"callbackRate"}));
            auto rate = string_of(p, "callbackRate");
            if (!rate || input_contracts::decimal_order(*rate, "0.1") == std::strong_ordering::less ||
                input_contracts::decimal_order(*rate, "10") == std::strong_ordering::greater)
                return refuse("callbackRate must be 0.1..=10");
            return {};
        }
    }
    VORN_TRY_VOID(any(p, {"triggerPrice"}));
    if (type == "STOP" || type == "TAKE_PROFIT") VORN_TRY_VOID(any(p, {"price", "priceMatch"}));
    return {};
}

}  // namespace

Status enum_value(const json::Object& params, std::string_view name, std::initializer_list<std::string_view> allowed) {
    const json::Value* v = find(params, name);
    if (!v) return {};
    if (v->is_string())
        for (auto a : allowed)
            if (v->as_string() == a) return {};
    return refuse(concat("invalid ", name));
}

Status any(const json::Object& params, std::initializer_list<std::string_view> names) {
    for (auto n : names)
        if (params.contains(n)) return {};
    return refuse(concat("one of ", join(names), " is required"));
}

Status exclusive(const json::Object& params, std::string_view a, std::string_view b) {
    if (params.contains(a) && params.contains(b)) return refuse(concat(join({a, b}), " are mutually exclusive"));
    return {};
}

Status validate(Market market, std::string_view method, const json::Object& p, std::span<const Field> list) {
    for (const auto& spec : list)
        if (spec.required && !p.contains(spec.name)) return refuse(concat(spec.name, " is required"));

    for (std::size_t i = 0; i < p.size(); ++i) {
        const std::string& name = p.key(i);
        const json::Value& value = p.value(i);
        if (name == "returnRateLimits") {
            if (!value.is_bool()) return refuse("returnRateLimits must be boolean");
            continue;
        }
        const Field* spec = spec_of(list, name);
        if (!spec) return refuse(concat("unsupported parameter ", name));
        if (!kind_ok(*spec, value))
            return refuse(concat("invalid JSON type or value for ", name,
                                 "; decimal amounts must be positive strings and integers must be JSON numbers"));
    }

    if (market != Market::Spot) {
        if (const json::Value* rw = find(p, "recvWindow")) {
            auto n = whole_number(*rw);
            if (n && (*n < 1 || *n > 60000)) return refuse("recvWindow must be 1..=60000");
        }
    }

    VORN_TRY_VOID(exclusive(p, "symbol", "symbols"));
    VORN_TRY_VOID(exclusive(p, "price", "priceMatch"));
    VORN_TRY_VOID(exclusive(p, "quantity", "quoteOrderQty"));

    VORN_TRY_VOID(enum_value(p, "side", {"BUY", "SELL"}));
    VORN_TRY_VOID(enum_value(p, "workingSide", {"BUY", "SELL"}));
    VORN_TRY_VOID(enum_value(p, "pendingSide", {"BUY", "SELL"}));
    VORN_TRY_VOID(enum_value(p, "positionSide", {"BOTH", "LONG", "SHORT"}));
    VORN_TRY_VOID(enum_value(p, "cancelReplaceMode", {"STOP_ON_FAILURE", "ALLOW_FAILURE"}));
    if (method == "algoOrder.place") VORN_TRY_VOID(enum_value(p, "workingType", {"MARK_PRICE", "CONTRACT_PRICE"}));
    else VORN_TRY_VOID(enum_value(p, "workingType", {"LIMIT", "LIMIT_MAKER"}));
    VORN_TRY_VOID(enum_value(p, "reduceOnly", {"true", "false"}));
    VORN_TRY_VOID(enum_value(p, "closePosition", {"true", "false"}));
    VORN_TRY_VOID(enum_value(p, "priceProtect", {"TRUE", "FALSE"}));

    if (method == "order.status" || method == "order.cancel" || method == "order.modify" ||
        method == "order.amend.keepPriority") {
        VORN_TRY_VOID(any(p, {"orderId", "origClientOrderId"}));
        if (method == "order.modify") VORN_TRY_VOID(any(p, {"price", "priceMatch"}));
    } else if (method == "order.cancelReplace") {
        VORN_TRY_VOID(any(p, {"cancelOrderId", "cancelOrigClientOrderId"}));
        VORN_TRY_VOID(order_type_rules(market, method, p));
    } else if (method == "order.place" || method == "order.test" || method == "sor.order.place" ||
               method == "sor.order.test") {
        VORN_TRY_VOID(order_type_rules(market, method, p));
    } else if (method == "orderList.status" || method == "orderList.cancel") {
        VORN_TRY_VOID(any(p, {"orderListId", "listClientOrderId", "origClientOrderId"}));
    } else if (method == "algoOrder.cancel") {
        VORN_TRY_VOID(any(p, {"algoId", "clientAlgoId"}));
    } else if (method == "algoOrder.place") {
        VORN_TRY_VOID(algo_order_rules(p));
    }

    if (auto side = string_of(p, "positionSide"); side && *side != "BOTH" && p.contains("reduceOnly"))
        return refuse("reduceOnly cannot be sent in hedge mode");
    if (string_equals(p, "timeInForce", "GTD")) VORN_TRY_VOID(any(p, {"goodTillDate"}));
    if (const json::Value *s = find(p, "startTime"), *e = find(p, "endTime"); s && e) {
        auto a = whole_number(*s), b = whole_number(*e);
        if (a && b && *a > *b) return refuse("startTime cannot exceed endTime");
    }
    constexpr std::string_view kListPrefix = "orderList.place.";
    if (method.starts_with(kListPrefix)) {
        Params pairs;
        pairs.reserve(p.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
            const json::Value& v = p.value(i);
            pairs.emplace_back(p.key(i), v.is_string() ? v.as_string() : v.dump());
        }
        VORN_TRY_VOID(order_lists::validate(concat("/api/v3/orderList/", method.substr(kListPrefix.size())), pairs));
    }
    return {};
}

}  // namespace vorn::exchanges::binance::websocket::api_validation
