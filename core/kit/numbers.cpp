#include "kit/numbers.hpp"

#include <charconv>
#include <limits>

#include "text/text.hpp"

namespace vorn::exchange {

namespace {

constexpr std::string_view kEmptyInteger = "cannot parse integer from empty string";
constexpr std::string_view kInvalidDigit = "invalid digit found in string";
constexpr std::string_view kTooLarge = "number too large to fit in target type";
constexpr std::string_view kTooSmall = "number too small to fit in target type";

// The magnitude of a run of digits, at most `limit`.
std::expected<std::uint64_t, std::string_view> magnitude(std::string_view digits, std::uint64_t limit,
                                                         std::string_view overflow) noexcept {
    if (digits.empty()) return std::unexpected(kInvalidDigit);
    std::uint64_t v = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::unexpected(kInvalidDigit);
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Like the standard reader, the first digit that overflows decides,
        // whatever follows it.
        if (v > (limit - d) / 10) return std::unexpected(overflow);
        v = v * 10 + d;
    }
    return v;
}

}  // namespace

std::expected<std::uint64_t, std::string_view> parse_u64(std::string_view text) noexcept {
    if (text.empty()) return std::unexpected(kEmptyInteger);
    if (text.front() == '+') text.remove_prefix(1);
    return magnitude(text, std::numeric_limits<std::uint64_t>::max(), kTooLarge);
}

std::expected<std::int64_t, std::string_view> parse_i64(std::string_view text) noexcept {
    if (text.empty()) return std::unexpected(kEmptyInteger);
    const bool negative = text.front() == '-';
    if (negative || text.front() == '+') text.remove_prefix(1);
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    auto m = magnitude(text, negative ? max + 1 : max, negative ? kTooSmall : kTooLarge);
    if (!m) return std::unexpected(m.error());
    if (negative) return *m == max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(*m);
    return static_cast<std::int64_t>(*m);
}

std::expected<double, std::string_view> parse_f64(std::string_view text) noexcept {
    constexpr std::string_view kEmpty = "cannot parse float from empty string";
    constexpr std::string_view kInvalid = "invalid float literal";
    if (text.empty()) return std::unexpected(kEmpty);
    std::string_view body = text;
    const bool negative = body.front() == '-';
    if (negative || body.front() == '+') body.remove_prefix(1);
    if (body.empty()) return std::unexpected(kInvalid);
    // from_chars would also take "nan(...)" and a second sign; neither is a float literal here.
    const char first = body.front();
    const bool digit_or_dot = (first >= '0' && first <= '9') || first == '.';
    if (!digit_or_dot) {
        std::string_view word = body;
        char lower[9] = {};
        if (word.size() > 8) return std::unexpected(kInvalid);
        for (std::size_t i = 0; i < word.size(); ++i) lower[i] = text::ascii_lower(word[i]);
        const std::string_view w(lower, word.size());
        if (w == "inf" || w == "infinity") {
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        }
        if (w == "nan") return std::numeric_limits<double>::quiet_NaN();
        return std::unexpected(kInvalid);
    }
    double v = 0;
    const char* end = body.data() + body.size();
    auto r = std::from_chars(body.data(), end, v, std::chars_format::general);
    if (r.ptr != end) return std::unexpected(kInvalid);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large reads as infinity, too small as zero.
        const auto e = body.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && body.substr(e + 1).starts_with('-');
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (r.ec != std::errc()) {
        return std::unexpected(kInvalid);
    }
    return negative ? -v : v;
}

}  // namespace vorn::exchange
