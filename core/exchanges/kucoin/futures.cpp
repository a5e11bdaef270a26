// Futures orders: placing (with fixed side, type and post-only forms) and
// testing orders, the futures order body and its checks, and the order,
// cancel and fill queries on the futures base URL.

#include <limits>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/kucoin/families.hpp"
#include "exchanges/kucoin/trade.hpp"

namespace vorn::exchanges::kucoin {

namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

constexpr std::string_view kTextFields[] = {"price", "qty",           "valueQty",  "clientOid", "marginMode",
                                            "positionSide", "timeInForce", "stop", "stopPriceType", "stopPrice",
                                            "stp",   "remark",        "visibleSize"};
constexpr std::string_view kIntegerFields[] = {"leverage"};
constexpr std::string_view kBooleanFields[] = {"postOnly", "reduceOnly", "closeOrder", "forceHold", "hidden", "iceberg"};
constexpr std::string_view kOrderNames[] = {
    "product_symbol", "symbol",      "side",       "type",       "size",      "qty",     "valueQty",
    "price",          "clientOid",   "leverage",   "marginMode", "positionSide", "timeInForce", "postOnly",
    "reduceOnly",     "closeOrder",  "forceHold",  "hidden",     "iceberg",   "visibleSize", "stop",
    "stopPriceType",  "stopPrice",   "stp",        "remark"};

}  // namespace

namespace trade {

Status validate_futures_order(const Params& params, std::optional<std::string_view> side,
                              std::optional<std::string_view> type, bool post_only, bool close_order) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed(kOrderNames));
    VORN_TRY_VOID(params::status(p.required_any({"product_symbol", "symbol"})));
    VORN_TRY_VOID(params::validate_client_oid(params, "clientOid"));
    VORN_TRY_VOID(params::validate_text_length(params, "remark", 100, false));
    VORN_TRY_VOID(params::validate_enum(params, "marginMode", {"ISOLATED", "CROSS"}));
    VORN_TRY_VOID(params::validate_enum(params, "positionSide", {"BOTH", "LONG", "SHORT"}));
    VORN_TRY_VOID(params::validate_enum(params, "timeInForce", {"GTC", "IOC", "RPI"}));
    VORN_TRY_VOID(params::validate_enum(params, "stop", {"down", "up"}));
    VORN_TRY_VOID(params::validate_enum(params, "stopPriceType", {"TP", "MP", "IP"}));
    VORN_TRY_VOID(params::validate_enum(params, "stp", {"CN", "CO", "CB"}));
    VORN_TRY_VOID(params::validate_positive_u64(params, "size"));
    VORN_TRY_VOID(params::validate_positive_u64(params, "leverage"));
    for (std::string_view name : {"qty", "valueQty", "price", "visibleSize", "stopPrice"}) {
        VORN_TRY_VOID(params::validate_positive_number(params, name));
    }
    VORN_TRY(post_only_param, bool_param(params, "postOnly"));
    VORN_TRY_VOID(params::status(bool_param(params, "reduceOnly")));
    VORN_TRY_VOID(params::status(bool_param(params, "closeOrder")));
    VORN_TRY_VOID(params::status(bool_param(params, "forceHold")));
    VORN_TRY(hidden, bool_param(params, "hidden"));
    VORN_TRY(iceberg, bool_param(params, "iceberg"));
    const std::string_view type_value = type ? *type : p.get("type").value_or("limit");
    if (type_value != "limit" && type_value != "market") {
        return fail_message(concat("unsupported KuCoin type: ", type_value));
    }
    const bool effective_post_only = post_only || post_only_param.value_or(false);
    const bool is_hidden = hidden.value_or(false);
    const bool is_iceberg = iceberg.value_or(false);
    if (!close_order) {
        VORN_TRY_VOID(params::status(params::order_side(p, side)));
        VORN_TRY_VOID(params::require_exactly_one(params, {"size", "qty", "valueQty"}));
    } else if (side || p.has("side") || p.has("size") || p.has("qty") || p.has("valueQty") || p.has("leverage")) {
        return fail_message("KuCoin closeOrder requires side, size, qty, valueQty, and leverage to be omitted");
    }
    if (type_value == "limit") {
        VORN_TRY_VOID(params::status(p.required("price")));
        if (effective_post_only) {
            if (p.get("timeInForce") == "IOC") return fail_message("KuCoin postOnly is incompatible with IOC");
            if (is_hidden || is_iceberg) return fail_message("KuCoin postOnly is incompatible with hidden and iceberg");
        }
        if (p.has("visibleSize") && !is_iceberg) return fail_message("KuCoin visibleSize requires iceberg=true");
        if (is_iceberg && !p.has("size")) return fail_message("KuCoin iceberg orders require quantity in size lots");
    } else if (p.has("price") || is_hidden || is_iceberg || p.has("timeInForce") || effective_post_only ||
               p.has("visibleSize")) {
        return fail_message("KuCoin market orders include unsupported limit-order fields");
    }
    const int stops = int(p.has("stop")) + int(p.has("stopPriceType")) + int(p.has("stopPrice"));
    if (stops != 0 && stops != 3) {
        return fail_message("KuCoin stop, stopPriceType, and stopPrice must be provided together");
    }
    return {};
}

}  // namespace trade

