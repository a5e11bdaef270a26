/*
 * Checks the parameters of Aster's private spot and futures routes by route name.
 * validate_private_params chooses one branch for the name. Each branch first limits the accepted
 * names with ensure_allowed, then applies the symbol rules and that route's value checks. Order
 * placement goes to validate_spot_order or validate_futures_order, and id batches go to
 * validate_optional_id_list. Every check returns at its first failure, so a request reports only
 * its first bad parameter. normalize_order_side is a separate step that upper-cases side for the
 * three order routes.
 */
#include "exchanges/aster/trade.hpp"

#include "error/text.hpp"
#include "json/value.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::aster::trade {
namespace {

using params::kMax;
using params::Names;

// Value sets for the one_of checks. The futures lists extend the spot ones: TRAILING_STOP_MARKET
// joins the order types and HIDDEN joins the time-in-force values.
constexpr std::string_view kSides[] = {"BUY", "SELL"};
constexpr std::string_view kPositionSides[] = {"BOTH", "LONG", "SHORT"};
constexpr std::string_view kSpotTypes[] = {"LIMIT", "MARKET", "STOP", "STOP_MARKET", "TAKE_PROFIT",
                                           "TAKE_PROFIT_MARKET"};
constexpr std::string_view kFuturesTypes[] = {"LIMIT",       "MARKET",           "STOP", "STOP_MARKET",
                                              "TAKE_PROFIT", "TAKE_PROFIT_MARKET", "TRAILING_STOP_MARKET"};
constexpr std::string_view kSpotTif[] = {"GTC", "IOC", "FOK", "GTX"};
constexpr std::string_view kFuturesTif[] = {"GTC", "IOC", "FOK", "GTX", "HIDDEN"};
constexpr std::string_view kWorkingTypes[] = {"MARK_PRICE", "CONTRACT_PRICE"};
constexpr std::string_view kResponseTypes[] = {"ACK", "RESULT"};
constexpr std::string_view kPegTypes[] = {"COUNTERPARTY_1", "QUEUE_1"};
constexpr std::string_view kStpModes[] = {"EXPIRE_TAKER", "EXPIRE_MAKER", "EXPIRE_BOTH"};
constexpr std::string_view kStrategyTypes[] = {"OTO", "OCO", "OTOCO"};
constexpr std::string_view kMarginTypes[] = {"ISOLATED", "CROSSED"};
constexpr std::string_view kIncomeTypes[] = {"TRANSFER",       "WELCOME_BONUS",   "REALIZED_PNL",
                                             "FUNDING_FEE",    "COMMISSION",      "INSURANCE_CLEAR",
                                             "MARKET_MERCHANT_RETURN_REWARD"};
constexpr std::string_view kCloseTypes[] = {"LIQUIDATION", "ADL"};
constexpr std::string_view kSpotTransactionTypes[] = {
    "TRADE_TARGET",      "TRADE_SOURCE",    "TRANSFER_SPOT_TO_FUTURE", "TRANSFER_FUTURE_TO_SPOT",
    "TRANSFER_SPOT_TO_SPOT", "AIRDROP",     "DIVIDEND",                "TRANSFER_REFUND",
    "INTERNAL_TRANSFER", "TRANSFER",        "SWAP",                    "COMMISSION_REBATE",
    "CASH_BACK",         "STAKING_WITHDRAW", "STAKING_CLAIM",          "STAKING_DELEGATE"};
// The margin change type is passed as the text "1" or "2", not read as a number.
constexpr std::string_view kMarginChangeTypes[] = {"1", "2"};
constexpr std::string_view kTransferKinds[] = {"FUTURE_SPOT", "SPOT_FUTURE"};
constexpr std::string_view kSubTransferKinds[] = {"FUTURE_FUTURE", "FUTURE_SPOT", "SPOT_FUTURE", "SPOT_SPOT"};
constexpr std::string_view kWalletMarkets[] = {"spot", "futures"};
constexpr std::string_view kChaseUnits[] = {"BASE", "QUOTE"};
// A chase order accepts only ABSOLUTE for its offset type and only GTX for its time in force; the
// maximum offset may also be PERCENTAGE.
constexpr std::string_view kChaseOffsetTypes[] = {"ABSOLUTE"};
constexpr std::string_view kChaseMaxOffsetTypes[] = {"ABSOLUTE", "PERCENTAGE"};
constexpr std::string_view kChaseTif[] = {"GTX"};

// A linear search comparing whole names, so a name that only begins like a listed one does not
// match.
bool in(std::string_view name, Names names) {
    for (auto n : names) {
        if (n == name) return true;
    }
    return false;
}

// Stops at the first missing name and returns its failure, so the list order decides which name is
// reported.
Status required_all(const AsterParams& p, Names names) {
    for (auto n : names) VORN_TRY_VOID(p.required(n));
    return {};
}

// Presence is checked first, so an absent flag fails as missing rather than passing as an unset
// optional boolean.
Status boolean_required(const AsterParams& p, std::string_view name) {
    VORN_TRY_VOID(p.required(name));
    return p.optional_bool(name);
}

// Only checks that a given orderId reads as an unsigned integer; status_of discards the parsed
// value, and an absent orderId passes.
Status orders_id(const AsterParams& p) { return params::status_of(p.u64("orderId")); }

// orderIdList must hold numbers and origClientOrderIdList text ids; strict caps each list at 10
// entries. The numeric list is checked first.
Status id_lists(const AsterParams& p, bool strict) {
    VORN_TRY_VOID(validate_optional_id_list(p, "orderIdList", false, strict));
    return validate_optional_id_list(p, "origClientOrderIdList", true, strict);
}

// Reads closePosition without regard to case, so "TRUE" and "True" also count as on.
bool close_position_on(const AsterParams& p) {
    auto v = p.get("closePosition");
    return v && text::ascii_iequals(*v, "true");
}

}  // namespace

