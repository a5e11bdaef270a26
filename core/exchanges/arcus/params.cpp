/*
 * Exact decimal helpers over unsigned 128-bit integers, plus the parameter map look-ups and hex
 * text checks the request builders use. decimal_parts turns text into (units, scale), and scaled
 * raises that to a common scale. exact_units, compare_decimals and decimal_product_below each
 * parse their inputs first, bring them to one scale, then work on plain integers. Every
 * multiplication and power of ten is checked against the 128-bit maximum, and overflow is reported
 * as a failure instead of wrapping.
 */
#include "exchanges/arcus/params.hpp"

#include <algorithm>

#include "error/text.hpp"

namespace vorn::exchanges::arcus::params {

namespace {

// All bits set: the largest u128, used as the bound in every overflow check below.
constexpr u128 kMax = ~static_cast<u128>(0);

// Ten to the power n, or nothing past 128 bits.
std::optional<u128> pow10(std::uint32_t n) {
    u128 out = 1;
    for (std::uint32_t i = 0; i < n; ++i) {
        // Checked before multiplying so out never wraps; 10^38 still fits, while n = 39 returns
        // nothing.
        if (out > kMax / 10) return std::nullopt;
        out *= 10;
    }
    return out;
}

// False, leaving out unchanged, when the product would pass 128 bits; a zero a never overflows,
// which also keeps the check from dividing by zero.
bool mul(u128 a, u128 b, u128& out) {
    if (a != 0 && b > kMax / a) return false;
    out = a * b;
    return true;
}

// True for the empty string too, so decimal_parts tests the whole part for emptiness separately.
bool digits(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ParamMap collect(const Params& pairs) {
    ParamMap map;
    // insert_or_assign makes the last pair win, e.g. (side, buy) then (side, sell) leaves side =
    // sell.
    for (const auto& [name, value] : pairs) map.insert_or_assign(name, value);
    return map;
}

Result<std::string> required(const ParamMap& map, std::string_view name) {
    auto it = map.find(name);
    if (it == map.end() || it->second.empty()) return fail_message(fill("Arcus {} is required", name));
    return it->second;
}

// The pointer refers into map and is valid only while that map lives and the entry stays.
const std::string* find(const ParamMap& map, std::string_view name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

VornError invalid(std::string_view message) { return VornError::message(concat("Arcus: ", message)); }

// No sign, exponent or spaces, and only one point: a second point lands in the fraction and fails
// the digit test. Example: "12.50" gives whole "12", fraction "50", units 1250, scale 2; "5."
// gives (5, 0); ".5" fails because the whole part is empty.
Result<std::pair<u128, std::uint32_t>> decimal_parts(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (whole.empty() || !digits(whole) || !digits(fraction)) {
        return fail_message(fill("invalid Arcus decimal: {}", text));
    }
    u128 units = 0;
    // Whole and fraction digits are read as one run, so the point only sets the scale; the check
    // before each step keeps units * 10 + d within 128 bits.
    for (std::string_view part : {whole, fraction}) {
        for (char c : part) {
            const auto d = static_cast<u128>(c - '0');
            if (units > (kMax - d) / 10) return fail_message("Arcus decimal is too large");
            units = units * 10 + d;
        }
    }
    return std::pair<u128, std::uint32_t>{units, static_cast<std::uint32_t>(fraction.size())};
}

// Example: "1.5" to target 3 gives parts (15, 1), factor 10^2, result 1500. A target below the
// text's scale yields no factor and fails with the precision message instead of rounding.
Result<u128> scaled(std::string_view text, std::uint32_t target) {
    VORN_TRY(parts, decimal_parts(text));
    if (parts.second == target) return parts.first;
    auto factor = target > parts.second ? pow10(target - parts.second) : std::optional<u128>{};
    if (!factor) return fail_message("Arcus decimal precision overflow");
    u128 out = 0;
    if (!mul(parts.first, *factor, out)) return fail_message("Arcus decimal overflow");
    return out;
}

// Both texts go to the larger scale so the division is on integers. Example: value "0.30", unit
// "0.1": scale 2, v = 30, u = 10, result 3; "0.35" fails since 35 % 10 != 0, and a zero value or
// unit fails before dividing.
Result<std::uint64_t> exact_units(std::string_view value, std::string_view unit) {
    VORN_TRY(a, decimal_parts(value));
    VORN_TRY(b, decimal_parts(unit));
    const std::uint32_t s = std::max(a.second, b.second);
    VORN_TRY(v, scaled(value, s));
    VORN_TRY(u, scaled(unit, s));
    if (v == 0 || u == 0 || v % u != 0) {
        return fail_message("Arcus price/quantity is not a positive multiple of market tick/step");
    }
    const u128 q = v / u;
    if (q > static_cast<u128>(UINT64_MAX)) return fail_message("Arcus tick/quantum overflow");
    return static_cast<std::uint64_t>(q);
}

// Trailing zeros do not change the result: "1.50" and "1.5" both become 150 at scale 2 and compare
// equal.
Result<std::strong_ordering> compare_decimals(std::string_view a, std::string_view b) {
    VORN_TRY(pa, decimal_parts(a));
    VORN_TRY(pb, decimal_parts(b));
    const std::uint32_t s = std::max(pa.second, pb.second);
    VORN_TRY(va, scaled(a, s));
    VORN_TRY(vb, scaled(b, s));
    return va <=> vb;
}

// The product's scale is the sum of the factors' scales; both sides are raised to the larger of
// that and the limit's scale. Example: a "1.5", b "2", limit "3.01": product 30 at scale 1, limit
// 301 at scale 2, so 300 < 301 and the result is true.
Result<bool> decimal_product_below(std::string_view a, std::string_view b, std::string_view limit) {
    VORN_TRY(pa, decimal_parts(a));
    VORN_TRY(pb, decimal_parts(b));
    VORN_TRY(pl, decimal_parts(limit));
    const auto overflow = [] { return fail_message("Arcus notional overflow"); };
    u128 product = 0;
    if (!mul(pa.first, pb.first, product)) return overflow();
    // Summed in 64 bits so two 32-bit scales cannot wrap; the next check confirms each difference
    // fits the pow10 argument.
    const std::uint64_t sp = std::uint64_t{pa.second} + pb.second;
    const std::uint64_t s = std::max<std::uint64_t>(sp, pl.second);
    if (s - sp > UINT32_MAX || s - pl.second > UINT32_MAX) return overflow();
    auto fp = pow10(static_cast<std::uint32_t>(s - sp));
    auto fl = pow10(static_cast<std::uint32_t>(s - pl.second));
    if (!fp || !fl) return overflow();
    u128 left = 0, right = 0;
    if (!mul(product, *fp, left) || !mul(pl.first, *fl, right)) return overflow();
    return left < right;
}

// Digits come out least significant first and are reversed at the end; zero is returned up front
// because the loop would emit nothing.
std::string u128_text(u128 value) {
    if (value == 0) return "0";
    std::string out;
    while (value) {
        out.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

bool is_hex_digit(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool all_hex(std::string_view text) noexcept { return std::all_of(text.begin(), text.end(), is_hex_digit); }

// Length 42 is the "0x" prefix plus 40 hex digits.
bool is_address(std::string_view text) noexcept {
    return text.size() == 42 && text.starts_with("0x") && all_hex(text.substr(2));
}

}  // namespace vorn::exchanges::arcus::params
