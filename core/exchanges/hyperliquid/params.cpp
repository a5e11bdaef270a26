/*
 * Reads and checks the text parameters of a Hyperliquid operation. Each typed reader looks up a
 * name through the kit's parameter view, which takes the first pair of that name, then parses or
 * normalizes the text and fails with a message that names the parameter. The required readers
 * reject absent or blank values through required. The optional readers return an empty optional
 * only when the name is absent. The params helpers lower-case hex identifiers, derive a coin from
 * product symbols, and rewrite decimal text into the exponent-free form that wire_decimal builds.
 */
#include "exchanges/hyperliquid/params.hpp"

#include <algorithm>
#include <cmath>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::hyperliquid {
namespace {

bool is_hex(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Accepts exactly digits + 2 characters: a 0x or 0X prefix followed only by hex digits. Anything
// shorter, longer or unprefixed gives nullopt. The result always uses a lower-case 0x and
// lower-case digits, e.g. "0XAbC1" with digits 4 gives "0xabc1".
std::optional<std::string> normalize_hex(std::string_view value, std::size_t digits) {
    if (value.size() != digits + 2 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return std::nullopt;
    std::string out = "0x";
    out.reserve(digits + 2);
    for (char c : value.substr(2)) {
        if (!is_hex(c)) return std::nullopt;
        out.push_back(text::ascii_lower(c));
    }
    return out;
}

// "1", "true", "True" or "0", "false", "False".
std::optional<bool> read_bool(std::string_view v) noexcept {
    if (v == "1" || v == "true" || v == "True") return true;
    if (v == "0" || v == "false" || v == "False") return false;
    return std::nullopt;
}

// Builds the list of allowed values for error messages, e.g. {"a", "b"} gives "a, b"; an empty
// span gives an empty string.
std::string join(std::span<const std::string_view> items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += items[i];
    }
    return out;
}

}  // namespace

Result<std::int64_t> HyperliquidParams::required_i64(std::string_view name) const {
    VORN_TRY(v, required(name));
    auto n = exchange::parse_i64(v);
    if (!n) return fail_message(fill("invalid integer parameter {}: {}", name, n.error()));
    return *n;
}

Result<std::uint64_t> HyperliquidParams::required_u64(std::string_view name) const {
    VORN_TRY(v, required(name));
    auto n = exchange::parse_u64(v);
    if (!n) return fail_message(fill("invalid unsigned integer parameter {}: {}", name, n.error()));
    return *n;
}

// An absent name gives an empty optional, but a present value is never skipped: if it fails to
// parse, the call fails.
Result<std::optional<std::uint64_t>> HyperliquidParams::optional_u64(std::string_view name) const {
    auto v = get(name);
    if (!v) return std::optional<std::uint64_t>();
    auto n = exchange::parse_u64(*v);
    if (!n) return fail_message(fill("invalid integer parameter {}: {}", name, n.error()));
    return std::optional<std::uint64_t>(*n);
}

Result<bool> HyperliquidParams::required_bool(std::string_view name) const {
    VORN_TRY(v, required(name));
    auto b = read_bool(v);
    if (!b) return fail_message(fill("invalid boolean parameter: {}", name));
    return *b;
}

Result<std::optional<bool>> HyperliquidParams::optional_bool(std::string_view name) const {
    auto v = get(name);
    if (!v) return std::optional<bool>();
    auto b = read_bool(*v);
    if (!b) return fail_message(fill("invalid boolean parameter: {}", name));
    return std::optional<bool>(*b);
}

Result<std::string_view> HyperliquidParams::positive_decimal(std::string_view name) const {
    VORN_TRY(v, required(name));
    auto d = params::parse_decimal(v);
    if (!d) return fail_message(fill("invalid decimal parameter {}: {}", name, d.error()));
    // The !(*d > 0) test rejects zero and negatives. The original text is returned rather than the
    // double, so callers such as wire_decimal work on the exact digits given.
    if (!std::isfinite(*d) || !(*d > 0)) return fail_message(fill("parameter {} must be a finite positive decimal", name));
    return v;
}

Result<std::string_view> HyperliquidParams::required_one_of(std::string_view name,
                                                            std::span<const std::string_view> allowed) const {
    VORN_TRY(v, required(name));
    // The comparison is exact and case-sensitive, so "gtc" does not match an allowed "Gtc".
    if (std::find(allowed.begin(), allowed.end(), v) == allowed.end()) {
        return fail_message(fill("invalid Hyperliquid {}: {}; expected one of {}", name, v, join(allowed)));
    }
    return v;
}

Result<msgpack::OrderedValue> HyperliquidParams::ordered_json_required(std::string_view name) const {
    VORN_TRY(v, required(name));
    return msgpack::parse_ordered_json(v, name);
}

Result<std::string> HyperliquidParams::cloid(std::string_view name) const {
    VORN_TRY(v, required(name));
    return params::normalize_cloid(v, name);
}

Result<std::optional<std::string>> HyperliquidParams::optional_cloid(std::string_view name) const {
    auto v = get(name);
    if (!v) return std::optional<std::string>();
    VORN_TRY(c, params::normalize_cloid(*v, name));
    return std::optional<std::string>(std::move(c));
}

Result<std::string> HyperliquidParams::address(std::string_view name) const {
    VORN_TRY(v, required(name));
    return params::normalize_address(v, name);
}

Result<std::optional<std::string>> HyperliquidParams::optional_address(std::string_view name) const {
    auto v = get(name);
    if (!v) return std::optional<std::string>();
    VORN_TRY(a, params::normalize_address(*v, name));
    return std::optional<std::string>(std::move(a));
}

HyperliquidParams HyperliquidParams::with_overrides(Params overrides) const {
    HyperliquidParams out(pairs_);
    for (auto& [name, value] : overrides) {
        // find_if stops at the first pair of the name, so later duplicates in the copy stay as
        // they were. If a name repeats within overrides, the later override overwrites whichever
        // pair the earlier one replaced or appended, so the last one wins.
        auto it = std::find_if(out.pairs_.begin(), out.pairs_.end(), [&](const auto& p) { return p.first == name; });
        if (it != out.pairs_.end()) {
            it->second = std::move(value);
        } else {
            out.pairs_.emplace_back(std::move(name), std::move(value));
        }
    }
    return out;
}

void HyperliquidParams::push(std::string name, std::string value) {
    if (!has(name)) pairs_.emplace_back(std::move(name), std::move(value));
}

namespace params {

VornError invalid(std::string_view message) { return exchange::invalid(kParamTexts, message); }

Result<std::string> normalize_cloid(std::string_view value, std::string_view name) {
    auto out = normalize_hex(value, 32);
    if (!out) return fail_message(fill("Hyperliquid {} must be a 0x-prefixed 16-byte hex value", name));
    return std::move(*out);
}

Result<std::string> normalize_address(std::string_view value, std::string_view name) {
    auto out = normalize_hex(value, 40);
    if (!out) return fail_message(fill("Hyperliquid {} must be a 0x-prefixed 20-byte address", name));
    return std::move(*out);
}

bool is_canonical_product_symbol(std::string_view symbol) noexcept {
    auto ends_with = [&](std::string_view suffix) {
        return symbol.size() >= suffix.size() &&
               text::ascii_iequals(symbol.substr(symbol.size() - suffix.size()), suffix);
    };
    return ends_with("-SPOT") || ends_with("-SWAP") || ends_with("-FUTURE") || ends_with("-OPTION");
}

std::string fallback_coin(std::string_view symbol) {
    if (!is_canonical_product_symbol(symbol)) return std::string(symbol);
    // Example: "btc-usdt-swap" gives "BTC". A symbol that starts with '-', such as "-SWAP", gives
    // an empty string, and non-canonical text keeps its case.
    return text::ascii_upper(symbol.substr(0, symbol.find('-')));
}

std::expected<double, std::string_view> parse_decimal(std::string_view text) noexcept {
    return exchange::parse_f64(text);
}

Result<std::string> wire_decimal(std::string_view text, std::string_view name) {
    // Split into digits and a decimal exponent: value = digits * 10^exp.
    std::string_view t = text;
    // Only a leading '+' is dropped; the header requires a positive value, so no '-' is handled.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    std::int64_t exp = 0;
    if (auto e = t.find_first_of("eE"); e != std::string_view::npos) {
        auto n = exchange::parse_i64(t.substr(e + 1));
        // An exponent beyond 64 bits cannot give a finite positive double
        // with at most eight places that is not far outside any market.
        if (!n || *n > 4096 || *n < -4096) {
            return fail_message(fill("Hyperliquid {} must have at most 8 decimal places", name));
        }
        exp = *n;
        t = t.substr(0, e);
    }
    std::string digits;
    digits.reserve(t.size());
    for (char c : t) {
        // Dots are skipped, so digits holds only the mantissa; the dot's position goes into the
        // exponent next.
        if (c == '.') {
            continue;
        }
        digits.push_back(c);
    }
    // Each character after the dot lowers the exponent by one: "2.50" gives digits "250" and exp
    // -2.
    if (auto dot = t.find('.'); dot != std::string_view::npos) exp -= static_cast<std::int64_t>(t.size() - dot - 1);
    // Drop trailing zeros into the exponent and leading zeros outright.
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        // Trailing zeros are absorbed before the places check, so "1.000000000" becomes "1" with
        // exp 0 and passes, and "2.50" becomes "25" with exp -1.
        ++exp;
    }
    const auto first = digits.find_first_not_of('0');
    // An all-zero mantissa collapses to "0"; "007.5" ends as "75" with exp -1.
    digits = first == std::string::npos ? std::string("0") : digits.substr(first);
    // Fails when more than eight significant fractional digits remain: "0.000000001" reduces to
    // "1" with exp -9.
    if (exp < -8) return fail_message(fill("Hyperliquid {} must have at most 8 decimal places", name));
    // A non-negative exponent pads with zeros: "1e3" gives "1" with exp 3, so "1000".
    if (exp >= 0) return digits + std::string(static_cast<std::size_t>(exp), '0');
    const auto places = static_cast<std::size_t>(-exp);
    // When the fraction is at least as long as the digits, zeros are padded after "0.":
    // "0.00012300" reduces to "123" with exp -6 and gives "0.000123".
    if (digits.size() <= places) return "0." + std::string(places - digits.size(), '0') + digits;
    // Otherwise the dot goes places digits from the end: "25" with exp -1 gives "2.5".
    return digits.substr(0, digits.size() - places) + "." + digits.substr(digits.size() - places);
}

}  // namespace params
}  // namespace vorn::exchanges::hyperliquid
