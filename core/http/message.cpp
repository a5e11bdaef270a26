#include "http/message.hpp"

#include "text/text.hpp"
#include "url/url.hpp"

namespace vorn::http {

std::string_view method_name(HttpMethod m) noexcept {
    switch (m) {
    case HttpMethod::Delete: return "DELETE";
    case HttpMethod::Get: return "GET";
    case HttpMethod::Patch: return "PATCH";
    case HttpMethod::Post: return "POST";
    case HttpMethod::Put: return "PUT";
    }
    return "GET";
}

std::optional<HttpMethod> parse_method(std::string_view text) noexcept {
    if (text == "GET") return HttpMethod::Get;
    if (text == "POST") return HttpMethod::Post;
    if (text == "DELETE") return HttpMethod::Delete;
    if (text == "PUT") return HttpMethod::Put;
    if (text == "PATCH") return HttpMethod::Patch;
    return std::nullopt;
}

std::optional<HttpMethod> parse_method_any_case(std::string_view text) noexcept {
    char up[8];
    if (text.size() > sizeof up) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) up[i] = text::ascii_upper(text[i]);
    return parse_method(std::string_view(up, text.size()));
}

namespace {

// True when the URL parser sends the path as written (apart from
// percent-encoding). It resolves "." and ".." segments (also written with
// "%2e"), reads "\\" as "/", drops tabs and line breaks and trims trailing
// spaces and control characters; a path so changed is not the path that was
// checked and signed.
bool path_kept(std::string_view path) {
    if (!path.empty() && static_cast<unsigned char>(path.back()) <= 0x20) return false;
    path = path.substr(0, path.find_first_of("?#"));
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        const char c = i < path.size() ? path[i] : '/';
        if (c == '\t' || c == '\n' || c == '\r' || c == '\\') return false;
        if (c != '/') continue;
        const std::string_view segment = path.substr(start, i - start);
        for (std::string_view dots : {".", "%2e", "..", ".%2e", "%2e.", "%2e%2e"})
            if (text::ascii_iequals(segment, dots)) return false;
        start = i + 1;
    }
    return true;
}

}  // namespace

Result<std::string> HttpRequest::url() const {
    if (!path_kept(path))
        return fail_message(
            "invalid request URL: path is not in normal form (\".\" or \"..\" segment, backslash, tab, line break "
            "or trailing space)");
    std::string_view base = base_url;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    std::string candidate(base);
    if (!path.empty()) {
        std::string_view p = path;
        while (!p.empty() && p.front() == '/') p.remove_prefix(1);
        candidate.push_back('/');
        candidate.append(p);
    }
    auto parsed = url::parse(candidate);
    if (!parsed) return fail_message("invalid request URL: " + parsed.error());
    return parsed->serialize();
}

namespace {

// The UTF-8 sequence starting at s[i]: its length when valid (`valid`), else
// the length of the maximal prefix of an invalid sequence (at least 1), as the
// standard replacement algorithm counts it.
struct Sequence {
    bool valid;
    std::size_t length;
};

Sequence utf8_sequence(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return {true, 1};
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) { n = 3; lo = 0xA0; }
    else if (c >= 0xE1 && c <= 0xEC) n = 3;
    else if (c == 0xED) { n = 3; hi = 0x9F; }
    else if (c >= 0xEE && c <= 0xEF) n = 3;
    else if (c == 0xF0) { n = 4; lo = 0x90; }
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else if (c == 0xF4) { n = 4; hi = 0x8F; }
    else return {false, 1};
    if (i + 1 >= s.size() || b(i + 1) < lo || b(i + 1) > hi) return {false, 1};
    std::size_t k = 2;
    while (k < n && i + k < s.size() && (b(i + k) & 0xC0) == 0x80) ++k;
    return {k == n, k};
}

}  // namespace

std::string utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto seq = utf8_sequence(s, i);
        if (seq.valid) out.append(s.data() + i, seq.length);
        else out.append("\xEF\xBF\xBD");
        i += seq.length;
    }
    return out;
}

std::string utf8_error(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto seq = utf8_sequence(s, i);
        if (!seq.valid) {
            return "invalid utf-8 sequence of " + std::to_string(seq.length) + " bytes from index " + std::to_string(i);
        }
        i += seq.length;
    }
    return {};
}

HeaderList HttpResponse::header_list() const {
    HeaderList out;
    out.reserve(headers.size());
    for (const auto& [k, v] : headers) out.emplace_back(k, v);
    return out;
}

Status HttpResponse::ensure_success() const {
    if (status >= 200 && status <= 299) return {};
    return fail(VornError::http_status(utf8_lossy(body), header_list(), status));
}

Result<json::Value> HttpResponse::json() const { return json::parse(body, body.capacity()); }

Result<std::string> HttpResponse::text() const {
    if (auto e = utf8_error(body); !e.empty()) return fail(VornError::decode(std::move(e)));
    return body;
}

}  // namespace vorn::http
