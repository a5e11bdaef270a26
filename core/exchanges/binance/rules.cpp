// The Binance parameter rules (see rules.hpp): the generated table's
// cross-field rules, order lists, batch orders, cancel-replace, the product
// families' checks and the travel-rule and block-trade fields.

#include "exchanges/binance/rules.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/binance/signing.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::binance {

namespace schema_requests {

// ---- cross-parameter rules of the generated table ----

namespace {

using std::optional;
using std::string_view;

// Checks Binance request parameters before they are sent and stops at the first rule that fails,
// returning an empty Status when every rule passes. schema_requests::validate is the broad entry
// point: it first runs order_lists::validate, then checks shared by all endpoints, then rules
// chosen by endpoint name and by path and method. field_schemas checks JSON travel-rule PII and
// block-trade legs. batch checks each JSON batch order, rewriting boolean flags to strings in
// place, and splits batch responses into successes and errors. The remaining namespaces hold small
// checks for cancel-replace, options, portfolio margin, COIN-M, convert, equity and margin
// requests, built on PublicParams lookups and a few constant tables, with no shared mutable state.
VornError rule(std::string_view text) { return params::invalid(text); }

// True only when the value is present and equals s exactly, so an absent value never matches and
// case matters ("limit" is not "LIMIT").
bool is_one(optional<string_view> v, string_view s) { return v && *v == s; }

// Thin wrapper so the path rules below read alike; the actual test is
// PublicParams::optional_one_of on the named field.
Status one_of_rule(const PublicParams& view, string_view name, std::initializer_list<string_view> allowed) {
    return view.optional_one_of(name, allowed);
}

// Accepts recvWindow text that parses as a finite number greater than 0 and at most 60000, with at
// most three digits after the dot. For example, "59999.999" passes, "0" and "60000.5" fail on
// range, and "1.2345" fails on precision.
bool valid_recv_window(string_view text) {
    auto v = exchange::parse_f64(text);
    if (!v || !std::isfinite(*v) || !(*v > 0) || *v > 60000) return false;
    const auto dot = text.find('.');
    // text.size() - dot - 1 counts the characters after the dot. For "5.1234", the dot is at 1 and
    // the size is 6, giving 4, which is more than 3, so the value is rejected.
    if (dot != string_view::npos && text.size() - dot - 1 > 3) return false;
    return true;
}

}  // namespace

// Runs checks in a fixed order: order-list rules, the shared time and paging checks, rules keyed
// on endpoint.name, then rules keyed on endpoint.path and method. The first failure is returned
// and no later rule runs.
Status validate(const Endpoint& endpoint, const Params& pairs) {
    const PublicParams view(pairs);
    const string_view path = endpoint.path;
    const string_view name = endpoint.name;
    const auto method = endpoint.method;
    // Used only to keep the aggregate-trades rule below off the spot host.
    const bool spot = endpoint.host == "spot";

    // Goes first for every endpoint; order_lists::validate returns success at once for paths
    // outside its own list.
    VORN_TRY_VOID(order_lists::validate(path, pairs));
    VORN_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
    // Absent paging fields are allowed, and a value that is not an unsigned integer fails through
    // view.u64's error. Only an explicit 0 is refused here.
    for (string_view n : {"limit", "size", "current", "page"}) {
        VORN_TRY(v, view.u64(n));
        if (v && *v == 0) return fail(rule(std::string(n) + " must be positive"));
    }
    // recvWindow is tested as text rather than as an integer, so fractional milliseconds up to
    // three decimals are allowed.
    if (auto rw = view.get("recvWindow"); rw && !valid_recv_window(*rw)) {
        return fail(rule("recvWindow must be at most 60000 milliseconds with up to three decimals"));
    }

    // These rules are chosen by endpoint name, not by path, so they apply wherever that name is
    // used.
    if (name == "set_options_mmp_config") {
        // windowTimeInMilliseconds is range-checked only when given, while qtyLimit and deltaLimit
        // are both required and must pass decimal::is_positive_plain_decimal.
        VORN_TRY_VOID(view.optional_u64_range("windowTimeInMilliseconds", 0, 5000));
        for (string_view n : {"qtyLimit", "deltaLimit"}) {
            VORN_TRY(v, view.required(n));
            if (!decimal::is_positive_plain_decimal(v)) return fail(rule(std::string(n) + " must be a positive plain decimal string"));
        }
    } else if (name == "set_options_cancel_countdown") {
        VORN_TRY(v, view.u64("countdownTime"));
        if (!v) return fail(rule("countdownTime is required"));
        // countdownTime is required and may be 0 or at least 5000. For example, 3000 fails, while
        // 0 and 5000 pass.
        if (*v >= 1 && *v <= 4999) return fail(rule("countdownTime must be 0 or at least 5000 milliseconds"));
    } else if (name == "send_options_cancel_heartbeat") {
        // Walks the comma-separated list piece by piece. Each piece must be non-empty and contain
        // only uppercase ASCII letters and digits. "BTC,ETH" passes, while "BTC,,ETH", "BTC," and
        // "btc" fail.
        VORN_TRY(v, view.required("underlyings"));
        std::size_t start = 0;
        while (true) {
            const auto comma = v.find(',', start);
            // When no comma remains, the piece runs to the end of the text; otherwise its length
            // is comma - start.
            const auto piece = v.substr(start, comma == string_view::npos ? string_view::npos : comma - start);
            bool ok = !piece.empty();
            for (char c : piece) ok = ok && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
            if (!ok) return fail(rule("underlyings must be comma-separated native asset symbols"));
            if (comma == string_view::npos) break;
            start = comma + 1;
        }
    }

    // These helpers test presence and parse only; the content of a present value is not examined
    // by has.
    const auto has = [&](string_view n) { return view.get(n).has_value(); };
    const auto get_u64 = [&](string_view n) { return view.u64(n); };

    // Matched by path suffix, so the rule holds whatever precedes the suffix. A LIGHTNING network
    // on this endpoint needs an amount.
    if (path.ends_with("/capital/deposit/subAddress") && is_one(view.get("network"), "LIGHTNING") && !has("amount")) {
        return fail(rule("amount is required for LIGHTNING deposits"));
    }
    // Only POST is checked. The accepted forms are status 1 alone, status 2 with ipAddress, or
    // status 3 with thirdPartyName; any other status, or a missing one, fails.
    if (path.ends_with("/sub-account/subAccountApi") && method == http::HttpMethod::Post) {
        const auto status = view.get("status");
        const bool ok = is_one(status, "1") || (is_one(status, "2") && has("ipAddress")) ||
                        (is_one(status, "3") && has("thirdPartyName"));
        if (!ok) return fail(rule("status must be 1, 2 with ipAddress, or 3 with thirdPartyName"));
    }
    if (path.starts_with("/sapi/v1/algo/")) {
        if (method == http::HttpMethod::Delete && !has("algoId") && !has("clientAlgoId")) {
            return fail(rule("algoId or clientAlgoId is required"));
        }
        VORN_TRY(duration, get_u64("duration"));
        // The duration range applies only to algo paths that contain "/futures/". Both ends are
        // inclusive, so 300 and 86400 pass while 299 fails.
        if (duration && path.find("/futures/") != string_view::npos && (*duration < 300 || *duration > 86400)) {
            return fail(rule("futures TWAP duration must be 300..86400 seconds"));
        }
        const auto side = view.get("positionSide");
        // LONG or SHORT positionSide is treated as hedge mode and refuses reduceOnly; BOTH or an
        // absent side leaves reduceOnly allowed.
        if ((is_one(side, "LONG") || is_one(side, "SHORT")) && has("reduceOnly")) {
            return fail(rule("reduceOnly cannot be supplied in hedge mode"));
        }
        VORN_TRY(page_size, get_u64("pageSize"));
        if (page_size && *page_size == 0) return fail(rule("pageSize must be positive"));
    }
    if (path.ends_with("/openOrder") && !has("orderId") && !has("origClientOrderId")) {
        return fail(rule("orderId or origClientOrderId is required"));
    }
    if (path.ends_with("/convert/getQuote")) {
        // Comparing the two presence flags rejects both when both amounts are present and when
        // both are absent.
        if (has("fromAmount") == has("toAmount")) return fail(rule("exactly one of fromAmount and toAmount is required"));
        VORN_TRY_VOID(one_of_rule(view, "validTime", {"10s"}));
        // Compares the optional values, so two absent assets compare equal and such a request also
        // fails with "must differ".
        if (view.get("fromAsset") == view.get("toAsset")) return fail(rule("conversion assets must differ"));
    }
    if (path.ends_with("/convert/orderStatus") && !has("orderId") && !has("quoteId")) {
        return fail(rule("orderId or quoteId is required"));
    }
    if (path.ends_with("/manual-liquidation") && is_one(view.get("type"), "ISOLATED")) {
        VORN_TRY_VOID(view.required("symbol"));
    }
    // maxLeverage, when given, must be one of these exact strings; "3.0" would not match.
    if (path.ends_with("/max-leverage")) VORN_TRY_VOID(one_of_rule(view, "maxLeverage", {"3", "5", "10", "20"}));
    if (path == "/sapi/v1/margin/myPreventedMatches") {
        // Exactly one of orderId and preventedMatchId is allowed. fromPreventedMatchId is then
        // accepted only alongside orderId.
        if (has("orderId") == has("preventedMatchId")) {
            return fail(rule("exactly one of orderId and preventedMatchId is required"));
        }
        if (has("fromPreventedMatchId") && !has("orderId")) return fail(rule("fromPreventedMatchId requires orderId"));
    }
    if (path.ends_with("/feeBurn")) VORN_TRY_VOID(one_of_rule(view, "feeBurn", {"true", "false"}));
    if (path == "/sapi/v1/capital/deposit/credit-apply" && !has("depositId") && !has("txId")) {
        return fail(rule("depositId or txId is required"));
    }
    if (path == "/sapi/v1/bnbBurn" && method == http::HttpMethod::Post) {
        if (!has("spotBNBBurn") && !has("interestBNBBurn")) return fail(rule("spotBNBBurn or interestBNBBurn is required"));
        VORN_TRY_VOID(one_of_rule(view, "spotBNBBurn", {"true", "false"}));
        VORN_TRY_VOID(one_of_rule(view, "interestBNBBurn", {"true", "false"}));
    }
    // Covers every path that begins with this prefix, so all dust endpoints share the accountType
    // list.
    if (path.starts_with("/sapi/v1/asset/dust")) VORN_TRY_VOID(one_of_rule(view, "accountType", {"SPOT", "MARGIN"}));
    // For SOR orders, LIMIT needs a price and timeInForce, an iceberg needs GTC, and strategyType
    // must be at least 1000000.
    if (path.starts_with("/api/v3/sor/order")) {
        if (is_one(view.get("type"), "LIMIT")) {
            VORN_TRY_VOID(view.required("price"));
            VORN_TRY_VOID(view.required("timeInForce"));
        }
        if (has("icebergQty") && !is_one(view.get("timeInForce"), "GTC")) return fail(rule("icebergQty requires GTC"));
        VORN_TRY(strategy, get_u64("strategyType"));
        if (strategy && *strategy < 1000000) return fail(rule("strategyType must be at least 1000000"));
    }
    // Applies on every endpoint: either single-symbol field together with symbols or pair fails.
    if ((has("product_symbol") || has("symbol")) && (has("symbols") || has("pair"))) {
        return fail(rule("symbol cannot be combined with symbols or pair"));
    }
    if (path.ends_with("/multiAssetsMargin")) VORN_TRY_VOID(one_of_rule(view, "multiAssetsMargin", {"true", "false"}));
    if (path.ends_with("/positionMargin")) {
        VORN_TRY_VOID(one_of_rule(view, "type", {"1", "2"}));
        VORN_TRY_VOID(one_of_rule(view, "positionSide", {"BOTH", "LONG", "SHORT"}));
    }
    // The bounds are parsed once and reused below. span is end minus start in unsigned arithmetic
    // and is 0 unless both bounds are present.
    VORN_TRY(start, get_u64("startTime"));
    VORN_TRY(end, get_u64("endTime"));
    const bool both_times = start && end;
    const std::uint64_t span = both_times ? *end - *start : 0;
    if (path.ends_with("/aggTrades") && !spot) {
        // On non-spot hosts, fromId excludes both time filters. A range of exactly 3600000 ms
        // fails, while 3599999 passes.
        if (has("fromId") && (start || end)) return fail(rule("aggregate trades require fromId or time filters, exclusively"));
        if (both_times && span >= 3600000) return fail(rule("aggregate trade time range must be less than one hour"));
    }
    if (both_times) {
        struct Limit {
            string_view path;
            std::uint64_t ms;
        };
        // Per-path maximum spans in milliseconds, matched by exact path. The test is span > limit,
        // so a span equal to the limit passes.
        static constexpr Limit kLimits[] = {
            {"/papi/v1/cm/income", 17280000000ULL},
            {"/dapi/v1/markPriceKlines", 17280000000ULL},
            {"/dapi/v1/continuousKlines", 17280000000ULL},
            {"/dapi/v1/indexPriceKlines", 17280000000ULL},
            {"/papi/v1/margin/repayLoan", 2592000000ULL},
            {"/papi/v1/margin/marginLoan", 2592000000ULL},
            {"/papi/v1/margin/marginInterestHistory", 2592000000ULL},
            {"/sapi/v1/margin/capital-flow", 604800000ULL},
        };
        for (const auto& l : kLimits) {
            if (l.path == path && span > l.ms) return fail(rule("time range exceeds this endpoint's documented limit"));
        }
    }
    // On these two loan endpoints, either txId or startTime must be given; endTime alone is not
    // enough.
    if ((path == "/papi/v1/margin/repayLoan" || path == "/papi/v1/margin/marginLoan") && !has("txId") &&
        !has("startTime")) {
        return fail(rule("txId or startTime is required"));
    }
    // The test matches isIsolated "TRUE" exactly, so other spellings such as "true" do not trigger
    // the symbol requirement.
    if ((path == "/sapi/v1/margin/orderList" || path == "/sapi/v1/margin/allOrderList" ||
         path == "/sapi/v1/margin/openOrderList") &&
        is_one(view.get("isIsolated"), "TRUE") && !has("product_symbol") && !has("symbol")) {
        return fail(rule("isolated order-list requests require symbol"));
    }
    if (path == "/sapi/v1/margin/orderList") {
        // The alternative identifier depends on method: DELETE accepts listClientOrderId, while
        // other methods accept origClientOrderId next to orderListId.
        const string_view second = method == http::HttpMethod::Delete ? "listClientOrderId" : "origClientOrderId";
        if (!has("orderListId") && !has(second)) return fail(rule("orderListId or " + std::string(second) + " is required"));
    }
    if (path == "/sapi/v1/margin/allOrderList" && has("fromId") && (start || end)) {
        return fail(rule("fromId cannot be combined with time filters"));
    }
    // The span is measured in milliseconds with a strict test, so 7775999999 passes and 7776000000
    // fails.
    if (path == "/sapi/v1/capital/deposit/hisrec" && both_times && span > 7775999999ULL) {
        return fail(rule("deposit history range must be less than 90 days"));
    }
    // The same LIGHTNING-amount rule as the subAddress suffix check above, applied to this exact
    // path through view.required.
    if (path == "/sapi/v1/capital/deposit/address" && is_one(view.get("network"), "LIGHTNING")) {
        VORN_TRY_VOID(view.required("amount"));
    }
    return {};
}


namespace field_schemas {

namespace {

// Treats a missing field, a non-string value and text that text::blank reports as blank alike, so
// a numeric name counts as missing.
bool blank_string(const json::Value* v) { return !v || !v->is_string() || text::blank(v->as_string()); }

}  // namespace

// piiType must be 0 or 1. Type 1 (legal person) needs latinName and registrationCountry. Type 0
// (natural person) needs a non-empty latinNames array whose entries all have a firstName, plus
// residenceCountry. Other fields are not examined.
Status validate_pii(const json::Value& value) {
    const auto* obj = value.if_object();
    if (!obj) return fail(params::invalid("PII must be a JSON object"));
    const auto* type_value = obj->find("piiType");
    // A missing piiType, or one that as_u64 cannot read, becomes nullopt and fails the next check
    // together with values above 1.
    const auto type = type_value ? type_value->as_u64() : std::nullopt;
    if (!type || *type > 1) return fail(params::invalid("PII piiType must be 0 or 1"));
    if (*type == 1) {
        for (std::string_view key : {"latinName", "registrationCountry"}) {
            if (blank_string(obj->find(key))) {
                return fail(params::invalid("legal-person PII requires " + std::string(key)));
            }
        }
        return {};
    }
    const auto* names = obj->find("latinNames");
    if (!names || !names->is_array() || names->as_array().empty()) {
        return fail(params::invalid("natural-person PII requires latinNames"));
    }
    for (const auto& entry : names->as_array()) {
        if (blank_string(entry.get("firstName"))) {
            return fail(params::invalid("each latinNames entry requires firstName"));
        }
    }
    if (blank_string(obj->find("residenceCountry"))) {
        return fail(params::invalid("natural-person PII requires residenceCountry"));
    }
    return {};
}

// Accepts exactly one leg object whose keys are limited to five names. Its symbol must use
// letters, digits or hyphens, its side must be BUY or SELL, its type must be LIMIT, and its
// quantity must be a positive plain decimal string. price is optional but checked the same way
// when present.
Status validate_legs(const json::Value& value) {
    const auto* legs = value.if_array();
    if (!legs || legs->size() != 1) return fail(params::invalid("options block orders support exactly one leg"));
    const auto* leg = (*legs)[0].if_object();
    if (!leg) return fail(params::invalid("leg must be an object"));
    // Rejects any key outside the five allowed names, so a misspelled field fails here instead of
    // being ignored.
    for (std::size_t i = 0; i < leg->size(); ++i) {
        const auto& k = leg->key(i);
        if (k != "side" && k != "type" && k != "price" && k != "symbol" && k != "quantity") {
            return fail(params::invalid("unknown block leg field"));
        }
    }
    const auto* symbol = leg->find("symbol");
    // The symbol must be a non-empty JSON string. The loop then clears symbol_ok on any character
    // outside ASCII letters, digits and '-'.
    bool symbol_ok = symbol && symbol->is_string() && !symbol->as_string().empty();
    if (symbol_ok) {
        for (char c : symbol->as_string()) {
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
            symbol_ok = symbol_ok && ok;
        }
    }
    if (!symbol_ok) return fail(params::invalid("leg requires a native options symbol"));
    const auto* side = leg->find("side");
    const auto* type = leg->find("type");
    const bool side_ok = side && side->is_string() && (side->as_string() == "BUY" || side->as_string() == "SELL");
    const bool type_ok = type && type->is_string() && type->as_string() == "LIMIT";
    if (!side_ok || !type_ok) return fail(params::invalid("block leg requires BUY/SELL and LIMIT"));
    const auto* qty = leg->find("quantity");
    if (!qty || !qty->is_string() || !decimal::is_positive_plain_decimal(qty->as_string())) {
        return fail(params::invalid("quantity must be a positive plain decimal string"));
    }
    if (const auto* price = leg->find("price")) {
        if (!price->is_string() || !decimal::is_positive_plain_decimal(price->as_string())) {
            return fail(params::invalid("price must be a positive plain decimal string"));
        }
    }
    return {};
}

}  // namespace field_schemas

}  // namespace schema_requests

