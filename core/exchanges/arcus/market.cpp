// The public operations: the metadata, API-key and catalogue families first,
// then the fixed GET table, checked by its per-operation query rules.

#include <algorithm>
#include <array>
#include <vector>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/arcus/client.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::arcus {

namespace {

struct PublicRoute {
    std::string_view name;
    std::string_view path;
    std::string_view path_param;
};

constexpr std::array<PublicRoute, 33> kPublic{{
    {"health", "/health", ""},
    {"get_service_info", "/", ""},
    {"get_time", "/v1/time", ""},
    {"get_markets", "/v1/markets", ""},
    {"get_bbo", "/v1/bbo", "market"},
    {"get_l2_orderbook", "/v1/l2OrderBook", "market"},
    {"get_trades", "/v1/trades", ""},
    {"get_trade", "/v1/trade", "trade_id"},
    {"get_candles", "/v1/candles", ""},
    {"get_live_prices", "/v1/prices", ""},
    {"get_mid_prices", "/v1/mids", ""},
    {"get_funding_rates", "/v1/fundingRates", ""},
    {"get_fee_tiers", "/v1/feetiers", ""},
    {"get_commission_rates", "/v1/commissionrates", ""},
    {"get_leaderboard", "/v1/leaderboard", ""},
    {"get_compliance", "/v1/compliance", ""},
    {"get_spot_assets", "/v1/spotAssets", ""},
    {"get_account", "/v1/account", ""},
    {"get_account_stats", "/v1/account/stats", ""},
    {"get_positions", "/v1/positions", ""},
    {"get_leverages", "/v1/leverages", ""},
    {"get_open_orders", "/v1/openOrders", ""},
    {"get_order_status", "/v1/order", "order_id"},
    {"get_order_history", "/v1/orders", ""},
    {"get_fills", "/v1/fills", ""},
    {"get_fill", "/v1/fill", "trade_id"},
    {"get_funding", "/v1/funding", ""},
    {"get_interest", "/v1/interest", ""},
    {"get_rate_limit", "/v1/rateLimit", ""},
    {"get_transfer_updates", "/v1/accountTransferUpdates", ""},
    {"get_portfolio_history", "/v1/portfolio", ""},
    {"get_spot_fills", "/v1/spotFills", ""},
    {"get_spot_positions", "/v1/spotPositions", ""},
}};

constexpr std::uint64_t kFromMin = 100000000000000ull;
constexpr std::uint64_t kFromMax = 9223372036854775807ull;

struct Rule {
    std::string_view field;
    bool required = false;
    bool is_unsigned = false;
    std::uint64_t min = 0;
    std::uint64_t max = 0;
    std::vector<std::string_view> allowed{};
    bool comma_list = false;
};

Rule opt(std::string_view f) { return Rule{f}; }
Rule req(std::string_view f) { return Rule{f, true}; }
Rule uns(std::string_view f, std::uint64_t lo, std::uint64_t hi, bool required = false) {
    return Rule{f, required, true, lo, hi};
}
Rule from_rule(std::string_view f, bool required = false) { return uns(f, kFromMin, kFromMax, required); }
Rule one_of(std::string_view f, std::vector<std::string_view> values, bool required = false) {
    return Rule{f, required, false, 0, 0, std::move(values)};
}
Rule list_of(std::string_view f, std::vector<std::string_view> values) {
    return Rule{f, false, false, 0, 0, std::move(values), true};
}

// The rules of each operation, in checking order; nullptr for names without rules.
const std::vector<Rule>* rules_of(std::string_view name) {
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
    for (const auto& [n, rules] : *table) {
        if (n == name) return &rules;
    }
    return nullptr;
}

bool allowed_value(const Rule& rule, std::string_view value) {
    const bool fold = rule.field == "side" || rule.field == "status";
    return std::any_of(rule.allowed.begin(), rule.allowed.end(), [&](std::string_view a) {
        return fold ? text::ascii_iequals(value, a) : value == a;
    });
}

bool path_text(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

}  // namespace

namespace endpoints {

Result<std::string_view> public_path(std::string_view name) {
    for (const auto& route : kPublic) {
        if (route.name == name) return route.path;
    }
    return fail_message(fill("unknown Arcus public method: {}", name));
}

}  // namespace endpoints

namespace query_validation {

Status validate(std::string_view name, const ParamMap& map) {
    const auto* rules = rules_of(name);
    if (!rules) return {};
    for (const auto& [field, value] : map) {
        const bool known = std::any_of(rules->begin(), rules->end(), [&](const Rule& r) { return r.field == field; });
        if (!known) return fail(params::invalid(fill("unsupported {} field: {}", name, field)));
    }
    for (const auto& rule : *rules) {
        const std::string* value = params::find(map, rule.field);
        if (!value) {
            if (rule.required) return fail(params::invalid(fill("{} is required", rule.field)));
            continue;
        }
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
    if (const std::string* address = params::find(map, "address"); address && !params::is_address(*address)) {
        return fail(params::invalid("invalid wallet address"));
    }
    const std::string* from = params::find(map, "from");
    const std::string* to = params::find(map, "to");
    if (from && to) {
        auto f = exchange::parse_u64(*from);
        auto t = exchange::parse_u64(*to);
        if (f && t && *t < *f) return fail(params::invalid("from must not exceed to"));
    }
    if (name == "get_fill") {
        const std::string* id = params::find(map, "trade_id");
        if (id && !exchange::parse_u64(*id)) return fail(params::invalid("fill trade_id must be an unsigned integer"));
    }
    if (name == "get_candles" && from && params::find(map, "countback")) {
        return fail(params::invalid("from and countback are mutually exclusive"));
    }
    return {};
}

}  // namespace query_validation

Task<ValidatedResponse> ArcusClient::public_request(std::string name, Params pairs) const {
    VORN_CO_TRY_VOID(input_contracts::pairs("arcus", name, pairs));
    if (schema_requests::field_schemas::handles(name, true)) {
        co_return co_await field_schema_request(std::move(name), std::move(pairs));
    }
    if (metadata::handles(name, true)) co_return co_await metadata_request(std::move(name), std::move(pairs));
    if (name == "get_api_keys") co_return co_await api_keys_request(std::move(name), std::move(pairs));

    ParamMap map;
    for (auto& [key, value] : pairs) {
        auto it = map.find(key);
        if (it == map.end()) {
            map.emplace(key, value);
        } else if (name == "get_order_history" && key == "status") {
            it->second += ",";
            it->second += value;
        } else {
            co_return fail_message(fill("duplicate Arcus parameter: {}", key));
        }
    }
    VORN_CO_TRY_VOID(query_validation::validate(name, map));
    VORN_CO_TRY(base_path, endpoints::public_path(name));
    std::string path(base_path);
    const auto route = std::find_if(kPublic.begin(), kPublic.end(), [&](const auto& r) { return r.name == name; });
    if (!route->path_param.empty()) {
        const std::string field(route->path_param);
        VORN_CO_TRY(value, params::required(map, field));
        if (!path_text(value)) {
            co_return fail_message(field == "market"     ? "Arcus market path must be a market display name"
                                   : field == "order_id" ? "invalid Arcus order ID"
                                                         : "invalid Arcus trade ID");
        }
        path += "/";
        path += value;
        map.erase(field);
    }
    http::HttpRequest request(http::HttpMethod::Get, base_url_, std::move(path));
    for (auto& [key, value] : map) request.add_query(key, value);
    if (api_key_) request.set_header("X-API-Key", *api_key_);
    co_return co_await execute(std::move(request));
}

}  // namespace vorn::exchanges::arcus
