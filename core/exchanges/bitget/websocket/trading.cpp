#include "exchanges/bitget/websocket/trading.hpp"

#include <cmath>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bitget::websocket::trading {

namespace {

constexpr std::string_view kUtaPlace[] = {
    "symbol",       "orderType",   "qty",         "price",        "side",         "posSide",
    "timeInForce",  "reduceOnly",  "clientOid",   "stpMode",      "tpTriggerBy",  "slTriggerBy",
    "takeprofit",   "stoploss",    "tpOrderType", "slOrderType",  "tpLimitPrice", "slLimitPrice",
    "marginMode",   "autoBorrow",  "pxAmendType", "receiveWindow"};
constexpr std::string_view kUtaModify[] = {"orderId", "clientOid", "requestId", "qty",
                                           "price",   "autoCancel", "symbol",   "pxAmendType"};
constexpr std::string_view kCancel[] = {"orderId", "clientOid"};
constexpr std::string_view kClassicSpot[] = {"orderType", "side", "size", "force", "price", "clientOid", "stpMode"};
constexpr std::string_view kClassicFutures[] = {"orderType",  "side",       "size",      "force",
                                                "price",      "clientOid",  "stpMode",   "marginCoin",
                                                "marginMode", "tradeSide",  "reduceOnly", "presetStopSurplusPrice",
                                                "presetStopLossPrice"};
constexpr std::string_view kPositive[] = {"qty",          "size",         "price",
                                          "takeprofit",   "stoploss",     "tpLimitPrice",
                                          "slLimitPrice", "presetStopSurplusPrice", "presetStopLossPrice"};
constexpr std::string_view kCategories[] = {"spot", "margin", "usdt-futures", "coin-futures", "usdc-futures"};
constexpr std::string_view kTopics[] = {"place-order",  "batch-place",  "modify-order",
                                        "batch-modify", "cancel-order", "batch-cancel"};
constexpr std::string_view kClassicInstTypes[] = {"SPOT", "USDT-FUTURES", "COIN-FUTURES", "USDC-FUTURES"};

VornError refused(std::string_view inner) { return VornError::message(concat("Bitget WebSocket: ", inner)); }

template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view value) noexcept {
    for (auto v : list) {
        if (v == value) return true;
    }
    return false;
}

bool in(std::span<const std::string_view> list, std::string_view value) noexcept {
    for (auto v : list) {
        if (v == value) return true;
    }
    return false;
}

