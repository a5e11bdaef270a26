// Single orders: the spot builder (POST /0/private/AddOrder) and the futures
// builder (POST /derivatives/api/v3/sendorder). Every check finishes before
// anything is sent; the request parameters go out in a fixed order.

#include "error/text.hpp"
#include "exchanges/kraken/client.hpp"
#include "exchanges/kraken/trade.hpp"

namespace vorn::exchanges::kraken {

using trade::push_required_or_override;
using trade::push_required_param;
using trade::validate_allowed;

Served KrakenClient::place_spot_order_request(std::optional<std::string_view> side,
                                              std::optional<std::string_view> order_type,
                                              std::optional<std::string_view> oflags_default, Params params) const {
    const KrakenParams view(params);
    if (view.has("userref") && view.has("cl_ord_id")) co_return fail_message("userref and cl_ord_id are mutually exclusive.");

    // A side or order type the operation fixes wins: the caller's is neither read nor sent.
    std::string_view side_value;
    if (side) {
        side_value = *side;
    } else {
        VORN_CO_TRY(given, view.required("side"));
        side_value = given;
    }
    VORN_CO_TRY_VOID(validate_allowed("Spot order side", side_value, {"buy", "sell"}));
    std::string_view type;
    if (order_type) {
        type = *order_type;
    } else {
        VORN_CO_TRY(given, view.required("ordertype"));
        type = given;
    }
    VORN_CO_TRY_VOID(validate_allowed("Spot order type", type,
                                      {"market", "limit", "iceberg", "stop-loss", "take-profit", "stop-loss-limit",
                                       "take-profit-limit", "trailing-stop", "trailing-stop-limit", "settle-position"}));
    if (type != "market" && type != "settle-position" && !view.has("price")) {
        co_return fail_message(fill("price is required for Kraken Spot {} orders.", type));
    }
    if ((type == "stop-loss-limit" || type == "take-profit-limit" || type == "trailing-stop-limit") &&
        !view.has("price2")) {
        co_return fail_message(fill("price2 is required for Kraken Spot {} orders.", type));
    }
    if (type == "iceberg" && !view.has("displayvol")) {
        co_return fail_message("displayvol is required for Kraken Spot iceberg orders.");
    }
    if (auto tif = view.get("timeinforce")) {
        VORN_CO_TRY_VOID(validate_allowed("Spot timeinforce", *tif, {"GTC", "IOC", "GTD", "FOK"}));
        if (*tif == "GTD" && !view.has("expiretm")) {
            co_return fail_message("expiretm is required when Kraken Spot timeinforce is GTD.");
        }
    }
    std::optional<std::string> derived_class;
    if (auto asset_class = view.get("asset_class")) {
        VORN_CO_TRY_VOID(validate_allowed("Spot asset_class", *asset_class, {"tokenized_asset"}));
    } else {
        VORN_CO_TRY(product, view.required("product_symbol"));
        VORN_CO_TRY(implied, spot_asset_class(product));
        derived_class = std::move(implied);
    }
    if (auto trigger = view.get("trigger")) VORN_CO_TRY_VOID(validate_allowed("Spot trigger", *trigger, {"index", "last"}));
    if (auto stp = view.get("stptype")) {
        VORN_CO_TRY_VOID(validate_allowed("Spot stptype", *stp, {"cancel-newest", "cancel-oldest", "cancel-both"}));
    }

    Params out;
    out.reserve(params.size() + 4);
    VORN_CO_TRY_VOID(push_required_product_symbol(out, view, "pair", kSpotPrefix));
    VORN_CO_TRY_VOID(push_required_or_override(out, "type", side, view, "side"));
    VORN_CO_TRY_VOID(push_required_or_override(out, "ordertype", order_type, view, "ordertype"));
    VORN_CO_TRY_VOID(push_required_param(out, view, "volume"));
    for (std::string_view name : {"price", "price2", "displayvol", "leverage"}) {
        params::push_optional(out, name, view.get(name));
    }
    if (oflags_default) {
        // A post-only operation stays post-only: "post" joins the caller's flags
        // instead of being replaced by them.
        out.emplace_back("oflags", trade::with_post_flag(view.get("oflags")));
    } else {
        params::push_optional(out, "oflags", view.get("oflags"));
    }
    for (std::string_view name : {"timeinforce", "expiretm", "starttm"}) params::push_optional(out, name, view.get(name));
    if (auto asset_class = view.get("asset_class")) {
        params::push_optional(out, "asset_class", asset_class);
    } else if (derived_class) {
        out.emplace_back("asset_class", *derived_class);
    }
    for (std::string_view name : {"trigger", "stptype", "reduce_only", "userref", "cl_ord_id", "validate", "deadline",
                                  "broker", "close[ordertype]", "close[price]", "close[price2]"}) {
        params::push_optional(out, name, view.get(name));
    }
    co_return co_await private_post(true, "/0/private/AddOrder", std::move(out));
}

Served KrakenClient::place_futures_order_request(std::optional<std::string_view> side,
                                                 std::optional<std::string_view> order_type,
                                                 std::optional<std::string_view> limit_price_alias,
                                                 Params params) const {
    const KrakenParams view(params);
    Params out;
    out.reserve(params.size() + 4);
    VORN_CO_TRY_VOID(push_required_product_symbol(out, view, "symbol", kFuturesPrefix));
    VORN_CO_TRY_VOID(push_required_or_override(out, "side", side, view, "side"));
    VORN_CO_TRY_VOID(push_required_or_override(out, "orderType", order_type, view, "orderType"));
    VORN_CO_TRY_VOID(push_required_param(out, view, "size"));
    const std::string side_value = out[1].second;
    const std::string type = out[2].second;
    VORN_CO_TRY_VOID(validate_allowed("Futures order side", side_value, {"buy", "sell"}));

    std::optional<std::string_view> limit_price = view.get("limitPrice");
    if (!limit_price && limit_price_alias) limit_price = view.get(*limit_price_alias);
    if (type == "stp" || type == "take_profit") {
        if (!view.has("stopPrice")) {
            co_return fail_message("stopPrice is required for Kraken Futures stop and take-profit orders.");
        }
    } else if (type == "lmt" || type == "ioc" || type == "fok" || type == "post") {
        if (!limit_price) co_return fail_message(fill("limitPrice is required for Kraken Futures {} orders.", type));
    } else if (type == "trailing_stop") {
        VORN_CO_TRY_VOID(view.required("trailingStopMaxDeviation"));
        VORN_CO_TRY_VOID(view.required("trailingStopDeviationUnit"));
        if (view.has("stopPrice") || view.has("limitPrice")) {
            co_return fail_message("Kraken Futures trailing-stop orders must not include stopPrice or limitPrice.");
        }
    } else if (type != "mkt") {
        co_return fail_message(fill("unsupported Kraken Futures order type: {}", type));
    }
    const bool offset_value = view.has("limitPriceOffsetValue");
    const bool offset_unit = view.has("limitPriceOffsetUnit");
    if (offset_value != offset_unit) {
        co_return fail_message("limitPriceOffsetValue and limitPriceOffsetUnit must be provided together.");
    }
    if (offset_value && type != "stp" && type != "take_profit" && type != "trailing_stop") {
        co_return fail_message("Kraken Futures limit-price offsets are only valid for trigger orders.");
    }
    if (auto signal = view.get("triggerSignal")) {
        VORN_CO_TRY_VOID(validate_allowed("Futures triggerSignal", *signal, {"mark", "index", "last"}));
    }
    if (auto unit = view.get("trailingStopDeviationUnit")) {
        VORN_CO_TRY_VOID(validate_allowed("Futures trailingStopDeviationUnit", *unit, {"PERCENT", "QUOTE_CURRENCY"}));
        if (*unit == "PERCENT") {
            VORN_CO_TRY(deviation, view.required("trailingStopMaxDeviation"));
            VORN_CO_TRY_VOID(trade::validate_decimal_range("trailingStopMaxDeviation", deviation, 0.1, 50.0));
        }
    }
    if (auto unit = view.get("limitPriceOffsetUnit")) {
        VORN_CO_TRY_VOID(validate_allowed("Futures limitPriceOffsetUnit", *unit, {"PERCENT", "QUOTE_CURRENCY"}));
    }
    if (auto id = view.get("cliOrdId"); id && id->size() > 100) {
        co_return fail_message("Kraken Futures cliOrdId must be at most 100 characters.");
    }

    params::push_optional(out, "limitPrice", limit_price);
    for (std::string_view name : {"stopPrice", "cliOrdId", "triggerSignal", "reduceOnly", "processBefore",
                                  "trailingStopMaxDeviation", "trailingStopDeviationUnit", "limitPriceOffsetValue",
                                  "limitPriceOffsetUnit", "broker"}) {
        params::push_optional(out, name, view.get(name));
    }
    co_return co_await private_post(false, "/derivatives/api/v3/sendorder", std::move(out));
}

}  // namespace vorn::exchanges::kraken
