// Spot orders on the high-frequency endpoints: placing (with fixed side,
// type and post-only forms), testing, altering, cancelling and querying
// orders and fills, and the dead-cancel-all settings (DCP). The spot batch
// orders are in batch.cpp and the futures orders in futures.cpp; trade_ops()
// lists all three.

#include <algorithm>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/kucoin/families.hpp"
#include "exchanges/kucoin/trade.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kucoin {

namespace trade {

Result<std::optional<bool>> bool_param(const Params& params, std::string_view name) {
    auto v = KucoinParams(params).get(name);
    if (!v) return std::optional<bool>{};
    auto b = params::bool_value(*v);
    if (!b) return fail_message(vorn::fill("KuCoin parameter {} must be true or false", name));
    return std::optional<bool>(*b);
}

Status validate_spot_order(const Params& params, std::optional<std::string_view> side,
                           std::optional<std::string_view> type, bool post_only) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed(kSpotOrderNames));
    VORN_TRY_VOID(params::status(p.required_any({"product_symbol", "symbol"})));
    VORN_TRY_VOID(params::status(params::order_side(p, side)));
    VORN_TRY(type_value, params::fixed_or_required(p, type, "type"));
    if (type_value != "limit" && type_value != "market") {
        return fail_message(concat("unsupported KuCoin type: ", type_value));
    }
    VORN_TRY_VOID(params::validate_enum(params, "stp", {"DC", "CO", "CN", "CB"}));
    VORN_TRY_VOID(params::validate_enum(params, "timeInForce", {"GTC", "GTT", "IOC", "FOK"}));
    VORN_TRY_VOID(params::validate_client_oid(params, "clientOid"));
    VORN_TRY_VOID(params::validate_text_length(params, "tags", 20, true));
    VORN_TRY_VOID(params::validate_text_length(params, "remark", 20, true));
    for (std::string_view name : {"size", "funds", "price", "visibleSize"}) {
        VORN_TRY_VOID(params::validate_positive_number(params, name));
    }
    VORN_TRY(post_only_param, bool_param(params, "postOnly"));
    VORN_TRY(hidden, bool_param(params, "hidden"));
    VORN_TRY(iceberg, bool_param(params, "iceberg"));
    VORN_TRY_VOID(params::validate_u64_range(params, "cancelAfter", 1, 2591999));
    VORN_TRY_VOID(params::validate_positive_u64(params, "allowMaxTimeWindow"));
    VORN_TRY_VOID(params::validate_positive_u64(params, "clientTimestamp"));
    if (p.has("allowMaxTimeWindow")) VORN_TRY_VOID(params::status(p.required("clientTimestamp")));
    const bool effective_post_only = post_only || post_only_param.value_or(false);
    if (type_value == "limit") {
        VORN_TRY_VOID(params::status(p.required("price")));
        VORN_TRY_VOID(params::status(p.required("size")));
        if (p.has("funds")) return fail_message("KuCoin limit orders do not support funds");
        if (p.has("cancelAfter") && p.get("timeInForce") != "GTT") {
            return fail_message("KuCoin cancelAfter requires timeInForce=GTT");
        }
        if (effective_post_only) {
            const auto tif = p.get("timeInForce");
            if (tif == "IOC" || tif == "FOK") return fail_message("KuCoin postOnly is incompatible with IOC and FOK");
            if (hidden.value_or(false) || iceberg.value_or(false)) {
                return fail_message("KuCoin postOnly is incompatible with hidden and iceberg");
            }
        }
        if (p.has("visibleSize") && !iceberg.value_or(false)) {
            return fail_message("KuCoin visibleSize requires iceberg=true");
        }
        return {};
    }
    VORN_TRY_VOID(params::require_exactly_one(params, {"size", "funds"}));
    for (std::string_view name : {"price", "timeInForce", "cancelAfter", "postOnly", "hidden", "iceberg", "visibleSize"}) {
        if (p.has(name)) return fail_message("KuCoin market orders include unsupported limit-order fields");
    }
    if (post_only) return fail_message("KuCoin market orders include unsupported limit-order fields");
    return {};
}

Result<json::Value> spot_order_body(const KucoinClient& client, const Params& params,
                                    std::optional<std::string_view> side, std::optional<std::string_view> type,
                                    bool post_only) {
    VORN_TRY_VOID(validate_spot_order(params, side, type, post_only));
    const KucoinParams p(params);
    VORN_TRY(body, p.body(kSpotTextFields, kSpotIntegerFields, kSpotBooleanFields));
    VORN_TRY_VOID(client.insert_required_body_symbol(body, params, false));
    std::string side_value = side ? std::string(*side) : std::string(*p.get("side"));
    std::string type_value = type ? std::string(*type) : std::string(*p.get("type"));
    body.as_object().insert_or_assign("side", json::Value(std::move(side_value)));
    body.as_object().insert_or_assign("type", json::Value(std::move(type_value)));
    if (post_only) body.as_object().insert_or_assign("postOnly", json::Value(true));
    return body;
}

