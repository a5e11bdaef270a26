/*
 * Checks Bybit request parameters against a table row before a call is made. validate runs ten
 * stages in a fixed order: JSON-valued parameters, pagination, endpoint checks, common settings,
 * more endpoint checks, category, limit, time window, and final endpoint checks. Endpoint checks
 * are selected by the row's name, and the first failure ends the check. The category, limit and
 * time-window stages read their bounds from the row's field choices and its source JSON.
 * validate_collateral is shared by the single and batch collateral checks.
 * field_schemas::validate_conditions separately checks field combinations in an already built JSON
 * body, chosen by request path.
 */
#include "exchanges/bybit/rules.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/bybit/params.hpp"

namespace vorn::exchanges::bybit::schema_requests {

using exchange::table::Row;

namespace {

// Every reason in this namespace is wrapped with Bybit's parameter texts, so all failures share
// one format.
VornError rule(std::string_view text) { return exchange::invalid(kParamTexts, text); }

bool unsigned_text(std::string_view s) noexcept { return exchange::parse_u64(s).has_value(); }

// Only the exact texts "0" and "1"; " 1" or "01" fail.
bool binary(std::string_view s) noexcept { return s == "0" || s == "1"; }

// The code points of UTF-8 text; invalid bytes read as themselves.
std::vector<char32_t> code_points(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The length comes from the UTF-8 lead byte. Two-byte "é" is 0xC3 0xA9: len 2 and cp =
        // 0x03, then (0x03 << 6) | 0x29 gives 0xE9.
        const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        // A sequence cut off at the end of the text keeps the bits read so far. i then steps past
        // the end and the loop stops. Continuation bytes are not checked for their 10xxxxxx form.
        for (std::size_t k = 1; k < len && i + k < s.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Lower-case letters of the Latin, Greek and Cyrillic blocks: the letters a
// coin or symbol name could carry.
bool lowercase_letter(char32_t c) noexcept {
    if (c >= 'a' && c <= 'z') return true;
    if (c == 0xB5 || (c >= 0xDF && c <= 0xFF && c != 0xF7)) return true;
    if (c >= 0x100 && c <= 0x137) return c % 2 == 1;
    if (c >= 0x139 && c <= 0x148) return c % 2 == 0;
    if (c == 0x149 || c == 0x17F) return true;
    if (c >= 0x14A && c <= 0x177) return c % 2 == 1;
    if (c >= 0x179 && c <= 0x17E) return c % 2 == 0;
    if (c >= 0x3AC && c <= 0x3CE) return true;
    if (c >= 0x430 && c <= 0x45F) return true;
    return false;
}

// Non-empty and equal to its own upper-case form.
bool uppercase_text(std::string_view s) {
    // Only the letters lowercase_letter recognises count as lower case. Digits and punctuation
    // pass, so "1000PEPE" and "BTC-1" are accepted.
    if (s.empty()) return false;
    for (char32_t c : code_points(s)) {
        if (lowercase_letter(c)) return false;
    }
    return true;
}

bool one_of(std::string_view v, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

const json::Value* member(const json::Value& object, std::string_view key) { return object.get(key); }

bool string_member(const json::Value& object, std::string_view key, std::initializer_list<std::string_view> list) {
    const json::Value* v = member(object, key);
    return v && v->is_string() && one_of(v->as_string(), list);
}

Status deposit_questionnaire(const BybitParams& p) {
    VORN_TRY(text, p.required("questionnaire"));
    auto parsed = json::parse_raw(text);
    // The size limit is 16384 bytes of raw text. Text that is not valid JSON, or is JSON that is
    // not an object, fails with the same reason.
    if (text.size() > 16384 || !parsed || !parsed->is_object()) {
        return fail(rule("questionnaire must be a JSON object string of at most 16384 bytes"));
    }
    return {};
}

Status rate_limits(const BybitParams& p) {
    VORN_TRY(list, p.json_required("list"));
    if (!list.is_array() || list.as_array().empty()) return fail(rule("list must be a nonempty array"));
    for (const auto& entry : list.as_array()) {
        // An entry must have exactly three members. Since bizType, uids and rate must all be
        // found, no other member can be present.
        bool ok = entry.is_object() && entry.as_object().size() == 3 && string_member(entry, "bizType", {"SPOT", "OPTIONS", "DERIVATIVES"});
        const json::Value* uids = ok ? member(entry, "uids") : nullptr;
        ok = ok && uids && uids->is_string() && !uids->as_string().empty();
        if (ok) {
            std::string_view rest = uids->as_string();
            // uids is a comma-separated list in which every piece must read as an unsigned
            // integer.
            while (ok) {
                const auto comma = rest.find(',');
                ok = unsigned_text(rest.substr(0, comma));
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        }
        const json::Value* rate = ok ? member(entry, "rate") : nullptr;
        // rate must be a JSON number that reads as a u64 of at least 1. A missing rate, or any
        // earlier failure, gives one shared reason.
        const auto n = rate && rate->is_number() ? rate->as_u64() : std::nullopt;
        if (!ok || !n || *n < 1) return fail(rule("rate limit entries require UIDs, bizType and a positive integer rate"));
    }
    return {};
}

// Runs for every endpoint. page and index must be at least 1, and size and pageSize must be from 1
// to 100; absent names are skipped.
Status pagination(const BybitParams& p) {
    for (std::string_view name : {"page", "index", "size", "pageSize"}) {
        auto text = p.get(name);
        if (!text) continue;
        auto n = exchange::parse_u64(*text);
        const bool sized = name == "size" || name == "pageSize";
        if (!n || *n < 1 || (sized && *n > 100)) return fail(rule("invalid pagination value"));
    }
    return {};
}

Status small_balance(std::string_view name, const BybitParams& p) {
    VORN_TRY(account, p.required("accountType"));
    // Both small-balance endpoints require the account type. Only the quote request goes on to
    // check the coins.
    if (account != "eb_convert_uta") return fail(rule("small balance conversion requires eb_convert_uta"));
    if (name != "request_small_balance_quote") return {};
    VORN_TRY(to, p.required("toCoin"));
    if (!one_of(to, {"MNT", "USDT", "USDC"})) return fail(rule("toCoin must be MNT, USDT or USDC"));
    VORN_TRY(coins, p.json_required("fromCoinList"));
    // From 1 to 20 source coins are allowed. Each must be an upper-case string that appears once
    // and differs from toCoin; "USDT" as both source and target fails.
    if (!coins.is_array() || coins.as_array().empty() || coins.as_array().size() > 20) {
        return fail(rule("fromCoinList requires 1..20 coins"));
    }
    std::set<std::string> seen;
    for (const auto& coin : coins.as_array()) {
        if (!coin.is_string() || !uppercase_text(coin.as_string())) return fail(rule("coins must be uppercase strings"));
        if (!seen.insert(coin.as_string()).second || coin.as_string() == to) {
            return fail(rule("duplicate source coin or source equals target"));
        }
    }
    return {};
}

Status common_settings(const BybitParams& p) {
    if (auto text = p.get("permissions")) {
        auto parsed = json::parse_raw(*text);
        if (!parsed || !parsed->is_object()) return fail(rule("permissions must be an object"));
        const json::Object& object = parsed->as_object();
        // Each permission value must be an array of non-empty strings. An empty array passes,
        // since all_of over no elements is true.
        if (object.empty()) return fail(rule("permissions must be a nonempty object"));
        for (std::size_t i = 0; i < object.size(); ++i) {
            const json::Array* values = object.value(i).if_array();
            const bool ok = values && std::all_of(values->begin(), values->end(), [](const json::Value& v) {
                                return v.is_string() && !v.as_string().empty();
                            });
            if (!ok) return fail(rule("permission values must be string arrays"));
        }
    }
    // Each of these settings, when given, must be exactly "0" or "1".
    for (std::string_view name : {"readOnly", "frozen", "switch"}) {
        auto text = p.get(name);
        if (text && !binary(*text)) return fail(rule("invalid binary setting"));
    }
    return {};
}

Status sub_account(const BybitParams& p) {
    VORN_TRY(user, p.required("username"));
    bool letter = false, digit = false, other = false;
    // The username must be ASCII letters and digits only, 6 to 16 bytes, with at least one of
    // each: "abc123" passes, "abcdef" and "abc_12" fail.
    for (char c : user) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) letter = true;
        else if (c >= '0' && c <= '9') digit = true;
        else other = true;
    }
    if (user.size() < 6 || user.size() > 16 || other || !letter || !digit) {
        return fail(rule("username requires 6..16 letters and digits"));
    }
    VORN_TRY(member_type, p.required("memberType"));
    if (member_type != "1" && member_type != "6") return fail(rule("memberType must be 1 or 6"));
    // The optional password needs an upper-case letter, a lower-case letter and a digit, and must
    // be 8 to 30 bytes. Other characters are allowed.
    if (auto password = p.get("password")) {
        bool upper = false, lower = false, number = false;
        for (char c : *password) {
            upper = upper || (c >= 'A' && c <= 'Z');
            lower = lower || (c >= 'a' && c <= 'z');
            number = number || (c >= '0' && c <= '9');
        }
        if (password->size() < 8 || password->size() > 30 || !upper || !lower || !number) {
            return fail(rule("password requires 8..30 characters with upper/lowercase letters and digits"));
        }
    }
    return {};
}

// One day in milliseconds: 24 × 60 × 60 × 1000.
constexpr std::uint64_t kDay = 86'400'000;

// startTime and endTime, when both are given, in order and within the row's
// "time_window" ({"days", "text"}) when it has one.
Status time_window(const Row& row, const BybitParams& p) {
    auto start = p.get("startTime");
    auto end = p.get("endTime");
    if (!start || !end) return {};
    auto from = exchange::parse_u64(*start);
    if (!from) return fail(rule("invalid startTime"));
    auto to = exchange::parse_u64(*end);
    if (!to) return fail(rule("invalid endTime"));
    if (*to < *from) return fail(rule("invalid history time range"));
    const json::Value* window = row.source ? row.source->get("time_window") : nullptr;
    if (window == nullptr) return {};
    const json::Value* days = window->get("days");
    const json::Value* text = window->get("text");
    // A window without "days" allows a span of 0, so only equal start and end pass. With days 7
    // the cap is 604,800,000 ms. The failure text comes from the row's "text".
    if (*to - *from > (days ? days->as_u64().value_or(0) : 0) * kDay) {
        return fail(rule(text && text->is_string() ? std::string_view(text->as_string()) : std::string_view()));
    }
    return {};
}

Status move_positions(const BybitParams& p) {
    VORN_TRY(from, p.required("fromUid"));
    VORN_TRY(to, p.required("toUid"));
    // The two UIDs are compared as exact texts.
    if (from == to) return fail(rule("fromUid and toUid must differ"));
    VORN_TRY(list, p.json_required("list"));
    if (!list.is_array() || list.as_array().empty() || list.as_array().size() > 25) {
        return fail(rule("move positions requires 1..25 legs"));
    }
    for (const auto& leg : list.as_array()) {
        // Exactly five members per leg. Together with the checks below, a leg holds only category,
        // symbol, price, side and qty.
        if (!leg.is_object() || leg.as_object().size() != 5) {
            return fail(rule("each leg requires category, symbol, price, side and qty"));
        }
        if (!string_member(leg, "category", {"spot", "linear", "option", "inverse"}) ||
            !string_member(leg, "side", {"Buy", "Sell"})) {
            return fail(rule("invalid move leg category or side"));
        }
        const json::Value* symbol = member(leg, "symbol");
        if (!symbol || !symbol->is_string() || !uppercase_text(symbol->as_string())) {
            return fail(rule("move leg symbol must be uppercase"));
        }
        for (std::string_view key : {"price", "qty"}) {
            const json::Value* v = member(leg, key);
            if (!v || !v->is_string() || !decimal::is_positive_plain_decimal(v->as_string())) {
                return fail(rule("move leg price and qty must be positive decimal strings"));
            }
        }
    }
    return {};
}

Status funding_history(const BybitParams& p) {
    auto from_text = p.get("createTimeFrom");
    auto to_text = p.get("createTimeTo");
    // Both ends or neither must be given. These are seconds, not milliseconds: 604,800 is seven
    // days.
    if (from_text.has_value() != to_text.has_value()) {
        return fail(rule("createTimeFrom and createTimeTo must be provided together"));
    }
    if (!from_text) return {};
    auto from = exchange::parse_u64(*from_text);
    if (!from) return fail(rule("invalid createTimeFrom seconds"));
    auto to = exchange::parse_u64(*to_text);
    if (!to) return fail(rule("invalid createTimeTo seconds"));
    // An end before the start fails with the same seven-day reason.
    if (*to < *from || *to - *from > 604'800) return fail(rule("funding history range must not exceed seven days"));
    return {};
}

Status batch_collateral(const BybitParams& p) {
    VORN_TRY(request, p.json_required("request"));
    if (!request.is_array() || request.as_array().empty()) return fail(rule("request must be a nonempty array"));
    std::set<std::string> seen;
    for (const auto& entry : request.as_array()) {
        // Each entry must have exactly two members, coin and collateralSwitch, both strings.
        if (!entry.is_object() || entry.as_object().size() != 2) {
            return fail(rule("each request requires coin and collateralSwitch"));
        }
        const json::Value* coin = member(entry, "coin");
        if (!coin || !coin->is_string()) return fail(rule("coin is required"));
        const json::Value* sw = member(entry, "collateralSwitch");
        if (!sw || !sw->is_string()) return fail(rule("collateralSwitch is required"));
        // Each coin is validated before the duplicate check, so an invalid repeated coin reports
        // the validation reason.
        VORN_TRY_VOID(validate_collateral(coin->as_string(), sw->as_string()));
        if (!seen.insert(coin->as_string()).second) return fail(rule("duplicate collateral coin"));
    }
    return {};
}

Status convert_quote(const BybitParams& p) {
    VORN_TRY(request_coin, p.required("requestCoin"));
    VORN_TRY(from, p.required("fromCoin"));
    VORN_TRY(to, p.required("toCoin"));
    // requestCoin must equal fromCoin, and toCoin must differ from fromCoin; both compared byte
    // for byte.
    if (request_coin != from || to == from) return fail(rule("requestCoin must equal fromCoin, and toCoin must differ"));
    VORN_TRY(amount, p.required("requestAmount"));
    if (!decimal::is_positive_plain_decimal(amount)) return fail(rule("requestAmount must be positive"));
    for (std::string_view name : {"fromCoinType", "toCoinType"}) {
        auto type = p.get(name);
        if (type && *type != "crypto") return fail(rule("coin type must be crypto"));
    }
    // The 36-character limit counts bytes.
    if (auto id = p.get("requestId"); id && id->size() > 36) return fail(rule("requestId must not exceed 36 characters"));
    return {};
}

}  // namespace

// USDT and USDC are always rejected, as is any coin with a recognised lower-case letter. The
// switch must be exactly "ON" or "OFF", in upper case.
Status validate_collateral(std::string_view coin, std::string_view collateral_switch) {
    if (!uppercase_text(coin) || coin == "USDT" || coin == "USDC" ||
        (collateral_switch != "ON" && collateral_switch != "OFF")) {
        return fail(rule("collateral coin must be uppercase and configurable; switch must be ON/OFF"));
    }
    return {};
}

// Stages run in the numbered order below, so when several rules fail, the error reported belongs
// to the earliest stage.
Status validate(const Row& row, const Params& params) {
    const std::string_view name = row.name;
    const BybitParams p(params);
    // 1-2: JSON-valued parameters checked before anything else.
    if (name == "submit_deposit_information") VORN_TRY_VOID(deposit_questionnaire(p));
    if (name == "set_api_rate_limits") VORN_TRY_VOID(rate_limits(p));
    // 3: pagination, every endpoint.
    VORN_TRY_VOID(pagination(p));
    // 4: endpoint checks before the common settings.
    if (name == "get_fee_group_info") {
        VORN_TRY(type, p.required("productType"));
        if (type != "contract") return fail(rule("productType must be contract"));
    }
    if (name == "get_option_base_coins") {
        if (auto types = p.get("underlyingType")) {
            std::string_view rest = *types;
            while (true) {
                const auto comma = rest.find(',');
                const auto piece = rest.substr(0, comma);
                // Every comma-separated piece must be a single digit from 0 to 4: "1,3" passes,
                // while "1,,3" and "12" fail.
                if (piece.size() != 1 || piece[0] < '0' || piece[0] > '4') return fail(rule("invalid underlyingType"));
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        }
    }
    if (name == "get_small_balance_coins" || name == "request_small_balance_quote") VORN_TRY_VOID(small_balance(name, p));
    // 5: common settings.
    VORN_TRY_VOID(common_settings(p));
    // 6: endpoint checks after the common settings.
    if (name == "create_sub_account") VORN_TRY_VOID(sub_account(p));
    if (name == "sign_trading_agreement") {
        auto agree = p.get("agree");
        auto category = p.get("categoryV2");
        // An absent agree compares unequal to "true", so the agreement fails unless agree is
        // exactly "true" and categoryV2 is "1" or "2".
        if (agree != "true" || !category || (*category != "1" && *category != "2")) {
            return fail(rule("agreement requires agree=true and categoryV2=1 or 2"));
        }
    }
    if (name == "get_pre_upgrade_order_history") {
        if (p.has("startTime") != p.has("endTime")) return fail(rule("startTime and endTime must be supplied together"));
        if (p.get("category") == "spot" && p.has("orderStatus")) {
            return fail(rule("orderStatus is not supported for pre-upgrade spot history"));
        }
    }
    // 7: category. The field's choices were checked with the row's; a row
    // whose own rules come first lists its categories here.
    if (auto category = p.get("category")) {
        // When the row's category field has its own choices, they were checked elsewhere and this
        // stage adds nothing. Otherwise the row's "categories" list decides, and a row without one
        // rejects any category.
        const auto* field = row.field("category");
        if (!field || field->choices.empty()) {
            const auto allowed = row.texts("categories");
            if (allowed.empty()) return fail(rule("category is not supported for this endpoint"));
            if (std::find(allowed.begin(), allowed.end(), *category) == allowed.end()) {
                return fail(rule("unsupported category"));
            }
        }
    }
    // 8: limit, up to the row's "limit_max".
    if (auto limit = p.get("limit")) {
        // A row without "limit_max" rejects any limit. A limit_max that does not read as u64
        // becomes 0, so every limit then fails.
        const json::Value* max = row.source ? row.source->get("limit_max") : nullptr;
        if (!max) return fail(rule("limit is not supported for this endpoint"));
        auto n = exchange::parse_u64(*limit);
        if (!n || *n < 1 || *n > max->as_u64().value_or(0)) return fail(rule("limit is outside the documented range"));
    }
    // 9: time window.
    VORN_TRY_VOID(time_window(row, p));
    // 10: endpoint checks made last.
    if (name == "set_delta_mode") {
        auto delta = p.get("deltaEnable");
        if (!delta || !binary(*delta)) return fail(rule("deltaEnable must be 0 or 1"));
    }
    if (name == "move_positions") VORN_TRY_VOID(move_positions(p));
    if (name == "set_spot_hedging") {
        // An absent setHedgingMode also fails, since an empty optional compares unequal to both
        // texts.
        auto mode = p.get("setHedgingMode");
        if (mode != "ON" && mode != "OFF") return fail(rule("setHedgingMode must be ON or OFF"));
    }
    if (name == "get_move_position_history") {
        auto status = p.get("status");
        if (status && !one_of(*status, {"Filled", "Rejected", "Processing"})) return fail(rule("invalid move position status"));
    }
    if (name == "get_funding_account_history") VORN_TRY_VOID(funding_history(p));
    if (name == "set_collateral_coin") {
        VORN_TRY(coin, p.required("coin"));
        VORN_TRY(sw, p.required("collateralSwitch"));
        VORN_TRY_VOID(validate_collateral(coin, sw));
    }
    if (name == "batch_set_collateral_coins") VORN_TRY_VOID(batch_collateral(p));
    if (name == "request_convert_quote") VORN_TRY_VOID(convert_quote(p));
    return {};
}

}  // namespace vorn::exchanges::bybit::schema_requests

namespace vorn::exchanges::bybit::schema_requests::field_schemas {

namespace {

VornError reason(std::string_view text) { return exchange::invalid(kParamTexts, text); }
VornError required(std::string_view name) { return reason(fill("{} is required", name)); }

bool is_text(const json::Value& body, std::string_view key, std::string_view value) {
    const json::Value* v = body.get(key);
    return v && v->is_string() && v->as_string() == value;
}

}  // namespace

// Checks field combinations that depend on other fields in a built body. Paths other than these
// two always pass.
Status validate_conditions(std::string_view path, const json::Value& body) {
    const auto has = [&](std::string_view key) { return body.get(key) != nullptr; };
    if (path == "/v5/asset/withdraw/create") {
        const json::Value* force = body.get("forceChain");
        // A numeric forceChain of 2 is the only case that waives chain. amount is required as a
        // positive plain decimal string in every case.
        const bool forced = force && force->is_number() && force->as_i64() == 2;
        if (!forced && !has("chain")) return fail(required("chain"));
        const json::Value* amount = body.get("amount");
        if (!amount || !amount->is_string() || !decimal::is_positive_plain_decimal(amount->as_string())) {
            return fail(reason("amount requires a positive plain decimal string"));
        }
        return {};
    }
    if (path == "/v5/rwa/stocks/order") {
        // A MARKET order counts as a buy unless side is exactly "SELL", so an absent side counts
        // as a buy.
        const bool market_buy = is_text(body, "type", "MARKET") && !is_text(body, "side", "SELL");
        if (has("qty") && has("notional")) return fail(reason("qty and notional are mutually exclusive"));
        // Except for a market buy, qty is required and notional is refused. A market buy needs one
        // of the two; setting both fails in every case.
        if (!market_buy) {
            if (!has("qty")) return fail(required("qty"));
            if (has("notional")) return fail(reason("notional requires a market buy"));
        } else if (!has("qty") && !has("notional")) {
            return fail(required("notional"));
        }
        if ((is_text(body, "type", "LIMIT") || is_text(body, "type", "STOP_LIMIT")) && !has("limitPrice")) {
            return fail(required("limitPrice"));
        }
        if ((is_text(body, "type", "STOP") || is_text(body, "type", "STOP_LIMIT")) && !has("stopPrice")) {
            return fail(required("stopPrice"));
        }
        // A 24H session needs type LIMIT, so a STOP_LIMIT order is refused as well.
        if (is_text(body, "tradingSession", "24H") && !is_text(body, "type", "LIMIT")) {
            return fail(reason("24H trading requires a limit order"));
        }
        if (is_text(body, "side", "SELL") && is_text(body, "timeInForce", "IOC")) {
            return fail(reason("SELL does not support IOC"));
        }
    }
    return {};
}

}  // namespace vorn::exchanges::bybit::schema_requests::field_schemas
