// Spot batch orders: 1 to 20 order objects in one "orders" parameter, each
// checked as a single spot order and converted in place (the symbol mapped
// and moved last, text fields as strings, integer and boolean fields typed),
// posted as {"orderList": [...]}.

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/kucoin/families.hpp"
#include "exchanges/kucoin/trade.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kucoin::trade {

namespace {

Result<json::Value> batch_order(const KucoinClient& client, const json::Value& item, std::optional<std::string_view> type) {
    if (!item.is_object()) return fail_message("KuCoin batch order must be a JSON object.");
    json::Value order = item;
    json::Object& object = order.as_object();
    if (type) object.insert_or_assign("type", json::Value(*type));
    Params pairs;
    for (std::size_t i = 0; i < object.size(); ++i) {
        pairs.emplace_back(object.key(i), params::json_value_string(object.value(i)));
    }
    VORN_TRY_VOID(validate_spot_order(pairs, std::nullopt, std::nullopt, false));
    std::optional<json::Value> symbol = object.erase("symbol");
    if (!symbol) symbol = object.find("product_symbol") ? std::optional<json::Value>(*object.find("product_symbol"))
                                                        : std::nullopt;
    object.erase("product_symbol");
    // The checks read product_symbol first; the order sends symbol first:
    // what is sent must be given.
    const std::string given = params::json_value_string(*symbol);
    if (text::blank(given)) return fail(exchange::missing_parameter("product_symbol or symbol"));
    VORN_TRY(mapped, client.exchange_symbol(given, false));
    object.push_back("symbol", json::Value(std::move(mapped)));
    for (auto name : kSpotTextFields) {
        if (json::Value* v = object.find(name)) *v = json::Value(params::json_value_string(*v));
    }
    for (auto name : kSpotIntegerFields) {
        json::Value* v = object.find(name);
        if (!v) continue;
        auto n = exchange::parse_i64(params::json_value_string(*v));
        if (!n) return fail_message(vorn::fill("KuCoin batch order field {} must be an integer", name));
        *v = json::Value::from_i64(*n);
    }
    for (auto name : kSpotBooleanFields) {
        json::Value* v = object.find(name);
        if (!v) continue;
        auto b = params::bool_value(params::json_value_string(*v));
        if (!b) return fail_message(vorn::fill("KuCoin batch order field {} must be true or false", name));
        *v = json::Value(*b);
    }
    return order;
}

template <Type T, Path P>
Result<KucoinCall> batch_orders(const KucoinClient& client, std::string_view, Params params) {
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed({"orders"}));
    VORN_TRY(orders, p.json_required("orders"));
    const json::Array* items = orders.if_array();
    if (!items) return fail_message("KuCoin orders must be a JSON array.");
    if (items->empty() || items->size() > 20) {
        return fail_message("KuCoin batch orders must contain between 1 and 20 orders.");
    }
    json::Array list;
    for (const auto& item : *items) {
        VORN_TRY(order, batch_order(client, item, type_text(T)));
        list.push_back(std::move(order));
    }
    json::Object body;
    body.push_back("orderList", json::Value(std::move(list)));
    const std::string_view path = P == Path::Sync ? "/api/v1/hf/orders/multi/sync" : "/api/v1/hf/orders/multi";
    return KucoinCall::post(KucoinMarket::Spot, std::string(path), json::Value(std::move(body)));
}

constexpr KucoinOp kOps[] = {
    {"place_spot_batch_orders", batch_orders<Type::None, Path::Orders>},
    {"place_spot_batch_orders_sync", batch_orders<Type::None, Path::Sync>},
    {"place_spot_batch_limit_orders", batch_orders<Type::Limit, Path::Orders>},
    {"place_spot_batch_market_orders", batch_orders<Type::Market, Path::Orders>},
};

}  // namespace

std::span<const KucoinOp> spot_batch_ops() { return kOps; }

}  // namespace vorn::exchanges::kucoin::trade
