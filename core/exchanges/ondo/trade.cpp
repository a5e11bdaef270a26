// The trading family: perpetual orders (place, batch place, cancel, batch
// cancel, look up, list, fills, CSV exports), stop orders and TWAP orders.
// Every request is signed; the checks of each operation run before anything
// is sent.

#include "error/text.hpp"
#include "exchanges/ondo/client.hpp"
#include "exchanges/ondo/trade.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::ondo {

namespace {

using Op = boost::asio::awaitable<Result<ValidatedResponse>>;

constexpr std::size_t kMaxBatchOrders = 20;

// The thirteen fields an order may carry.
const std::vector<std::string_view>& order_fields() {
    static const std::vector<std::string_view> fields{
        "market",     "side",     "price",      "size",     "quoteSize", "clientOrderId", "type",
        "timeInForce", "postOnly", "reduceOnly", "takeProfit", "stopLoss", "builderCode"};
    return fields;
}

bool nonblank_text(const json::Value* v) { return v && v->is_string() && !text::blank(v->as_string()); }

Status nonempty_string(const json::Object& order, std::string_view name) {
    const json::Value* v = order.find(name);
    if (v && !nonblank_text(v)) return fail_message(fill("Ondo order field {} must be a nonempty string", name));
    return {};
}

// An order id placed into a path: "{base}/{id}" and "{base}/{id}{suffix}".
Result<std::string> id_path(const OndoParams& view, std::string_view base, std::string_view suffix = {}) {
    VORN_TRY_VOID(view.ensure_allowed({"orderID"}));
    VORN_TRY(id, view.path_segment("orderID"));
    return concat(params::path_with_id(base, id), suffix);
}

template <const char* Base, const char* Suffix, bool Delete>
Op by_id(const OndoClient& client, Params params) {
    VORN_CO_TRY(path, id_path(OndoParams(params), Base, Suffix));
    if constexpr (Delete) {
        co_return co_await client.private_delete(std::move(path), {});
    } else {
        co_return co_await client.private_get(std::move(path), {});
    }
}

constexpr char kNone[] = "";
constexpr char kFills[] = "/fills";
constexpr char kOrders[] = "/v1/perps/orders";
constexpr char kTwapOrder[] = "/v1/perps/twap/order";

Op get_orders(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"limit", "cursor", "market", "status", "startTime", "endTime"}));
    VORN_CO_TRY_VOID(market::validate_pagination_and_time(view));
    Params query = view.only({"limit", "cursor", "market", "status", "startTime", "endTime"});
    co_return co_await client.private_get(std::string(kOrders), std::move(query));
}

Op get_open_orders(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"market"}));
    Params query = view.only({"market"});
    query.emplace_back("status", "open");
    co_return co_await client.private_get(std::string(kOrders), std::move(query));
}

Op cancel_all_orders(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"market"}));
    Params query = view.only({"market"});
    co_return co_await client.private_delete(std::string(kOrders), std::move(query));
}

Op place_order(const OndoClient& client, Params params) {
    VORN_CO_TRY(body, order_body(OndoParams(params)));
    co_return co_await client.private_post(std::string(kOrders), std::move(body));
}

Op place_batch_orders(const OndoClient& client, Params params) {
    VORN_CO_TRY(body, OndoParams(params).body({"orders"}, {"orders"}, {}, {}, {"orders"}));
    const json::Value* orders = body.get("orders");
    if (!orders || !orders->is_array()) co_return fail_message("Ondo orders must be a JSON array");
    const json::Array& items = orders->as_array();
    if (items.empty() || items.size() > kMaxBatchOrders) {
        co_return fail_message("Ondo batch orders must contain between 1 and 20 orders");
    }
    for (const auto& item : items) VORN_CO_TRY_VOID(trade::validate_order_value(item));
    co_return co_await client.private_post(std::string("/v1/perps/orders/batch"), std::move(body));
}

Op batch_cancel_orders(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"orderIDs"}));
    VORN_CO_TRY_VOID(view.ensure_required({"orderIDs"}));
    Params query = view.only({"orderIDs"});
    co_return co_await client.private_delete(std::string("/v1/perps/orders/batch"), std::move(query));
}

