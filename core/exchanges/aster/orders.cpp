// The trading family: orders, batches, strategy (OTO/OCO/OTOCO) orders,
// guarded cancels, leverage and margin settings, and sub-account transfers.

#include "error/text.hpp"
#include "exchanges/aster/client.hpp"
#include "exchanges/aster/signing.hpp"
#include "exchanges/aster/trade.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::aster {
namespace {

using params::kMax;
using params::NameSpan;

enum class Sender : std::uint8_t { Signed, AtNonce, Strategy, StrategyUpdate, SubTransfer };

// What an operation copies from the caller and appends after it.
enum Append : std::uint8_t { kNone = 0, kSymbolRequired = 1, kSymbolOptional = 2, kSide = 4, kLookup = 8,
                             kBatchOrders = 16, kBatchAmendments = 32, kGuardedLists = 64 };

struct TradeOp {
    std::string_view name;
    AsterMarket market;
    HttpMethod method;
    std::string_view path;
    Sender sender;
    std::initializer_list<std::string_view> copied;
    unsigned append;
};

constexpr AsterMarket S = AsterMarket::Spot;
constexpr AsterMarket F = AsterMarket::Futures;
constexpr HttpMethod GET = HttpMethod::Get;
constexpr HttpMethod POST = HttpMethod::Post;
constexpr HttpMethod PUT = HttpMethod::Put;
constexpr HttpMethod DEL = HttpMethod::Delete;

const TradeOp kTradeOps[] = {
    {"noop_spot", S, POST, "/api/v3/noop", Sender::AtNonce, {}, kNone},
    {"noop_futures", F, POST, "/fapi/v3/noop", Sender::AtNonce, {}, kNone},
    {"place_spot_order", S, POST, "/api/v3/order", Sender::AtNonce,
     {"type", "timeInForce", "quantity", "quoteOrderQty", "price", "newClientOrderId", "stopPrice"},
     kSymbolRequired | kSide},
    {"get_spot_order", S, GET, "/api/v3/order", Sender::Signed, {"orderId", "origClientOrderId"},
     kLookup | kSymbolRequired},
    {"cancel_spot_order", S, DEL, "/api/v3/order", Sender::Signed, {"orderId", "origClientOrderId"},
     kLookup | kSymbolRequired},
    {"get_spot_open_order", S, GET, "/api/v3/openOrder", Sender::Signed, {"orderId", "origClientOrderId"},
     kLookup | kSymbolRequired},
    {"get_spot_open_orders", S, GET, "/api/v3/openOrders", Sender::Signed, {}, kSymbolOptional},
    {"get_spot_all_orders", S, GET, "/api/v3/allOrders", Sender::Signed, {"orderId", "startTime", "endTime", "limit"},
     kSymbolRequired},
    {"get_spot_user_trades", S, GET, "/api/v3/userTrades", Sender::Signed,
     {"orderId", "startTime", "endTime", "fromId", "limit"}, kSymbolOptional},
    {"cancel_all_spot_open_orders", S, DEL, "/api/v3/allOpenOrders", Sender::Signed,
     {"orderIdList", "origClientOrderIdList"}, kSymbolRequired},
    {"place_futures_order", F, POST, "/fapi/v3/order", Sender::AtNonce,
     {"positionSide", "type", "timeInForce", "quantity", "reduceOnly", "price", "newClientOrderId", "stopPrice",
      "closePosition", "activationPrice", "callbackRate", "workingType", "priceProtect", "newOrderRespType",
      "pegPriceType", "pegOffset", "stpMode"},
     kSymbolRequired | kSide},
    {"get_futures_order", F, GET, "/fapi/v3/order", Sender::Signed, {"orderId", "origClientOrderId"},
     kLookup | kSymbolRequired},
    {"modify_futures_order", F, PUT, "/fapi/v3/order", Sender::Signed,
     {"orderId", "origClientOrderId", "quantity", "price"}, kLookup | kSymbolRequired},
    {"cancel_futures_order", F, DEL, "/fapi/v3/order", Sender::Signed, {"orderId", "origClientOrderId"},
     kLookup | kSymbolRequired},
    {"get_futures_open_order", F, GET, "/fapi/v3/openOrder", Sender::Signed, {"orderId", "origClientOrderId"},
     kLookup | kSymbolRequired},
    {"get_futures_open_orders", F, GET, "/fapi/v3/openOrders", Sender::Signed, {}, kSymbolOptional},
    {"get_futures_all_orders", F, GET, "/fapi/v3/allOrders", Sender::Signed,
     {"orderId", "startTime", "endTime", "limit"}, kSymbolRequired},
    {"cancel_all_futures_open_orders", F, DEL, "/fapi/v3/allOpenOrders", Sender::Signed, {}, kSymbolRequired},
    {"place_futures_batch_orders", F, POST, "/fapi/v3/batchOrders", Sender::AtNonce, {}, kBatchOrders},
    {"modify_futures_batch_orders", F, PUT, "/fapi/v3/batchOrders", Sender::Signed, {}, kBatchAmendments},
    {"cancel_futures_batch_orders", F, DEL, "/fapi/v3/batchOrders", Sender::Signed,
     {"orderIdList", "origClientOrderIdList"}, kSymbolRequired},
    {"place_futures_chase_order", F, POST, "/fapi/v3/chase", Sender::Signed,
     {"positionSide", "quantityUnit", "quantity", "reduceOnly", "chaseOffset", "chaseOffsetType", "maxChaseOffset",
      "maxChaseOffsetType", "timeInForce", "clientStrategyId"},
     kSymbolRequired | kSide},
    {"guarded_cancel_futures_order", F, DEL, "/fapi/v3/guardedCancelOrder", Sender::AtNonce,
     {"orderId", "origClientOrderId"}, kSymbolRequired},
    {"guarded_cancel_futures_batch_orders", F, DEL, "/fapi/v3/guardedBatchOrders", Sender::AtNonce, {},
     kGuardedLists | kSymbolRequired},
    {"set_futures_leverage", F, POST, "/fapi/v3/leverage", Sender::Signed, {"leverage"}, kSymbolRequired},
    {"set_futures_margin_type", F, POST, "/fapi/v3/marginType", Sender::Signed, {"marginType"}, kSymbolRequired},
    {"set_futures_countdown_cancel_all", F, POST, "/fapi/v3/countdownCancelAll", Sender::Signed, {"countdownTime"},
     kSymbolRequired},
    {"place_futures_strategy_order", F, POST, "/fapi/v3/placeStrategyOrder", Sender::Strategy, {}, kNone},
    {"update_futures_strategy_order", F, POST, "/fapi/v3/updateStrategyOrder", Sender::StrategyUpdate, {}, kNone},
    {"get_futures_strategy_open_order", F, GET, "/fapi/v3/strategyOpenOrder", Sender::Signed,
     {"strategyId", "clientStrategyId", "strategyType"}, kNone},
    {"get_futures_strategy_history_order", F, GET, "/fapi/v3/strategyHistoryOrder", Sender::Signed,
     {"strategyId", "clientStrategyId", "strategyType", "startTime", "endTime", "limit"}, kNone},
    {"transfer_sub_account", F, POST, "/fapi/v3/subAccountTransfer", Sender::SubTransfer, {}, kNone},
};

NameSpan span_of(std::initializer_list<std::string_view> names) { return NameSpan(names.begin(), names.size()); }

constexpr std::string_view kBatchNames[] = {"symbol", "product_symbol", "side", "positionSide", "type",
                                            "timeInForce", "quantity", "reduceOnly", "price", "newClientOrderId",
                                            "stopPrice", "activationPrice", "callbackRate", "workingType",
                                            "priceProtect", "newOrderRespType"};
constexpr std::string_view kAmendNames[] = {"symbol", "orderId", "origClientOrderId", "side", "quantity", "price"};
constexpr std::string_view kStrategyNames[] = {
    "strategySubId", "securityType", "symbol",   "product_symbol", "side",           "positionSide",
    "type",          "quantity",     "price",    "stopPrice",      "timeInForce",    "workingType",
    "reduceOnly",    "closePosition", "priceProtect", "clientOrderId", "activationPrice", "callbackRate",
    "firstDrivenId", "firstDrivenOn", "firstTrigger", "secondDrivenId", "secondDrivenOn", "secondTrigger"};
constexpr std::string_view kDrivenOn[] = {"NEW",      "PARTIALLY_FILLED_OR_FILLED", "FILLED",   "CANCELED",
                                          "REPLACED", "STOPPED",                    "REJECTED", "EXPIRED"};

}  // namespace

