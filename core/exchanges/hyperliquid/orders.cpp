// Orders, cancels, modifies, TWAP, leverage and account L1 actions, and
// market orders priced from the mid price.

#include <cmath>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/hyperliquid/client.hpp"
#include "exchanges/hyperliquid/trade.hpp"

namespace vorn::exchanges::hyperliquid {
namespace {

OrderedValue u64v(std::uint64_t n) { return OrderedValue::from_u64(n); }

// The named order operations with their fixed side and reduce-only values.
struct OrderRoute {
    std::string_view name;
    bool market;
    std::optional<bool> is_buy;
    std::optional<bool> reduce_only;
};

constexpr OrderRoute kOrderRoutes[] = {
    {"place_order", false, std::nullopt, std::nullopt},
    {"place_future_limit_order", false, std::nullopt, false},
    {"place_future_limit_buy_order", false, true, false},
    {"place_future_limit_sell_order", false, false, false},
    {"place_future_market_order", true, std::nullopt, std::nullopt},
    {"place_future_market_buy_order", true, true, std::nullopt},
    {"place_future_market_sell_order", true, false, std::nullopt},
};

Result<std::uint64_t> schedule_cancel_bound() {
    VORN_TRY(now, exchange::unix_timestamp_ms());
    return now > UINT64_MAX - 5000 ? UINT64_MAX : now + 5000;
}

}  // namespace

Result<OrderedValue> HyperliquidClient::order_value_from_params(const HyperliquidParams& p,
                                                                std::optional<bool> is_buy_override,
                                                                std::optional<bool> reduce_only_override) const {
    bool is_buy;
    if (is_buy_override) {
        is_buy = *is_buy_override;
    } else {
        VORN_TRY(b, p.required_bool("isBuy"));
        is_buy = b;
    }
    bool reduce_only;
    if (reduce_only_override) {
        reduce_only = *reduce_only_override;
    } else {
        VORN_TRY(r, p.required_bool("reduceOnly"));
        reduce_only = r;
    }
    VORN_TRY(price_text, p.positive_decimal("price"));
    VORN_TRY(size_text, p.positive_decimal("size"));
    VORN_TRY(price, params::wire_decimal(price_text, "price"));
    VORN_TRY(size, params::wire_decimal(size_text, "size"));
    VORN_TRY(symbol, p.required("product_symbol"));
    VORN_TRY(parts, symbol_parts(symbol));
    OrderedValue type;
    const bool trigger_fields = p.has("isMarket") || p.has("triggerPx") || p.has("tpsl");
    if (p.has("tif")) {
        if (trigger_fields) return fail_message("Hyperliquid limit orders cannot include trigger fields");
        VORN_TRY(tif, p.required_one_of("tif", {"Alo", "Ioc", "Gtc"}));
        type = OrderedValue(OrderedMap{{"limit", OrderedValue(OrderedMap{{"tif", OrderedValue(tif)}})}});
    } else if (trigger_fields) {
        VORN_TRY(px_text, p.positive_decimal("triggerPx"));
        VORN_TRY(px, params::wire_decimal(px_text, "triggerPx"));
        VORN_TRY(tpsl, p.required_one_of("tpsl", {"tp", "sl"}));
        VORN_TRY(is_market, p.optional_bool("isMarket"));
        type = OrderedValue(OrderedMap{{"trigger", OrderedValue(OrderedMap{{"isMarket", OrderedValue(is_market.value_or(false))},
                                                                           {"triggerPx", OrderedValue(std::move(px))},
                                                                           {"tpsl", OrderedValue(tpsl)}})}});
    } else {
        return fail_message("Hyperliquid orders require tif or trigger fields.");
    }
    VORN_TRY(cloid, p.optional_cloid("cloid"));
    OrderedMap order;
    order.reserve(7);
    order.emplace_back("a", u64v(parts.second));
    order.emplace_back("b", OrderedValue(is_buy));
    order.emplace_back("p", OrderedValue(std::move(price)));
    order.emplace_back("s", OrderedValue(std::move(size)));
    order.emplace_back("r", OrderedValue(reduce_only));
    order.emplace_back("t", std::move(type));
    if (cloid) order.emplace_back("c", OrderedValue(std::move(*cloid)));
    return OrderedValue(std::move(order));
}

Result<OrderedValue> HyperliquidClient::order_action(OrderedArray orders, const HyperliquidParams& p) const {
    std::string grouping = "na";
    if (p.has("grouping")) {
        VORN_TRY(g, p.required_one_of("grouping", {"na", "normalTpsl", "positionTpsl"}));
        grouping = std::string(g);
    }
    OrderedMap action;
    action.emplace_back("type", OrderedValue("order"));
    action.emplace_back("orders", OrderedValue(std::move(orders)));
    action.emplace_back("grouping", OrderedValue(std::move(grouping)));
    const bool has_builder = p.has("builder_address");
    const bool has_fee = p.has("fee_ten_bp");
    if (has_builder != has_fee) return fail_message("builder_address and fee_ten_bp must be provided together");
    if (has_builder) {
        VORN_TRY(text, p.required("builder_address"));
        VORN_TRY(builder, params::normalize_address(text, "builder_address"));
        VORN_TRY(fee, p.required_u64("fee_ten_bp"));
        action.emplace_back("builder", OrderedValue(OrderedMap{{"b", OrderedValue(std::move(builder))}, {"f", u64v(fee)}}));
    }
    return OrderedValue(std::move(action));
}

Result<OrderedValue> HyperliquidClient::order_action_from_params(const HyperliquidParams& p,
                                                                 std::optional<bool> is_buy,
                                                                 std::optional<bool> reduce_only) const {
    VORN_TRY(order, order_value_from_params(p, is_buy, reduce_only));
    OrderedArray orders;
    orders.push_back(std::move(order));
    return order_action(std::move(orders), p);
}

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::place_order_from_params(
    HyperliquidParams p, std::optional<bool> is_buy, std::optional<bool> reduce_only) const {
    VORN_CO_TRY(action, order_action_from_params(p, is_buy, reduce_only));
    co_return co_await submit_action(std::move(action), p, Expect::Single);
}

boost::asio::awaitable<Result<std::pair<double, std::uint32_t>>> HyperliquidClient::mid_price(std::string coin) const {
    json::Object query;
    query.push_back("type", json::Value("metaAndAssetCtxs"));
    if (auto colon = coin.find(':'); colon != std::string::npos) query.push_back("dex", json::Value(coin.substr(0, colon)));
    VORN_CO_TRY(response, co_await info_payload(json::Value(std::move(query))));
    const json::Array* answer = response.data.if_array();
    if (!answer) co_return fail(VornError::decode("Hyperliquid metaAndAssetCtxs response is invalid"));
    const json::Value* universe = answer->empty() ? nullptr : (*answer)[0].get("universe");
    if (!universe || !universe->is_array()) co_return fail(VornError::decode("Hyperliquid asset metadata missing universe"));
    const auto& entries = universe->as_array();
    std::size_t i = 0;
    for (; i < entries.size(); ++i) {
        const json::Value* name = entries[i].get("name");
        if (name && name->is_string() && name->as_string() == coin) break;
    }
    if (i == entries.size()) co_return fail_message(fill("Hyperliquid metaAndAssetCtxs does not contain coin {}", coin));
    const json::Value* sz = entries[i].get("szDecimals");
    auto decimals = sz ? sz->as_u64() : std::nullopt;
    if (!decimals) co_return fail(VornError::decode("Hyperliquid asset metadata missing szDecimals"));
    if (*decimals > UINT32_MAX) {
        co_return fail(VornError::decode("invalid Hyperliquid szDecimals: out of range integral type conversion attempted"));
    }
    const json::Array* contexts = answer->size() > 1 ? (*answer)[1].if_array() : nullptr;
    if (!contexts) co_return fail(VornError::decode("Hyperliquid metaAndAssetCtxs response is invalid"));
    if (i >= contexts->size()) {
        co_return fail_message(fill("Hyperliquid asset context index out of range: {}", std::to_string(i)));
    }
    VORN_CO_TRY(mid, trade::parse_mid_price((*contexts)[i]));
    co_return std::pair<double, std::uint32_t>(mid, static_cast<std::uint32_t>(*decimals));
}

boost::asio::awaitable<Result<std::pair<double, std::uint32_t>>> HyperliquidClient::spot_mid_price(
    std::string coin, std::optional<std::uint64_t> asset) const {
    const VornError invalid = VornError::decode("Hyperliquid spotMetaAndAssetCtxs response is invalid");
    json::Object query;
    query.push_back("type", json::Value("spotMetaAndAssetCtxs"));
    VORN_CO_TRY(response, co_await info_payload(json::Value(std::move(query))));
    const json::Array* answer = response.data.if_array();
    const json::Value* universe = answer && !answer->empty() ? (*answer)[0].get("universe") : nullptr;
    if (!universe || !universe->is_array()) co_return fail(invalid);
    const auto& entries = universe->as_array();
    std::size_t i = entries.size();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const json::Value* name = entries[k].get("name");
        if (name && name->is_string() && name->as_string() == coin) {
            i = k;
            break;
        }
    }
    if (i == entries.size() && asset && *asset >= 10000 && *asset < 100000) {
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const json::Value* index = entries[k].get("index");
            if (index && index->as_u64() == *asset - 10000) {
                i = k;
                break;
            }
        }
    }
    if (i == entries.size()) co_return fail_message(fill("Hyperliquid spotMetaAndAssetCtxs does not contain coin {}", coin));
    const json::Value* name_value = entries[i].get("name");
    const std::string name = name_value && name_value->is_string() ? name_value->as_string() : coin;
    const json::Value* tokens = entries[i].get("tokens");
    const json::Array* token_list = tokens ? tokens->if_array() : nullptr;
    auto token = token_list && !token_list->empty() ? token_list->front().as_u64() : std::nullopt;
    if (!token) co_return fail(invalid);
    std::optional<std::uint64_t> decimals;
    if (const json::Value* all = (*answer)[0].get("tokens"); all && all->is_array()) {
        for (const auto& t : all->as_array()) {
            const json::Value* index = t.get("index");
            if (index && index->as_u64() == token) {
                if (const json::Value* sz = t.get("szDecimals")) decimals = sz->as_u64();
                break;
            }
        }
    }
    if (!decimals) co_return fail(VornError::decode("Hyperliquid spot token missing szDecimals"));
    if (*decimals > UINT32_MAX) {
        co_return fail(VornError::decode("invalid Hyperliquid szDecimals: out of range integral type conversion attempted"));
    }
    const json::Array* contexts = answer->size() > 1 ? (*answer)[1].if_array() : nullptr;
    if (!contexts) co_return fail(invalid);
    const json::Value* context = nullptr;
    for (const auto& c : *contexts) {
        const json::Value* c_coin = c.get("coin");
        if (c_coin && c_coin->is_string() && c_coin->as_string() == name) {
            context = &c;
            break;
        }
    }
    if (!context && i < contexts->size()) context = &(*contexts)[i];
    if (!context) co_return fail_message(fill("Hyperliquid spot asset context not found for {}", name));
    VORN_CO_TRY(mid, trade::parse_mid_price(*context));
    co_return std::pair<double, std::uint32_t>(mid, static_cast<std::uint32_t>(*decimals));
}

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::place_market_order_from_params(
    HyperliquidParams p, std::optional<bool> is_buy_override) const {
    VORN_CO_TRY(symbol, p.required("product_symbol"));
    bool is_buy;
    if (is_buy_override) {
        is_buy = *is_buy_override;
    } else {
        VORN_CO_TRY(b, p.required_bool("isBuy"));
        is_buy = b;
    }
    VORN_CO_TRY_VOID(p.positive_decimal("size"));
    double slippage = 0.05;
    if (auto text = p.get("slippage")) {
        auto d = params::parse_decimal(*text);
        if (!d) co_return fail_message(fill("invalid Hyperliquid slippage: {}", d.error()));
        slippage = *d;
    }
    if (!std::isfinite(slippage) || slippage < 0 || slippage >= 1) {
        co_return fail_message("Hyperliquid slippage must be finite and at least 0 but less than 1");
    }
    VORN_CO_TRY(coin_text, coin(symbol));
    std::optional<std::uint64_t> asset;
    if (auto parts = symbol_parts(symbol)) asset = parts->second;
    const bool spot = (asset && *asset >= 10000 && *asset < 100000) || coin_text.starts_with('@') ||
                      coin_text.find('/') != std::string::npos;
    std::pair<double, std::uint32_t> mid;
    if (spot) {
        VORN_CO_TRY(m, co_await spot_mid_price(coin_text, asset));
        mid = m;
    } else {
        VORN_CO_TRY(m, co_await mid_price(coin_text));
        mid = m;
    }
    const std::uint32_t max_decimals = spot ? 8 : 6;
    const std::uint32_t decimals = mid.second > max_decimals ? 0 : max_decimals - mid.second;
    const double target = is_buy ? (1 + slippage) * mid.first : (1 - slippage) * mid.first;
    std::string price = trade::format_market_order_price(is_buy, decimals, target);
    VORN_CO_TRY(reduce_only, p.optional_bool("reduceOnly"));
    HyperliquidParams priced = p.with_overrides({{"price", price},
                                                 {"isBuy", is_buy ? "true" : "false"},
                                                 {"reduceOnly", reduce_only.value_or(false) ? "true" : "false"}});
    if (priced.has("triggerPx") || priced.has("tpsl")) {
        priced.push("isMarket", "true");
    } else {
        priced.push("tif", "Ioc");
    }
    co_return co_await place_order_from_params(std::move(priced), std::nullopt, std::nullopt);
}

