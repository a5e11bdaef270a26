// Orders on Bitget's three trading interfaces: classic spot (v2), classic
// futures ("mix", v2) and the unified trading account (v3) with its strategy
// and reality orders. The family checks presence only (and that a spot order
// that is not a market order names its time in force); Bitget checks values.

#include "error/text.hpp"
#include "exchanges/bitget/families.hpp"

namespace vorn::exchanges::bitget {

namespace {

// Only these caller parameters are copied into a spot order body; any other name is dropped by
// params.body.
constexpr std::string_view kSpotOrderFields =
    "side orderType size price force clientOid triggerPrice tpslType requestTime receiveWindow stpMode "
    "presetTakeProfitPrice executeTakeProfitPrice presetStopLossPrice executeStopLossPrice";
// Caller parameters copied into a futures order body. productType, marginMode and marginCoin are
// listed so that caller values suppress the defaults futures_order adds.
constexpr std::string_view kFuturesOrderFields =
    "productType marginMode marginCoin size price side tradeSide orderType force clientOid reduceOnly "
    "presetStopSurplusPrice presetStopLossPrice presetStopSurplusExecutePrice presetStopLossExecutePrice stpMode";

// The preset side and order type replace the caller's (in place, or appended).
void apply_presets(const FamilyOp& op, json::Object& body) {
    if (!op.side.empty()) body.insert_or_assign("side", json::Value(op.side));
    if (!op.order_type.empty()) body.insert_or_assign("orderType", json::Value(op.order_type));
}

// The preset force is a default: appended only when the body has none.
void apply_force_default(const FamilyOp& op, json::Object& body) {
    if (!op.force.empty() && !body.contains("force")) body.push_back("force", json::Value(op.force));
}

// Order matters. Presets are applied before the orderType check, so preset rows pass without a
// caller orderType. force is demanded for non-market orders unless the row presets one, side is
// checked only when not preset, and the force default is appended last. Example:
// place_spot_limit_order with size and product_symbol gets orderType "limit" and, if the caller
// gave no force, force "gtc".
Planned spot_order(const BitgetClient& client, const FamilyOp& op, const BitgetParams& params) {
    VORN_TRY_VOID(params.required("size"));
    json::Value body = params.body(NameList(kSpotOrderFields));
    json::Object& object = body.as_object();
    VORN_TRY_VOID(client.insert_required_product_symbol(object, params));
    apply_presets(op, object);
    const json::Value* order_type = object.find("orderType");
    if (!order_type) return fail(exchange::missing_parameter("orderType"));
    // Example: place_spot_order with orderType "limit" and no force fails here, while orderType
    // "market" passes with no force at all.
    if (order_type->as_string() != "market" && op.force.empty() && !params.has("force")) {
        return fail(exchange::missing_parameter("force"));
    }
    if (op.side.empty()) VORN_TRY_VOID(params.required("side"));
    apply_force_default(op, object);
    return BitgetCall::post("/api/v2/spot/trade/place-order", body);
}

// The margin coin an order of a product type settles in, when Bitget has
// one fixed coin for it: USDT for USDT-FUTURES and USDC for USDC-FUTURES.
// Coin-margined futures settle in the base coin of each contract, which the
// caller names.
std::optional<std::string_view> default_margin_coin(std::string_view product_type) {
    if (product_type == "USDT-FUTURES") return "USDT";
    if (product_type == "USDC-FUTURES") return "USDC";
    return std::nullopt;
}

// Fills defaults the caller did not send: productType USDT-FUTURES, then marginMode crossed, then
// marginCoin derived from the (possibly defaulted) productType. Example: productType omitted gives
// USDT-FUTURES and marginCoin USDT. COIN-FUTURES without marginCoin fails, because that coin
// varies per contract.
Planned futures_order(const BitgetClient& client, const FamilyOp& op, const BitgetParams& params) {
    json::Value body = params.body(NameList(kFuturesOrderFields));
    json::Object& object = body.as_object();
    VORN_TRY_VOID(params.required("size"));
    VORN_TRY_VOID(client.insert_required_product_symbol(object, params));
    if (!object.contains("productType")) object.push_back("productType", json::Value("USDT-FUTURES"));
    if (!object.contains("marginMode")) object.push_back("marginMode", json::Value("crossed"));
    if (!object.contains("marginCoin")) {
        // find cannot return null here, because productType was added above whenever the caller
        // left it out.
        const auto coin = default_margin_coin(object.find("productType")->as_string());
        if (!coin) return fail(exchange::missing_parameter("marginCoin"));
        object.push_back("marginCoin", json::Value(*coin));
    }
    apply_presets(op, object);
    // Side is required from the caller only for rows with no preset side; for preset rows
    // apply_presets has already set it.
    if (op.side.empty()) VORN_TRY_VOID(params.required("side"));
    apply_force_default(op, object);
    return BitgetCall::post("/api/v2/mix/order/place-order", body);
}

constexpr HttpMethod kGet = HttpMethod::Get;
constexpr HttpMethod kPost = HttpMethod::Post;
using enum SymbolStep;

// Row builder for spot order shortcuts. The path stays empty because spot_order posts to a fixed
// endpoint, and an empty side, order_type or force means the caller must or may supply it.
FamilyOp spot(std::string_view name, std::string_view side, std::string_view order_type, std::string_view force) {
    return FamilyOp{.name = name, .method = kPost, .plan = spot_order, .side = side, .order_type = order_type,
                    .force = force};
}

// Futures counterpart of spot; futures_order posts to its own fixed path, so no path is set here
// either.
FamilyOp futures(std::string_view name, std::string_view side, std::string_view order_type, std::string_view force) {
    return FamilyOp{.name = name, .method = kPost, .plan = futures_order, .side = side, .order_type = order_type,
                    .force = force};
}

// Query names shared by the spot open-order and history-order listings.
constexpr std::string_view kSpotOrderQuery = "limit idLessThan startTime endTime orderId tpslType requestTime receiveWindow";

// The shortcut rows come first. The positional rows then give name, method and path, two
// space-separated name lists, and the SymbolStep that decides how a symbol reaches the request.
// Example: cancel_spot_order uses Required, so it fails without product_symbol, while
// get_spot_order uses None and never adds a symbol.
const FamilyOp kOps[] = {
    spot("place_spot_order", "", "", ""),
    spot("place_spot_limit_order", "", "limit", "gtc"),
    spot("place_spot_market_order", "", "market", ""),
    spot("place_spot_limit_buy_order", "buy", "limit", "gtc"),
    spot("place_spot_limit_sell_order", "sell", "limit", "gtc"),
    spot("place_spot_market_buy_order", "buy", "market", ""),
    spot("place_spot_market_sell_order", "sell", "market", ""),
    spot("place_spot_post_only_limit_order", "", "limit", "post_only"),
    spot("place_spot_post_only_limit_buy_order", "buy", "limit", "post_only"),
    spot("place_spot_post_only_limit_sell_order", "sell", "limit", "post_only"),
    futures("place_futures_order", "", "", ""),
    futures("place_futures_limit_order", "", "limit", "gtc"),
    futures("place_futures_market_order", "", "market", ""),
    futures("place_futures_limit_buy_order", "buy", "limit", "gtc"),
    futures("place_futures_limit_sell_order", "sell", "limit", "gtc"),
    futures("place_futures_market_buy_order", "buy", "market", ""),
    futures("place_futures_market_sell_order", "sell", "market", ""),
    futures("place_futures_post_only_limit_order", "", "limit", "post_only"),
    futures("place_futures_post_only_limit_buy_order", "buy", "limit", "post_only"),
    futures("place_futures_post_only_limit_sell_order", "sell", "limit", "post_only"),

    {"cancel_spot_order", kPost, "/api/v2/spot/trade/cancel-order", "orderId|clientOid", "orderId clientOid tpslType",
     Required},
    {"get_spot_order", kGet, "/api/v2/spot/trade/orderInfo", "orderId|clientOid",
     "orderId clientOid requestTime receiveWindow", None},
    {"get_spot_open_orders", kGet, "/api/v2/spot/trade/unfilled-orders", "", kSpotOrderQuery, IfGiven},
    {"get_spot_history_orders", kGet, "/api/v2/spot/trade/history-orders", "", kSpotOrderQuery, IfGiven},
    {"get_spot_fills", kGet, "/api/v2/spot/trade/fills", "", "orderId limit idLessThan startTime endTime", IfGiven},
    {"cancel_futures_order", kPost, "/api/v2/mix/order/cancel-order", "orderId|clientOid productType",
     "productType marginCoin orderId clientOid", Required},
    {"get_futures_order", kGet, "/api/v2/mix/order/detail", "productType orderId|clientOid",
     "productType orderId clientOid", Required},
    {"get_futures_open_orders", kGet, "/api/v2/mix/order/orders-pending", "productType",
     "productType orderId clientOid status idLessThan startTime endTime limit", IfGiven},
    {"get_futures_history_orders", kGet, "/api/v2/mix/order/orders-history", "productType",
     "productType orderId clientOid idLessThan orderSource startTime endTime limit", IfGiven},
    {"get_futures_fills", kGet, "/api/v2/mix/order/fills", "productType",
     "orderId productType idLessThan startTime endTime limit", IfGiven},

    {"place_uta_order", kPost, "/api/v3/trade/place-order", "category side orderType qty @uta",
     "category side orderType qty price timeInForce posSide clientOid reduceOnly stpMode marginMode tpTriggerBy "
     "slTriggerBy takeProfit stopLoss tpOrderType slOrderType tpLimitPrice slLimitPrice",
     Uta},
    {"cancel_uta_order", kPost, "/api/v3/trade/cancel-order", "orderId|clientOid", "orderId clientOid category", None},
    {"get_uta_order", kGet, "/api/v3/trade/order-info", "orderId|clientOid", "orderId clientOid", None},
    {"get_uta_open_orders", kGet, "/api/v3/trade/unfilled-orders", "", "category startTime endTime limit cursor", Uta},
    {"get_uta_history_orders", kGet, "/api/v3/trade/history-orders", "category",
     "category startTime endTime limit cursor", Uta},
    {"get_uta_fills", kGet, "/api/v3/trade/fills", "", "category orderId startTime endTime limit cursor", None},
    {"get_uta_positions", kGet, "/api/v3/position/current-position", "category", "category posSide", Uta},
    {"place_uta_strategy_order", kPost, "/api/v3/trade/place-strategy-order", "category @uta",
     "category clientOid type tpslMode qty side posSide reduceOnly tpTriggerBy slTriggerBy takeProfit stopLoss "
     "tpOrderType slOrderType tpLimitPrice slLimitPrice triggerBy triggerPrice triggerOrderType triggerOrderPrice",
     Uta},
    {"modify_uta_strategy_order", kPost, "/api/v3/trade/modify-strategy-order", "orderId qty",
     "orderId clientOid qty tpTriggerBy slTriggerBy takeProfit stopLoss tpOrderType slOrderType tpLimitPrice "
     "slLimitPrice triggerBy triggerPrice triggerOrderType triggerOrderPrice",
     None},
    {"cancel_uta_strategy_order", kPost, "/api/v3/trade/cancel-strategy-order", "orderId", "orderId clientOid", None},
    {"get_uta_unfilled_strategy_orders", kGet, "/api/v3/trade/unfilled-strategy-orders", "category", "category type",
     None},
    {"get_uta_history_strategy_orders", kGet, "/api/v3/trade/history-strategy-orders", "category",
     "category type startTime endTime limit cursor", None},
    {"place_reality_order", kPost, "/api/v3/trade/place-reality-order", "side orderType qty @uta",
     "category side orderType qty price clientOid", Uta},
    {"cancel_reality_order", kPost, "/api/v3/trade/cancel-reality-order", "@uta orderId|clientOid",
     "category orderId clientOid", Uta},
};

}  // namespace

// kOps has static storage, so the returned span stays valid for the whole program.
std::span<const FamilyOp> trade_ops() { return kOps; }

}  // namespace vorn::exchanges::bitget
