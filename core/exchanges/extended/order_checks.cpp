// The checks of trade.hpp: caller-built order and mass-cancel bodies, the
// parameters of automatic order signing, and the fee schedule.

#include <algorithm>
#include <cmath>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/extended/trade.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::extended::trade {

namespace {

using params::json_bool;
using params::json_string;
using params::json_u64;

// 2^31 = 2147483648, an inclusive upper bound that matches the nonce error message in the
// order-body check.
constexpr std::uint64_t kMaxNonce = std::uint64_t{1} << 31;
// Milliseconds in one day, used to turn the expiry window from days into milliseconds.
constexpr std::uint64_t kDayMs = 86'400'000;

// Joins with ", " to list allowed values in error messages, for example "UP, DOWN".
std::string join(Names values) {
    std::string out;
    for (std::string_view v : values) {
        if (!out.empty()) out += ", ";
        out += v;
    }
    return out;
}

// The double is used only for range comparisons; the decimal text itself is what gets passed on or
// signed.
Result<double> read_f64(std::string_view name, std::string_view text) {
    auto value = exchange::parse_f64(text);
    if (!value) return fail_message(vorn::fill("invalid Extended decimal {}: {}", name, value.error()));
    return *value;
}

// An absent flag counts as false.
bool is_true(const std::optional<bool>& flag) { return flag.value_or(false); }

// An optional array whose elements all pass `valid`, at least one of them.
template <class Valid>
Status validate_non_empty_array(const json::Object& object, std::string_view key, Valid valid) {
    // An absent key passes. A present value must be an array with at least one element, and every
    // element must satisfy the predicate.
    const json::Value* value = object.find(key);
    if (!value) return {};
    const json::Array* array = value->if_array();
    if (!array) return fail_message(vorn::fill("Extended JSON field {} must be an array", key));
    if (array->empty() || !std::all_of(array->begin(), array->end(), valid)) {
        return fail_message(vorn::fill("Extended JSON field {} must be a non-empty array of valid values", key));
    }
    return {};
}

}  // namespace

