// The savings families: simple earn, crypto and flexible loans, and ETH, SOL,
// soft and on-chain-yield staking (tables/routes_simple_earn.json,
// routes_loans.json, routes_staking.json). Each row's fields are its
// required names, checked in order; the caller's list is sent unchanged.

#include "exchanges/binance/client.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::binance {

namespace {

Status savings_extra(std::string_view name, const PublicParams& view) {
    if (name == "redeem_flexible_earn") {
        const auto all = view.get("redeemAll");
        if (!(all && text::ascii_upper(*all) == "TRUE") && !view.get("amount")) {
            return fail_message("Binance flexible earn redemption requires amount unless redeemAll is true.");
        }
    } else if (name == "borrow_flexible_loan") {
        if (!view.get("loanAmount") && !view.get("collateralAmount")) {
            return fail_message("Binance flexible loan borrowing requires loanAmount or collateralAmount.");
        }
    } else if (name == "adjust_flexible_loan_ltv") {
        const std::string direction = text::ascii_upper(*view.get("direction"));
        if (direction != "ADDITIONAL" && direction != "REDUCED") {
            return fail_message("Binance flexible loan direction must be ADDITIONAL or REDUCED.");
        }
    }
    return {};
}

}  // namespace

BinanceClient::Reply BinanceClient::earn_request(const Entry& entry, Params params) const {
    const auto& row = *entry.row;
    const PublicParams view(params);
    for (const auto& field : row.fields) {
        if (field.required) VORN_CO_TRY_VOID(view.required(field.name));
    }
    VORN_CO_TRY_VOID(savings_extra(row.name, view));
    VORN_CO_TRY(market, row_market(row));
    co_return co_await request(market, row.method, std::string(row.path), std::move(params), true);
}

}  // namespace vorn::exchanges::binance
