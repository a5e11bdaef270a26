// Launchpool projects and staking records, real-world-asset earn and the
// hold-to-earn products: three small product families.

#include "exchanges/bybit/client.hpp"

namespace vorn::exchanges::bybit {

namespace launchpool {

// Gives three outcomes: an absent name yields an empty optional, a parsable value comes back
// wrapped, and anything else fails with "invalid <name>: <parse error>". The other checks here and
// in rwa_earn and hold_to_earn build on it, so they share that error text.
Result<std::optional<std::uint64_t>> parse_u64(const BybitParams& params, std::string_view name) {
    auto text = params.get(name);
    if (!text) return std::optional<std::uint64_t>{};
    auto n = exchange::parse_u64(*text);
    if (!n) return fail_message(fill("invalid {}: {}", name, n.error()));
    return std::optional<std::uint64_t>(*n);
}

// An absent value passes, and a present one must lie in 1..max inclusive. Example with max 10:
// "10" passes, while "0" and "11" fail with "… must be between 1 and 10". A non-numeric value
// fails earlier with the parse text.
Status validate_bounded(const BybitParams& params, std::string_view name, std::uint64_t max) {
    VORN_TRY(n, parse_u64(params, name));
    if (n && (*n < 1 || *n > max)) return fail_message(fill("{} must be between 1 and {}", name, std::to_string(max)));
    return {};
}

// Unlike validate_bounded, zero is allowed. With max 2, the values 0, 1 and 2 pass and 3 fails.
Status validate_optional_max(const BybitParams& params, std::string_view name, std::uint64_t max) {
    VORN_TRY(n, parse_u64(params, name));
    if (n && *n > max) return fail_message(fill("{} must not exceed {}", name, std::to_string(max)));
    return {};
}

// Unlike the fixed-earn history check, a lone startTime or endTime is an error here rather than
// being ignored.
Status validate_time_pair(const BybitParams& params) {
    auto start = params.get("startTime");
    auto end = params.get("endTime");
    if (!start && !end) return {};
    if (!start || !end) return fail_message("startTime and endTime must be provided together");
    std::uint64_t times[2] = {};
    const std::string_view texts[2] = {*start, *end};
    for (int i = 0; i < 2; ++i) {
        // Length is checked before parsing, so a 12-digit value fails with the milliseconds
        // message rather than a parse error. Thirteen digits means 1000000000000 to 9999999999999.
        if (texts[i].size() != 13) return fail_message("Launchpool times must be 13-digit Unix milliseconds");
        auto n = exchange::parse_u64(texts[i]);
        if (!n) return fail_message(fill("invalid time: {}", n.error()));
        times[i] = *n;
    }
    if (times[1] < times[0]) return fail_message("endTime must not be earlier than startTime");
    return {};
}

// Names in texts are copied as JSON strings and names in counters as unsigned JSON numbers; absent
// names are left out. Counters are not range-checked here, so callers run validate_bounded or
// validate_optional_max first.
Result<json::Value> launchpool_body(const BybitParams& params, Names texts, Names counters) {
    json::Object body;
    for (auto name : texts) params::insert_optional_string(body, name, params.get(name));
    for (auto name : counters) {
        VORN_TRY(n, parse_u64(params, name));
        if (n) body.insert_or_assign(std::string(name), json::Value::from_u64(*n));
    }
    return json::Value(std::move(body));
}

}  // namespace launchpool

namespace rwa_earn {

// Times are compared only when both are present; a lone one is parsed but not compared. The order
// test runs first, so end − start never wraps. Example with days 180: the span limit is
// 15,552,000,000 ms, and anything longer fails.
Status validate_times(const BybitParams& params, std::uint64_t days) {
    VORN_TRY(start, launchpool::parse_u64(params, "startTime"));
    VORN_TRY(end, launchpool::parse_u64(params, "endTime"));
    // Bybit's v5 times are milliseconds, so a day is 86,400,000 of them.
    if (start && end && (*end < *start || *end - *start > days * 86'400'000ULL)) {
        return fail_message(fill("time range must be ordered and no more than {} days", std::to_string(days)));
    }
    return {};
}

// Zero is refused separately, after parsing succeeds. The parsed number is returned so that
// place_rwa_earn_order can send productId as a JSON number.
Result<std::uint64_t> positive_product_id(std::string_view value) {
    auto n = exchange::parse_u64(value);
    if (!n) return fail_message(fill("invalid productId: {}", n.error()));
    if (*n == 0) return fail_message("productId must be positive");
    return *n;
}

Status validate_order_type(std::string_view value) {
    if (value != "Stake" && value != "Redeem") return fail_message("orderType must be Stake or Redeem");
    return {};
}

}  // namespace rwa_earn

namespace hold_to_earn {

// Delegates to launchpool::parse_u64. An absent time yields none, and a bad one fails with
// "invalid timeStart: …" or "invalid timeEnd: …".
Result<std::optional<std::uint64_t>> parse_optional_time(const BybitParams& params, std::string_view name) {
    return launchpool::parse_u64(params, name);
}

}  // namespace hold_to_earn

Planned BybitClient::launchpool_plan(std::string_view name, const BybitParams& params) const {
    using namespace launchpool;
    if (name == "get_launchpool_projects") {
        // status is required, but it is read through the optional helper, so absence is turned
        // into the missing-parameter error on the next line. After that it must be 0, 1 or 2.
        VORN_TRY(status, parse_u64(params, "status"));
        if (!status) return fail(exchange::missing_parameter("status"));
        if (*status > 2) return fail_message("status must be 0, 1, or 2");
        VORN_TRY_VOID(validate_bounded(params, "limit", 10));
        return BybitCall::public_get("/v5/spot-x/launchpool/project/list",
                                     params.only({"status", "activityCoin", "projectId", "cursor", "limit"}));
    }
    if (name == "get_launchpool_history") {
        VORN_TRY_VOID(validate_bounded(params, "pageSize", 10));
        VORN_TRY_VOID(validate_bounded(params, "current", 100));
        VORN_TRY_VOID(validate_time_pair(params));
        // pageSize and current are sent as numbers. The coins and both times are sent as strings.
        VORN_TRY(body, launchpool_body(params, {"stakeCoin", "rewardCoin", "startTime", "endTime"}, {"pageSize", "current"}));
        return BybitCall::post("/v5/spot-x/launchpool/user/history", std::move(body));
    }
    if (name == "get_launchpool_activity_log") {
        VORN_TRY_VOID(validate_bounded(params, "pageSize", 10));
        VORN_TRY_VOID(validate_bounded(params, "current", 100));
        VORN_TRY_VOID(validate_time_pair(params));
        // Zero is allowed for type and status here, whereas pageSize and current must be at least
        // 1.
        VORN_TRY_VOID(validate_optional_max(params, "type", 10));
        VORN_TRY_VOID(validate_optional_max(params, "status", 2));
        VORN_TRY(body, launchpool_body(params, {"stakeCoin", "startTime", "endTime"}, {"type", "status", "pageSize", "current"}));
        return BybitCall::post("/v5/spot-x/launchpool/user/activity-log", std::move(body));
    }
    // Takes no parameters; anything the caller passes is dropped.
    if (name == "get_launchpool_current_staking") return BybitCall::get("/v5/spot-x/launchpool/user/current-staking", {});
    return fail_message(concat("unsupported Bybit private method: ", name));
}

Planned BybitClient::rwa_earn_plan(std::string_view name, const BybitParams& params) const {
    using namespace rwa_earn;
    if (name == "get_rwa_earn_products") return BybitCall::public_get("/v5/earn/rwa/product", params.only({"coin"}));
    if (name == "get_rwa_earn_nav_chart") {
        VORN_TRY(product, params.required("productId"));
        VORN_TRY_VOID(positive_product_id(product));
        VORN_TRY_VOID(validate_times(params, 180));
        return BybitCall::public_get("/v5/earn/rwa/nav-chart", params.only({"productId", "startTime", "endTime"}));
    }
    if (name == "get_rwa_earn_orders") {
        if (auto type = params.get("orderType")) VORN_TRY_VOID(validate_order_type(*type));
        if (auto product = params.get("productId")) VORN_TRY_VOID(positive_product_id(*product));
        // When orderId or orderLinkId is given, the time range and limit are not checked, though
        // they are still forwarded if present.
        if (!params.has("orderId") && !params.has("orderLinkId")) {
            VORN_TRY_VOID(validate_times(params, 180));
            if (auto limit = params.get("limit")) {
                // limit is parsed as 8 bits, so "300" fails with the parse error rather than the
                // 1..50 range message.
                auto n = params::parse_u8(*limit);
                if (!n) return fail_message(fill("invalid limit: {}", n.error()));
                if (*n < 1 || *n > 50) return fail_message("limit must be between 1 and 50");
            }
        }
        return BybitCall::get("/v5/earn/rwa/order", params.only({"orderId", "orderLinkId", "orderType", "productId",
                                                                    "startTime", "endTime", "limit", "cursor"}));
    }
    if (name == "get_rwa_earn_positions") return BybitCall::get("/v5/earn/rwa/position", {});
    if (name == "place_rwa_earn_order") {
        VORN_TRY(product, params.required("productId"));
        VORN_TRY(product_id, positive_product_id(product));
        VORN_TRY(type, params.required("orderType"));
        VORN_TRY_VOID(validate_order_type(type));
        VORN_TRY(coin, params.required("coin"));
        // The empty test is needed because find_first_not_of on an empty view returns npos, which
        // would otherwise pass the letter check.
        if (coin.empty() || coin.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos) {
            return fail_message("coin must contain uppercase ASCII letters");
        }
        VORN_TRY(link, params.required("orderLinkId"));
        if (!params::link_id(link, 36)) {
            return fail_message("orderLinkId must contain 1 to 36 ASCII letters, numbers, '-' or '_'");
        }
        // Any orderType other than Stake or Redeem has already been refused, so Redeem selects
        // redeemShares. The amount is sent under whichever key was chosen.
        const std::string_view amount_name = type == "Stake" ? "stakeAmount" : "redeemShares";
        VORN_TRY(amount, params.required(amount_name));
        if (!params::positive_number(amount)) return fail_message(fill("{} must be a positive number", amount_name));
        // accountType defaults to FUND when absent and is always sent.
        const std::string_view account = params.get("accountType").value_or("FUND");
        if (account != "FUND" && account != "UNIFIED") return fail_message("accountType must be FUND or UNIFIED");
        json::Value body = params::string_body(
            {{"orderType", type}, {"coin", coin}, {"orderLinkId", link}, {amount_name, amount}, {"accountType", account}});
        // productId is added as the parsed number rather than the caller's text, so "007" is sent
        // as 7.
        body.as_object().insert_or_assign("productId", json::Value::from_u64(product_id));
        return BybitCall::post("/v5/earn/rwa/place-order", std::move(body));
    }
    return fail_message(concat("unsupported Bybit private method: ", name));
}

Planned BybitClient::hold_to_earn_plan(std::string_view name, const BybitParams& params) const {
    if (name == "get_hold_to_earn_products") return BybitCall::public_get("/v5/earn/hold-to-earn/product", {});
    if (name == "get_hold_to_earn_yield_history") {
        VORN_TRY(limit, params.required("limit"));
        auto n = params::parse_u16(limit);
        if (!n) return fail_message(fill("invalid limit: {}", n.error()));
        // The upper bound here is 49, not the 50 used by the other earn histories.
        if (*n < 1 || *n > 49) return fail_message("limit must be between 1 and 49");
        VORN_TRY(from, hold_to_earn::parse_optional_time(params, "timeStart"));
        VORN_TRY(to, hold_to_earn::parse_optional_time(params, "timeEnd"));
        // Equal times pass. Either bound may be given alone, in which case it is only parsed.
        if (from && to && *to < *from) return fail_message("timeEnd must not be earlier than timeStart");
        return BybitCall::get("/v5/earn/hold-to-earn/yield-history",
                              params.only({"timeStart", "timeEnd", "limit", "cursor"}));
    }
    return fail_message(concat("unsupported Bybit private method: ", name));
}

}  // namespace vorn::exchanges::bybit
