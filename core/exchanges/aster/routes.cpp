// The route-table families: the prediction market, the market table, assets
// and sub-accounts (tables/<family>.json), and agents. The indexes
// (dispatch.cpp) give each the rows of its table that serve their mode.
//
// A table request runs through the table engine in Aster's order: the row's
// required fields present, then each given value read by its kind (a text
// that opens an object or a list must be JSON), the row's names only, once
// each and none blank, the required values not blank, then the family's
// rules; the accepted pairs go in the caller's order, signed unless the row
// is public or its caller brings the signature ("presigned").

#include "decimal/decimal.hpp"
#include "encoding/encoding.hpp"
#include "error/text.hpp"
#include "exchanges/aster/client.hpp"
#include "kit/numbers.hpp"
#include "kit/schema/schema.hpp"
#include "kit/table/engine.hpp"

namespace vorn::exchanges::aster {
namespace {

using exchange::table::Row;
using exchange::table::Step;
using params::kMax;

// The engine's texts for these rows: the shared params texts with only the missing-parameter
// message replaced.
constexpr exchange::ParamTexts kRowTexts = [] {
    exchange::ParamTexts texts = params::kParamTexts;
    texts.missing = "{}: required parameter is missing";
    return texts;
}();
// Every table send in this file uses this order: required fields, then RouteRows::check, then
// RouteRows::rules; a failure at one step stops the later ones.
constexpr Step kOrder[] = {Step::Required, Step::Check, Step::Rules};
constexpr exchange::table::SendOptions kOptions{.order = kOrder};

// Each counter that is given must be an unsigned integer from 1 to kMax, and absent ones are
// skipped, so page=0 fails while leaving page out passes. Market, asset and sub-account rows and
// the agents request use it; prediction rows do not.
Status counters_at_least_one(const AsterParams& p) {
    for (std::string_view name : {"page", "size", "id", "nonce", "expired"}) {
        if (p.has(name)) VORN_TRY_VOID(p.required_u64_range(name, 1, kMax));
    }
    return {};
}

// "0x" and 130 hexadecimal digits, or Base58 of 64 bytes.
bool signature_text(std::string_view text) {
    // A 132-character "0x" text is 65 bytes as hexadecimal. If any digit is not hexadecimal it is
    // not refused here but falls through to the Base58 test.
    if (text.size() == 132 && text.starts_with("0x")) {
        bool hex = true;
        for (char c : text.substr(2)) {
            hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
        }
        if (hex) return true;
    }
    // Every other text is accepted only when Base58 decoding yields exactly 64 bytes.
    auto decoded = encoding::base58_decode(text);
    return decoded && decoded->size() == 64;
}

// Absent passes; a given value must be "true" or "false".
Status boolean_text(const AsterParams& p, std::string_view name) {
    return p.optional_one_of(name, {"true", "false"});
}

// Signed here: a private row whose caller does not bring the signature
// ("presigned").
bool signs(const Row& row) { return !row.is_public() && !row.flag("presigned"); }

// Prediction selects prediction_rules and the spot market in execute; the other three families use
// the futures market.
enum class Family : std::uint8_t { Prediction, Market, Asset, Subaccount };

// The prediction market's rules: its integer and decimal kinds, whole
// quantities, the time order, and the rules of single operations.
Status prediction_rules(const Row& row, const AsterParams& p) {
    const std::string_view name = row.name;
    // Each given uint field must be a whole number up to kMax. The lower bound is 1 only for a
    // field named limit, so limit=0 fails while a zero in another uint field passes.
    for (const auto& f : row.fields) {
        if (f.kind == "uint" && p.has(f.name)) {
            VORN_TRY_VOID(p.required_u64_range(f.name, f.name == "limit" ? 1 : 0, kMax));
        }
    }
    // A given decimal field must also be a positive plain decimal, so "0" fails with "<name> must
    // be positive".
    for (const auto& f : row.fields) {
        if (f.kind != "decimal") continue;
        if (auto v = p.get(f.name); v && !decimal::is_positive_plain_decimal(*v)) {
            return fail_message(fill("{} must be positive", f.name));
        }
    }
    // Split and merge rows need a quantity of ASCII digits with at least one nonzero digit: "007"
    // passes, while "0", "1.5" and "" fail.
    if (name.ends_with("_split") || name.ends_with("_merge")) {
        VORN_TRY(quantity, p.required("quantity"));
        bool digits = !quantity.empty(), nonzero = false;
        for (char c : quantity) {
            digits = digits && c >= '0' && c <= '9';
            nonzero = nonzero || (c >= '1' && c <= '9');
        }
        if (!digits || !nonzero) return fail_message("quantity must be a positive whole integer");
    }
    {
        // Both times are optional. Only when both are given must start not exceed end; startTime
        // 200 with endTime 100 fails.
        VORN_TRY(start, p.u64("startTime"));
        VORN_TRY(end, p.u64("endTime"));
        if (start && end && *start > *end) return fail_message("startTime exceeds endTime");
    }
    if (name == "get_prediction_position_histories" || name == "get_prediction_settlement_histories") {
        VORN_TRY_VOID(p.optional_u64_range("limit", 1, 1000));
    }
    if (name == "get_prediction_order" || name == "cancel_prediction_order" || name == "get_prediction_open_order") {
        VORN_TRY_VOID(p.required_any({"orderId", "origClientOrderId"}));
    }
    if (name == "create_prediction_order") {
        VORN_TRY_VOID(p.required_one_of("side", {"BUY", "SELL"}));
        VORN_TRY_VOID(p.required_one_of(
            "type", {"LIMIT", "MARKET", "STOP", "STOP_MARKET", "TAKE_PROFIT", "TAKE_PROFIT_MARKET"}));
        VORN_TRY_VOID(p.optional_one_of("timeInForce", {"GTC", "IOC", "FOK", "GTX"}));
        // type passed required_one_of just above, so this reads one of the six listed types; the
        // final else branch is MARKET.
        const std::string_view type = *p.get("type");
        if (type == "LIMIT") {
            for (auto n : {"timeInForce", "quantity", "price"}) VORN_TRY_VOID(p.required(n));
        } else if (type == "STOP" || type == "TAKE_PROFIT") {
            for (auto n : {"quantity", "price", "stopPrice"}) VORN_TRY_VOID(p.required(n));
        } else if (type == "STOP_MARKET" || type == "TAKE_PROFIT_MARKET") {
            for (auto n : {"quantity", "stopPrice"}) VORN_TRY_VOID(p.required(n));
        } else {
            VORN_TRY_VOID(p.required_any({"quantity", "quoteOrderQty"}));
        }
        // This exclusion runs for every order type, so a LIMIT order that also gives quoteOrderQty
        // fails here.
        if (p.has("quantity") && p.has("quoteOrderQty")) {
            return fail_message("quantity and quoteOrderQty are mutually exclusive");
        }
    }
    if (name == "create_prediction_asset_wallet_transfer") {
        VORN_TRY_VOID(p.optional_one_of("kindType", {"FUTURE_SPOT", "SPOT_FUTURE"}));
    }
    return {};
}

// A presigned sub-account row: its flags and the encoding of the signatures
// its caller brings.
Status presigned_rules(const Row& row, const AsterParams& p) {
    // The signed update needs subAccountName or status or both; a given status must be NORMAL or
    // FROZEN.
    if (row.name == "update_sub_account_signed") {
        VORN_TRY_VOID(p.required_any({"subAccountName", "status"}));
        VORN_TRY_VOID(p.optional_one_of("status", {"NORMAL", "FROZEN"}));
    }
    // Every presigned sub-account row gets these checks. Flags are checked before signatures, so a
    // bad flag is reported first.
    for (auto flag : {"canSpotTrade", "canPerpTrade", "canWithdraw"}) VORN_TRY_VOID(boolean_text(p, flag));
    for (auto sig : {"signature", "childSignature"}) {
        if (auto v = p.get(sig); v && !signature_text(*v)) return fail_message(fill("invalid Aster {} encoding", sig));
    }
    return {};
}

// A family's client as the table engine sees it (the prediction market's is
// the client's prediction copy).
struct RouteRows {
    // A reference: prediction_request keeps its copy alive in a local for the whole awaited send.
    const AsterClient& client;
    Family family;

