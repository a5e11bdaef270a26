#include "exchanges/extended/signing.hpp"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <array>
#include <chrono>

#include "crypto/crypto.hpp"
#include "error/text.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::extended {

Result<json::Value> ExtendedResponseValidator::validate(const http::HttpResponse& response) const {
    VORN_TRY_VOID(response.ensure_success());
    if (auto data = json::parse_raw(response.body)) return std::move(*data);
    VORN_TRY(text, response.text());
    return json::Value(std::move(text));
}

namespace signing {

namespace {

// Overwrites a copy of the private key when it goes out of scope.
class WipeOnExit {
public:
    explicit WipeOnExit(Felt& key) noexcept : key_(key) {}
    ~WipeOnExit() { crypto::secure_wipe(std::span(reinterpret_cast<std::uint8_t*>(&key_), sizeof key_)); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    Felt& key_;
};

const Felt& order_selector() {
    static const Felt selector = *Felt::from_hex(kOrderSelector);
    return selector;
}

}  // namespace

Result<Felt> felt_short_string(std::string_view text) { return stark::short_string(text); }

Result<Felt> parse_felt_hex(std::string_view text, std::string_view label) {
    auto felt = Felt::from_hex(text);
    if (!felt) return fail_message(vorn::fill("invalid {}: {}", label, felt.error().text()));
    return *felt;
}

Result<Felt> order_message_hash(const StarkOrderMessage& m) {
    const Felt order[] = {order_selector(),
                          Felt::from_u64(m.position_id),
                          m.base_asset_id,
                          Felt::from_i64(m.base_amount),
                          m.quote_asset_id,
                          Felt::from_i64(m.quote_amount),
                          m.fee_asset_id,
                          Felt::from_u64(m.fee_amount),
                          Felt::from_u64(m.expiration),
                          Felt::from_u64(m.salt)};
    // A client signs in one domain: its hash is kept per thread for the next order.
    thread_local ExtendedSigningDomain last_domain;
    thread_local std::optional<Felt> last_hash;
    const auto& d = m.domain;
    if (!last_hash || d.name != last_domain.name || d.version != last_domain.version ||
        d.chain_id != last_domain.chain_id || d.revision != last_domain.revision) {
        VORN_TRY(domain, stark::domain_hash(stark::StarknetDomain{d.name, d.version, d.chain_id, d.revision}));
        last_domain = d;
        last_hash = domain;
    }
    return stark::typed_message_hash(*last_hash, m.public_key, stark::poseidon_hash_many(order));
}

Result<Signature> sign_message(const Felt& private_key, const Felt& message_hash) {
    std::optional<Felt> seed;
    for (;;) {
        VORN_TRY(k, stark::rfc6979_nonce(message_hash, private_key, seed));
        auto signature = stark::sign_with_nonce(private_key, message_hash, k);
        if (signature) return *signature;
        switch (signature.error()) {
            case stark::SignRefusal::MessageHashOutOfRange:
                return fail_message("Extended message hash is outside the Stark signing range");
            case stark::SignRefusal::InvalidPrivateKey:
                return fail_message("Stark private key is outside the valid range");
            case stark::SignRefusal::InvalidNonce:
                seed = seed ? *seed + Felt::from_u64(1) : Felt::from_u64(1);
                break;
        }
    }
}

Result<std::uint64_t> random_nonce() {
    std::array<unsigned char, 4> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        char reason[256] = "the secure random source failed";
        if (const unsigned long code = ERR_get_error()) ERR_error_string_n(code, reason, sizeof reason);
        return fail(VornError::runtime(reason));
    }
    bytes[0] &= 0x7f;
    const std::uint64_t n = (std::uint64_t{bytes[0]} << 24) | (std::uint64_t{bytes[1]} << 16) |
                            (std::uint64_t{bytes[2]} << 8) | std::uint64_t{bytes[3]};
    return n == 0 ? 1 : n;
}

Result<std::uint64_t> now_ms() {
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    if (since.count() < 0) return fail(VornError::runtime("second time provided was later than self"));
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(since).count());
}

// ---- the market record -------------------------------------------------------