template <const char* Path>
Op paged(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"market", "limit", "cursor", "startTime", "endTime"}));
    VORN_CO_TRY_VOID(market::validate_pagination_and_time(view));
    Params query = view.only({"market", "limit", "cursor", "startTime", "endTime"});
    co_return co_await client.private_get(Path, std::move(query));
}

constexpr char kFillsPath[] = "/v1/perps/fills";
constexpr char kTwapHistory[] = "/v1/perps/twap/orders/history";

Op export_fills_csv(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"market", "startTime", "endTime"}));
    VORN_CO_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
    Params query = view.only({"market", "startTime", "endTime"});
    co_return co_await client.private_get(std::string("/v1/perps/fills/csv"), std::move(query));
}

Op export_orders_csv(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"market", "status", "startTime", "endTime"}));
    VORN_CO_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
    Params query = view.only({"market", "status", "startTime", "endTime"});
    co_return co_await client.private_get(std::string("/v1/perps/orders/csv"), std::move(query));
}

Op get_stop_orders(const OndoClient& client, Params params) {
    VORN_CO_TRY_VOID(OndoParams(params).ensure_allowed({}));
    co_return co_await client.private_get(std::string("/v1/perps/stop_order"), {});
}

Op set_stop_order(const OndoClient& client, Params params) {
    VORN_CO_TRY(body, OndoParams(params).body({"market", "positionDirection", "type", "triggerPrice", "quantity",
                                               "builderCode"},
                                              {"market", "positionDirection", "type", "triggerPrice"}, {}, {},
                                              {"builderCode"}));
    co_return co_await client.private_post(std::string("/v1/perps/stop_order"), std::move(body));
}

Op remove_stop_order(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"market", "type"}));
    VORN_CO_TRY_VOID(view.ensure_required({"market"}));
    Params query = view.only({"market", "type"});
    co_return co_await client.private_delete(std::string("/v1/perps/stop_order"), std::move(query));
}

Op place_twap_order(const OndoClient& client, Params params) {
    VORN_CO_TRY(body, OndoParams(params).body({"market", "side", "size", "runningTime", "frequency", "reduceOnly",
                                               "maxPrice", "minPrice"},
                                              {"market", "side", "size", "runningTime", "frequency"}, {"reduceOnly"},
                                              {"runningTime", "frequency"}, {}));
    co_return co_await client.private_post(std::string("/v1/perps/twap/order"), std::move(body));
}

Op get_running_twap_orders(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"market"}));
    Params query = view.only({"market"});
    co_return co_await client.private_get(std::string("/v1/perps/twap/orders/running"), std::move(query));
}

constexpr Operation kTradeOperations[] = {
    {"get_orders", get_orders},
    {"get_open_orders", get_open_orders},
    {"get_order", by_id<kOrders, kNone, false>},
    {"get_fills_by_order", by_id<kOrders, kFills, false>},
    {"cancel_order", by_id<kOrders, kNone, true>},
    {"cancel_all_orders", cancel_all_orders},
    {"cancel_open_orders", cancel_all_orders},
    {"place_order", place_order},
    {"place_batch_orders", place_batch_orders},
    {"batch_cancel_orders", batch_cancel_orders},
    {"get_fills", paged<kFillsPath>},
    {"export_fills_csv", export_fills_csv},
    {"export_orders_csv", export_orders_csv},
    {"get_stop_orders", get_stop_orders},
    {"set_stop_order", set_stop_order},
    {"remove_stop_order", remove_stop_order},
    {"place_twap_order", place_twap_order},
    {"get_twap_order", by_id<kTwapOrder, kNone, false>},
    {"get_twap_order_fills", by_id<kTwapOrder, kFills, false>},
    {"cancel_twap_order", by_id<kTwapOrder, kNone, true>},
    {"get_twap_order_history", paged<kTwapHistory>},
    {"get_running_twap_orders", get_running_twap_orders},
};

}  // namespace

std::span<const Operation> trade_operations() { return kTradeOperations; }