// Only the three order-placing routes are changed. Every side pair in them is upper-cased in
// place, so "buy" becomes "BUY" and a repeated side is changed too; other routes get their pairs
// back untouched.
Params normalize_order_side(std::string_view name, Params params) {
    if (name != "place_spot_order" && name != "place_futures_order" && name != "place_futures_chase_order") {
        return params;
    }
    for (auto& [k, v] : params) {
        if (k == "side") text::ascii_upper_in_place(v);
    }
    return params;
}

// Both checks together require exactly one of the two symbol names: both given fails the first
// check and neither given fails the second.
Status validate_symbol_alias(const AsterParams& p) {
    VORN_TRY_VOID(p.ensure_at_most_one({"product_symbol", "symbol"}));
    return params::status_of(p.required_any({"product_symbol", "symbol"}));
}

// Only presence is tested here; the value of orderId is read by orders_id separately.
Status ensure_order_lookup(const AsterParams& p) {
    if (p.has("orderId") || p.has("origClientOrderId")) return {};
    return fail_message("Specify orderId or origClientOrderId.");
}

// An absent id passes. A given id fails when it is longer than max_len or has any character
// outside the set; e.g. with 36, "a.b_c:1/2-3" passes and "a b" fails because of its space.
Status validate_client_id(const AsterParams& p, std::string_view name, std::size_t max_len) {
    auto v = p.get(name);
    if (!v) return {};
    bool ok = v->size() <= max_len;
    for (char c : *v) {
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == ':' || c == '/' || c == '-');
    }
    if (!ok) {
        return fail_message(fill("invalid Aster {}; expected 1-{} characters matching [A-Za-z0-9._:/-]", name,
                                 std::to_string(max_len)));
    }
    return {};
}

// Side and type must come from the spot lists. Each given amount must be a positive decimal before
// the per-type rules run.
Status validate_spot_order(const AsterParams& p) {
    VORN_TRY_VOID(p.required_one_of("side", kSides));
    VORN_TRY_VOID(p.required_one_of("type", kSpotTypes));
    VORN_TRY_VOID(p.optional_one_of("timeInForce", kSpotTif));
    for (auto n : {"quantity", "quoteOrderQty", "price", "stopPrice"}) {
        if (p.has(n)) VORN_TRY_VOID(p.required_positive_decimal(n));
    }
    VORN_TRY_VOID(validate_client_id(p, "newClientOrderId", 36));
    // type passed required_one_of above, so this reads one of the six spot types.
    const std::string_view type = *p.get("type");
    if (type == "LIMIT") {
        VORN_TRY_VOID(required_all(p, {"timeInForce", "quantity", "price"}));
    } else if (type == "MARKET") {
        // A MARKET order returns here after the exactly-one check, so it is the only type that
        // skips the quoteOrderQty refusal below.
        return p.ensure_exactly_one({"quantity", "quoteOrderQty"});
    } else if (type == "STOP" || type == "TAKE_PROFIT") {
        VORN_TRY_VOID(required_all(p, {"quantity", "price", "stopPrice"}));
    } else {
        VORN_TRY_VOID(required_all(p, {"quantity", "stopPrice"}));
    }
    if (p.has("quoteOrderQty")) return fail_message("Aster quoteOrderQty is only supported for MARKET orders");
    return {};
}