namespace {

std::string kind_text(const json::Value& v) {
    switch (v.type()) {
        case json::Type::Null: return "null";
        case json::Type::Bool: return vorn::fill("boolean `{}`", v.as_bool() ? "true" : "false");
        case json::Type::Number:
            return vorn::fill(v.as_i64() || v.as_u64() ? "integer `{}`" : "floating point `{}`", v.number_text());
        case json::Type::String: return concat("string ", json::Value(v.as_string()).dump());
        case json::Type::Array: return "sequence";
        case json::Type::Object: return "map";
    }
    return "value";
}

std::unexpected<std::string> invalid_type(const json::Value& v, std::string_view expected) {
    return std::unexpected(concat("invalid type: ", kind_text(v), ", expected ", expected));
}

std::expected<std::string, std::string> read_string(const json::Value& v) {
    if (!v.is_string()) return invalid_type(v, "a string");
    return v.as_string();
}

std::expected<std::uint64_t, std::string> read_u64(const json::Value& v) {
    if (auto n = v.as_u64()) return *n;
    return invalid_type(v, "u64");
}

// A record of `names.size()` members, from an object or from an array in
// member order; `read_member(i, value)` takes each present member.
template <class ReadMember>
std::expected<void, std::string> read_record(const json::Value& value, std::string_view type,
                                             std::initializer_list<std::string_view> names,
                                             std::initializer_list<bool> required, ReadMember read_member) {
    if (const json::Array* array = value.if_array()) {
        if (array->size() != names.size()) {
            return std::unexpected(vorn::fill("invalid length {}, expected {} with {} elements", std::to_string(array->size()),
                                        type, std::to_string(names.size())));
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto ok = read_member(i, (*array)[i]);
            if (!ok) return ok;
        }
        return {};
    }
    const json::Object* object = value.if_object();
    if (!object) return invalid_type(value, type);
    std::size_t i = 0;
    for (auto name = names.begin(); name != names.end(); ++name, ++i) {
        const json::Value* member = object->find(*name);
        if (!member) {
            if (required.begin()[i]) return std::unexpected(vorn::fill("missing field `{}`", *name));
            continue;
        }
        auto ok = read_member(i, *member);
        if (!ok) return ok;
    }
    return {};
}

std::expected<ExtendedL2Config, std::string> read_l2_config(const json::Value& value) {
    ExtendedL2Config out;
    auto ok = read_record(value, "struct ExtendedL2Config",
                          {"collateralId", "collateralResolution", "syntheticId", "syntheticResolution"},
                          {true, true, true, true}, [&](std::size_t i, const json::Value& v) -> std::expected<void, std::string> {
                              if (i == 0 || i == 2) {
                                  auto s = read_string(v);
                                  if (!s) return std::unexpected(s.error());
                                  (i == 0 ? out.collateral_id : out.synthetic_id) = std::move(*s);
                              } else {
                                  auto n = read_u64(v);
                                  if (!n) return std::unexpected(n.error());
                                  (i == 1 ? out.collateral_resolution : out.synthetic_resolution) = *n;
                              }
                              return {};
                          });
    if (!ok) return std::unexpected(ok.error());
    return out;
}

}  // namespace

std::expected<ExtendedMarket, std::string> ExtendedMarket::read(const json::Value& value) {
    ExtendedMarket out;
    auto ok = read_record(value, "struct ExtendedMarket", {"name", "isRfq", "l2Config"}, {true, false, true},
                          [&](std::size_t i, const json::Value& v) -> std::expected<void, std::string> {
                              if (i == 0) {
                                  auto s = read_string(v);
                                  if (!s) return std::unexpected(s.error());
                                  out.name = std::move(*s);
                              } else if (i == 1) {
                                  if (!v.is_bool()) return invalid_type(v, "a boolean");
                                  out.is_rfq = v.as_bool();
                              } else {
                                  auto l2 = read_l2_config(v);
                                  if (!l2) return std::unexpected(l2.error());
                                  out.l2_config = std::move(*l2);
                              }
                              return {};
                          });
    if (!ok) return std::unexpected(ok.error());
    return out;
}

Result<ExtendedMarket> extract_market_from_response(const json::Value& value, std::string_view market) {
    const json::Array* rows = nullptr;
    if (const json::Value* data = value.get("data"); data && data->is_array()) {
        rows = &data->as_array();
    } else if (value.is_array()) {
        rows = &value.as_array();
    }
    if (!rows) return fail(VornError::decode("Extended markets response did not contain a data array"));
    for (const json::Value& row : *rows) {
        const json::Value* name = row.get("name");
        if (!name || !name->is_string() || name->as_string() != market) continue;
        auto record = ExtendedMarket::read(row);
        if (!record) return fail(VornError::decode(vorn::fill("invalid Extended market schema: {}", record.error())));
        return std::move(*record);
    }
    // No row of this market: signing another row would place the order on
    // that market at the caller's price and size.
    return fail_message(vorn::fill("Extended market not found: {}", market));
}