// ---- order lists ----

namespace order_lists {

// Wraps every order-list failure with a common prefix so callers can tell these errors apart from
// other parameter errors.
VornError invalid(std::string_view reason) { return VornError::message("Binance order list: " + std::string(reason)); }

namespace {

// Only these exact paths get order-list checks; any other path passes validate untouched.
constexpr std::string_view kPaths[] = {
    "/api/v3/orderList/oco",    "/api/v3/orderList/oto",    "/api/v3/orderList/opo",      "/api/v3/orderList/otoco",
    "/api/v3/orderList/opoco",  "/sapi/v1/margin/order/oco", "/sapi/v1/margin/order/oto", "/sapi/v1/margin/order/otoco"};
// Leg prefixes that are joined with suffixes such as "Type", "Price" or "IcebergQty" to form field
// names like "workingType" or "pendingAbovePrice".
constexpr std::string_view kPrefixes[] = {"working", "pending", "pendingAbove", "pendingBelow", "above", "below"};

// Converts a parse failure into an order-list error that carries the parser's own message.
Result<double> read_float(std::string_view text) {
    auto v = exchange::parse_f64(text);
    if (!v) return fail(invalid(v.error()));
    return *v;
}

Result<std::uint64_t> read_u64(std::string_view text) {
    auto v = exchange::parse_u64(text);
    if (!v) return fail(invalid(v.error()));
    return *v;
}

bool one_of(std::string_view v, std::initializer_list<std::string_view> set) {
    for (auto s : set) {
        if (v == s) return true;
    }
    return false;
}

// stopLimitPrice needs stopLimitTimeInForce, and stopIcebergQty needs a GTC stop-limit. price and
// stopPrice are required and numeric: BUY needs price < stopPrice and SELL needs price >
// stopPrice, with equal or NaN values failing. Other or absent sides skip the ordering test.
Status margin_oco(const PublicParams& view) {
    if (view.get("stopLimitPrice") && !view.get("stopLimitTimeInForce")) {
        return fail(exchange::missing_parameter("stopLimitTimeInForce"));
    }
    if (view.get("stopIcebergQty")) {
        if (!view.get("stopLimitPrice") || view.get("stopLimitTimeInForce") != std::optional<std::string_view>("GTC")) {
            return fail(invalid("stop iceberg requires a GTC stop limit order"));
        }
    }
    VORN_TRY(price_text, view.required("price"));
    VORN_TRY(price, read_float(price_text));
    VORN_TRY(stop_text, view.required("stopPrice"));
    VORN_TRY(stop, read_float(stop_text));
    const auto side = view.get("side");
    // NaN compares false both ways, so without this flag a NaN price would slip past the ordering
    // checks. For example, BUY with price 100 and stop 110 passes, but BUY with 110 and 100 fails.
    const bool bad_order = std::isnan(price) || std::isnan(stop);
    if (side == std::optional<std::string_view>("BUY") && (bad_order || !(price < stop))) {
        return fail(invalid("OCO limit and trigger prices have the wrong ordering for the side"));
    }
    if (side == std::optional<std::string_view>("SELL") && (bad_order || !(price > stop))) {
        return fail(invalid("OCO limit and trigger prices have the wrong ordering for the side"));
    }
    // quantity is required only when an iceberg is given, and the iceberg may equal but not exceed
    // it.
    for (std::string_view iceberg : {"limitIcebergQty", "stopIcebergQty"}) {
        if (auto text = view.get(iceberg)) {
            VORN_TRY(ice, read_float(*text));
            VORN_TRY(qty_text, view.required("quantity"));
            VORN_TRY(qty, read_float(qty_text));
            if (ice > qty) return fail(invalid("iceberg quantity exceeds order quantity"));
        }
    }
    return {};
}

}  // namespace

// Makes two passes. The first scans raw pairs by name suffix, so every leg's fields are covered.
// The second applies rules by path, per leg prefix.
Status validate(std::string_view path, const Params& params) {
    bool checked = false;
    for (auto p : kPaths) checked = checked || p == path;
    if (!checked) return {};

    std::vector<std::string_view> client_ids;
    // Iterating raw pairs means repeated names count too. Any two fields ending in "ClientOrderId"
    // with the same value fail, including e.g. listClientOrderId and aboveClientOrderId.
    for (const auto& [name, value] : params) {
        std::string_view n(name);
        if (n.ends_with("ClientOrderId")) {
            for (auto seen : client_ids) {
                if (seen == value) return fail(invalid("client order identifiers must be distinct across the list"));
            }
            client_ids.emplace_back(value);
        }
        // Suffix matches cover every leg, such as workingStrategyType. A value that is not an
        // unsigned integer fails through read_u64 before the range test.
        if (n.ends_with("StrategyType")) {
            VORN_TRY(v, read_u64(value));
            if (v < 1000000) return fail(invalid("strategy types below 1000000 are reserved"));
        }
        if (n.ends_with("TrailingDelta")) {
            VORN_TRY(v, read_u64(value));
            if (v == 0) return fail(invalid("trailing delta must be a positive integer"));
        }
        if (n.ends_with("PegOffsetValue")) {
            VORN_TRY(v, read_u64(value));
            if (v > 100) return fail(invalid("peg offset must not exceed 100"));
        }
    }

    PublicParams view(params);
    // The margin OCO path has its own rules and returns here without the per-leg loop.
    if (path == "/sapi/v1/margin/order/oco") return margin_oco(view);

    // Both sides must be present and exactly "BUY" and "SELL"; lowercase or swapped sides fail.
    if (path == "/api/v3/orderList/opo" || path == "/api/v3/orderList/opoco") {
        if (view.get("workingSide") != std::optional<std::string_view>("BUY") ||
            view.get("pendingSide") != std::optional<std::string_view>("SELL")) {
            return fail(invalid("OPO requires working BUY and pending SELL"));
        }
    }

    const bool margin = path.starts_with("/sapi/");
    // Legs without a "<prefix>Type" field are skipped entirely, so their other fields get no
    // per-leg checks.
    for (auto prefix : kPrefixes) {
        const std::string p(prefix);
        auto type = view.get(p + "Type");
        if (!type) continue;
        auto has = [&](std::string_view suffix) { return view.get(p + std::string(suffix)).has_value(); };
        if (one_of(*type, {"LIMIT", "LIMIT_MAKER", "STOP_LOSS_LIMIT", "TAKE_PROFIT_LIMIT"}) && !has("Price") &&
            !has("PegPriceType")) {
            return fail(invalid(p + "Price is required without a pegged price"));
        }
        // LIMIT_MAKER is absent from this list, so a maker leg needs no TimeInForce.
        if (one_of(*type, {"LIMIT", "STOP_LOSS_LIMIT", "TAKE_PROFIT_LIMIT"}) && !has("TimeInForce")) {
            return fail(exchange::missing_parameter(p + "TimeInForce"));
        }
        if (one_of(*type, {"STOP_LOSS", "STOP_LOSS_LIMIT", "TAKE_PROFIT", "TAKE_PROFIT_LIMIT"}) && !has("StopPrice") &&
            !has("TrailingDelta")) {
            return fail(invalid(p + "StopPrice or " + p + "TrailingDelta is required"));
        }
        // On /sapi/ paths, a leg with a trailing delta must also carry its own Price.
        if (margin && has("TrailingDelta") && !has("Price")) {
            return fail(exchange::missing_parameter(p + "Price"));
        }
        if (auto iceberg = view.get(p + "IcebergQty")) {
            // Only on /api/ paths is a LIMIT_MAKER leg allowed an iceberg without GTC; margin legs
            // always need GTC.
            const bool exempt = path.starts_with("/api/") && *type == "LIMIT_MAKER";
            if (!exempt && view.get(p + "TimeInForce") != std::optional<std::string_view>("GTC")) {
                return fail(invalid(p + "IcebergQty requires GTC"));
            }
            // The quantity comparison runs only when the leg has a Quantity; otherwise the iceberg
            // value is not parsed.
            if (auto qty_text = view.get(p + "Quantity")) {
                VORN_TRY(ice, read_float(*iceberg));
                VORN_TRY(qty, read_float(*qty_text));
                if (ice > qty) return fail(invalid("iceberg quantity exceeds order quantity"));
            }
        }
        // PegOffsetType and PegOffsetValue must come together, and together they need
        // PegPriceType.
        if (has("PegOffsetType") != has("PegOffsetValue") || (has("PegOffsetType") && !has("PegPriceType"))) {
            return fail(invalid("peg offsets require a peg price type and both offset fields"));
        }
    }
    return {};
}

}  // namespace order_lists

