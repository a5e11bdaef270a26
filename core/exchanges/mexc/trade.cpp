// The trading family, spot half: single orders (with their fixed-side and
// fixed-type variants), the batch, cancellations and order queries, all
// signed spot requests. The contract half lives in contract_orders.cpp.

#include <algorithm>
#include <array>
#include <vector>

#include "error/text.hpp"
#include "exchanges/mexc/client.hpp"
#include "exchanges/mexc/trade.hpp"

namespace vorn::exchanges::mexc {

namespace {

using N = std::string_view;

constexpr std::array<N, 5> kGetOrder{"product_symbol", "symbol", "orderId", "origClientOrderId", "recvWindow"};
constexpr std::array<N, 6> kCancelOrder{"product_symbol", "symbol", "orderId", "origClientOrderId",
                                        "newClientOrderId", "recvWindow"};
constexpr std::array<N, 3> kSymbolWindow{"product_symbol", "symbol", "recvWindow"};
constexpr std::array<N, 6> kAllOrders{"product_symbol", "symbol", "startTime", "endTime", "limit", "recvWindow"};
constexpr std::array<N, 7> kMyTrades{"product_symbol", "symbol", "orderId", "startTime", "endTime", "limit",
                                     "recvWindow"};
constexpr std::array<N, 10> kSpotOrder{"product_symbol", "symbol", "side",    "type",     "quantity",
                                       "quoteOrderQty", "price",  "newClientOrderId", "stpMode", "recvWindow"};
constexpr std::array<N, 6> kSpotOrderCopied{"quantity", "quoteOrderQty", "price", "newClientOrderId", "stpMode",
                                            "recvWindow"};
constexpr std::array<N, 9> kBatchKeys{"side",         "type",     "price",         "symbol",         "stpMode",
                                      "quantity",     "quoteOrderQty", "product_symbol", "newClientOrderId"};

bool is_limit_kind(std::string_view type) {
    return type == "LIMIT" || type == "LIMIT_MAKER" || type == "FILL_OR_KILL" || type == "IMMEDIATE_OR_CANCEL";
}

Served get_spot_order(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(op.allowed));
    VORN_CO_TRY_VOID(params::require_one_identifier(params, {"orderId", "origClientOrderId"}));
    Params out = op.name == "get_spot_order" ? p.only({"orderId", "origClientOrderId", "recvWindow"})
                                             : p.only({"orderId", "origClientOrderId", "newClientOrderId", "recvWindow"});
    if (op.name == "get_spot_order") {
        VORN_CO_TRY_VOID(c.push_product_symbol(out, params, kSpotSeparator));
    } else {
        VORN_CO_TRY_VOID(c.push_required_product_symbol(out, params, kSpotSeparator));
    }
    co_return co_await c.spot_private(op.method, std::string(op.path), std::move(out));
}

// Copied pairs, an optional limit range, then the symbol (required for the
// rows that name one).
Served spot_query(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(op.allowed));
    if (op.name == "get_spot_all_orders") VORN_CO_TRY_VOID(params::validate_u64_range(params, "limit", 1, 1000));
    if (op.name == "get_spot_my_trades") VORN_CO_TRY_VOID(params::validate_u64_range(params, "limit", 1, 100));
    std::vector<N> copied;
    for (N name : op.allowed) {
        if (name != "product_symbol" && name != "symbol") copied.push_back(name);
    }
    Params out = p.only(copied);
    if (op.name == "get_spot_open_orders") {
        VORN_CO_TRY_VOID(c.push_product_symbol(out, params, kSpotSeparator));
    } else {
        VORN_CO_TRY_VOID(c.push_required_product_symbol(out, params, kSpotSeparator));
    }
    co_return co_await c.spot_private(op.method, std::string(op.path), std::move(out));
}

Served cancel_all(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(op.allowed));
    Params out = p.only({"recvWindow"});
    const bool with_symbol = p.has("product_symbol") || p.has("symbol");
    if (with_symbol) VORN_CO_TRY_VOID(c.push_product_symbol(out, params, kSpotSeparator));
    co_return co_await c.spot_private(op.method, with_symbol ? "/api/v3/openOrders" : "/api/v3/order/all",
                                      std::move(out));
}