bool is_hex(std::string_view text) noexcept {
    // Only a lowercase "0x" prefix is stripped, so "0X1f" fails on the 'X'. A bare "0x" fails
    // because nothing remains after the prefix.
    if (text.starts_with("0x")) text.remove_prefix(2);
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

Result<std::string_view> required_json_enum(const json::Object& object, std::string_view key, Names allowed) {
    VORN_TRY(text, json_string(object, key));
    // The match is exact and case-sensitive. The returned view points into the object, so it is
    // valid only while the object lives.
    if (std::find(allowed.begin(), allowed.end(), text) == allowed.end()) {
        return fail_message(vorn::fill("invalid Extended JSON field {}: {}; expected one of {}", key, text, join(allowed)));
    }
    return text;
}

Result<std::optional<std::string_view>> json_decimal(const json::Object& object, std::string_view key, bool required) {
    const json::Value* value = object.find(key);
    // Three outcomes: absent and optional gives an empty optional, absent and required gives an
    // error, and a present value must be a non-blank string.
    if (!value) {
        if (required) return fail_message(vorn::fill("missing required JSON field: {}", key));
        return std::optional<std::string_view>{};
    }
    const std::string* text = value->if_string();
    if (!text) return fail_message(vorn::fill("Extended JSON field {} must be a decimal string", key));
    if (text::blank(*text)) return fail_message(vorn::fill("Extended JSON field {} must not be empty", key));
    return std::optional<std::string_view>(*text);
}

Result<bool> qty_is_positive(std::string_view text) {
    VORN_TRY(value, read_f64("qty", text));
    // NaN and infinities give false rather than an error.
    return std::isfinite(value) && value > 0;
}

Status validate_fraction(std::string_view name, std::string_view text) {
    VORN_TRY_VOID(params::validate_non_negative_decimal(name, text));
    VORN_TRY(value, read_f64(name, text));
    // Runs after the non-negative decimal check, so the range is 0 to 1 inclusive: "1" passes and
    // "1.01" fails.
    if (value > 1) return fail_message(vorn::fill("Extended {} must not exceed 1", name));
    return {};
}

Status validate_expiry(std::uint64_t expiry_ms, std::string_view chain_id) {
    VORN_TRY(now, signing::now_ms());
    // The window is 28 days on the SN_SEPOLIA chain and 90 days on any other chain.
    const std::uint64_t days = chain_id == "SN_SEPOLIA" ? 28 : 90;
    // expiry_ms <= now is tested first, so the subtraction never wraps. With a 90-day window, now
    // plus exactly 90 * 86400000 ms passes and one millisecond more fails.
    if (expiry_ms <= now || expiry_ms - now > days * kDayMs) {
        return fail_message(vorn::fill("Extended expiryEpochMillis must be in the future and no more than {} days away",
                                 std::to_string(days)));
    }
    return {};
}

Status validate_settlement(const json::Value& value, std::string_view label) {
    const json::Object* settlement = value.if_object();
    if (!settlement) return fail_message(vorn::fill("Extended {} must be a JSON object", label));
    // Unknown fields are refused first, then the signature parts, the key and the position, and
    // this order decides which error is reported.
    VORN_TRY_VOID(params::object_allowed(*settlement, {"starkKey", "collateralPosition", "signature"}));
    VORN_TRY(signature_value, params::object_required(*settlement, "signature"));
    const json::Object* signature = signature_value->if_object();
    if (!signature) return fail_message(vorn::fill("Extended {} must be a JSON object", concat(label, ".signature")));
    VORN_TRY_VOID(params::object_allowed(*signature, {"r", "s"}));
    for (std::string_view part : {"r", "s"}) {
        VORN_TRY(text, json_string(*signature, part));
        if (!is_hex(text)) {
            return fail_message(vorn::fill("Extended JSON field {}.signature.{} must be hexadecimal", label, part));
        }
    }
    VORN_TRY(stark_key, json_string(*settlement, "starkKey"));
    if (!is_hex(stark_key)) return fail_message(vorn::fill("Extended JSON field {}.starkKey must be hexadecimal", label));
    VORN_TRY(position, json_string(*settlement, "collateralPosition"));
    // collateralPosition must be a JSON string whose text reads as an unsigned 64-bit integer, not
    // a JSON number.
    if (auto n = exchange::parse_u64(position); !n) {
        return fail_message(vorn::fill("invalid Extended JSON field {}.collateralPosition: {}", label, n.error()));
    }
    return {};
}

Status validate_trigger(const json::Value& value) {
    const json::Object* trigger = value.if_object();
    if (!trigger) return fail_message("Extended trigger must be a JSON object");
    VORN_TRY_VOID(params::object_allowed(*trigger, {"direction", "triggerPrice", "triggerPriceType", "executionPriceType"}));
    VORN_TRY(price, json_decimal(*trigger, "triggerPrice", true));
    VORN_TRY_VOID(params::validate_positive_decimal("trigger.triggerPrice", *price));
    // The enum checks run after the price check, so a bad price is reported before a bad type.
    VORN_TRY_VOID(required_json_enum(*trigger, "triggerPriceType", {"LAST", "MARK", "INDEX"}));
    VORN_TRY_VOID(required_json_enum(*trigger, "direction", {"UP", "DOWN"}));
    VORN_TRY_VOID(required_json_enum(*trigger, "executionPriceType", {"LIMIT", "MARKET"}));
    return {};
}

Status validate_tpsl_trigger(const json::Value& value, std::string_view leg) {
    const json::Object* object = value.if_object();
    if (!object) return fail_message(vorn::fill("Extended {} must be a JSON object", leg));
    VORN_TRY_VOID(params::object_allowed(
        *object, {"price", "priceType", "settlement", "triggerPrice", "triggerPriceType", "debuggingAmounts"}));
    VORN_TRY(trigger_price, json_decimal(*object, "triggerPrice", true));
    VORN_TRY_VOID(params::validate_positive_decimal(concat(leg, ".triggerPrice"), *trigger_price));
    VORN_TRY(price, json_decimal(*object, "price", true));
    VORN_TRY_VOID(params::validate_positive_decimal(concat(leg, ".price"), *price));
    VORN_TRY_VOID(required_json_enum(*object, "triggerPriceType", {"LAST", "MARK", "INDEX"}));
    VORN_TRY_VOID(required_json_enum(*object, "priceType", {"LIMIT", "MARKET"}));
    VORN_TRY(settlement, params::object_required(*object, "settlement"));
    // The leg's settlement is checked with a label such as "takeProfit.settlement", so errors name
    // the leg.
    return validate_settlement(*settlement, concat(leg, ".settlement"));
}

Status validate_order_body(const json::Value& value, const ExtendedSigningDomain& domain) {
    VORN_TRY(body, params::body_object(value, "order body"));
    VORN_TRY_VOID(params::object_allowed(
        *body, {"id", "market", "type", "side", "qty", "price", "timeInForce", "expiryEpochMillis", "fee", "nonce",
                "selfTradeProtectionLevel", "reduceOnly", "postOnly", "settlement", "trigger", "tpSlType", "takeProfit",
                "stopLoss", "rfqStartPrice", "cancelId", "builderFee", "builderId", "debuggingAmounts"}));
    VORN_TRY_VOID(json_string(*body, "id"));
    VORN_TRY_VOID(json_string(*body, "market"));
    // The type read here drives every branch below; once the enum check passes, it can only be one
    // of these four.
    VORN_TRY(type, required_json_enum(*body, "type", {"LIMIT", "MARKET", "CONDITIONAL", "TPSL"}));
    VORN_TRY_VOID(required_json_enum(*body, "side", {"BUY", "SELL"}));
    VORN_TRY(qty, json_decimal(*body, "qty", true));
    VORN_TRY_VOID(params::validate_non_negative_decimal("qty", *qty));
    VORN_TRY_VOID(required_json_enum(*body, "timeInForce", {"GTT", "IOC"}));
    VORN_TRY(expiry, json_u64(*body, "expiryEpochMillis"));
    // The expiry window depends on the signing domain's chain, so the same body can pass on one
    // chain and fail on another.
    VORN_TRY_VOID(validate_expiry(expiry, domain.chain_id));
    VORN_TRY(fee, json_decimal(*body, "fee", true));
    VORN_TRY_VOID(validate_fraction("fee", *fee));
    VORN_TRY(nonce, json_u64(*body, "nonce"));
    // Both ends are inclusive: 1 and 2147483648 pass, while 0 and 2147483649 fail.
    if (nonce < 1 || nonce > kMaxNonce) {
        return fail_message("Extended JSON field nonce must be between 1 and 2147483648");
    }
    VORN_TRY_VOID(required_json_enum(*body, "selfTradeProtectionLevel", {"DISABLED", "ACCOUNT", "CLIENT"}));
    VORN_TRY(reduce_only, json_bool(*body, "reduceOnly"));
    VORN_TRY(post_only, json_bool(*body, "postOnly"));
    const bool tpsl = type == "TPSL";
    // Price is required except for TPSL, where it may be absent. When present it may be zero for
    // TPSL and must be positive for any other type.
    VORN_TRY(price, json_decimal(*body, "price", !tpsl));
    if (price) {
        if (tpsl) {
            VORN_TRY_VOID(params::validate_non_negative_decimal("price", *price));
        } else {
            VORN_TRY_VOID(params::validate_positive_decimal("price", *price));
        }
    }
    VORN_TRY(rfq_start, json_decimal(*body, "rfqStartPrice", false));
    if (rfq_start) {
        // Checked before the value itself, so a malformed rfqStartPrice on a LIMIT order is
        // reported as the wrong order type.
        if (type != "MARKET") return fail_message("Extended rfqStartPrice is only valid for MARKET orders");
        VORN_TRY_VOID(params::validate_positive_decimal("rfqStartPrice", *rfq_start));
    }
    // An explicit null cancelId is treated like an absent one.
    if (const json::Value* cancel = body->find("cancelId"); cancel && !cancel->is_null()) {
        VORN_TRY_VOID(json_string(*body, "cancelId"));
    }
    VORN_TRY(builder_fee, json_decimal(*body, "builderFee", false));
    if (builder_fee) VORN_TRY_VOID(validate_fraction("builderFee", *builder_fee));
    VORN_TRY(builder_id, json_u64(*body, "builderId", false));
    // Both fields or neither; builderFee alone fails here even when its value is valid.
    if (builder_fee.has_value() != builder_id.has_value()) {
        return fail_message("Extended builderFee and builderId must be provided together");
    }

    // The TPSL branch returns before the top-level settlement check, so a TPSL body needs no
    // settlement of its own; each leg carries one.
    if (tpsl) {
        if (!is_true(reduce_only) || is_true(post_only)) {
            return fail_message("Extended TPSL orders must be reduce-only and cannot be post-only");
        }
        VORN_TRY(kind, required_json_enum(*body, "tpSlType", {"ORDER", "POSITION"}));
        VORN_TRY(amount, read_f64("qty", *qty));
        // POSITION needs qty zero and ORDER needs qty above zero. The negated comparison also
        // refuses NaN for ORDER.
        if ((kind == "POSITION" && amount != 0) || (kind == "ORDER" && !(amount > 0))) {
            return fail_message("Extended TPSL ORDER qty must be positive and POSITION qty must be zero");
        }
        if (price) {
            VORN_TRY(p, read_f64("price", *price));
            // The price only has to parse to zero, so "0.000" passes.
            if (p != 0) return fail_message("Extended TPSL price must be zero when provided");
        }
        const json::Value* take_profit = body->find("takeProfit");
        const json::Value* stop_loss = body->find("stopLoss");
        if (!take_profit && !stop_loss) return fail_message("Extended TPSL orders require takeProfit or stopLoss");
        if (take_profit) VORN_TRY_VOID(validate_tpsl_trigger(*take_profit, "takeProfit"));
        if (stop_loss) VORN_TRY_VOID(validate_tpsl_trigger(*stop_loss, "stopLoss"));
        return {};
    }

    // Every non-TPSL type needs a valid top-level settlement before its own checks run.
    VORN_TRY(settlement, params::object_required(*body, "settlement"));
    VORN_TRY_VOID(validate_settlement(*settlement, "settlement"));
    if (type == "LIMIT") {
        VORN_TRY(positive, qty_is_positive(*qty));
        if (!positive) return fail_message("Extended LIMIT order qty must be greater than zero");
    } else if (type == "MARKET") {
        // timeInForce is read again only to compare it; it already passed the GTT/IOC check above.
        VORN_TRY(time_in_force, json_string(*body, "timeInForce"));
        if (is_true(post_only) || time_in_force != "IOC") {
            return fail_message("Extended MARKET orders require IOC and cannot be post-only");
        }
        VORN_TRY(positive, qty_is_positive(*qty));
        if (!positive) return fail_message("Extended MARKET order qty must be greater than zero");
    } else {
        VORN_TRY(positive, qty_is_positive(*qty));
        if (!positive) return fail_message("Extended CONDITIONAL order qty must be greater than zero");
        VORN_TRY(trigger, params::object_required(*body, "trigger"));
        VORN_TRY_VOID(validate_trigger(*trigger));
    }
    return {};
}

Status validate_mass_cancel_body(const json::Value& value) {
    VORN_TRY(body, params::body_object(value, "mass cancel body"));
    VORN_TRY_VOID(params::object_allowed(*body, {"markets", "orderIds", "cancelAll", "externalOrderIds"}));
    // An empty object is refused even though every field is optional on its own.
    if (body->empty()) return fail_message("Extended mass cancel requires at least one field");
    VORN_TRY_VOID(json_bool(*body, "cancelAll"));
    auto text_id = [](const json::Value& v) { return v.is_string() && !text::blank(v.as_string()); };
    VORN_TRY_VOID(validate_non_empty_array(*body, "markets", text_id));
    VORN_TRY_VOID(validate_non_empty_array(*body, "externalOrderIds", text_id));
    // orderIds elements must read as unsigned integers other than zero, while the other two arrays
    // need non-blank strings.
    VORN_TRY_VOID(validate_non_empty_array(*body, "orderIds", [](const json::Value& v) {
        auto n = v.as_u64();
        return n && *n != 0;
    }));
    return {};
}

Status validate_signing_params(const ExtendedParams& p) {
    static constexpr std::string_view kNames[] = {
        "market", "product_symbol", "side", "qty", "quantity", "amount", "amount_of_synthetic", "price", "type",
        "order_type", "orderType", "post_only", "postOnly", "time_in_force", "timeInForce", "reduce_only", "reduceOnly",
        "expiry_epoch_millis", "expiryEpochMillis", "expire_time_ms", "nonce", "fee", "taker_fee", "takerFee",
        "self_trade_protection_level", "selfTradeProtectionLevel", "id", "external_id", "externalId",
        "order_external_id", "builder_fee", "builderFee", "builder_id", "builderId", "market_json", "marketJson"};
    VORN_TRY_VOID(p.ensure_allowed_names(kNames, {}));
    // Exactly one market name and one quantity name must be present; the groups below allow at
    // most one spelling each.
    VORN_TRY_VOID(p.ensure_exactly_one({"market", "product_symbol"}));
    VORN_TRY_VOID(p.ensure_exactly_one({"qty", "quantity", "amount", "amount_of_synthetic"}));
    VORN_TRY_VOID(p.ensure_at_most_one({"type", "order_type", "orderType"}));
    VORN_TRY_VOID(p.ensure_at_most_one({"post_only", "postOnly"}));
    VORN_TRY_VOID(p.ensure_at_most_one({"time_in_force", "timeInForce"}));
    VORN_TRY_VOID(p.ensure_at_most_one({"reduce_only", "reduceOnly"}));
    VORN_TRY_VOID(p.ensure_at_most_one({"expiry_epoch_millis", "expiryEpochMillis", "expire_time_ms"}));
    VORN_TRY_VOID(p.ensure_at_most_one({"fee", "taker_fee", "takerFee"}));
    VORN_TRY_VOID(p.ensure_at_most_one({"self_trade_protection_level", "selfTradeProtectionLevel"}));
    VORN_TRY_VOID(p.ensure_at_most_one({"id", "external_id", "externalId", "order_external_id"}));
    VORN_TRY_VOID(p.ensure_at_most_one({"builder_fee", "builderFee"}));
    VORN_TRY_VOID(p.ensure_at_most_one({"builder_id", "builderId"}));
    VORN_TRY_VOID(p.ensure_at_most_one({"market_json", "marketJson"}));
    VORN_TRY_VOID(p.first_required({"side"}));
    VORN_TRY_VOID(p.required_positive_decimal("price"));
    // Reads the quantity from whichever spelling is present; the exactly-one check above leaves a
    // single candidate.
    VORN_TRY(qty, p.first_required({"qty", "quantity", "amount", "amount_of_synthetic"}));
    VORN_TRY_VOID(params::validate_positive_decimal("qty", qty));
    if (auto type = p.get_any({"type", "order_type", "orderType"})) {
        // The type is compared case-insensitively, but time in force and self-trade protection
        // below are compared case-sensitively.
        if (!text::ascii_iequals(*type, "limit")) return fail_message("Extended automatic order signing currently supports LIMIT orders only");
    }
    for (std::string_view flag : {"post_only", "postOnly", "reduce_only", "reduceOnly"}) {
        VORN_TRY_VOID(p.optional_bool(flag));
    }
    if (auto tif = p.get_any({"time_in_force", "timeInForce"}); tif && *tif != "GTT" && *tif != "IOC") {
        return fail_message(vorn::fill("unsupported Extended time_in_force: {}", *tif));
    }
    // Each expiry spelling is checked separately, with a lower bound of 1.
    for (std::string_view expiry : {"expiry_epoch_millis", "expiryEpochMillis", "expire_time_ms"}) {
        VORN_TRY_VOID(p.optional_u64_range(expiry, 1, kU64Max));
    }
    // Same inclusive bound as the nonce in caller-built bodies.
    VORN_TRY_VOID(p.optional_u64_range("nonce", 1, kMaxNonce));
    if (auto fee = p.get_any({"fee", "taker_fee", "takerFee"})) VORN_TRY_VOID(validate_fraction("fee", *fee));
    if (auto stp = p.get_any({"self_trade_protection_level", "selfTradeProtectionLevel"});
        stp && *stp != "CLIENT" && *stp != "ACCOUNT" && *stp != "DISABLED") {
        return fail_message(vorn::fill("unsupported Extended self trade protection level: {}", *stp));
    }
    if (auto builder_fee = p.get_any({"builder_fee", "builderFee"})) {
        VORN_TRY_VOID(validate_fraction("builderFee", *builder_fee));
    }
    // Both spellings are checked because either one may be the one present.
    VORN_TRY_VOID(p.optional_u64_range("builder_id", 1, kU64Max));
    VORN_TRY_VOID(p.optional_u64_range("builderId", 1, kU64Max));
    // Pairing is judged across spellings, so builder_fee with builderId counts as a pair.
    if (p.get_any({"builder_fee", "builderFee"}).has_value() != p.get_any({"builder_id", "builderId"}).has_value()) {
        return fail_message("Extended builderFee and builderId must be provided together");
    }
    return {};
}

Result<std::string> fee_from_response(const json::Value& response, std::string_view market, bool maker) {
    // Expects a "data" array; any other shape is reported as a decode error, not a missing rate.
    const json::Value* data = response.get("data");
    if (!data || !data->is_array()) return fail(VornError::decode("Extended get_fees response did not contain data"));
    for (const json::Value& entry : data->as_array()) {
        const json::Value* name = entry.get("market");
        // Entries without a string "market" equal to the requested one are skipped; matching is
        // exact.
        if (!name || !name->is_string() || name->as_string() != market) continue;
        const json::Value* rate = entry.get(maker ? "makerFeeRate" : "takerFeeRate");
        // maker selects the maker rate and otherwise the taker rate, and an empty string counts as
        // missing.
        if (rate && rate->is_string() && !rate->as_string().empty()) return rate->as_string();
        break;  // later entries for the same market are not consulted
    }
    return fail(VornError::decode(vorn::fill("Extended get_fees response did not contain a fee rate for {}", market)));
}

}  // namespace vorn::exchanges::extended::trade