// ASCII letters, digits and "-./:_", within `max` bytes, not blank.
bool identifier(std::string_view text, std::size_t max) {
    if (text.size() > max || text::blank(text)) return false;
    for (unsigned char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

const std::string* text_member(const json::Object& order, std::string_view name) {
    const json::Value* v = order.find(name);
    return v ? v->if_string() : nullptr;
}

Status check_choice(const json::Object& order, std::string_view name, std::initializer_list<std::string_view> allowed) {
    return choice(order, name, std::span(allowed.begin(), allowed.size()));
}

// When the order type or limit price of a side is given, its trigger is; a
// limit order type needs its limit price.
Status tp_sl_group(const json::Object& order, std::string_view order_type, std::string_view limit_price,
                   std::string_view trigger) {
    if ((order.contains(order_type) || order.contains(limit_price)) && !order.contains(trigger)) {
        return fail(refused(fill("{} must be a non-empty string", trigger)));
    }
    const std::string* type = text_member(order, order_type);
    if (type && *type == "limit" && !order.contains(limit_price)) {
        return fail(refused(fill("{} must be a non-empty string", limit_price)));
    }
    return {};
}

}  // namespace

Status choice(const json::Object& order, std::string_view name, std::span<const std::string_view> allowed) {
    const json::Value* v = order.find(name);
    if (!v) return {};
    const std::string* text = v->if_string();
    if (!text || text->empty() || !in(allowed, *text)) return fail(refused(fill("invalid {}", name)));
    return {};
}

Status order_id(const json::Object& order) {
    if (order.contains("orderId") || order.contains("clientOid")) return {};
    return fail(refused("orderId or clientOid is required"));
}

Result<std::string_view> required(const json::Object& order, std::string_view name) {
    const std::string* text = text_member(order, name);
    if (!text || text::blank(*text)) return fail(refused(fill("{} must be a non-empty string", name)));
    return std::string_view(*text);
}

Status fields(const json::Object& order, std::span<const std::string_view> table) {
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string& name = order.key(i);
        const json::Value& value = order.value(i);
        if (!in(table, name)) return fail(refused(fill("unsupported field {}", name)));
        if (name == "requestId") {
            const auto n = value.is_number() ? value.as_u64() : std::nullopt;
            if (!n || *n >= 1'000'000'000'000'000'000ULL) {
                return fail(refused("requestId must be an integer of at most 18 digits"));
            }
            continue;
        }
        const std::string* text = value.if_string();
        if (!text || text::blank(*text)) return fail(refused(fill("{} must be a non-empty string", name)));
    }
    if (const std::string* client_oid = text_member(order, "clientOid"); client_oid && !identifier(*client_oid, 32)) {
        return fail(refused("invalid request or client order identifier"));
    }
    for (std::string_view name : kPositive) {
        const std::string* text = text_member(order, name);
        if (!text) continue;
        const auto n = exchange::parse_f64(*text);
        if (!n || !std::isfinite(*n) || *n <= 0) return fail(refused(fill("{} must be a positive decimal string", name)));
    }
    VORN_TRY_VOID(check_choice(order, "side", {"buy", "sell"}));
    VORN_TRY_VOID(check_choice(order, "orderType", {"limit", "market"}));
    VORN_TRY_VOID(check_choice(order, "posSide", {"long", "short"}));
    VORN_TRY_VOID(check_choice(order, "tradeSide", {"open", "close"}));
    VORN_TRY_VOID(check_choice(order, "stpMode", {"none", "cancel_taker", "cancel_maker", "cancel_both"}));
    VORN_TRY_VOID(check_choice(order, "marginMode", {"crossed", "isolated"}));
    VORN_TRY_VOID(check_choice(order, "reduceOnly", {"YES", "NO", "yes", "no"}));
    for (std::string_view name : {"autoCancel", "autoBorrow", "pxAmendType"}) {
        VORN_TRY_VOID(check_choice(order, name, {"yes", "no"}));
    }
    for (std::string_view name : {"force", "timeInForce"}) {
        VORN_TRY_VOID(check_choice(order, name, {"gtc", "ioc", "fok", "post_only"}));
    }
    for (std::string_view name : {"tpTriggerBy", "slTriggerBy"}) VORN_TRY_VOID(check_choice(order, name, {"market", "mark"}));
    VORN_TRY_VOID(check_choice(order, "tpOrderType", {"limit", "market"}));
    VORN_TRY_VOID(tp_sl_group(order, "tpOrderType", "tpLimitPrice", "takeprofit"));
    VORN_TRY_VOID(check_choice(order, "slOrderType", {"limit", "market"}));
    return tp_sl_group(order, "slOrderType", "slLimitPrice", "stoploss");
}

