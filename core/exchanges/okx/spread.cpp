// Spread trading: spread orders, mass cancel, the cancel-all-after timer and
// the order and trade queries.

#include <algorithm>
#include <cmath>

#include "kit/numbers.hpp"
#include "exchanges/okx/families.hpp"

namespace vorn::exchanges::okx {

namespace spread {

Status positive(std::string_view value, std::string_view name) {
    auto v = exchange::parse_f64(value);
    if (v && std::isfinite(*v) && *v > 0) return {};
    return fail_message("OKX spread " + std::string(name) + " must be positive");
}

}  // namespace spread

std::span<const FamilyOp> spread_ops() {
    static constexpr FamilyOp ops[] = {
        {"get_spread_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY_VOID(params::require_one(params.pairs(), {"ordId", "clOrdId"}));
             return OkxCall::get("/api/v5/sprd/order", params.only({"ordId", "clOrdId"}));
         }},
        {"get_spread_trades",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::get("/api/v5/sprd/trades", params.only({"sprdId", "tradeId", "ordId", "beginId", "endId",
                                                                     "begin", "end", "limit"}));
         }},
        {"place_spread_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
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
             return OkxCall::post("/api/v5/sprd/order",
                                  params.body({"sprdId", "clOrdId", "tag", "side", "ordType", "sz", "px"}));
         }},
        {"cancel_spread_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY_VOID(params::require_one(params.pairs(), {"ordId", "clOrdId"}));
             return OkxCall::post("/api/v5/sprd/cancel-order", params.body({"ordId", "clOrdId"}));
         }},
        {"cancel_all_spread_orders",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::post("/api/v5/sprd/mass-cancel", params.body({"sprdId"}));
         }},
        {"get_spread_orders_pending",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::get("/api/v5/sprd/orders-pending",
                                 params.only({"sprdId", "ordType", "state", "beginId", "endId", "limit"}));
         }},
        {"get_spread_orders_history",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::get("/api/v5/sprd/orders-history", params.only({"sprdId", "ordType", "state", "beginId",
                                                                             "endId", "begin", "end", "limit"}));
         }},
        {"set_spread_cancel_all_after",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(timeout, params.required("timeOut"));
             auto seconds = exchange::parse_u64(timeout);
             if (!seconds || *seconds > 65535) return fail_message("OKX spread timeOut must be a nonnegative integer");
             if (*seconds > 120) return fail_message("OKX spread timeOut must not exceed 120 seconds");
             return OkxCall::post("/api/v5/sprd/cancel-all-after", params.body({"timeOut"}));
         }},
    };
    return ops;
}

}  // namespace vorn::exchanges::okx
