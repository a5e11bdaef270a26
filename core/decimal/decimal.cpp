/*
 * Counts the decimal places of a binary64 value from its shortest round-trip text, and checks
 * strings for plain positive and plain zero decimal forms. The text tests walk the characters once
 * without allocating.
 */
#include "decimal/decimal.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace vorn::decimal {

Result<std::int32_t> get_decimal_places(double value) {
    if (!std::isfinite(value)) return fail_message("value must be finite");
    if (value == 0.0 || std::trunc(value) == value) return 0;

    // Shortest round-trip text in scientific form: d[.ddd]e[+-]xx.
    char buf[64];
    // 0.125 gives "1.25e-01", so two fraction digits minus an exponent of -1 yields three places;
    // 1234.5 gives "1.2345e+03", and 4 - 3 = 1.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    std::string_view text(buf, ec == std::errc() ? static_cast<std::size_t>(end - buf) : 0);
    std::size_t e_pos = text.find('e');
    if (e_pos == std::string_view::npos) return 0;  // not reached for finite values

    std::string_view mantissa = text.substr(0, e_pos);
    std::int64_t fraction_digits = 0;
    if (std::size_t dot = mantissa.find('.'); dot != std::string_view::npos) {
        std::string_view fraction = mantissa.substr(dot + 1);
        while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
        fraction_digits = static_cast<std::int64_t>(fraction.size());
    }
    std::string_view exp_text = text.substr(e_pos + 1);
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

    std::int64_t places = fraction_digits - exponent;
    // A negative count means the digits end left of the point, which is read as no places.
    if (places < 0) return 0;
    if (places > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(places);
}

// Reads the integer digits, then an optional point that must be followed by at least one digit,
// and requires the whole text to be consumed. "0.5" passes; "0", "1.", ".5" and "+1" fail.
bool is_positive_plain_decimal(std::string_view text) noexcept {
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    bool nonzero = false;
    std::size_t int_start = i;
    while (i < text.size() && is_digit(text[i])) nonzero |= text[i++] != '0';
    if (i == int_start) return false;
    if (i < text.size()) {
        if (text[i] != '.') return false;
        ++i;
        std::size_t frac_start = i;
        while (i < text.size() && is_digit(text[i])) nonzero |= text[i++] != '0';
        if (i == frac_start || i != text.size()) return false;
    }
    return nonzero;
}

bool is_plain_zero(std::string_view text) noexcept {
    // An empty text and a point at either end fail at once. The loop then allows only zeros and a
    // single point, so "0." and "0..0" fail.
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    std::size_t dots = 0;
    for (char c : text) {
        if (c == '.') {
            if (++dots > 1) return false;
        } else if (c != '0') {
            return false;
        }
    }
    return true;
}

}  // namespace vorn::decimal
