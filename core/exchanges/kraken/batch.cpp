// Batch orders: AddOrderBatch and CancelOrderBatch on spot (one JSON body,
// signed with its nonce), batchorder on futures (the instructions as one
// JSON form parameter). Every order and instruction is checked before
// anything is sent.

#include "exchanges/kraken/batch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kit/numbers.hpp"
#include "exchanges/kraken/trading_controls.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kraken {

namespace trading_controls {

namespace {

using params::invalid;

bool listed(std::span<const std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool nonempty_string(const json::Value* v) { return v && v->is_string() && !v->as_string().empty(); }

constexpr std::string_view kOrderFields[] = {"type",      "ordertype", "volume",   "price",   "price2",  "displayvol",
                                             "oflags",    "leverage",  "timeinforce", "starttm", "expiretm",
                                             "userref",   "cl_ord_id", "trigger",  "stptype", "reduce_only",
                                             "close"};
constexpr std::string_view kOrderTypes[] = {"market",          "limit",           "iceberg",
                                            "stop-loss",       "take-profit",     "trailing-stop",
                                            "stop-loss-limit", "settle-position", "take-profit-limit",
                                            "trailing-stop-limit"};

constexpr std::string_view kSendFields[] = {"order",        "order_tag",   "orderType",  "symbol",
                                            "side",         "size",        "limitPrice", "stopPrice",
                                            "cliOrdId",     "triggerSignal", "reduceOnly",
                                            "trailingStopMaxDeviation", "trailingStopDeviationUnit"};
constexpr std::string_view kEditFields[] = {"order",     "order_id",  "cliOrdId",
                                            "size",      "limitPrice", "stopPrice",
                                            "trailingStopMaxDeviation", "trailingStopDeviationUnit", "qtyMode"};
constexpr std::string_view kCancelFields[] = {"order", "order_id", "cliOrdId"};
constexpr std::string_view kNumbers[] = {"size", "limitPrice", "stopPrice", "trailingStopMaxDeviation"};
constexpr std::string_view kTexts[] = {"order_tag", "orderType", "symbol",        "side",
                                       "cliOrdId",  "order_id",  "triggerSignal", "trailingStopDeviationUnit",
                                       "qtyMode"};

struct Enumeration {
    std::string_view name;
    std::span<const std::string_view> values;
};
constexpr std::string_view kSides[] = {"buy", "sell"};
constexpr std::string_view kFuturesTypes[] = {"lmt", "post", "mkt", "stp", "ioc", "fok", "take_profit", "trailing_stop"};
constexpr std::string_view kSignals[] = {"mark", "last", "index"};
constexpr std::string_view kUnits[] = {"PERCENT", "QUOTE_CURRENCY"};
constexpr std::string_view kQtyModes[] = {"ABSOLUTE", "RELATIVE"};
constexpr Enumeration kEnumerations[] = {
    {"side", kSides},
    {"orderType", kFuturesTypes},
    {"triggerSignal", kSignals},
    {"trailingStopDeviationUnit", kUnits},
    {"qtyMode", kQtyModes},
};

}  // namespace

Result<json::Array> array(const Params& params, std::string_view name) {
    VORN_TRY(text, KrakenParams(params).required(name));
    auto parsed = json::parse_raw(text);
    if (!parsed) return fail(invalid(parsed.error()));
    json::Array* items = parsed->if_array();
    if (!items) return fail(invalid("expected JSON array"));
    return std::move(*items);
}

Result<std::optional<bool>> parse_bool(const Params& params, std::string_view name) {
    auto value = KrakenParams(params).get(name);
    if (!value) return std::optional<bool>();
    if (*value == "true") return std::optional<bool>(true);
    if (*value == "false") return std::optional<bool>(false);
    return fail(invalid("expected boolean"));
}

Status validate_batch_order(const json::Value& order) {
    const json::Object* o = order.if_object();
    if (!o) return fail(invalid("batch order must be an object"));
    for (std::size_t i = 0; i < o->size(); ++i) {
        if (!listed(kOrderFields, o->key(i))) return fail(invalid("unsupported batch order field"));
    }
    const json::Value* type = o->find("ordertype");
    const json::Value* side = o->find("type");
    const json::Value* volume = o->find("volume");
    if (!nonempty_string(type) || !nonempty_string(side) || !nonempty_string(volume)) {
        return fail(invalid("ordertype, type and volume are required strings"));
    }
    if (side->as_string() != "buy" && side->as_string() != "sell") return fail(invalid("invalid order side"));
    const std::string& ordertype = type->as_string();
    if (!listed(kOrderTypes, ordertype)) return fail(invalid("unsupported ordertype"));
    auto amount = exchange::parse_f64(volume->as_string());
    if (!amount) return fail(invalid("invalid volume"));
    const json::Value* reduce_only = o->find("reduce_only");
    const bool closing = (reduce_only && reduce_only->is_bool() && reduce_only->as_bool()) ||
                         ordertype == "settle-position";
    if (!std::isfinite(*amount) || *amount < 0 || (*amount == 0 && !closing)) {
        return fail(invalid("zero volume is reserved for closing margin orders"));
    }
    if (o->contains("userref") && o->contains("cl_ord_id")) {
        return fail(invalid("userref and cl_ord_id are mutually exclusive"));
    }
    if (reduce_only && !reduce_only->is_bool()) return fail(invalid("reduce_only must be a JSON boolean"));
    if (ordertype != "market" && ordertype != "settle-position" && !nonempty_string(o->find("price"))) {
        return fail(invalid("price is required for this order type"));
    }
    if (ordertype == "iceberg") {
        const json::Value* shown = o->find("displayvol");
        std::optional<double> display;
        if (shown && shown->is_string()) {
            if (auto d = exchange::parse_f64(shown->as_string())) display = *d;
        }
        if (!display || !std::isfinite(*display) || *display <= 0 || *display * 15 < *amount || *display > *amount) {
            return fail(invalid("displayvol must be between volume/15 and volume"));
        }
    }
    if ((ordertype == "stop-loss-limit" || ordertype == "take-profit-limit" || ordertype == "trailing-stop-limit") &&
        !nonempty_string(o->find("price2"))) {
        return fail(invalid("price2 is required"));
    }
    const json::Value* tif = o->find("timeinforce");
    if (tif && tif->is_string() && tif->as_string() == "GTD" && !o->contains("expiretm")) {
        return fail(invalid("GTD requires expiretm"));
    }
    return {};
}

Status validate_futures_instruction(const json::Value& instruction) {
    const json::Object* o = instruction.if_object();
    if (!o) return fail(invalid("instruction must be an object"));
    const json::Value* kind_value = o->find("order");
    if (!kind_value || !kind_value->is_string()) return fail(invalid("order instruction is required"));
    const std::string& kind = kind_value->as_string();
    std::span<const std::string_view> allowed;
    if (kind == "send") {
        allowed = kSendFields;
    } else if (kind == "edit") {
        allowed = kEditFields;
    } else if (kind == "cancel") {
        allowed = kCancelFields;
    } else {
        return fail(invalid("order must be send, edit or cancel"));
    }
    for (std::size_t i = 0; i < o->size(); ++i) {
        if (!listed(allowed, o->key(i))) return fail(invalid("unsupported batch instruction field"));
    }
    for (auto name : kNumbers) {
        const json::Value* v = o->find(name);
        if (!v) continue;
        auto n = v->is_number() ? v->as_f64() : std::nullopt;
        if (!n || !(*n > 0)) return fail(invalid("batch price and size fields require positive JSON numbers"));
    }
    for (auto name : kTexts) {
        const json::Value* v = o->find(name);
        if (v && (!v->is_string() || text::blank(v->as_string()))) {
            return fail(invalid("batch identifiers and enums must be nonempty strings"));
        }
    }
    if (const json::Value* id = o->find("cliOrdId"); id && id->as_string().size() > 100) {
        return fail(invalid("cliOrdId exceeds 100 characters"));
    }
    if (const json::Value* r = o->find("reduceOnly"); r && !r->is_bool()) {
        return fail(invalid("reduceOnly must be a JSON boolean"));
    }
    for (const Enumeration& e : kEnumerations) {
        const json::Value* v = o->find(e.name);
        if (v && !listed(e.values, v->as_string())) return fail(invalid("unsupported batch enum"));
    }
    const auto has = [&](std::string_view name) { return o->contains(name); };
    if (kind == "send") {
        if (!has("symbol") || !has("order_tag") || !has("side") || !has("size") || !has("orderType")) {
            return fail(invalid("send instruction is missing a required field"));
        }
        const std::string& type = o->find("orderType")->as_string();
        if ((type == "lmt" || type == "ioc" || type == "fok" || type == "post") && !has("limitPrice")) {
            return fail(invalid("limit order requires limitPrice"));
        }
        if ((type == "stp" && (!has("stopPrice") || !has("limitPrice"))) || (type == "take_profit" && !has("stopPrice"))) {
            return fail(invalid("conditional batch order requires stopPrice; stp also requires limitPrice"));
        }
        if (type == "trailing_stop" && (!has("trailingStopMaxDeviation") || !has("trailingStopDeviationUnit") ||
                                        has("limitPrice") || has("stopPrice"))) {
            return fail(invalid("trailing_stop requires deviation fields and no explicit prices"));
        }
    } else {
        if (has("order_id") == has("cliOrdId")) return fail(invalid("provide exactly one of order_id and cliOrdId"));
        if (kind == "edit" && !has("size") && !has("limitPrice") && !has("stopPrice") &&
            !has("trailingStopMaxDeviation") && !has("trailingStopDeviationUnit")) {
            return fail(invalid("edit requires at least one change"));
        }
    }
    if (const json::Value* unit = o->find("trailingStopDeviationUnit"); unit && unit->as_string() == "PERCENT") {
        const json::Value* deviation = o->find("trailingStopMaxDeviation");
        auto d = deviation ? deviation->as_f64() : std::nullopt;
        if (!d || *d < 0.1 || *d > 50) return fail(invalid("trailing percentage must be 0.1..=50"));
    }
    return {};
}

}  // namespace trading_controls

namespace batch {

namespace {

using params::invalid;
using trading_controls::array;

// A non-empty text, or (where user references are allowed) an integer of
// the signed 32-bit range.
bool cancel_identifier(const json::Value& v, bool userrefs) {
    if (v.is_string()) return !v.as_string().empty();
    if (!userrefs || !v.is_number()) return false;
    auto n = v.as_i64();
    return n && *n >= std::numeric_limits<std::int32_t>::min() && *n <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

Served place_spot_batch_orders(const KrakenClient& c, const Operation& op, Params params) {
    const KrakenParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"product_symbol", "orders", "validate", "deadline", "asset_class"}));
    VORN_CO_TRY(orders, array(params, "orders"));
    if (orders.size() < 2 || orders.size() > 15) co_return fail(invalid("batch must contain 2..=15 orders"));
    for (const auto& order : orders) VORN_CO_TRY_VOID(trading_controls::validate_batch_order(order));
    VORN_CO_TRY(product, view.required("product_symbol"));
    VORN_CO_TRY(pair, c.exchange_symbol(product, kSpotPrefix));
    json::Object body;
    body.push_back("pair", json::Value(std::move(pair)));
    body.push_back("orders", json::Value(std::move(orders)));
    VORN_CO_TRY(validate, trading_controls::parse_bool(params, "validate"));
    if (validate) body.push_back("validate", json::Value(*validate));
    if (auto deadline = view.get("deadline")) body.push_back("deadline", json::Value(*deadline));
    std::optional<std::string> asset_class;
    if (auto given = view.get("asset_class")) {
        asset_class = std::string(*given);
    } else {
        VORN_CO_TRY(implied, c.spot_asset_class(product));
        asset_class = std::move(implied);
    }
    if (asset_class) {
        if (*asset_class != "tokenized_asset") co_return fail(invalid("unsupported asset_class"));
        body.push_back("asset_class", json::Value(std::move(*asset_class)));
    }
    co_return co_await c.request(HttpMethod::Post, true, std::string(op.path), {}, json::Value(std::move(body)).dump(),
                                 true);
}

Served cancel_spot_batch_orders(const KrakenClient& c, const Operation& op, Params params) {
    const KrakenParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"orders", "cl_ord_ids"}));
    json::Object body;
    std::size_t total = 0;
    for (std::string_view name : {"orders", "cl_ord_ids"}) {
        if (!view.has(name)) continue;
        VORN_CO_TRY(items, array(params, name));
        if (items.empty()) co_return fail(invalid("explicit cancellation lists must not be empty"));
        for (const auto& item : items) {
            if (!cancel_identifier(item, name == "orders")) {
                co_return fail(invalid("orders require txid strings or int32 userrefs; cl_ord_ids require strings"));
            }
        }
        total += items.size();
        body.push_back(std::string(name), json::Value(std::move(items)));
    }
    if (total < 1 || total > 50) co_return fail(invalid("batch cancellation requires 1..=50 identifiers"));
    co_return co_await c.request(HttpMethod::Post, true, std::string(op.path), {}, json::Value(std::move(body)).dump(),
                                 true);
}

