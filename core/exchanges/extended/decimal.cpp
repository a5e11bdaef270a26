/*
 * Parses decimal text into an exact big integer with a power-of-ten scale, adds and multiplies
 * such values, and converts them to scaled integer amounts or plain text. parse separates the
 * exponent, the sign, and the whole and fraction digits, then strips leading zeros. A negative
 * scale is folded into the value by multiplying, so the stored scale counts only fractional digits
 * still owed. to_stark_amount and to_stark_fee both go through to_scaled_integer; they differ only
 * in rounding choice and the integer range checked. parse_u64 and parse_bool wrap shared readers
 * with labelled messages.
 */
#include "exchanges/extended/decimal.hpp"

#include <algorithm>
#include <limits>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::extended::signing {

namespace {

// An empty view passes, which lets ".5" and "5." through; the caller refuses the case where both
// parts are empty.
bool ascii_digits(std::string_view s) noexcept {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The standard signed 32-bit reader: an optional sign, then digits.
std::expected<std::int32_t, std::string_view> parse_i32(std::string_view text) noexcept {
    // The 64-bit reader does the text work, and the result is then checked against the 32-bit
    // bounds so each direction gets its own message.
    auto wide = exchange::parse_i64(text);
    if (!wide) return std::unexpected(wide.error());
    if (*wide > std::numeric_limits<std::int32_t>::max()) return std::unexpected("number too large to fit in target type");
    if (*wide < std::numeric_limits<std::int32_t>::min()) return std::unexpected("number too small to fit in target type");
    return static_cast<std::int32_t>(*wide);
}

}  // namespace

BigInt pow10(std::uint32_t n) { return BigInt::pow10(n); }

Result<ExactDecimal> ExactDecimal::parse(std::string_view text, std::string_view label) {
    const std::string_view trimmed = text::trim(text);
    if (trimmed.empty()) return fail_message(vorn::fill("{} cannot be empty", label));
    auto invalid = [&] { return fail_message(vorn::fill("invalid {}: {}", label, text)); };

    // A lowercase 'e' found anywhere wins, and 'E' is looked for only when there is none; in
    // "1E2e3" the mantissa becomes "1E2" and fails the digit test.
    std::size_t e = trimmed.find('e');
    if (e == std::string_view::npos) e = trimmed.find('E');
    std::string_view mantissa = trimmed;
    std::int32_t exponent = 0;
    if (e != std::string_view::npos) {
        mantissa = trimmed.substr(0, e);
        auto exp = parse_i32(trimmed.substr(e + 1));
        if (!exp) return fail_message(vorn::fill("invalid {} exponent: {}", label, exp.error()));
        exponent = *exp;
    }

    bool negative = false;
    if (!mantissa.empty() && (mantissa[0] == '-' || mantissa[0] == '+')) {
        negative = mantissa[0] == '-';
        mantissa.remove_prefix(1);
    }
    // Trimming after the sign is removed means space between the sign and the digits is accepted,
    // as in "- 5".
    mantissa = text::trim(mantissa);
    if (mantissa.empty()) return invalid();

    const std::size_t point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    // A second point makes the fraction fail the digit test.
    if (!ascii_digits(whole) || !ascii_digits(fraction) || (whole.empty() && fraction.empty())) return invalid();

    std::string digits;
    digits.reserve(whole.size() + fraction.size());
    digits.append(whole).append(fraction);
    const std::size_t nonzero = digits.find_first_not_of('0');
    // Leading zeros are erased but at least one digit is kept: "0012" becomes "12" and "000"
    // becomes "0". Digits are never empty here because whole and fraction are not both empty, so
    // size() - 1 cannot wrap.
    digits.erase(0, std::min(nonzero == std::string::npos ? digits.size() - 1 : nonzero, digits.size() - 1));
    // The digit bound is applied after leading zeros are gone, so padding such as "000…1" does not
    // count against it.
    if (digits.size() > kMaxDecimalDigits) return invalid();

    // Fraction length minus exponent: "1.25e1" gives 2 - 1 = 1, value 125 at scale 1, that is
    // 12.5; "5e3" gives -3.
    const std::int64_t scale = static_cast<std::int64_t>(fraction.size()) - exponent;
    if (scale > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
        return fail_message("out of range integral type conversion attempted");
    }
    // Bounding both signs keeps the pow10 call below and any later alignment at no more than
    // 10^1000.
    if (scale > static_cast<std::int64_t>(kMaxDecimalDigits) || -scale > static_cast<std::int64_t>(kMaxDecimalDigits)) {
        return invalid();
    }

    ExactDecimal out;
    out.value = BigInt::from_digits(digits);
    if (negative) out.value = -out.value;
    // "5e3" becomes value 5 * 10^3 = 5000 with scale 0.
    if (scale < 0) {
        out.value = out.value * pow10(static_cast<std::uint32_t>(-scale));
    } else {
        out.scale = static_cast<std::uint32_t>(scale);
    }
    return out;
}

ExactDecimal ExactDecimal::add(const ExactDecimal& a, const ExactDecimal& b) {
    const std::uint32_t m = std::max(a.scale, b.scale);
    ExactDecimal out;
    // Both operands are brought to the larger scale: 1.5 (15, 1) + 0.25 (25, 2) gives m = 2, so
    // 150 + 25 = 175 at scale 2, that is 1.75.
    out.value = a.value * pow10(m - a.scale) + b.value * pow10(m - b.scale);
    out.scale = m;
    return out;
}

ExactDecimal ExactDecimal::mul(const ExactDecimal& a, const ExactDecimal& b) {
    // Parsed scales are bounded (kMaxDecimalDigits), so their sums stay far
    // inside 32 bits.
    return ExactDecimal{a.value * b.value, a.scale + b.scale};
}

// Compares value with 10^scale instead of dividing; exactly one, such as 100 at scale 2, gives
// false.
bool ExactDecimal::is_greater_than_one() const { return value > pow10(scale); }

BigInt ExactDecimal::to_scaled_integer(std::uint64_t multiplier, bool truncate) const {
    // Multiplying before dividing keeps all digits: 1.25 (125, scale 2) times 10 gives 1250, and
    // 1250 / 100 leaves a remainder, so truncation yields 12 and the other branch 13.
    const BigInt numerator = value.mul_u64(multiplier);
    auto division = numerator.div_pow10(scale);
    if (division.exact || truncate) return std::move(division.quotient);
    return division.quotient + BigInt::from_i64(numerator.is_negative() ? -1 : 1);
}

Result<std::int64_t> ExactDecimal::to_stark_amount(std::uint64_t multiplier, bool truncate) const {
    auto amount = to_scaled_integer(multiplier, truncate).to_i64();
    if (!amount) return fail_message("Extended stark amount exceeds i64 range");
    return *amount;
}

Result<std::uint64_t> ExactDecimal::to_stark_fee(std::uint64_t multiplier) const {
    // Always called without truncation, so any inexact fee is moved one unit away from zero.
    auto amount = to_scaled_integer(multiplier, false).to_u64();
    if (!amount) return fail_message("Extended fee amount must be non-negative u64");
    return *amount;
}

std::string ExactDecimal::to_plain_string() const {
    std::string digits = value.magnitude_digits();
    if (scale == 0) return value.is_negative() ? "-" + digits : digits;
    // Left-pads so that at least one whole digit remains: 5 at scale 3 becomes "0005", then whole
    // "0" and fraction "005", giving "0.005".
    if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - scale);
    std::string fraction = digits.substr(digits.size() - scale);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string text = fraction.empty() ? whole : whole + "." + fraction;
    // A result that prints as "0" never receives a sign.
    if (value.is_negative() && text != "0") text.insert(0, "-");
    return text;
}

Result<std::uint64_t> parse_u64(std::string_view text, std::string_view label) {
    auto n = exchange::parse_u64(text);
    if (!n) return fail_message(vorn::fill("invalid {}: {}", label, n.error()));
    return *n;
}

Result<bool> parse_bool(std::string_view text) {
    // The text is lowercased but not trimmed, so " true" is refused.
    const std::string lower = text::ascii_lower(text);
    if (lower == "1" || lower == "yes" || lower == "true") return true;
    if (lower == "0" || lower == "no" || lower == "false") return false;
    return fail_message(vorn::fill("invalid boolean value: {}", text));
}

}  // namespace vorn::exchanges::extended::signing
