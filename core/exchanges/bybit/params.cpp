/*
 * Validates and converts Bybit request parameters, and builds JSON bodies and symbol forms from
 * them. BybitParams adds a required signed-integer read to the kit's parameter view. The free
 * functions in params check single texts, fill JSON bodies with optional fields, and map product
 * symbols to Bybit symbols and categories. Each check returns a reason or a Status instead of
 * throwing, so callers can stop at the first failure with VORN_TRY.
 */
#include "exchanges/bybit/params.hpp"

#include <cmath>
#include <vector>

#include "crypto/crypto.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bybit {

// i64 gives an optional reading. A parse failure propagates out of VORN_TRY unchanged. Only a name
// that is absent reaches the missing-parameter error.
Result<std::int64_t> BybitParams::i64_required(std::string_view name) const {
    VORN_TRY(value, i64(name));
    if (!value) return fail(exchange::missing_parameter(name));
    return *value;
}

namespace params {

namespace {

// The shared reason parse_u8 and parse_u16 give when a reading parses as a u64 but does not fit
// their width.
constexpr std::string_view kTooLarge = "number too large to fit in target type";

// Always returns at least one piece and keeps empty pieces: "a--b" gives "a", "", "b"; "" gives
// one empty piece; "a-" gives "a" and "". The symbol fallbacks rely on these exact counts.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto at = text.find(sep);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

}  // namespace

// Reads the text as u64 first, so a parse reason passes through as is. A larger value gets
// kTooLarge: "255" gives 255, "256" fails.
std::expected<std::uint8_t, std::string_view> parse_u8(std::string_view text) noexcept {
    auto v = exchange::parse_u64(text);
    if (!v) return std::unexpected(v.error());
    if (*v > 0xFF) return std::unexpected(kTooLarge);
    return static_cast<std::uint8_t>(*v);
}

std::expected<std::uint16_t, std::string_view> parse_u16(std::string_view text) noexcept {
    auto v = exchange::parse_u64(text);
    if (!v) return std::unexpected(v.error());
    if (*v > 0xFFFF) return std::unexpected(kTooLarge);
    return static_cast<std::uint16_t>(*v);
}

bool positive_number(std::string_view text) noexcept {
    auto v = exchange::parse_f64(text);
    return v && *v > 0;
}

bool positive_finite(std::string_view text) noexcept {
    auto v = exchange::parse_f64(text);
    return v && *v > 0 && std::isfinite(*v);
}

// Only ASCII is accepted, so any byte of 0x80 or above fails, as does an empty text.
bool link_id(std::string_view text, std::size_t max) noexcept {
    if (text.empty() || text.size() > max) return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
        if (!ok) return false;
    }
    return true;
}

// Exact, case-sensitive byte comparison; an empty list never matches.
bool listed(Names allowed, std::string_view value) noexcept {
    for (auto a : allowed) {
        if (a == value) return true;
    }
    return false;
}

VornError not_one_of(std::string_view name, Names allowed) {
    std::string joined;
    for (auto a : allowed) {
        if (!joined.empty()) joined += ", ";
        joined += a;
    }
    return VornError::message(fill("{} must be one of {}", name, joined));
}

json::Value string_body(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
    json::Object body;
    for (const auto& [name, value] : pairs) body.insert_or_assign(std::string(name), json::Value(value));
    return json::Value(std::move(body));
}

// An absent value leaves the body untouched. A present empty value is inserted as an empty JSON
// string.
void insert_optional_string(json::Object& body, std::string_view name, std::optional<std::string_view> value) {
    if (value) body.insert_or_assign(std::string(name), json::Value(*value));
}

// A text that does not parse adds nothing to the body, and the failure carries the parser's reason
// after the parameter name.
Status insert_optional_i64(json::Object& body, std::string_view name, std::optional<std::string_view> value) {
    if (!value) return {};
    auto n = exchange::parse_i64(*value);
    if (!n) return fail_message(fill("invalid integer parameter {}: {}", name, n.error()));
    body.insert_or_assign(std::string(name), json::Value::from_i64(*n));
    return {};
}

// "TRUE" and "False" are accepted; "1", "yes" and "" fail with the text quoted in the reason.
Status insert_optional_bool(json::Object& body, std::string_view name, std::optional<std::string_view> value) {
    if (!value) return {};
    if (text::ascii_iequals(*value, "true")) {
        body.insert_or_assign(std::string(name), json::Value(true));
    } else if (text::ascii_iequals(*value, "false")) {
        body.insert_or_assign(std::string(name), json::Value(false));
    } else {
        return fail_message(fill("invalid boolean parameter {}: {}", name, *value));
    }
    return {};
}

// Returns success at the first name present. The list is only fully joined when none is present,
// so the message then names every candidate.
Status require_one_identifier(const BybitParams& params, Names names) {
    std::string joined;
    for (auto n : names) {
        if (params.has(n)) return {};
        if (!joined.empty()) joined += ", ";
        joined += n;
    }
    return fail_message(fill("one of {} is required", joined));
}

// Case is kept in the output. "eth-usdt-swap" matches the four-or-three-part rules
// case-insensitively: as three parts it gives "ethusdt". A two-part "BTC-USDT" or a three-part
// symbol ending in something other than SPOT or SWAP comes back unchanged.
std::string exchange_symbol_fallback(std::string_view symbol) {
    const auto parts = split(symbol, '-');
    if (parts.size() == 4 && text::ascii_iequals(parts[3], "SWAP")) {
        if (text::ascii_iequals(parts[1], "USD")) return concat(parts[0], parts[1], parts[2]);
        return concat(parts[0], parts[1], "-", parts[2]);
    }
    if (parts.size() == 3 && (text::ascii_iequals(parts[2], "SPOT") || text::ascii_iequals(parts[2], "SWAP"))) {
        return concat(parts[0], parts[1]);
    }
    return std::string(symbol);
}

// Only symbols of three or more parts are inspected, and SPOT is tested before USD, so
// "BTC-USD-SPOT" gives "spot" while "BTC-USD-SWAP" gives "inverse". "BTC-USDT" returns the
// fallback.
std::string category_for_product_symbol_fallback(std::string_view symbol, std::string_view fallback) {
    const auto parts = split(symbol, '-');
    if (parts.size() >= 3) {
        if (text::ascii_iequals(parts[2], "SPOT")) return "spot";
        if (text::ascii_iequals(parts[1], "USD")) return "inverse";
    }
    return std::string(fallback);
}

// A failure from the UUID generator propagates as the Result's error.
Result<std::string> generate_transfer_id() { return crypto::uuid_v4(); }

}  // namespace params
}  // namespace vorn::exchanges::bybit
