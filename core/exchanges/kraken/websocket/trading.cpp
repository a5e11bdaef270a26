#include "exchanges/kraken/websocket/trading.hpp"

#include <algorithm>
#include <limits>
#include <span>

#include "error/text.hpp"

namespace vorn::exchanges::kraken::websocket::trading {

namespace {

using L = std::string_view;
using Names = std::span<const L>;

VornError refuse(std::string_view text) { return VornError::message(fill("Kraken Spot WebSocket: {}", text)); }

bool listed(Names names, std::string_view name) { return std::find(names.begin(), names.end(), name) != names.end(); }

constexpr L kAddOrder[] = {"order_type",    "side",          "order_qty",   "symbol",         "limit_price",
                           "limit_price_type", "triggers",   "time_in_force", "margin",        "post_only",
                           "reduce_only",   "effective_time", "expire_time", "deadline",       "cl_ord_id",
                           "order_userref", "conditional",   "display_qty", "fee_preference", "stp_type",
                           "cash_order_qty", "validate",     "sender_sub_id"};
constexpr L kAmendOrder[] = {"order_id",    "cl_ord_id",        "order_qty",     "display_qty",
                             "limit_price", "limit_price_type", "post_only",     "trigger_price",
                             "trigger_price_type", "deadline",  "symbol"};
constexpr L kCancelOrder[] = {"order_id", "cl_ord_id", "order_userref"};
constexpr L kCancelAfter[] = {"timeout"};
constexpr L kBatchAdd[] = {"symbol", "orders", "deadline", "validate"};
constexpr L kBatchCancel[] = {"orders", "cl_ord_id"};

struct Method {
    L name;
    Names accepted;
};
constexpr Method kMethods[] = {
    {"add_order", kAddOrder},       {"amend_order", kAmendOrder}, {"cancel_order", kCancelOrder},
    {"cancel_all", {}},             {"cancel_after", kCancelAfter}, {"batch_add", kBatchAdd},
    {"batch_cancel", kBatchCancel},
};

constexpr L kOrderTypes[] = {"limit",           "market",       "iceberg",       "stop-loss",           "stop-loss-limit",
                             "take-profit",     "take-profit-limit", "trailing-stop", "trailing-stop-limit",
                             "settle-position"};
constexpr L kConditionalTypes[] = {"limit",       "stop-loss",         "stop-loss-limit",    "take-profit",
                                   "take-profit-limit", "trailing-stop", "trailing-stop-limit"};
constexpr L kLimitTypes[] = {"limit", "iceberg", "stop-loss-limit", "take-profit-limit", "trailing-stop-limit"};
constexpr L kTriggeredTypes[] = {"stop-loss",     "stop-loss-limit", "take-profit",
                                 "take-profit-limit", "trailing-stop", "trailing-stop-limit"};
constexpr L kTriggerNames[] = {"reference", "price", "price_type"};
constexpr L kConditionalNames[] = {"order_type", "limit_price", "limit_price_type", "trigger_price",
                                   "trigger_price_type"};
constexpr L kTimeInForce[] = {"gtc", "gtd", "ioc", "fok"};
constexpr L kFeePreference[] = {"base", "quote"};
constexpr L kStpType[] = {"cancel_newest", "cancel_oldest", "cancel_both"};
constexpr L kPriceTypes[] = {"static", "pct", "quote"};
constexpr L kReferences[] = {"last", "index"};

struct Enumeration {
    L name;
    Names values;
};
constexpr Enumeration kEnumerations[] = {
    {"time_in_force", kTimeInForce},   {"fee_preference", kFeePreference},     {"stp_type", kStpType},
    {"limit_price_type", kPriceTypes}, {"trigger_price_type", kPriceTypes},
};

std::optional<double> number(const json::Value* v) { return v && v->is_number() ? v->as_f64() : std::nullopt; }

bool int32(const json::Value& v) {
    auto n = v.is_number() ? v.as_i64() : std::nullopt;
    return n && *n >= std::numeric_limits<std::int32_t>::min() && *n <= std::numeric_limits<std::int32_t>::max();
}

bool is_true(const json::Value* v) { return v && v->is_bool() && v->as_bool(); }

std::string_view string_of(const json::Value* v) { return v && v->is_string() ? std::string_view(v->as_string()) : ""; }

Status names_in(const json::Object& o, Names accepted) {
    for (std::size_t i = 0; i < o.size(); ++i) {
        if (!listed(accepted, o.key(i))) return fail(refuse("unsupported or deprecated trading parameter"));
    }
    return {};
}

Status enum_field(const json::Object& o, std::string_view name, Names values) {
    const json::Value* v = o.find(name);
    if (v && (!v->is_string() || !listed(values, v->as_string()))) return fail(refuse(fill("unsupported {}", name)));
    return {};
}

Result<std::string_view> text(const json::Object& o, std::string_view name) {
    const json::Value* v = o.find(name);
    if (!v || !v->is_string() || v->as_string().empty()) return fail(refuse(fill("{} is required", name)));
    return std::string_view(v->as_string());
}

Status exactly_one(const json::Object& o, std::initializer_list<L> names) {
    std::size_t present = 0;
    std::string joined;
    for (auto n : names) {
        present += o.contains(n);
        if (!joined.empty()) joined += ", ";
        joined += n;
    }
    if (present != 1) return fail(refuse(fill("provide exactly one of {}", joined)));
    return {};
}

Status validate_scalars(const json::Object& o) {
    for (L name : {"order_qty", "cash_order_qty", "display_qty"}) {
        if (!o.contains(name)) continue;
        auto n = number(o.find(name));
        if (!n || !(*n > 0)) return fail(refuse("quantity must be a positive JSON number"));
    }
    for (L name : {"limit_price", "trigger_price"}) {
        if (o.contains(name) && !number(o.find(name))) return fail(refuse("price must be a JSON number"));
    }
    for (L name : {"margin", "post_only", "reduce_only", "validate"}) {
        if (const json::Value* v = o.find(name); v && !v->is_bool()) {
            return fail(refuse("boolean fields require JSON booleans"));
        }
    }
    for (std::size_t i = 0; i < o.size(); ++i) {
        const std::string* s = o.value(i).if_string();
        if (s && s->empty()) return fail(refuse(fill("{} cannot be empty", o.key(i))));
    }
    if (const json::Value* ref = o.find("order_userref"); ref && !ref->is_array() && !int32(*ref)) {
        return fail(refuse("order_userref must be int32"));
    }
    for (const auto& e : kEnumerations) VORN_TRY_VOID(enum_field(o, e.name, e.values));
    return {};
}

Status validate_triggers(const json::Object& order, std::string_view type) {
    const json::Value* triggers = order.find("triggers");
    if (!listed(kTriggeredTypes, type)) {
        if (triggers) return fail(refuse("triggers require a triggered order type"));
        return {};
    }
    const json::Object* t = triggers ? triggers->if_object() : nullptr;
    if (!t) return fail(refuse("triggered orders require triggers"));
    VORN_TRY_VOID(names_in(*t, kTriggerNames));
    auto price = number(t->find("price"));
    if (!price) return fail(refuse("trigger price must be a JSON number"));
    VORN_TRY_VOID(enum_field(*t, "reference", kReferences));
    VORN_TRY_VOID(enum_field(*t, "price_type", kPriceTypes));
    const json::Value* price_type = t->find("price_type");
    if ((!price_type || string_of(price_type) == "static") && !(*price > 0)) {
        return fail(refuse("static trigger price must be positive"));
    }
    return {};
}

Status validate_order(const json::Object& order, bool top) {
    VORN_TRY_VOID(validate_scalars(order));
    VORN_TRY(type, text(order, "order_type"));
    if (!listed(kOrderTypes, type)) return fail(refuse("unsupported order_type"));
    VORN_TRY(side, text(order, "side"));
    if (side != "buy" && side != "sell") return fail(refuse("side must be buy or sell"));
    if (top) VORN_TRY_VOID(text(order, "symbol"));
    VORN_TRY_VOID(exactly_one(order, {"order_qty", "cash_order_qty"}));
    if (order.contains("cash_order_qty") && (type != "market" || side != "buy" || is_true(order.find("margin")))) {
        return fail(refuse("cash_order_qty requires a buy market order without margin"));
    }
    if (listed(kLimitTypes, type) && !order.contains("limit_price")) return fail(refuse("limit_price is required"));
    if (type != "trailing-stop-limit") {
        if (auto price = number(order.find("limit_price")); price && !(*price > 0)) {
            return fail(refuse("limit_price must be positive for non-trailing orders"));
        }
    }
    if (type == "iceberg") {
        auto shown = number(order.find("display_qty"));
        if (!shown) return fail(refuse("iceberg requires display_qty"));
        auto quantity = number(order.find("order_qty"));
        if (!quantity) return fail(refuse("iceberg requires order_qty"));
        if (*shown > *quantity || *shown * 15 < *quantity) {
            return fail(refuse("display_qty must be between order_qty/15 and order_qty"));
        }
    }
    VORN_TRY_VOID(validate_triggers(order, type));
    const std::string_view tif = string_of(order.find("time_in_force"));
    if (is_true(order.find("post_only")) && (tif == "ioc" || tif == "fok")) {
        return fail(refuse("post_only is incompatible with ioc/fok"));
    }
    if (tif == "gtd") VORN_TRY_VOID(text(order, "expire_time"));
    if (order.contains("cl_ord_id") && order.contains("order_userref")) {
        return fail(refuse("cl_ord_id and order_userref are mutually exclusive"));
    }
    if (const json::Value* conditional = order.find("conditional")) {
        const json::Object* c = conditional->if_object();
        if (!c) return fail(refuse("conditional must be an object"));
        VORN_TRY_VOID(names_in(*c, kConditionalNames));
        VORN_TRY_VOID(validate_scalars(*c));
        if (const json::Value* t = c->find("order_type"); t && (!t->is_string() || !listed(kConditionalTypes, t->as_string()))) {
            return fail(refuse("unsupported order_type"));
        }
    }
    return {};
}

// The identifier lists of a cancellation; the number of identifiers in all.
Result<std::size_t> identifier_lists(const json::Object& o, std::initializer_list<L> names) {
    std::size_t total = 0;
    for (L name : names) {
        const json::Value* v = o.find(name);
        if (!v) continue;
        const json::Array* items = v->if_array();
        if (!items || items->empty()) return fail(refuse("cancel identifiers must be nonempty arrays"));
        for (const auto& item : *items) {
            const bool ok = name == "order_userref" ? int32(item) : item.is_string() && !item.as_string().empty();
            if (!ok) return fail(refuse("invalid cancel identifier type"));
        }
        total += items->size();
    }
    return total;
}

}  // namespace

Status validate(std::string_view method, const json::Value& params) {
    const json::Object* o = params.if_object();
    if (!o) return fail(refuse("params must be a JSON object"));
    const Method* m = nullptr;
    for (const auto& candidate : kMethods) {
        if (candidate.name == method) m = &candidate;
    }
    if (!m) return fail(refuse("unsupported trading method"));
    VORN_TRY_VOID(names_in(*o, m->accepted));
    VORN_TRY_VOID(validate_scalars(*o));

    if (method == "add_order") return validate_order(*o, true);
    if (method == "batch_add") {
        VORN_TRY_VOID(text(*o, "symbol"));
        const json::Array* orders = o->find("orders") ? o->find("orders")->if_array() : nullptr;
        if (!orders || orders->size() < 2 || orders->size() > 15) return fail(refuse("batch_add requires 2..=15 orders"));
        for (const auto& item : *orders) {
            const json::Object* order = item.if_object();
            if (!order) return fail(refuse("batch order must be an object"));
            VORN_TRY_VOID(names_in(*order, kAddOrder));
            if (order->contains("symbol") || order->contains("deadline") || order->contains("validate")) {
                return fail(refuse("batch order cannot override batch-level parameters"));
            }
            VORN_TRY_VOID(validate_order(*order, false));
        }
        return {};
    }
    if (method == "amend_order") {
        VORN_TRY_VOID(exactly_one(*o, {"order_id", "cl_ord_id"}));
        if (o->contains("order_id")) VORN_TRY_VOID(text(*o, "order_id"));
        if (o->contains("cl_ord_id")) VORN_TRY_VOID(text(*o, "cl_ord_id"));
        if (!o->contains("order_qty") && !o->contains("display_qty") && !o->contains("limit_price") &&
            !o->contains("trigger_price")) {
            return fail(refuse("amend requires a quantity or price change"));
        }
        return {};
    }
    if (method == "cancel_order") {
        VORN_TRY(total, identifier_lists(*o, {"order_id", "cl_ord_id", "order_userref"}));
        if (total < 1) return fail(refuse("cancel list is empty or exceeds batch limit 50"));
        return exactly_one(*o, {"order_id", "cl_ord_id", "order_userref"});
    }
    if (method == "batch_cancel") {
        VORN_TRY(total, identifier_lists(*o, {"orders", "cl_ord_id"}));
        if (total < 1 || total > 50) return fail(refuse("cancel list is empty or exceeds batch limit 50"));
        return {};
    }
    if (method == "cancel_after") {
        const json::Value* timeout = o->find("timeout");
        auto seconds = timeout && timeout->is_number() ? timeout->as_i64() : std::nullopt;
        if (!seconds || *seconds < 0 || *seconds > 86399) return fail(refuse("timeout must be an integer from 0 to 86399"));
    }
    return {};
}

}  // namespace vorn::exchanges::kraken::websocket::trading