Status AsterClient::push_required_side(Params& out, const AsterParams& params) const {
    VORN_TRY(side, params.required("side"));
    out.emplace_back("side", text::ascii_upper(side));
    return {};
}

Status AsterClient::resolve_order_object(json::Value& value) const {
    json::Object* object = value.if_object();
    if (!object) return fail_message("Aster order payload must be a JSON object.");
    bool translated = false;
    if (auto removed = object->erase("product_symbol")) {
        if (const std::string* text = removed->if_string()) {
            VORN_TRY(symbol, exchange_symbol(*text));
            object->insert_or_assign("symbol", json::Value(std::move(symbol)));
            translated = true;
        }
    }
    if (!translated) {
        if (json::Value* symbol = object->find("symbol")) {
            if (const std::string* text = symbol->if_string(); text && text->find('-') != std::string::npos) {
                VORN_TRY(mapped, exchange_symbol(*text));
                *symbol = json::Value(std::move(mapped));
            }
        }
    }
    if (json::Value* side = object->find("side"); side && side->is_string()) text::ascii_upper_in_place(side->as_string());
    return {};
}

Result<std::string> AsterClient::resolve_batch_orders(const AsterParams& params) const {
    VORN_TRY(value, params.json_required("batchOrders"));
    json::Array* items = value.if_array();
    if (!items) return fail_message("Aster batchOrders must be a JSON array.");
    if (items->empty() || items->size() > 5) return fail_message("Aster batchOrders must contain between 1 and 5 orders.");
    for (auto& item : *items) {
        VORN_TRY_VOID(resolve_order_object(item));
        VORN_TRY(pairs, AsterParams::from_json_object(item.as_object()));
        AsterParams order(pairs);
        VORN_TRY_VOID(order.ensure_allowed(kBatchNames));
        VORN_TRY_VOID(trade::validate_symbol_alias(order));
        VORN_TRY_VOID(trade::validate_futures_order(order, true));
    }
    return value.dump();
}

