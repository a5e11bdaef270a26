// The trading controls (tables/trading_controls.json): plan (trigger)
// orders, take-profit and stop-loss orders, amendment, cancel-and-replace,
// closing positions, position margin, the unified account's cancel-all
// countdown and a few queries. A row's fields are the parameters it accepts,
// in body order; "required" lists the names checked first, "arrays" the
// cancellation lists read as JSON and "numbers" the values sent as JSON
// numbers. The rule set `validate` runs on every call.

#include <cmath>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/bitget/families.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bitget {

// The function-local static reference looks the table up once, on first call, with initialization
// thread-safe under the language rules; later calls return the same table.
const exchange::table::Table& trading_controls_table() {
    static const exchange::table::Table& table = exchange::table::exchange_table(kExchange, "trading_controls");
    return table;
}

namespace trading_controls {

namespace {

using params::first;

// True when the name appears at all, even with an empty value.
bool present(const Params& params, std::string_view name) { return first(params, name).has_value(); }

// Only an absent or zero-length value counts. A whitespace-only value is not blank here, unlike
// the text::blank test used by id and nonempty.
bool blank_or_absent(const Params& params, std::string_view name) {
    const auto v = first(params, name);
    return !v || v->empty();
}

// The error names the parameter, not the rejected value.
VornError unsupported(std::string_view name) { return VornError::message(fill("unsupported {}", name)); }

// Adapts a braced list to the span that enum_value takes; the span refers to the list, which lives
// only for this call.
Status enum_of(const Params& params, std::string_view name, std::initializer_list<std::string_view> allowed) {
    return enum_value(params, name, std::span(allowed.begin(), allowed.size()));
}

constexpr std::string_view kFuturesCategories[] = {"USDT-FUTURES", "COIN-FUTURES", "USDC-FUTURES"};

// Used by unified-account operations that accept futures categories only, so SPOT, MARGIN and
// OTHER fail here even though enumerations allows them.
Status futures_category(const Params& params) { return enum_value(params, "category", kFuturesCategories); }

// Rejects unparseable text as well as NaN and infinities, so none of them can pass a range check
// below.
std::optional<double> number(std::string_view text) {
    const auto n = exchange::parse_f64(text);
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return *n;
}

// Each check fires only when the parameter is present, and matching is exact and case-sensitive:
// side "Buy" fails with "unsupported side". holdSide also admits buy and sell here, and
// adjust_futures_position_margin narrows it to long or short later.
Status enumerations(const Params& params) {
    VORN_TRY_VOID(enum_of(params, "productType", {"USDT-FUTURES", "COIN-FUTURES", "USDC-FUTURES"}));
    VORN_TRY_VOID(enum_of(params, "category", {"SPOT", "MARGIN", "USDT-FUTURES", "COIN-FUTURES", "USDC-FUTURES", "OTHER"}));
    VORN_TRY_VOID(enum_of(params, "side", {"buy", "sell"}));
    VORN_TRY_VOID(enum_of(params, "orderType", {"limit", "market"}));
    VORN_TRY_VOID(enum_of(params, "marginMode", {"crossed", "isolated"}));
    VORN_TRY_VOID(enum_of(params, "tradeSide", {"open", "close"}));
    VORN_TRY_VOID(enum_of(params, "holdSide", {"long", "short", "buy", "sell"}));
    VORN_TRY_VOID(enum_of(params, "posSide", {"long", "short"}));
    VORN_TRY_VOID(enum_of(params, "reduceOnly", {"yes", "no"}));
    VORN_TRY_VOID(enum_of(params, "autoCancel", {"yes", "no"}));
    VORN_TRY_VOID(enum_of(params, "pxAmendType", {"yes", "no"}));
    VORN_TRY_VOID(enum_of(params, "stpMode", {"none", "cancel_taker", "cancel_maker", "cancel_both"}));
    for (std::string_view name : {"triggerType", "stopSurplusTriggerType", "stopLossTriggerType", "newTriggerType",
                                  "newStopSurplusTriggerType", "newStopLossTriggerType"}) {
        VORN_TRY_VOID(enum_of(params, name, {"fill_price", "mark_price"}));
    }
    for (std::string_view name : {"tpTriggerBy", "slTriggerBy"}) VORN_TRY_VOID(enum_of(params, name, {"market", "mark"}));
    for (std::string_view name : {"tpOrderType", "slOrderType"}) VORN_TRY_VOID(enum_of(params, name, {"limit", "market"}));
    return {};
}

// Names in the first list must be strictly positive; names in the second may be zero. Absent or
// empty values are skipped by positive.
Status positives(const Params& params) {
    for (std::string_view name :
         {"size", "qty", "price", "newSize", "newPrice", "triggerPrice", "newTriggerPrice", "stopSurplusSize",
          "stopLossSize"}) {
        VORN_TRY_VOID(positive(params, name, false));
    }
    for (std::string_view name :
         {"executePrice", "stopSurplusExecutePrice", "stopLossExecutePrice", "stopSurplusTriggerPrice",
          "stopLossTriggerPrice", "newPresetStopSurplusPrice", "newPresetStopLossPrice", "newStopSurplusTriggerPrice",
          "newStopLossTriggerPrice", "newStopSurplusExecutePrice", "newStopLossExecutePrice", "takeProfit", "stopLoss",
          "tpLimitPrice", "slLimitPrice"}) {
        VORN_TRY_VOID(positive(params, name, true));
    }
    return {};
}

// Returns three outcomes: an empty optional when absent, a value when the text parses as an
// unsigned 64-bit integer, and an error naming the field otherwise.
Result<std::optional<std::uint64_t>> unsigned_value(const Params& params, std::string_view name) {
    const auto v = first(params, name);
    if (!v) return std::optional<std::uint64_t>{};
    const auto n = exchange::parse_u64(*v);
    if (!n) return fail_message(fill("{} must be an integer", name));
    return std::optional<std::uint64_t>(*n);
}

// limit must be 1..100. When both times are given, end must not precede start, and the span may be
// at most 2,592,000,000 (30 days of milliseconds) for the two named operations or 7,776,000,000
// (90 days) otherwise. Example: start 0 and end 2,592,000,001 fails for get_uta_position_history
// but passes for other operations.
Status time_and_page(std::string_view operation, const Params& params) {
    VORN_TRY(start, unsigned_value(params, "startTime"));
    VORN_TRY(end, unsigned_value(params, "endTime"));
    VORN_TRY(limit, unsigned_value(params, "limit"));
    if (limit && (*limit < 1 || *limit > 100)) return fail_message("limit must be 1..=100");
    if (start && end) {
        const bool thirty_days = operation == "get_uta_position_history" || operation == "get_uta_financial_records";
        const std::uint64_t longest = thirty_days ? 2'592'000'000ULL : 7'776'000'000ULL;
        if (*end < *start || *end - *start > longest) return fail_message("invalid query time range");
    }
    return {};
}

// A limit spot plan needs a non-blank, strictly positive executePrice; market or untyped plans
// skip that check.
Status spot_plan(const Params& params) {
    VORN_TRY_VOID(enum_of(params, "planType", {"amount", "total"}));
    if (const auto type = first(params, "orderType"); type && *type == "limit") {
        VORN_TRY_VOID(nonempty(params, "executePrice"));
        VORN_TRY_VOID(positive(params, "executePrice", false));
    }
    return {};
}

// One side (take-profit or stop-loss) of a futures plan order.
Status plan_side(const Params& params, bool track, std::string_view trigger_price, std::string_view trigger_type,
                 std::string_view execute_price) {
    const auto price = first(params, trigger_price);
    if (price && !price->empty() && *price != "0") {
        const auto type = first(params, trigger_type);
        if (!type) return fail(exchange::missing_parameter(trigger_type));
        if (track) {
            if (*type != "fill_price") return fail(unsupported(trigger_type));
            const auto pct = exchange::parse_f64(*price);
            if (!pct || !(*pct >= 0.01 && *pct <= 999.99)) {
                return fail_message("trailing TP/SL percentage must be 0.01..=999.99");
            }
        }
    }
    if (track && !blank_or_absent(params, execute_price)) {
        return fail_message("trailing plans must not include TP/SL execute prices");
    }
    return {};
}

// A track_plan needs orderType market, no price and a callbackRatio. Otherwise a limit order needs
// a price, and market or untyped orders must omit price. Both take-profit and stop-loss sides are
// then checked, take-profit first.
Status futures_plan(const Params& params) {
    VORN_TRY_VOID(enum_of(params, "planType", {"normal_plan", "track_plan"}));
    const auto plan_type = first(params, "planType");
    const bool track = plan_type && *plan_type == "track_plan";
    const auto order_type = first(params, "orderType");
    if (track) {
        if (!order_type || *order_type != "market" || !blank_or_absent(params, "price")) {
            return fail_message("trailing plan requires market order and no price");
        }
        if (!present(params, "callbackRatio")) return fail(exchange::missing_parameter("callbackRatio"));
    } else if (order_type && *order_type == "limit") {
        VORN_TRY_VOID(nonempty(params, "price"));
    } else if (!blank_or_absent(params, "price")) {
        return fail_message("market plan must not include price");
    }
    VORN_TRY_VOID(plan_side(params, track, "stopSurplusTriggerPrice", "stopSurplusTriggerType", "stopSurplusExecutePrice"));
    return plan_side(params, track, "stopLossTriggerPrice", "stopLossTriggerType", "stopLossExecutePrice");
}

// Per-operation rules keyed by row name. A name not listed here passes, so only the shared checks
// in validate apply to it.
Status single_operation(std::string_view name, const Params& params) {
    if (name == "modify_uta_order") {
        VORN_TRY_VOID(id(params));
        if (!present(params, "qty") && !present(params, "price")) return fail_message("qty or price is required");
    } else if (name == "modify_futures_order") {
        // Comparing the two presence flags requires both or neither; newSize alone fails before
        // the id check runs.
        if (present(params, "newSize") != present(params, "newPrice")) {
            return fail_message("newSize and newPrice must be supplied together");
        }
        VORN_TRY_VOID(id(params));
    } else if (name == "modify_futures_tpsl_order" || name == "modify_futures_plan_order" ||
               name == "cancel_replace_spot_order" || name == "cancel_spot_plan_order") {
        VORN_TRY_VOID(id(params));
    } else if (name == "modify_spot_plan_order") {
        VORN_TRY_VOID(id(params));
        VORN_TRY_VOID(spot_plan(params));
    } else if (name == "place_spot_plan_order") {
        VORN_TRY_VOID(spot_plan(params));
    } else if (name == "close_uta_positions" || name == "get_uta_open_interest" || name == "get_uta_position_history") {
        VORN_TRY_VOID(futures_category(params));
    } else if (name == "adjust_uta_position_margin") {
        VORN_TRY_VOID(futures_category(params));
        VORN_TRY_VOID(enum_of(params, "operation", {"add", "remove"}));
        VORN_TRY_VOID(positive(params, "amount", false));
    } else if (name == "get_uta_current_funding_rate") {
        VORN_TRY_VOID(futures_category(params));
        // Runs after futures_category, so a given category is already valid; this only demands
        // that some category or symbol form is present.
        if (!present(params, "category") && !present(params, "product_symbol") && !present(params, "symbol")) {
            return fail_message("category or symbol is required");
        }
    } else if (name == "set_uta_cancel_countdown") {
        // The text must parse and fit in 32 bits, then be 0 or 5..60. Example: "3" fails the range
        // message, while "99999999999" fails the integer message.
        if (const auto text = first(params, "countdown")) {
            const auto n = exchange::parse_u64(*text);
            if (!n || *n > 0xFFFF'FFFFULL) return fail_message("countdown must be an integer");
            if (*n != 0 && (*n < 5 || *n > 60)) return fail_message("countdown must be 0 or 5..=60 seconds");
        }
    } else if (name == "adjust_futures_position_margin") {
        // The amount may be negative but must be a finite nonzero number: "-5" passes and "0" or
        // "abc" fail. holdSide is then narrowed to long or short.
        const auto text = first(params, "amount");
        const auto amount = text ? number(*text) : std::nullopt;
        if (!amount || *amount == 0) return fail_message("amount must be a nonzero signed margin amount");
        VORN_TRY_VOID(enum_of(params, "holdSide", {"long", "short"}));
    } else if (name == "place_futures_position_tpsl") {
        if (!present(params, "stopSurplusTriggerPrice") && !present(params, "stopLossTriggerPrice")) {
            return fail_message("a TP or SL trigger is required");
        }
    } else if (name == "place_futures_tpsl_order") {
        VORN_TRY_VOID(enum_of(params, "planType", {"profit_plan", "loss_plan", "moving_plan", "pos_profit", "pos_loss"}));
        const auto plan_type = first(params, "planType");
        // A size is needed for profit, loss and moving plans, but not for the position-wide
        // pos_profit and pos_loss.
        if (plan_type && (*plan_type == "profit_plan" || *plan_type == "loss_plan" || *plan_type == "moving_plan")) {
            VORN_TRY_VOID(nonempty(params, "size"));
        }
        if (plan_type && *plan_type == "moving_plan") {
            if (!present(params, "rangeRate")) return fail(exchange::missing_parameter("rangeRate"));
            if (!blank_or_absent(params, "executePrice")) return fail_message("moving_plan uses market execution only");
        }
    } else if (name == "place_futures_plan_order") {
        VORN_TRY_VOID(futures_plan(params));
    }
    return {};
}

// Skips absent or empty values. Anything else must be a finite number in (0, 10]: "10" passes,
// while "0" and "10.5" fail.
Status callback_ratio(const Params& params, std::string_view name) {
    const auto text = first(params, name);
    if (!text || text->empty()) return {};
    const auto n = number(*text);
    if (!n || *n <= 0 || *n > 10) return fail_message("callback ratio must be > 0 and <= 10");
    return {};
}

}  // namespace

// An absent parameter passes, and a present one must equal an allowed text exactly. The error
// names the parameter, not the value.
Status enum_value(const Params& params, std::string_view name, std::span<const std::string_view> allowed) {
    const auto v = first(params, name);
    if (!v) return {};
    for (std::string_view a : allowed) {
        if (a == *v) return {};
    }
    return fail(unsupported(name));
}

// Passes when either orderId or clientOid is non-blank, checking orderId first; whitespace-only
// ids count as missing.
Status id(const Params& params) {
    const auto order_id = first(params, "orderId");
    if (order_id && !text::blank(*order_id)) return {};
    const auto client_oid = first(params, "clientOid");
    if (client_oid && !text::blank(*client_oid)) return {};
    return fail_message("orderId or clientOid is required");
}

// Whitespace-only values fail like absent ones. On success the found value is returned.
Result<std::string_view> nonempty(const Params& params, std::string_view name) {
    const auto v = first(params, name);
    if (!v || text::blank(*v)) return fail_message(fill("{} must not be empty", name));
    return std::string_view(*v);
}

// Absent or empty values pass. Otherwise the value must be a finite number that is not negative,
// and zero is accepted only when zero_allowed. Example: "0" passes for takeProfit but fails for
// size.
Status positive(const Params& params, std::string_view name, bool zero_allowed) {
    const auto v = first(params, name);
    if (!v || v->empty()) return {};
    const auto n = number(*v);
    if (!n || *n < 0 || (*n == 0 && !zero_allowed)) return fail_message(fill("invalid {}", name));
    return {};
}

// The shared checks run before the per-operation rules, and the first failure is the one reported:
// an unsupported side is reported before a missing order id.
Status validate(std::string_view name, const Params& params) {
    VORN_TRY_VOID(enumerations(params));
    VORN_TRY_VOID(positives(params));
    VORN_TRY_VOID(time_and_page(name, params));
    VORN_TRY_VOID(single_operation(name, params));
    VORN_TRY_VOID(positive(params, "rangeRate", false));
    VORN_TRY_VOID(callback_ratio(params, "callbackRatio"));
    return callback_ratio(params, "newCallbackRatio");
}

}  // namespace trading_controls

namespace {

// A cancellation list: a non-empty JSON array; symbolList holds non-blank
// strings (mapped to Bitget symbols), orderIdList objects naming an order.
Result<json::Value> cancellation_list(const BitgetClient& client, const BitgetParams& params, std::string_view name) {
    VORN_TRY(value, params.json_optional(name));
    json::Array* list = value->if_array();
    if (!list) return fail_message("expected a JSON array");
    if (list->empty()) return fail_message("an explicitly provided cancellation list must not be empty");
    if (name == "symbolList") {
        for (json::Value& item : *list) {
            const std::string* text = item.if_string();
            if (!text || text::blank(*text)) return fail_message("symbolList requires nonempty strings");
        }
        for (json::Value& item : *list) {
            VORN_TRY(symbol, client.exchange_symbol(item.as_string()));
            item = json::Value(std::move(symbol));
        }
        return std::move(*value);
    }
    for (const json::Value& item : *list) {
        if (!item.is_object()) return fail_message("orderIdList requires objects");
    }
    for (const json::Value& item : *list) {
        const auto named = [&](std::string_view key) {
            const json::Value* v = item.get(key);
            return v && v->is_string() && !v->as_string().empty();
        };
        if (!named("orderId") && !named("clientOid")) return fail_message("each cancellation requires orderId or clientOid");
    }
    return std::move(*value);
}

}  // namespace

// Checks the allowed names, with symbol allowed only when the row accepts it, then the row's
// required names, then the full rule set; nothing is built until all pass. A GET sends the
// accepted names as a query, using public_get for public rows. A POST builds a body from them,
// then rewrites the symbol, the cancellation lists and the numeric fields.
Planned BitgetClient::trading_controls_plan(const Row& row, const Params& pairs) const {
    const BitgetParams params(pairs);
    const bool takes_symbol = row.accepts_name("symbol");
    VORN_TRY_VOID(params.ensure_allowed(row.accepts, takes_symbol));
    for (std::string_view name : row.texts("required")) {
        if (name == "symbol") {
            // A required symbol is satisfied by either the raw symbol or product_symbol.
            if (!params.has("symbol") && !params.has("product_symbol")) {
                return fail_message("product_symbol or symbol is required");
            }
        } else if (name == "size" && row.name == "modify_futures_tpsl_order") {
            VORN_TRY_VOID(params.required(name));
        } else {
            VORN_TRY_VOID(trading_controls::nonempty(pairs, name));
        }
    }
    VORN_TRY_VOID(trading_controls::validate(row.name, pairs));
    const auto product = params.get("product_symbol");
    if (row.method == HttpMethod::Get) {
        Params query = params.only(row.accepts);
        if (product) {
            // Every raw symbol pair is removed so the mapped product symbol is the only symbol in
            // the query.
            std::erase_if(query, [](const auto& p) { return p.first == "symbol"; });
            VORN_TRY(symbol, exchange_symbol(*product));
            query.emplace_back("symbol", std::move(symbol));
        }
        if (row.is_public()) return BitgetCall::public_get(row.path, std::move(query));
        return BitgetCall::get(row.path, std::move(query));
    }
    json::Value body = params.body(row.accepts);
    json::Object& object = body.as_object();
    if (product) {
        VORN_TRY(symbol, exchange_symbol(*product));
        // Overwrites any raw symbol copied into the body, so product_symbol wins when both are
        // given.
        object.insert_or_assign("symbol", json::Value(std::move(symbol)));
    }
    for (std::string_view name : row.texts("arrays")) {
        if (!params.has(name)) continue;
        VORN_TRY(list, cancellation_list(*this, params, name));
        // The parsed, checked list replaces the string copy the body received from the caller.
        object.insert_or_assign(std::string(name), std::move(list));
    }
    for (std::string_view name : row.texts("numbers")) {
        const auto text = params.get(name);
        if (!text) continue;
        const auto n = exchange::parse_u64(*text);
        if (!n) return fail_message("requestId must be an integer");
        // The limit is the largest 18-digit value, so "1000000000000000000" (19 digits) fails. An
        // accepted value replaces the string with a JSON number.
        if (*n > 999'999'999'999'999'999ULL) return fail_message("requestId must have at most 18 digits");
        object.insert_or_assign(std::string(name), json::Value::from_u64(*n));
    }
    return BitgetCall::post(row.path, body);
}

// A planning error returns through VORN_CO_TRY before anything is sent; otherwise the planned call
// is sent and its result is returned.
BitgetClient::Served BitgetClient::trading_controls_request(const Entry& entry, Params params) const {
    VORN_CO_TRY(call, trading_controls_plan(*entry.row, params));
    co_return co_await send(std::move(call));
}

}  // namespace vorn::exchanges::bitget
