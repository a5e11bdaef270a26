// Spread trading: spread orders, mass cancel, the cancel-all-after timer and
// the order and trade queries.

#include <algorithm>
#include <cmath>

#include "exchange/numbers.hpp"
#include "exchanges/okx/families.hpp"

namespace vorn::exchanges::okx {

namespace spread {

Status positive(std::string_view value, std::string_view name) {
    auto v = exchange::parse_f64(value);
    if (v && std::isfinite(*v) && *v > 0) return {};
    return fail_message("OKX spread " + std::string(name) + " must be positive");
}

}  // namespace spread

std::span<const std::string_view> spread_names() {
    static constexpr std::string_view names[] = {
        "get_spread_order", "get_spread_trades", "place_spread_order", "cancel_spread_order",
        "cancel_all_spread_orders", "get_spread_orders_pending", "get_spread_orders_history",
        "set_spread_cancel_all_after"};
    return names;
}

Planned OkxClient::spread_plan(std::string_view name, const OkxParams& params) const {
    auto some = [](OkxCall c) -> Planned { return std::optional<OkxCall>(std::move(c)); };
    if (name == "get_spread_order") {
        VORN_TRY_VOID(params::require_one(params.pairs(), {"ordId", "clOrdId"}));
        return some(OkxCall::get("/api/v5/sprd/order", params.only({"ordId", "clOrdId"})));
    }
    if (name == "get_spread_trades") {
        return some(OkxCall::get("/api/v5/sprd/trades", params.only({"sprdId", "tradeId", "ordId", "beginId", "endId",
                                                                      "begin", "end", "limit"})));
    }
    if (name == "place_spread_order") {
        VORN_TRY_VOID(params.required("sprdId"));
        VORN_TRY(side, params.required("side"));
        if (side != "buy" && side != "sell") return fail_message("OKX spread side must be buy or sell");
        VORN_TRY(ord_type, params.required("ordType"));
        if (ord_type != "limit" && ord_type != "market" && ord_type != "post_only" && ord_type != "ioc" &&
            ord_type != "fok") {
            return fail_message("unsupported OKX spread order type");
        }
        VORN_TRY(sz, params.required("sz"));
        VORN_TRY_VOID(spread::positive(sz, "sz"));
        if (ord_type != "market") {
            VORN_TRY(px, params.required("px"));
            VORN_TRY_VOID(spread::positive(px, "px"));
        }
        return some(OkxCall::post("/api/v5/sprd/order",
                                 params.body({"sprdId", "clOrdId", "tag", "side", "ordType", "sz", "px"})));
    }
    if (name == "cancel_spread_order") {
        VORN_TRY_VOID(params::require_one(params.pairs(), {"ordId", "clOrdId"}));
        return some(OkxCall::post("/api/v5/sprd/cancel-order", params.body({"ordId", "clOrdId"})));
    }
    if (name == "cancel_all_spread_orders") {
        return some(OkxCall::post("/api/v5/sprd/mass-cancel", params.body({"sprdId"})));
    }
    if (name == "get_spread_orders_pending") {
        return some(OkxCall::get("/api/v5/sprd/orders-pending",
                                params.only({"sprdId", "ordType", "state", "beginId", "endId", "limit"})));
    }
    if (name == "get_spread_orders_history") {
        return some(OkxCall::get("/api/v5/sprd/orders-history", params.only({"sprdId", "ordType", "state", "beginId",
                                                                              "endId", "begin", "end", "limit"})));
    }
    if (name == "set_spread_cancel_all_after") {
        VORN_TRY(timeout, params.required("timeOut"));
        auto seconds = exchange::parse_u64(timeout);
        if (!seconds || *seconds > 65535) return fail_message("OKX spread timeOut must be a nonnegative integer");
        if (*seconds > 120) return fail_message("OKX spread timeOut must not exceed 120 seconds");
        return some(OkxCall::post("/api/v5/sprd/cancel-all-after", params.body({"timeOut"})));
    }
    return std::optional<OkxCall>{};
}

}  // namespace vorn::exchanges::okx