Result<std::string> AsterClient::resolve_batch_amendments(const AsterParams& params) const {
    VORN_TRY(value, params.json_required("batchOrders"));
    json::Array* items = value.if_array();
    if (!items) return fail_message("Aster batchOrders must be a JSON array");
    if (items->empty() || items->size() > 5) return fail_message("Aster batch amendments must contain between 1 and 5 orders");
    for (auto& item : *items) {
        VORN_TRY_VOID(resolve_order_object(item));
        VORN_TRY(pairs, AsterParams::from_json_object(item.as_object()));
        AsterParams order(pairs);
        VORN_TRY_VOID(order.ensure_allowed(kAmendNames));
        VORN_TRY_VOID(order.required("symbol"));
        VORN_TRY_VOID(trade::ensure_order_lookup(order));
        VORN_TRY_VOID(order.u64("orderId"));
        VORN_TRY_VOID(order.optional_one_of("side", {"BUY", "SELL"}));
        VORN_TRY_VOID(order.required_positive_decimal("quantity"));
        VORN_TRY_VOID(order.required_positive_decimal("price"));
    }
    return value.dump();
}

Result<std::string> AsterClient::resolve_strategy_orders(const AsterParams& params, bool update) const {
    VORN_TRY(value, params.json_required("subOrderList"));
    json::Array* items = value.if_array();
    if (!items) return fail_message("Aster subOrderList must be a JSON array.");
    VORN_TRY(strategy, params.required("strategyType"));
    const std::size_t n = strategy == "OTOCO" ? 3 : 2;
    const bool count_ok = update ? (!items->empty() && items->size() <= n) : items->size() == n;
    if (!count_ok) {
        std::string count = update ? fill("between 1 and {}", std::to_string(n)) : fill("exactly {}", std::to_string(n));
        return fail_message(fill("Aster {} subOrderList must contain {} orders.", strategy, count));
    }
    std::uint64_t position = 0;
    for (auto& item : *items) {
        ++position;
        VORN_TRY_VOID(resolve_order_object(item));
        VORN_TRY(pairs, AsterParams::from_json_object(item.as_object()));
        AsterParams order(pairs);
        VORN_TRY_VOID(order.ensure_allowed(kStrategyNames));
        VORN_TRY_VOID(trade::validate_symbol_alias(order));
        VORN_TRY_VOID(order.required_u64_range("strategySubId", 1, kMax));
        if (!update && *order.u64("strategySubId").value() != position) {
            return fail_message("Aster strategySubId values must start at 1 and match their array positions");
        }
        VORN_TRY_VOID(order.required_one_of("securityType", {"USDT_FUTURES", "COIN_FUTURES", "OPTIONS"}));
        VORN_TRY_VOID(order.required_one_of("side", {"BUY", "SELL"}));
        VORN_TRY_VOID(order.optional_one_of("positionSide", {"BOTH", "LONG", "SHORT"}));
        VORN_TRY_VOID(order.required_one_of("type", {"LIMIT", "MARKET", "STOP", "STOP_MARKET", "TAKE_PROFIT",
                                                     "TAKE_PROFIT_MARKET", "TRAILING_STOP_MARKET"}));
        VORN_TRY_VOID(order.optional_one_of("timeInForce", {"GTC", "GTX", "HIDDEN"}));
        VORN_TRY_VOID(order.optional_one_of("workingType", {"CONTRACT_PRICE", "MARK_PRICE"}));
        for (auto b : {"reduceOnly", "closePosition", "priceProtect"}) VORN_TRY_VOID(order.optional_bool(b));
        for (auto d : {"quantity", "price", "stopPrice"}) {
            if (auto v = order.get(d)) VORN_TRY_VOID(params::validate_decimal(d, *v));
        }
        for (auto d : {"activationPrice", "callbackRate"}) VORN_TRY_VOID(order.optional_decimal(d));
        for (auto d : {"firstDrivenOn", "secondDrivenOn"}) VORN_TRY_VOID(order.optional_one_of(d, kDrivenOn));
        for (auto t : {"firstTrigger", "secondTrigger"}) {
            VORN_TRY_VOID(order.optional_one_of(t, {"PLACE_ORDER", "CANCEL_ORDER"}));
        }
        for (auto i : {"firstDrivenId", "secondDrivenId"}) VORN_TRY_VOID(order.u64(i));
        if (!update) {
            auto close = order.get("closePosition");
            if (!text::ascii_iequals(close.value_or(""), "true")) VORN_TRY_VOID(order.required("quantity"));
            const std::string_view type = *order.get("type");
            if (type == "LIMIT") {
                VORN_TRY_VOID(order.required("price"));
                VORN_TRY_VOID(order.required("timeInForce"));
            } else if (type == "STOP" || type == "TAKE_PROFIT") {
                VORN_TRY_VOID(order.required("price"));
                VORN_TRY_VOID(order.required("stopPrice"));
            } else if (type == "STOP_MARKET" || type == "TAKE_PROFIT_MARKET") {
                VORN_TRY_VOID(order.required("stopPrice"));
            }
        }
    }
    return value.dump();
}