// strict narrows callbackRate to 0.1 through 4.0 instead of 5.0 and requires quantity for every
// type, including the types that would otherwise allow it to be left out.
Status validate_futures_order(const AsterParams& p, bool strict) {
    VORN_TRY_VOID(p.required_one_of("side", kSides));
    VORN_TRY_VOID(p.optional_one_of("positionSide", kPositionSides));
    VORN_TRY_VOID(p.required_one_of("type", kFuturesTypes));
    VORN_TRY_VOID(p.optional_one_of("timeInForce", kFuturesTif));
    VORN_TRY_VOID(p.optional_one_of("workingType", kWorkingTypes));
    VORN_TRY_VOID(p.optional_one_of("newOrderRespType", kResponseTypes));
    VORN_TRY_VOID(p.optional_one_of("pegPriceType", kPegTypes));
    VORN_TRY_VOID(p.optional_one_of("stpMode", kStpModes));
    for (auto n : {"reduceOnly", "closePosition", "priceProtect"}) VORN_TRY_VOID(p.optional_bool(n));
    for (auto n : {"quantity", "price", "stopPrice", "activationPrice"}) {
        if (p.has(n)) VORN_TRY_VOID(p.required_positive_decimal(n));
    }
    VORN_TRY_VOID(p.optional_decimal("pegOffset"));
    VORN_TRY_VOID(p.optional_decimal_range("callbackRate", 0.1, strict ? 4.0 : 5.0));
    VORN_TRY_VOID(validate_client_id(p, "newClientOrderId", 36));
    if (strict) VORN_TRY_VOID(p.required("quantity"));
    // Read once and used twice: it lets the two *_MARKET stop types leave out quantity, and it
    // starts the closePosition restrictions below.
    const bool close = close_position_on(p);
    const std::string_view type = *p.get("type");
    if (type == "MARKET") {
        VORN_TRY_VOID(p.required("quantity"));
    } else if (type == "LIMIT") {
        VORN_TRY_VOID(required_all(p, {"timeInForce", "quantity", "price"}));
    } else if (type == "STOP" || type == "TAKE_PROFIT") {
        VORN_TRY_VOID(required_all(p, {"quantity", "price", "stopPrice"}));
    } else if (type == "STOP_MARKET" || type == "TAKE_PROFIT_MARKET") {
        VORN_TRY_VOID(p.required("stopPrice"));
        if (!close) VORN_TRY_VOID(p.required("quantity"));
    } else {
        VORN_TRY_VOID(p.required("callbackRate"));
    }
    // With closePosition on, quantity and reduceOnly are refused alongside it, and any type other
    // than the two *_MARKET stop types is refused, even after its per-type checks passed.
    if (close) {
        VORN_TRY_VOID(p.ensure_absent_with("closePosition", {"quantity", "reduceOnly"}));
        if (type != "STOP_MARKET" && type != "TAKE_PROFIT_MARKET") {
            return fail_message("Aster closePosition is only supported for STOP_MARKET or TAKE_PROFIT_MARKET");
        }
    }
    return {};
}

// fromId cannot be combined with startTime or endTime. The span limit 604800000 is seven days when
// the times are in milliseconds; e.g. startTime 0 with endTime 604800001 goes past it.
Status validate_trade_history(const AsterParams& p) {
    VORN_TRY_VOID(p.u64("fromId"));
    VORN_TRY_VOID(p.optional_u64_range("limit", 1, 1000));
    VORN_TRY_VOID(p.ensure_absent_with("fromId", {"startTime", "endTime"}));
    return p.ensure_max_time_span("startTime", "endTime", 604800000);
}