Result<json::Value> uta(std::string_view id, std::string_view topic, std::optional<std::string_view> category,
                        const json::Value& args, std::optional<std::uint64_t> request_time) {
    if (!identifier(id, 40)) return fail(refused("invalid request or client order identifier"));
    if (category && !listed(kCategories, *category)) return fail(refused("invalid lowercase category"));
    if (!listed(kTopics, topic)) return fail(refused("unsupported trading topic"));
    const json::Array* orders = args.if_array();
    if (!orders) return fail(refused("args must be an array"));
    const bool batch = topic.starts_with("batch-");
    const std::size_t n = orders->size();
    if (n == 0 || (!batch && n != 1) || ((topic == "batch-place" || topic == "batch-cancel") && n > 20)) {
        return fail(refused("invalid number of trading arguments"));
    }
    const bool place = topic == "place-order" || topic == "batch-place";
    const bool modify = topic == "modify-order" || topic == "batch-modify";
    if (place && !category) return fail(refused("category is required for placing orders"));
    if (topic == "batch-cancel" && category) return fail(refused("batch-cancel does not accept category"));
    if (topic != "place-order" && request_time) return fail(refused("requestTime is only supported for place-order"));

    std::optional<bool> by_order_id;  // batch-cancel: the one identifier type of the batch
    for (const json::Value& item : *orders) {
        const json::Object* order = item.if_object();
        if (!order) return fail(refused("each argument must be an object"));
        if (place) {
            VORN_TRY_VOID(fields(*order, kUtaPlace));
            for (std::string_view name : {"symbol", "orderType", "qty", "side"}) VORN_TRY_VOID(required(*order, name));
            const std::string* type = text_member(*order, "orderType");
            if (type && *type == "limit") VORN_TRY_VOID(required(*order, "price"));
            if (topic == "batch-place") {
                for (std::string_view name : {"reduceOnly", "marginMode", "autoBorrow", "receiveWindow"}) {
                    if (order->contains(name)) return fail(refused("unsupported batch-place field"));
                }
            }
            if (order->contains("receiveWindow")) {
                const std::string* window = text_member(*order, "receiveWindow");
                bool ok = request_time && window && !window->empty();
                for (char c : window ? std::string_view(*window) : std::string_view()) ok = ok && c >= '0' && c <= '9';
                if (ok) {
                    const auto value = exchange::parse_u64(*window);
                    ok = value && *value >= 10 && *value <= 60000;
                }
                if (!ok) {
                    return fail(refused("receiveWindow requires requestTime and a value between 10 and 60000"));
                }
            }
            continue;
        }
        VORN_TRY_VOID(fields(*order, modify ? std::span<const std::string_view>(kUtaModify)
                                            : std::span<const std::string_view>(kCancel)));
        VORN_TRY_VOID(order_id(*order));
        if (modify) {
            if (category == "coin-futures") return fail(refused("COIN-M does not support order modification"));
            if (!order->contains("qty") && !order->contains("price")) {
                return fail(refused("modification requires qty or price"));
            }
        }
        if (topic == "batch-cancel") {
            const bool this_by_id = order->contains("orderId");
            if (order->size() != 1 || (by_order_id && *by_order_id != this_by_id)) {
                return fail(refused("batch-cancel must use only one identifier type throughout"));
            }
            by_order_id = this_by_id;
        }
    }

    json::Object message;
    message.push_back("op", json::Value("trade"));
    message.push_back("id", json::Value(id));
    message.push_back("topic", json::Value(topic));
    message.push_back("args", args);
    if (category) message.push_back("category", json::Value(*category));
    if (request_time) message.push_back("requestTime", json::Value(std::to_string(*request_time)));
    return json::Value(std::move(message));
}

Result<json::Value> classic(std::string_view id, std::string_view inst_type, std::string_view inst_id,
                            std::string_view channel, const json::Value& params) {
    if (!identifier(id, 40)) return fail(refused("invalid request or client order identifier"));
    if (!listed(kClassicInstTypes, inst_type) || text::blank(inst_id)) {
        return fail(refused("invalid instrument type or symbol"));
    }
    const json::Object* order = params.if_object();
    if (!order) return fail(refused("params must be an object"));
    if (channel != "place-order" && channel != "cancel-order") return fail(refused("unsupported classic trading channel"));
    if (channel == "cancel-order") {
        VORN_TRY_VOID(fields(*order, kCancel));
        VORN_TRY_VOID(order_id(*order));
    } else {
        const bool spot = inst_type == "SPOT";
        VORN_TRY_VOID(fields(*order, spot ? std::span<const std::string_view>(kClassicSpot)
                                          : std::span<const std::string_view>(kClassicFutures)));
        for (std::string_view name : {"orderType", "side", "size", "force"}) VORN_TRY_VOID(required(*order, name));
        const std::string* type = text_member(*order, "orderType");
        if (type && *type == "limit") VORN_TRY_VOID(required(*order, "price"));
        if (!spot) {
            VORN_TRY_VOID(required(*order, "marginCoin"));
            VORN_TRY_VOID(required(*order, "marginMode"));
        }
    }
    json::Object arg;
    arg.push_back("id", json::Value(id));
    arg.push_back("instType", json::Value(inst_type));
    arg.push_back("instId", json::Value(inst_id));
    arg.push_back("channel", json::Value(channel));
    arg.push_back("params", params);
    json::Array args;
    args.push_back(json::Value(std::move(arg)));
    json::Object message;
    message.push_back("op", json::Value("trade"));
    message.push_back("args", json::Value(std::move(args)));
    return json::Value(std::move(message));
}

}  // namespace vorn::exchanges::bitget::websocket::trading
