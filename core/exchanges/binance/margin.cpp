// The spot-margin family under "/sapi/v1/margin" (tables/routes_margin.json):
// orders, borrowing and repaying, accounts, limits, interest and the asset
// and pair lists. The caller's pairs are passed on after the margin symbol
// mapping; a row's "product_symbol" field says whether the product symbol is
// required.

#include "exchanges/binance/client.hpp"
#include "exchanges/binance/rules.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::binance {

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::margin_signed_request(
    Params params, std::string path, HttpMethod method, bool product_symbol_required) const {
    VORN_CO_TRY(pairs, margin_symbol_params(params, product_symbol_required));
    co_return co_await request(BinanceMarket::Spot, method, std::move(path), std::move(pairs), true);
}

BinanceClient::Reply BinanceClient::margin_request(const Entry& entry, Params params) const {
    const auto& row = *entry.row;
    const std::string_view name = row.name;
    const PublicParams view(params);
    VORN_CO_TRY(market, row_market(row));

    if (name == "place_margin_order") {
        VORN_CO_TRY(pairs, margin_symbol_params(params, true));
        VORN_CO_TRY(type, view.required("type"));
        VORN_CO_TRY(side_text, view.required("side"));
        VORN_CO_TRY(side, params::normalize_order_side(side_text));
        const std::string upper_type = text::ascii_upper(type);
        margin::set_param(pairs, "side", std::move(side));
        margin::set_param(pairs, "type", upper_type);
        if (auto effect = view.get("sideEffectType")) {
            std::string up = text::ascii_upper(*effect);
            if (up != "NO_SIDE_EFFECT" && up != "MARGIN_BUY" && up != "AUTO_REPAY" && up != "AUTO_BORROW_REPAY") {
                co_return fail_message("unsupported Binance margin sideEffectType.");
            }
            margin::set_param(pairs, "sideEffectType", std::move(up));
        }
        co_return co_await request(market, row.method, std::string(row.path), std::move(pairs), true);
    }
    if (name == "margin_borrow_repay") {
        VORN_CO_TRY_VOID(view.required("asset"));
        VORN_CO_TRY_VOID(view.required("amount"));
        VORN_CO_TRY(type, view.required("type"));
        std::string up = text::ascii_upper(type);
        if (up != "BORROW" && up != "REPAY") {
            co_return fail_message("Binance margin borrow/repay type must be BORROW or REPAY.");
        }
        VORN_CO_TRY(pairs, margin_symbol_params(params, false));
        margin::set_param(pairs, "type", std::move(up));
        VORN_CO_TRY(isolated, margin::normalize_isolated(view.get("isIsolated")));
        margin::set_param(pairs, "isIsolated", std::move(isolated));
        co_return co_await request(market, row.method, std::string(row.path), std::move(pairs), true);
    }
    if (name == "get_margin_borrow_repay_records") {
        VORN_CO_TRY(type, view.required("type"));
        std::string up = text::ascii_upper(type);
        if (up != "BORROW" && up != "REPAY") {
            co_return fail_message("Binance margin record type must be BORROW or REPAY.");
        }
        VORN_CO_TRY(pairs, margin_symbol_params(params, false));
        margin::set_param(pairs, "type", std::move(up));
        co_return co_await request(market, row.method, std::string(row.path), std::move(pairs), true);
    }
    if (name == "get_isolated_margin_account") {
        Params pairs = view.without({"product_symbols"});
        if (auto symbols = view.get("product_symbols")) {
            VORN_CO_TRY(mapped, margin_symbols(*symbols));
            pairs.emplace_back("symbols", std::move(mapped));
        }
        co_return co_await request(market, row.method, std::string(row.path), std::move(pairs), true);
    }
    if (name == "get_margin_price_index") {
        VORN_CO_TRY(pairs, margin_symbol_params(params, false));
        co_return co_await api_key_request(market, row.method, std::string(row.path), std::move(pairs));
    }
    // The asset and pair lists: the key header, the caller's list as given.
    if (row.auth == exchange::table::Auth::Key) {
        co_return co_await api_key_request(market, row.method, std::string(row.path), std::move(params));
    }
    if (row.text("check") == "order_identifier") VORN_CO_TRY_VOID(margin::require_order_identifier(params));
    const auto* product = row.field("product_symbol");
    co_return co_await margin_signed_request(std::move(params), std::string(row.path), row.method,
                                             product && product->required);
}

}  // namespace vorn::exchanges::binance