Served manage_futures_batch_orders(const KrakenClient& c, const Operation& op, Params params) {
    const KrakenParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"orders", "processBefore"}));
    VORN_CO_TRY(instructions, array(params, "orders"));
    if (instructions.empty() || instructions.size() > 500) co_return fail(invalid("batch requires 1..=500 instructions"));
    for (auto& instruction : instructions) {
        json::Object* o = instruction.if_object();
        if (!o) co_return fail(invalid("batch instruction must be an object"));
        if (auto product = o->erase("product_symbol")) {
            if (o->contains("symbol")) co_return fail(invalid("use symbol or product_symbol, exclusively"));
            if (!product->is_string()) co_return fail(invalid("product_symbol must be a string"));
            VORN_CO_TRY(symbol, c.exchange_symbol(product->as_string(), kFuturesPrefix));
            o->push_back("symbol", json::Value(std::move(symbol)));
        }
        VORN_CO_TRY_VOID(trading_controls::validate_futures_instruction(instruction));
    }
    json::Object document;
    document.push_back("batchOrder", json::Value(std::move(instructions)));
    Params form;
    form.emplace_back("json", json::Value(std::move(document)).dump());
    if (auto process_before = view.get("processBefore")) {
        if (process_before->empty()) co_return fail(invalid("processBefore cannot be empty"));
        form.emplace_back("processBefore", std::string(*process_before));
    }
    co_return co_await c.private_post(false, std::string(op.path), std::move(form));
}

}  // namespace batch
}  // namespace vorn::exchanges::kraken
