#include "time/time.hpp"

#include <cstdio>

namespace vorn::time {

Result<std::uint64_t> generate_timestamp_ms() {
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    if (since.count() < 0) return fail(VornError::runtime("second time provided was later than self"));
    const auto ms = duration_cast<milliseconds>(since).count();
    return static_cast<std::uint64_t>(ms);
}

std::chrono::steady_clock::time_point deadline_after(std::chrono::nanoseconds span) {
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    if (span <= std::chrono::nanoseconds::zero()) return now;
    const auto step = std::chrono::duration_cast<Clock::duration>(span);
    if (step > Clock::time_point::max() - now) return Clock::time_point::max();
    return now + step;
}

std::string format_timestamp_iso(std::uint64_t t) {
    std::uint64_t days = t / 86'400'000u;
    std::uint64_t ms = t % 86'400'000u;

    // Days since 1970-01-01 to a civil date, in 400-year eras starting in March.
    std::uint64_t z = days + 719'468u;
    std::uint64_t era = z / 146'097u;
    std::uint64_t doe = z - era * 146'097u;                                   // [0, 146096]
    std::uint64_t yoe = (doe - doe / 1'460u + doe / 36'524u - doe / 146'096u) / 365u;  // [0, 399]
    std::uint64_t year = yoe + era * 400u;
    std::uint64_t doy = doe - (365u * yoe + yoe / 4u - yoe / 100u);           // [0, 365]
    std::uint64_t mp = (5u * doy + 2u) / 153u;                                // [0, 11]
    std::uint64_t day = doy - (153u * mp + 2u) / 5u + 1u;
    std::uint64_t month = mp < 10u ? mp + 3u : mp - 9u;
    if (month <= 2u) ++year;

    using ull = unsigned long long;
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04llu-%02llu-%02lluT%02llu:%02llu:%02llu.%03lluZ", ull(year),
                          ull(month), ull(day), ull(ms / 3'600'000u), ull((ms % 3'600'000u) / 60'000u),
                          ull((ms % 60'000u) / 1'000u), ull(ms % 1'000u));
    return std::string(buf, static_cast<std::size_t>(n));
}

Result<std::string> generate_timestamp_iso() {
    VORN_TRY(now, generate_timestamp_ms());
    return format_timestamp_iso(now);
}

}  // namespace vorn::time
