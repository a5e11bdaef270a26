// Order management: querying, amending, editing and cancelling spot and
// futures orders, the spot WebSocket token, and the order-placement names
// (handed to the builders of orders.cpp).

#include "exchanges/kraken/trade.hpp"

#include <charconv>
#include <cmath>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/kraken/client.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kraken {

namespace trade {

Status validate_allowed(std::string_view label, std::string_view value, Names allowed) {
    for (auto a : allowed) {
        if (a == value) return {};
    }
    return fail_message(fill("unsupported Kraken {}: {}", label, value));
}

Status push_required_param(Params& out, const KrakenParams& params, std::string_view name) {
    VORN_TRY(value, params.required(name));
    out.emplace_back(std::string(name), std::string(value));
    return {};
}

namespace {

std::string shortest(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

Status validate_decimal_range(std::string_view name, std::string_view value, double min, double max) {
    auto n = exchange::parse_f64(value);
    if (!n) return fail_message(fill("Kraken {} must be numeric: {}", name, value));
    if (!std::isfinite(*n) || *n < min || *n > max) {
        return fail_message(fill("Kraken {} must be between {} and {}.", name, shortest(min), shortest(max)));
    }
    return {};
}

Status push_required_or_override(Params& out, std::string_view wire, std::optional<std::string_view> fixed,
                                 const KrakenParams& params, std::string_view name) {
    if (fixed) {
        out.emplace_back(std::string(wire), std::string(*fixed));
        return {};
    }
    VORN_TRY(value, params.required(name));
    out.emplace_back(std::string(wire), std::string(value));
    return {};
}

std::string with_post_flag(std::optional<std::string_view> oflags) {
    if (!oflags || text::blank(*oflags)) return "post";
    std::string_view rest = *oflags;
    for (;;) {
        const std::size_t comma = rest.find(',');
        if (text::trim(rest.substr(0, comma)) == "post") return std::string(*oflags);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return concat(*oflags, ",post");
}

}  // namespace trade

namespace {

using L = std::string_view;

// The record's forwarded names, sent as the caller gave them.
Served forward(const KrakenClient& c, const Operation& op, Params params) {
    return c.request(op.method, op.spot, std::string(op.path), KrakenParams(params).only(op.forwarded), std::nullopt,
                     true);
}

Served spot_trade_history(const KrakenClient& c, const Operation& op, Params params) {
    const KrakenParams view(params);
    Params out = view.only(op.forwarded);
    params::push_optional(out, "type", view.get_or("type", "type_"));
    co_return co_await c.private_post(true, std::string(op.path), std::move(out));
}

Served amend_spot_order(const KrakenClient& c, const Operation& op, Params params) {
    const KrakenParams view(params);
    VORN_CO_TRY_VOID(params::require_one_identifier(params, {"txid", "cl_ord_id"}));
    if (!view.has("order_qty") && !view.has("display_qty") && !view.has("limit_price") && !view.has("trigger_price") &&
        !view.has("post_only")) {
        co_return fail_message("Kraken amend requires at least one changed field");
    }
    if (auto post_only = view.get("post_only"); post_only && *post_only != "true" && *post_only != "false") {
        co_return fail_message("Kraken post_only must be true or false");
    }
    Params out = view.only(op.forwarded);
    VORN_CO_TRY_VOID(c.push_product_symbol(out, view, "pair", kSpotPrefix));
    co_return co_await c.private_post(true, std::string(op.path), std::move(out));
}

Served cancel_spot_order(const KrakenClient& c, const Operation& op, Params params) {
    const KrakenParams view(params);
    VORN_CO_TRY_VOID(params::require_one_identifier(params, {"txid", "userref", "cl_ord_id"}));
    Params out = view.only(op.forwarded);
    // A user reference is cancelled through the txid field.
    params::push_optional(out, "txid", view.get("userref"));
    co_return co_await c.private_post(true, std::string(op.path), std::move(out));
}

// CancelAll takes no market: a parameter the caller means to narrow it with
// would be dropped and every spot order cancelled, so any is refused.
Served cancel_spot_all_orders(const KrakenClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(KrakenParams(params).ensure_allowed(std::span<const std::string_view>()));
    co_return co_await c.private_post(true, std::string(op.path), {});
}

Served cancel_spot_all_orders_after(const KrakenClient& c, const Operation& op, Params params) {
    const KrakenParams view(params);
    VORN_CO_TRY_VOID(view.required("timeout"));
    co_return co_await c.private_post(true, std::string(op.path), view.only(op.forwarded));
}

Served cancel_futures_order(const KrakenClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(params::require_one_identifier(params, {"order_id", "cliOrdId"}));
    co_return co_await c.private_post(false, std::string(op.path), KrakenParams(params).only(op.forwarded));
}

Served edit_futures_order(const KrakenClient& c, const Operation& op, Params params) {
    const KrakenParams view(params);
    VORN_CO_TRY_VOID(params::require_one_identifier(params, {"orderId", "cliOrdId"}));
    if (!view.has("size") && !view.has("limitPrice") && !view.has("stopPrice") &&
        !view.has("trailingStopMaxDeviation")) {
        co_return fail_message("Kraken futures edit requires at least one changed field");
    }
    if (auto mode = view.get("qtyMode"); mode && *mode != "ABSOLUTE" && *mode != "RELATIVE") {
        co_return fail_message("Kraken qtyMode must be ABSOLUTE or RELATIVE");
    }
    co_return co_await c.private_post(false, std::string(op.path), view.only(op.forwarded));
}

// Without a market the request cancels every futures order in every market,
// so the market is taken from product_symbol or the native symbol, and any
// other parameter is refused rather than dropped.
Served cancel_futures_all_orders(const KrakenClient& c, const Operation& op, Params params) {
    const KrakenParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"product_symbol", "symbol"}));
    const auto product = view.get("product_symbol");
    const auto native = view.get("symbol");
    if (product && native) co_return fail(params::invalid("use product_symbol or native symbol, exclusively"));
    Params out;
    if (product || native) {
        const std::string_view name = product ? "product_symbol" : "symbol";
        const std::string_view value = product ? *product : *native;
        if (text::blank(value)) co_return fail(params::invalid(fill("{} cannot be empty", name)));
        VORN_CO_TRY(symbol, c.exchange_symbol(value, kFuturesPrefix));
        out.emplace_back("symbol", std::move(symbol));
    }
    co_return co_await c.private_post(false, std::string(op.path), std::move(out));
}

Served cancel_futures_all_orders_after(const KrakenClient& c, const Operation& op, Params params) {
    VORN_CO_TRY(timeout, KrakenParams(params).required("timeout"));
    auto seconds = exchange::parse_u64(timeout);
    if (!seconds || *seconds > 0xFFFFFFFFu) {
        co_return fail_message("Kraken Futures timeout must be a non-negative 32-bit integer");
    }
    Params out;
    out.emplace_back("timeout", std::to_string(*seconds));
    co_return co_await c.private_post(false, std::string(op.path), std::move(out));
}

Served place_order(const KrakenClient& c, const Operation& op, Params params);

constexpr L kOrders[] = {"txid", "trades", "userref", "consolidate_taker", "rebase_multiplier"};
constexpr L kOpenOrders[] = {"trades", "userref", "cl_ord_id", "rebase_multiplier"};
constexpr L kClosedOrders[] = {"trades",           "userref",     "cl_ord_id",     "start",
                               "end",              "ofs",         "closetime",     "consolidate_taker",
                               "without_count",    "rebase_multiplier"};
constexpr L kTradeHistory[] = {"trades",        "start",             "end",     "ofs",
                               "without_count", "consolidate_taker", "ledgers", "rebase_multiplier"};
constexpr L kAmend[] = {"txid",          "cl_ord_id", "order_qty", "display_qty", "limit_price",
                        "trigger_price", "pair",      "post_only", "deadline"};
constexpr L kCancel[] = {"txid", "cl_ord_id"};
constexpr L kTimeout[] = {"timeout"};
constexpr L kOrderStatus[] = {"orderIds", "cliOrdIds"};
constexpr L kEditFutures[] = {"processBefore", "orderId",    "cliOrdId",
                              "size",          "limitPrice", "stopPrice",
                              "trailingStopMaxDeviation", "trailingStopDeviationUnit", "qtyMode"};
constexpr L kCancelFutures[] = {"processBefore", "order_id", "cliOrdId"};

constexpr HttpMethod POST = HttpMethod::Post;
constexpr HttpMethod GET = HttpMethod::Get;

constexpr Operation kTrade[] = {
    {"get_spot_orders", forward, true, POST, "/0/private/QueryOrders", kOrders},
    {"get_spot_open_orders", forward, true, POST, "/0/private/OpenOrders", kOpenOrders},
    {"get_spot_closed_orders", forward, true, POST, "/0/private/ClosedOrders", kClosedOrders},
    {"get_spot_trade_history", spot_trade_history, true, POST, "/0/private/TradesHistory", kTradeHistory},
    {"get_spot_websocket_token", forward, true, POST, "/0/private/GetWebSocketsToken", {}},
    {"amend_spot_order", amend_spot_order, true, POST, "/0/private/AmendOrder", kAmend},
    {"cancel_spot_order", cancel_spot_order, true, POST, "/0/private/CancelOrder", kCancel},
    {"cancel_spot_all_orders", cancel_spot_all_orders, true, POST, "/0/private/CancelAll", {}},
    {"cancel_spot_all_orders_after", cancel_spot_all_orders_after, true, POST, "/0/private/CancelAllOrdersAfter",
     kTimeout},
    {"get_futures_open_orders", forward, false, GET, "/derivatives/api/v3/openorders", {}},
    {"get_futures_order_status", forward, false, POST, "/derivatives/api/v3/orders/status", kOrderStatus},
    {"edit_futures_order", edit_futures_order, false, POST, "/derivatives/api/v3/editorder", kEditFutures},
    {"cancel_futures_order", cancel_futures_order, false, POST, "/derivatives/api/v3/cancelorder", kCancelFutures},
    {"cancel_futures_all_orders", cancel_futures_all_orders, false, POST, "/derivatives/api/v3/cancelallorders", {}},
    {"cancel_futures_all_orders_after", cancel_futures_all_orders_after, false, POST,
     "/derivatives/api/v3/cancelallordersafter", {}},
    {"place_spot_order", place_order, true, POST, "/0/private/AddOrder", {}},
    {"place_spot_limit_order", place_order, true, POST, "/0/private/AddOrder", {}},
    {"place_spot_market_order", place_order, true, POST, "/0/private/AddOrder", {}},
    {"place_spot_limit_buy_order", place_order, true, POST, "/0/private/AddOrder", {}},
    {"place_spot_limit_sell_order", place_order, true, POST, "/0/private/AddOrder", {}},
    {"place_spot_market_buy_order", place_order, true, POST, "/0/private/AddOrder", {}},
    {"place_spot_market_sell_order", place_order, true, POST, "/0/private/AddOrder", {}},
    {"place_spot_post_only_limit_order", place_order, true, POST, "/0/private/AddOrder", {}},
    {"place_spot_post_only_limit_buy_order", place_order, true, POST, "/0/private/AddOrder", {}},
    {"place_spot_post_only_limit_sell_order", place_order, true, POST, "/0/private/AddOrder", {}},
    {"place_futures_order", place_order, false, POST, "/derivatives/api/v3/sendorder", {}},
    {"place_futures_limit_order", place_order, false, POST, "/derivatives/api/v3/sendorder", {}},
    {"place_futures_market_order", place_order, false, POST, "/derivatives/api/v3/sendorder", {}},
    {"place_futures_limit_buy_order", place_order, false, POST, "/derivatives/api/v3/sendorder", {}},
    {"place_futures_limit_sell_order", place_order, false, POST, "/derivatives/api/v3/sendorder", {}},
    {"place_futures_market_buy_order", place_order, false, POST, "/derivatives/api/v3/sendorder", {}},
    {"place_futures_market_sell_order", place_order, false, POST, "/derivatives/api/v3/sendorder", {}},
    {"place_futures_post_only_limit_order", place_order, false, POST, "/derivatives/api/v3/sendorder", {}},
    {"place_futures_post_only_limit_buy_order", place_order, false, POST, "/derivatives/api/v3/sendorder", {}},
    {"place_futures_post_only_limit_sell_order", place_order, false, POST, "/derivatives/api/v3/sendorder", {}},
};

// What a placement name fixes: side, order type, and the oflags default
// (spot) or the limit-price alias (futures).
struct Placement {
    std::string_view name;
    std::optional<std::string_view> side;
    std::optional<std::string_view> order_type;
    std::optional<std::string_view> third;
};

constexpr std::optional<std::string_view> none = std::nullopt;

constexpr Placement kPlacements[] = {
    {"place_spot_order", none, none, none},
    {"place_spot_limit_order", none, "limit", none},
    {"place_spot_market_order", none, "market", none},
    {"place_spot_limit_buy_order", "buy", "limit", none},
    {"place_spot_limit_sell_order", "sell", "limit", none},
    {"place_spot_market_buy_order", "buy", "market", none},
    {"place_spot_market_sell_order", "sell", "market", none},
    {"place_spot_post_only_limit_order", none, "limit", "post"},
    {"place_spot_post_only_limit_buy_order", "buy", "limit", "post"},
    {"place_spot_post_only_limit_sell_order", "sell", "limit", "post"},
    {"place_futures_order", none, none, none},
    {"place_futures_limit_order", none, "lmt", "price"},
    {"place_futures_market_order", none, "mkt", none},
    {"place_futures_limit_buy_order", "buy", "lmt", "price"},
    {"place_futures_limit_sell_order", "sell", "lmt", "price"},
    {"place_futures_market_buy_order", "buy", "mkt", none},
    {"place_futures_market_sell_order", "sell", "mkt", none},
    {"place_futures_post_only_limit_order", none, "post", "price"},
    {"place_futures_post_only_limit_buy_order", "buy", "post", "price"},
    {"place_futures_post_only_limit_sell_order", "sell", "post", "price"},
};

Served place_order(const KrakenClient& c, const Operation& op, Params params) {
    for (const Placement& p : kPlacements) {
        if (p.name != op.name) continue;
        if (op.spot) co_return co_await c.place_spot_order_request(p.side, p.order_type, p.third, std::move(params));
        co_return co_await c.place_futures_order_request(p.side, p.order_type, p.third, std::move(params));
    }
    co_return fail_message(concat("unsupported Kraken private method: ", op.name));
}

}  // namespace

std::span<const Operation> trade_operations() { return kTrade; }

}  // namespace vorn::exchanges::kraken
