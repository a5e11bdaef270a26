// The trading controls (tables/routes_trading_controls.json): spot
// cancel-replace and keep-priority amendment, spot order lists, futures and
// coin-futures position mode, margin type, leverage, countdown cancel-all and
// brackets, order amendment, coin-futures histories and algo orders, and the
// listen keys of the portfolio-margin and coin-futures user streams. A row
// names the check its parameters get ("check"); its required fields are
// checked in order after the allowed names.

#include <cmath>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/binance/client.hpp"
#include "exchanges/binance/rules.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::binance {

namespace {

// Spot windows may carry up to three decimals: digits and "." only, above
// zero and at most 60000.
Status spot_recv_window(std::string_view text) {
    static constexpr std::string_view kMessage = "recvWindow must be positive, at most 60000, with at most 3 decimals";
    bool ok = !text.empty();
    std::size_t dots = 0;
    for (char c : text) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') ok = false;
    }
    const auto dot = text.find('.');
    if (ok && dot != std::string_view::npos && text.size() - dot - 1 > 3) ok = false;
    if (ok && dots > 1) ok = false;
    if (ok) {
        auto v = exchange::parse_f64(text);
        ok = v && *v > 0.0 && *v <= 60000.0;
    }
    if (!ok) return fail_message(std::string(kMessage));
    return {};
}

Status fromid_rule(const PublicParams& view) {
    if (view.get("fromId") && (view.get("startTime") || view.get("endTime"))) {
        return fail_message("fromId cannot be combined with startTime or endTime");
    }
    return {};
}

Status span_rule(const PublicParams& view, std::uint64_t max_ms) {
    VORN_TRY(start, view.u64("startTime"));
    VORN_TRY(end, view.u64("endTime"));
    if (start && end && *end - *start > max_ms) return fail_message("query time range exceeds the endpoint limit");
    return {};
}

Status run_check(std::string_view check, const Params& params) {
    const PublicParams view(params);
    if (check.empty()) return {};
    if (check == "cancel_replace") return trading_controls::validate_cancel_replace(params);
    if (check == "amend_spot") {
        VORN_TRY_VOID(trading_controls::require_identifier(params, "orderId", "origClientOrderId"));
        return trading_controls::positive(params, "newQty");
    }
    if (check == "list_lookup") return trading_controls::require_identifier(params, "orderListId", "origClientOrderId");
    if (check == "cancel_list") return trading_controls::require_identifier(params, "orderListId", "listClientOrderId");
    if (check == "spot_history") {
        VORN_TRY_VOID(fromid_rule(view));
        return span_rule(view, 86400000ULL);
    }
    if (check == "coin_history" || check == "coin_trades") {
        VORN_TRY_VOID(fromid_rule(view));
        const bool symbol = view.get("symbol").has_value();
        const bool pair = view.get("pair").has_value();
        if (!symbol && !pair) return fail_message("symbol or pair is required");
        if (symbol && pair) return fail_message("symbol and pair cannot be sent together");
        if ((view.get("orderId") || view.get("fromId")) && !symbol) {
            return fail_message("orderId and fromId require symbol");
        }
        return span_rule(view, 604800000ULL);
    }
    if (check == "amend_futures") {
        VORN_TRY_VOID(trading_controls::require_identifier(params, "orderId", "origClientOrderId"));
        VORN_TRY_VOID(view.optional_one_of("side", {"BUY", "SELL"}));
        VORN_TRY_VOID(trading_controls::positive(params, "quantity"));
        if (view.get("price").has_value() == view.get("priceMatch").has_value()) {
            return fail_message("provide price or priceMatch, exclusively");
        }
        if (view.get("price")) VORN_TRY_VOID(trading_controls::positive(params, "price"));
        VORN_TRY_VOID(view.optional_one_of("priceMatch", {"OPPONENT", "OPPONENT_5", "OPPONENT_10", "OPPONENT_20",
                                                          "QUEUE", "QUEUE_5", "QUEUE_10", "QUEUE_20"}));
        return view.optional_one_of("reduceOnly", {"true", "false"});
    }
    if (check == "margin_type") return view.optional_one_of("marginType", {"ISOLATED", "CROSSED"});
    if (check == "countdown") {
        VORN_TRY_VOID(view.u64("countdownTime"));
        return {};
    }
    if (check == "mode") return view.optional_one_of("dualSidePosition", {"true", "false"});
    if (check == "leverage") return view.optional_u64_range("leverage", 1, 125);
    return fail_message(concat("unsupported Binance trading-control check: ", check));
}


bool native_coin_text(std::string_view s) {
    for (char c : s) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

}  // namespace

