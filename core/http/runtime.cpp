#include "http/runtime.hpp"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace vorn::http {

namespace {
thread_local const Runtime* current_runtime = nullptr;
}

Runtime::Runtime(std::string name, unsigned threads)
    : ctx_(threads == 1 ? 1 : BOOST_ASIO_CONCURRENCY_HINT_DEFAULT), guard_(asio::make_work_guard(ctx_)) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    if (name.size() > 15) name.resize(15);  // the kernel's limit for thread names
    threads_.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i) {
            threads_.emplace_back([this, name] {
                pthread_setname_np(pthread_self(), name.c_str());
                current_runtime = this;
                for (;;) {
                    try {
                        ctx_.run();
                        break;
                    } catch (...) {
                        // A handler must not take a worker down with it.
                    }
                }
            });
        }
    } catch (const std::exception& e) {
        guard_.reset();
        ctx_.stop();
        for (auto& t : threads_) t.join();
        throw std::runtime_error(std::string("could not start runtime threads: ") + e.what());
    }
}

Runtime::~Runtime() {
    guard_.reset();
    ctx_.stop();
    for (auto& t : threads_) {
        if (t.joinable()) {
            if (t.get_id() == std::this_thread::get_id()) t.detach();
            else t.join();
        }
    }
}

bool Runtime::on_worker_thread() const noexcept { return current_runtime == this; }

WorkerSet::WorkerSet(std::string name, unsigned workers) {
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) workers_.push_back(std::make_unique<Runtime>(name, 1));
}

Runtime& WorkerSet::pick(const void* affinity) noexcept {
    std::size_t i;
    if (affinity) i = (reinterpret_cast<std::uintptr_t>(affinity) >> 6) * 0x9E3779B97F4A7C15ULL >> 32;
    else i = next_.fetch_add(1, std::memory_order_relaxed);
    return *workers_[i % workers_.size()];
}

WorkerSet& shared_runtime() {
    // Never destroyed: requests may still be in flight at exit. A failed
    // start leaves the static unset, so the next call tries again.
    static WorkerSet* const rt = [] {
        try {
            return new WorkerSet("vorn-runtime", 0);
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("the shared runtime could not be initialised: ") + e.what());
        }
    }();
    return *rt;
}

}  // namespace vorn::http
