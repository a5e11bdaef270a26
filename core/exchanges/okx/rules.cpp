// The rules of the endpoint-table rows beyond the rows' own choices and
// groups: allowed values that follow another check, parameters that go
// together or exclude each other, ranges, list sizes, identifier formats and
// the inner structure of JSON parameters (`validation::validate`, every row);
// then, for rows that carry a JSON schema, every parameter typed and checked
// against its declaration and the rules shared by the schema rows
// (`validation::validate_additional`).

#include "exchanges/okx/rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "decimal/decimal.hpp"
#include "kit/numbers.hpp"
#include "exchanges/okx/params.hpp"
#include "kit/schema/schema.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::okx::schema_requests {

using List = std::initializer_list<std::string_view>;

// Builds the rule error through the kit with OKX's texts, so messages get the "OKX: " prefix from
// kParamTexts.
VornError invalid(std::string_view text) { return exchange::invalid(kParamTexts, text); }

namespace {

// Each lookup builds a fresh view over params, so it sees the first pair of a name as every OKX
// reader does.
std::optional<std::string_view> get(const Params& params, std::string_view name) { return OkxParams(params).get(name); }
bool has(const Params& params, std::string_view name) { return get(params, name).has_value(); }

// ASCII letters and digits only, whatever the process locale.
bool ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Wraps invalid(...) as an unexpected value so rule functions can return it directly as a failed
// Status.
std::unexpected<VornError> bad(std::string_view text) { return fail(invalid(text)); }

using text::blank;


// True only when the whole text parses as an unsigned 64-bit integer under the kit's parser.
bool is_unsigned(std::string_view s) { return exchange::parse_u64(s).has_value(); }

// Rejects texts that do not parse and also infinities and NaN, so callers can compare the result
// as an ordinary number.
std::optional<double> finite(std::string_view s) {
    auto v = exchange::parse_f64(s);
    if (v && std::isfinite(*v)) return *v;
    return std::nullopt;
}

// Checks presence only, so an empty value still counts as given.
Status required(const Params& params, std::string_view name) {
    if (!has(params, name)) return fail(exchange::missing_parameter(name));
    return {};
}

// Returns null for a non-object or a missing key, so chained checks fail instead of reading the
// wrong type.
const json::Value* member(const json::Value& v, std::string_view key) {
    const auto* o = v.if_object();
    return o ? o->find(key) : nullptr;
}

bool string_is(const json::Value* v, List values) {
    if (v == nullptr || !v->is_string()) return false;
    for (auto x : values) {
        if (v->as_string() == x) return true;
    }
    return false;
}

// An amount that must be present and a positive plain decimal.
Status amount_rule(const Params& params) {
    auto amt = get(params, "amt");
    if (!amt) return fail(exchange::missing_parameter("amt"));
    // Presence is checked first so that a missing amt gets the kit's missing-parameter text rather
    // than this one.
    if (!decimal::is_positive_plain_decimal(*amt)) return bad("amt must be a positive plain decimal string");
    return {};
}

Status create_rfq_quote_legs(const Params& params) {
    auto text = get(params, "legs");
    // The dereference relies on callers running required(p, "legs") first.
    auto parsed = json::parse_raw(*text);
    if (!parsed) return bad("invalid legs");
    const auto* legs = parsed->if_array();
    // A non-array and an empty array share one message.
    if (legs == nullptr || legs->empty()) return bad("legs must be a nonempty array");
    for (const auto& leg : *legs) {
        // Each leg must be an object whose side is buy or sell; member returns null for a
        // non-object, and string_is rejects null.
        if (!string_is(member(leg, "side"), {"buy", "sell"})) return bad("leg.side must be buy or sell");
        const auto* sz = member(leg, "sz");
        if (sz == nullptr || !sz->is_string() || !decimal::is_positive_plain_decimal(sz->as_string())) {
            return bad("leg.sz must be a positive plain decimal string");
        }
    }
    return {};
}

Status receiver_rule(const Params& params) {
    auto text = get(params, "rcvrInfo");
    // rcvrInfo is optional, and only a given value is parsed.
    if (!text) return {};
    auto parsed = json::parse_raw(*text);
    if (!parsed) return bad("invalid rcvrInfo");
    const auto* wallet = member(*parsed, "walletType");
    if (!string_is(wallet, {"private", "exchange"})) return bad("invalid rcvrInfo.walletType");
    // wallet is non-null here because string_is returned true.
    if (wallet->as_string() == "exchange") {
        const auto* exch = member(*parsed, "exchId");
        if (exch == nullptr || !exch->is_string() || blank(exch->as_string())) return bad("exchange wallet requires exchId");
    }
    return {};
}

Status quote_ids(const Params& params, std::string_view name) {
    auto text = get(params, name);
    if (!text) return {};
    auto parsed = json::parse_raw(*text);
    // The type of every element is checked before emptiness, so ["a", 1] reports the array message
    // and not the empty one.
    if (!parsed || !parsed->is_array()) return bad("quote IDs must be a string array");
    for (const auto& e : parsed->as_array()) {
        if (!e.is_string()) return bad("quote IDs must be a string array");
    }
    if (parsed->as_array().empty()) return bad("quote IDs must not be empty");
    // Every element is a string at this point, so as_string is only called on strings.
    for (const auto& e : parsed->as_array()) {
        if (blank(e.as_string())) return bad("quote IDs must not be empty");
    }
    return {};
}

Status maker_data(const Params& params) {
    // Relies on the caller having already required "data".
    auto parsed = json::parse_raw(*get(params, "data"));
    if (!parsed) return bad("invalid maker settings data");
    if (!parsed->is_array()) return bad("data must be an array");
    // instType SPOT keys each item by instId; any other instType, or none, keys it by instFamily.
    const std::string_view key = get(params, "instType") == std::optional<std::string_view>("SPOT") ? "instId" : "instFamily";
    for (const auto& item : parsed->as_array()) {
        const auto* v = member(item, key);
        if (v == nullptr || !v->is_string() || blank(v->as_string())) return bad("data item requires " + std::string(key));
    }
    return {};
}

Status validate_completion(std::string_view name, const Params& p) {
    using validation::any;
    using validation::enumeration;
    // Both operations share the OPTION-only instType and a lockInterval of at most 10000.
    if (name == "reset_mmp" || name == "mass_cancel_options_orders") {
        VORN_TRY_VOID(enumeration(p, "instType", {"OPTION"}));
        return bounded_integer(p, "lockInterval", 10000);
    }
    // The largest u64 as a bound means any value that parses as an unsigned integer is accepted.
    constexpr std::uint64_t kAny = std::numeric_limits<std::uint64_t>::max();
    if (name == "set_mmp_config") {
        VORN_TRY_VOID(bounded_integer(p, "timeInterval", kAny));
        VORN_TRY_VOID(bounded_integer(p, "frozenInterval", kAny));
        auto qty = get(p, "qtyLimit");
        // qtyLimit is required here, unlike the bounded intervals, which pass when absent.
        if (!qty || !decimal::is_positive_plain_decimal(*qty)) return bad("qtyLimit must be a positive plain decimal string");
        return {};
    }
    if (name == "set_rfq_mmp_config") {
        // timeInterval is capped at 600000, while frozenInterval and countLimit only need to be
        // unsigned integers.
        VORN_TRY_VOID(bounded_integer(p, "timeInterval", 600000));
        VORN_TRY_VOID(bounded_integer(p, "frozenInterval", kAny));
        return bounded_integer(p, "countLimit", kAny);
    }
    if (name == "cancel_rfq_quote") return any(p, {"quoteId", "clQuoteId"});
    if (name == "create_rfq_quote") {
        if (auto expires = get(p, "expiresIn")) {
            auto v = exchange::parse_u64(*expires);
            // For example, 9 and 121 fail while 10 and 120 pass; a non-number fails the same way.
            if (!v || *v < 10 || *v > 120) return bad("expiresIn must be 10..120 seconds");
        }
        VORN_TRY_VOID(required(p, "legs"));
        return create_rfq_quote_legs(p);
    }
    if (name == "create_withdrawal") {
        VORN_TRY_VOID(amount_rule(p));
        VORN_TRY_VOID(enumeration(p, "dest", {"3", "4"}));
        VORN_TRY_VOID(enumeration(p, "toAddrType", {"1", "2"}));
        // Compared as optionals, an absent dest is not "3", so toAddrType=2 needs dest given as 3.
        if (get(p, "toAddrType") == std::optional<std::string_view>("2") &&
            get(p, "dest") != std::optional<std::string_view>("3")) {
            return bad("toAddrType=2 requires dest=3");
        }
        return receiver_rule(p);
    }
    if (name == "create_fiat_withdrawal") {
        VORN_TRY_VOID(amount_rule(p));
        auto amt = *get(p, "amt");
        // Counts the digits after the dot: "12.345" has its dot at index 2 in six characters, and
        // 6-2-1 = 3 places fails, while "12.34" gives 2 and passes.
        if (auto dot = amt.find('.'); dot != std::string_view::npos && amt.size() - dot - 1 > 2) {
            return bad("fiat amt supports at most two decimal places");
        }
        return enumeration(p, "paymentMethod", {"TR_BANKS", "PIX", "SEPA", "XPULSE", "NPP", "US_WIRE", "SG_FAST"});
    }
    if (name == "cancel_rfq_batch_quotes") {
        VORN_TRY_VOID(quote_ids(p, "quoteIds"));
        // Each list is checked only when given, and neither one is required here.
        return quote_ids(p, "clQuoteIds");
    }
    if (name == "set_rfq_cancel_all_after") {
        VORN_TRY_VOID(required(p, "timeOut"));
        auto v = exchange::parse_u64(*get(p, "timeOut"));
        if (!v) return bad("invalid timeOut");
        // 0 is accepted on its own; otherwise the value must be 10..120, so 5 fails and 60 passes.
        if (*v != 0 && (*v < 10 || *v > 120)) return bad("timeOut must be 0 or 10..120 seconds");
        return {};
    }
    if (name == "set_rfq_maker_instrument_settings") {
        VORN_TRY_VOID(required(p, "data"));
        return maker_data(p);
    }
    return {};
}

// Both absent, or both present with equal texts.
bool same_optional(const Params& p, std::string_view a, std::string_view b) { return get(p, a) == get(p, b); }

Status conversion_rule(const Params& p, std::string_view size, std::string_view size_ccy) {
    // Absence on both sides compares equal, so a request giving neither baseCcy nor quoteCcy also
    // fails here.
    if (same_optional(p, "baseCcy", "quoteCcy")) return bad("conversion currencies must differ");
    VORN_TRY_VOID(validation::positive(p, size));
    // The size currency must equal one side of the pair: with baseCcy=BTC and quoteCcy=USDT,
    // szCcy=USDT passes, while szCcy=ETH or an absent szCcy fails.
    if (!same_optional(p, size_ccy, "baseCcy") && !same_optional(p, size_ccy, "quoteCcy")) {
        return bad("amount currency must match the requested pair");
    }
    return {};
}

Status endpoint_rules(std::string_view name, const Params& p) {
    using validation::any;
    using validation::enumeration;
    using validation::positive;
    if (name == "set_isolated_mode") {
        // Only the auto_transfers_ccy mode is tied to type; other modes pass whatever type is.
        if (get(p, "isoMode") == std::optional<std::string_view>("auto_transfers_ccy") &&
            get(p, "type") != std::optional<std::string_view>("MARGIN")) {
            return bad("auto_transfers_ccy only applies to MARGIN");
        }
        return {};
    }
    if (name == "get_index_tickers") return any(p, {"instId", "product_symbol", "quoteCcy"});
    if (name == "get_full_orderbook") {
        if (auto sz = get(p, "sz")) {
            auto v = exchange::parse_u64(*sz);
            // When sz is given it must parse and lie in 1..5000; an absent sz passes.
            if (!v || *v < 1 || *v > 5000) return bad("book depth must be 1..=5000");
        }
        return {};
    }
    if (name == "get_trades_history") {
        VORN_TRY_VOID(enumeration(p, "type", {"1", "2"}));
        // With type 2, any before parameter is rejected.
        if (get(p, "type") == std::optional<std::string_view>("2") && has(p, "before")) {
            return bad("before does not support timestamp pagination");
        }
        return {};
    }
    if (name == "amend_spread_order") {
        VORN_TRY_VOID(positive(p, "newSz"));
        // Only finiteness is checked for newPx, not its sign.
        if (auto px = get(p, "newPx"); px && !finite(*px)) return bad("spread price must be a finite decimal");
        return {};
    }
    if (name == "get_candles_history") return enumeration(p, "adjust", {"forward"});
    if (name == "set_collateral_assets") {
        auto type = get(p, "type");
        // type custom requires ccyList and type all forbids it; other types leave ccyList
        // unchecked.
        if (type == std::optional<std::string_view>("custom")) VORN_TRY_VOID(required(p, "ccyList"));
        if (type == std::optional<std::string_view>("all") && has(p, "ccyList")) {
            return bad("ccyList only applies to custom collateral selection");
        }
        return {};
    }
    if (name == "get_pm_position_tiers") {
        VORN_TRY_VOID(required(p, "instFamily"));
        // Requires at least one and at most five comma-separated families, none of them blank. The
        // required check comes first, so the dereference has a value.
        return validation::list_limit(*get(p, "instFamily"), 5);
    }
    if (name == "get_collateral_assets") {
        // When ccy is given it may hold at most 20 currencies.
        if (auto ccy = get(p, "ccy")) return validation::list_limit(*ccy, 20);
        return {};
    }
    if (name == "convert_contract_coin") {
        VORN_TRY_VOID(positive(p, "sz"));
        return positive(p, "px");
    }
    if (name == "execute_convert_trade") return conversion_rule(p, "sz", "szCcy");
    if (name == "estimate_convert_quote") return conversion_rule(p, "rfqSz", "rfqSzCcy");
    if (name == "set_risk_offset_amount") {
        VORN_TRY_VOID(required(p, "clSpotInUseAmt"));
        // The dereference follows the required check. Negative, non-numeric and infinite values
        // fail, and 0 passes.
        auto v = finite(*get(p, "clSpotInUseAmt"));
        if (!v || *v < 0) return bad("risk offset amount must be a nonnegative decimal");
        return {};
    }
    if (name == "get_convert_currency_pair") {
        // Two absent currencies compare equal and fail too.
        if (same_optional(p, "fromCcy", "toCcy")) return bad("conversion currencies must differ");
        return {};
    }
    if (name == "preset_account_level_switch") return positive(p, "lever");
    if (name == "get_spread_order_history_archive") {
        VORN_TRY_VOID(enumeration(p, "ordType", {"market", "limit", "post_only", "ioc"}));
        VORN_TRY_VOID(enumeration(p, "state", {"canceled", "filled"}));
        VORN_TRY_VOID(enumeration(p, "instType", {"SPOT", "FUTURES", "SWAP"}));
        auto begin = get(p, "begin"), end = get(p, "end");
        if (begin && end) {
            // The two values are compared only when begin parses; end must then parse and be no
            // lower than begin. A begin that does not parse is left to the unsigned check that
            // validate runs later.
            if (auto b = exchange::parse_u64(*begin)) {
                auto e = exchange::parse_u64(*end);
                if (!e || *e < *b) return bad("begin must not exceed end");
            }
        }
        return {};
    }
    return {};
}

Status client_id(const Params& p, std::string_view name, std::string_view message) {
    auto v = get(p, name);
    if (!v) return {};
    // Length is checked before characters; an empty value fails neither check and passes.
    if (v->size() > 32) return bad(message);
    for (char c : *v) {
        if (!ascii_alnum(c)) return bad(message);
    }
    return {};
}

Status currency_list(const Params& p, std::string_view name) {
    auto text = get(p, name);
    if (!text) return {};
    auto parsed = json::parse_raw(*text);
    if (!parsed || !parsed->is_array()) return bad("currency list must be an array of strings");
    const auto& items = parsed->as_array();
    for (const auto& e : items) {
        if (!e.is_string()) return bad("currency list must be an array of strings");
    }
    // An empty list fails. Each entry is then checked for blankness and against every earlier
    // entry, so ["BTC","ETH","BTC"] fails at the third item. Both loops stop as soon as ok turns
    // false.
    bool ok = !items.empty();
    for (std::size_t i = 0; ok && i < items.size(); ++i) {
        if (blank(items[i].as_string())) ok = false;
        for (std::size_t j = 0; ok && j < i; ++j) {
            if (items[j].as_string() == items[i].as_string()) ok = false;
        }
    }
    if (!ok) return bad("currency list must be nonempty with distinct entries");
    return {};
}

}  // namespace