Result<json::Value> KucoinClient::build_futures_order_body(const Params& params, std::optional<std::string_view> side,
                                                           std::optional<std::string_view> type,
                                                           bool post_only) const {
    VORN_TRY(close_flag, trade::bool_param(params, "closeOrder"));
    const bool close_order = close_flag.value_or(false);
    VORN_TRY_VOID(trade::validate_futures_order(params, side, type, post_only, close_order));
    const KucoinParams p(params);
    VORN_TRY(body, p.body(kTextFields, kIntegerFields, kBooleanFields));
    VORN_TRY_VOID(insert_required_body_symbol(body, params, true));
    json::Object& object = body.as_object();
    if (!p.has("clientOid")) object.push_back("clientOid", json::Value(params::generate_client_oid()));
    const std::string type_value(type ? *type : p.get("type").value_or("limit"));
    if (!close_order) {
        const std::string side_value(side ? *side : *p.get("side"));
        object.insert_or_assign("side", json::Value(side_value));
        if (auto size = p.get("size")) {
            auto n = exchange::parse_u64(*size);
            if (!n) return fail_message("KuCoin parameter size must be a positive integer");
            object.insert_or_assign("size", json::Value::from_u64(*n));
        }
    }
    object.insert_or_assign("type", json::Value(type_value));
    if (post_only) object.insert_or_assign("postOnly", json::Value(true));
    return body;
}

namespace {

using trade::Side;
using trade::Type;

template <Side S, Type T, bool PostOnly, bool Test>
Result<KucoinCall> futures_order(const KucoinClient& client, std::string_view, Params params) {
    VORN_TRY(body, client.build_futures_order_body(params, trade::side_text(S), trade::type_text(T), PostOnly));
    return KucoinCall::post(KucoinMarket::Futures, Test ? "/api/v1/orders/test" : "/api/v1/orders", body);
}

Result<KucoinCall> order_list(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "status", "side", "type", "startAt", "endAt",
                                    "currentPage", "pageSize"}));
    VORN_TRY_VOID(params::validate_enum(params, "status", {"active", "done"}));
    VORN_TRY_VOID(params::validate_enum(params, "side", {"buy", "sell"}));
    VORN_TRY_VOID(params::validate_enum(params, "type",
                                        {"limit", "market", "limit_stop", "market_stop", "oco_limit", "oco_stop"}));
    VORN_TRY_VOID(params::validate_u64_range(params, "currentPage", 1, kU64Max));
    VORN_TRY_VOID(params::validate_u64_range(params, "pageSize", 1, 1000));
    VORN_TRY_VOID(params::validate_time_range(params, "startAt", "endAt", 604800000));
    Params query = p.only({"status", "side", "type", "startAt", "endAt", "currentPage", "pageSize"});
    VORN_TRY_VOID(client.push_optional_symbol(query, params, true));
    return KucoinCall::get(KucoinMarket::Futures, "/api/v1/orders", std::move(query));
}

Result<KucoinCall> trade_history(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "orderId", "side", "type", "tradeTypes", "startAt",
                                    "endAt", "currentPage", "pageSize"}));
    VORN_TRY_VOID(params::validate_enum(params, "side", {"buy", "sell"}));
    VORN_TRY_VOID(params::validate_enum(params, "type", {"limit", "market", "limit_stop", "market_stop"}));
    VORN_TRY_VOID(params::validate_u64_range(params, "currentPage", 1, kU64Max));
    VORN_TRY_VOID(params::validate_u64_range(params, "pageSize", 1, 1000));
    VORN_TRY_VOID(params::validate_time_range(params, "startAt", "endAt", 604800000));
    Params query =
        p.only({"orderId", "side", "type", "tradeTypes", "startAt", "endAt", "currentPage", "pageSize"});
    VORN_TRY_VOID(client.push_optional_symbol(query, params, true));
    return KucoinCall::get(KucoinMarket::Futures, "/api/v1/fills", std::move(query));
}