BinanceClient::Reply BinanceClient::trading_controls_request(const Entry& entry, Params caller) const {
    const auto& row = *entry.row;
    VORN_CO_TRY(market, row_market(row));

    // Algo orders take their fields as one JSON object.
    if (row.flag("algo")) {
        const PublicParams view(caller);
        VORN_CO_TRY_VOID(view.ensure_allowed(row.accepts));
        VORN_CO_TRY(text, view.required("fields"));
        auto parsed = json::parse_raw(text);
        if (!parsed) co_return fail_message(parsed.error());
        if (!parsed->is_object()) co_return fail_message("invalid type: expected a JSON object");
        const auto& contract = input_contracts::endpoint("binance", row.name, false);
        const json::Value* node = nullptr;
        if (const auto* props = contract.get("properties")) node = props->get("fields");
        static const json::Value kNone;
        VORN_CO_TRY_VOID(input_contracts::validate(*parsed, node ? *node : kNone, "fields"));
        const auto& fields = parsed->as_object();
        if (fields.empty() || fields.find("apiKey") || fields.find("timestamp") || fields.find("signature")) {
            co_return fail_message("provide nonempty algo fields without authentication fields");
        }
        if (const auto* symbol = fields.find("symbol")) {
            std::optional<std::string_view> native;
            if (symbol->is_string()) native = symbol->as_string();
            VORN_CO_TRY_VOID(batch_symbol(std::nullopt, native, BinanceMarket::CoinFutures));
        }
        VORN_CO_TRY(pairs, trading_controls::order_field_pairs(fields));
        co_return co_await request(market, row.method, std::string(row.path), std::move(pairs), true);
    }

    // Coin-futures operations take a product symbol or a native symbol.
    Params params = std::move(caller);
    if (market == BinanceMarket::CoinFutures) {
        const PublicParams view(params);
        if (auto product = view.get("product_symbol")) {
            if (view.get("symbol")) co_return fail_message("use product_symbol or symbol, exclusively");
            std::string symbol;
            if (product->find('-') != std::string_view::npos) {
                VORN_CO_TRY(product_market, market_for_product_symbol(*product));
                if (product_market != BinanceMarket::CoinFutures) {
                    co_return fail_message("product_symbol does not match COIN-M");
                }
                VORN_CO_TRY(mapped, exchange_symbol(*product));
                symbol = std::move(mapped);
            } else {
                VORN_CO_TRY(native, batch_symbol(std::nullopt, *product, BinanceMarket::CoinFutures));
                symbol = std::move(native);
            }
            Params mapped_params = view.without({"product_symbol"});
            mapped_params.emplace_back("symbol", std::move(symbol));
            params = std::move(mapped_params);
        }
    }

    // The listen keys of the user streams: the key header, no parameters.
    if (row.auth == exchange::table::Auth::Key) {
        VORN_CO_TRY_VOID(PublicParams(params).ensure_allowed(row.accepts));
        co_return co_await api_key_request(market, row.method, std::string(row.path), {});
    }

    const PublicParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed(row.accepts));
    for (const auto& field : row.fields) {
        if (field.required) VORN_CO_TRY_VOID(view.required(field.name));
    }
    if (auto window = view.get("recvWindow")) {
        if (market == BinanceMarket::Spot) VORN_CO_TRY_VOID(spot_recv_window(*window));
        else VORN_CO_TRY_VOID(view.optional_u64_range("recvWindow", 1, 60000));
    }
    for (std::string_view id : {"orderId", "orderListId", "fromId", "modifyId"}) VORN_CO_TRY_VOID(view.u64(id));
    VORN_CO_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
    VORN_CO_TRY_VOID(view.optional_u64_range("limit", 1, 1000));
    VORN_CO_TRY_VOID(run_check(row.text("check"), params));

    Params query = view.without({"product_symbol"});
    if (market == BinanceMarket::CoinFutures) {
        if (auto symbol = view.get("symbol"); symbol && !native_coin_text(*symbol)) {
            co_return fail_message("COIN-M endpoints require a native symbol such as BTCUSD_PERP");
        }
    } else if (auto product = view.get("product_symbol")) {
        VORN_CO_TRY(product_market, market_for_product_symbol(*product));
        if (product_market != market) co_return fail_message("product_symbol does not match the endpoint market");
        VORN_CO_TRY(symbol, exchange_symbol(*product));
        query.emplace_back("symbol", std::move(symbol));
    }
    co_return co_await request(market, row.method, std::string(row.path), std::move(query), true);
}

}  // namespace vorn::exchanges::binance