// ---- batch ----

namespace batch {

// Prefix shared by every batch failure message.
VornError invalid(std::string_view reason) { return VornError::message("Binance batch: " + std::string(reason)); }

namespace {

// Field allow-lists for placing and amending. The array sizes are spelled out, so an initializer
// list shorter than N would leave empty entries that match only an empty key.
constexpr std::array<std::string_view, 19> kPlaceKeys = {
    "symbol",         "side",        "positionSide",     "type",         "timeInForce",
    "quantity",       "reduceOnly",  "price",            "newClientOrderId", "stopPrice",
    "closePosition",  "activationPrice", "callbackRate", "workingType",  "priceProtect",
    "newOrderRespType", "priceMatch", "selfTradePreventionMode", "goodTillDate"};
constexpr std::array<std::string_view, 9> kAmendKeys = {"symbol",  "side",    "quantity",          "price",    "priceMatch",
                                                        "orderId", "origClientOrderId", "modifyId", "stopPrice"};
// Fields that must be positive plain decimal strings whenever present; JSON numbers are refused
// for them.
constexpr std::array<std::string_view, 5> kDecimalKeys = {"quantity", "price", "stopPrice", "activationPrice",
                                                          "callbackRate"};
constexpr std::array<std::string_view, 8> kPriceMatch = {"QUEUE",    "QUEUE_5",    "QUEUE_10",    "QUEUE_20",
                                                         "OPPONENT", "OPPONENT_5", "OPPONENT_10", "OPPONENT_20"};
// Order types refused in batches; validate_order points callers to the algo-order calls instead.
constexpr std::array<std::string_view, 5> kConditional = {"STOP", "TAKE_PROFIT", "STOP_MARKET", "TAKE_PROFIT_MARKET",
                                                          "TRAILING_STOP_MARKET"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view v) {
    for (auto s : set) {
        if (s == v) return true;
    }
    return false;
}

bool is_string_equal(const json::Value* v, std::string_view text) {
    return v && v->is_string() && v->as_string() == text;
}

// Counts as given only for a non-empty string or a non-zero number that as_u64 can read. Absent,
// zero, empty and other JSON types all count as missing.
bool present_identifier(const json::Value* v) {
    if (!v) return false;
    if (v->is_string()) return !v->as_string().empty();
    if (v->is_number()) {
        auto n = v->as_u64();
        return n && *n != 0;
    }
    return false;
}

}  // namespace

// Takes the order by non-const reference because boolean reduceOnly and closePosition are
// rewritten in place to "true"/"false" strings, and callers keep the rewritten object. Amends
// return after the identifier and price checks; places go on to the type-specific rules.
Status validate_order(json::Object& order, bool amend, BinanceMarket market) {
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto& key = order.key(i);
        // The allow-list depends on amend, so e.g. "type" is refused in an amend.
        if (amend ? !contains(kAmendKeys, key) : !contains(kPlaceKeys, key)) {
            return fail(invalid("unsupported order field"));
        }
    }
    const auto* side = order.find("side");
    if (!is_string_equal(side, "BUY") && !is_string_equal(side, "SELL")) {
        return fail(invalid("side must be BUY or SELL"));
    }
    for (auto key : kDecimalKeys) {
        const auto* v = order.find(key);
        if (!v) continue;
        if (!v->is_string() || !decimal::is_positive_plain_decimal(v->as_string())) {
            return fail(invalid(std::string(key) + " must be a positive plain decimal string; JSON numbers are not accepted"));
        }
    }
    for (std::string_view key : {std::string_view("reduceOnly"), std::string_view("closePosition")}) {
        auto* v = order.find(key);
        if (!v) continue;
        // A JSON true becomes the string "true". Any other non-string then fails the string
        // comparison below.
        if (v->is_bool()) *v = json::Value(v->as_bool() ? "true" : "false");
        if (!is_string_equal(v, "true") && !is_string_equal(v, "false")) {
            return fail(invalid("invalid boolean order field"));
        }
    }
    if (const auto* pm = order.find("priceMatch")) {
        // priceMatch must be one of kPriceMatch and excludes an explicit price, so a price plus
        // priceMatch fails even when both are valid.
        if (!pm->is_string() || !contains(kPriceMatch, pm->as_string()) || order.find("price")) {
            return fail(invalid("priceMatch must be valid and cannot accompany price"));
        }
    }
    if (amend) {
        if (!present_identifier(order.find("orderId")) && !present_identifier(order.find("origClientOrderId"))) {
            return fail(invalid("orderId or origClientOrderId is required"));
        }
        // An amend needs quantity together with either price or priceMatch.
        if (!order.find("quantity") || (!order.find("price") && !order.find("priceMatch"))) {
            return fail(invalid("amend requires quantity and price or priceMatch"));
        }
        return {};
    }
    const auto* type = order.find("type");
    if (!type || !type->is_string()) return fail(invalid("type is required"));
    const std::string& t = type->as_string();
    // Conditional types are always refused here. Only the message varies by market: CoinFutures
    // gets the COIN-M text and every other market the USD-M text.
    if (contains(kConditional, t)) {
        if (market == BinanceMarket::CoinFutures) {
            return fail(invalid("COIN-M conditional orders cannot be batched after migration; use "
                                "place_coin_futures_algo_order (REST /dapi/v1/algoOrder)"));
        }
        return fail(invalid("USD-M conditional orders cannot be batched; use place_futures_algo_order"));
    }
    if (t != "LIMIT" && t != "MARKET") return fail(invalid("unsupported order type"));
    // closePosition has already been normalized to a string above, so a JSON true is caught here
    // as well.
    if (is_string_equal(order.find("closePosition"), "true")) {
        return fail(invalid("closePosition is not supported for LIMIT/MARKET batches"));
    }
    if (!order.find("quantity")) return fail(invalid("quantity is required"));
    if (t == "LIMIT") {
        if (!order.find("price") && !order.find("priceMatch")) {
            return fail(invalid("limit execution requires price or priceMatch"));
        }
        if (!order.find("timeInForce")) return fail(invalid("LIMIT requires timeInForce"));
    }
    // callbackRate has already passed the positive-decimal check and is then bounded inclusively:
    // "0.05" fails, while "0.1" and "10" pass.
    if (const auto* rate = order.find("callbackRate")) {
        bool ok = false;
        if (rate->is_string()) {
            auto v = exchange::parse_f64(rate->as_string());
            ok = v && *v >= 0.1 && *v <= 10.0;
        }
        if (!ok) return fail(invalid("callbackRate must be 0.1..=10"));
    }
    return {};
}

