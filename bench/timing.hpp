#pragma once
// The timing loops the micro-benchmarks share: the best of five rounds, in
// nanoseconds per call, so that a busy machine inflates the figure less.

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace vorn::bench {

// Written by the timed calls so the compiler keeps their work.
inline volatile std::size_t g_sink;

template <class F>
double best_ns_per_call(std::size_t iterations, F&& f) {
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < iterations; ++i) f();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(iterations));
    }
    return best;
}

// The same for a time budget: `warmup` calls first (first-use tables), then
// five rounds of `seconds / 5` each, calling f(i) with a running count i in
// batches of `batch` between clock reads.
template <class F>
double best_ns_per_op(double seconds, int warmup, int batch, F&& f) {
    using clock = std::chrono::steady_clock;
    for (int i = 0; i < warmup; ++i) f(i);
    double best = 0;
    const int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        std::size_t iters = 0;
        auto start = clock::now();
        auto deadline = start + std::chrono::duration<double>(seconds / rounds);
        while (clock::now() < deadline) {
            for (int i = 0; i < batch; ++i) f(static_cast<int>(iters + i));
            iters += static_cast<std::size_t>(batch);
        }
        double ns = std::chrono::duration<double, std::nano>(clock::now() - start).count() / static_cast<double>(iters);
        if (round == 0 || ns < best) best = ns;
    }
    return best;
}

}  // namespace vorn::bench