Served spot_order(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(kSpotOrder));
    Params out;
    VORN_CO_TRY_VOID(c.push_required_product_symbol(out, params, kSpotSeparator));
    std::string_view side = op.side;
    if (side.empty()) {
        auto given = p.required("side");
        if (!given) co_return fail(std::move(given.error()));
        side = *given;
    }
    std::string_view type = op.type;
    if (type.empty()) {
        auto given = p.required("type");
        if (!given) co_return fail(std::move(given.error()));
        type = *given;
    }
    if (side != "BUY" && side != "SELL") co_return fail_message(fill("unsupported MEXC Spot order side: {}", side));
    if (is_limit_kind(type)) {
        VORN_CO_TRY_VOID(p.required("quantity"));
        VORN_CO_TRY_VOID(p.required("price"));
    } else if (type == "MARKET") {
        if (!p.has("quantity") && !p.has("quoteOrderQty")) {
            co_return fail_message("MEXC Spot MARKET orders require quantity or quoteOrderQty");
        }
    } else {
        co_return fail_message(fill("unsupported MEXC Spot order type: {}", type));
    }
    VORN_CO_TRY_VOID(params::validate_enum(params, "stpMode", {"", "CANCEL_MAKER", "CANCEL_TAKER", "CANCEL_BOTH"}));
    VORN_CO_TRY_VOID(params::validate_u64_range(params, "recvWindow", 1, 60000));
    out.emplace_back("side", std::string(side));
    out.emplace_back("type", std::string(type));
    for (auto& pair : p.only(kSpotOrderCopied)) out.push_back(std::move(pair));
    co_return co_await c.spot_private(HttpMethod::Post, std::string(op.path), std::move(out));
}

Served spot_batch(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed({"batchOrders", "recvWindow"}));
    VORN_CO_TRY_VOID(params::validate_u64_range(params, "recvWindow", 1, 60000));
    VORN_CO_TRY(batch, p.json_required("batchOrders"));
    json::Array* orders = batch.if_array();
    if (!orders) co_return fail_message("batchOrders must be a JSON array.");
    if (orders->empty() || orders->size() > 20) co_return fail_message("MEXC Spot batch orders require 1 to 20 orders");
    std::string batch_symbol;
    for (std::size_t i = 0; i < orders->size(); ++i) {
        const std::string index = std::to_string(i);
        json::Object* order = (*orders)[i].if_object();
        if (!order) co_return fail_message(fill("MEXC Spot batch order at index {} must be a JSON object", index));
        for (std::size_t k = 0; k < order->size(); ++k) {
            const std::string& key = order->key(k);
            if (std::find(kBatchKeys.begin(), kBatchKeys.end(), key) == kBatchKeys.end()) {
                co_return fail_message(fill("unsupported MEXC Spot batch order parameter: {}", key));
            }
        }
        if (order->find("product_symbol") && order->find("symbol")) {
            co_return fail_message(
                fill("MEXC Spot batch order at index {} cannot include both product_symbol and symbol", index));
        }
        if (order->find("product_symbol")) {
            json::Value product = *order->erase("product_symbol");
            VORN_CO_TRY(symbol, c.exchange_symbol(trade::value_text(product), kSpotSeparator));
            order->insert_or_assign("symbol", json::Value(std::move(symbol)));
        }
        VORN_CO_TRY(symbol, trade::required_batch_string(*order, i, "symbol"));
        if (i == 0) {
            batch_symbol = symbol;
        } else if (symbol != batch_symbol) {
            co_return fail_message("MEXC Spot batch orders must use the same symbol");
        }
        VORN_CO_TRY(side, trade::required_batch_string(*order, i, "side"));
        if (side != "BUY" && side != "SELL") {
            co_return fail_message(fill("unsupported MEXC Spot batch order side: {}", side));
        }
        VORN_CO_TRY(type, trade::required_batch_string(*order, i, "type"));
        if (is_limit_kind(type)) {
            for (N key : {N("quantity"), N("price")}) {
                if (!order->find(key)) co_return fail_message(fill("MEXC Spot batch order at index {} requires {}", index, key));
            }
        } else if (type == "MARKET") {
            if (!order->find("quantity") && !order->find("quoteOrderQty")) {
                co_return fail_message(
                    fill("MEXC Spot MARKET batch order at index {} requires quantity or quoteOrderQty", index));
            }
        } else {
            co_return fail_message(fill("unsupported MEXC Spot batch order type: {}", type));
        }
        if (const json::Value* stp = order->find("stpMode")) {
            const std::string text = trade::value_text(*stp);
            if (text != "CANCEL_MAKER" && text != "CANCEL_TAKER" && text != "CANCEL_BOTH") {
                co_return fail_message(fill("unsupported MEXC Spot batch order stpMode: {}", text));
            }
        }
    }
    Params out;
    out.emplace_back("batchOrders", batch.dump());
    for (auto& pair : p.only({"recvWindow"})) out.push_back(std::move(pair));
    co_return co_await c.spot_private(HttpMethod::Post, std::string(op.path), std::move(out));
}

