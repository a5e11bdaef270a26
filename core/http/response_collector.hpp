#pragma once
// One response as libcurl hands it over: the lines of its head and its body
// after content decoding, gathered by libcurl's header and write callbacks
// and made into an HttpResponse at the end.
//
// The body is bounded after decoding, so that a compression bomb or an
// endless body fails its request instead of exhausting the process, and an
// allocation that fails fails the request alone: nothing is ever thrown
// through libcurl. Its reading also ends at the request's deadline: libcurl
// decodes all it has read before it looks at its own clock, and a body that
// decodes to far more than it weighs would keep the pool's thread long
// after the time-out.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "http/message.hpp"

namespace vorn::http {

// Far above any exchange's real answer (the largest, whole instrument lists,
// stay below a few tens of MiB).
inline constexpr std::size_t kMaxResponseBody = std::size_t{256} << 20;

class ResponseCollector {
public:
    enum class Failure { None, TooLarge, OutOfMemory, TimedOut };

    explicit ResponseCollector(std::size_t max_body = kMaxResponseBody) noexcept : max_body_(max_body) {}

    // libcurl's CURLOPT_HEADERFUNCTION and CURLOPT_WRITEFUNCTION, with the
    // collector as their data. Taking fewer bytes than given ends the
    // transfer; failure() then says why.
    static std::size_t on_header(char* data, std::size_t size, std::size_t n, void* collector) noexcept;
    static std::size_t on_body(char* data, std::size_t size, std::size_t n, void* collector) noexcept;

    // The transfer whose announced length sizes the body buffer once.
    void attach(CURL* easy) noexcept { easy_ = easy; }
    // The body stops being taken at this time (none by default).
    void set_deadline(std::chrono::steady_clock::time_point deadline) noexcept { deadline_ = deadline; }
    // Forgets everything received (a redirect's answer), keeping the buffers.
    void reset() noexcept;

    Failure failure() const noexcept { return failure_; }
    // What failure() means, for the transport error.
    std::string failure_reason() const;

    // The response of `status` and what was received; the collector is empty
    // afterwards. Throws std::bad_alloc.
    HttpResponse take(std::uint16_t status);

private:
    std::size_t header(std::string_view line);
    std::size_t body(const char* data, std::size_t len);

    CURL* easy_ = nullptr;
    std::size_t max_body_;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    bool reserved_ = false;
    Failure failure_ = Failure::None;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string body_;
};

}  // namespace vorn::http
