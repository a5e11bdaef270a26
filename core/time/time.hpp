#pragma once
// Current time as milliseconds since 1970 or as ISO-8601 UTC text.

#include <chrono>
#include <cstdint>
#include <string>

#include "error/error.hpp"

namespace vorn::time {

// Milliseconds since 1970-01-01T00:00:00Z from the system clock. A clock set
// before 1970 fails with a runtime error.
Result<std::uint64_t> generate_timestamp_ms();

// The current time as "YYYY-MM-DDTHH:MM:SS.mmmZ".
Result<std::string> generate_timestamp_iso();

// `ms` since 1970 as "YYYY-MM-DDTHH:MM:SS.mmmZ" (proleptic Gregorian, UTC;
// the year has at least four digits).
std::string format_timestamp_iso(std::uint64_t ms);

// now + `span` on the steady clock, saturating at the clock's far end: a
// time-out too long for the clock means no deadline rather than one in the
// past.
std::chrono::steady_clock::time_point deadline_after(std::chrono::nanoseconds span);

}  // namespace vorn::time
