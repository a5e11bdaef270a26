#pragma once
// The system clock in Unix milliseconds, read apart from the library's own
// clock, for checking the timestamps a client sends.

#include <chrono>

namespace vorn::test::support {

inline long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace vorn::test::support