// Absent passes. A value that does not parse or exceeds max fails with the bound in the text, e.g.
// "lockInterval must be an integer in 0..10000".
Status bounded_integer(const Params& params, std::string_view name, std::uint64_t max) {
    auto v = get(params, name);
    if (!v) return {};
    auto n = exchange::parse_u64(*v);
    if (n && *n <= max) return {};
    return bad(std::string(name) + " must be an integer in 0.." + std::to_string(max));
}

namespace validation {

Status enumeration(const Params& params, std::string_view name, List allowed) {
    auto v = get(params, name);
    if (!v) return {};
    // Needs an exact, case-sensitive match in the allowed list; an absent value passes.
    for (auto a : allowed) {
        if (*v == a) return {};
    }
    return bad("invalid " + std::string(name));
}

// Has the same shape as params::require_one, but reports its error through bad.
Status any(const Params& params, List names) {
    std::string joined;
    for (auto n : names) {
        if (has(params, n)) return {};
        if (!joined.empty()) joined += ", ";
        joined += n;
    }
    return bad("one of " + joined + " is required");
}

// Splits on commas and counts the items. "BTC,,ETH" fails at the blank second item, and with max 5
// a six-item list fails when the sixth is counted. A trailing comma leaves a blank last item,
// which fails.
Status list_limit(std::string_view value, std::size_t max) {
    std::size_t count = 0, start = 0;
    while (true) {
        auto comma = value.find(',', start);
        auto item = value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        ++count;
        if (blank(item) || count > max) return bad("currency/instrument list is empty or too long");
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return {};
}

Status positive(const Params& params, std::string_view name) {
    auto v = get(params, name);
    if (!v) return {};
    // Passes when absent; otherwise the value must decode as the schema layer's "decimal" type,
    // and that layer's error is returned unchanged.
    auto decoded = schema::decode(name, *v, "decimal");
    if (!decoded) return fail(std::move(decoded.error()));
    return {};
}

Status validate(std::string_view name, const Params& p) {
    // The rules run in a fixed order and the first failure is returned, so a request that breaks
    // several rules reports the earliest one.
    VORN_TRY_VOID(validate_completion(name, p));
    if (name.starts_with("get_affiliate_")) {
        // For each get_affiliate_ operation a custom period needs begin and end, except invitee
        // detail, which rejects it outright.
        if (get(p, "periodType") == std::optional<std::string_view>("custom")) {
            if (name == "get_affiliate_invitee_detail") return bad("custom period is unsupported for invitee detail");
            VORN_TRY_VOID(required(p, "begin"));
            VORN_TRY_VOID(required(p, "end"));
        }
        // Presence is compared as booleans, so giving exactly one of the two fails.
        if (has(p, "joinTimeBegin") != has(p, "joinTimeEnd")) {
            return bad("joinTimeBegin and joinTimeEnd must be provided together");
        }
    }
    if (name == "trading_bot_signal_sub_order" && get(p, "ordType") == std::optional<std::string_view>("limit")) {
        VORN_TRY_VOID(required(p, "px"));
    }
    if (name == "trading_bot_grid_close_position") {
        auto close = get(p, "mktClose");
        // Only these two spellings count as false; any other text leaves sz and px optional.
        if (close == std::optional<std::string_view>("false") || close == std::optional<std::string_view>("False")) {
            VORN_TRY_VOID(required(p, "sz"));
            VORN_TRY_VOID(required(p, "px"));
        }
    }
    if (auto limit = get(p, "limit")) {
        // For example, limit=200 passes for get_candles_history (max 300) and fails for every
        // other operation (max 100), and 0 always fails.
        const std::uint64_t max = name == "get_candles_history" ? 300 : 100;
        auto v = exchange::parse_u64(*limit);
        if (!v || *v < 1 || *v > max) return bad("limit is outside the documented range");
    }
    VORN_TRY_VOID(endpoint_rules(name, p));
    VORN_TRY_VOID(enumeration(p, "convertMode", {"0", "1"}));
    // The three request-id names share the 32-character alphanumeric rule, each checked only when
    // given.
    for (auto id : {"reqId", "clQReqId", "clTReqId"}) {
        VORN_TRY_VOID(client_id(p, id, "client request ID must be alphanumeric and no longer than 32 characters"));
    }
    VORN_TRY_VOID(currency_list(p, "ccyList"));
    VORN_TRY_VOID(currency_list(p, "repayCcyList"));
    // These shared checks apply to any operation that passes these names, not only the operations
    // named above.
    for (auto id : {"begin", "end", "beginId", "endId"}) {
        if (auto v = get(p, id); v && !is_unsigned(*v)) return bad("timestamp and order IDs must be unsigned integers");
    }
    return {};
}

}  // namespace validation
}  // namespace vorn::exchanges::okx::schema_requests

