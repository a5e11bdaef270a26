#pragma once
// A URL parser for absolute URLs following the WHATWG URL Standard's rules
// for the cases this library meets: special schemes (http, https, ws, wss,
// ftp) with hosts, ports, user info, dot-segment resolution and the standard
// percent-encode sets; other schemes keep an opaque host or path.
// Hosts of special schemes are read as the standard's host parser reads
// them: IPv4 addresses in any number form become dotted decimal, IPv6
// addresses are written in their shortest form, and internationalised
// domain names take their ASCII form (libidn2: IDNA2008 with the UTS #46
// non-transitional mapping, which refuses a few names the standard's
// UTS #46 rules let through, such as symbols and "--" in the third and
// fourth places of a label).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::url {

struct Url {
    std::string scheme;  // lower case, without ':'
    std::string username;
    std::string password;
    std::optional<std::string> host;  // serialised: ASCII lower-case domain, dotted IPv4, [v6]
    std::optional<std::uint16_t> port;  // absent when equal to the scheme default
    std::string path;                   // "/..." for special schemes
    std::optional<std::string> query;   // without '?'
    std::optional<std::string> fragment;

    bool special() const noexcept;
    std::string serialize() const;
};

// Parses an absolute URL; the error text is the parser's reason.
std::expected<Url, std::string> parse(std::string_view input);

// Default port of a special scheme, if it has one.
std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept;

// application/x-www-form-urlencoded byte serialiser: letters, digits and
// "*-._" kept, space as "+", every other byte as %XX (upper-case hex).
void form_encode_to(std::string& out, std::string_view s);
std::string form_encode(std::string_view s);

// A caller's value as one path segment: form-encoded, so that "/", "?", "#"
// and "%" travel as %2F, %3F, %23 and %25 and the value cannot leave its
// segment, except that a space is %20 ("+" in a path is a plus sign); none for "", "." and "..", which would name another path however
// they were encoded.
std::optional<std::string> path_segment(std::string_view value);

// name=value pairs joined by '&', each side form-encoded.
template <class Pairs>
std::string form_encode_pairs(const Pairs& pairs) {
    std::string out;
    bool first = true;
    for (const auto& [k, v] : pairs) {
        if (!first) out.push_back('&');
        first = false;
        form_encode_to(out, k);
        out.push_back('=');
        form_encode_to(out, v);
    }
    return out;
}

}  // namespace vorn::url