// Takes the response by value and moves each item into its entry. A non-object item fails the
// whole call. An item whose code renders as anything but "200" goes to errors, and an item without
// code goes to ok. For example, [{orderId:1},{code:-2022}] gives ok=[{index:0,...}] and
// errors=[{index:1,...}].
Result<json::Value> split_batch_results(json::Value data) {
    auto* items = data.if_array();
    if (!items) return fail(VornError::runtime("Binance batch response must be an array of item outcomes"));
    json::Array ok;
    json::Array errors;
    for (std::size_t i = 0; i < items->size(); ++i) {
        auto& item = (*items)[i];
        if (!item.is_object()) {
            return fail(VornError::runtime("Binance batch response item " + std::to_string(i) + " must be an object"));
        }
        const auto* code = item.as_object().find("code");
        const bool failed = code && signing::json_value_string(*code) != "200";
        json::Object entry;
        // index keeps the item's position in the original array, so callers can match outcomes to
        // submitted orders after the split.
        entry.push_back("index", json::Value::from_u64(i));
        entry.push_back("response", std::move(item));
        (failed ? errors : ok).emplace_back(std::move(entry));
    }
    json::Object out;
    out.push_back("ok", json::Value(std::move(ok)));
    out.push_back("errors", json::Value(std::move(errors)));
    return json::Value(std::move(out));
}

}  // namespace batch

