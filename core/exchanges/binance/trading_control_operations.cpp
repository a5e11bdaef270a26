// Account controls beside ordinary order placement: spot cancel-replace and
// keep-priority amendment, spot order lists, futures and coin-futures
// position mode, margin type, leverage, countdown cancel-all and brackets,
// order amendment, coin-futures histories and algo orders, and the listen
// keys of the portfolio-margin and coin-futures user streams.

#include <cmath>

#include "exchanges/binance/family_support.hpp"
#include "exchanges/binance/numbers.hpp"
#include "exchanges/binance/trading_controls.hpp"
#include "exchanges/input_contracts/input_contracts.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::binance {

using family::Reply;
using family::wrap;

namespace {

enum class Rule {
    None, CancelReplace, AmendSpot, ListLookup, CancelList, SpotHistory, CoinHistory, CoinTrades, AmendFutures,
    MarginType, Countdown, Mode, Leverage
};

struct ControlOp {
    std::string_view name;
    BinanceMarket market;
    HttpMethod method;
    std::string_view path;
    std::initializer_list<std::string_view> allowed;
    std::initializer_list<std::string_view> required;
    Rule rule;
};

constexpr auto Spot = BinanceMarket::Spot;
constexpr auto Fut = BinanceMarket::Futures;
constexpr auto Coin = BinanceMarket::CoinFutures;

const ControlOp kControlOps[] = {
    {"cancel_replace_spot_order", Spot, HttpMethod::Post, "/api/v3/order/cancelReplace",
     {"product_symbol", "side", "type", "cancelReplaceMode", "timeInForce", "quantity", "quoteOrderQty", "price",
      "cancelNewClientOrderId", "cancelOrigClientOrderId", "cancelOrderId", "newClientOrderId", "strategyId",
      "strategyType", "stopPrice", "trailingDelta", "icebergQty", "newOrderRespType", "selfTradePreventionMode",
      "cancelRestrictions", "orderRateLimitExceededMode", "pegPriceType", "pegOffsetValue", "pegOffsetType",
      "recvWindow"},
     {"product_symbol", "side", "type", "cancelReplaceMode"}, Rule::CancelReplace},
    {"amend_spot_order_keep_priority", Spot, HttpMethod::Put, "/api/v3/order/amend/keepPriority",
     {"product_symbol", "newQty", "orderId", "origClientOrderId", "newClientOrderId", "recvWindow"},
     {"product_symbol", "newQty"}, Rule::AmendSpot},
    {"get_spot_order_list", Spot, HttpMethod::Get, "/api/v3/orderList",
     {"orderListId", "origClientOrderId", "recvWindow"}, {}, Rule::ListLookup},
    {"cancel_spot_order_list", Spot, HttpMethod::Delete, "/api/v3/orderList",
     {"product_symbol", "orderListId", "listClientOrderId", "newClientOrderId", "recvWindow"}, {"product_symbol"},
     Rule::CancelList},
    {"get_spot_open_order_lists", Spot, HttpMethod::Get, "/api/v3/openOrderList", {"recvWindow"}, {}, Rule::None},
    {"get_spot_all_order_lists", Spot, HttpMethod::Get, "/api/v3/allOrderList",
     {"fromId", "startTime", "endTime", "limit", "recvWindow"}, {}, Rule::SpotHistory},
    {"get_futures_position_mode", Fut, HttpMethod::Get, "/fapi/v1/positionSide/dual", {"recvWindow"}, {}, Rule::None},
    {"set_futures_position_mode", Fut, HttpMethod::Post, "/fapi/v1/positionSide/dual",
     {"dualSidePosition", "recvWindow"}, {"dualSidePosition"}, Rule::Mode},
    {"set_futures_cancel_countdown", Fut, HttpMethod::Post, "/fapi/v1/countdownCancelAll",
     {"product_symbol", "countdownTime", "recvWindow"}, {"product_symbol", "countdownTime"}, Rule::Countdown},
    {"get_futures_leverage_brackets", Fut, HttpMethod::Get, "/fapi/v1/leverageBracket",
     {"product_symbol", "recvWindow"}, {}, Rule::None},
    {"set_futures_margin_type", Fut, HttpMethod::Post, "/fapi/v1/marginType",
     {"product_symbol", "marginType", "recvWindow"}, {"product_symbol", "marginType"}, Rule::MarginType},
    {"amend_futures_order", Fut, HttpMethod::Put, "/fapi/v1/order",
     {"product_symbol", "side", "quantity", "price", "priceMatch", "orderId", "origClientOrderId", "modifyId",
      "reduceOnly", "recvWindow"},
     {"product_symbol", "side", "quantity"}, Rule::AmendFutures},
    {"get_coin_futures_position_mode", Coin, HttpMethod::Get, "/dapi/v1/positionSide/dual", {"recvWindow"}, {},
     Rule::None},
    {"set_coin_futures_position_mode", Coin, HttpMethod::Post, "/dapi/v1/positionSide/dual",
     {"dualSidePosition", "recvWindow"}, {"dualSidePosition"}, Rule::Mode},
    {"set_coin_futures_margin_type", Coin, HttpMethod::Post, "/dapi/v1/marginType",
     {"symbol", "marginType", "recvWindow"}, {"symbol", "marginType"}, Rule::MarginType},
    {"set_coin_futures_leverage", Coin, HttpMethod::Post, "/dapi/v1/leverage", {"symbol", "leverage", "recvWindow"},
     {"symbol", "leverage"}, Rule::Leverage},
    {"set_coin_futures_cancel_countdown", Coin, HttpMethod::Post, "/dapi/v1/countdownCancelAll",
     {"symbol", "countdownTime", "recvWindow"}, {"symbol", "countdownTime"}, Rule::Countdown},
    {"get_coin_futures_leverage_brackets", Coin, HttpMethod::Get, "/dapi/v2/leverageBracket", {"symbol", "recvWindow"},
     {}, Rule::None},
    {"get_coin_futures_pair_leverage_brackets", Coin, HttpMethod::Get, "/dapi/v1/leverageBracket",
     {"pair", "recvWindow"}, {}, Rule::None},
    {"amend_coin_futures_order", Coin, HttpMethod::Put, "/dapi/v1/order",
     {"symbol", "side", "quantity", "price", "priceMatch", "orderId", "origClientOrderId", "modifyId", "recvWindow"},
     {"symbol", "side", "quantity"}, Rule::AmendFutures},
    {"get_coin_futures_all_orders", Coin, HttpMethod::Get, "/dapi/v1/allOrders",
     {"symbol", "pair", "orderId", "startTime", "endTime", "limit", "recvWindow"}, {}, Rule::CoinHistory},
    {"get_coin_futures_account_trades", Coin, HttpMethod::Get, "/dapi/v1/userTrades",
     {"symbol", "pair", "orderId", "startTime", "endTime", "fromId", "limit", "recvWindow"}, {}, Rule::CoinTrades},
};

struct KeyOp {
    std::string_view name;
    BinanceMarket market;
    HttpMethod method;
    std::string_view path;
};

constexpr KeyOp kListenKeyOps[] = {
    {"create_pm_listen_key", BinanceMarket::PortfolioMargin, HttpMethod::Post, "/papi/v1/listenKey"},
    {"keep_alive_pm_listen_key", BinanceMarket::PortfolioMargin, HttpMethod::Put, "/papi/v1/listenKey"},
    {"close_pm_listen_key", BinanceMarket::PortfolioMargin, HttpMethod::Delete, "/papi/v1/listenKey"},
    {"create_coin_futures_listen_key", Coin, HttpMethod::Post, "/dapi/v1/listenKey"},
    {"keep_alive_coin_futures_listen_key", Coin, HttpMethod::Put, "/dapi/v1/listenKey"},
    {"close_coin_futures_listen_key", Coin, HttpMethod::Delete, "/dapi/v1/listenKey"},
};

constexpr KeyOp kAlgoOps[] = {
    {"place_coin_futures_algo_order", Coin, HttpMethod::Post, "/dapi/v1/algoOrder"},
    {"cancel_coin_futures_algo_order", Coin, HttpMethod::Delete, "/dapi/v1/algoOrder"},
    {"get_coin_futures_algo_order", Coin, HttpMethod::Get, "/dapi/v1/algoOrder"},
};

template <std::size_t N>
const KeyOp* find_key_op(const KeyOp (&ops)[N], std::string_view name) {
    for (const auto& o : ops) {
        if (o.name == name) return &o;
    }
    return nullptr;
}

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
        auto v = parse_f64(text);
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

Status run_rule(Rule rule, const Params& params) {
    const PublicParams view(params);
    switch (rule) {
    case Rule::None: return {};
    case Rule::CancelReplace: return trading_controls::validate_cancel_replace(params);
    case Rule::AmendSpot:
        VORN_TRY_VOID(trading_controls::require_identifier(params, "orderId", "origClientOrderId"));
        return trading_controls::positive(params, "newQty");
    case Rule::ListLookup: return trading_controls::require_identifier(params, "orderListId", "origClientOrderId");
    case Rule::CancelList: return trading_controls::require_identifier(params, "orderListId", "listClientOrderId");
    case Rule::SpotHistory:
        VORN_TRY_VOID(fromid_rule(view));
        return span_rule(view, 86400000ULL);
    case Rule::CoinHistory:
    case Rule::CoinTrades: {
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
    case Rule::AmendFutures: {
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
    case Rule::MarginType: return view.optional_one_of("marginType", {"ISOLATED", "CROSSED"});
    case Rule::Countdown:
        VORN_TRY_VOID(view.u64("countdownTime"));
        return {};
    case Rule::Mode: return view.optional_one_of("dualSidePosition", {"true", "false"});
    case Rule::Leverage: return view.optional_u64_range("leverage", 1, 125);
    }
    return {};
}

bool native_coin_text(std::string_view s) {
    for (char c : s) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

}  // namespace

Reply BinanceClient::trading_controls_private_request(const std::string& name, const Params& caller) const {
    const KeyOp* key_op = find_key_op(kListenKeyOps, name);
    const KeyOp* algo_op = find_key_op(kAlgoOps, name);
    const ControlOp* op = nullptr;
    for (const auto& o : kControlOps) {
        if (o.name == name) op = &o;
    }
    if (!key_op && !algo_op && !op) co_return family::decline();

    if (algo_op) {
        const PublicParams view(caller);
        VORN_CO_TRY_VOID(view.ensure_allowed({"fields"}));
        VORN_CO_TRY(text, view.required("fields"));
        auto parsed = json::parse_raw(text);
        if (!parsed) co_return fail_message(parsed.error());
        if (!parsed->is_object()) co_return fail_message("invalid type: expected a JSON object");
        const auto& contract = input_contracts::endpoint("binance", name, false);
        const json::Value* node = nullptr;
        if (const auto* props = contract.get("properties")) node = props->get("fields");
        static const json::Value kNone;
        VORN_CO_TRY_VOID(input_contracts::validate(*parsed, node ? *node : kNone, "fields"));
        const auto& fields = parsed->as_object();
        if (fields.empty() || fields.find("apiKey") || fields.find("timestamp") || fields.find("signature")) {
            co_return fail_message("provide nonempty algo fields without authentication fields");
        }
        if (fields.find("symbol")) {
            const auto* symbol = fields.find("symbol");
            std::optional<std::string_view> native;
            if (symbol->is_string()) native = symbol->as_string();
            VORN_CO_TRY_VOID(batch_symbol(std::nullopt, native, BinanceMarket::CoinFutures));
        }
        VORN_CO_TRY(pairs, trading_controls::order_field_pairs(fields));
        co_return wrap(co_await request(algo_op->market, algo_op->method, std::string(algo_op->path), std::move(pairs),
                                        true));
    }

    // Coin-futures names take a product symbol or a native symbol.
    Params params = caller;
    if (name.find("coin_futures") != std::string::npos) {
        const PublicParams view(caller);
        if (auto product = view.get("product_symbol")) {
            if (view.get("symbol")) co_return fail_message("use product_symbol or symbol, exclusively");
            std::string symbol;
            if (product->find('-') != std::string_view::npos) {
                VORN_CO_TRY(market, market_for_product_symbol(*product));
                if (market != BinanceMarket::CoinFutures) co_return fail_message("product_symbol does not match COIN-M");
                VORN_CO_TRY(mapped, exchange_symbol(*product));
                symbol = std::move(mapped);
            } else {
                VORN_CO_TRY(native, batch_symbol(std::nullopt, *product, BinanceMarket::CoinFutures));
                symbol = std::move(native);
            }
            params = view.without({"product_symbol"});
            params.emplace_back("symbol", std::move(symbol));
        }
    }

    if (key_op) {
        VORN_CO_TRY_VOID(PublicParams(params).ensure_allowed(std::span<const std::string_view>()));
        co_return wrap(co_await api_key_request(key_op->market, key_op->method, std::string(key_op->path), {}));
    }

    const PublicParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed(op->allowed));
    for (auto required : op->required) VORN_CO_TRY_VOID(view.required(required));
    if (auto window = view.get("recvWindow")) {
        if (op->market == BinanceMarket::Spot) VORN_CO_TRY_VOID(spot_recv_window(*window));
        else VORN_CO_TRY_VOID(view.optional_u64_range("recvWindow", 1, 60000));
    }
    for (std::string_view id : {"orderId", "orderListId", "fromId", "modifyId"}) VORN_CO_TRY_VOID(view.u64(id));
    VORN_CO_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
    VORN_CO_TRY_VOID(view.optional_u64_range("limit", 1, 1000));
    VORN_CO_TRY_VOID(run_rule(op->rule, params));

    Params query = view.without({"product_symbol"});
    if (op->market == BinanceMarket::CoinFutures) {
        if (auto symbol = view.get("symbol"); symbol && !native_coin_text(*symbol)) {
            co_return fail_message("COIN-M endpoints require a native symbol such as BTCUSD_PERP");
        }
    } else if (auto product = view.get("product_symbol")) {
        VORN_CO_TRY(market, market_for_product_symbol(*product));
        if (market != op->market) co_return fail_message("product_symbol does not match the endpoint market");
        VORN_CO_TRY(symbol, exchange_symbol(*product));
        query.emplace_back("symbol", std::move(symbol));
    }
    co_return wrap(co_await request(op->market, op->method, std::string(op->path), std::move(query), true));
}

}  // namespace vorn::exchanges::binance