// An absent list passes. A given one must parse as JSON and be an array.
Status validate_optional_id_list(const AsterParams& p, std::string_view name, bool text_ids, bool strict) {
    auto raw = p.get(name);
    if (!raw) return {};
    auto value = json::parse_raw(*raw);
    if (!value) return fail_message(fill("invalid JSON parameter {}: {}", name, value.error()));
    const json::Array* items = value->if_array();
    if (!items) return fail_message(fill("Aster {} must be a JSON array", name));
    // Non-strict lists have no real upper bound, only the minimum of one item; an empty array
    // fails in both modes.
    const std::size_t max = strict ? 10 : SIZE_MAX;
    if (items->empty() || items->size() > max) {
        return fail_message(fill("Aster {} must contain between 1 and {} values", name,
                                 strict ? std::string("10") : std::to_string(kMax)));
    }
    // A text id must be a non-blank string. A numeric id must fit in u64 and its written number
    // must contain none of ".eE-", so 42 passes while 42.0, 4.2e1 and -1 fail.
    for (const auto& item : *items) {
        bool ok = text_ids ? (item.is_string() && !text::blank(item.as_string()))
                           : (item.is_number() && item.as_u64().has_value() &&
                              item.number_text().find_first_of(".eE-") == std::string::npos);
        if (!ok) return fail_message(fill("Aster {} contains an invalid value", name));
    }
    return {};
}