// ---- trading controls ----

namespace trading_controls {

// Flattens a JSON object into Params in key order. Booleans become "true"/"false", numbers keep
// their original text through number_text, and strings are copied. Null, array or object values
// fail the whole conversion.
Result<Params> order_field_pairs(const json::Object& fields) {
    Params out;
    out.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& v = fields.value(i);
        switch (v.type()) {
        case json::Type::Bool: out.emplace_back(fields.key(i), v.as_bool() ? "true" : "false"); break;
        case json::Type::Number: out.emplace_back(fields.key(i), v.number_text()); break;
        case json::Type::String: out.emplace_back(fields.key(i), v.as_string()); break;
        default: return fail_message("algo fields must be scalar exchange parameters");
        }
    }
    return out;
}

// Counts how many of the names are present; a name listed twice is counted twice.
std::size_t count_present(const Params& pairs, std::span<const std::string_view> names) {
    const PublicParams view(pairs);
    std::size_t n = 0;
    for (auto name : names) n += view.get(name).has_value() ? 1 : 0;
    return n;
}

// The field is required and must parse as finite and greater than 0. NaN fails because !(v > 0)
// holds for it.
Status positive(const Params& params, std::string_view name) {
    const PublicParams view(params);
    VORN_TRY(value, view.required(name));
    auto v = exchange::parse_f64(value);
    if (!v || !std::isfinite(*v) || !(*v > 0.0)) return fail_message(std::string(name) + " must be positive");
    return {};
}

