#include "http/response_collector.hpp"

#include <new>

#include "text/text.hpp"

namespace vorn::http {

namespace {

bool visible_ascii(std::string_view v) {
    for (unsigned char c : v)
        if (!(c == '\t' || (c >= 32 && c <= 126))) return false;
    return true;
}

}  // namespace

std::size_t ResponseCollector::on_header(char* data, std::size_t size, std::size_t n, void* collector) noexcept {
    auto* self = static_cast<ResponseCollector*>(collector);
    try {
        return self->header(std::string_view(data, size * n));
    } catch (...) {
        self->failure_ = Failure::OutOfMemory;
        return 0;
    }
}

std::size_t ResponseCollector::on_body(char* data, std::size_t size, std::size_t n, void* collector) noexcept {
    auto* self = static_cast<ResponseCollector*>(collector);
    try {
        return self->body(data, size * n);
    } catch (...) {
        self->failure_ = Failure::OutOfMemory;
        return 0;
    }
}

std::size_t ResponseCollector::header(std::string_view line) {
    const std::size_t len = line.size();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        headers_.clear();  // a new response head (after 1xx, for instance)
        return len;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return len;
    std::string name = text::ascii_lower(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    headers_.emplace_back(std::move(name), visible_ascii(value) ? std::string(value) : std::string());
    return len;
}

std::size_t ResponseCollector::body(const char* data, std::size_t len) {
    if (!reserved_) {
        reserved_ = true;
        curl_off_t expected = -1;
        if (easy_) curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        // An announced length says nothing of the decoded size: only one
        // within the bound sizes the buffer.
        if (expected > 0 && static_cast<std::uint64_t>(expected) <= max_body_)
            body_.reserve(static_cast<std::size_t>(expected) + 64);
    }
    if (len > max_body_ - body_.size()) {
        failure_ = Failure::TooLarge;
        return 0;
    }
    if (std::chrono::steady_clock::now() >= deadline_) {
        failure_ = Failure::TimedOut;
        return 0;
    }
    body_.append(data, len);
    return len;
}

void ResponseCollector::reset() noexcept {
    // The deadline is the request's and stays.
    headers_.clear();
    body_.clear();
    reserved_ = false;
    failure_ = Failure::None;
}

std::string ResponseCollector::failure_reason() const {
    switch (failure_) {
        case Failure::TooLarge:
            if (max_body_ % (std::size_t{1} << 20) == 0)
                return "response body larger than " + std::to_string(max_body_ >> 20) + " MiB";
            return "response body larger than " + std::to_string(max_body_) + " bytes";
        case Failure::OutOfMemory: return "out of memory while receiving the response";
        case Failure::TimedOut: return "operation timed out while receiving the response body";
        case Failure::None: break;
    }
    return {};
}

HttpResponse ResponseCollector::take(std::uint16_t status) {
    HttpResponse response;
    response.status = status;
    for (auto& [k, v] : headers_) response.headers.insert_or_assign(std::move(k), std::move(v));
    headers_.clear();
    response.body = std::move(body_);
    body_ = std::string();
    return response;
}

}  // namespace vorn::http