AsterClient::Served AsterClient::strategy_order(HttpMethod method, std::string path, const Params& params,
                                                bool update) const {
    AsterParams p(params);
    Params sent = update ? p.only({"strategyId", "strategyType"})
                         : p.only({"clientStrategyId", "strategyType", "builder", "feeRate"});
    VORN_CO_TRY(text, resolve_strategy_orders(p, update));
    sent.emplace_back("subOrderList", std::move(text));
    co_return co_await signed_request(method, AsterMarket::Futures, std::move(path), std::move(sent));
}

AsterClient::Served AsterClient::sub_account_transfer(const Params& params) const {
    if (!signer_address_) co_return fail_message("Aster sub-account transfers require an approved signer.");
    if (!private_key_) co_return fail_message("Aster sub-account transfers require the signer private key.");
    AsterParams p(params);
    Params sent = p.only({"toAccountAddress", "asset", "amount", "kindType"});
    VORN_CO_TRY(nonce, next_nonce());
    sent.emplace_back("nonce", std::to_string(nonce));
    sent.emplace_back("signer", *signer_address_);
    for (auto& pair : p.only({"fromAccountAddress"})) sent.push_back(std::move(pair));
    VORN_CO_TRY(signature, sign_text(signing::encode_params(sent)));
    sent.emplace_back("signature", std::move(signature));
    co_return co_await request(HttpMethod::Post, AsterMarket::Futures, "/fapi/v3/subAccountTransfer", std::move(sent),
                               false);
}