Result<json::Value> order_body(const OndoParams& params) {
    if (params.has("body")) {
        VORN_TRY(body, params.body(order_fields(), {}, {}, {}, {}));
        VORN_TRY_VOID(trade::validate_order_value(body));
        return body;
    }
    VORN_TRY_VOID(params.ensure_allowed(order_fields()));
    VORN_TRY_VOID(params.required("market"));
    VORN_TRY_VOID(params.required("side"));
    VORN_TRY_VOID(params.optional_one_of("side", {"buy", "sell"}));
    VORN_TRY_VOID(params.optional_one_of("type", {"limit", "market"}));
    VORN_TRY_VOID(params.optional_one_of("timeInForce", {"GTC", "IOC"}));
    VORN_TRY_VOID(params.optional_bool("postOnly"));
    VORN_TRY_VOID(params.optional_bool("reduceOnly"));
    if (params.get("type").value_or("limit") == "limit") {
        VORN_TRY_VOID(params.ensure_required({"price", "size"}));
        if (params.has("quoteSize")) return fail_message("Ondo limit orders cannot include quoteSize");
    } else {
        if (params.has("price") || params.has("timeInForce") || params.has("postOnly")) {
            return fail_message("Ondo market orders cannot include price, timeInForce, or postOnly");
        }
        if (params.has("size") == params.has("quoteSize")) {
            return fail_message("Ondo market orders require exactly one of size or quoteSize");
        }
        if (params.get("side") == "sell" && params.has("quoteSize")) {
            return fail_message("Ondo market sell orders cannot use quoteSize");
        }
    }
    return params.body(order_fields(), {"market", "side"}, {"postOnly", "reduceOnly"}, {},
                       {"takeProfit", "stopLoss", "builderCode"});
}

namespace trade {

Status validate_order_value(const json::Value& value) {
    const json::Object* order = value.if_object();
    if (!order) return fail_message("Ondo order body must be a JSON object");
    for (std::size_t i = 0; i < order->size(); ++i) {
        if (!params::listed(order_fields(), order->key(i))) {
            return fail_message(fill("unsupported Ondo order field: {}", order->key(i)));
        }
    }
    if (!order->contains("market")) return fail_message("Ondo order requires market");
    VORN_TRY_VOID(nonempty_string(*order, "market"));
    const json::Value* side = order->find("side");
    if (!side) return fail_message("Ondo order requires side");
    VORN_TRY_VOID(nonempty_string(*order, "side"));
    const bool sell = side->as_string() == "sell";
    if (side->as_string() != "buy" && !sell) return fail_message("Ondo order side must be buy or sell");
    VORN_TRY_VOID(nonempty_string(*order, "type"));
    const json::Value* type = order->find("type");
    const std::string_view kind = type ? std::string_view(type->as_string()) : std::string_view("limit");
    if (kind != "limit" && kind != "market") return fail_message("Ondo order type must be limit or market");
    for (std::string_view name : {"price", "size", "quoteSize", "timeInForce"}) {
        VORN_TRY_VOID(nonempty_string(*order, name));
    }
    if (const json::Value* tif = order->find("timeInForce");
        tif && tif->as_string() != "GTC" && tif->as_string() != "IOC") {
        return fail_message("Ondo timeInForce must be GTC or IOC");
    }
    for (std::string_view name : {"postOnly", "reduceOnly"}) {
        if (const json::Value* flag = order->find(name); flag && !flag->is_bool()) {
            return fail_message(fill("Ondo order field {} must be boolean", name));
        }
    }
    const bool size = order->contains("size");
    const bool quote = order->contains("quoteSize");
    if (kind == "market") {
        if (order->contains("price") || order->contains("timeInForce") || order->contains("postOnly") ||
            size == quote || (sell && quote)) {
            return fail_message("invalid Ondo market order fields");
        }
    } else if (!order->contains("price") || !size || quote) {
        return fail_message("Ondo limit order requires price and size, but not quoteSize");
    }
    return {};
}

}  // namespace trade

}  // namespace vorn::exchanges::ondo