    const exchange::ParamTexts& param_texts() const { return kRowTexts; }

    // Each given value read by its kind; the row's names only, once each,
    // none blank; the required values not blank.
    Status check(const Row& row, const exchange::ParamView& view) const {
        const AsterParams p(view.pairs());
        // Absent fields are skipped here, and presence is enforced after the allowed-names check.
        // A field that is neither decimal nor uint is read as JSON when its value opens with "{"
        // or "[", e.g. "[1,2]" must parse, and as plain text otherwise.
        for (const auto& f : row.fields) {
            auto value = p.get(f.name);
            if (!value) continue;
            std::string_view kind = "string";
            if (f.kind == "decimal") {
                kind = "decimal";
            } else if (f.kind == "uint") {
                kind = "uint";
            } else if (value->starts_with('{') || value->starts_with('[')) {
                kind = "json";
            }
            VORN_TRY_VOID(schema::decode(f.name, *value, kind));
        }
        VORN_TRY_VOID(p.ensure_allowed(row.accepts));
        for (const auto& f : row.fields) {
            if (f.required) VORN_TRY_VOID(p.required(f.name));
        }
        return {};
    }

    Status rules(const Row& row, const exchange::ParamView& view) const {
        const AsterParams p(view.pairs());
        // Prediction rows return here, so the counter and presigned checks never apply to them.
        if (family == Family::Prediction) return prediction_rules(row, p);
        VORN_TRY_VOID(counters_at_least_one(p));
        if (family == Family::Subaccount && row.flag("presigned")) return presigned_rules(row, p);
        return {};
    }

    // The pairs pass through unchanged, keeping the caller's order.
    Result<Params> build(const Row&, Params pairs) const { return pairs; }

