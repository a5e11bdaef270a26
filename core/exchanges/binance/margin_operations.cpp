// The spot-margin family under "/sapi/v1/margin": orders, borrowing and
// repaying, accounts, limits, interest and the asset and pair lists. The
// caller's pairs are passed on after the margin symbol mapping.

#include "exchanges/binance/family_support.hpp"
#include "exchanges/binance/margin.hpp"

namespace vorn::exchanges::binance {

using family::Reply;
using family::wrap;

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::margin_signed_request(
    Params params, std::string path, HttpMethod method, bool product_symbol_required) const {
    VORN_CO_TRY(pairs, margin_symbol_params(params, product_symbol_required));
    co_return co_await request(BinanceMarket::Spot, method, std::move(path), std::move(pairs), true);
}

Reply BinanceClient::margin_private_request(const std::string& name, const Params& params) const {
    const PublicParams view(params);

    if (name == "get_margin_order" || name == "cancel_margin_order") {
        VORN_CO_TRY_VOID(margin::require_order_identifier(params));
        co_return wrap(co_await margin_signed_request(params, "/sapi/v1/margin/order",
                                                      name == "get_margin_order" ? HttpMethod::Get : HttpMethod::Delete,
                                                      true));
    }
    if (name == "place_margin_order") {
        VORN_CO_TRY(pairs, margin_symbol_params(params, true));
        VORN_CO_TRY(type, view.required("type"));
        VORN_CO_TRY(side_text, view.required("side"));
        VORN_CO_TRY(side, params::normalize_order_side(side_text));
        const std::string upper_type = family::ascii_upper(type);
        margin::set_param(pairs, "side", std::move(side));
        margin::set_param(pairs, "type", upper_type);
        if (auto effect = view.get("sideEffectType")) {
            std::string up = family::ascii_upper(*effect);
            if (up != "NO_SIDE_EFFECT" && up != "MARGIN_BUY" && up != "AUTO_REPAY" && up != "AUTO_BORROW_REPAY") {
                co_return fail_message("unsupported Binance margin sideEffectType.");
            }
            margin::set_param(pairs, "sideEffectType", std::move(up));
        }
        co_return wrap(
            co_await request(BinanceMarket::Spot, HttpMethod::Post, "/sapi/v1/margin/order", std::move(pairs), true));
    }
    if (name == "margin_borrow_repay") {
        VORN_CO_TRY_VOID(view.required("asset"));
        VORN_CO_TRY_VOID(view.required("amount"));
        VORN_CO_TRY(type, view.required("type"));
        std::string up = family::ascii_upper(type);
        if (up != "BORROW" && up != "REPAY") {
            co_return fail_message("Binance margin borrow/repay type must be BORROW or REPAY.");
        }
        VORN_CO_TRY(pairs, margin_symbol_params(params, false));
        margin::set_param(pairs, "type", std::move(up));
        VORN_CO_TRY(isolated, margin::normalize_isolated(view.get("isIsolated")));
        margin::set_param(pairs, "isIsolated", std::move(isolated));
        co_return wrap(co_await request(BinanceMarket::Spot, HttpMethod::Post, "/sapi/v1/margin/borrow-repay",
                                        std::move(pairs), true));
    }
    if (name == "get_margin_borrow_repay_records") {
        VORN_CO_TRY(type, view.required("type"));
        std::string up = family::ascii_upper(type);
        if (up != "BORROW" && up != "REPAY") {
            co_return fail_message("Binance margin record type must be BORROW or REPAY.");
        }
        VORN_CO_TRY(pairs, margin_symbol_params(params, false));
        margin::set_param(pairs, "type", std::move(up));
        co_return wrap(co_await request(BinanceMarket::Spot, HttpMethod::Get, "/sapi/v1/margin/borrow-repay",
                                        std::move(pairs), true));
    }

    struct Mapped {
        std::string_view name;
        HttpMethod method;
        std::string_view path;
        bool product_required;
    };
    static constexpr Mapped kMapped[] = {
        {"get_all_margin_orders", HttpMethod::Get, "/sapi/v1/margin/allOrders", true},
        {"get_open_margin_orders", HttpMethod::Get, "/sapi/v1/margin/openOrders", false},
        {"cancel_all_open_margin_orders", HttpMethod::Delete, "/sapi/v1/margin/openOrders", true},
        {"get_margin_account_trades", HttpMethod::Get, "/sapi/v1/margin/myTrades", true},
        {"get_cross_margin_account", HttpMethod::Get, "/sapi/v1/margin/account", false},
        {"get_margin_max_borrowable", HttpMethod::Get, "/sapi/v1/margin/maxBorrowable", false},
        {"get_margin_max_transferable", HttpMethod::Get, "/sapi/v1/margin/maxTransferable", false},
        {"get_margin_interest_history", HttpMethod::Get, "/sapi/v1/margin/interestHistory", false},
    };
    for (const auto& op : kMapped) {
        if (name == op.name) {
            co_return wrap(co_await margin_signed_request(params, std::string(op.path), op.method, op.product_required));
        }
    }
    if (name == "get_isolated_margin_account") {
        Params pairs = view.without({"product_symbols"});
        if (auto symbols = view.get("product_symbols")) {
            VORN_CO_TRY(mapped, margin_symbols(*symbols));
            pairs.emplace_back("symbols", std::move(mapped));
        }
        co_return wrap(co_await request(BinanceMarket::Spot, HttpMethod::Get, "/sapi/v1/margin/isolated/account",
                                        std::move(pairs), true));
    }
    if (name == "get_margin_price_index") {
        VORN_CO_TRY(pairs, margin_symbol_params(params, false));
        co_return wrap(co_await api_key_request(BinanceMarket::Spot, HttpMethod::Get, "/sapi/v1/margin/priceIndex",
                                                std::move(pairs)));
    }
    struct KeyOnly {
        std::string_view name;
        std::string_view path;
    };
    static constexpr KeyOnly kKeyOnly[] = {
        {"get_all_margin_assets", "/sapi/v1/margin/allAssets"},
        {"get_all_cross_margin_pairs", "/sapi/v1/margin/allPairs"},
        {"get_all_isolated_margin_symbols", "/sapi/v1/margin/isolated/allPairs"},
    };
    for (const auto& op : kKeyOnly) {
        if (name == op.name) {
            co_return wrap(co_await api_key_request(BinanceMarket::Spot, HttpMethod::Get, std::string(op.path), params));
        }
    }
    co_return family::decline();
}

}  // namespace vorn::exchanges::binance