// ---- the order family: placing, cancelling, modifying ----

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::trade_request(const Entry& entry,
                                                                                   Params pairs) const {
    const std::string_view name = entry.name;
    HyperliquidParams p(std::move(pairs));
    VORN_CO_TRY_VOID(trade::validate_private_params(name, p));
    for (const auto& route : kOrderRoutes) {
        if (route.name != name) continue;
        if (route.market) co_return co_await place_market_order_from_params(std::move(p), route.is_buy);
        co_return co_await place_order_from_params(std::move(p), route.is_buy, route.reduce_only);
    }
    OrderedMap action;
    Expect expect = Expect::Any;
    if (name == "noop") {
        VORN_CO_TRY_VOID(p.required_u64("nonce"));
        action.emplace_back("type", OrderedValue("noop"));
    } else if (name == "place_batch_orders") {
        VORN_CO_TRY(items, trade::batch_items(p, "orders", {"product_symbol", "isBuy", "price", "size", "reduceOnly",
                                                            "tif", "isMarket", "triggerPx", "tpsl", "cloid"}));
        OrderedArray orders;
        for (const auto& item : items) {
            VORN_CO_TRY(reduce_only, item.optional_bool("reduceOnly"));
            VORN_CO_TRY(order, order_value_from_params(item, std::nullopt, reduce_only.value_or(false)));
            orders.push_back(std::move(order));
        }
        VORN_CO_TRY(batch, order_action(std::move(orders), p));
        co_return co_await submit_action(std::move(batch), p);
    } else if (name == "cancel_order" || name == "cancel_order_by_cloid") {
        const bool by_cloid = name == "cancel_order_by_cloid";
        VORN_CO_TRY(symbol, p.required("product_symbol"));
        VORN_CO_TRY(asset, asset_id(symbol));
        OrderedMap cancel;
        if (by_cloid) {
            VORN_CO_TRY(cloid, p.cloid("cloid"));
            cancel = {{"asset", u64v(asset)}, {"cloid", OrderedValue(std::move(cloid))}};
        } else {
            VORN_CO_TRY(oid, p.required_u64("oid"));
            cancel = {{"a", u64v(asset)}, {"o", u64v(oid)}};
        }
        action.emplace_back("type", OrderedValue(by_cloid ? "cancelByCloid" : "cancel"));
        action.emplace_back("cancels", OrderedValue(OrderedArray{OrderedValue(std::move(cancel))}));
        expect = Expect::Single;
    } else if (name == "cancel_batch_orders" || name == "cancel_batch_orders_by_cloid") {
        const bool by_cloid = name == "cancel_batch_orders_by_cloid";
        auto items = by_cloid ? trade::batch_items(p, "cancels", {"product_symbol", "cloid"})
                              : trade::batch_items(p, "cancels", {"product_symbol", "oid"});
        if (!items) co_return fail(std::move(items.error()));
        OrderedArray cancels;
        for (const auto& item : *items) {
            VORN_CO_TRY(symbol, item.required("product_symbol"));
            VORN_CO_TRY(asset, asset_id(symbol));
            if (by_cloid) {
                VORN_CO_TRY(cloid, item.cloid("cloid"));
                cancels.push_back(OrderedValue(OrderedMap{{"asset", u64v(asset)}, {"cloid", OrderedValue(std::move(cloid))}}));
            } else {
                VORN_CO_TRY(oid, item.required_u64("oid"));
                cancels.push_back(OrderedValue(OrderedMap{{"a", u64v(asset)}, {"o", u64v(oid)}}));
            }
        }
        action.emplace_back("type", OrderedValue(by_cloid ? "cancelByCloid" : "cancel"));
        action.emplace_back("cancels", OrderedValue(std::move(cancels)));
    } else if (name == "modify_order") {
        VORN_CO_TRY(order, order_value_from_params(p, std::nullopt, std::nullopt));
        VORN_CO_TRY(oid_text, p.required("oid"));
        VORN_CO_TRY(oid, trade::order_identifier(oid_text));
        action.emplace_back("type", OrderedValue("modify"));
        action.emplace_back("oid", std::move(oid));
        action.emplace_back("order", std::move(order));
    } else if (name == "modify_batch_orders") {
        VORN_CO_TRY(modifies, p.ordered_json_required("modifies"));
        VORN_CO_TRY(normal, trade::normalize_batch_modifies(std::move(modifies)));
        action.emplace_back("type", OrderedValue("batchModify"));
        action.emplace_back("modifies", std::move(normal));
    } else if (name == "schedule_cancel") {
        VORN_CO_TRY(time, p.optional_u64("time"));
        action.emplace_back("type", OrderedValue("scheduleCancel"));
        if (time) {
            VORN_CO_TRY(bound, schedule_cancel_bound());
            if (*time < bound) {
                co_return fail_message(fill("Hyperliquid schedule cancel time must be at least {}", std::to_string(bound)));
            }
            action.emplace_back("time", u64v(*time));
        }
    } else {
        co_return fail_message(fill("unsupported Hyperliquid private method: {}", name));
    }
    co_return co_await submit_action(OrderedValue(std::move(action)), p, expect);
}

