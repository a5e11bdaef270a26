// The unified trading account: information, wallet balance, transaction log,
// collateral, fee rates, borrowing and repaying, margin modes, spot margin
// leverage, transferable amounts and the upgrade to the unified account.

#include "exchanges/bybit/client.hpp"

namespace vorn::exchanges::bybit {

namespace {

using params::insert_optional_string;
using params::push_optional;

// Reads repaymentType and defaults to FLEXIBLE when it is absent. Only the exact strings ALL,
// FIXED and FLEXIBLE pass, so "all" in lower case fails. Both manual repay methods call this
// before they check anything else.
Result<std::string_view> repayment_type(const BybitParams& params) {
    const std::string_view type = params.get("repaymentType").value_or("FLEXIBLE");
    if (type != "ALL" && type != "FIXED" && type != "FLEXIBLE") {
        return fail_message("repaymentType must be ALL, FIXED, or FLEXIBLE.");
    }
    return type;
}

// Counts the non-empty pieces between commas, without trimming them. For example, "BTC,,ETH,"
// splits into "BTC", "", "ETH" and "", which gives 2. An empty text gives 0, and a piece made only
// of spaces is counted.
std::size_t count_coins(std::string_view coins) {
    std::size_t n = 0;
    while (true) {
        const auto comma = coins.find(',');
        // When no comma is left, substr(0, npos) takes the whole rest of the text, so the last
        // piece is counted too.
        if (!coins.substr(0, comma).empty()) ++n;
        if (comma == std::string_view::npos) return n;
        // Skips past the comma so the next find starts at the following piece.
        coins.remove_prefix(comma + 1);
    }
}

}  // namespace

// Turns a method name and its parameters into a planned BybitCall without sending anything. The
// names are tested in order, and a name that nothing matches reaches the failure at the end.
// Validation errors are returned in place of a call.
Planned BybitClient::account_plan(std::string_view name, const BybitParams& params) const {
    if (name == "get_account_info") return BybitCall::get("/v5/account/info", {});
    if (name == "get_wallet_balance") {
        // accountType is always UNIFIED whatever the caller passes; only coin is optional.
        Params query{{"accountType", "UNIFIED"}};
        push_optional(query, "coin", params.get("coin"));
        return BybitCall::get("/v5/account/wallet-balance", std::move(query));
    }
    if (name == "get_transaction_log") {
        // limit defaults to "20", and a caller's value is passed through as text without a range
        // check.
        Params query{{"limit", std::string(params.get("limit").value_or("20"))}};
        push_optional(query, "accountType", params.get("accountType"));
        push_optional(query, "category", params.get("category"));
        // The caller's "coin" is sent to the endpoint under the name "currency".
        push_optional(query, "currency", params.get("coin"));
        for (std::string_view n : {"baseCoin", "type", "transSubType", "startTime", "endTime", "cursor"}) {
            push_optional(query, n, params.get(n));
        }
        return BybitCall::get("/v5/account/transaction-log", std::move(query));
    }
    if (name == "get_collateral_info") {
        Params query;
        auto currency = params.get("currency");
        // When both are given, currency wins over coin.
        push_optional(query, "currency", currency ? currency : params.get("coin"));
        return BybitCall::get("/v5/account/collateral-info", std::move(query));
    }
    if (name == "get_borrow_history") {
        Params query{{"limit", std::string(params.get("limit").value_or("20"))}};
        push_optional(query, "currency", params.get("coin"));
        for (std::string_view n : {"startTime", "endTime", "cursor"}) push_optional(query, n, params.get(n));
        return BybitCall::get("/v5/account/borrow-history", std::move(query));
    }
    // Matches get_spot_fee_rates, get_linear_fee_rates, get_inverse_fee_rates and
    // get_option_fee_rates. Every other name skips each pass and falls through to the checks
    // below.
    for (std::string_view category : {"spot", "linear", "inverse", "option"}) {
        if (name != concat("get_", category, "_fee_rates")) continue;
        Params query;
        if (auto product = params.get("product_symbol")) {
            // The product symbol must map to the category named in the method. A symbol that maps
            // to linear and is used with get_spot_fee_rates is rejected.
            VORN_TRY(derived, category_for_product_symbol(*product, category));
            if (derived != category) return fail_message(fill("{} does not support product_symbol: {}", name, *product));
            VORN_TRY(symbol, exchange_symbol(*product));
            query.emplace_back("symbol", std::move(symbol));
        }
        // category is appended after symbol, but build_request sorts GET pairs by name, so this
        // order does not reach the request.
        query.emplace_back("category", std::string(category));
        push_optional(query, "baseCoin", params.get("baseCoin"));
        return BybitCall::get("/v5/account/fee-rate", std::move(query));
    }
    if (name == "get_transferable_amount") {
        VORN_TRY(coins, params.required("coins"));
        // A text of commas alone names no coin either.
        const std::size_t n = count_coins(coins);
        if (n == 0) return fail_message("coins must contain at least one coin.");
        if (n > 20) return fail_message("coins must contain no more than 20 coins.");
        // The coins text is sent exactly as given, empty pieces included; counting serves only for
        // the 1 to 20 check.
        return BybitCall::get("/v5/account/withdrawal", {{"coinName", std::string(coins)}});
    }
    if (name == "manual_borrow") {
        VORN_TRY(coin, params.required("coin"));
        VORN_TRY(amount, params.required("amount"));
        return BybitCall::post("/v5/account/borrow", params::string_body({{"coin", coin}, {"amount", amount}}));
    }
    if (name == "manual_repay") {
        VORN_TRY(type, repayment_type(params));
        // When coin is omitted, amount is forbidden and the type must be ALL. When coin is given,
        // any of the three types is accepted.
        if (!params.has("coin")) {
            if (params.has("amount")) return fail_message("coin is required when amount is provided.");
            if (type != "ALL") return fail_message("repaymentType must be ALL when coin is omitted.");
        }
        json::Object body;
        insert_optional_string(body, "coin", params.get("coin"));
        insert_optional_string(body, "amount", params.get("amount"));
        // repaymentType is always in the body, as FLEXIBLE when the caller gave none.
        body.insert_or_assign("repaymentType", json::Value(type));
        return BybitCall::post("/v5/account/repay", json::Value(std::move(body)));
    }
    if (name == "manual_repay_without_conversion") {
        VORN_TRY(type, repayment_type(params));
        // The type is checked before coin, so a bad repaymentType is reported even if coin is also
        // missing.
        VORN_TRY(coin, params.required("coin"));
        json::Object body;
        body.insert_or_assign("coin", json::Value(coin));
        insert_optional_string(body, "amount", params.get("amount"));
        body.insert_or_assign("repaymentType", json::Value(type));
        return BybitCall::post("/v5/account/no-convert-repay", json::Value(std::move(body)));
    }
    if (name == "set_margin_mode") {
        VORN_TRY(mode, params.required("margin_mode"));
        return BybitCall::post("/v5/account/set-margin-mode", params::string_body({{"setMarginMode", mode}}));
    }
    if (name == "set_spot_margin_mode") {
        VORN_TRY(mode, params.required("spotMarginMode"));
        // Only the exact texts "0" and "1" are accepted.
        if (mode != "0" && mode != "1") return fail_message("spotMarginMode must be 0 or 1");
        return BybitCall::post("/v5/spot-margin-trade/switch-mode", params::string_body({{"spotMarginMode", mode}}));
    }
    if (name == "set_spot_margin_leverage") {
        VORN_TRY(leverage, params.required("leverage"));
        auto n = exchange::parse_u64(leverage);
        // A value that does not parse, or one outside 2 to 10, is rejected. The body then carries
        // the caller's original text, not the parsed number.
        if (!n || *n < 2 || *n > 10) return fail_message("spot margin leverage must be an integer from 2 to 10");
        json::Object body;
        body.insert_or_assign("leverage", json::Value(leverage));
        insert_optional_string(body, "currency", params.get("currency"));
        return BybitCall::post("/v5/spot-margin-trade/set-leverage", json::Value(std::move(body)));
    }
    if (name == "upgrade_to_unified_trading_account") {
        // The upgrade takes no parameters, and the body is the empty JSON object "{}".
        return BybitCall::post("/v5/account/upgrade-to-uta", json::Value(json::Object{}));
    }
    return fail_message(concat("unsupported Bybit private method: ", name));
}

}  // namespace vorn::exchanges::bybit