// Succeeds when either field is present, including both; it never requires exclusivity.
Status require_identifier(const Params& params, std::string_view first, std::string_view second) {
    const PublicParams view(params);
    if (view.get(first) || view.get(second)) return {};
    return fail_message(std::string(first) + " or " + std::string(second) + " is required");
}

Status validate_cancel_replace(const Params& params) {
    const PublicParams view(params);
    VORN_TRY_VOID(require_identifier(params, "cancelOrderId", "cancelOrigClientOrderId"));
    // The parsed value is discarded; the call is kept only so a non-integer cancelOrderId fails.
    VORN_TRY_VOID(view.u64("cancelOrderId"));
    VORN_TRY_VOID(view.optional_one_of("side", {"BUY", "SELL"}));
    VORN_TRY_VOID(view.optional_one_of(
        "type", {"LIMIT", "MARKET", "STOP_LOSS", "STOP_LOSS_LIMIT", "TAKE_PROFIT", "TAKE_PROFIT_LIMIT", "LIMIT_MAKER"}));
    VORN_TRY_VOID(view.optional_one_of("cancelReplaceMode", {"STOP_ON_FAILURE", "ALLOW_FAILURE"}));
    VORN_TRY_VOID(view.optional_one_of("cancelRestrictions", {"ONLY_NEW", "ONLY_PARTIALLY_FILLED"}));
    VORN_TRY_VOID(view.optional_one_of("orderRateLimitExceededMode", {"DO_NOTHING", "CANCEL_ONLY"}));
    VORN_TRY_VOID(view.optional_one_of("timeInForce", {"GTC", "IOC", "FOK"}));
    VORN_TRY_VOID(view.optional_one_of("newOrderRespType", {"ACK", "RESULT", "FULL"}));
    VORN_TRY_VOID(view.optional_one_of("pegPriceType", {"PRIMARY_PEG", "MARKET_PEG"}));
    VORN_TRY_VOID(view.optional_one_of("pegOffsetType", {"PRICE_LEVEL"}));
    VORN_TRY_VOID(view.optional_u64_range("pegOffsetValue", 0, 100));
    VORN_TRY_VOID(view.optional_u64_range("strategyType", 1000000, UINT64_MAX));
    VORN_TRY_VOID(view.u64("strategyId"));
    VORN_TRY_VOID(view.u64("trailingDelta"));
    // The positivity check runs only for fields that are present, so absence is judged by the type
    // rules below.
    for (std::string_view name : {"quantity", "quoteOrderQty", "price", "stopPrice", "icebergQty"}) {
        if (view.get(name)) VORN_TRY_VOID(positive(params, name));
    }
    VORN_TRY(type, view.required("type"));
    const bool has_qty = view.get("quantity").has_value();
    const bool has_quote = view.get("quoteOrderQty").has_value();
    // MARKET takes exactly one of quantity and quoteOrderQty. Every other type needs quantity and
    // refuses quoteOrderQty.
    if (type == "MARKET") {
        if (has_qty == has_quote) return fail_message("MARKET requires exactly one of quantity and quoteOrderQty");
    } else {
        VORN_TRY_VOID(view.required("quantity"));
        if (has_quote) return fail_message("quoteOrderQty requires MARKET");
    }
    const bool limit_type =
        type == "LIMIT" || type == "LIMIT_MAKER" || type == "STOP_LOSS_LIMIT" || type == "TAKE_PROFIT_LIMIT";
    // Limit types need price unless pegPriceType is set, and all but LIMIT_MAKER need timeInForce.
    // Non-limit types refuse pegPriceType, price and timeInForce, so MARKET with timeInForce
    // fails.
    if (limit_type) {
        if (!view.get("pegPriceType")) VORN_TRY_VOID(view.required("price"));
        if (type != "LIMIT_MAKER") VORN_TRY_VOID(view.required("timeInForce"));
    } else if (view.get("pegPriceType") || view.get("price") || view.get("timeInForce")) {
        return fail_message("limit fields require a limit order type");
    }
    const bool conditional =
        type == "STOP_LOSS" || type == "STOP_LOSS_LIMIT" || type == "TAKE_PROFIT" || type == "TAKE_PROFIT_LIMIT";
    // STOP_LOSS_LIMIT and TAKE_PROFIT_LIMIT are in both lists, so they need a price, timeInForce
    // and a trigger (stopPrice or trailingDelta).
    if (conditional) {
        VORN_TRY_VOID(require_identifier(params, "stopPrice", "trailingDelta"));
    } else if (view.get("stopPrice") || view.get("trailingDelta")) {
        return fail_message("trigger fields require a conditional order type");
    }
    // A LIMIT_MAKER carries no timeInForce, so an icebergQty on it fails this test.
    if (view.get("icebergQty") && view.get("timeInForce") != std::optional<std::string_view>("GTC")) {
        return fail_message("icebergQty requires GTC");
    }
    const bool offset_type = view.get("pegOffsetType").has_value();
    const bool offset_value = view.get("pegOffsetValue").has_value();
    if (offset_type != offset_value || (offset_type && !view.get("pegPriceType"))) {
        return fail_message("peg offsets require pegPriceType and both offset fields");
    }
    return {};
}

}  // namespace trading_controls

