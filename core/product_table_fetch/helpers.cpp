#include "product_table_fetch/helpers.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "error/text.hpp"

namespace vorn::product_table::fetch {

namespace {

const json::Value kNull;

// The member node when `v` is an object that has it (null members included).
const json::Value* member(const json::Value& v, std::string_view name) {
    const auto* object = v.if_object();
    return object ? object->find(name) : nullptr;
}

const json::Value* present(const json::Value& v, std::string_view name) {
    const json::Value* m = member(v, name);
    return m && !m->is_null() ? m : nullptr;
}

// An optional single sign, then one or more ASCII digits, in range.
std::optional<std::int32_t> parse_i32_text(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::int64_t{1} << 32) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// A JSON number that is an integer in the signed 32-bit range.
std::optional<std::int32_t> integer_i32(const json::Value& v) {
    auto n = v.as_i64();
    if (!n || *n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*n);
}

// The shortest decimal digits that read back as `v`, written out without an
// exponent (1e39 gives a 1 and 39 zeros, 1e-7 gives 0.0000001).
std::string fixed_shortest(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const auto e = sci.find('e');
    std::string_view mantissa = sci.substr(0, e);
    const int exponent = std::stoi(std::string(sci.substr(e + 1)));
    std::string out;
    if (mantissa.front() == '-') {
        out = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits += c;
    }
    // The value is 0.digits times 10^(exponent + 1).
    const int point = exponent + 1;
    if (point <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

}  // namespace

std::optional<double> parse_double(std::string_view s) {
    std::string_view digits = s;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+' || (digits.front() == '-' && s.front() == '+')) return std::nullopt;
    double value = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (r.ptr != digits.data() + digits.size()) return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the double range: a large exponent overflows to infinity, a
        // small one underflows to zero.
        const auto e = digits.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && digits.find('-', e) != std::string_view::npos;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        if (digits.front() == '-') value = -value;
    } else if (r.ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}

VornError missing_field(std::string_view name) {
    return VornError::decode(fill("missing product table field: {}", name));
}

std::string json_string(const json::Value& v) {
    if (const auto* s = v.if_string()) return *s;
    return v.dump();
}

std::string value_string(const json::Value& v, std::string_view name, std::string_view fallback) {
    const json::Value* m = present(v, name);
    return m ? json_string(*m) : std::string(fallback);
}

Result<std::string> required_string(const json::Value& v, std::string_view name) {
    const json::Value* m = present(v, name);
    if (!m) return fail(missing_field(name));
    return json_string(*m);
}

std::optional<std::string> non_empty_string(const json::Value& v, std::string_view name) {
    const json::Value* m = present(v, name);
    if (!m) return std::nullopt;
    std::string text = json_string(*m);
    if (text.empty()) return std::nullopt;
    return text;
}

std::string first_non_empty(std::string a, std::string b) { return a.empty() ? std::move(b) : std::move(a); }

Nodes value_array(const json::Value* v) {
    Nodes out;
    if (!v) return out;
    if (const auto* array = v->if_array()) {
        out.reserve(array->size());
        for (const auto& element : *array) out.push_back(&element);
    }
    return out;
}

Nodes response_array(const json::Value& v, std::initializer_list<std::string_view> path) {
    const json::Value* node = &v;
    for (std::string_view name : path) {
        node = member(*node, name);
        if (!node) return {};
    }
    return value_array(node);
}

const json::Value& find_filter(const Nodes& filters, std::initializer_list<std::string_view> names) {
    for (const json::Value* filter : filters) {
        const json::Value* type = member(*filter, "filterType");
        const std::string* text = type ? type->if_string() : nullptr;
        if (!text) continue;
        for (std::string_view name : names) {
            if (*text == name) return *filter;
        }
    }
    return kNull;
}

Nodes filters_of(const json::Value& item) { return value_array(member(item, "filters")); }

std::int32_t value_i32(const json::Value& v, std::string_view name, std::int32_t fallback) {
    const json::Value* m = present(v, name);
    if (!m) return fallback;
    if (m->is_number()) return integer_i32(*m).value_or(fallback);
    if (const auto* s = m->if_string()) return parse_i32_text(*s).value_or(fallback);
    return fallback;
}

std::string decimal_precision(std::int32_t n) {
    if (n == 0) return "1";
    if (n > 0 && n <= 4) return "0." + std::string(static_cast<std::size_t>(n - 1), '0') + "1";
    if (n >= 5) {
        std::string digits = std::to_string(n);
        if (digits.size() < 2) digits.insert(0, "0");
        return "1e-" + digits;
    }
    const std::int64_t places = -static_cast<std::int64_t>(n);
    if (places <= 38) {
        __int128 value = 1;
        for (std::int64_t i = 0; i < places; ++i) value *= 10;
        std::string out;
        while (value > 0) {
            out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
            value /= 10;
        }
        return out;
    }
    const double value = std::pow(10.0, static_cast<double>(places));
    if (!std::isfinite(value)) return "inf";
    return fixed_shortest(value);
}

std::string decimal_precision_or_zero(std::int32_t n) { return n > 0 ? decimal_precision(n) : "0"; }

std::string lighter_precision(const json::Value& v, std::string_view first, std::string_view second) {
    const json::Value* node = member(v, first);
    if (!node) node = member(v, second);
    std::int32_t count = 0;
    if (node) {
        if (node->is_number()) count = integer_i32(*node).value_or(0);
        else if (const auto* s = node->if_string()) count = parse_i32_text(*s).value_or(0);
    }
    return decimal_precision(count);
}

std::string python_float_string(std::string_view s) {
    auto value = parse_double(s);
    if (!value) return std::string(s);
    if (std::isnan(*value)) return "NaN";
    if (std::isinf(*value) || *value - std::trunc(*value) != 0) return fixed_shortest(*value);
    return fixed_shortest(*value) + ".0";
}

Result<std::pair<std::string, std::string>> split_last(std::string_view text, char c) {
    const auto at = text.rfind(c);
    if (at == std::string_view::npos) return fail(VornError::decode(fill("invalid exchange symbol: {}", text)));
    return std::pair{std::string(text.substr(0, at)), std::string(text.substr(at + 1))};
}

Result<std::pair<std::string, std::string>> canonical_market_pair(const json::Value& v, std::string_view name,
                                                                   std::string_view fallback) {
    if (auto text = non_empty_string(v, name)) {
        if (auto pair = split_last(*text, '-')) return pair;
    }
    return split_last(fallback, '-');
}

std::vector<std::string_view> split_all(std::string_view text, char c) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(c, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::optional<std::string> option_product_symbol(std::string_view base, std::string_view quote, std::string_view expiry,
                                                 std::string_view strike, std::string_view kind) {
    if (base.empty() || quote.empty()) return std::nullopt;
    if (expiry.size() != 6) return std::nullopt;
    for (char c : expiry) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    if (kind != "C" && kind != "P") return std::nullopt;
    auto value = parse_double(strike);
    if (!value || !std::isfinite(*value) || !(*value > 0)) return std::nullopt;
    std::string strike_text(strike);
    if (strike_text.find('.') != std::string::npos) {
        while (!strike_text.empty() && strike_text.back() == '0') strike_text.pop_back();
        while (!strike_text.empty() && strike_text.back() == '.') strike_text.pop_back();
    }
    return fill("{}-{}-{}-{}-{}-OPTION", base, quote, expiry, strike_text, kind);
}

MarketInfo row(std::string exchange, std::string exchange_symbol, std::string product_symbol, std::string product_type,
               std::string exchange_type, std::string price_precision, std::string size_precision,
               std::string min_size, std::string base_currency, std::string quote_currency, std::string min_notional,
               std::string size_per_contract) {
    return MarketInfo{std::move(exchange),       std::move(exchange_symbol), std::move(product_symbol),
                      std::move(product_type),   std::move(exchange_type),   std::move(price_precision),
                      std::move(size_precision), std::move(min_size),        std::move(base_currency),
                      std::move(quote_currency), std::move(min_notional),    std::move(size_per_contract)};
}

}  // namespace vorn::product_table::fetch