namespace vorn::exchanges::okx::schema_requests::validation {

// ---- schema rows ----

namespace {

// True only when name is given with exactly this value; an absent value compares unequal.
bool is(const Params& p, std::string_view name, std::string_view value) {
    return get(p, name) == std::optional<std::string_view>(value);
}


// Accepts a null parent, so calls like member(member(&leg, "from"), "sz") chain without checks in
// between.
const json::Value* member(const json::Value* v, std::string_view key) {
    if (v == nullptr) return nullptr;
    const auto* o = v->if_object();
    return o ? o->find(key) : nullptr;
}

bool string_in(const json::Value* v, List values) {
    if (v == nullptr || !v->is_string()) return false;
    for (auto x : values) {
        if (v->as_string() == x) return true;
    }
    return false;
}

// Accepts a JSON string whose text parses as a finite double and rejects a member given as a JSON
// number.
bool finite_decimal_string(const json::Value* v) {
    if (v == nullptr || !v->is_string()) return false;
    auto d = exchange::parse_f64(v->as_string());
    return d && std::isfinite(*d);
}

// A missing or non-array list passes, and non-object elements are skipped. Only members present in
// an object must be finite decimal strings.
Status finite_members(const json::Object& request, std::string_view array_name, List members) {
    const auto* list = request.find(array_name);
    if (list == nullptr || !list->is_array()) return {};
    for (const auto& element : list->as_array()) {
        if (!element.is_object()) continue;
        for (auto m : members) {
            const auto* v = element.as_object().find(m);
            if (v != nullptr && !finite_decimal_string(v)) return bad("simulated amounts must be finite decimal strings");
        }
    }
    return {};
}

// side_check is true when creating an RFQ and false when executing a quote, where the legs' side
// is not checked.
Status rfq_legs(const json::Object& request, bool side_check) {
    const auto* legs = request.find("legs");
    if (legs == nullptr || !legs->is_array()) return {};
    const auto& items = legs->as_array();
    if (items.empty() || items.size() > 15) return bad("RFQ legs must contain 1..15 entries");
    std::size_t with_limit = 0;
    for (const auto& leg : items) {
        const auto* sz = member(&leg, "sz");
        if (sz == nullptr || !sz->is_string() || !decimal::is_positive_plain_decimal(sz->as_string())) {
            return bad("RFQ leg size must be positive");
        }
        if (side_check && !string_in(member(&leg, "side"), {"buy", "sell"})) return bad("invalid RFQ leg side");
        // Counting legs with lmtPx enforces all-or-none: with three legs, counts of 0 and 3 pass
        // and counts of 1 or 2 fail.
        if (member(&leg, "lmtPx") != nullptr) ++with_limit;
    }
    if (with_limit != 0 && with_limit != items.size()) return bad("lmtPx must be supplied for every RFQ leg or none");
    return {};
}

Status position_legs(const json::Object& request) {
    const auto* legs = request.find("legs");
    // Unlike rfq_legs, a missing legs array is an error here.
    if (legs == nullptr || !legs->is_array()) return bad("legs must be an array");
    if (legs->as_array().empty()) return bad("legs must not be empty");
    for (const auto& leg : legs->as_array()) {
        const auto* from = member(&leg, "from");
        const auto* sz = member(from, "sz");
        // A missing from object makes both lookups null, so the leg fails this check.
        if (!string_in(member(from, "side"), {"buy", "sell"}) || sz == nullptr || !sz->is_string() ||
            !decimal::is_positive_plain_decimal(sz->as_string())) {
            return bad("invalid source position side or size");
        }
        const auto* to = member(&leg, "to");
        // tdMode is optional, but when present it must be cross or isolated.
        if (const auto* mode = member(to, "tdMode"); mode != nullptr && !string_in(mode, {"cross", "isolated"})) {
            return bad("invalid destination margin mode");
        }
    }
    return {};
}

Status demo_adjustments(const Params& p, const json::Object& request) {
    const auto* list = request.find("adjustments");
    if (list == nullptr || !list->is_array()) return bad("adjustments must be an array");
    if (list->as_array().empty()) return bad("adjustments must not be empty");
    const bool reduce = is(p, "type", "reduce");
    std::vector<std::string> seen;
    for (const auto& item : list->as_array()) {
        const auto* ccy = member(&item, "ccy");
        // Per-currency caps for increase requests; a currency outside this table leaves cap at -1
        // and is rejected.
        static constexpr std::pair<std::string_view, double> caps[] = {
            {"BTC", 1.0}, {"ETH", 1.0}, {"OKB", 100.0}, {"USDT", 5000.0}};
        double cap = -1;
        if (ccy != nullptr && ccy->is_string()) {
            for (const auto& [name, limit] : caps) {
                if (ccy->as_string() == name) cap = limit;
            }
        }
        if (cap < 0) return bad("unsupported demo currency");
        // ccy is a string here because its cap was found, and a currency repeated in the list
        // fails.
        if (std::find(seen.begin(), seen.end(), ccy->as_string()) != seen.end()) {
            return bad("invalid or duplicate demo adjustment");
        }
        seen.push_back(ccy->as_string());
        const auto* amt = member(&item, "amt");
        std::optional<double> v;
        if (amt != nullptr && amt->is_string()) {
            if (auto d = exchange::parse_f64(amt->as_string())) v = *d;
        }
        // The amount must be a finite, nonnegative number. The cap applies only when type is not
        // reduce, so USDT 6000 fails on increase and passes on reduce.
        if (!v || !std::isfinite(*v) || *v < 0 || (!reduce && *v > cap)) {
            return bad("invalid or duplicate demo adjustment");
        }
    }
    return {};
}

Status api_key_fields(const Params& p) {
    if (auto perm = get(p, "perm")) {
        std::size_t start = 0;
        while (true) {
            auto comma = perm->find(',', start);
            auto item = perm->substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            // Each comma-separated piece must be exactly read_only or trade, so an empty piece, as
            // from a trailing comma, fails.
            if (item != "read_only" && item != "trade") return bad("invalid API key permission");
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    }
    // ip may list up to 20 entries, none of them blank.
    if (auto ip = get(p, "ip")) return list_limit(*ip, 20);
    return {};
}

Status market_data_history(const Params& p) {
    VORN_TRY_VOID(enumeration(p, "module", {"1", "2", "3", "4", "5", "11"}));
    VORN_TRY_VOID(enumeration(p, "dateAggrType", {"daily", "monthly"}));
    // instType SPOT uses instIdList and every other instType uses instFamilyList; whichever list
    // applies is required.
    const std::string_view list_name = is(p, "instType", "SPOT") ? "instIdList" : "instFamilyList";
    auto list = get(p, list_name);
    if (!list) return fail(exchange::missing_parameter(list_name));
    VORN_TRY_VOID(list_limit(*list, 10));
    // The literal ANY is allowed only with daily aggregation and never for modules 4 and 5.
    if (*list == "ANY" && (!is(p, "dateAggrType", "daily") || is(p, "module", "4") || is(p, "module", "5"))) {
        return bad("ANY is not supported for this module or date aggregation");
    }
    // Daily data for module 3 requires instFamilyList to be exactly ANY.
    if (is(p, "module", "3") && is(p, "dateAggrType", "daily") && !is(p, "instFamilyList", "ANY")) {
        return bad("daily funding history requires instFamilyList=ANY");
    }
    return {};
}

Status endpoint_rules(std::string_view name, const Params& p, const json::Object& request) {
    if (name == "get_books_rpi") {
        if (auto sz = get(p, "sz")) {
            auto v = exchange::parse_u64(*sz);
            if (!v || *v < 1 || *v > 400) return bad("RPI depth must be 1..400");
        }
        return {};
    }
    if (name == "rfq_cancel_rfq") return any(p, {"rfqId", "clRfqId"});
    if (name == "rfq_cancel_batch_rfqs") {
        VORN_TRY_VOID(any(p, {"rfqIds", "clRfqIds"}));
        for (auto key : {"rfqIds", "clRfqIds"}) {
            // Reads the typed request, so an empty list is caught only when the schema types the
            // parameter as an array and it parsed as one.
            const auto* v = request.find(key);
            if (v != nullptr && v->is_array() && v->as_array().empty()) return bad("RFQ ID list must not be empty");
        }
        return {};
    }
    if (name == "rfq_create_rfq") {
        VORN_TRY_VOID(rfq_legs(request, true));
        const auto* cps = request.find("counterparties");
        // counterparties is looked up in the typed request and must be a nonempty array.
        if (cps == nullptr || !cps->is_array() || cps->as_array().empty()) return bad("counterparties must not be empty");
        return {};
    }
    if (name == "rfq_execute_quote") return rfq_legs(request, false);
    if (name == "move_positions") {
        // Two absent accounts compare equal and fail as well.
        if (get(p, "fromAcct") == get(p, "toAcct")) return bad("source and destination accounts must differ");
        return position_legs(request);
    }
    if (name == "get_market_data_history") return market_data_history(p);
    if (name == "get_position_margin_graph") return enumeration(p, "type", {"mmr"});
    if (name == "create_sub_account") return enumeration(p, "type", {"1"});
    if (name == "get_insurance_fund") {
        VORN_TRY_VOID(enumeration(p, "instType", {"MARGIN", "SWAP", "FUTURES", "OPTION"}));
        VORN_TRY_VOID(enumeration(p, "type", {"liquidation_balance_deposit", "bankruptcy_loss"}));
        // Every instType except MARGIN, including an absent one, needs instFamily.
        if (!is(p, "instType", "MARGIN") && !has(p, "instFamily")) return fail(exchange::missing_parameter("instFamily"));
        return {};
    }
    if (name == "adjust_demo_balance") {
        VORN_TRY_VOID(enumeration(p, "type", {"increase", "reduce"}));
        return demo_adjustments(p, request);
    }
    if (name == "set_sub_account_transfer_out") {
        auto sub = get(p, "subAcct");
        if (!sub) return fail(exchange::missing_parameter("subAcct"));
        // subAcct is required and may list up to 20 comma-separated names.
        return list_limit(*sub, 20);
    }
    if (name == "create_sub_account_api_key" || name == "modify_sub_account_api_key") return api_key_fields(p);
    return {};
}

Status time_range(std::string_view name, const Params& p, std::string_view begin_name, std::string_view end_name) {
    auto begin = get(p, begin_name), end = get(p, end_name);
    // The range is checked only when both ends are given, so a lone begin or end passes here.
    if (!begin || !end) return {};
    auto b = exchange::parse_u64(*begin);
    if (!b) return bad("invalid begin timestamp");
    auto e = exchange::parse_u64(*end);
    if (!e) return bad("invalid end timestamp");
    if (*e < *b) return bad("begin must not exceed end");
    // For daily market-data history the span may not exceed 864000000, ten days in milliseconds;
    // begin 0 with end 864000001 fails.
    if (name == "get_market_data_history" && is(p, "dateAggrType", "daily") && *e - *b > 864000000) {
        return bad("daily historical data range exceeds 10 days");
    }
    return {};
}

Status client_ids(const Params& p) {
    for (auto id : {"clientId", "clRfqId"}) {
        auto v = get(p, id);
        if (!v) continue;
        // Applies the same rule as client_id to clientId and clRfqId.
        bool ok = v->size() <= 32;
        for (char c : *v) ok = ok && ascii_alnum(c);
        if (!ok) return bad("client IDs must contain 1..32 ASCII alphanumeric characters");
    }
    return {};
}

}  // namespace

Status validate_additional(std::string_view name, const Params& p, const json::Value& schema) {
    // A default null value, used as the fragment for parameters the schema does not declare.
    static const json::Value null_fragment;
    json::Object request;
    // A schema without properties leaves every fragment null.
    const json::Value* properties = schema.get("properties");
    for (const auto& [key, value] : p) {
        const json::Value* fragment = properties ? properties->get(key) : nullptr;
        const json::Value* type = fragment ? fragment->get("type") : nullptr;
        json::Value typed;
        // Only these four types are parsed from JSON text; any other type, or none, keeps the raw
        // text as a JSON string. So "5" becomes the number 5 for an integer property and stays
        // text for a string property.
        if (type != nullptr && type->is_string() &&
            (type->as_string() == "array" || type->as_string() == "object" || type->as_string() == "boolean" ||
             type->as_string() == "integer")) {
            auto parsed = json::parse_raw(value);
            if (!parsed) return bad("invalid JSON parameter");
            typed = std::move(*parsed);
        } else {
            typed = json::Value(value);
        }
        // Each parameter is validated against its own fragment before it is added, so the first
        // one that fails stops the loop.
        VORN_TRY_VOID(schema::validate_with(typed, fragment ? *fragment : null_fragment, "request", true, true));
        // The later array and leg rules read this typed object, so they see parsed values rather
        // than raw text.
        request.insert_or_assign(key, std::move(typed));
    }
    VORN_TRY_VOID(positive(p, "lever"));
    VORN_TRY_VOID(enumeration(p, "acctLv", {"3", "4"}));
    VORN_TRY_VOID(enumeration(p, "greeksType", {"BS", "PA", "CASH"}));
    if (auto idx = get(p, "idxVol")) {
        auto v = exchange::parse_f64(*idx);
        // Checks the range, then the step: 0.25 scales to 25 and passes, while 0.255 scales to
        // 25.5 and fails. The 1e-9 tolerance absorbs float error such as 0.29 * 100 coming out
        // just below 29.
        bool ok = v && std::isfinite(*v) && *v >= -0.99 && *v <= 1.0;
        if (ok) {
            const double scaled = *v * 100.0;
            ok = std::fabs(scaled - std::round(scaled)) < 1e-9;
        }
        if (!ok) return bad("idxVol must be -0.99..1 in 0.01 steps");
    }
    // Simulated positions and assets are checked element by element only when the typed request
    // holds those arrays.
    VORN_TRY_VOID(finite_members(request, "simPos", {"pos", "avgPx", "lever"}));
    VORN_TRY_VOID(finite_members(request, "simAsset", {"amt"}));
    VORN_TRY_VOID(endpoint_rules(name, p, request));
    VORN_TRY_VOID(time_range(name, p, "begin", "end"));
    VORN_TRY_VOID(time_range(name, p, "beginTs", "endTs"));
    // Client ids are checked last, after the endpoint rules and both time ranges.
    return client_ids(p);
}

}  // namespace vorn::exchanges::okx::schema_requests::validation