namespace {

// Shared helper for the namespaces below: the text must parse, be finite and be greater than 0.
bool positive_finite(std::string_view text) {
    auto v = exchange::parse_f64(text);
    return v && std::isfinite(*v) && *v > 0.0;
}

// Joins names with ", " for error messages; {"orderId","clientOrderId"} becomes "orderId,
// clientOrderId".
std::string join(std::initializer_list<std::string_view> names) {
    std::string out;
    for (auto n : names) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

}  // namespace

// ---- options ----

namespace options {

// Copies params except excluded names and product_symbol, keeping order. The first product_symbol
// value is then appended last as "symbol"; later product_symbol pairs are dropped.
Params options_symbol_query(const Params& params, std::span<const std::string_view> excluded) {
    Params out;
    std::optional<std::string> product;
    for (const auto& p : params) {
        if (p.first == "product_symbol") {
            if (!product) product = p.second;
            continue;
        }
        bool skip = false;
        for (auto e : excluded) skip = skip || p.first == e;
        if (!skip) out.push_back(p);
    }
    if (product) out.emplace_back("symbol", std::move(*product));
    return out;
}

// Succeeds on the first present name, and the failure message lists them all. Several present
// names are allowed.
Status require_any(const Params& params, std::initializer_list<std::string_view> names) {
    const PublicParams view(params);
    for (auto n : names) {
        if (view.get(n)) return {};
    }
    return fail_message("Binance requires one of: " + join(names));
}

// The field is required. A parse failure reports the parser's own message, and a parsed value must
// then be finite and greater than 0.
Status positive_decimal(const Params& params, std::string_view name) {
    const PublicParams view(params);
    VORN_TRY(value, view.required(name));
    auto v = exchange::parse_f64(value);
    if (!v) {
        return fail_message("invalid Binance decimal parameter " + std::string(name) + ": " + std::string(v.error()));
    }
    if (!std::isfinite(*v) || !(*v > 0.0)) return fail_message("Binance parameter " + std::string(name) + " must be positive");
    return {};
}

// Checks the allow-list first, so an unknown field fails before any value check. The side is
// normalized only to validate it and the result is discarded. The type test is case-insensitive,
// so "limit" is accepted.
Status validate_options_order(const Params& params) {
    const PublicParams view(params);
    VORN_TRY_VOID(view.ensure_allowed({"product_symbol", "side", "type", "quantity", "price", "timeInForce",
                                       "reduceOnly", "postOnly", "newOrderRespType", "clientOrderId",
                                       "selfTradePreventionMode", "recvWindow"}));
    VORN_TRY_VOID(view.required("product_symbol"));
    VORN_TRY(side, view.required("side"));
    VORN_TRY_VOID(params::normalize_order_side(side));
    VORN_TRY(type, view.required("type"));
    if (text::ascii_upper(type) != "LIMIT") return fail_message("Binance Options currently supports LIMIT orders only.");
    VORN_TRY_VOID(positive_decimal(params, "quantity"));
    VORN_TRY_VOID(positive_decimal(params, "price"));
    // timeInForce is required first, then range-checked, so a missing value fails with the
    // required message rather than the list message.
    VORN_TRY_VOID(view.required("timeInForce"));
    VORN_TRY_VOID(view.optional_one_of("timeInForce", {"GTC", "IOC", "FOK", "GTX"}));
    VORN_TRY_VOID(view.optional_one_of("newOrderRespType", {"ACK", "RESULT"}));
    VORN_TRY_VOID(view.optional_bool("reduceOnly"));
    VORN_TRY_VOID(view.optional_bool("postOnly"));
    return {};
}

// The lookup needs product_symbol and either orderId or clientOrderId; both may be given.
Status validate_options_order_lookup(const Params& params) {
    const PublicParams view(params);
    VORN_TRY_VOID(view.ensure_allowed({"product_symbol", "orderId", "clientOrderId", "recvWindow"}));
    VORN_TRY_VOID(view.required("product_symbol"));
    return require_any(params, {"orderId", "clientOrderId"});
}

}  // namespace options

// ---- portfolio margin ----

namespace portfolio_margin {

// Takes the value text directly, unlike options::positive_decimal, which looks the field up by
// name.
Status positive_decimal(std::string_view value, std::string_view name) {
    if (!positive_finite(value)) return fail_message("Binance PM " + std::string(name) + " must be positive");
    return {};
}

namespace {
// An identifier, when given, from 1 up.
Status positive_id(const PublicParams& view, std::string_view name) {
    // Zero is refused: a present identifier must be at least 1, and an absent one passes.
    return view.optional_u64_range(name, 1, std::numeric_limits<std::uint64_t>::max());
}
}  // namespace

// Exactly one of orderId and origClientOrderId is required. Only orderId is range-checked;
// origClientOrderId's content is not examined.
Status require_one_order_id(const Params& params) {
    const PublicParams view(params);
    if (view.get("orderId").has_value() == view.get("origClientOrderId").has_value()) {
        return fail_message("Binance PM requires exactly one of orderId or origClientOrderId");
    }
    return positive_id(view, "orderId");
}

// Unlike the order form, algoId and clientAlgoId may both be given. Only algoId is range-checked.
Status require_one_algo_id(const Params& params) {
    const PublicParams view(params);
    if (!view.get("algoId") && !view.get("clientAlgoId")) {
        return fail_message("Binance PM requires algoId or clientAlgoId");
    }
    return positive_id(view, "algoId");
}

}  // namespace portfolio_margin

// ---- coin-M futures ----

namespace coin_futures {

// The symbol is required and may contain only uppercase ASCII letters, digits and '_'.
// "BTCUSD_PERP" passes, while "btcusd_perp" and "BTC-USD" fail.
Status ensure_native_symbol(const Params& params) {
    const PublicParams view(params);
    VORN_TRY(symbol, view.required("symbol"));
    for (char c : symbol) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
            return fail_message("COIN-M symbol must be a native Binance symbol such as BTCUSD_PERP");
        }
    }
    return {};
}

// An absent field passes, and a present one must be positive and finite.
Status positive(const Params& params, std::string_view name) {
    const PublicParams view(params);
    auto v = view.get(name);
    if (v && !positive_finite(*v)) return fail_message(std::string(name) + " must be positive");
    return {};
}

}  // namespace coin_futures

// ---- convert ----

namespace convert {

// Fails both when both fields are present and when both are absent.
Status exactly_one(const Params& params, std::string_view first, std::string_view second) {
    const PublicParams view(params);
    if (view.get(first).has_value() == view.get(second).has_value()) {
        return fail_message("exactly one of " + std::string(first) + " or " + std::string(second) + " is required");
    }
    return {};
}

// An absent amount passes, and a present one must be positive and finite.
Status positive_amount(const Params& params, std::string_view name) {
    const PublicParams view(params);
    auto v = view.get(name);
    if (v && !positive_finite(*v)) return fail_message("Binance " + std::string(name) + " must be a positive finite amount");
    return {};
}

}  // namespace convert

