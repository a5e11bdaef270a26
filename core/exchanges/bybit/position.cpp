// Positions: the list and closed PnL, leverage, trading stops, margin, the
// auto-add-margin switch and the position mode.

#include "exchanges/bybit/client.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bybit {

namespace {

using params::insert_optional_string;
using params::push_optional;

// Reads the category that the body holds after the symbol has been inserted. A body without a
// string "category" is treated as "linear", so the category gates below use the same default as
// the queries.
std::string_view body_category(const json::Object& body) {
    const json::Value* v = body.find("category");
    return v && v->is_string() ? std::string_view(v->as_string()) : std::string_view("linear");
}

// An optional "-", digits, then optionally "." and one to four digits, with
// at least one digit that is not 0.
bool margin_text(std::string_view s) {
    // Only one leading sign is stripped, so "--1" fails the digit check and "-" alone leaves an
    // empty whole part.
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);
    // The first dot splits the text. In "1.2.3" the fraction "2.3" contains a dot and fails the
    // digit loop.
    const auto dot = s.find('.');
    const std::string_view whole = s.substr(0, dot);
    if (whole.empty()) return false;
    for (char c : whole) {
        if (c < '0' || c > '9') return false;
    }
    if (dot != std::string_view::npos) {
        const std::string_view frac = s.substr(dot + 1);
        // "5." (empty fraction) and "1.23456" (five places) are rejected here; "1.2345" passes.
        if (frac.empty() || frac.size() > 4) return false;
        for (char c : frac) {
            if (c < '0' || c > '9') return false;
        }
    }
    // A value that passes the format checks made only of zeros and a dot is rejected. For example,
    // "0.00" and "-0" fail, while "-0.5" passes because '5' is found.
    return s.find_first_not_of("0.") != std::string_view::npos;
}

}  // namespace

// When not required, an absent positionIdx gives an empty optional. When required, absence fails
// through i64_required with the missing-parameter error. A present value must be 0, 1 or 2.
Result<std::optional<std::int64_t>> BybitClient::position_index(const BybitParams& params, bool required) {
    if (!required && !params.has("positionIdx")) return std::optional<std::int64_t>{};
    VORN_TRY(idx, params.i64_required("positionIdx"));
    if (idx < 0 || idx > 2) return fail_message("Bybit positionIdx must be 0, 1, or 2");
    return std::optional<std::int64_t>(idx);
}

// category defaults to "linear" and limit to "20", both always sent. A product symbol takes
// precedence over the coin filters. Without one, settleCoin is forced to USDT only for a linear
// category, compared ignoring case, when neither settleCoin nor baseCoin was given.
Result<Params> BybitClient::get_positions_query_from_params(const BybitParams& params) const {
    const std::string category(params.get("category").value_or("linear"));
    Params query{{"category", category}, {"limit", std::string(params.get("limit").value_or("20"))}};
    if (auto product = params.get("product_symbol")) {
        VORN_TRY_VOID(push_symbol_category(query, *product, true));
    } else {
        push_optional(query, "baseCoin", params.get("baseCoin"));
        if (auto settle = params.get("settleCoin")) {
            push_optional(query, "settleCoin", settle);
        } else if (text::ascii_iequals(category, "linear") && !params.has("baseCoin")) {
            query.emplace_back("settleCoin", "USDT");
        }
    }
    push_optional(query, "cursor", params.get("cursor"));
    return query;
}

// Checks run in a fixed order, so the first failure reported is: product symbol, tpslMode, option
// mode, at least one stop field, then positionIdx. positionIdx is required here, so on success idx
// always holds a value and the dereference below is sound.
Result<json::Value> BybitClient::trading_stop_body_from_params(const BybitParams& params) const {
    VORN_TRY(product, params.required("product_symbol"));
    json::Object body;
    VORN_TRY_VOID(insert_symbol_category(body, product));
    VORN_TRY(mode, params.required("tpslMode"));
    if (mode != "Full" && mode != "Partial") return fail_message("Bybit tpslMode must be Full or Partial");
    // The option check reads the category from the body, so it depends on insert_symbol_category
    // having run first.
    if (body_category(body) == "option" && mode != "Full") {
        return fail_message("Bybit option trading stops require Full mode");
    }
    if (!params.has("takeProfit") && !params.has("stopLoss") && !params.has("trailingStop")) {
        return fail_message("Bybit trading stop requires a take-profit, stop-loss, or trailing-stop field");
    }
    body.insert_or_assign("tpslMode", json::Value(mode));
    VORN_TRY(idx, position_index(params, true));
    body.insert_or_assign("positionIdx", json::Value::from_i64(*idx));
    // Each listed field present is copied as a string, unparsed. Absent fields are left out.
    for (std::string_view n : {"takeProfit", "stopLoss", "trailingStop", "tpTriggerBy", "slTriggerBy", "activePrice",
                               "tpOrderType", "slOrderType", "tpLimitPrice", "slLimitPrice", "tpSize", "slSize"}) {
        insert_optional_string(body, n, params.get(n));
    }
    return json::Value(std::move(body));
}