Result<std::optional<ExtendedMarket>> extract_market_from_param(const ExtendedParams& params, std::string_view market) {
    auto text = params.get_any({"market_json", "marketJson"});
    if (!text) return std::optional<ExtendedMarket>{};
    auto value = json::parse_raw(*text);
    if (!value) return fail_message(vorn::fill("invalid market_json: {}", value.error()));
    ExtendedMarket record;
    if (value->is_array() || (value->is_object() && value->get("data"))) {
        VORN_TRY(found, extract_market_from_response(*value, market));
        record = std::move(found);
    } else {
        auto read = ExtendedMarket::read(*value);
        if (!read) return fail_message(vorn::fill("invalid market_json: {}", read.error()));
        record = std::move(*read);
    }
    if (record.name != market) {
        return fail_message(vorn::fill("market_json describes {}, not the order market {}", record.name, market));
    }
    return std::optional<ExtendedMarket>(std::move(record));
}

// ---- the signed order -----------------------------------------------------------

namespace {

constexpr std::uint64_t kDayMs = 86'400'000;
constexpr std::uint64_t kDefaultExpiryMs = 3'600'000;
constexpr std::uint64_t kSettlementBufferSeconds = 14 * 86'400;
constexpr std::uint64_t kMaxNonce = std::uint64_t{1} << 31;

}  // namespace