// ---- equity ----

namespace equity {

// The same check as an options order's.
Status validate_positive_decimal(const Params& params, std::string_view name) {
    // Delegates to options::positive_decimal, so the field is required and the error wording
    // matches options orders.
    return options::positive_decimal(params, name);
}

// Uppercases the value before comparing, so the accepted entries must themselves be uppercase. The
// message shows the caller's original text.
Status validate_uppercase_value(const Params& params, std::string_view name,
                                std::initializer_list<std::string_view> accepted) {
    const PublicParams view(params);
    VORN_TRY(value, view.required(name));
    const std::string up = text::ascii_upper(value);
    for (auto a : accepted) {
        if (a == up) return {};
    }
    return fail_message("invalid Binance Equity " + std::string(name) + ": " + std::string(value) + "; expected one of " +
                        join(accepted));
}

// Checks the allow-list, side, orderType (case-insensitive LIMIT or MARKET) and the optional
// enumerations first, then splits by type. LIMIT needs price, quantity and tradingSession, refuses
// notional and allows at most two price decimals. MARKET refuses price, tradingSession and
// timeInForce, and its side picks notional or quantity.
Status validate_equity_order(const Params& params) {
    const PublicParams view(params);
    VORN_TRY_VOID(view.ensure_allowed({"product_symbol", "side", "orderType", "quoteAsset", "price", "quantity",
                                       "notional", "timeInForce", "tradingSession", "walletType", "clientOrderId",
                                       "tokenize", "recvWindow"}));
    VORN_TRY_VOID(view.required("product_symbol"));
    VORN_TRY(side_text, view.required("side"));
    VORN_TRY(side, params::normalize_order_side(side_text));
    VORN_TRY(type_text, view.required("orderType"));
    const std::string type = text::ascii_upper(type_text);
    if (type != "LIMIT" && type != "MARKET") {
        return fail_message("invalid Binance Equity orderType: " + type + "; expected MARKET or LIMIT");
    }
    VORN_TRY_VOID(view.optional_one_of("timeInForce", {"DAY", "GTC"}));
    VORN_TRY_VOID(view.optional_one_of("tradingSession", {"RTH", "EXTENDED", "24H"}));
    VORN_TRY_VOID(view.optional_one_of("walletType", {"CARD", "MAIN"}));
    VORN_TRY_VOID(view.optional_bool("tokenize"));
    if (type == "LIMIT") {
        VORN_TRY_VOID(validate_positive_decimal(params, "price"));
        VORN_TRY_VOID(validate_positive_decimal(params, "quantity"));
        VORN_TRY_VOID(view.required("tradingSession"));
        if (view.get("notional")) return fail_message("Binance Equity LIMIT orders do not accept notional.");
        // price is known to be present here because validate_positive_decimal required it above.
        const auto price = *view.get("price");
        const auto dot = price.find('.');
        // Counts the digits after the dot: "12.34" has 2 and passes, while "12.345" has 3 and
        // fails.
        if (dot != std::string_view::npos && price.size() - dot - 1 >= 3) {
            return fail_message("Binance Equity LIMIT price supports at most two decimal places.");
        }
        return {};
    }
    for (std::string_view refused : {"price", "tradingSession", "timeInForce"}) {
        if (view.get(refused)) {
            return fail_message("Binance Equity MARKET orders do not accept " + std::string(refused) + ".");
        }
    }
    // Compares the normalized side. BUY needs notional without quantity, and any other side needs
    // quantity without notional.
    if (side == "BUY") {
        if (!view.get("notional") || view.get("quantity")) {
            return fail_message("Binance Equity BUY MARKET orders require notional and do not accept quantity.");
        }
        return validate_positive_decimal(params, "notional");
    }
    if (!view.get("quantity") || view.get("notional")) {
        return fail_message("Binance Equity SELL MARKET orders require quantity and do not accept notional.");
    }
    return validate_positive_decimal(params, "quantity");
}

namespace {
// Both time bounds are required and checked for order by ensure_time_order, and size, when given,
// must lie between 1 and 100.
Status history_common(const PublicParams& view) {
    VORN_TRY_VOID(view.required("startTime"));
    VORN_TRY_VOID(view.required("endTime"));
    VORN_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
    return view.optional_u64_range("size", 1, 100);
}
}  // namespace

Status validate_equity_order_history(const Params& params) {
    const PublicParams view(params);
    VORN_TRY_VOID(view.ensure_allowed({"product_symbol", "orderType", "side", "orderStatus", "startTime", "endTime",
                                       "current", "size", "recvWindow"}));
    VORN_TRY_VOID(history_common(view));
    // orderType is matched case-insensitively, but the message repeats the caller's original text.
    if (auto type = view.get("orderType")) {
        const std::string up = text::ascii_upper(*type);
        if (up != "LIMIT" && up != "MARKET") return fail_message("invalid Binance Equity orderType: " + std::string(*type));
    }
    // Normalization here only validates the side; its result is discarded.
    if (auto side = view.get("side")) VORN_TRY_VOID(params::normalize_order_side(*side));
    return {};
}

Status validate_equity_trade_history(const Params& params) {
    const PublicParams view(params);
    VORN_TRY_VOID(view.ensure_allowed(
        {"product_symbol", "side", "orderId", "startTime", "endTime", "current", "size", "recvWindow"}));
    VORN_TRY_VOID(history_common(view));
    if (auto side = view.get("side")) VORN_TRY_VOID(params::normalize_order_side(*side));
    return {};
}

}  // namespace equity

// ---- margin ----

namespace margin {

// An absent value defaults to "FALSE". Matching ignores case and also accepts "1"/"0", so "true"
// becomes "TRUE" and "0" becomes "FALSE"; anything else fails.
Result<std::string> normalize_isolated(std::optional<std::string_view> value) {
    if (!value) return std::string("FALSE");
    const std::string up = text::ascii_upper(*value);
    if (up == "TRUE" || up == "1") return std::string("TRUE");
    if (up == "FALSE" || up == "0") return std::string("FALSE");
    return fail_message("Binance isIsolated must be true or false.");
}

// Removes every existing pair with that name, then appends the new one, so the name ends up once
// and at the end of the list.
void set_param(Params& pairs, std::string_view name, std::string value) {
    std::erase_if(pairs, [&](const auto& p) { return p.first == name; });
    pairs.emplace_back(std::string(name), std::move(value));
}

// Scans raw pairs by name only, so a present orderId with an empty value still counts as an
// identifier.
Status require_order_identifier(const Params& params) {
    for (const auto& p : params) {
        if (p.first == "orderId" || p.first == "origClientOrderId") return {};
    }
    return fail_message("Binance margin orderId or origClientOrderId is required.");
}

}  // namespace margin

}  // namespace vorn::exchanges::binance