Result<std::string> dcp_symbols(std::string_view text) {
    std::vector<std::string> items;
    if (text::trim_start(text).starts_with('[')) {
        auto parsed = json::parse_raw(text);
        if (!parsed || !parsed->is_array()) return fail_message("KuCoin DCP symbols must be a string array");
        for (const auto& item : parsed->as_array()) {
            if (!item.is_string()) return fail_message("KuCoin DCP symbols must be a string array");
            items.emplace_back(item.as_string());
        }
    } else {
        std::string_view rest = text;
        while (true) {
            const auto comma = rest.find(',');
            items.emplace_back(rest.substr(0, comma));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    std::vector<std::string> kept;
    for (const auto& item : items) {
        auto trimmed = text::trim(item);
        if (!trimmed.empty()) kept.emplace_back(trimmed);
    }
    if (kept.size() > 50) return fail_message("KuCoin DCP supports at most 50 symbols");
    std::string out;
    for (const auto& item : kept) {
        if (!out.empty()) out.push_back(',');
        out += item;
    }
    return out;
}

}  // namespace trade

namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

template <trade::Side S, trade::Type T, bool PostOnly, trade::Path P>
Result<KucoinCall> spot_order(const KucoinClient& client, std::string_view, Params params) {
    VORN_TRY(body, trade::spot_order_body(client, params, trade::side_text(S), trade::type_text(T), PostOnly));
    return KucoinCall::post(KucoinMarket::Spot, std::string(trade::spot_path(P)), body);
}

Result<KucoinCall> alter_order(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "orderId", "clientOid", "newPrice", "newSize"}));
    VORN_TRY_VOID(params::require_exactly_one(params, {"orderId", "clientOid"}));
    VORN_TRY_VOID(params::validate_client_oid(params, "clientOid"));
    if (!p.has("newPrice") && !p.has("newSize")) return fail_message("KuCoin alter order requires newPrice or newSize");
    VORN_TRY_VOID(params::validate_positive_number(params, "newPrice"));
    VORN_TRY_VOID(params::validate_positive_number(params, "newSize"));
    VORN_TRY(body, p.body({"orderId", "clientOid", "newPrice", "newSize"}));
    VORN_TRY_VOID(client.insert_required_body_symbol(body, params, false));
    return KucoinCall::post(KucoinMarket::Spot, "/api/v1/hf/orders/alter", body);
}

// DELETE with the identifier as one encoded path segment, then the required symbol.
Result<KucoinCall> cancel_by(const KucoinClient& client, Params params, Names allowed, std::string_view id_name,
                             std::string_view prefix, bool check_oid) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed(allowed));
    if (check_oid) VORN_TRY_VOID(params::validate_client_oid(params, id_name));
    VORN_TRY(id, p.required(id_name));
    VORN_TRY(segment, path_segment(id));
    Params query;
    VORN_TRY_VOID(client.push_required_symbol(query, params, false));
    return KucoinCall::del(KucoinMarket::Spot, concat(prefix, segment), std::move(query));
}

Result<KucoinCall> cancel_all_by_symbol(const KucoinClient& client, std::string_view, Params params) {
    VORN_TRY_VOID(KucoinParams(params).ensure_allowed({"product_symbol", "symbol"}));
    Params query;
    VORN_TRY_VOID(client.push_required_symbol(query, params, false));
    return KucoinCall::del(KucoinMarket::Spot, "/api/v1/hf/orders", std::move(query));
}

Result<KucoinCall> cancel_all(const KucoinClient&, std::string_view, Params params) {
    VORN_TRY_VOID(KucoinParams(params).ensure_allowed({}));
    return KucoinCall::del(KucoinMarket::Spot, "/api/v1/hf/orders/cancelAll", {});
}

Result<KucoinCall> open_orders(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "pageNum", "pageSize"}));
    VORN_TRY_VOID(params::status(p.required_any({"product_symbol", "symbol"})));
    VORN_TRY_VOID(params::validate_u64_range(params, "pageNum", 1, kU64Max));
    VORN_TRY_VOID(params::validate_u64_range(params, "pageSize", 1, 50));
    Params query = p.only({"pageNum", "pageSize"});
    VORN_TRY_VOID(client.push_required_symbol(query, params, false));
    return KucoinCall::get(KucoinMarket::Spot, "/api/v1/hf/orders/active/page", std::move(query));
}