Result<ExtendedSignedOrder> build_signed_order(const ExtendedParams& params, ExtendedMarket market,
                                               const ExtendedSigningCredentials& credentials,
                                               const ExtendedSigningDomain& domain, Clock clock_now) {
    // Reading, in the documented order.
    const std::string type = text::ascii_upper(params.get_any({"type", "order_type", "orderType"}).value_or("LIMIT"));
    VORN_TRY(side_text, params.first_required({"side"}));
    const std::string side = text::ascii_upper(side_text);
    if (side != "BUY" && side != "SELL") return fail_message(vorn::fill("unsupported Extended order side: {}", side_text));
    VORN_TRY(qty_text, params.first_required({"qty", "quantity", "amount", "amount_of_synthetic"}));
    VORN_TRY(price_text, params.first_required({"price"}));
    VORN_TRY(fee_text, params.first_required({"fee", "taker_fee", "takerFee"}));
    std::optional<ExactDecimal> builder_fee;
    if (auto text = params.get_any({"builder_fee", "builderFee"})) {
        VORN_TRY(parsed, ExactDecimal::parse(*text, "builder_fee"));
        builder_fee = std::move(parsed);
    }
    std::optional<std::uint64_t> builder_id;
    if (auto text = params.get_any({"builder_id", "builderId"})) {
        VORN_TRY(parsed, parse_u64(*text, "builder_id"));
        builder_id = parsed;
    }
    VORN_TRY(qty, ExactDecimal::parse(qty_text, "qty"));
    VORN_TRY(price, ExactDecimal::parse(price_text, "price"));
    VORN_TRY(post_only, parse_bool(params.get_any({"post_only", "postOnly"}).value_or("false")));
    const std::string time_in_force = text::ascii_upper(params.get_any({"time_in_force", "timeInForce"}).value_or("GTT"));
    std::optional<std::uint64_t> expiry_param;
    if (auto text = params.get_any({"expiry_epoch_millis", "expiryEpochMillis", "expire_time_ms"})) {
        VORN_TRY(parsed, parse_u64(*text, "expiry_epoch_millis"));
        expiry_param = parsed;
    }
    VORN_TRY(clock, clock_now());
    const std::uint64_t expiry = expiry_param.value_or(clock + kDefaultExpiryMs);
    VORN_TRY(fee, ExactDecimal::parse(fee_text, "fee"));
    const std::string stp =
        text::ascii_upper(params.get_any({"self_trade_protection_level", "selfTradeProtectionLevel"}).value_or("ACCOUNT"));
    std::uint64_t nonce = 0;
    if (auto text = params.get("nonce")) {
        VORN_TRY(parsed, parse_u64(*text, "nonce"));
        nonce = parsed;
    } else {
        VORN_TRY(drawn, random_nonce());
        nonce = drawn;
    }
    const auto order_id = params.get_any({"id", "external_id", "externalId", "order_external_id"});
    VORN_TRY(reduce_only, parse_bool(params.get_any({"reduce_only", "reduceOnly"}).value_or("false")));

    // Checking.
    if (type != "LIMIT") return fail_message("Extended automatic order signing currently supports LIMIT orders only");
    if (!qty.is_positive()) return fail_message("Extended qty must be positive");
    if (!price.is_positive()) return fail_message("Extended price must be positive");
    if (fee.is_negative() || fee.is_greater_than_one()) return fail_message("Extended fee must be between zero and one");
    if (builder_fee && (builder_fee->is_negative() || builder_fee->is_greater_than_one())) {
        return fail_message("Extended builder_fee must be between zero and one");
    }
    if (builder_fee.has_value() != builder_id.has_value()) {
        return fail_message("Extended builder_fee and builder_id must be provided together");
    }
    if (time_in_force != "GTT" && time_in_force != "IOC") {
        return fail_message(vorn::fill("unsupported Extended time_in_force: {}", time_in_force));
    }
    if (stp != "CLIENT" && stp != "ACCOUNT" && stp != "DISABLED") {
        return fail_message(vorn::fill("unsupported Extended self_trade_protection_level: {}", stp));
    }
    if (nonce < 1 || nonce > kMaxNonce) return fail_message("Extended nonce must be between 1 and 2147483648");
    VORN_TRY(now, clock_now());
    const std::uint64_t window_days = domain.chain_id == "SN_SEPOLIA" ? 28 : 90;
    if (expiry <= now || expiry - now > window_days * kDayMs) {
        return fail_message(vorn::fill("Extended expiry_epoch_millis must be in the future and no more than {} days away",
                                 std::to_string(window_days)));
    }
    VORN_TRY(private_key, parse_felt_hex(credentials.stark_private_key, "stark_private_key"));
    WipeOnExit wipe(private_key);
    VORN_TRY(public_key, parse_felt_hex(credentials.stark_public_key, "stark_public_key"));
    VORN_TRY(synthetic_id, parse_felt_hex(market.l2_config.synthetic_id, "synthetic asset id"));
    VORN_TRY(collateral_id, parse_felt_hex(market.l2_config.collateral_id, "collateral asset id"));

    // Amounts: a buy rounds both amounts up, a sell truncates both; the fee
    // always rounds up.
    const bool sell = side == "SELL";
    const ExactDecimal notional = ExactDecimal::mul(qty, price);
    VORN_TRY(synthetic, qty.to_stark_amount(market.l2_config.synthetic_resolution, sell));
    VORN_TRY(collateral, notional.to_stark_amount(market.l2_config.collateral_resolution, sell));
    const ExactDecimal rate = builder_fee ? ExactDecimal::add(fee, *builder_fee) : fee;
    VORN_TRY(fee_amount, ExactDecimal::mul(rate, notional).to_stark_fee(market.l2_config.collateral_resolution));
    const std::int64_t base_amount = sell ? -synthetic : synthetic;
    const std::int64_t quote_amount = sell ? collateral : -collateral;
    const std::uint64_t expiration = (expiry + 999) / 1000 + kSettlementBufferSeconds;

    StarkOrderMessage message;
    message.domain = domain;
    message.position_id = credentials.vault_number;
    message.base_asset_id = synthetic_id;
    message.base_amount = base_amount;
    message.quote_asset_id = collateral_id;
    message.quote_amount = quote_amount;
    message.fee_asset_id = collateral_id;
    message.fee_amount = fee_amount;
    message.expiration = expiration;
    message.salt = nonce;
    message.public_key = public_key;
    VORN_TRY(hash, order_message_hash(message));
    VORN_TRY(signature, sign_message(private_key, hash));

    json::Object settlement;
    json::Object sig;
    sig.push_back("r", signature.r.to_hex());
    sig.push_back("s", signature.s.to_hex());
    settlement.push_back("signature", std::move(sig));
    settlement.push_back("starkKey", public_key.to_hex());
    settlement.push_back("collateralPosition", std::to_string(credentials.vault_number));
    json::Object amounts;
    amounts.push_back("collateralAmount", std::to_string(quote_amount));
    amounts.push_back("feeAmount", std::to_string(fee_amount));
    amounts.push_back("syntheticAmount", std::to_string(base_amount));

    json::Object body;
    body.reserve(17);
    body.push_back("id", order_id ? std::string(*order_id) : hash.to_decimal());
    body.push_back("market", market.name);
    body.push_back("type", type);
    body.push_back("side", side);
    body.push_back("qty", qty.to_plain_string());
    body.push_back("price", price.to_plain_string());
    body.push_back("reduceOnly", reduce_only);
    body.push_back("postOnly", post_only);
    body.push_back("timeInForce", time_in_force);
    body.push_back("expiryEpochMillis", json::Value::from_u64(expiry));
    body.push_back("fee", fee.to_plain_string());
    body.push_back("nonce", std::to_string(nonce));
    body.push_back("selfTradeProtectionLevel", stp);
    body.push_back("settlement", std::move(settlement));
    body.push_back("debuggingAmounts", std::move(amounts));
    if (builder_fee) body.push_back("builderFee", builder_fee->to_plain_string());
    if (builder_id) body.push_back("builderId", json::Value::from_u64(*builder_id));
    return ExtendedSignedOrder{json::Value(std::move(body)), hash, market.is_rfq};
}

exchange::ValidatedResponse signed_order_response(json::Value body, const Felt& message_hash) {
    json::Object data;
    data.push_back("order", std::move(body));
    data.push_back("orderHash", message_hash.to_hex());
    return exchange::ValidatedResponse{200, {}, json::Value(std::move(data))};
}

}  // namespace signing
}  // namespace vorn::exchanges::extended