    boost::asio::awaitable<Result<ValidatedResponse>> execute(const Row& row, Params pairs) const {
        // The asset exchange answers an empty body on success.
        if (row.name == "trigger_futures_asset_exchange") {
            VORN_CO_TRY(response, co_await client.request_raw_auto(row.method, std::string(row.path), std::move(pairs),
                                                                   true));
            // Success is checked first, so an empty body on a failing status is still an error;
            // only a successful empty body becomes an empty JSON object.
            VORN_CO_TRY_VOID(response.ensure_success());
            if (response.body.empty()) {
                co_return ValidatedResponse{response.status, std::move(response.headers), json::Value(json::Object())};
            }
            VORN_CO_TRY(data, client::validate_response(response));
            co_return ValidatedResponse{response.status, std::move(response.headers), std::move(data)};
        }
        // All other rows go through the shared request path; signs(row) decides whether this side
        // signs.
        const AsterMarket market = family == Family::Prediction ? AsterMarket::Spot : AsterMarket::Futures;
        co_return co_await client.request(row.method, market, std::string(row.path), std::move(pairs), signs(row));
    }
};

}  // namespace

// Each table is looked up once and held in its own function-local static. Any prefix other than
// the first three, an unknown one included, gets the sub-account table.
const exchange::table::Table& route_table(std::string_view prefix) {
    if (prefix == "prediction") {
        static const auto& t = exchange::table::exchange_table(kExchange, "prediction");
        return t;
    }
    if (prefix == "market") {
        static const auto& t = exchange::table::exchange_table(kExchange, "market");
        return t;
    }
    if (prefix == "asset") {
        static const auto& t = exchange::table::exchange_table(kExchange, "asset");
        return t;
    }
    static const auto& t = exchange::table::exchange_table(kExchange, "subaccount");
    return t;
}

AsterClient::Served AsterClient::market_schema_request(const Entry& entry, Params params) const {
    co_return co_await exchange::table::send(RouteRows{*this, Family::Market}, *entry.row, std::move(params), kOptions);
}

// Only nonce is accepted, and it must parse as an unsigned integer; no lower bound is checked
// here. The signed noop then goes through a prediction copy to the spot market with no other
// pairs.
AsterClient::Served AsterClient::noop_prediction_request(const Entry&, Params params) const {
    AsterParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed({"nonce"}));
    VORN_CO_TRY(text, p.required("nonce"));
    auto nonce = exchange::parse_u64(text);
    if (!nonce) co_return fail_message("nonce must be an unsigned integer");
    AsterClient copy = prediction_copy();
    co_return co_await copy.signed_at_nonce(HttpMethod::Post, AsterMarket::Spot, "/api/v3/noop", {}, *nonce);
}

AsterClient::Served AsterClient::prediction_request(const Entry& entry, Params params) const {
    // The copy lives in this frame until the awaited send ends, which the RouteRows reference
    // needs.
    const AsterClient copy = prediction_copy();
    co_return co_await exchange::table::send(RouteRows{copy, Family::Prediction}, *entry.row, std::move(params),
                                             kOptions);
}

AsterClient::Served AsterClient::asset_schema_request(const Entry& entry, Params params) const {
    co_return co_await exchange::table::send(RouteRows{*this, Family::Asset}, *entry.row, std::move(params), kOptions);
}

AsterClient::Served AsterClient::subaccount_schema_request(const Entry& entry, Params params) const {
    co_return co_await exchange::table::send(RouteRows{*this, Family::Subaccount}, *entry.row, std::move(params),
                                             kOptions);
}

AsterClient::Served AsterClient::agents_schema_request(const Entry&, Params params) const {
    // Eleven accepted names, and every one except ipWhitelist is required.
    static constexpr std::string_view kAllowed[] = {"user",         "nonce",        "agentName",   "agentAddress",
                                                    "expired",      "signatureChainId", "canSpotTrade",
                                                    "canPerpTrade", "canWithdraw",  "ipWhitelist", "signature"};
    AsterParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(kAllowed));
    for (auto n : {"user", "nonce", "agentName", "agentAddress", "expired", "signatureChainId", "canSpotTrade",
                   "canPerpTrade", "canWithdraw", "signature"}) {
        VORN_CO_TRY_VOID(p.required(n));
    }
    // Here nonce and expired must be at least 1. canWithdraw of exactly "true" also makes
    // ipWhitelist required, and the chain id must be 56 or 101.
    VORN_CO_TRY_VOID(counters_at_least_one(p));
    for (auto flag : {"canSpotTrade", "canPerpTrade", "canWithdraw"}) VORN_CO_TRY_VOID(boolean_text(p, flag));
    VORN_CO_TRY_VOID(p.optional_one_of("signatureChainId", {"56", "101"}));
    if (p.get("canWithdraw") == std::optional<std::string_view>("true")) VORN_CO_TRY_VOID(p.required("ipWhitelist"));
    // signature was required above, so get returns a value here. Only the allowed pairs are sent.
    if (!signature_text(*p.get("signature"))) co_return fail_message("invalid Aster signature encoding");
    co_return co_await request(HttpMethod::Post, AsterMarket::Futures, "/fapi/v3/registerAndApproveAgent",
                               p.only(kAllowed), false);
}

}  // namespace vorn::exchanges::aster