// The three lambdas bundle the common checks. alias requires exactly one symbol name,
// symbol_optional allows at most one, and time_order checks the order of startTime and endTime.
Status validate_private_params(std::string_view name, const AsterParams& p) {
    const auto alias = [&] { return validate_symbol_alias(p); };
    const auto symbol_optional = [&] { return p.ensure_at_most_one({"product_symbol", "symbol"}); };
    const auto time_order = [&] { return p.ensure_time_order("startTime", "endTime"); };

    // These routes accept no parameters at all, so any pair given to them fails.
    if (in(name, {"get_spot_account", "create_spot_listen_key", "get_futures_balance", "get_futures_account",
                  "get_futures_stp_mode", "get_futures_position_mode", "get_futures_multi_assets_mode",
                  "create_futures_listen_key", "keep_alive_futures_listen_key", "close_futures_listen_key"})) {
        return p.ensure_allowed(AsterParams::span({}));
    }
    // The noop routes accept only nonce, which is required and must be at least 1.
    if (in(name, {"noop_spot", "noop_futures"})) {
        VORN_TRY_VOID(p.ensure_allowed({"nonce"}));
        return p.required_u64_range("nonce", 1, kMax);
    }
    if (in(name, {"close_spot_listen_key", "keep_alive_spot_listen_key"})) {
        VORN_TRY_VOID(p.ensure_allowed({"listenKey"}));
        return params::status_of(p.required("listenKey"));
    }
    // Symbol is optional here, but both symbol names together are refused.
    if (in(name, {"get_spot_open_orders", "get_futures_open_orders", "get_futures_position_risk",
                  "get_futures_leverage_bracket", "get_futures_adl_quantile", "get_futures_mmp"})) {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol"}));
        return symbol_optional();
    }
    // These routes need exactly one symbol name and nothing else.
    if (in(name, {"get_spot_commission_rate", "get_futures_commission_rate", "reset_futures_mmp", "delete_futures_mmp",
                  "cancel_all_futures_open_orders"})) {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol"}));
        return alias();
    }
    // A single order lookup needs the symbol and at least one order id; a given orderId must also
    // be an unsigned integer.
    if (in(name, {"get_spot_order", "cancel_spot_order", "get_spot_open_order", "get_futures_order",
                  "cancel_futures_order", "get_futures_open_order"})) {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "orderId", "origClientOrderId"}));
        VORN_TRY_VOID(alias());
        VORN_TRY_VOID(ensure_order_lookup(p));
        return orders_id(p);
    }
    // Listing all orders needs a symbol; limit runs from 1 to 1000 and the time span is capped at
    // seven days.
    if (in(name, {"get_spot_all_orders", "get_futures_all_orders"})) {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "orderId", "startTime", "endTime", "limit"}));
        VORN_TRY_VOID(alias());
        VORN_TRY_VOID(orders_id(p));
        VORN_TRY_VOID(p.optional_u64_range("limit", 1, 1000));
        return p.ensure_max_time_span("startTime", "endTime", 604800000);
    }
    // nonce is optional for spot orders but must be at least 1 when given.
    if (name == "place_spot_order") {
        VORN_TRY_VOID(p.ensure_allowed({"nonce", "product_symbol", "symbol", "side", "type", "timeInForce", "quantity",
                                        "quoteOrderQty", "price", "newClientOrderId", "stopPrice"}));
        VORN_TRY_VOID(alias());
        VORN_TRY_VOID(p.optional_u64_range("nonce", 1, kMax));
        return validate_spot_order(p);
    }
    if (name == "place_futures_order") {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "side", "nonce", "positionSide", "type",
                                        "timeInForce", "quantity", "reduceOnly", "price", "newClientOrderId",
                                        "stopPrice", "closePosition", "activationPrice", "callbackRate", "workingType",
                                        "priceProtect", "newOrderRespType", "pegPriceType", "pegOffset", "stpMode"}));
        VORN_TRY_VOID(alias());
        VORN_TRY_VOID(p.optional_u64_range("nonce", 1, kMax));
        return validate_futures_order(p, false);
    }
    // batchOrders must be present; its contents are not inspected here.
    if (name == "place_futures_batch_orders") {
        VORN_TRY_VOID(p.ensure_allowed({"batchOrders", "nonce"}));
        VORN_TRY_VOID(p.optional_u64_range("nonce", 1, kMax));
        return params::status_of(p.required("batchOrders"));
    }
    if (name == "modify_futures_batch_orders") {
        VORN_TRY_VOID(p.ensure_allowed({"batchOrders"}));
        return params::status_of(p.required("batchOrders"));
    }
    // Chase orders need side, quantityUnit and a positive quantity. chaseOffset may be zero, while
    // a given maxChaseOffset must be positive. clientStrategyId is capped at 28 characters rather
    // than 36.
    if (name == "place_futures_chase_order") {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "side", "positionSide", "quantityUnit", "quantity",
                                        "reduceOnly", "chaseOffset", "chaseOffsetType", "maxChaseOffset",
                                        "maxChaseOffsetType", "timeInForce", "clientStrategyId"}));
        VORN_TRY_VOID(alias());
        VORN_TRY_VOID(p.required_one_of("side", kSides));
        VORN_TRY_VOID(p.optional_one_of("positionSide", kPositionSides));
        VORN_TRY_VOID(p.required_one_of("quantityUnit", kChaseUnits));
        VORN_TRY_VOID(p.required_positive_decimal("quantity"));
        VORN_TRY_VOID(p.optional_bool("reduceOnly"));
        VORN_TRY_VOID(p.optional_non_negative_decimal("chaseOffset"));
        VORN_TRY_VOID(p.optional_one_of("chaseOffsetType", kChaseOffsetTypes));
        if (p.has("maxChaseOffset")) VORN_TRY_VOID(p.required_positive_decimal("maxChaseOffset"));
        VORN_TRY_VOID(p.optional_one_of("maxChaseOffsetType", kChaseMaxOffsetTypes));
        VORN_TRY_VOID(p.optional_one_of("timeInForce", kChaseTif));
        return validate_client_id(p, "clientStrategyId", 28);
    }
    // Modifying an order needs an id and both a positive quantity and a positive price.
    if (name == "modify_futures_order") {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "orderId", "origClientOrderId", "quantity", "price"}));
        VORN_TRY_VOID(alias());
        VORN_TRY_VOID(ensure_order_lookup(p));
        VORN_TRY_VOID(orders_id(p));
        VORN_TRY_VOID(p.required_positive_decimal("quantity"));
        return p.required_positive_decimal("price");
    }
    // Unlike the plain cancel, the guarded cancel requires a nonce of at least 1.
    if (name == "guarded_cancel_futures_order") {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "nonce", "orderId", "origClientOrderId"}));
        VORN_TRY_VOID(alias());
        VORN_TRY_VOID(p.required_u64_range("nonce", 1, kMax));
        VORN_TRY_VOID(ensure_order_lookup(p));
        return orders_id(p);
    }
    // Exactly one id list may be given, and it is read strictly: between 1 and 10 entries.
    if (name == "guarded_cancel_futures_batch_orders") {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "nonce", "orderIdList", "origClientOrderIdList"}));
        VORN_TRY_VOID(alias());
        VORN_TRY_VOID(p.required_u64_range("nonce", 1, kMax));
        VORN_TRY_VOID(p.ensure_exactly_one({"orderIdList", "origClientOrderIdList"}));
        return id_lists(p, true);
    }
    if (name == "cancel_futures_batch_orders") {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "orderIdList", "origClientOrderIdList"}));
        VORN_TRY_VOID(alias());
        VORN_TRY_VOID(p.ensure_exactly_one({"orderIdList", "origClientOrderIdList"}));
        return id_lists(p, true);
    }
    // Spot cancel-all keeps both lists optional, allows both together and reads them without the
    // cap of 10.
    if (name == "cancel_all_spot_open_orders") {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "orderIdList", "origClientOrderIdList"}));
        VORN_TRY_VOID(alias());
        return id_lists(p, false);
    }
    // Leverage is a whole number from 1 to 125, so 0 and 126 fail.
    if (name == "set_futures_leverage") {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "leverage"}));
        VORN_TRY_VOID(alias());
        return p.required_u64_range("leverage", 1, 125);
    }
    if (name == "set_futures_margin_type") {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "marginType"}));
        VORN_TRY_VOID(alias());
        return p.required_one_of("marginType", kMarginTypes);
    }
    // countdownTime may be 0.
    if (name == "set_futures_countdown_cancel_all") {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "countdownTime"}));
        VORN_TRY_VOID(alias());
        return p.required_u64_range("countdownTime", 0, kMax);
    }
    // The two mode switches each take a single required boolean.
    if (name == "set_futures_position_mode") {
        VORN_TRY_VOID(p.ensure_allowed({"dualSidePosition"}));
        return boolean_required(p, "dualSidePosition");
    }
    if (name == "set_futures_multi_assets_mode") {
        VORN_TRY_VOID(p.ensure_allowed({"multiAssetsMargin"}));
        return boolean_required(p, "multiAssetsMargin");
    }
    if (name == "set_futures_stp_mode") {
        VORN_TRY_VOID(p.ensure_allowed({"stpMode"}));
        return p.required_one_of("stpMode", kStpModes);
    }
    // The two window times must be at least 1. Each given limit must be at least 1, and the limits
    // may be left out.
    if (name == "update_futures_mmp") {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "windowTimeInMilliseconds",
                                        "frozenTimeInMilliseconds", "qtyLimit", "valueLimit", "deltaLimit"}));
        VORN_TRY_VOID(alias());
        VORN_TRY_VOID(p.required_u64_range("windowTimeInMilliseconds", 1, kMax));
        VORN_TRY_VOID(p.required_u64_range("frozenTimeInMilliseconds", 1, kMax));
        for (auto n : {"qtyLimit", "valueLimit", "deltaLimit"}) VORN_TRY_VOID(p.optional_u64_range(n, 1, kMax));
        return {};
    }
    // Symbol is optional for spot user trades, but giving orderId makes one of the symbol names
    // required.
    if (name == "get_spot_user_trades") {
        VORN_TRY_VOID(
            p.ensure_allowed({"product_symbol", "symbol", "orderId", "startTime", "endTime", "fromId", "limit"}));
        VORN_TRY_VOID(symbol_optional());
        if (p.has("orderId")) VORN_TRY_VOID(p.required_any({"product_symbol", "symbol"}));
        VORN_TRY_VOID(orders_id(p));
        return validate_trade_history(p);
    }
    if (name == "get_futures_user_trades") {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "startTime", "endTime", "fromId", "limit"}));
        VORN_TRY_VOID(alias());
        return validate_trade_history(p);
    }
    if (name == "get_futures_income") {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "incomeType", "startTime", "endTime", "limit"}));
        VORN_TRY_VOID(symbol_optional());
        VORN_TRY_VOID(p.optional_one_of("incomeType", kIncomeTypes));
        VORN_TRY_VOID(p.optional_u64_range("limit", 1, 1000));
        return time_order();
    }
    // Force orders cap limit at 100, not 1000.
    if (name == "get_futures_force_orders") {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "autoCloseType", "startTime", "endTime", "limit"}));
        VORN_TRY_VOID(symbol_optional());
        VORN_TRY_VOID(p.optional_one_of("autoCloseType", kCloseTypes));
        VORN_TRY_VOID(p.optional_u64_range("limit", 1, 100));
        return time_order();
    }
    if (name == "get_spot_transaction_history") {
        VORN_TRY_VOID(p.ensure_allowed({"asset", "type", "startTime", "endTime", "limit"}));
        VORN_TRY_VOID(p.optional_one_of("type", kSpotTransactionTypes));
        VORN_TRY_VOID(p.optional_u64_range("limit", 1, 1000));
        return time_order();
    }
    if (name == "get_futures_position_margin_history") {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "type", "startTime", "endTime", "limit"}));
        VORN_TRY_VOID(alias());
        VORN_TRY_VOID(p.optional_one_of("type", kMarginChangeTypes));
        // Margin history has no upper limit here beyond kMax.
        VORN_TRY_VOID(p.optional_u64_range("limit", 1, kMax));
        return time_order();
    }
    if (name == "modify_futures_position_margin") {
        VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "positionSide", "amount", "type"}));
        VORN_TRY_VOID(alias());
        VORN_TRY_VOID(p.optional_one_of("positionSide", kPositionSides));
        VORN_TRY_VOID(p.required_positive_decimal("amount"));
        return p.required_one_of("type", kMarginChangeTypes);
    }
    // Transfers need a positive amount, asset, clientTranId and a direction; market is optional
    // and must be spot or futures.
    if (name == "transfer_spot_futures") {
        VORN_TRY_VOID(p.ensure_allowed({"amount", "asset", "clientTranId", "kindType", "market"}));
        VORN_TRY_VOID(p.required_positive_decimal("amount"));
        VORN_TRY_VOID(required_all(p, {"asset", "clientTranId"}));
        VORN_TRY_VOID(p.required_one_of("kindType", kTransferKinds));
        return p.optional_one_of("market", kWalletMarkets);
    }
    if (name == "transfer_sub_account") {
        VORN_TRY_VOID(p.ensure_allowed({"toAccountAddress", "asset", "amount", "kindType", "fromAccountAddress"}));
        VORN_TRY_VOID(required_all(p, {"toAccountAddress", "asset"}));
        VORN_TRY_VOID(p.required_positive_decimal("amount"));
        return p.required_one_of("kindType", kSubTransferKinds);
    }
    // A strategy order needs its type and subOrderList; subOrderList is only checked for presence,
    // and feeRate for decimal form.
    if (name == "place_futures_strategy_order") {
        VORN_TRY_VOID(p.ensure_allowed({"clientStrategyId", "strategyType", "subOrderList", "builder", "feeRate"}));
        VORN_TRY_VOID(p.required_one_of("strategyType", kStrategyTypes));
        VORN_TRY_VOID(p.required("subOrderList"));
        VORN_TRY_VOID(validate_client_id(p, "clientStrategyId", 36));
        return p.optional_decimal("feeRate");
    }
    if (name == "update_futures_strategy_order") {
        VORN_TRY_VOID(p.ensure_allowed({"strategyId", "strategyType", "subOrderList"}));
        VORN_TRY_VOID(p.required_u64_range("strategyId", 0, kMax));
        VORN_TRY_VOID(p.required_one_of("strategyType", kStrategyTypes));
        return params::status_of(p.required("subOrderList"));
    }
    // Both strategy lookups need exactly one of strategyId or clientStrategyId; the history lookup
    // also takes limit and a time span of at most 7776000000, which is 90 days in milliseconds.
    if (in(name, {"get_futures_strategy_open_order", "get_futures_strategy_history_order"})) {
        const bool history = name == "get_futures_strategy_history_order";
        if (history) {
            VORN_TRY_VOID(p.ensure_allowed(
                {"strategyId", "clientStrategyId", "strategyType", "startTime", "endTime", "limit"}));
        } else {
            VORN_TRY_VOID(p.ensure_allowed({"strategyId", "clientStrategyId", "strategyType"}));
        }
        VORN_TRY_VOID(p.ensure_exactly_one({"strategyId", "clientStrategyId"}));
        VORN_TRY_VOID(p.u64("strategyId"));
        VORN_TRY_VOID(p.required_one_of("strategyType", kStrategyTypes));
        if (!history) return {};
        VORN_TRY_VOID(p.optional_u64_range("limit", 1, 1000));
        return p.ensure_max_time_span("startTime", "endTime", 7776000000ULL);
    }
    // Any name not matched above passes without checks.
    return {};
}

}  // namespace vorn::exchanges::aster::trade