Result<KucoinCall> trade_history(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "orderId", "side", "type", "lastId", "startAt",
                                    "endAt", "limit"}));
    VORN_TRY_VOID(params::status(p.required_any({"product_symbol", "symbol"})));
    VORN_TRY_VOID(params::validate_enum(params, "side", {"buy", "sell"}));
    VORN_TRY_VOID(params::validate_enum(params, "type", {"limit", "market"}));
    VORN_TRY_VOID(params::validate_u64_range(params, "lastId", 0, kU64Max));
    VORN_TRY_VOID(params::validate_u64_range(params, "limit", 1, 100));
    VORN_TRY_VOID(params::validate_time_range(params, "startAt", "endAt", 604800000));
    Params query = p.only({"orderId", "side", "type", "lastId", "startAt", "endAt", "limit"});
    VORN_TRY_VOID(client.push_required_symbol(query, params, false));
    return KucoinCall::get(KucoinMarket::Spot, "/api/v1/hf/fills", std::move(query));
}

Result<KucoinCall> set_dcp(const KucoinClient&, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"timeout", "symbols"}));
    VORN_TRY(timeout_text, p.required("timeout"));
    auto timeout = exchange::parse_i64(timeout_text);
    if (!timeout) return fail_message("KuCoin DCP timeout must be an integer");
    if (!(*timeout == -1 || (*timeout >= 5 && *timeout <= 86400))) {
        return fail_message("KuCoin DCP timeout must be -1 or between 5 and 86400");
    }
    json::Object body;
    body.push_back("timeout", json::Value::from_i64(*timeout));
    if (auto symbols = p.get("symbols")) {
        VORN_TRY(joined, trade::dcp_symbols(*symbols));
        body.push_back("symbols", json::Value(std::move(joined)));
    }
    return KucoinCall::post(KucoinMarket::Spot, "/api/v1/hf/orders/dead-cancel-all", json::Value(std::move(body)));
}

Result<KucoinCall> get_dcp(const KucoinClient&, std::string_view, Params params) {
    VORN_TRY_VOID(KucoinParams(params).ensure_allowed({}));
    return KucoinCall::get(KucoinMarket::Spot, "/api/v1/hf/orders/dead-cancel-all/query", {});
}

using trade::Path;
using trade::Side;
using trade::Type;

constexpr KucoinOp kSpotOps[] = {
    {"place_spot_order", spot_order<Side::None, Type::None, false, Path::Orders>},
    {"place_spot_limit_order", spot_order<Side::None, Type::Limit, false, Path::Orders>},
    {"place_spot_market_order", spot_order<Side::None, Type::Market, false, Path::Orders>},
    {"place_spot_limit_buy_order", spot_order<Side::Buy, Type::Limit, false, Path::Orders>},
    {"place_spot_limit_sell_order", spot_order<Side::Sell, Type::Limit, false, Path::Orders>},
    {"place_spot_market_buy_order", spot_order<Side::Buy, Type::Market, false, Path::Orders>},
    {"place_spot_market_sell_order", spot_order<Side::Sell, Type::Market, false, Path::Orders>},
    {"place_spot_post_only_limit_order", spot_order<Side::None, Type::Limit, true, Path::Orders>},
    {"place_spot_post_only_limit_buy_order", spot_order<Side::Buy, Type::Limit, true, Path::Orders>},
    {"place_spot_post_only_limit_sell_order", spot_order<Side::Sell, Type::Limit, true, Path::Orders>},
    {"place_spot_order_sync", spot_order<Side::None, Type::None, false, Path::Sync>},
    {"test_spot_order", spot_order<Side::None, Type::None, false, Path::Test>},
    {"alter_spot_order", alter_order},
    {"cancel_spot_order",
     [](const KucoinClient& c, std::string_view, Params p) {
         return cancel_by(c, std::move(p), {"orderId", "product_symbol", "symbol"}, "orderId", "/api/v1/hf/orders/",
                          false);
     }},
    {"cancel_spot_order_sync",
     [](const KucoinClient& c, std::string_view, Params p) {
         return cancel_by(c, std::move(p), {"product_symbol", "symbol", "orderId"}, "orderId",
                          "/api/v1/hf/orders/sync/", false);
     }},
    {"cancel_spot_order_by_client_oid_sync",
     [](const KucoinClient& c, std::string_view, Params p) {
         return cancel_by(c, std::move(p), {"product_symbol", "symbol", "clientOid"}, "clientOid",
                          "/api/v1/hf/orders/sync/client-order/", true);
     }},
    {"cancel_spot_all_orders_by_symbol", cancel_all_by_symbol},
    {"cancel_spot_all_orders", cancel_all},
    {"get_spot_open_orders", open_orders},
    {"get_spot_trade_history", trade_history},
    {"set_dcp", set_dcp},
    {"get_dcp", get_dcp},
};

}  // namespace

std::span<const KucoinOp> trade_ops() {
    static const std::vector<KucoinOp> ops = [] {
        std::vector<KucoinOp> out(std::begin(kSpotOps), std::end(kSpotOps));
        for (const auto& op : trade::spot_batch_ops()) out.push_back(op);
        for (const auto& op : trade::futures_ops()) out.push_back(op);
        return out;
    }();
    return ops;
}

}  // namespace vorn::exchanges::kucoin
