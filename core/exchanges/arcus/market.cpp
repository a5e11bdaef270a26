// The fixed GET routes of the public dispatch, checked by their
// per-operation query rules.

#include <algorithm>
#include <vector>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/arcus/client.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::arcus {

namespace {

constexpr Operation kPublic[] = {
    {.name = "health", .path = "/health"},
    {.name = "get_service_info", .path = "/"},
    {.name = "get_time", .path = "/v1/time"},
    {.name = "get_markets", .path = "/v1/markets"},
    {.name = "get_bbo", .path = "/v1/bbo", .path_param = "market"},
    {.name = "get_l2_orderbook", .path = "/v1/l2OrderBook", .path_param = "market"},
    {.name = "get_trades", .path = "/v1/trades"},
    {.name = "get_trade", .path = "/v1/trade", .path_param = "trade_id"},
    {.name = "get_candles", .path = "/v1/candles"},
    {.name = "get_live_prices", .path = "/v1/prices"},
    {.name = "get_mid_prices", .path = "/v1/mids"},
    {.name = "get_funding_rates", .path = "/v1/fundingRates"},
    {.name = "get_fee_tiers", .path = "/v1/feetiers"},
    {.name = "get_commission_rates", .path = "/v1/commissionrates"},
    {.name = "get_leaderboard", .path = "/v1/leaderboard"},
    {.name = "get_compliance", .path = "/v1/compliance"},
    {.name = "get_spot_assets", .path = "/v1/spotAssets"},
    {.name = "get_account", .path = "/v1/account"},
    {.name = "get_account_stats", .path = "/v1/account/stats"},
    {.name = "get_positions", .path = "/v1/positions"},
    {.name = "get_leverages", .path = "/v1/leverages"},
    {.name = "get_open_orders", .path = "/v1/openOrders"},
    {.name = "get_order_status", .path = "/v1/order", .path_param = "order_id"},
    {.name = "get_order_history", .path = "/v1/orders"},
    {.name = "get_fills", .path = "/v1/fills"},
    {.name = "get_fill", .path = "/v1/fill", .path_param = "trade_id"},
    {.name = "get_funding", .path = "/v1/funding"},
    {.name = "get_interest", .path = "/v1/interest"},
    {.name = "get_rate_limit", .path = "/v1/rateLimit"},
    {.name = "get_transfer_updates", .path = "/v1/accountTransferUpdates"},
    {.name = "get_portfolio_history", .path = "/v1/portfolio"},
    {.name = "get_spot_fills", .path = "/v1/spotFills"},
    {.name = "get_spot_positions", .path = "/v1/spotPositions"},
};

// Lower bound of every from/to rule, 10^14, so a value with fewer than 15 digits fails as outside
// the documented range.
constexpr std::uint64_t kFromMin = 100000000000000ull;
// The largest signed 64-bit value, so an unsigned value above it also fails as out of range.
constexpr std::uint64_t kFromMax = 9223372036854775807ull;

// One field's check inside validate. The helpers below fill it positionally, so the member order
// must stay as it is. min and max are read only when is_unsigned is set, and an empty allowed list
// means any non-blank value is taken.
struct Rule {
    std::string_view field;
    bool required = false;
    bool is_unsigned = false;
    std::uint64_t min = 0;
    std::uint64_t max = 0;
    std::vector<std::string_view> allowed{};
    // When set, the value is split at commas and every piece must be in allowed.
    bool comma_list = false;
};

// The value only has to be non-blank, and the field may be left out.
Rule opt(std::string_view f) { return Rule{f}; }
// Like opt, but validate also fails when the field is absent.
Rule req(std::string_view f) { return Rule{f, true}; }
// Inclusive bounds: uns("limit", 1, 1000) accepts 1 and 1000 but rejects 0 and 1001, and a value
// parse_u64 rejects fails before the range is checked.
Rule uns(std::string_view f, std::uint64_t lo, std::uint64_t hi, bool required = false) {
    return Rule{f, required, true, lo, hi};
}
Rule from_rule(std::string_view f, bool required = false) { return uns(f, kFromMin, kFromMax, required); }
// Exact match, except that allowed_value ignores case for side and status.
Rule one_of(std::string_view f, std::vector<std::string_view> values, bool required = false) {
    return Rule{f, required, false, 0, 0, std::move(values)};
}
// List fields are never required; a present value must name only allowed items.
Rule list_of(std::string_view f, std::vector<std::string_view> values) {
    return Rule{f, false, false, 0, 0, std::move(values), true};
}

// The rules of each operation, in checking order; nullptr for names without rules.
const std::vector<Rule>* rules_of(std::string_view name) {
    // Built once and never freed, so the returned pointers stay valid for the program's life. A
    // name listed with an empty vector, such as health, rejects any parameter. A name missing from
    // the table, such as get_markets or get_bbo, gets nullptr, and validate then accepts whatever
    // it is given.
    static const auto* table = new std::vector<std::pair<std::string_view, std::vector<Rule>>>{
        {"health", {}},
        {"get_time", {}},
        {"get_service_info", {}},
        {"get_fill", {req("trade_id"), req("address"), uns("accountIndex", 0, 9)}},
        {"get_trade", {req("trade_id"), req("market")}},
        {"get_trades", {req("market"), uns("limit", 1, 1000), from_rule("from"), from_rule("to")}},
        {"get_candles",
         {req("market"),
          one_of("timeframe", {"1m", "3m", "5m", "15m", "30m", "1h", "2h", "4h", "8h", "12h", "1d", "3d", "1w"}, true),
          from_rule("to", true), from_rule("from"), uns("countback", 1, 1500)}},
        {"get_funding",
         {req("address"), uns("accountIndex", 0, 9), opt("market"), from_rule("from"), from_rule("to"),
          uns("limit", 1, 1000)}},
        {"get_interest",
         {req("address"), uns("accountIndex", 0, 9), from_rule("from"), from_rule("to"), uns("limit", 1, 1000)}},
        {"get_spot_fills",
         {req("address"), uns("accountIndex", 0, 9), uns("limit", 1, 1000), from_rule("from"), from_rule("to")}},
        {"get_order_history",
         {req("address"), uns("accountIndex", 0, 9), opt("market"), one_of("side", {"BUY", "SELL"}),
          list_of("status", {"OPEN", "UNTRIGGERED", "FILLED", "CANCELED", "REJECTED", "LIQUIDATED", "ADL"}),
          uns("limit", 1, 1000), from_rule("from"), from_rule("to")}},
        {"get_funding_rates", {req("market"), from_rule("from"), from_rule("to"), uns("limit", 1, 1000)}},
        {"get_account_stats",
         {req("address"), list_of("include", {"feeTier", "volumes"}), list_of("windows", {"24h", "7d", "30d"})}},
        {"get_leaderboard",
         {one_of("window", {"all", "30d", "24h"}), one_of("sortBy", {"volume", "pnl", "fees"}), opt("address"),
          uns("limit", 1, 100)}},
        {"get_rate_limit", {req("address"), uns("accountIndex", 0, 9)}},
        {"get_spot_positions", {req("address"), uns("accountIndex", 0, 9)}},
        {"get_portfolio_history", {req("address"), uns("accountIndex", 0, 9)}},
        {"get_mid_prices", {opt("market")}},
        {"get_live_prices", {opt("market")}},
        {"get_compliance", {opt("address")}},
    };
    // Linear search in which the first match wins, so a name listed twice would only use its first
    // rules.
    for (const auto& [n, rules] : *table) {
        if (n == name) return &rules;
    }
    return nullptr;
}

// Only side and status ignore ASCII case: side=buy passes, but timeframe=1H fails because "1h" is
// matched exactly.
bool allowed_value(const Rule& rule, std::string_view value) {
    const bool fold = rule.field == "side" || rule.field == "status";
    return std::any_of(rule.allowed.begin(), rule.allowed.end(), [&](std::string_view a) {
        return fold ? text::ascii_iequals(value, a) : value == a;
    });
}

// Letters, digits and hyphen only, so a value cannot bring in '/', '?', '.' or '%' and change
// which path the request reaches.
bool path_text(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

}  // namespace

// The span views the static constexpr array, so it stays valid after the call.
std::span<const Operation> public_routes() { return kPublic; }

namespace query_validation {

// Folds the pairs into one map. public_request also runs this for names it has no entry for, so a
// duplicate there is reported before the unknown-name message.
Result<ParamMap> query(std::string_view name, const Params& pairs) {
    ParamMap map;
    for (const auto& [key, value] : pairs) {
        auto it = map.find(key);
        if (it == map.end()) {
            map.emplace(key, value);
        } else if (name == "get_order_history" && key == "status") {
            it->second += ",";
            it->second += value;
        } else {
            // Any other repeated key fails the whole request, even when both values are equal.
            return fail_message(fill("duplicate Arcus parameter: {}", key));
        }
    }
    return map;
}

Status validate(std::string_view name, const ParamMap& map) {
    const auto* rules = rules_of(name);
    // Without a rule list nothing below runs, including the address and from/to checks.
    if (!rules) return {};
    for (const auto& [field, value] : map) {
        // First pass: a field that no rule names fails before any value is looked at.
        const bool known = std::any_of(rules->begin(), rules->end(), [&](const Rule& r) { return r.field == field; });
        if (!known) return fail(params::invalid(fill("unsupported {} field: {}", name, field)));
    }
    // Second pass, in rule order, so when several fields are wrong the message of the first
    // failing rule is the one returned.
    for (const auto& rule : *rules) {
        const std::string* value = params::find(map, rule.field);
        if (!value) {
            if (rule.required) return fail(params::invalid(fill("{} is required", rule.field)));
            continue;
        }
        // The blank check comes before the type checks, so an empty limit reports "must not be
        // empty" rather than a parse failure.
        if (text::blank(*value)) return fail(params::invalid(fill("{} must not be empty", rule.field)));
        if (rule.is_unsigned) {
            auto n = exchange::parse_u64(*value);
            if (!n) return fail(params::invalid(fill("{} must be an unsigned integer", rule.field)));
            if (*n < rule.min || *n > rule.max) {
                return fail(params::invalid(fill("{} is outside the documented range", rule.field)));
            }
        }
        if (!rule.allowed.empty()) {
            bool ok = true;
            // Each piece must match. "OPEN,,FILLED" fails on its empty middle piece and "OPEN," on
            // its empty last one. The loop ends after the piece that has no comma after it.
            if (rule.comma_list) {
                std::string_view rest = *value;
                for (;;) {
                    const std::size_t comma = rest.find(',');
                    if (!allowed_value(rule, rest.substr(0, comma))) ok = false;
                    if (comma == std::string_view::npos) break;
                    rest.remove_prefix(comma + 1);
                }
            } else {
                ok = allowed_value(rule, *value);
            }
            if (!ok) return fail(params::invalid(fill("invalid {}", rule.field)));
        }
    }
    // Runs for every name with rules, including those where address is optional, such as
    // get_compliance.
    if (const std::string* address = params::find(map, "address"); address && !params::is_address(*address)) {
        return fail(params::invalid("invalid wallet address"));
    }
    const std::string* from = params::find(map, "from");
    const std::string* to = params::find(map, "to");
    // Compared only when both parse. Equal values pass, while from=200000000000000 with
    // to=100000000000000 fails.
    if (from && to) {
        auto f = exchange::parse_u64(*from);
        auto t = exchange::parse_u64(*to);
        if (f && t && *t < *f) return fail(params::invalid("from must not exceed to"));
    }
    // get_fill's trade_id must also be an integer, whereas get_trade's trade_id only has to pass
    // path_text.
    if (name == "get_fill") {
        const std::string* id = params::find(map, "trade_id");
        if (id && !exchange::parse_u64(*id)) return fail(params::invalid("fill trade_id must be an unsigned integer"));
    }
    // get_candles always needs to, and takes either from or countback, never both.
    if (name == "get_candles" && from && params::find(map, "countback")) {
        return fail(params::invalid("from and countback are mutually exclusive"));
    }
    return {};
}

}  // namespace query_validation

Task<ValidatedResponse> ArcusClient::route_request(const Entry& entry, Params pairs) const {
    const Operation& route = *entry.op;
    // Merging and validation run before the path step, so path_param is read from the merged,
    // checked map.
    VORN_CO_TRY(map, query_validation::query(route.name, pairs));
    VORN_CO_TRY_VOID(query_validation::validate(route.name, map));
    std::string path(route.path);
    if (!route.path_param.empty()) {
        const std::string field(route.path_param);
        // The path parameter is required even for names without rules, such as get_bbo.
        VORN_CO_TRY(value, params::required(map, field));
        if (!path_text(value)) {
            co_return fail_message(field == "market"     ? "Arcus market path must be a market display name"
                                   : field == "order_id" ? "invalid Arcus order ID"
                                                         : "invalid Arcus trade ID");
        }
        path += "/";
        path += value;
        // Erased so the value travels only in the path: get_trade with trade_id=7 and market=ABC
        // goes to /v1/trade/7?market=ABC.
        map.erase(field);
    }
    http::HttpRequest request(http::HttpMethod::Get, base_url_, std::move(path));
    for (auto& [key, value] : map) request.add_query(key, value);
    // The API key header is attached only when the client holds one.
    if (api_key_) request.set_header("X-API-Key", *api_key_);
    co_return co_await execute(std::move(request));
}

}  // namespace vorn::exchanges::arcus
