// Request for quote: RFQs and quotes, their execution, lists, trades and
// configuration.

#include "exchanges/bybit/client.hpp"

namespace vorn::exchanges::bybit {

namespace rfq {

namespace {


// Times are read as unsigned 64-bit integers, so a negative or fractional time fails with the
// parser's reason after the parameter name.
Result<std::uint64_t> parse_time(std::string_view name, std::string_view text) {
    auto n = exchange::parse_u64(text);
    if (!n) return fail_message(fill("invalid integer parameter {}: {}", name, n.error()));
    return *n;
}

// An absent name gives an empty optional. A present one must parse as JSON and be an array, which
// may be empty; the caller decides whether emptiness matters.
Result<std::optional<json::Array>> optional_array(const BybitParams& params, std::string_view name) {
    if (!params.has(name)) return std::optional<json::Array>{};
    VORN_TRY(value, params.json_required(name));
    if (!value.is_array()) return fail_message(fill("{} must be a JSON array", name));
    return std::optional<json::Array>(std::move(value.as_array()));
}

// A missing name fails in json_required. A present value that is not an array, or is an empty
// array, fails with the non-empty-array reason.
Result<json::Array> required_non_empty_array(const BybitParams& params, std::string_view name) {
    VORN_TRY(value, params.json_required(name));
    if (!value.is_array() || value.as_array().empty()) return fail_message(fill("{} must be a non-empty JSON array", name));
    return std::move(value.as_array());
}

// Stricter than params::link_id: only ASCII letters and digits, no "-" or "_", and 1 to 32 bytes.
// An absent id passes.
Status validate_link_id(const BybitParams& params, std::string_view name) {
    auto value = params.get(name);
    if (!value) return {};
    bool ok = !value->empty() && value->size() <= 32;
    for (char c : *value) {
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    }
    if (!ok) return fail_message(fill("{} must contain 1 to 32 ASCII letters or numbers", name));
    return {};
}

}  // namespace

// The comparison is exact and case-sensitive, so "buy" fails against {"Buy", "Sell"} with the
// joined list in the reason.
Status validate_enum(std::string_view name, std::string_view value, Names allowed) {
    if (!params::listed(allowed, value)) return fail(params::not_one_of(name, allowed));
    return {};
}

// An absent status passes. Each endpoint supplies its own allowed set.
Status validate_status(const BybitParams& params, Names allowed) {
    auto status = params.get("status");
    return status ? validate_enum("status", *status, allowed) : Status{};
}

Status validate_trader_type(const BybitParams& params) {
    auto type = params.get("traderType");
    return type ? validate_enum("traderType", *type, {"quote", "request"}) : Status{};
}

// The limit is read as u16 first, so "70000" fails with the too-large reason before the range
// check. Values from 1 to 100 pass; "0" and "101" fail.
Status validate_limit(const BybitParams& params) {
    auto limit = params.get("limit");
    if (!limit) return {};
    auto n = params::parse_u16(*limit);
    if (!n) return fail_message(fill("invalid integer parameter limit: {}", n.error()));
    if (*n < 1 || *n > 100) return fail_message("limit must be between 1 and 100");
    return {};
}

// The check applies only when both ends are given; one end alone passes unchecked. Equal start and
// end are allowed.
Status validate_ordered_time_range(const BybitParams& params) {
    auto start = params.get("startTime");
    auto end = params.get("endTime");
    if (!start || !end) return {};
    VORN_TRY(from, parse_time("startTime", *start));
    VORN_TRY(to, parse_time("endTime", *end));
    if (to < from) return fail_message("endTime must not be earlier than startTime");
    return {};
}

Status validate_time_range(const BybitParams& params, std::uint64_t days) {
    VORN_TRY_VOID(validate_ordered_time_range(params));
    auto start = params.get("startTime");
    auto end = params.get("endTime");
    if (!start || !end) return {};
    // Both dereferences rely on validate_ordered_time_range having parsed both ends, so neither
    // reading can be empty here. The same check guarantees end is not less than start, so the
    // subtraction cannot wrap.
    const std::uint64_t span = *exchange::parse_u64(*end) - *exchange::parse_u64(*start);
    // The days are converted to milliseconds. For 30 days the limit is 2,592,000,000, so a start
    // of 0 with an end of 2,592,000,001 fails while an end of exactly 2,592,000,000 passes.
    if (span > days * 86'400'000ULL) {
        return fail_message(fill("startTime and endTime must define a range no longer than {} days", std::to_string(days)));
    }
    return {};
}

// Only the listed names that are present are copied, as strings, in list order.
json::Value optional_string_body(const BybitParams& params, Names names) {
    json::Object body;
    for (auto n : names) params::insert_optional_string(body, n, params.get(n));
    return json::Value(std::move(body));
}

// Both arrays are validated before the link id, so a missing array is reported first. hedge is
// inserted as whatever JSON value it parses to, without a type check.
Result<json::Value> create_rfq_body(const BybitParams& params) {
    VORN_TRY(counterparties, required_non_empty_array(params, "counterparties"));
    VORN_TRY(list, required_non_empty_array(params, "list"));
    VORN_TRY_VOID(validate_link_id(params, "rfqLinkId"));
    json::Object body;
    body.push_back("counterparties", json::Value(std::move(counterparties)));
    body.push_back("list", json::Value(std::move(list)));
    params::insert_optional_string(body, "rfqLinkId", params.get("rfqLinkId"));
    VORN_TRY_VOID(params::insert_optional_bool(body, "anonymous", params.get("anonymous")));
    params::insert_optional_string(body, "strategyType", params.get("strategyType"));
    if (params.has("hedge")) {
        VORN_TRY(hedge, params.json_required("hedge"));
        body.insert_or_assign("hedge", std::move(hedge));
    }
    return json::Value(std::move(body));
}

Result<json::Value> create_quote_body(const BybitParams& params) {
    VORN_TRY_VOID(validate_link_id(params, "quoteLinkId"));
    VORN_TRY(buys, optional_array(params, "quoteBuyList"));
    VORN_TRY(sells, optional_array(params, "quoteSellList"));
    // At least one list must hold a quote. A list that is given but empty still passes if the
    // other is non-empty, and it is then sent as an empty array.
    if (!(buys && !buys->empty()) && !(sells && !sells->empty())) {
        return fail_message("quoteBuyList or quoteSellList must contain at least one quote");
    }
    std::optional<std::int64_t> expire;
    if (params.has("expireIn")) {
        VORN_TRY(n, params.i64_required("expireIn"));
        // expireIn must be from 10 to 120 inclusive. It is checked before rfqId, so a bad expiry
        // is reported even when rfqId is missing.
        if (n < 10 || n > 120) return fail_message("expireIn must be between 10 and 120");
        expire = n;
    }
    VORN_TRY(rfq_id, params.required("rfqId"));
    json::Object body;
    body.push_back("rfqId", json::Value(rfq_id));
    params::insert_optional_string(body, "quoteLinkId", params.get("quoteLinkId"));
    VORN_TRY_VOID(params::insert_optional_bool(body, "anonymous", params.get("anonymous")));
    if (expire) body.insert_or_assign("expireIn", json::Value::from_i64(*expire));
    if (buys) body.insert_or_assign("quoteBuyList", json::Value(std::move(*buys)));
    if (sells) body.insert_or_assign("quoteSellList", json::Value(std::move(*sells)));
    return json::Value(std::move(body));
}

}  // namespace rfq

// Dispatches RFQ and quote methods by name. Each branch validates first and then builds a GET
// query with params.only or a POST body. An unknown name fails with "unsupported Bybit private
// method".
Planned BybitClient::rfq_plan(std::string_view name, const BybitParams& params) const {
    using namespace rfq;
    if (name == "create_rfq") {
        VORN_TRY(body, create_rfq_body(params));
        return BybitCall::post("/v5/rfq/create-rfq", std::move(body));
    }
    if (name == "cancel_rfq") {
        // At least one identifier must be present. The body then carries only the identifiers
        // actually given.
        VORN_TRY_VOID(params::require_one_identifier(params, {"rfqId", "rfqLinkId"}));
        return BybitCall::post("/v5/rfq/cancel-rfq", optional_string_body(params, {"rfqId", "rfqLinkId"}));
    }
    if (name == "cancel_all_rfqs") return BybitCall::post("/v5/rfq/cancel-all-rfq", json::Value(json::Object{}));
    if (name == "get_rfqs") {
        VORN_TRY_VOID(validate_trader_type(params));
        VORN_TRY_VOID(validate_status(params, {"Active", "PendingFill", "Canceled", "Filled", "Expired", "Failed"}));
        VORN_TRY_VOID(validate_limit(params));
        return BybitCall::get("/v5/rfq/rfq-list",
                              params.only({"rfqId", "rfqLinkId", "traderType", "status", "limit", "cursor"}));
    }
    if (name == "get_realtime_rfqs") {
        VORN_TRY_VOID(validate_trader_type(params));
        return BybitCall::get("/v5/rfq/rfq-realtime", params.only({"rfqId", "rfqLinkId", "traderType"}));
    }
    if (name == "get_rfq_details") {
        VORN_TRY_VOID(validate_trader_type(params));
        VORN_TRY_VOID(validate_status(params, {"Active", "PendingFill", "Canceled", "Filled", "Expired", "Failed"}));
        VORN_TRY_VOID(validate_limit(params));
        VORN_TRY_VOID(validate_ordered_time_range(params));
        return BybitCall::get("/v5/rfq/rfq-detail-list", params.only({"rfqId", "rfqLinkId", "status", "traderType",
                                                                        "startTime", "endTime", "limit", "cursor"}));
    }
    if (name == "get_rfq_config") return BybitCall::get("/v5/rfq/config", {});
    if (name == "create_rfq_quote") {
        VORN_TRY(body, create_quote_body(params));
        return BybitCall::post("/v5/rfq/create-quote", std::move(body));
    }
    if (name == "cancel_rfq_quote") {
        VORN_TRY_VOID(params::require_one_identifier(params, {"quoteId", "quoteLinkId", "rfqId"}));
        return BybitCall::post("/v5/rfq/cancel-quote", optional_string_body(params, {"quoteId", "quoteLinkId", "rfqId"}));
    }
    if (name == "cancel_all_rfq_quotes") return BybitCall::post("/v5/rfq/cancel-all-quotes", json::Value(json::Object{}));
    if (name == "get_rfq_quotes") {
        VORN_TRY_VOID(validate_trader_type(params));
        VORN_TRY_VOID(validate_status(params, {"Active", "PendingFill", "Canceled", "Filled", "Expired", "Failed"}));
        VORN_TRY_VOID(validate_limit(params));
        return BybitCall::get("/v5/rfq/quote-list", params.only({"rfqId", "quoteId", "quoteLinkId", "traderType",
                                                                   "status", "limit", "cursor"}));
    }
    if (name == "get_realtime_rfq_quotes") {
        VORN_TRY_VOID(validate_trader_type(params));
        return BybitCall::get("/v5/rfq/quote-realtime", params.only({"rfqId", "quoteId", "quoteLinkId", "traderType"}));
    }
    if (name == "execute_rfq_quote") {
        // quoteSide is validated before rfqId and quoteId are required, so a bad side is reported
        // ahead of a missing id.
        VORN_TRY(side, params.required("quoteSide"));
        VORN_TRY_VOID(validate_enum("quoteSide", side, {"Buy", "Sell"}));
        VORN_TRY(rfq_id, params.required("rfqId"));
        VORN_TRY(quote_id, params.required("quoteId"));
        json::Value body = params::string_body({{"rfqId", rfq_id}, {"quoteId", quote_id}, {"quoteSide", side}});
        // isHedge is added to the same object string_body built, and only when present. A
        // non-boolean text fails the call.
        VORN_TRY_VOID(params::insert_optional_bool(body.as_object(), "isHedge", params.get("isHedge")));
        return BybitCall::post("/v5/rfq/execute-quote", std::move(body));
    }
    if (name == "accept_other_rfq_quote") {
        VORN_TRY(rfq_id, params.required("rfqId"));
        return BybitCall::post("/v5/rfq/accept-other-quote", params::string_body({{"rfqId", rfq_id}}));
    }
    if (name == "get_rfq_trade_history") {
        VORN_TRY_VOID(validate_trader_type(params));
        // Trade history allows only the final statuses Filled and Failed, unlike the RFQ and quote
        // lists.
        VORN_TRY_VOID(validate_status(params, {"Filled", "Failed"}));
        VORN_TRY_VOID(validate_limit(params));
        return BybitCall::get("/v5/rfq/trade-list", params.only({"rfqId", "rfqLinkId", "quoteId", "quoteLinkId",
                                                                   "traderType", "status", "limit", "cursor"}));
    }
    if (name == "get_rfq_public_trades") {
        VORN_TRY_VOID(validate_limit(params));
        // Public trades are the only call here that caps the range, at 30 days. The other
        // time-range checks only enforce order.
        VORN_TRY_VOID(validate_time_range(params, 30));
        return BybitCall::get("/v5/rfq/public-trades", params.only({"startTime", "endTime", "limit", "cursor"}));
    }
    return fail_message(concat("unsupported Bybit private method: ", name));
}

}  // namespace vorn::exchanges::bybit
