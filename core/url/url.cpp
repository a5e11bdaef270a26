#include "url/url.hpp"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "text/text.hpp"

namespace vorn::url {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void percent_encode(std::string& out, unsigned char c) {
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
}

bool in_c0_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
bool in_fragment_set(unsigned char c) { return in_c0_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`'; }
bool in_query_set(unsigned char c) { return in_c0_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>'; }
bool in_special_query_set(unsigned char c) { return in_query_set(c) || c == '\''; }
bool in_path_set(unsigned char c) { return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}'; }
bool in_userinfo_set(unsigned char c) {
    return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|';
}

template <class Pred>
void encode_with(std::string& out, std::string_view s, Pred pred) {
    for (unsigned char c : s) {
        if (pred(c)) percent_encode(out, c);
        else out.push_back(static_cast<char>(c));
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

bool forbidden_domain_char(unsigned char c) {
    return c <= 0x20 || c == '#' || c == '%' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' || c == '@' ||
           c == '[' || c == '\\' || c == ']' || c == '^' || c == '|' || c == 0x7F;
}

bool forbidden_host_char(unsigned char c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' || c == '<' ||
           c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}

// The eight 16-bit pieces of an IPv6 address in brackets (without them).
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view s) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0, p = 0;
    std::optional<std::size_t> compress;
    const auto at = [&](std::size_t k) -> int { return k < s.size() ? static_cast<unsigned char>(s[k]) : -1; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (at(p) != -1) {
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            if (compress) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && at(p) != -1 && hex_value(static_cast<char>(at(p))) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            // A dotted IPv4 tail fills the last two pieces.
            if (length == 0 || piece > 6) return std::nullopt;
            p -= length;
            int seen = 0;
            while (at(p) != -1) {
                if (seen > 0) {
                    if (at(p) != '.' || seen >= 4) return std::nullopt;
                    ++p;
                }
                if (at(p) == -1 || !is_digit(static_cast<char>(at(p)))) return std::nullopt;
                int part = -1;
                while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
                    const int digit = at(p) - '0';
                    if (part == 0) return std::nullopt;  // no leading zeros
                    part = part < 0 ? digit : part * 10 + digit;
                    if (part > 255) return std::nullopt;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + part);
                ++seen;
                if (seen == 2 || seen == 4) ++piece;
            }
            if (seen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            if (at(p) == -1) return std::nullopt;
        } else if (at(p) != -1) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

// Lower-case hex pieces without leading zeros; the first longest run of two
// or more zero pieces becomes "::".
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
    std::size_t best = 8, best_len = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_len) {
            best = i;
            best_len = j - i;
        }
        i = j;
    }
    std::string out = "[";
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == best) {
            out.append(i == 0 ? "::" : ":");
            i += best_len - 1;
            continue;
        }
        char buf[8];
        const int n = std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(address[i]));
        out.append(buf, static_cast<std::size_t>(n));
        if (i != 7) out.push_back(':');
    }
    out.push_back(']');
    return out;
}

// One part of an IPv4 address: decimal, octal after "0", hex after "0x" ("0x"
// alone is 0). Values past 2^32 are capped there: they fail either way.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    unsigned radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        radix = 16;
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        radix = 8;
        s.remove_prefix(1);
    }
    constexpr std::uint64_t kCap = std::uint64_t{1} << 32;
    std::uint64_t value = 0;
    for (char c : s) {
        const int d = hex_value(c);
        if (d < 0 || static_cast<unsigned>(d) >= radix) return std::nullopt;
        value = std::min(kCap, value * radix + static_cast<std::uint64_t>(d));
    }
    return value;
}

// Whether a domain is meant as an IPv4 address: its last label (a trailing
// dot aside) is all digits or reads as an IPv4 number.
bool ends_in_a_number(std::string_view domain) {
    if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
    const auto dot = domain.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
    return parse_ipv4_number(last).has_value();
}

// An IPv4 address in any of its number forms ("127.1", "0x7f.0.0.1",
// "2130706433"), in dotted decimal.
std::expected<std::string, std::string> parse_ipv4(std::string_view domain) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = domain.find('.', start);
        parts.push_back(domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::unexpected(std::string("invalid IPv4 address"));
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return std::unexpected(std::string("invalid IPv4 address"));
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::unexpected(std::string("invalid IPv4 address"));
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size()))))
        return std::unexpected(std::string("invalid IPv4 address"));
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", static_cast<unsigned>(address >> 24 & 255),
                                static_cast<unsigned>(address >> 16 & 255), static_cast<unsigned>(address >> 8 & 255),
                                static_cast<unsigned>(address & 255));
    return std::string(buf, static_cast<std::size_t>(n));
}

bool has_ace_label(std::string_view domain) {
    std::size_t start = 0;
    while (start <= domain.size()) {
        if (domain.size() - start >= 4) {
            std::string label;
            for (char c : domain.substr(start, 4)) label.push_back(text::ascii_lower(c));
            if (label == "xn--") return true;
        }
        const auto dot = domain.find('.', start);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return false;
}

// The ASCII form of a domain: lower-cased when it is ASCII without
// "xn--" labels, else through IDNA (UTS #46 mapping, non-transitional).
std::expected<std::string, std::string> domain_to_ascii(const std::string& domain) {
    const bool ascii = std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string out;
    if (ascii && !has_ace_label(domain)) {
        out.reserve(domain.size());
        for (char c : domain) out.push_back(text::ascii_lower(c));
    } else {
        if (domain.find('\0') != std::string::npos) return std::unexpected(std::string("invalid domain character"));
        char* converted = nullptr;
        if (idn2_to_ascii_8z(domain.c_str(), &converted, IDN2_NONTRANSITIONAL) != IDN2_OK) {
            idn2_free(converted);
            return std::unexpected(std::string("invalid international domain name"));
        }
        out = converted;
        idn2_free(converted);
    }
    if (out.empty()) return std::unexpected(std::string("empty host"));
    for (unsigned char c : out)
        if (forbidden_domain_char(c)) return std::unexpected(std::string("invalid domain character"));
    return out;
}

std::expected<std::string, std::string> parse_host(std::string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']') return std::unexpected(std::string("invalid IPv6 address"));
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::unexpected(std::string("invalid IPv6 address"));
        return serialize_ipv6(*address);
    }
    if (!special) {
        for (unsigned char c : input)
            if (forbidden_host_char(c)) return std::unexpected(std::string("invalid domain character"));
        std::string out;
        encode_with(out, input, in_c0_set);
        return out;
    }
    if (input.empty()) return std::unexpected(std::string("empty host"));
    auto domain = domain_to_ascii(percent_decode(input));
    if (!domain) return domain;
    if (ends_in_a_number(*domain)) return parse_ipv4(*domain);
    return domain;
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
bool is_double_dot(std::string_view s) {
    if (s == "..") return true;
    if (s.size() == 4 || s.size() == 6) {
        const std::string l = text::ascii_lower(s);
        return l == ".%2e" || l == "%2e." || l == "%2e%2e";
    }
    return false;
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool Url::special() const noexcept {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

std::string Url::serialize() const {
    std::string out = scheme;
    out.push_back(':');
    if (host) {
        out.append("//");
        if (!username.empty() || !password.empty()) {
            out.append(username);
            if (!password.empty()) {
                out.push_back(':');
                out.append(password);
            }
            out.push_back('@');
        }
        out.append(*host);
        if (port) {
            out.push_back(':');
            out.append(std::to_string(*port));
        }
    }
    out.append(path);
    if (query) {
        out.push_back('?');
        out.append(*query);
    }
    if (fragment) {
        out.push_back('#');
        out.append(*fragment);
    }
    return out;
}

std::expected<Url, std::string> parse(std::string_view raw) {
    // Leading and trailing C0 controls and spaces go; tabs and newlines
    // anywhere are removed.
    while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
    while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
    std::string input;
    input.reserve(raw.size());
    for (char c : raw)
        if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);

    Url url;
    std::size_t i = 0;
    if (input.empty() || !is_alpha(input[0])) return std::unexpected(std::string("relative URL without a base"));
    while (i < input.size() && (is_alpha(input[i]) || is_digit(input[i]) || input[i] == '+' || input[i] == '-' || input[i] == '.')) {
        url.scheme.push_back(text::ascii_lower(input[i]));
        ++i;
    }
    if (i >= input.size() || input[i] != ':') return std::unexpected(std::string("relative URL without a base"));
    ++i;
    const bool special = url.special();
    std::string_view rest(input);
    rest.remove_prefix(i);

    auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };

    // Fragment and query split off first.
    std::optional<std::string_view> fragment, query;
    if (auto h = rest.find('#'); h != std::string_view::npos) {
        fragment = rest.substr(h + 1);
        rest = rest.substr(0, h);
    }

    bool has_authority = false;
    if (special && url.scheme != "file") {
        std::size_t k = 0;
        while (k < rest.size() && is_slash(rest[k])) ++k;
        rest.remove_prefix(k);
        has_authority = true;
    } else if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
        rest.remove_prefix(2);
        has_authority = true;
    }

    if (has_authority) {
        std::size_t end = 0;
        while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?') ++end;
        std::string_view authority = rest.substr(0, end);
        rest.remove_prefix(end);
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            std::string_view userinfo = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            auto colon = userinfo.find(':');
            encode_with(url.username, userinfo.substr(0, colon), in_userinfo_set);
            if (colon != std::string_view::npos) encode_with(url.password, userinfo.substr(colon + 1), in_userinfo_set);
        }
        std::string_view host_part = authority, port_part;
        bool has_port = false;
        std::size_t bracket_end = authority.rfind(']');
        std::size_t colon = authority.rfind(':');
        if (colon != std::string_view::npos && (bracket_end == std::string_view::npos || colon > bracket_end)) {
            host_part = authority.substr(0, colon);
            port_part = authority.substr(colon + 1);
            has_port = true;
        }
        if (host_part.empty()) {
            if (special) return std::unexpected(std::string("empty host"));
            url.host = std::string();
        } else {
            auto host = parse_host(host_part, special);
            if (!host) return std::unexpected(host.error());
            url.host = std::move(*host);
        }
        if (has_port && !port_part.empty()) {
            std::uint32_t port = 0;
            for (char c : port_part) {
                if (!is_digit(c)) return std::unexpected(std::string("invalid port number"));
                port = port * 10 + static_cast<std::uint32_t>(c - '0');
                if (port > 65535) return std::unexpected(std::string("invalid port number"));
            }
            auto def = default_port(url.scheme);
            if (!def || *def != port) url.port = static_cast<std::uint16_t>(port);
        }
    }

    if (auto q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }

    if (special || has_authority || (!rest.empty() && rest[0] == '/')) {
        std::vector<std::string> segments;
        std::string_view p = rest;
        if (!p.empty() && is_slash(p[0])) p.remove_prefix(1);
        else if (!special && !p.empty()) {
            // Non-special path-absolute only when it starts with '/'.
        }
        bool trailing_empty = false;
        if (!(p.empty() && !special && rest.empty())) {
            std::size_t start = 0;
            while (true) {
                std::size_t j = start;
                while (j < p.size() && !is_slash(p[j])) ++j;
                std::string_view seg = p.substr(start, j - start);
                const bool last = j >= p.size();
                if (is_double_dot(seg)) {
                    if (!segments.empty()) segments.pop_back();
                    if (last) trailing_empty = true;
                } else if (is_single_dot(seg)) {
                    if (last) trailing_empty = true;
                } else {
                    std::string enc;
                    encode_with(enc, seg, in_path_set);
                    segments.push_back(std::move(enc));
                    trailing_empty = false;
                }
                if (last) break;
                start = j + 1;
            }
            if (trailing_empty) segments.emplace_back();
            for (auto& s : segments) {
                url.path.push_back('/');
                url.path.append(s);
            }
            if (url.path.empty() && special) url.path = "/";
        }
    } else {
        // Opaque path of a non-special URL such as mailto:.
        encode_with(url.path, rest, in_c0_set);
    }

    if (query) {
        std::string q;
        encode_with(q, *query, special ? in_special_query_set : in_query_set);
        url.query = std::move(q);
    }
    if (fragment) {
        std::string f;
        encode_with(f, *fragment, in_fragment_set);
        url.fragment = std::move(f);
    }
    return url;
}

void form_encode_to(std::string& out, std::string_view s) {
    for (unsigned char c : s) {
        if (is_alpha(static_cast<char>(c)) || is_digit(static_cast<char>(c)) || c == '*' || c == '-' || c == '.' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            percent_encode(out, c);
        }
    }
}

std::string form_encode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    form_encode_to(out, s);
    return out;
}

std::optional<std::string> path_segment(std::string_view value) {
    if (value.empty() || value == "." || value == "..") return std::nullopt;
    // In a path "+" is a plus sign, not a space: a space travels as %20.
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == ' ') {
            out += "%20";
        } else {
            form_encode_to(out, std::string_view(&c, 1));
        }
    }
    return out;
}

}  // namespace vorn::url
