#include "order_side/order_side.hpp"

#include "error/text.hpp"
#include "registry/exchanges.hpp"
#include "text/text.hpp"
#include <array>
#include <charconv>
#include <optional>
#include <utility>

namespace vorn {

namespace {


// Lower-case hexadecimal without leading zeros.
std::string hex_text(std::uint32_t v) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
    return std::string(buf, end);
}

struct Decoded {
    char32_t cp;
    std::size_t len;  // 0 when the bytes at this position are not UTF-8
};

// Decodes one UTF-8 character at `pos`.
Decoded decode_at(std::string_view s, std::size_t pos) {
    auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len;
    char32_t cp;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else return {0, 0};
    if (pos + len > s.size()) return {0, 0};
    for (std::size_t i = 1; i < len; ++i) {
        auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, len};
}

// Control, format, separator and private-use characters are shown escaped.
bool is_printable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (c == 0xAD || (c >= 0x600 && c <= 0x605) || c == 0x61C || c == 0x6DD || c == 0x70F || c == 0x180E) return false;
    if ((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F)) return false;
    if ((c >= 0xE000 && c <= 0xF8FF) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || c == 0xFFFE || c == 0xFFFF)
        return false;
    if (c >= 0xE01F0) return false;
    return true;
}


}  // namespace

namespace order_side {

std::string quoted(std::string_view text) {
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < text.size()) {
        Decoded d = decode_at(text, pos);
        if (d.len == 0) {
            out += concat("\\x{", hex_text(static_cast<unsigned char>(text[pos])), "}");
            ++pos;
            continue;
        }
        switch (d.cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            default:
                if (is_printable(d.cp)) {
                    out.append(text.substr(pos, d.len));
                } else {
                    out += concat("\\u{", hex_text(static_cast<std::uint32_t>(d.cp)), "}");
                }
        }
        pos += d.len;
    }
    out.push_back('"');
    return out;
}

}  // namespace order_side

Result<OrderSide> OrderSide::parse(std::string_view text) {
    std::string side = text::ascii_lower(text::trim(text));
    if (side == "buy") return OrderSide(Buy);
    if (side == "sell") return OrderSide(Sell);
    return fail_message(concat("Unknown order side: ", order_side::quoted(text)));
}

Result<std::string_view> OrderSide::to_exchange(std::string_view exchange) const {
    std::string name = text::ascii_lower(exchange);
    for (const auto& entry : exchange::kExchanges) {
        if (entry.name != name) continue;
        if (entry.buy.empty()) {
            return fail_message(concat(name, " expresses side as a boolean; use OrderSide.is_buy() instead"));
        }
        return is_buy() ? entry.buy : entry.sell;
    }
    return fail_message(concat("No OrderSide mapping for exchange: ", order_side::quoted(name)));
}

}  // namespace vorn