void add_trade_ops(AsterClient::Index& index) { index.add_ops(kTradeOps, &AsterClient::trade_private_request); }

AsterClient::Served AsterClient::trade_private_request(const Entry& entry, Params params) const {
    VORN_CO_TRY_VOID(trade::validate_private_params(entry.name, AsterParams(params)));
    const auto* op = static_cast<const TradeOp*>(entry.op);
    AsterParams p(params);
    switch (op->sender) {
        case Sender::Strategy:
            co_return co_await strategy_order(op->method, std::string(op->path), params, false);
        case Sender::StrategyUpdate:
            co_return co_await strategy_order(op->method, std::string(op->path), params, true);
        case Sender::SubTransfer:
            co_return co_await sub_account_transfer(params);
        default:
            break;
    }
    if (op->append & kLookup) VORN_CO_TRY_VOID(trade::ensure_order_lookup(p));
    Params sent = p.only(span_of(op->copied));
    if (op->append & kBatchOrders) {
        VORN_CO_TRY(text, resolve_batch_orders(p));
        sent.emplace_back("batchOrders", std::move(text));
    }
    if (op->append & kBatchAmendments) {
        VORN_CO_TRY(text, resolve_batch_amendments(p));
        sent.emplace_back("batchOrders", std::move(text));
    }
    if (op->append & kGuardedLists) {
        for (auto list : {"orderIdList", "origClientOrderIdList"}) {
            if (!p.has(list)) continue;
            VORN_CO_TRY(value, p.json_required(list));
            sent.emplace_back(list, value.dump());
        }
    }
    if (op->append & kSymbolRequired) VORN_CO_TRY_VOID(push_required_symbol(sent, p));
    if (op->append & kSymbolOptional) VORN_CO_TRY_VOID(push_optional_symbol(sent, params));
    if (op->append & kSide) VORN_CO_TRY_VOID(push_required_side(sent, p));
    if (op->sender == Sender::AtNonce) {
        VORN_CO_TRY(nonce, p.u64("nonce"));
        co_return co_await signed_at_nonce(op->method, op->market, std::string(op->path), std::move(sent), nonce);
    }
    co_return co_await signed_request(op->method, op->market, std::string(op->path), std::move(sent));
}

}  // namespace vorn::exchanges::aster
