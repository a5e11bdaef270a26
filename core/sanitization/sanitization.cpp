#include "sanitization/sanitization.hpp"

#include <re2/re2.h>

#include <array>
#include <cstdint>
#include <vector>

#include "text/text.hpp"
#include "url/url.hpp"

namespace vorn::sanitization {
namespace {

// Decodes one UTF-8 character at s[i]; invalid bytes decode as themselves.
// Words are split more eagerly than text::trim strips: a stray 0x85 or 0xA0
// byte, or an overlong form of a white-space character, ends a word too.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) { len = 1; return c; }
    std::size_t n = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC0) ? 2 : 1;
    if (n == 1 || i + n > s.size()) { len = 1; return c; }
    char32_t cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) { len = 1; return c; }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    len = n;
    return cp;
}

std::string_view first_word(std::string_view text) {
    std::size_t i = 0, len = 0;
    while (i < text.size() && text::is_space(decode_at(text, i, len))) i += len;
    std::size_t start = i;
    while (i < text.size() && !text::is_space(decode_at(text, i, len))) i += len;
    return text.substr(start, i - start);
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
    return text::ascii_iequals(s.substr(0, prefix.size()), prefix);
}

// White space as the patterns mean it: ASCII and Unicode separators.
#define VORN_WS "[\\s\\p{Z}\\x{85}]"

struct Patterns {
    RE2 url{"(?i)(?:https?:/{1,2}|//)[^\\s\\p{Z}\\x{85}<>'\"]+"};
    RE2 bearer{"(?i)\\bBearer" VORN_WS "+[A-Za-z0-9._~+/=-]+"};
    RE2 authorization{
        "(?i)[\"']?\\bauthorization\\b[\"']?" VORN_WS "*[:=]" VORN_WS
        "*(?:'[^']*'|\"[^\"]*\"|(?:basic|bearer|digest)" VORN_WS "+[^,\\s\\p{Z};}\\]]+|[^,\\s\\p{Z};}\\]]+)"};
    // Key names: the documented list, each optionally preceded by
    // snake_case words (client_secret, api_secret_key), plus private keys.
    RE2 assignment{
        "(?i)[\"']?\\b(?:[a-z0-9]+_)*(?:api[_-]?(?:key|secret)|access[_-]?key|secret[_-]?key|private[_-]?key|"
        "signature|secret|passphrase|password|authorization|token)\\b[\"']?" VORN_WS "*[:=]" VORN_WS
        "*(?:'[^']*'|\"[^\"]*\"|[^,\\s\\p{Z}&}\\]]+)"};
};

#undef VORN_WS

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

std::string replace_all(const RE2& re, std::string text) {
    RE2::GlobalReplace(&text, re, "<redacted>");
    return text;
}

// Removes "user:pass@" from the authority of "scheme://authority/...".
std::string strip_userinfo(std::string_view word) {
    auto sep = word.find("://");
    if (sep == std::string_view::npos) return std::string(word);
    std::size_t auth_start = sep + 3;
    std::size_t auth_end = word.find_first_of("/?#", auth_start);
    if (auth_end == std::string_view::npos) auth_end = word.size();
    auto at = word.substr(auth_start, auth_end - auth_start).rfind('@');
    if (at == std::string_view::npos) return std::string(word);
    std::string out(word.substr(0, auth_start));
    out.append(word.substr(auth_start + at + 1));
    return out;
}

}  // namespace

std::optional<std::string> sanitize_absolute_url(std::string_view text) {
    auto parsed = url::parse(text);
    if (!parsed) return std::nullopt;
    const auto& s = parsed->scheme;
    if (s != "http" && s != "https" && s != "ws" && s != "wss") return std::nullopt;
    if (!parsed->host || parsed->host->empty()) return std::nullopt;
    std::string out = s + "://" + *parsed->host;
    if (parsed->port) out += ":" + std::to_string(*parsed->port);
    out += parsed->path.empty() ? "/" : parsed->path;
    return out;
}

std::string sanitize_url(std::string_view text) {
    std::string_view word = first_word(text);
    if (word.empty()) return {};
    if (word.substr(0, 2) == "//") {
        auto rebuilt = sanitize_absolute_url("https:" + std::string(word));
        if (!rebuilt) return std::string(kRedactedUrl);
        std::string_view r = *rebuilt;
        while (r.substr(0, 6) == "https:") r.remove_prefix(6);
        return std::string(r);
    }
    if (starts_with_ci(word, "http:") || starts_with_ci(word, "https:") || starts_with_ci(word, "ws:") ||
        starts_with_ci(word, "wss:")) {
        auto rebuilt = sanitize_absolute_url(word);
        return rebuilt ? std::move(*rebuilt) : std::string(kRedactedUrl);
    }
    auto cut = word.find_first_of("?#");
    return strip_userinfo(word.substr(0, cut));
}

std::string sanitize_message(std::string_view text) {
    const auto& p = patterns();
    std::string out;
    out.reserve(text.size());
    re2::StringPiece input(text.data(), text.size());
    re2::StringPiece match;
    std::size_t pos = 0;
    while (pos <= text.size() &&
           p.url.Match(input, pos, text.size(), RE2::UNANCHORED, &match, 1)) {
        std::size_t start = static_cast<std::size_t>(match.data() - text.data());
        std::string_view m(match.data(), match.size());
        out.append(text.substr(pos, start - pos));
        std::size_t core_len = m.size();
        while (core_len > 0 && std::string_view(".,;:!?)]}").find(m[core_len - 1]) != std::string_view::npos) --core_len;
        out.append(sanitize_url(m.substr(0, core_len)));
        out.append(m.substr(core_len));
        pos = start + m.size();
        if (m.empty()) ++pos;
    }
    if (pos < text.size()) out.append(text.substr(pos));
    out = replace_all(p.authorization, std::move(out));
    out = replace_all(p.bearer, std::move(out));
    out = replace_all(p.assignment, std::move(out));
    return out;
}

std::string sanitize_request(std::string_view text) {
    auto bar = text.find(" | ");
    std::string_view head = text.substr(0, bar);
    std::vector<std::string_view> words;
    std::size_t i = 0, len = 0;
    while (i < head.size() && words.size() < 2) {
        while (i < head.size() && text::is_space(decode_at(head, i, len))) i += len;
        std::size_t start = i;
        while (i < head.size() && !text::is_space(decode_at(head, i, len))) i += len;
        if (i > start) words.push_back(head.substr(start, i - start));
    }
    if (words.empty()) return std::string(kRedacted);
    std::string method = text::ascii_upper(words[0]);
    static constexpr std::array<std::string_view, 7> kMethods = {"GET", "PUT", "HEAD", "POST", "PATCH", "DELETE", "OPTIONS"};
    bool known = false;
    for (auto m : kMethods) known = known || method == m;
    if (!known || words.size() < 2) return std::string(kRedacted);
    std::string reduced = sanitize_url(words[1]);
    if (reduced.empty()) return std::string(kRedacted);
    return method + " " + reduced;
}

}  // namespace vorn::sanitization