// An order named in the path: its identifier as one encoded segment.
Result<std::string> order_path(const KucoinParams& p, std::string_view name, std::string_view prefix) {
    VORN_TRY(id, p.required(name));
    VORN_TRY(segment, path_segment(id));
    return concat(prefix, segment);
}

Result<KucoinCall> get_order(const KucoinClient&, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"orderId"}));
    VORN_TRY(path, order_path(p, "orderId", "/api/v1/orders/"));
    return KucoinCall::get(KucoinMarket::Futures, std::move(path), {});
}

Result<KucoinCall> cancel_order(const KucoinClient&, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"orderId"}));
    VORN_TRY(path, order_path(p, "orderId", "/api/v1/orders/"));
    return KucoinCall::del(KucoinMarket::Futures, std::move(path), {});
}

Result<KucoinCall> get_order_by_client_oid(const KucoinClient&, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"clientOid"}));
    VORN_TRY_VOID(params::status(p.required("clientOid")));
    return KucoinCall::get(KucoinMarket::Futures, "/api/v1/orders/byClientOid", p.only({"clientOid"}));
}

Result<KucoinCall> cancel_order_by_client_oid(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"clientOid", "product_symbol", "symbol"}));
    VORN_TRY(path, order_path(p, "clientOid", "/api/v1/orders/client-order/"));
    Params query;
    VORN_TRY_VOID(client.push_required_symbol(query, params, true));
    return KucoinCall::del(KucoinMarket::Futures, std::move(path), std::move(query));
}

// Only the symbol: required or optional.
template <HttpMethod M, bool Required>
Result<KucoinCall> symbol_only(const KucoinClient& client, std::string_view name, Params params) {
    VORN_TRY_VOID(KucoinParams(params).ensure_allowed({"product_symbol", "symbol"}));
    Params query;
    if (Required) VORN_TRY_VOID(client.push_required_symbol(query, params, true));
    else VORN_TRY_VOID(client.push_optional_symbol(query, params, true));
    std::string_view path = name == "cancel_futures_all_orders"      ? "/api/v3/orders"
                            : name == "get_futures_open_order_value" ? "/api/v1/openOrderStatistics"
                                                                     : "/api/v1/recentFills";
    return KucoinCall{M, KucoinMarket::Futures, std::string(path), std::move(query), std::nullopt, true};
}

constexpr KucoinOp kOps[] = {
    {"place_futures_order", futures_order<Side::None, Type::None, false, false>},
    {"place_futures_limit_order", futures_order<Side::None, Type::Limit, false, false>},
    {"place_futures_market_order", futures_order<Side::None, Type::Market, false, false>},
    {"place_futures_limit_buy_order", futures_order<Side::Buy, Type::Limit, false, false>},
    {"place_futures_limit_sell_order", futures_order<Side::Sell, Type::Limit, false, false>},
    {"place_futures_market_buy_order", futures_order<Side::Buy, Type::Market, false, false>},
    {"place_futures_market_sell_order", futures_order<Side::Sell, Type::Market, false, false>},
    {"place_futures_post_only_limit_order", futures_order<Side::None, Type::Limit, true, false>},
    {"place_futures_post_only_limit_buy_order", futures_order<Side::Buy, Type::Limit, true, false>},
    {"place_futures_post_only_limit_sell_order", futures_order<Side::Sell, Type::Limit, true, false>},
    {"test_futures_order", futures_order<Side::None, Type::None, false, true>},
    {"get_futures_order_list", order_list},
    {"get_futures_order", get_order},
    {"get_futures_order_by_client_oid", get_order_by_client_oid},
    {"cancel_futures_order", cancel_order},
    {"cancel_futures_order_by_client_oid", cancel_order_by_client_oid},
    {"cancel_futures_all_orders", symbol_only<HttpMethod::Delete, true>},
    {"get_futures_open_order_value", symbol_only<HttpMethod::Get, true>},
    {"get_futures_trade_history", trade_history},
    {"get_futures_recent_trade_history", symbol_only<HttpMethod::Get, false>},
};

}  // namespace

namespace trade {
std::span<const KucoinOp> futures_ops() { return kOps; }
}  // namespace trade

}  // namespace vorn::exchanges::kucoin
