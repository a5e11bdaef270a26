#include "exchanges/hyperliquid/trade.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "error/text.hpp"
#include "kit/numbers.hpp"

namespace vorn::exchanges::hyperliquid::trade {
namespace {

bool is_hex(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool listed(Names names, std::string_view n) {
    return std::find(names.begin(), names.end(), n) != names.end();
}

// A non-negative integer of either kind as unsigned.
std::optional<std::uint64_t> unsigned_of(const OrderedValue& v) {
    if (const auto* u = v.if_u64()) return *u;
    if (const auto* i = v.if_i64(); i && *i >= 0) return static_cast<std::uint64_t>(*i);
    return std::nullopt;
}

// "0x" and 1 to 64 hexadecimal digits, as "0x" and 64 digits (leading zeros
// added): the exchange's own SDK writes r and s without leading zeros.
std::optional<std::string> padded_word(const json::Value* v) {
    const std::string* s = v ? v->if_string() : nullptr;
    if (!s || s->size() < 3 || s->size() > 66 || (*s)[0] != '0' || (*s)[1] != 'x') return std::nullopt;
    for (std::size_t i = 2; i < s->size(); ++i) {
        if (!is_hex((*s)[i])) return std::nullopt;
    }
    return "0x" + std::string(66 - s->size(), '0') + s->substr(2);
}

}  // namespace

Result<const OrderedMap*> exact_object(const OrderedValue& value, std::string_view label, Names allowed,
                                       Names required) {
    const OrderedMap* map = value.if_map();
    if (!map) return fail_message(fill("Hyperliquid {} must be a JSON object", label));
    for (std::size_t i = 0; i < map->size(); ++i) {
        const std::string& key = (*map)[i].first;
        if (!listed(allowed, key)) return fail_message(fill("unsupported Hyperliquid {} field: {}", label, key));
        for (std::size_t j = 0; j < i; ++j) {
            if ((*map)[j].first == key) return fail_message(fill("duplicate Hyperliquid {} field: {}", label, key));
        }
    }
    for (auto key : required) {
        if (!value.find(key)) return fail_message(fill("missing Hyperliquid {} field: {}", label, key));
    }
    return map;
}

Result<const OrderedValue*> field(const OrderedMap& pairs, std::string_view key) {
    for (const auto& [k, v] : pairs) {
        if (k == key) return &v;
    }
    return fail_message(fill("missing Hyperliquid field: {}", key));
}

Result<bool> normalize_boolean(const OrderedValue& value, std::string_view name) {
    if (const bool* b = value.if_bool()) return *b;
    return fail_message(fill("Hyperliquid {} must be a boolean", name));
}

Result<std::string> normalize_positive_string(const OrderedValue& value, std::string_view name) {
    const std::string* text = value.if_text();
    if (!text) return fail_message(fill("Hyperliquid {} must be a decimal string", name));
    auto d = params::parse_decimal(*text);
    if (!d) return fail_message(fill("invalid Hyperliquid {}: {}", name, d.error()));
    if (!std::isfinite(*d) || !(*d > 0)) {
        return fail_message(fill("Hyperliquid {} must be a finite positive decimal string", name));
    }
    return params::wire_decimal(*text, name);
}

Result<OrderedValue> normalize_wire_order_type(const OrderedValue& value) {
    VORN_TRY(pairs, exact_object(value, "modify order type", {"limit", "trigger"}, {}));
    const OrderedValue* limit = value.find("limit");
    const OrderedValue* trigger = value.find("trigger");
    if ((limit != nullptr) == (trigger != nullptr)) {
        return fail_message("Hyperliquid modify order type requires exactly one of limit or trigger");
    }
    (void)pairs;
    if (trigger) {
        VORN_TRY_VOID(exact_object(*trigger, "modify trigger type", {"isMarket", "triggerPx", "tpsl"},
                                   {"isMarket", "triggerPx", "tpsl"}));
        const std::string* tpsl = trigger->find("tpsl")->if_text();
        if (!tpsl) return fail_message("Hyperliquid modify tpsl must be a string");
        if (*tpsl != "tp" && *tpsl != "sl") return fail_message(fill("invalid Hyperliquid tpsl: {}", *tpsl));
        VORN_TRY(is_market, normalize_boolean(*trigger->find("isMarket"), "isMarket"));
        VORN_TRY(px, normalize_positive_string(*trigger->find("triggerPx"), "triggerPx"));
        OrderedMap inner{{"isMarket", OrderedValue(is_market)}, {"triggerPx", OrderedValue(std::move(px))},
                         {"tpsl", OrderedValue(*tpsl)}};
        return OrderedValue(OrderedMap{{"trigger", OrderedValue(std::move(inner))}});
    }
    VORN_TRY_VOID(exact_object(*limit, "modify limit type", {"tif"}, {"tif"}));
    const std::string* tif = limit->find("tif")->if_text();
    if (!tif) return fail_message("Hyperliquid modify tif must be a string");
    if (*tif != "Alo" && *tif != "Ioc" && *tif != "Gtc") return fail_message(fill("invalid Hyperliquid tif: {}", *tif));
    return OrderedValue(OrderedMap{{"limit", OrderedValue(OrderedMap{{"tif", OrderedValue(*tif)}})}});
}

Result<OrderedValue> normalize_wire_order(const OrderedValue& value) {
    VORN_TRY_VOID(exact_object(value, "modify order", {"a", "b", "p", "s", "r", "t", "c"}, {"a", "b", "p", "s", "r", "t"}));
    auto asset = unsigned_of(*value.find("a"));
    if (!asset) return fail_message("Hyperliquid a must be an unsigned integer");
    VORN_TRY(b, normalize_boolean(*value.find("b"), "b"));
    VORN_TRY(p, normalize_positive_string(*value.find("p"), "p"));
    VORN_TRY(s, normalize_positive_string(*value.find("s"), "s"));
    VORN_TRY(r, normalize_boolean(*value.find("r"), "r"));
    VORN_TRY(t, normalize_wire_order_type(*value.find("t")));
    OrderedMap out;
    out.reserve(7);
    out.emplace_back("a", OrderedValue::from_u64(*asset));
    out.emplace_back("b", OrderedValue(b));
    out.emplace_back("p", OrderedValue(std::move(p)));
    out.emplace_back("s", OrderedValue(std::move(s)));
    out.emplace_back("r", OrderedValue(r));
    out.emplace_back("t", std::move(t));
    if (const OrderedValue* c = value.find("c")) {
        const std::string* text = c->if_text();
        if (!text) return fail_message("Hyperliquid modify order c must be a string");
        VORN_TRY(cloid, params::normalize_cloid(*text, "c"));
        out.emplace_back("c", OrderedValue(std::move(cloid)));
    }
    return OrderedValue(std::move(out));
}

Result<OrderedValue> normalize_modify(const OrderedValue& value) {
    VORN_TRY_VOID(exact_object(value, "modify", {"oid", "order"}, {"oid", "order"}));
    const OrderedValue& oid = *value.find("oid");
    OrderedValue id;
    if (const std::string* text = oid.if_text()) {
        VORN_TRY(cloid, params::normalize_cloid(*text, "oid"));
        id = OrderedValue(std::move(cloid));
    } else if (auto n = unsigned_of(oid)) {
        id = OrderedValue::from_u64(*n);
    } else {
        return fail_message("Hyperliquid oid must be an unsigned integer");
    }
    VORN_TRY(order, normalize_wire_order(*value.find("order")));
    return OrderedValue(OrderedMap{{"oid", std::move(id)}, {"order", std::move(order)}});
}

Result<OrderedValue> normalize_batch_modifies(OrderedValue value) {
    const auto* items = value.if_array();
    if (!items) return fail_message("Hyperliquid modifies must be a JSON array");
    if (items->empty()) return fail_message("Hyperliquid modifies must not be empty");
    msgpack::OrderedArray out;
    out.reserve(items->size());
    for (const auto& item : *items) {
        VORN_TRY(m, normalize_modify(item));
        out.push_back(std::move(m));
    }
    return OrderedValue(std::move(out));
}

Result<OrderedValue> order_identifier(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        VORN_TRY(cloid, params::normalize_cloid(text, "oid"));
        return OrderedValue(std::move(cloid));
    }
    auto n = exchange::parse_u64(text);
    if (!n) return fail_message(fill("Hyperliquid oid must be an unsigned integer or client order id: {}", n.error()));
    return OrderedValue::from_u64(*n);
}

Result<std::uint64_t> positive_u64(const HyperliquidParams& params, std::string_view name) {
    VORN_TRY(n, params.required_u64(name));
    if (n == 0) return fail_message(fill("Hyperliquid {} must be greater than zero", name));
    return n;
}

Result<std::vector<HyperliquidParams>> batch_items(const HyperliquidParams& params, std::string_view name,
                                                   Names allowed) {
    VORN_TRY(text, params.required(name));
    auto value = json::parse_raw(text);
    if (!value) return fail_message(fill("invalid JSON parameter {}: {}", name, value.error()));
    const json::Array* items = value->if_array();
    if (!items) return fail_message(fill("Hyperliquid {} must be a JSON array", name));
    if (items->empty()) return fail_message(fill("Hyperliquid {} must not be empty", name));
    std::vector<HyperliquidParams> out;
    out.reserve(items->size());
    for (const auto& item : *items) {
        const json::Object* object = item.if_object();
        if (!object) return fail_message(fill("Hyperliquid {} items must be JSON objects", name));
        Params pairs;
        for (std::size_t i = 0; i < object->size(); ++i) {
            const json::Value& v = object->value(i);
            const std::string& key = object->key(i);
            if (v.is_null()) continue;
            if (const std::string* s = v.if_string()) {
                pairs.emplace_back(key, *s);
            } else if (const bool* b = v.if_bool()) {
                pairs.emplace_back(key, *b ? "true" : "false");
            } else if (v.is_number() && (v.as_i64() || v.as_u64())) {
                pairs.emplace_back(key, v.number_text());
            } else {
                return fail_message(fill("Hyperliquid {} field {} must be a string, boolean or integer", name, key));
            }
        }
        HyperliquidParams item_params(std::move(pairs));
        VORN_TRY_VOID(item_params.ensure_allowed(allowed));
        out.push_back(std::move(item_params));
    }
    return out;
}

Result<json::Value> signature_param(const HyperliquidParams& params) {
    VORN_TRY(text, params.required("signature"));
    auto value = json::parse_raw(text);
    if (!value) return fail_message(value.error());
    constexpr std::string_view kBad = "signature requires 32-byte r/s and v 27 or 28";
    json::Object* object = value->if_object();
    if (!object || object->size() != 3) return fail_message(std::string(kBad));
    auto r = padded_word(object->find("r"));
    auto s = padded_word(object->find("s"));
    const json::Value* v = object->find("v");
    const auto vv = v ? v->as_u64() : std::nullopt;
    if (!r || !s || !vv || (*vv != 27 && *vv != 28)) return fail_message(std::string(kBad));
    object->insert_or_assign("r", json::Value(std::move(*r)));
    object->insert_or_assign("s", json::Value(std::move(*s)));
    return std::move(*value);
}

Result<UserSignedFields> user_signed_fields(const HyperliquidParams& params) {
    VORN_TRY(nonce, params.required_u64("nonce"));
    VORN_TRY(chain, params.required("signatureChainId"));
    bool ok = chain.size() > 2 && chain[0] == '0' && chain[1] == 'x';
    for (std::size_t i = 2; ok && i < chain.size(); ++i) ok = is_hex(chain[i]);
    if (!ok) return fail_message("signatureChainId must be a hexadecimal chain ID");
    VORN_TRY(signature, signature_param(params));
    return UserSignedFields{std::string(chain), nonce, std::move(signature)};
}

Status validate_private_params(std::string_view name, const HyperliquidParams& params) {
    using List = std::vector<std::string_view>;
    static const auto* lists = new std::unordered_map<std::string_view, List>{
        {"noop", {"nonce", "vaultAddress", "expiresAfter"}},
        {"place_order", {"product_symbol", "isBuy", "price", "size", "reduceOnly", "tif", "isMarket", "triggerPx",
                         "tpsl", "cloid", "grouping", "builder_address", "fee_ten_bp", "vaultAddress", "expiresAfter"}},
        {"place_future_limit_order", {"product_symbol", "isBuy", "price", "size", "tif", "cloid", "grouping",
                                      "builder_address", "fee_ten_bp", "vaultAddress", "expiresAfter"}},
        {"place_future_limit_buy_order", {"product_symbol", "price", "size", "tif", "cloid", "grouping",
                                          "builder_address", "fee_ten_bp", "vaultAddress", "expiresAfter"}},
        {"place_future_limit_sell_order", {"product_symbol", "price", "size", "tif", "cloid", "grouping",
                                           "builder_address", "fee_ten_bp", "vaultAddress", "expiresAfter"}},
        {"place_future_market_order", {"product_symbol", "isBuy", "size", "reduceOnly", "slippage", "triggerPx",
                                       "tpsl", "cloid", "grouping", "builder_address", "fee_ten_bp", "vaultAddress",
                                       "expiresAfter"}},
        {"place_future_market_buy_order", {"product_symbol", "size", "reduceOnly", "slippage", "triggerPx", "tpsl",
                                           "cloid", "grouping", "builder_address", "fee_ten_bp", "vaultAddress",
                                           "expiresAfter"}},
        {"place_future_market_sell_order", {"product_symbol", "size", "reduceOnly", "slippage", "triggerPx", "tpsl",
                                            "cloid", "grouping", "builder_address", "fee_ten_bp", "vaultAddress",
                                            "expiresAfter"}},
        {"place_batch_orders", {"orders", "grouping", "builder_address", "fee_ten_bp", "vaultAddress", "expiresAfter"}},
        {"cancel_order", {"product_symbol", "oid", "vaultAddress", "expiresAfter"}},
        {"cancel_order_by_cloid", {"product_symbol", "cloid", "vaultAddress", "expiresAfter"}},
        {"cancel_batch_orders", {"cancels", "vaultAddress", "expiresAfter"}},
        {"cancel_batch_orders_by_cloid", {"cancels", "vaultAddress", "expiresAfter"}},
        {"modify_order", {"oid", "product_symbol", "isBuy", "price", "size", "reduceOnly", "tif", "isMarket",
                          "triggerPx", "tpsl", "cloid", "vaultAddress", "expiresAfter"}},
        {"modify_batch_orders", {"modifies", "vaultAddress", "expiresAfter"}},
        {"schedule_cancel", {"time", "vaultAddress", "expiresAfter"}},
        {"update_leverage", {"product_symbol", "isCross", "leverage", "vaultAddress", "expiresAfter"}},
        {"update_isolated_margin", {"product_symbol", "isBuy", "ntli", "vaultAddress", "expiresAfter"}},
        {"place_twap_order", {"product_symbol", "isBuy", "size", "reduceOnly", "minutes", "randomize",
                              "vaultAddress", "expiresAfter"}},
        {"cancel_twap_order", {"product_symbol", "twap_id", "vaultAddress", "expiresAfter"}},
        {"create_sub_account", {"name", "nonce", "expiresAfter"}},
        {"transfer_vault_usd", {"targetVault", "isDeposit", "usd", "nonce", "expiresAfter"}},
        {"transfer_sub_account_usd", {"subAccountUser", "isDeposit", "usd", "nonce", "expiresAfter"}},
        {"transfer_sub_account_spot", {"subAccountUser", "isDeposit", "token", "amount", "nonce", "expiresAfter"}},
        {"transfer_hip3_liquidator", {"dex", "ntl", "isDeposit", "nonce", "expiresAfter"}},
        {"transfer_between_dexes", {"sourceDex", "destinationDex", "token", "amount"}},
        {"transfer_usdc_spot_perp", {"amount", "toPerp", "nonce", "signature", "signatureChainId"}},
        {"set_agent_abstraction", {"abstraction", "vaultAddress", "expiresAfter"}},
        {"enable_agent_dex_abstraction", {"nonce", "expiresAfter"}},
        {"reserve_request_weight", {"weight", "expiresAfter"}},
        {"set_user_abstraction", {"user", "abstraction", "nonce", "signature", "signatureChainId"}},
        {"set_user_dex_abstraction_signed", {"user", "enabled", "nonce", "signature", "signatureChainId"}},
        {"approve_agent_signed", {"agentAddress", "agentName", "nonce", "signature", "signatureChainId"}},
        {"deposit_staking_signed", {"wei", "nonce", "signature", "signatureChainId"}},
        {"withdraw_staking_signed", {"wei", "nonce", "signature", "signatureChainId"}},
        {"delegate_tokens_signed", {"validator", "wei", "isUndelegate", "nonce", "signature", "signatureChainId"}},
        {"borrow_lend_signed", {"action", "nonce", "signature", "vaultAddress", "expiresAfter"}},
    };
    auto it = lists->find(name);
    if (it == lists->end()) return {};
    return params.ensure_allowed(std::span<const std::string_view>(it->second));
}

Result<double> parse_mid_price(const json::Value& context) {
    const json::Value* mid = context.get("midPx");
    if (!mid) return fail(VornError::decode("Hyperliquid asset context missing midPx"));
    if (mid->is_number()) {
        auto d = mid->as_f64();
        if (!d) return fail(VornError::decode("invalid Hyperliquid midPx"));
        return *d;
    }
    if (const std::string* text = mid->if_string()) {
        auto d = params::parse_decimal(*text);
        if (!d) return fail(VornError::decode(std::string(d.error())));
        return *d;
    }
    return fail(VornError::decode("invalid Hyperliquid midPx type"));
}

std::string format_market_order_price(bool is_buy, std::uint32_t decimals, double x) {
    if (!std::isfinite(x) || !(x > 0)) return "0";
    const double sig_step = std::pow(10.0, std::floor(std::log10(x)) - 4);
    const double dec_step = std::pow(10.0, -static_cast<double>(decimals));
    const double step = std::max(sig_step, dec_step);
    const double rounded = is_buy ? step * std::ceil(x / step) : step * std::floor(x / step);
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.12f", rounded);
    std::string out(buf);
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

}  // namespace vorn::exchanges::hyperliquid::trade