// ---- leverage, margin, TWAP and account actions ----

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::position_request(const Entry& entry,
                                                                                      Params pairs) const {
    const std::string_view name = entry.name;
    HyperliquidParams p(std::move(pairs));
    VORN_CO_TRY_VOID(trade::validate_private_params(name, p));
    OrderedMap action;
    Expect expect = Expect::Any;
    if (name == "update_leverage") {
        VORN_CO_TRY(symbol, p.required("product_symbol"));
        VORN_CO_TRY(asset, asset_id(symbol));
        VORN_CO_TRY(cross, p.required_bool("isCross"));
        VORN_CO_TRY(leverage, trade::positive_u64(p, "leverage"));
        action = {{"type", OrderedValue("updateLeverage")}, {"asset", u64v(asset)}, {"isCross", OrderedValue(cross)},
                  {"leverage", u64v(leverage)}};
    } else if (name == "update_isolated_margin") {
        VORN_CO_TRY(symbol, p.required("product_symbol"));
        VORN_CO_TRY(asset, asset_id(symbol));
        VORN_CO_TRY(buy, p.required_bool("isBuy"));
        VORN_CO_TRY(ntli, p.required_i64("ntli"));
        action = {{"type", OrderedValue("updateIsolatedMargin")}, {"asset", u64v(asset)}, {"isBuy", OrderedValue(buy)},
                  {"ntli", OrderedValue::from_i64(ntli)}};
    } else if (name == "place_twap_order") {
        VORN_CO_TRY(symbol, p.required("product_symbol"));
        VORN_CO_TRY(asset, asset_id(symbol));
        VORN_CO_TRY(buy, p.required_bool("isBuy"));
        VORN_CO_TRY(size_text, p.positive_decimal("size"));
        VORN_CO_TRY(size, params::wire_decimal(size_text, "size"));
        VORN_CO_TRY(reduce_only, p.required_bool("reduceOnly"));
        VORN_CO_TRY(minutes, trade::positive_u64(p, "minutes"));
        VORN_CO_TRY(randomize, p.required_bool("randomize"));
        OrderedMap twap{{"a", u64v(asset)},       {"b", OrderedValue(buy)},     {"s", OrderedValue(std::move(size))},
                        {"r", OrderedValue(reduce_only)}, {"m", u64v(minutes)}, {"t", OrderedValue(randomize)}};
        action = {{"type", OrderedValue("twapOrder")}, {"twap", OrderedValue(std::move(twap))}};
    } else if (name == "cancel_twap_order") {
        VORN_CO_TRY(symbol, p.required("product_symbol"));
        VORN_CO_TRY(asset, asset_id(symbol));
        VORN_CO_TRY(id, p.required_u64("twap_id"));
        action = {{"type", OrderedValue("twapCancel")}, {"a", u64v(asset)}, {"t", u64v(id)}};
    } else if (name == "create_sub_account") {
        VORN_CO_TRY(sub, p.required("name"));
        action = {{"type", OrderedValue("createSubAccount")}, {"name", OrderedValue(sub)}};
    } else if (name == "set_agent_abstraction") {
        VORN_CO_TRY(abstraction, p.required_one_of("abstraction", {"i", "u", "p"}));
        action = {{"type", OrderedValue("agentSetAbstraction")}, {"abstraction", OrderedValue(abstraction)}};
    } else if (name == "enable_agent_dex_abstraction") {
        action = {{"type", OrderedValue("agentEnableDexAbstraction")}};
    } else if (name == "reserve_request_weight") {
        VORN_CO_TRY(weight, p.required_u64("weight"));
        if (weight == 0) co_return fail_message("weight must be positive");
        action = {{"type", OrderedValue("reserveRequestWeight")}, {"weight", u64v(weight)}};
    } else {
        co_return fail_message(fill("unsupported Hyperliquid private method: {}", name));
    }
    co_return co_await submit_action(OrderedValue(std::move(action)), p, expect);
}

}  // namespace vorn::exchanges::hyperliquid