// Only linear or inverse categories are accepted, the margin text must pass margin_text, and
// positionIdx is added only when given.
Result<json::Value> BybitClient::position_margin_body_from_params(const BybitParams& params) const {
    VORN_TRY(product, params.required("product_symbol"));
    json::Object body;
    VORN_TRY_VOID(insert_symbol_category(body, product));
    const auto category = body_category(body);
    if (category != "linear" && category != "inverse") {
        return fail_message("Bybit position margin supports linear or inverse contracts");
    }
    VORN_TRY(margin, params.required("margin"));
    if (!margin_text(margin)) return fail_message("Bybit margin must be a nonzero decimal with at most 4 places");
    body.insert_or_assign("margin", json::Value(margin));
    VORN_TRY(idx, position_index(params, false));
    if (idx) body.insert_or_assign("positionIdx", json::Value::from_i64(*idx));
    return json::Value(std::move(body));
}

// autoAddMargin must read as the integer 0 or 1. A non-integer fails in i64_required before the
// range check.
Result<json::Value> BybitClient::auto_add_margin_body_from_params(const BybitParams& params) const {
    VORN_TRY(product, params.required("product_symbol"));
    json::Object body;
    VORN_TRY_VOID(insert_symbol_category(body, product));
    if (body_category(body) != "linear") return fail_message("Bybit auto-add margin supports linear contracts only");
    VORN_TRY(flag, params.i64_required("autoAddMargin"));
    if (flag != 0 && flag != 1) return fail_message("Bybit autoAddMargin must be 0 or 1");
    body.insert_or_assign("autoAddMargin", json::Value::from_i64(flag));
    VORN_TRY(idx, position_index(params, false));
    if (idx) body.insert_or_assign("positionIdx", json::Value::from_i64(*idx));
    return json::Value(std::move(body));
}

// Either product_symbol or coin must be present. The category from the params, or "linear", is
// written before the product symbol is added. mode is any signed integer; no range is checked
// here.
Result<json::Value> BybitClient::switch_position_mode_body_from_params(const BybitParams& params) const {
    VORN_TRY_VOID(params::require_one_identifier(params, {"product_symbol", "coin"}));
    json::Object body;
    body.insert_or_assign("category", json::Value(params.get("category").value_or("linear")));
    VORN_TRY(mode, params.i64_required("mode"));
    body.insert_or_assign("mode", json::Value::from_i64(mode));
    if (auto product = params.get("product_symbol")) VORN_TRY_VOID(insert_symbol_category(body, *product));
    insert_optional_string(body, "coin", params.get("coin"));
    return json::Value(std::move(body));
}

// Dispatches on the method name. GET calls carry a query of pairs and POST calls a JSON body. Any
// other name fails with "unsupported Bybit private method".
Planned BybitClient::position_plan(std::string_view name, const BybitParams& params) const {
    if (name == "get_positions") {
        VORN_TRY(query, get_positions_query_from_params(params));
        return BybitCall::get("/v5/position/list", std::move(query));
    }
    if (name == "get_closed_pnl") {
        // Unlike get_positions, no default settleCoin is added. The product symbol is optional,
        // and the time and cursor fields pass through only when present.
        Params query{{"category", std::string(params.get("category").value_or("linear"))},
                     {"limit", std::string(params.get("limit").value_or("20"))}};
        if (auto product = params.get("product_symbol")) VORN_TRY_VOID(push_symbol_category(query, *product, true));
        for (std::string_view n : {"startTime", "endTime", "cursor"}) push_optional(query, n, params.get(n));
        return BybitCall::get("/v5/position/closed-pnl", std::move(query));
    }
    if (name == "set_leverage") {
        VORN_TRY(product, params.required("product_symbol"));
        json::Object body;
        VORN_TRY_VOID(insert_symbol_category(body, product));
        // The one leverage text is sent unchanged as both buyLeverage and sellLeverage.
        VORN_TRY(leverage, params.required("leverage"));
        body.insert_or_assign("buyLeverage", json::Value(leverage));
        body.insert_or_assign("sellLeverage", json::Value(leverage));
        return BybitCall::post("/v5/position/set-leverage", json::Value(std::move(body)));
    }
    if (name == "set_trading_stop") {
        VORN_TRY(body, trading_stop_body_from_params(params));
        return BybitCall::post("/v5/position/trading-stop", std::move(body));
    }
    if (name == "add_position_margin") {
        VORN_TRY(body, position_margin_body_from_params(params));
        return BybitCall::post("/v5/position/add-margin", std::move(body));
    }
    if (name == "set_auto_add_margin") {
        VORN_TRY(body, auto_add_margin_body_from_params(params));
        return BybitCall::post("/v5/position/set-auto-add-margin", std::move(body));
    }
    if (name == "switch_position_mode") {
        VORN_TRY(body, switch_position_mode_body_from_params(params));
        return BybitCall::post("/v5/position/switch-mode", std::move(body));
    }
    return fail_message(concat("unsupported Bybit private method: ", name));
}

}  // namespace vorn::exchanges::bybit