constexpr auto G = HttpMethod::Get;
constexpr auto P = HttpMethod::Post;
constexpr auto D = HttpMethod::Delete;

#define VORN_MEXC_SPOT_ORDER(name, path, side, type) \
    Operation { name, &spot_order, true, P, path, kSpotOrder, side, type }

const Operation kSpotOperations[] = {
    {"get_spot_order", &get_spot_order, true, G, "/api/v3/order", kGetOrder},
    VORN_MEXC_SPOT_ORDER("test_spot_order", "/api/v3/order/test", "", ""),
    VORN_MEXC_SPOT_ORDER("place_spot_order", "/api/v3/order", "", ""),
    VORN_MEXC_SPOT_ORDER("place_spot_limit_order", "/api/v3/order", "", "LIMIT"),
    VORN_MEXC_SPOT_ORDER("place_spot_limit_buy_order", "/api/v3/order", "BUY", "LIMIT"),
    VORN_MEXC_SPOT_ORDER("place_spot_limit_sell_order", "/api/v3/order", "SELL", "LIMIT"),
    VORN_MEXC_SPOT_ORDER("place_spot_market_order", "/api/v3/order", "", "MARKET"),
    VORN_MEXC_SPOT_ORDER("place_spot_market_buy_order", "/api/v3/order", "BUY", "MARKET"),
    VORN_MEXC_SPOT_ORDER("place_spot_market_sell_order", "/api/v3/order", "SELL", "MARKET"),
    VORN_MEXC_SPOT_ORDER("place_spot_post_only_limit_order", "/api/v3/order", "", "LIMIT_MAKER"),
    VORN_MEXC_SPOT_ORDER("place_spot_post_only_limit_buy_order", "/api/v3/order", "BUY", "LIMIT_MAKER"),
    VORN_MEXC_SPOT_ORDER("place_spot_post_only_limit_sell_order", "/api/v3/order", "SELL", "LIMIT_MAKER"),
    {"place_spot_batch_orders", &spot_batch, true, P, "/api/v3/batchOrders", {}},
    {"cancel_spot_order", &get_spot_order, true, D, "/api/v3/order", kCancelOrder},
    {"cancel_spot_open_orders", &spot_query, true, D, "/api/v3/openOrders", kSymbolWindow},
    {"cancel_spot_all_orders", &cancel_all, true, D, "/api/v3/order/all", kSymbolWindow},
    {"get_spot_open_orders", &spot_query, true, G, "/api/v3/openOrders", kSymbolWindow},
    {"get_spot_all_orders", &spot_query, true, G, "/api/v3/allOrders", kAllOrders},
    {"get_spot_my_trades", &spot_query, true, G, "/api/v3/myTrades", kMyTrades},
};

#undef VORN_MEXC_SPOT_ORDER

}  // namespace

std::span<const Operation> spot_trade_operations() { return kSpotOperations; }

namespace trade {

std::string value_text(const json::Value& value) {
    if (const std::string* s = value.if_string()) return *s;
    return value.dump();
}

Result<std::string> required_batch_string(const json::Object& order, std::size_t index, std::string_view key) {
    const json::Value* value = order.find(key);
    const std::string* text = value ? value->if_string() : nullptr;
    if (!text || text->empty()) {
        return fail_message(
            fill("MEXC Spot batch order at index {} requires string parameter {}", std::to_string(index), key));
    }
    return *text;
}

std::string comma_separated(std::string_view text) {
    auto parsed = json::parse_raw(text);
    if (!parsed || !parsed->if_array()) return std::string(text);
    std::string out;
    for (const auto& element : *parsed->if_array()) {
        if (!out.empty()) out += ",";
        out += value_text(element);
    }
    return out;
}

}  // namespace trade
}  // namespace vorn::exchanges::mexc
