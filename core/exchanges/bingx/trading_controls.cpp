// The swap trading controls: account settings, TWAP orders and histories.
// Each is one signed request whose pairs travel in the query; a product
// symbol is sent as "symbol" (the caller cannot give "symbol" itself).

#include <vector>

#include "kit/numbers.hpp"
#include "exchanges/bingx/families.hpp"

namespace vorn::exchanges::bingx {

namespace {

using params::kU64Max;
using params::validate_enum;
using params::validate_time_range;
using params::validate_u64_range;
using params::words;

struct Control {
    std::string_view name;
    HttpMethod method;
    std::string_view path;
    std::string_view allowed;   // space-separated
    std::string_view required;  // space-separated, in checking order
};

constexpr Control kControls[] = {
    {"amend_swap_order", HttpMethod::Post, "/openApi/swap/v1/trade/amend",
     "product_symbol orderId clientOrderId quantity recvWindow", "product_symbol quantity"},
    {"get_swap_open_order", HttpMethod::Get, "/openApi/swap/v2/trade/openOrder",
     "product_symbol orderId clientOrderId recvWindow", "product_symbol"},
    {"get_swap_twap_order", HttpMethod::Get, "/openApi/swap/v1/twap/orderDetail", "mainOrderId recvWindow",
     "mainOrderId"},
    {"cancel_swap_twap_order", HttpMethod::Post, "/openApi/swap/v1/twap/cancelOrder", "mainOrderId recvWindow",
     "mainOrderId"},
    {"get_swap_asset_mode", HttpMethod::Get, "/openApi/swap/v1/trade/assetMode", "recvWindow", ""},
    {"set_swap_asset_mode", HttpMethod::Post, "/openApi/swap/v1/trade/assetMode", "assetMode recvWindow",
     "assetMode"},
    {"get_swap_trade_fills", HttpMethod::Get, "/openApi/swap/v2/trade/allFillOrders",
     "tradingUnit startTs endTs orderId currency recvWindow", "tradingUnit startTs endTs"},
    {"get_swap_full_orders", HttpMethod::Get, "/openApi/swap/v1/trade/fullOrder",
     "product_symbol orderId startTime endTime limit recvWindow", "limit"},
    {"get_swap_force_orders", HttpMethod::Get, "/openApi/swap/v2/trade/forceOrders",
     "product_symbol currency autoCloseType startTime endTime limit recvWindow", ""},
    {"place_swap_twap_order", HttpMethod::Post, "/openApi/swap/v1/twap/order",
     "product_symbol side positionSide priceType priceVariance triggerPrice interval amountPerOrder totalAmount "
     "recvWindow",
     "product_symbol side positionSide priceType priceVariance triggerPrice interval amountPerOrder totalAmount"},
    {"get_swap_fill_history", HttpMethod::Get, "/openApi/swap/v2/trade/fillHistory",
     "product_symbol currency orderId lastFillId startTs endTs pageIndex pageSize recvWindow",
     "product_symbol startTs endTs"},
    {"get_swap_margin_assets", HttpMethod::Get, "/openApi/swap/v1/user/marginAssets", "recvWindow", ""},
    {"get_swap_margin_history", HttpMethod::Get, "/openApi/swap/v1/positionMargin/history",
     "product_symbol positionId startTime endTime pageIndex pageSize recvWindow",
     "product_symbol positionId startTime endTime pageIndex pageSize"},
    {"set_swap_auto_add_margin", HttpMethod::Post, "/openApi/swap/v1/trade/autoAddMargin",
     "product_symbol positionId functionSwitch amount recvWindow", "product_symbol positionId functionSwitch"},
    {"set_swap_cancel_all_after", HttpMethod::Post, "/openApi/swap/v2/trade/cancelAllAfter",
     "type_ timeOut recvWindow", "type_ timeOut"},
    {"get_swap_open_twap_orders", HttpMethod::Get, "/openApi/swap/v1/twap/openOrders", "product_symbol recvWindow",
     ""},
    {"get_swap_position_history", HttpMethod::Get, "/openApi/swap/v1/trade/positionHistory",
     "product_symbol currency positionId startTs endTs pageIndex pageSize recvWindow",
     "product_symbol startTs endTs"},
    {"get_swap_multi_asset_rules", HttpMethod::Get, "/openApi/swap/v1/trade/multiAssetsRules", "recvWindow", ""},
    {"adjust_swap_position_margin", HttpMethod::Post, "/openApi/swap/v2/trade/positionMargin",
     "product_symbol amount positionSide positionId type_ recvWindow", "product_symbol amount type_"},
    {"get_swap_twap_order_history", HttpMethod::Get, "/openApi/swap/v1/twap/historyOrders",
     "product_symbol pageIndex pageSize startTime endTime recvWindow", "pageIndex pageSize startTime endTime"},
    {"get_swap_maintenance_margin_ratio", HttpMethod::Get, "/openApi/swap/v1/maintMarginRatio",
     "product_symbol recvWindow", "product_symbol"},
};

Planned control(const BingxClient& c, std::string_view name, const BingxParams& p) {
    const Control* op = nullptr;
    for (const auto& k : kControls) {
        if (k.name == name) op = &k;
    }
    const auto allowed = words(op->allowed);
    VORN_TRY_VOID(p.ensure_allowed(allowed));
    for (auto r : words(op->required)) VORN_TRY_VOID(p.required(r));

    VORN_TRY_VOID(validate_u64_range(p, "recvWindow", 1, 5000));
    VORN_TRY_VOID(validate_u64_range(p, "orderId", 1, kU64Max));
    VORN_TRY_VOID(validate_u64_range(p, "positionId", 1, kU64Max));
    VORN_TRY_VOID(validate_u64_range(p, "pageIndex", 1, kU64Max));
    VORN_TRY_VOID(validate_u64_range(p, "lastFillId", 0, kU64Max));
    VORN_TRY_VOID(validate_u64_range(p, "limit", 1, name == "get_swap_force_orders" ? 100 : 1000));
    const bool small_pages = name == "get_swap_position_history" || name == "get_swap_margin_history";
    VORN_TRY_VOID(validate_u64_range(p, "pageSize", 1, small_pages ? 100 : 1000));
    VORN_TRY_VOID(validate_time_range(p, "startTime", "endTime", std::nullopt));
    VORN_TRY_VOID(validate_time_range(p, "startTs", "endTs",
                                      name == "get_swap_position_history" ? std::optional<std::uint64_t>(7776000000ULL)
                                                                          : std::nullopt));
    VORN_TRY_VOID(validate_enum(p, "currency", {"USDT", "USDC"}));
    VORN_TRY_VOID(validate_enum(p, "positionSide", {"LONG", "SHORT"}));
    VORN_TRY_VOID(validate_enum(p, "side", {"BUY", "SELL"}));
    VORN_TRY_VOID(validate_enum(p, "autoCloseType", {"LIQUIDATION", "ADL"}));
    VORN_TRY_VOID(validate_enum(p, "tradingUnit", {"COIN", "CONT"}));
    VORN_TRY_VOID(validate_enum(p, "assetMode", {"singleAssetMode", "multiAssetsMode"}));
    VORN_TRY_VOID(validate_enum(p, "priceType", {"constant", "percentage"}));
    VORN_TRY_VOID(params::validate_client_id(p, "clientOrderId", false));
    for (std::string_view n : {"amount", "quantity", "priceVariance", "triggerPrice", "amountPerOrder", "totalAmount"}) {
        VORN_TRY_VOID(params::validate_positive_number(p, n));
    }
    VORN_TRY_VOID(params::validate_bool(p, "functionSwitch"));

    if (name == "get_swap_open_order" || name == "amend_swap_order") {
        VORN_TRY_VOID(params::require_one_identifier(p, {"orderId", "clientOrderId"}));
    } else if (name == "adjust_swap_position_margin") {
        VORN_TRY_VOID(validate_enum(p, "type_", {"1", "2"}));
    } else if (name == "set_swap_cancel_all_after") {
        VORN_TRY_VOID(validate_enum(p, "type_", {"ACTIVATE", "CLOSE"}));
        VORN_TRY_VOID(validate_u64_range(p, "timeOut", 10, 120));
    } else if (name == "place_swap_twap_order") {
        VORN_TRY_VOID(validate_u64_range(p, "interval", 5, 120));
        const auto per = exchange::parse_f64(*p.get("amountPerOrder"));
        const auto total = exchange::parse_f64(*p.get("totalAmount"));
        if (per && total && *per > *total) return fail_message("amountPerOrder must not exceed totalAmount");
    }

    Params out = p.only(allowed);
    std::erase_if(out, [](const auto& pair) { return pair.first == "product_symbol"; });
    if (auto product = p.get("product_symbol")) {
        VORN_TRY(symbol, c.exchange_symbol(*product));
        out.emplace_back("symbol", std::move(symbol));
    }
    return BingxCall::signed_call(op->method, op->path, std::move(out));
}

constexpr BingxOp kOps[] = {
    {"amend_swap_order", control},           {"get_swap_open_order", control},
    {"get_swap_twap_order", control},        {"cancel_swap_twap_order", control},
    {"get_swap_asset_mode", control},        {"set_swap_asset_mode", control},
    {"get_swap_trade_fills", control},       {"get_swap_full_orders", control},
    {"get_swap_force_orders", control},      {"place_swap_twap_order", control},
    {"get_swap_fill_history", control},      {"get_swap_margin_assets", control},
    {"get_swap_margin_history", control},    {"set_swap_auto_add_margin", control},
    {"set_swap_cancel_all_after", control},  {"get_swap_open_twap_orders", control},
    {"get_swap_position_history", control},  {"get_swap_multi_asset_rules", control},
    {"adjust_swap_position_margin", control}, {"get_swap_twap_order_history", control},
    {"get_swap_maintenance_margin_ratio", control},
};

}  // namespace

std::span<const BingxOp> trading_control_ops() { return kOps; }

}  // namespace vorn::exchanges::bingx
