// The convert family: quotes, conversions and limit orders between assets
// (tables/routes_convert.json). The caller's list is sent unchanged as one
// request once its checks pass.

#include "kit/numbers.hpp"
#include "exchanges/binance/client.hpp"
#include "exchanges/binance/rules.hpp"

namespace vorn::exchanges::binance {

namespace {

constexpr std::string_view kWalletTypes[] = {
    "SPOT", "FUNDING", "EARN", "SPOT_FUNDING", "FUNDING_EARN", "SPOT_FUNDING_EARN", "SPOT_EARN"};

Status convert_checks(std::string_view name, const Params& params) {
    const PublicParams view(params);
    if (name == "get_convert_quote") {
        VORN_TRY_VOID(view.required("fromAsset"));
        VORN_TRY_VOID(view.required("toAsset"));
        VORN_TRY_VOID(convert::exactly_one(params, "fromAmount", "toAmount"));
        VORN_TRY_VOID(convert::positive_amount(params, "fromAmount"));
        VORN_TRY_VOID(convert::positive_amount(params, "toAmount"));
        VORN_TRY_VOID(view.optional_one_of("walletType", std::span<const std::string_view>(kWalletTypes)));
        return view.optional_one_of("validTime", {"10s", "30s", "1m"});
    }
    if (name == "accept_convert_quote") {
        VORN_TRY_VOID(view.required("quoteId"));
        return {};
    }
    if (name == "get_convert_order_status") {
        if (!view.get("orderId") && !view.get("quoteId")) return fail_message("orderId or quoteId is required");
        return {};
    }
    if (name == "get_convert_trade_history") {
        VORN_TRY(start, view.u64("startTime"));
        if (!start) return fail_message("startTime is required");
        VORN_TRY(end, view.u64("endTime"));
        if (!end) return fail_message("endTime is required");
        if (*end < *start || *end - *start > 2592000000ULL) {
            return fail_message("Binance Convert history range must be at most 30 days");
        }
        return view.optional_u64_range("limit", 1, 1000);
    }
    if (name == "place_convert_limit_order") {
        for (std::string_view required : {"baseAsset", "quoteAsset", "limitPrice", "side", "expiredType"}) {
            VORN_TRY_VOID(view.required(required));
        }
        VORN_TRY_VOID(convert::positive_amount(params, "limitPrice"));
        VORN_TRY_VOID(convert::exactly_one(params, "baseAmount", "quoteAmount"));
        VORN_TRY_VOID(convert::positive_amount(params, "baseAmount"));
        VORN_TRY_VOID(convert::positive_amount(params, "quoteAmount"));
        VORN_TRY_VOID(view.optional_one_of("side", {"BUY", "SELL"}));
        VORN_TRY_VOID(view.optional_one_of("expiredType", {"1_D", "3_D", "7_D", "30_D"}));
        return view.optional_one_of("walletType", std::span<const std::string_view>(kWalletTypes));
    }
    if (name == "cancel_convert_limit_order") {
        VORN_TRY(id, view.required("orderId"));
        if (!exchange::parse_u64(id)) return fail_message("orderId must be an integer");
        return {};
    }
    return {};
}

}  // namespace

BinanceClient::Reply BinanceClient::convert_public_request(const Entry& entry, Params params) const {
    const auto& row = *entry.row;
    const PublicParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed(row.accepts));
    if (!view.get("fromAsset") && !view.get("toAsset")) {
        co_return fail_message("Binance Convert requires fromAsset or toAsset");
    }
    VORN_CO_TRY(market, row_market(row));
    co_return co_await request(market, row.method, std::string(row.path), std::move(params), false);
}

BinanceClient::Reply BinanceClient::convert_request(const Entry& entry, Params params) const {
    return checked_row_request(entry, std::move(params), convert_checks);
}

}  // namespace vorn::exchanges::binance
